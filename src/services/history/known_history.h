#pragma once

#include "models/transcript_record.h"
#include "services/history/file_name_uses.h"
#include "services/history/history_journal.h"
#include "support/file_identity.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace tovalit {

// The history as this process last loaded or saved it, with the states of
// history.json and of the journal it was read from or written as, kept up
// to date by this process's own filings, corrections and deletions (each
// one journal line). Its records are found where their times put them in
// the history's order, so that none of those changes looks through, or
// copies, every record. One thread only (the store's worker).
class KnownHistory {
public:
    bool isKnown() const { return m_records.has_value(); }
    // The records; only while known.
    const QList<TranscriptRecord> &records() const { return *m_records; }
    // How the journal names the known history.json, with its state.
    const std::optional<HistoryFileMark> &historyFile() const { return m_historyFile; }
    const std::optional<FileIdentity> &journal() const { return m_journal; }
    // The known journal names the known history.json (or there is none):
    // a line appended to it is newer than that history.json. Otherwise the
    // next filing folds it first.
    bool journalFollows() const { return m_journalFollows; }

    // The history now known, the states of the two files it was read from
    // or written to, and whether a line appended to the journal is newer
    // than that history.json.
    void remember(QList<TranscriptRecord> records, std::optional<HistoryFileMark> historyFile,
                  std::optional<FileIdentity> journal, bool journalFollows = true);

    // The changes below follow a journal line that left the journal as
    // `journal`; each returns the history after it.
    // The record filed: placed as new, or merged into the record of its id.
    QList<TranscriptRecord> file(const TranscriptRecord &record, FileIdentity journal);
    // The known record of that id.
    std::optional<TranscriptRecord> record(const QUuid &id) const;
    // The record of `restated`'s id, `stored` as it stood, replaced in its
    // place.
    QList<TranscriptRecord> restate(const TranscriptRecord &stored, TranscriptRecord restated,
                                    FileIdentity journal);
    // The known records of those ids.
    QList<TranscriptRecord> recordsOf(const QSet<QUuid> &ids) const;
    // The records taken (as recordsOf gave them) out.
    QList<TranscriptRecord> remove(const QList<TranscriptRecord> &taken, FileIdentity journal);

    // How many records name each file; counted when first asked.
    FileNameUses &nameUses();
    // Counts the names and readies a spare of the history, so that the
    // next filing neither copies the history nor a deletion counts. Done
    // behind the operation that made the history new.
    void readyNextFiling();

private:
    // A change made to the history (and noted for its spare): records
    // filed (placed as new, or merged into a record of their id), restated
    // or deleted.
    struct Filing {
        enum class Kind { placed, merged, restated, deleted };
        Kind kind = Kind::placed;
        // Placed, merged or restated.
        TranscriptRecord record;
        // Deleted, as they stood.
        QList<TranscriptRecord> taken;
    };
    static void applyFiling(QList<TranscriptRecord> &history, const Filing &filing);
    static QList<TranscriptRecord> copyWithRoomAtFront(const QList<TranscriptRecord> &records);
    // The change made to the history (and noted for its spare); the
    // history after it.
    QList<TranscriptRecord> applyToKnown(Filing filing);
    // The history as a list no caller holds, for a filing to go into.
    QList<TranscriptRecord> &historyToFileInto();
    // Counts the record's names, when they are counted, once more (`delta`
    // 1) or once less (-1).
    void countNames(const TranscriptRecord &record, int delta);
    qsizetype indexOf(const QUuid &id) const;

    // Also what a history.json damaged by another program is rebuilt with.
    std::optional<QList<TranscriptRecord>> m_records;
    // The ids of the records, with the time of each (in ms since the
    // epoch), which finds its place in the history's order.
    QHash<QUuid, qint64> m_times;
    // The history as it was handed out before (or a copy of it), and the
    // changes made to m_records since. Once no caller holds the spare, the
    // next change brings it up to date and is made to it, rather than
    // copying the list the caller now holds.
    std::optional<QList<TranscriptRecord>> m_spare;
    QList<Filing> m_filedSinceSpare;
    // Made behind the operation that loaded or wrote the history (or when a
    // deletion asks first), then kept up to date. Dropped with the history
    // and by a merge.
    std::optional<FileNameUses> m_nameUses;
    std::optional<HistoryFileMark> m_historyFile;
    std::optional<FileIdentity> m_journal;
    bool m_journalFollows = false;
};

} // namespace tovalit
