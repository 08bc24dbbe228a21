#pragma once

// A user's data folder after a long history of dictations, for the
// benchmarks that measure what such a history costs.

#include "models/personal_lexicon_snapshot.h"
#include "models/transcript_record.h"
#include "services/history/history_file_codec.h"
#include "services/history/transcript_file_format.h"
#include "support/uuid_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace tovalit::benchdata {

inline QString transcriptOf(int index) {
    QString text = QStringLiteral("第%1条：").arg(index);
    while (text.size() < 200)
        text += QStringLiteral("今天下午三点和产品团队讨论 Kovarindel 部署方案，");
    return text.left(200);
}

// A data folder as a user's is after `count` dictations, newest first;
// with `learned`, the lexicon has counted every one of them.
inline void fillDataFolder(const QString &folder, int count, bool learned) {
    QDir().mkpath(folder + QStringLiteral("/transcripts"));
    QDir().mkpath(folder + QStringLiteral("/recordings"));
    const qint64 newest = QDateTime::currentSecsSinceEpoch() - 3600;
    QList<TranscriptRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        TranscriptRecord record;
        record.id = QUuid::createUuid();
        record.createdAt = QDateTime::fromSecsSinceEpoch(newest - qint64(i) * 600, Qt::UTC);
        record.duration = 12.5 + i % 50;
        record.transcript = transcriptOf(i);
        record.rawTranscript = record.transcript + QStringLiteral("嗯");
        record.transcriptFileName = uuidtext::upper(record.id) + QStringLiteral(".txt");
        record.status =
            i % 7 == 0 ? TranscriptRecordStatus::warning : TranscriptRecordStatus::completed;
        if (record.status == TranscriptRecordStatus::warning)
            record.note = QStringLiteral("不支持回读确认");
        QFile file(folder + QStringLiteral("/transcripts/") + *record.transcriptFileName);
        file.open(QIODevice::WriteOnly);
        file.write(
            TranscriptFileFormat::transcriptFileContents(record, record.transcript).toUtf8());
        records.append(record);
    }
    QFile history(folder + QStringLiteral("/history.json"));
    history.open(QIODevice::WriteOnly);
    history.write(HistoryFileCodec::encode(records));
    if (!learned)
        return;
    // Each dictation is counted as it is filed, the day's batch ran, and
    // the lexicon has long had its place in the cloud.
    PersonalLexiconSnapshot lexicon;
    lexicon.cloudState = lexicon.cloudState.ensuringSyncNamespace();
    for (const TranscriptRecord &record : records)
        lexicon.historyLearningState.processedRecordIDs.append(record.id);
    lexicon.historyLearningState.lastDailyBatchAt = QDateTime::currentDateTimeUtc();
    QFile lexiconFile(folder + QStringLiteral("/personal-lexicon.json"));
    lexiconFile.open(QIODevice::WriteOnly);
    lexiconFile.write(lexicon.toFileBytes());
}

} // namespace tovalit::benchdata
