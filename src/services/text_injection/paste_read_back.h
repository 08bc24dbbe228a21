#pragma once

#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/paste_verdict.h"
#include "services/text_injection/post_paste_observation_state.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;

// What a field shows once the paste's keys went out: the paste whole, a
// change, or nothing, read again while a busy program is still on its way
// to it. It tells what it saw; what that comes to is the insertion's to
// say.
//
// GUI thread; the reads run on the accessibility thread.
class PasteReadBack {
public:
    PasteReadBack(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
                  MonotonicClock clock);

    // What the field shows with the paste of `text` in it, caret and all
    // (FocusedInputFieldOperations::pastedValue); a read that fails counts
    // as a paste not seen.
    QCoro::Task<std::optional<QString>> verified(QString text, FocusedInputContext context);
    // What a field that changed into `value` (the expected value, or the
    // dictated text alone) shows when checked again with the paste whole;
    // nothing when it does not.
    QCoro::Task<std::optional<QString>> shownAsExpected(QString value, QString text,
                                                        FocusedInputContext context);
    // What a field that shows the expected text with its caret elsewhere
    // shows once the caret stands after the paste, read again for up to
    // caretCatchUp: a busy browser moves the caret a moment after it shows
    // the text. Nothing when the caret stays elsewhere.
    QCoro::Task<std::optional<QString>> caretCaughtUp(QString text, FocusedInputContext context);
    // The field read a few times right after the paste, until it changed.
    QCoro::Task<PostPasteObservationState> firstReads(FocusedInputContext context);
    // The field read for a paste shown late, for as long as a browser may
    // take: what it changed into, or nothing when it never changed.
    QCoro::Task<std::optional<QString>> lateChange(FocusedInputContext context);

    // What a field that changed into `changed` came to.
    struct SettledField {
        // The last text read.
        QString value;
        // Whether it held still for settledFor.
        bool still = false;
        // What it showed once it showed the paste whole.
        std::optional<QString> verified;
    };
    QCoro::Task<SettledField> untilSettled(QString text, FocusedInputContext effective,
                                           QString changed);

    // The program's focused field, looked up afresh; nothing when none is
    // found.
    using FieldLookup = std::function<QCoro::Task<std::optional<FocusedInputContext>>()>;
    // A field shown whole again: the element that showed it, and what it
    // showed.
    struct WholeField {
        AccessibilityElementRef element;
        QString shown;
    };
    // A field read without the text around the paste, read again for up to
    // settleLimit, the focused field looked up afresh each time (an editor
    // that rebuilds its document on a paste replaces the element read): the
    // element once it shows the paste of `text` into `before` whole, caret
    // and all. Without `lookup`, `before`'s element is read again.
    QCoro::Task<std::optional<WholeField>> wholeAgain(QString text, FocusedInputContext before,
                                                      FieldLookup lookup);

    // What a paste taken after its report came to, looked at in the field;
    // nothing to look with where there is no field.
    PasteVerdict::LateLook lateLook(QString text, std::optional<FocusedInputContext> context) const;

    QCoro::Task<std::optional<QString>> observedStringValue(AccessibilityElementRef element,
                                                            std::optional<qint32> processID);
    QCoro::Task<std::optional<qint32>> processOf(AccessibilityElementRef element);

    // The paste lands some tens of milliseconds after the keys.
    static constexpr int reads = 4;
    static constexpr double readInterval = 0.12;
    // Reads more, at the same rhythm, of a field that takes no direct
    // write before its paste counts as lost: three seconds.
    static constexpr int lateReads = 25;
    // A change other than the expected text counts as the page's own once
    // it has held still that long: longer than a busy browser shows a text
    // of its own on the way to the paste. Read for no longer than the
    // limit after the first change.
    static constexpr double settledFor = 1.5;
    static constexpr double settleLimit = 4.5;
    static constexpr double caretCatchUp = 1.5;

private:
    // What `lookup` finds; nothing without one.
    static QCoro::Task<std::optional<FocusedInputContext>> focusedNow(FieldLookup lookup);
    QCoro::Task<std::optional<QString>> pastedValue(QString text, FocusedInputContext context);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
};

} // namespace tovalit
