#pragma once

#include "models/transcript_record.h"
#include "services/history/recording_hold.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class QFileInfo;

namespace tovalit {

class HeldRecordings;
class UnfinishedRecordingJournal;

// A recording in "recordings/" that no record names, nothing in this
// process holds, and that was noted (HistoryStore::keepWordsHeard) when it
// began: what a process that ended mid-dictation left.
struct UnfinishedRecording {
    QString audioFileName;
    QString path;
    // Of the audio the file holds.
    double duration = 0;
    QDateTime createdAt;
    bool meeting = false;
    // The words heard before the process ended; empty when unknown.
    QString transcript;
    // Ended in its run, its record refused (a full disk) and its words
    // handed to the user instead: not cut off by a crash.
    bool unsaved = false;
    // Taken as the recording was found, so that a second look (the
    // history page refreshed meanwhile) passes over it until it is
    // filed: the append of its record lets go.
    std::shared_ptr<RecordingHold> hold;
};

// The look through the recordings folder, against the notes of recordings
// on their way to a record, for those a process left without one.
class UnfinishedRecordingLook {
public:
    UnfinishedRecordingLook(QString recordingsFolder, UnfinishedRecordingJournal &notes,
                            std::shared_ptr<HeldRecordings> held);

    // For settings that keep no recordings: removes the noted recordings
    // that records holding their text name (rebuilt from their transcript
    // files, since a process ended before history.json held them), and
    // those names from the records; whether any went. A failed record keeps
    // its recording to be retried.
    bool discardFiledRecordings(QList<TranscriptRecord> &history) const;

    // The recordings no record of the history names, oldest first. One
    // without audio and without words is removed with its note, once the
    // log has said so, but for one that does not decode, which may hold
    // audio and stays. Notes of recordings filed or discarded meanwhile are
    // dropped.
    QList<UnfinishedRecording> recordingsLeft(const QList<TranscriptRecord> &history) const;

private:
    // The recording of that name, when it is one left with its note.
    std::optional<UnfinishedRecording> recordingLeft(const QString &name) const;
    void clearEmptyRecording(const QFileInfo &file, const std::optional<double> &seconds) const;
    void dropNotesOfFiled(const QSet<QString> &named) const;

    QString m_folder;
    UnfinishedRecordingJournal &m_notes;
    std::shared_ptr<HeldRecordings> m_held;
};

} // namespace tovalit
