#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovalit {

// What the history knows of a recording whose record is not written yet:
// when it began, whether it had become a meeting, and the words heard so
// far. One small file per recording, "<recording name>.json" in the data
// folder's "unfinished" folder. A process that ends without filing the
// recording (a crash, a power loss, a session end that kills it) leaves
// the file, from which the next start files the recording with its words.
//
// The file's first line is the whole entry as it was first written; each
// later line, appended, says what changed since: how much of the words
// stays and what follows it, and the meeting mark once set. A meeting of
// hours thus writes about its own text, not that text again every few
// seconds. A file of an earlier version is its first line alone; a last
// line cut short by a full disk or a kill is passed over.
//
// A recording whose run ended without its record (the disk refused it) has
// its file renamed to "<recording name>.unsaved": the words are the same,
// but they were not cut off by a crash.
//
// Not thread-safe by itself: the history store's worker is its only user.
class UnfinishedRecordingJournal {
public:
    struct Entry {
        QString audioFileName;
        QDateTime startedAt;
        bool meeting = false;
        QString transcript;
        // Marked by markUnsaved().
        bool unsaved = false;
    };

    // `folder` is where the entries live; created by the first write.
    explicit UnfinishedRecordingJournal(QString folder);

    // Brings the recording's entry to `entry`: appends what changed since
    // this journal last wrote it, or writes it whole when it has not (or
    // the file has gone). Nothing on success, the system's reason
    // otherwise.
    std::optional<QString> write(const Entry &entry);
    // The recording's entry; nothing when there is none or its first line
    // does not decode (an entry cut short by a full disk is only a lost
    // hint).
    std::optional<Entry> read(const QString &audioFileName) const;
    void remove(const QString &audioFileName);
    // Marks the recording's entry as that of a run that ended without its
    // record; false when there is none or it cannot be renamed.
    bool markUnsaved(const QString &audioFileName);
    // The recordings that have an entry, marked or not.
    QList<QString> audioFileNames() const;

private:
    QString pathOf(const QString &audioFileName) const;
    QString unsavedPathOf(const QString &audioFileName) const;
    std::optional<QString> writeWhole(const Entry &entry);
    // Nothing to append, or the line that brings `from` to `to`.
    static std::optional<QByteArray> changeLine(const Entry &from, const Entry &to);

    QString m_folder;
    // What each file holds, as this journal last wrote it.
    QHash<QString, Entry> m_written;
};

} // namespace tovalit
