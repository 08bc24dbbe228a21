/*
 * Looks for the focused input field of a process on the accessibility thread, and retries from the
 * GUI thread with sleeps between attempts. withRetries loops over focused() and stops early when a
 * terminal or the process's focus shows nothing to find, or when an unplaced-selection field
 * exists. When the search fails it logs it and throws. focusedFieldOf wraps a single attempt and
 * turns any std::exception into nothing.
 */
#include "services/text_injection/focused_field_lookup.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/focused_input_element_search.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "services/text_injection/terminal_paste.h"
#include "services/text_injection/unplaced_selection_paste.h"

namespace tovalit {

namespace {

QString pidText(std::optional<qint32> processIdentifier) {
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

// Called only for a field found after the first attempt, to record how many tries a busy program
// needed.
void logResolved(std::optional<qint32> processIdentifier, int attempt) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.live-context"), [processIdentifier, attempt]() -> QString {
            return QStringLiteral("resolved | pid=") + pidText(processIdentifier) +
                   QStringLiteral(" | attempt=") + QString::number(attempt);
        });
}

} // namespace

FocusedFieldLookup::FocusedFieldLookup(std::shared_ptr<AccessibilityClient> accessibility,
                                       Sleeper sleeper, MonotonicClock clock,
                                       TerminalPaste &terminals, UnplacedSelectionPaste &unplaced)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock))
    , m_terminals(terminals)
    , m_unplaced(unplaced) {}

QCoro::Task<FocusedInputContext>
FocusedFieldLookup::withRetries(std::optional<qint32> expectedProcessID, int maxAttempts,
                                double retryDelay, double lookAgainFor) {
    // Keeps only the most recent search error, so a failed search can rethrow the specific reason
    // rather than a generic one.
    std::exception_ptr lastError;
    const double started = m_clock();
    // The waits between the reads count too: a clock that does not move
    // while we sleep (a stand-in, a suspended machine) still ends the look.
    double slept = 0;
    for (int attempt = 1;; ++attempt) {
        std::optional<FocusedInputContext> context;
        try {
            context = co_await focused(expectedProcessID);
        } catch (const FocusedInputInsertionError &) {
            lastError = std::current_exception();
        }
        if (context) {
            if (attempt >= 2)
                logResolved(expectedProcessID, attempt);
            co_return std::move(*context);
        }
        // Both limits must be met before giving up. With a clock that stands still, maxAttempts 3,
        // retryDelay 0.25 and lookAgainFor 1 end after attempt 5, once four sleeps sum to 1.
        if (attempt >= maxAttempts && qMax(m_clock() - started, slept) >= lookAgainFor)
            break;
        // Asking again costs the stop its time and tells nothing new.
        if (attempt == 1 && expectedProcessID) {
            // Awaited alone: GCC 12 mishandles the temporaries of a call
            // awaited inside a wider expression.
            const bool nothingShown = co_await m_terminals.showsNoScreen(*expectedProcessID);
            // Either finding ends the search at once, without a sleep, and goes on to the failure
            // log and the throw.
            if (nothingShown)
                break;
            const bool noField = co_await showsNoField(*expectedProcessID);
            if (noField)
                break;
        }
        // An editor that says it holds a selection it cannot place was
        // found: nothing to wait for.
        if (attempt == maxAttempts && expectedProcessID) {
            // Checked only on the attempt numbered maxAttempts, so an unplaced-selection editor
            // still gets that many tries before the search stops.
            const std::optional<UnplacedSelectionField> unplaced =
                co_await m_unplaced.field(*expectedProcessID);
            if (unplaced)
                break;
        }
        // A negative retryDelay is clamped to zero, both for the sleep and for the slept total.
        co_await m_sleeper(qMax(retryDelay, 0.0), CancelToken());
        slept += qMax(retryDelay, 0.0);
    }
    co_await logSearchFailure(expectedProcessID);
    // Rethrows the latest caught search error where there was one. The generic error covers the
    // case where none was caught.
    if (lastError)
        std::rethrow_exception(lastError);
    throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::focusedElementUnavailable);
}

QCoro::Task<FocusedInputContext>
FocusedFieldLookup::focused(std::optional<qint32> expectedProcessID) {
    // The client's shared pointer is captured by value, so the client stays alive while the work
    // runs on the accessibility thread.
    return m_accessibility->thread().run([client = m_accessibility, expectedProcessID] {
        return FocusedInputElementSearch::focusedInputContext(*client, expectedProcessID);
    });
}

QCoro::Task<bool> FocusedFieldLookup::showsNoField(qint32 processID) {
    return m_accessibility->thread().run([client = m_accessibility, processID] {
        return FocusedInputElementSearch::showsNoField(*client, processID);
    });
}

QCoro::Task<void> FocusedFieldLookup::logSearchFailure(std::optional<qint32> expectedProcessID) {
    return m_accessibility->thread().run([client = m_accessibility, expectedProcessID] {
        FocusedInputElementSearch::logSearchFailure(*client, expectedProcessID);
    });
}

QCoro::Task<std::optional<FocusedInputContext>>
FocusedFieldLookup::focusedFieldOf(qint32 processID) {
    try {
        co_return co_await focused(processID);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace tovalit
