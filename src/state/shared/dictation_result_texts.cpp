/*
 * Builds the texts and statuses that close a dictation: warnings for a recording that cannot be
 * saved, the toast for an unsaved record, the text kept when the streaming recogniser cannot
 * finish, and a record's status and note. Note parts are joined with the single noteSeparator, so
 * a step that knows one part's exact text can find it in a joined note and replace only that part.
 * Status and note are derived from the same inputs: the transcript, the recognition warning, the
 * delivery result and the landing notice. The functions keep no state of their own.
 */
#include "state/shared/dictation_result_texts.h"

#include "services/speech/vellup_streaming_transcriber_error.h"
#include "support/system_reasons.h"
#include "support/textkit.h"

namespace tovalit {

const QString DictationResultTexts::noteSeparator = QStringLiteral("；");

bool DictationResultTexts::isFullDisk(const QString &problem) {
    // Inside the message of whichever layer failed, in the system's words
    // or already in the user's.
    return mentionsFullDisk(problem);
}

QString DictationResultTexts::recordingNotSavedWarning(const QString &problem) {
    // A full disk gets a fixed wording; any other problem is quoted verbatim inside the
    // parentheses.
    const QString what = isFullDisk(problem)
                             ? QStringLiteral("磁盘空间已满，录音已停止保存")
                             : QStringLiteral("录音无法保存（") + problem + QStringLiteral("）");
    return what + QStringLiteral("；结束后文字仍会照常送达");
}

QString DictationResultTexts::unsavedRecordToast(const QString &problem) {
    return (isFullDisk(problem) ? QStringLiteral("磁盘空间已满，本次记录无法保存")
                                : QStringLiteral("本次记录无法保存")) +
           QStringLiteral("，文字已复制到剪贴板");
}

QString DictationResultTexts::withWarning(const std::optional<QString> &warning,
                                          const QString &addition) {
    // With no warning the addition stands alone; warning "A" and addition "B" become "A", the
    // separator, then "B".
    return warning ? *warning + noteSeparator + addition : addition;
}

std::optional<DictationResultTexts::FinalizationFallback>
DictationResultTexts::finalizationFallback(std::exception_ptr error) {
    // Rethrowing is how the exception_ptr's type is inspected. Only the two named kinds of the
    // streaming recogniser's error yield their partial text. Any other kind or type falls through
    // to nullopt, and the caller then keeps the trimmed live transcript instead.
    try {
        std::rethrow_exception(error);
    } catch (const VellupStreamingTranscriberError &e) {
        if (e.kind() == VellupStreamingTranscriberError::Kind::finalizationTimedOut) {
            return FinalizationFallback{
                e.partialText(),
                QStringLiteral("等待Vellup最终转写结果超时，已保留最后一版文本。")};
        }
        if (e.kind() == VellupStreamingTranscriberError::Kind::streamInterrupted) {
            return FinalizationFallback{e.partialText(),
                                        QStringLiteral("Vellup流式转写中断，已保留最后一版文本：") +
                                            e.message()};
        }
    } catch (...) {
    }
    return std::nullopt;
}

TranscriptRecordStatus DictationResultTexts::completionStatus(
    const QString &transcript, const std::optional<QString> &recognitionWarning,
    std::optional<InsertionResult> deliveryResult, const std::optional<QString> &landingNotice) {
    // The order decides: a blank transcript fails even after a good delivery, a warning or landing
    // notice comes next, and only then can a delivery needing attention give a warning. For "hi"
    // with no warning and such a delivery, the result is warning.
    if (textkit::isBlank(transcript))
        return TranscriptRecordStatus::failed;
    if (recognitionWarning || landingNotice)
        return TranscriptRecordStatus::warning;
    if (deliveryResult && requiresAttention(*deliveryResult))
        return TranscriptRecordStatus::warning;
    return TranscriptRecordStatus::completed;
}

std::optional<QString>
DictationResultTexts::baseRecordNote(const std::optional<QString> &recognitionWarning,
                                     std::optional<InsertionResult> deliveryResult) {
    QStringList parts;
    if (recognitionWarning)
        parts << *recognitionWarning;
    if (deliveryResult)
        parts << message(*deliveryResult);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(noteSeparator);
}

std::optional<QString>
DictationResultTexts::completedRecordNote(const QString &transcript,
                                          const std::optional<QString> &audioFileName,
                                          const std::optional<QString> &recognitionWarning,
                                          std::optional<InsertionResult> deliveryResult) {
    const std::optional<QString> base = baseRecordNote(recognitionWarning, deliveryResult);
    // A non-blank transcript gets the base note alone. A blank one appends the no-text line, which
    // points to the archived recording only when there is a file name.
    if (!textkit::isBlank(transcript))
        return base;
    const QString extra = audioFileName ? QStringLiteral("本次未产出可用文本，可使用归档录音重试")
                                        : QStringLiteral("本次未产出可用文本");
    return base ? *base + noteSeparator + extra : extra;
}

std::optional<QString> DictationResultTexts::hudToastMessage(TranscriptRecordStatus status,
                                                             const std::optional<QString> &note) {
    // A completed status never shows a toast, whatever its note says. A note that is blank after
    // trimming shows none either.
    if (status == TranscriptRecordStatus::completed || !note)
        return std::nullopt;
    const QString trimmed = textkit::trimmed(*note);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString DictationResultTexts::joinedNote(const QList<std::optional<QString>> &parts) {
    QStringList kept;
    // Absent and blank parts are dropped, so no doubled separators appear. When every part is
    // dropped the result is empty, which callers read as no note.
    for (const std::optional<QString> &part : parts) {
        if (part && !textkit::isBlank(*part))
            kept << *part;
    }
    return kept.join(noteSeparator);
}

} // namespace tovalit
