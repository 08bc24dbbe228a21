/*
 * Formats the diagnostic lines of one insertion and hands each one to TovalitDebugLogger under a
 * fixed area name. Most entries pass a lambda that captures its values by copy, so building the
 * string is left to the logger. path() and observed() pass a finished message instead. Long texts
 * are cut to a preview length. The helpers print a missing process id as "<nil>", booleans as
 * "true" or "false", and reduce a live context to its selection.
 */
#include "services/text_injection/insertion_log.h"

#include "services/settings/tovalit_debug_logger.h"

namespace tovalit {

namespace {

// The input text, the live value and the prepared or expected texts are previewed up to 240
// characters.
constexpr int textPreviewLimit = 240;
// The three captured pieces around the caret (before, selected, after) share one line, so each
// gets this shorter limit.
constexpr int capturedPreviewLimit = 120;

QString preview(const std::optional<QString> &text, qsizetype limit = textPreviewLimit) {
    return TovalitDebugLogger::preview(text, limit);
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString pidText(std::optional<qint32> processIdentifier) {
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

// Only the live field's selected range is logged, not the whole context. No context gives an empty
// optional, which describe() then prints.
std::optional<AccessibilityRange> rangeOf(const std::optional<FocusedInputContext> &context) {
    return context ? std::optional<AccessibilityRange>(context->selectedRange) : std::nullopt;
}

} // namespace

void InsertionLog::path(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.path"), message);
}

// The error text is captured by value, so the lambda does not depend on the caller's string once
// this returns.
void InsertionLog::liveContextUnavailable(std::optional<qint32> processIdentifier, QString error) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.live-context"), [processIdentifier, error]() -> QString {
            return QStringLiteral("unavailable | pid=") + pidText(processIdentifier) +
                   QStringLiteral(" | error=") + error;
        });
}

void InsertionLog::start(bool trusted, QString input, std::optional<FocusedInputContext> live,
                         std::optional<ActiveInteractionContext> interactionContext) {
    // The live field is reduced to its selection and value, and the captured context to its three
    // text pieces, before the lambda captures them. The lambda then copies only these values and
    // not the whole contexts.
    const std::optional<AccessibilityRange> liveSelection = rangeOf(live);
    const std::optional<QString> liveValue =
        live ? std::optional<QString>(live->currentValue) : std::nullopt;
    std::optional<QString> before, selected, after;
    // Without an interaction context, all three captured pieces stay empty and are previewed as
    // missing.
    if (interactionContext) {
        const NaturalFormattingContext &captured = interactionContext->naturalFormattingContext;
        before = captured.surroundingTextBeforeCursor;
        selected = captured.selectedText;
        after = captured.surroundingTextAfterCursor;
    }
    TovalitDebugLogger::log(
        QStringLiteral("insert.start"),
        [trusted, input, liveSelection, liveValue, before, selected, after]() -> QString {
            return QStringLiteral("trusted=") + flag(trusted) + QStringLiteral(" | input=") +
                   preview(input) + QStringLiteral(" | liveSelection=") +
                   TovalitDebugLogger::describe(liveSelection) + QStringLiteral(" | liveValue=") +
                   preview(liveValue) + QStringLiteral(" | capturedBefore=") +
                   preview(before, capturedPreviewLimit) + QStringLiteral(" | capturedSelected=") +
                   preview(selected, capturedPreviewLimit) + QStringLiteral(" | capturedAfter=") +
                   preview(after, capturedPreviewLimit);
        });
}

void InsertionLog::prepared(PreparationSource source, QString text,
                            std::optional<AccessibilityRange> effectiveSelection, bool expanded) {
    TovalitDebugLogger::log(QStringLiteral("insert.prepare"),
                            [source, text, effectiveSelection, expanded]() -> QString {
                                // rawValue() gives the enum case name, the same text
                                // preparationSourceFromRawValue() parses back.
                                return QStringLiteral("source=") + rawValue(source) +
                                       QStringLiteral(" | effectiveText=") + preview(text) +
                                       QStringLiteral(" | effectiveSelection=") +
                                       TovalitDebugLogger::describe(effectiveSelection) +
                                       QStringLiteral(" | expanded=") + flag(expanded);
                            });
}

void InsertionLog::verified(QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.verify"), [expected]() -> QString {
        return QStringLiteral("paste-verified | expected=") + preview(expected);
    });
}

void InsertionLog::observedChange(QString current, QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), [current, expected]() -> QString {
        return QStringLiteral("post-paste changed | current=") + preview(current) +
               QStringLiteral(" | expected=") + preview(expected);
    });
}

void InsertionLog::headStart(QString text) {
    TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"), [text]() -> QString {
        return QStringLiteral("head-start | text=") + preview(text);
    });
}

void InsertionLog::unwidened(QString text) {
    // Shares the "insert.prepare" area with prepared(), so both entries appear together when
    // filtering by area. The reason is fixed text.
    TovalitDebugLogger::log(QStringLiteral("insert.prepare"), [text]() -> QString {
        return QStringLiteral("unwidened | reason=select-range-failed | effectiveText=") +
               preview(text);
    });
}

void InsertionLog::observed(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), message);
}

} // namespace tovalit
