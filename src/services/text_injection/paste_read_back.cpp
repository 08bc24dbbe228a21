#include "services/text_injection/paste_read_back.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/text_injection/focused_input_field_operations.h"

namespace tovalit {

namespace {

QCoro::Task<std::optional<QString>> pastedValueIn(std::shared_ptr<AccessibilityClient> client,
                                                  QString text, FocusedInputContext context) {
    return client->thread().run(
        [text, context] { return FocusedInputFieldOperations::pastedValue(text, context); });
}

// A program that takes the paste late pastes it some tens of milliseconds
// after it read it: the field is read a few times before the paste counts
// as taken and not seen.
QCoro::Task<bool> fieldAfterLateTake(std::shared_ptr<AccessibilityClient> client, QString text,
                                     FocusedInputContext context, Sleeper sleeper) {
    for (int read = 0; read < PasteReadBack::reads; ++read) {
        co_await sleeper(PasteReadBack::readInterval, CancelToken());
        std::optional<QString> shown;
        try {
            shown = co_await pastedValueIn(client, text, context);
        } catch (const std::exception &) {
        }
        if (shown)
            co_return true;
    }
    co_return false;
}

// Waits measure both what was slept and the clock, so that neither a busy
// machine's slow reads nor a clock that stands still stretch them.
class ReadingTime {
public:
    struct Mark {
        double slept;
        double clock;
    };

    explicit ReadingTime(MonotonicClock clock)
        : m_clock(std::move(clock))
        , m_start(now()) {}

    Mark now() const { return {m_slept, m_clock()}; }
    double since(Mark mark) const { return qMax(m_slept - mark.slept, m_clock() - mark.clock); }
    double elapsed() const { return since(m_start); }
    void slept(double seconds) { m_slept += seconds; }

private:
    MonotonicClock m_clock;
    double m_slept = 0;
    Mark m_start;
};

} // namespace

PasteReadBack::PasteReadBack(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
                             MonotonicClock clock)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock)) {}

PasteVerdict::LateLook PasteReadBack::lateLook(QString text,
                                               std::optional<FocusedInputContext> context) const {
    if (!context)
        return {};
    return [client = m_accessibility, text, context = *context, sleeper = m_sleeper] {
        return fieldAfterLateTake(client, text, context, sleeper);
    };
}

QCoro::Task<std::optional<QString>> PasteReadBack::pastedValue(QString text,
                                                               FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { return FocusedInputFieldOperations::pastedValue(text, context); });
}

QCoro::Task<std::optional<QString>>
PasteReadBack::observedStringValue(AccessibilityElementRef element,
                                   std::optional<qint32> processID) {
    return m_accessibility->thread().run([client = m_accessibility, element, processID] {
        return FocusedInputFieldOperations::observedStringValue(*client, *element, processID);
    });
}

QCoro::Task<std::optional<qint32>> PasteReadBack::processOf(AccessibilityElementRef element) {
    return m_accessibility->thread().run(
        [element] { return FocusedInputFieldOperations::processIdentifier(*element); });
}

QCoro::Task<std::optional<QString>> PasteReadBack::verified(QString text,
                                                            FocusedInputContext context) {
    // A read that fails counts as a paste not seen.
    try {
        co_return co_await pastedValue(std::move(text), std::move(context));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> PasteReadBack::shownAsExpected(QString value, QString text,
                                                                   FocusedInputContext context) {
    // A browser applying a large paste shows it between the check and the
    // read after it: what then reads as expected is checked again, caret
    // and all, rather than reported as an unexplained change.
    if (!FocusedInputFieldOperations::mayShowPaste(value, text, context))
        co_return std::nullopt;
    co_return co_await verified(std::move(text), std::move(context));
}

QCoro::Task<std::optional<QString>> PasteReadBack::caretCaughtUp(QString text,
                                                                 FocusedInputContext context) {
    ReadingTime time(m_clock);
    while (time.elapsed() < caretCatchUp) {
        co_await m_sleeper(readInterval, CancelToken());
        time.slept(readInterval);
        if (std::optional<QString> shown = co_await verified(text, context))
            co_return shown;
    }
    co_return std::nullopt;
}

QCoro::Task<PostPasteObservationState> PasteReadBack::firstReads(FocusedInputContext context) {
    const std::optional<qint32> processID = co_await processOf(context.element);
    PostPasteObservationState state;
    for (int read = 1; read <= reads; ++read) {
        if (read > 1)
            co_await m_sleeper(readInterval, CancelToken());
        const std::optional<QString> value =
            co_await observedStringValue(context.element, processID);
        state = FocusedInputFieldOperations::postPasteObservationState(context.currentValue, value);
        if (state.kind == PostPasteObservationState::Kind::changed)
            break;
    }
    co_return state;
}

QCoro::Task<std::optional<QString>> PasteReadBack::lateChange(FocusedInputContext context) {
    const std::optional<qint32> processID = co_await processOf(context.element);
    for (int read = 0; read < lateReads; ++read) {
        co_await m_sleeper(readInterval, CancelToken());
        const std::optional<QString> value =
            co_await observedStringValue(context.element, processID);
        if (FocusedInputFieldOperations::postPasteObservationState(context.currentValue, value)
                .kind == PostPasteObservationState::Kind::changed)
            co_return value;
    }
    co_return std::nullopt;
}

QCoro::Task<PasteReadBack::SettledField>
PasteReadBack::untilSettled(QString text, FocusedInputContext effective, QString changed) {
    // A browser's editor passes through other texts while it applies a
    // paste (the blocks taken out, then the text put in and the blocks on
    // either side joined), and a busy one shows such a text for a second
    // or more: a change that is not the expected text is read again until
    // it is, or until it has held still for longer than that, before it
    // counts as the page's own reshaping of the paste.
    const std::optional<qint32> processID = co_await processOf(effective.element);
    ReadingTime time(m_clock);
    ReadingTime::Mark lastChange = time.now();
    SettledField field{changed, false, std::nullopt};
    while (time.elapsed() < settleLimit) {
        co_await m_sleeper(readInterval, CancelToken());
        time.slept(readInterval);
        const std::optional<QString> value =
            co_await observedStringValue(effective.element, processID);
        if (!value)
            co_return field;
        field.verified = co_await shownAsExpected(*value, text, effective);
        if (field.verified)
            co_return field;
        if (FocusedInputFieldOperations::comparedText(*value) !=
            FocusedInputFieldOperations::comparedText(field.value)) {
            field.value = *value;
            lastChange = time.now();
            continue;
        }
        field.value = *value;
        if (time.since(lastChange) >= settledFor) {
            field.still = true;
            co_return field;
        }
    }
    co_return field;
}

QCoro::Task<std::optional<PasteReadBack::WholeField>>
PasteReadBack::wholeAgain(QString text, FocusedInputContext before, FieldLookup lookup) {
    ReadingTime time(m_clock);
    while (time.elapsed() < settleLimit) {
        co_await m_sleeper(readInterval, CancelToken());
        time.slept(readInterval);
        FocusedInputContext field = before;
        if (const std::optional<FocusedInputContext> now = co_await focusedNow(lookup))
            field.element = now->element;
        if (std::optional<QString> shown = co_await verified(text, field))
            co_return WholeField{field.element, *shown};
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedInputContext>> PasteReadBack::focusedNow(FieldLookup lookup) {
    if (!lookup)
        co_return std::nullopt;
    co_return co_await lookup();
}

} // namespace tovalit
