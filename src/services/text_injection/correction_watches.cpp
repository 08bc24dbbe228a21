/*
 * Launches one correction watch per insertion as a task spawned on a private QObject. Destroying
 * this object drops watches not yet begun, while `stop` cancels those already running. Each task
 * captures its own copies of the client pointer, sleeper, clock, timing, callback and observation
 * context, so once started it reads nothing from this object.
 */
#include "services/text_injection/correction_watches.h"

#include "services/text_injection/focused_input_field_operations.h"
#include "support/spawn.h"

#include <QObject>
#include <QUuid>

namespace tovalit {

CorrectionWatches::CorrectionWatches(std::shared_ptr<AccessibilityClient> accessibility,
                                     Sleeper sleeper, MonotonicClock clock,
                                     CorrectionObservation::Timing timing, CancelToken stop)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock))
    , m_timing(timing)
    , m_stop(std::move(stop))
    , m_context(std::make_unique<QObject>()) {}

CorrectionWatches::~CorrectionWatches() = default;

void CorrectionWatches::startIfNeeded(
    const FocusedInputContext &context, const QString &insertedText,
    const std::optional<QString> &observedInsertedValue,
    const std::optional<ActiveInteractionContext> &interactionContext,
    const ObservedInsertionEditCallback &onObservedEditEvent) {
    // With no callback no edit event could be delivered, so no session is built and nothing is
    // spawned.
    if (!onObservedEditEvent)
        return;
    CorrectionObservationContext observation;
    // Each watch gets a fresh session id, even for repeated insertions into the same element.
    observation.sessionID = QUuid::createUuid();
    observation.element = context.element;
    observation.insertedText = insertedText;
    // The value read back from the field is preferred; without one, expectedValue() derives it
    // from the inserted text and the focused context.
    observation.insertedValue =
        observedInsertedValue ? *observedInsertedValue
                              : FocusedInputFieldOperations::expectedValue(insertedText, context);
    if (interactionContext) {
        observation.appName = interactionContext->appName;
        observation.windowTitle = interactionContext->naturalFormattingContext.windowTitle;
    }
    // Everything is captured by value because the task runs after this call returns, when
    // `context`, `insertedText` and the caller's callback reference may be gone.
    spawn(
        m_context.get(),
        [client = m_accessibility, sleeper = m_sleeper, clock = m_clock, observation,
         timing = m_timing, onObservedEditEvent, stop = m_stop] {
            return CorrectionObservation::run(client, sleeper, clock, observation, timing,
                                              onObservedEditEvent, stop);
        },
        QStringLiteral("correction observation"));
}

} // namespace tovalit
