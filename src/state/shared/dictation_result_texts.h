#pragma once

#include "models/insertion_result.h"
#include "models/transcript_record.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace tovalit {

// The status and notes a dictation's outcome gives its record and its
// panel; the stop and the retry of an archived recording share them.
class DictationResultTexts {
public:
    DictationResultTexts() = delete;

    // `landingNotice`: what a delivery that landed cost the user (their
    // clipboard), which makes it no plain success.
    static TranscriptRecordStatus
    completionStatus(const QString &transcript, const std::optional<QString> &recognitionWarning,
                     std::optional<InsertionResult> deliveryResult,
                     const std::optional<QString> &landingNotice = std::nullopt);
    static std::optional<QString> baseRecordNote(const std::optional<QString> &recognitionWarning,
                                                 std::optional<InsertionResult> deliveryResult);
    static std::optional<QString>
    completedRecordNote(const QString &transcript, const std::optional<QString> &audioFileName,
                        const std::optional<QString> &recognitionWarning,
                        std::optional<InsertionResult> deliveryResult);
    static std::optional<QString> hudToastMessage(TranscriptRecordStatus status,
                                                  const std::optional<QString> &note);
    // Present, non-blank parts joined with "；"; the parts are not trimmed.
    static QString joinedNote(const QList<std::optional<QString>> &parts);
    // The incoming warning (when there is one) and `addition`.
    static QString withWarning(const std::optional<QString> &warning, const QString &addition);

    // What a live recogniser that could not finish still had, and the
    // warning its record carries; nothing for any other failure.
    struct FinalizationFallback {
        QString text;
        QString warning;
    };
    static std::optional<FinalizationFallback> finalizationFallback(std::exception_ptr error);

    // What the recording panel says while a recording goes on that is no
    // longer saved whole, for the system's `problem`.
    static QString recordingNotSavedWarning(const QString &problem);
    // What the panel says at the end of a dictation whose record could not
    // be saved, its text having gone to the clipboard instead.
    static QString unsavedRecordToast(const QString &problem);
    // True when `problem` is the system's word for a full disk or quota.
    static bool isFullDisk(const QString &problem);

    static const QString noteSeparator;
};

} // namespace tovalit
