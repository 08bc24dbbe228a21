#include "services/history/unfinished_recording_look.h"

#include "platform/audio_file_error.h"
#include "platform/audio_file_reader.h"
#include "services/history/held_recordings.h"
#include "services/history/history_files.h"
#include "services/history/history_store.h"
#include "services/history/unfinished_recording_journal.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/textkit.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tovalit {

namespace {

const QString recordingSuffix = QStringLiteral(".m4a");

// Seconds of audio the recording holds; nothing when it does not decode. A
// recording cut off by the end of its process ends with its last whole
// fragment.
std::optional<double> recordedSeconds(const QString &path) {
    try {
        AudioFileReader reader(path);
        const double rate = reader.processingFormat().sampleRate;
        qint64 frames = 0;
        for (;;) {
            const PcmBuffer buffer = reader.read(16384);
            if (buffer.frameLength() == 0)
                break;
            frames += buffer.frameLength();
        }
        return rate > 0 ? double(frames) / rate : 0.0;
    } catch (const AudioFileError &) {
        return std::nullopt;
    }
}

// True when the recording certainly holds no audio: the file is empty, or
// decodes to none. One that does not decode may hold audio another tool
// can recover, or be unreadable only for now.
bool holdsNoAudio(const QFileInfo &file, const std::optional<double> &seconds) {
    return file.size() == 0 || (seconds && !(*seconds > 0));
}

// When the recording began: as noted, else as the file system knows it.
QDateTime recordingStart(const QFileInfo &file, const QDateTime &noted, double seconds) {
    if (noted.isValid())
        return noted;
    if (file.birthTime().isValid())
        return file.birthTime().toUTC();
    return file.lastModified().toUTC().addMSecs(-qint64(seconds * 1000.0));
}

} // namespace

UnfinishedRecordingLook::UnfinishedRecordingLook(QString recordingsFolder,
                                                 UnfinishedRecordingJournal &notes,
                                                 std::shared_ptr<HeldRecordings> held)
    : m_folder(std::move(recordingsFolder))
    , m_notes(notes)
    , m_held(std::move(held)) {}

bool UnfinishedRecordingLook::discardFiledRecordings(QList<TranscriptRecord> &history) const {
    const QList<QString> notes = m_notes.audioFileNames();
    const QSet<QString> noted(notes.begin(), notes.end());
    if (noted.isEmpty())
        return false;
    bool discarded = false;
    // Read through without a copy of a history shared with the known one;
    // only a record that changes makes one.
    for (qsizetype i = 0; i < history.size(); ++i) {
        const TranscriptRecord &record = std::as_const(history)[i];
        if (!record.audioFileName || record.status == TranscriptRecordStatus::failed)
            continue;
        const QString name = *record.audioFileName;
        if (!noted.contains(name) || !HistoryStore::isPlainFileName(name) || m_held->isHeld(name))
            continue;
        // The recording goes before its name: a process ending in between
        // leaves a record naming a missing recording, which the next look
        // mends, rather than a recording no record names, which it would
        // file again as cut off.
        const QString path = m_folder + u'/' + name;
        if (!QFile::remove(path) && QFileInfo::exists(path)) {
            TovalitDebugLogger::log(QStringLiteral("history.recording_not_removed"), name);
            continue;
        }
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_discarded"), name);
        history[i].audioFileName.reset();
        discarded = true;
    }
    return discarded;
}

QList<UnfinishedRecording>
UnfinishedRecordingLook::recordingsLeft(const QList<TranscriptRecord> &history) const {
    QSet<QString> named;
    for (const TranscriptRecord &record : history) {
        if (record.audioFileName)
            named.insert(*record.audioFileName);
    }
    QList<UnfinishedRecording> found;
    for (const QString &name : HistoryFiles::listFolder(m_folder).value_or(QStringList())) {
        if (!name.endsWith(recordingSuffix, Qt::CaseInsensitive) || named.contains(name) ||
            m_held->isHeld(name))
            continue;
        if (std::optional<UnfinishedRecording> recording = recordingLeft(name))
            found.append(std::move(*recording));
    }
    dropNotesOfFiled(named);
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.createdAt < b.createdAt; });
    return found;
}

std::optional<UnfinishedRecording>
UnfinishedRecordingLook::recordingLeft(const QString &name) const {
    const QFileInfo file(m_folder + u'/' + name);
    if (!file.isFile())
        return std::nullopt;
    // Without a note the recording was never marked as on its way to a
    // record: a record that lost its link to it (a history rebuilt from
    // the transcript files) or a file put there by hand. Left alone.
    const std::optional<UnfinishedRecordingJournal::Entry> entry = m_notes.read(name);
    if (!entry)
        return std::nullopt;
    const std::optional<double> decoded = recordedSeconds(file.filePath());
    const double seconds = decoded.value_or(0.0);
    const QString words = textkit::trimmed(entry->transcript);
    if (!(seconds > 0) && words.isEmpty()) {
        clearEmptyRecording(file, decoded);
        return std::nullopt;
    }
    return UnfinishedRecording{name,           file.filePath(),
                               seconds,        recordingStart(file, entry->startedAt, seconds),
                               entry->meeting, words,
                               entry->unsaved, m_held->hold(name)};
}

void UnfinishedRecordingLook::clearEmptyRecording(const QFileInfo &file,
                                                  const std::optional<double> &seconds) const {
    // A process that ended in the instant its recording began left no word
    // and no audio: nothing to file, now or at any later start. Said once
    // in the log and cleared away, the recording first, so that an end
    // between the two leaves a note without its recording, which goes at
    // the next look. One that may hold audio stays, and is said again.
    const QString name = file.fileName();
    if (!holdsNoAudio(file, seconds)) {
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_empty"),
                                name + QStringLiteral(" kept=undecodable"));
        return;
    }
    const bool removed = QFile::remove(file.filePath());
    if (removed)
        m_notes.remove(name);
    TovalitDebugLogger::log(
        QStringLiteral("history.unfinished_empty"),
        name + (removed ? QStringLiteral(" removed") : QStringLiteral(" kept=cannot-remove")));
}

void UnfinishedRecordingLook::dropNotesOfFiled(const QSet<QString> &named) const {
    // Notes of recordings that were filed, or discarded, after the note.
    for (const QString &name : m_notes.audioFileNames()) {
        if (!m_held->isHeld(name) &&
            (named.contains(name) || !QFileInfo::exists(m_folder + u'/' + name))) {
            m_notes.remove(name);
            TovalitDebugLogger::log(QStringLiteral("history.unfinished_note_dropped"), name);
        }
    }
}

} // namespace tovalit
