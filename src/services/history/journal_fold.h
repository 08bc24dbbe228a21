#pragma once

#include "models/transcript_record.h"
#include "services/history/history_journal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

namespace tovalit {

// How a load folds the journal into the history.json it read: the
// journal's lines made in their order, and the gaps a later record of an
// id fills in the one that wins.
class JournalFold {
public:
    JournalFold() = delete;

    // The history.json read, with the journal's changes made to it in
    // their order.
    struct Applied {
        QList<TranscriptRecord> records;
        // The records of lines of a journal that a history.json written
        // since did not fold, which only fill gaps; none that is deleted
        // since.
        QList<TranscriptRecord> unfolded;
        // The records deletion lines took, as they stood then, and the ids
        // that stay deleted (none filed again since).
        QList<TranscriptRecord> deleted;
        QSet<QUuid> deletedIds;
    };
    static Applied apply(const QList<TranscriptRecord> &stored,
                         const HistoryJournal::Contents &journal);

    // Of the records of a journal that history.json was written over
    // without folding, those that are not deleted since, judged by the
    // files they name in those folders.
    static QList<TranscriptRecord> stillFiled(const QList<TranscriptRecord> &unfolded,
                                              const QList<TranscriptRecord> &stored,
                                              const QString &transcriptsFolder,
                                              const QString &recordingsFolder);

    // Fills the gaps of `entry` from `fallback`; id, date and status stay.
    static void fillGaps(TranscriptRecord &entry, const TranscriptRecord &fallback);
};

} // namespace tovalit
