#pragma once

#include "models/transcript_record.h"
#include "support/file_identity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovalit {

// One history.json as the journal's marks name it. By the generation its
// last whole write put inside it, which the file keeps wherever it goes (a
// copy of the data folder, a backup put back, another disk); a file
// without one (an earlier version's, an empty history's, which has no
// record to carry it) by its state on the disk (device, file, length and
// time of writing), which only that file on that disk has.
struct HistoryFileMark {
    FileIdentity file;
    std::optional<qint64> generation;

    // The file `current`, as read, is the one this mark names.
    bool names(const HistoryFileMark &current) const;
    bool operator==(const HistoryFileMark &) const = default;
};

// The records filed since history.json was last written whole, beside it
// as "history.journal": one record a line, in its JSON form on one line,
// oldest first. Filing a dictation appends one line and flushes it to the
// disk, whatever the length of the history; the store folds the lines into
// history.json at the quit, at its next load, or once the journal grows
// long, and then removes the journal. A later line for an id wins over an earlier one and
// over history.json, its gaps filled from them.
//
// Between the lines stand marks, each naming one history.json (see
// HistoryFileMark): that history.json holds every line before the mark,
// and the lines after it are newer. A journal begins with a mark of the
// history.json it was started beside, and a whole write
// of history.json marks the journal with the file about to take its place
// before it does. So a journal that outlives its fold (a process ending
// before the removal, a removal the folder refuses) brings back no old
// status over a correction and no record the user deleted; and one that a
// history.json written since by another writer did not fold (an earlier
// version of this application, which reads no journal) is told apart from
// one newer than history.json; a copy of the folder (another file, the
// same generation) is not. Readers that know no marks pass over them as
// lines that are no record.
//
// A late take's correction and a deletion are lines too, so that neither
// writes the whole history: a correction names the record as it now
// stands, whose status and note win over every earlier line and
// history.json; a deletion names the ids that are gone, which no earlier
// line, history.json or transcript file brings back. Both are folded like
// any filing.
class HistoryJournal {
public:
    explicit HistoryJournal(QString path);
    const QString &path() const { return m_path; }

    // One line that changes the history, as read.
    struct Change {
        enum class Kind { filed, restated, deleted };
        Kind kind = Kind::filed;
        // Filed or restated.
        TranscriptRecord record;
        // Deleted.
        QList<QUuid> ids;
        bool operator==(const Change &) const = default;
    };

    struct Contents {
        // The lines newer than history.json as it stands, oldest first:
        // they win over it. Every line of a journal without marks (as
        // versions before the marks wrote them) counts as newer.
        QList<TranscriptRecord> records;
        // The lines of a journal that names no state of history.json as it
        // stands, oldest first: a writer that did not fold them wrote
        // history.json since, and they only fill its gaps.
        QList<TranscriptRecord> unfoldedRecords;
        // Every line of `records` and of `unfoldedRecords` with the
        // corrections and the deletions among them, in the journal's order.
        QList<Change> changes;
        QList<Change> unfoldedChanges;
        FileIdentity identity;
        // Lines among those that count which do not read as a record or a
        // mark: damage, or a line of a later version (a status this one
        // does not know). Lines that history.json holds already do not
        // count: the fold that marked them kept them.
        int damagedLines = 0;
        // The last line ends without its line break: cut short by the end
        // of a process, its filing never finished. Passed over.
        bool endsCutShort = false;
        // A line appended now is newer than history.json as it stands
        // (also true when there is no journal): the journal names that
        // state of history.json, or is to begin by naming it.
        bool followsHistoryFile = false;
        // As read, for a copy of a damaged journal.
        QByteArray bytes;
    };
    // Read against `historyFile`, history.json as it stands (nothing when
    // that could not be told). Nothing, with `problem` set,
    // when the journal is there but cannot be read: its records are not to
    // be taken for none.
    std::optional<Contents> read(const std::optional<HistoryFileMark> &historyFile,
                                 QString &problem) const;
    // The journal as it stands after the line; nothing, with `problem`
    // set, when the line could not be written whole and flushed, in which
    // case the journal is left as it was. A journal this line begins first
    // names `historyFile`, history.json as it stands, and its name is
    // flushed to the disk with the folder.
    std::optional<FileIdentity> append(const TranscriptRecord &record,
                                       const HistoryFileMark &historyFile, QString &problem) const;
    // A late take's correction: `record` as it now stands. As append().
    std::optional<FileIdentity> restate(const TranscriptRecord &record,
                                        const HistoryFileMark &historyFile, QString &problem) const;
    // The records of these ids are deleted. As append().
    std::optional<FileIdentity> deleteRecords(const QList<QUuid> &ids,
                                              const HistoryFileMark &historyFile,
                                              QString &problem) const;
    // Marks that `next`, the history.json about to take the old one's
    // place, holds every line so far; flushed to the disk before it
    // returns. The journal as it stands after the mark (a missing one
    // when there is no journal, which is not created); nothing, with
    // `problem` set, when the mark could not be written.
    std::optional<FileIdentity> markFoldedInto(const HistoryFileMark &next, QString &problem) const;
    // After a fold. False when the journal stays.
    bool remove() const;

private:
    // Appends `line`, after a mark naming `historyFile` when the journal is
    // empty. Without `create`, a missing journal stays missing.
    std::optional<FileIdentity> appendLine(QByteArray line,
                                           const std::optional<HistoryFileMark> &historyFile,
                                           bool create, QString &problem) const;

    QString m_path;
};

} // namespace tovalit
