#pragma once

#include "models/active_interaction_context.h"
#include "models/observed_insertion_edit_event.h"
#include "services/text_injection/correction_observation.h"
#include "services/text_injection/focused_input_context.h"
#include "support/cancel_token.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <QString>

#include <memory>
#include <optional>

class QObject;

namespace tovalit {

class AccessibilityClient;

// Starts the watch over each field an insertion put text into
// (CorrectionObservation). The watches end with this, instead of reading
// the field from the accessibility thread for up to half a minute more.
// GUI thread.
class CorrectionWatches {
public:
    // `stop` ends the watches under way.
    CorrectionWatches(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
                      MonotonicClock clock, CorrectionObservation::Timing timing, CancelToken stop);
    ~CorrectionWatches();
    CorrectionWatches(const CorrectionWatches &) = delete;
    CorrectionWatches &operator=(const CorrectionWatches &) = delete;

    // Watches `context`'s field, which holds `insertedText` and shows
    // `observedInsertedValue` where that was read, for as long as
    // `onObservedEditEvent` listens; nothing without it.
    void startIfNeeded(const FocusedInputContext &context, const QString &insertedText,
                       const std::optional<QString> &observedInsertedValue,
                       const std::optional<ActiveInteractionContext> &interactionContext,
                       const ObservedInsertionEditCallback &onObservedEditEvent);

private:
    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
    CorrectionObservation::Timing m_timing;
    CancelToken m_stop;
    // Watches start on it; one not yet started when this goes never
    // starts.
    std::unique_ptr<QObject> m_context;
};

} // namespace tovalit
