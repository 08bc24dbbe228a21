#include "services/history/transcript_file_recovery.h"

#include "services/history/history_files.h"
#include "services/history/history_store.h"
#include "services/history/transcript_file_format.h"
#include "support/atomic_file.h"
#include "support/textkit.h"
#include "support/uuid_text.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentMap>

#include <optional>

namespace tovalit {

namespace {

// The recording the file names, else the one named after the record;
// either only while it is there.
std::optional<QString> rebuiltRecordingName(const TranscriptFileFields &fields, const QUuid &id,
                                            const QSet<QString> &recordings) {
    if (const auto named = HistoryStore::plainFileName(fields.audioFileName);
        named && recordings.contains(*named))
        return named;
    const QString expected = uuidtext::upper(id) + QStringLiteral(".m4a");
    if (recordings.contains(expected))
        return expected;
    return std::nullopt;
}

// When the file says nothing of it: when the file was made, else last
// written, else now.
QDateTime rebuiltCreationTime(const TranscriptFileFields &fields, const QString &path,
                              const QDateTime &now) {
    if (fields.createdAt)
        return *fields.createdAt;
    const QFileInfo info(path);
    if (info.birthTime().isValid())
        return info.birthTime();
    if (info.lastModified().isValid())
        return info.lastModified();
    return now;
}

std::optional<TranscriptRecord> rebuiltRecord(const QString &folder,
                                              const TranscriptFileRecovery::Candidate &candidate,
                                              const QSet<QString> &recordings, const QDateTime &now,
                                              const QTimeZone &zone) {
    const QString path = folder + u'/' + candidate.name;
    const auto bytes = HistoryFiles::readSmallFile(path);
    const auto contents = bytes ? textkit::decodeUtf8Strict(*bytes) : std::nullopt;
    if (!contents)
        return std::nullopt;
    const TranscriptFileFields fields = TranscriptFileFormat::parse(*contents, now, zone);
    return TranscriptRecord{
        candidate.id,         rebuiltCreationTime(fields, path, now),
        fields.duration,      fields.transcript,
        fields.rawTranscript, rebuiltRecordingName(fields, candidate.id, recordings),
        candidate.name,       fields.status,
        fields.note};
}

} // namespace

TranscriptFileRecovery::Coverage
TranscriptFileRecovery::coverage(const QList<TranscriptRecord> &stored,
                                 const QList<TranscriptRecord> &unfolded,
                                 const QSet<QUuid> &deletedIds, bool onlyWhatIsMissing) {
    // No transcript file brings a deleted record back.
    Coverage coverage{deletedIds, {}};
    const auto groups = {&stored, &unfolded};
    if (onlyWhatIsMissing) {
        coverage.passOver.reserve(deletedIds.size() + stored.size() + unfolded.size());
        for (const QList<TranscriptRecord> *group : groups) {
            for (const TranscriptRecord &record : *group)
                coverage.passOver.insert(record.id);
        }
        return coverage;
    }
    // A long history is read from history.json, not again from thousands of
    // transcript files. What the files could still give a record held
    // whole (a note or a raw text its history.json lost) is given up: the
    // store writes each file from its record, and history.json wins anyway.
    coverage.heldWhole.reserve(stored.size() + unfolded.size());
    for (const QList<TranscriptRecord> *group : groups) {
        for (const TranscriptRecord &record : *group) {
            // The first record of an id is the one that wins.
            if (record.transcriptFileName && record.duration > 0 &&
                !textkit::isBlank(record.transcript) && !coverage.heldWhole.contains(record.id))
                coverage.heldWhole.insert(record.id,
                                          {*record.transcriptFileName, !record.audioFileName});
        }
    }
    return coverage;
}

TranscriptFileRecovery::TranscriptFileRecovery(QString folder, const Coverage &coverage,
                                               bool recordingsThere)
    : m_folder(std::move(folder))
    , m_recordingsThere(recordingsThere) {
    QStringList temporaries;
    // A long history's folder holds tens of thousands of names, nearly all
    // of records held whole: looked at as bytes, and made strings only
    // when read.
    if (!HistoryFiles::visitFolder(m_folder, &temporaries,
                                   [&](QByteArrayView name) { sortOut(name, coverage); }))
        throw HistoryStoreError(HistoryStoreError::Kind::listFailed, m_folder);
    atomicfile::removeStaleTemporaries(m_folder, temporaries);
}

void TranscriptFileRecovery::sortOut(QByteArrayView name, const Coverage &coverage) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || name.size() - dot != 4 || qstrnicmp(name.data() + dot + 1, 3, "txt", 3) != 0)
        return;
    const auto id = uuidtext::parse(QLatin1StringView(name.first(dot)));
    if (!id || coverage.passOver.contains(*id))
        return;
    // An id and ".txt": the name is ASCII, the same as bytes or as text.
    const QLatin1StringView text(name);
    const auto held = coverage.heldWhole.constFind(*id);
    if (held == coverage.heldWhole.cend() || held->transcriptFileName != text)
        m_toRead.push_back({*id, QString(text)});
    else if (held->lacksRecording && m_recordingsThere)
        m_lackingRecording.push_back({*id, held->transcriptFileName});
}

QList<TranscriptRecord> TranscriptFileRecovery::records(const QSet<QString> &recordings,
                                                        const QDateTime &now) const {
    // A long history has thousands of files; reading and parsing them is
    // spread over the cores, the results kept in listing order.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    std::vector<std::optional<TranscriptRecord>> rebuilt(m_toRead.size());
    QtConcurrent::blockingMap(rebuilt, [&](std::optional<TranscriptRecord> &slot) {
        slot = rebuiltRecord(m_folder, m_toRead[&slot - rebuilt.data()], recordings, now, zone);
    });

    QList<TranscriptRecord> records;
    records.reserve(qsizetype(rebuilt.size()));
    for (auto &record : rebuilt) {
        if (record)
            records.append(std::move(*record));
    }
    // What the unread file of a record held whole gives it: the recording
    // named after it (a run killed before a recording not to be kept went),
    // as the file read would. None to find in an empty folder.
    for (const Candidate &file : m_lackingRecording) {
        if (recordings.isEmpty())
            break;
        if (const auto recording = rebuiltRecordingName({}, file.id, recordings)) {
            TranscriptRecord found;
            found.id = file.id;
            found.audioFileName = recording;
            found.transcriptFileName = file.name;
            records.append(std::move(found));
        }
    }
    return records;
}

} // namespace tovalit
