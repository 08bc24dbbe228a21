#include "services/history/held_recordings.h"
#include "services/history/history_files.h"
#include "services/history/history_store.h"
#include "services/history/unfinished_recording_journal.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/uuid_text.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

// The store's part in keeping recordings: the holds that keep a recording
// out of deletions and clearings until its record is filed, and the notes
// of the words heard, from which the next start files a recording that a
// process left without its record.

namespace tovalit {

namespace {

const QString recordingSuffix = QStringLiteral(".m4a");

} // namespace

std::optional<QUuid> HistoryStore::recordIDOfRecording(QStringView audioFileName) {
    if (!audioFileName.endsWith(recordingSuffix, Qt::CaseInsensitive))
        return std::nullopt;
    return uuidtext::parse(audioFileName.chopped(recordingSuffix.size()));
}

std::shared_ptr<RecordingHold> HistoryStore::holdRecording(QString fileName) {
    return m_heldRecordings->hold(std::move(fileName));
}

void HistoryStore::discardOnceFiled(QString fileName) {
    m_heldRecordings->discardOnceFiled(std::move(fileName));
}

void HistoryStore::finishFiling(RecordingHold &hold, const QList<TranscriptRecord> &history) {
    const QString &name = hold.fileName();
    if (name.isEmpty() || !isPlainFileName(name)) {
        hold.release();
        return;
    }
    // The recording has its record now, and no longer needs the words kept
    // for it. One the settings do not keep goes before its note: a process
    // ending in between leaves a note without its recording, which the next
    // start drops, rather than a recording nothing would ever remove.
    const bool discard = m_heldRecordings->takeDiscardOnceFiled(name);
    hold.release();
    if (discard && std::none_of(history.begin(), history.end(),
                                [&](const auto &record) { return record.audioFileName == name; })) {
        try {
            HistoryFiles::removeFiles(recordingsDirectory(), {name}, m_heldRecordings.get());
        } catch (const HistoryStoreError &error) {
            TovalitDebugLogger::log(QStringLiteral("history.recording_not_removed"),
                                    name + QStringLiteral(": ") + error.localizedDescription());
        }
    }
    journal().remove(name);
}

bool HistoryStore::isHeld(const QString &fileName) const {
    return m_heldRecordings->isHeld(fileName);
}

void HistoryStore::keepWordsHeard(QString audioFileName, QDateTime startedAt, bool meeting,
                                  QString words,
                                  std::function<void(const QString &problem)> onNotKept) {
    if (!isPlainFileName(audioFileName))
        return;
    (void)QtConcurrent::run(&m_worker, [this, audioFileName, startedAt, meeting, words, onNotKept] {
        // A note written after the record would outlive it, and file the
        // recording a second time at the next start.
        if (!isHeld(audioFileName))
            return;
        std::optional<QString> problem;
        try {
            problem = journal().write({audioFileName, startedAt, meeting, words});
        } catch (const HistoryStoreError &error) {
            problem = error.localizedDescription();
        }
        if (problem) {
            TovalitDebugLogger::log(QStringLiteral("history.unfinished_note_failed"),
                                    audioFileName + QStringLiteral(": ") + *problem);
            if (onNotKept)
                onNotKept(*problem);
        }
    });
}

void HistoryStore::markWordsUnsaved(QString audioFileName) {
    if (!isPlainFileName(audioFileName))
        return;
    (void)QtConcurrent::run(&m_worker, [this, audioFileName] {
        const bool marked = journal().markUnsaved(audioFileName);
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_unsaved"),
                                audioFileName + (marked ? QString() : QStringLiteral(" no-note")));
    });
}

HistoryStore::UnfinishedLook HistoryStore::unfinishedRecordingsNow(bool recordingsKept) {
    UnfinishedLook look;
    // Just after the start's load, the history it read: no transcript file
    // is read a second time.
    QList<TranscriptRecord> history = currentHistory();
    const UnfinishedRecordingLook recordings(recordingsDirectory(), journal(), m_heldRecordings);
    if (!recordingsKept && recordings.discardFiledRecordings(history)) {
        saveRecordsNow(history, true);
        look.history = history;
    }
    look.recordings = recordings.recordingsLeft(history);
    return look;
}

} // namespace tovalit
