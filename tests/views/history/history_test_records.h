#pragma once

#include "models/transcript_record.h"

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace tovalit::testing {

// A dictation of the history, filed at a fixed time; with `files`, its
// recording and transcript are named as the store names them.
inline TranscriptRecord record(QString transcript, TranscriptRecordStatus status = {},
                               std::optional<QString> note = std::nullopt, bool files = false) {
    TranscriptRecord made;
    made.id = QUuid::createUuid();
    made.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    made.duration = 75.4;
    made.transcript = std::move(transcript);
    made.status = status;
    made.note = std::move(note);
    if (files) {
        made.audioFileName = made.id.toString(QUuid::WithoutBraces) + QStringLiteral(".m4a");
        made.transcriptFileName = made.id.toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    }
    return made;
}

} // namespace tovalit::testing
