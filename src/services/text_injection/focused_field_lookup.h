#pragma once

#include "services/text_injection/focused_input_context.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;
class TerminalPaste;
class UnplacedSelectionPaste;

// Finds the field that has the keyboard focus in the dictation's program,
// looking again for a while where a busy program tells nothing yet, and
// not at all where nothing could be told.
//
// GUI thread; the search runs on the accessibility thread.
class FocusedFieldLookup {
public:
    // `terminals` and `unplaced` tell where looking again is no use; they
    // outlive this.
    FocusedFieldLookup(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
                       MonotonicClock clock, TerminalPaste &terminals,
                       UnplacedSelectionPaste &unplaced);

    // At least `maxAttempts` attempts, and more, `retryDelay` apart,
    // until `lookAgainFor` seconds have passed since the first. Throws
    // FocusedInputInsertionError where none was found.
    QCoro::Task<FocusedInputContext> withRetries(std::optional<qint32> expectedProcessID,
                                                 int maxAttempts, double retryDelay,
                                                 double lookAgainFor);
    // One attempt; throws where none was found.
    QCoro::Task<FocusedInputContext> focused(std::optional<qint32> expectedProcessID);
    // One attempt; nothing where none was found.
    QCoro::Task<std::optional<FocusedInputContext>> focusedFieldOf(qint32 processID);

private:
    QCoro::Task<void> logSearchFailure(std::optional<qint32> expectedProcessID);
    // Whether the program's focus shows no text on the bus: looking again
    // finds no field either.
    QCoro::Task<bool> showsNoField(qint32 processID);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
    TerminalPaste &m_terminals;
    UnplacedSelectionPaste &m_unplaced;
};

} // namespace tovalit
