#pragma once

#include "models/transcript_record.h"
#include "support/file_identity.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovalit {

// The records filed since history.json was last written whole, beside it
// as "history.journal": one record a line, in its JSON form on one line,
// oldest first. Filing a dictation appends one line and flushes it to the
// disk, whatever the length of the history; the store folds the lines into
// history.json at its next load, or once the journal grows long, and then
// removes the journal. A later line for an id wins over an earlier one and
// over history.json, its gaps filled from them, so that folding again what
// was folded already (a process ending between the two steps) changes
// nothing.
class HistoryJournal {
public:
    explicit HistoryJournal(QString path);
    const QString &path() const { return m_path; }

    struct Contents {
        // Oldest first.
        QList<TranscriptRecord> records;
        FileIdentity identity;
        // Lines that do not read as a record: the last one cut short by
        // the end of a process, or damage.
        int skippedLines = 0;
    };
    // Nothing, with `problem` set, when the journal is there but cannot be
    // read: its records are not to be taken for none.
    std::optional<Contents> read(QString &problem) const;
    // The journal as it stands after the line; nothing, with `problem`
    // set, when the line could not be written whole and flushed, in which
    // case the journal is left as it was.
    std::optional<FileIdentity> append(const TranscriptRecord &record, QString &problem) const;
    // After a fold. False when the journal stays.
    bool remove() const;

private:
    QString m_path;
};

} // namespace tovalit
