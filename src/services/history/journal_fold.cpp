/*
 * Replays a history journal onto the records read from history.json, then judges which journal
 * records that history.json lacks still count as filed. apply() copies the stored list and indexes
 * each id at its first position. It applies the journal's own changes in order, then the changes
 * of a journal another writer did not fold: those only delete, or are handed back as unfolded
 * records. stillFiled() then keeps or drops those unfolded records by whether the files they name
 * still exist on disk.
 */
#include "services/history/journal_fold.h"

#include "services/history/history_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/textkit.h"
#include "support/uuid_text.h"

#include <QFileInfo>
#include <QHash>

#include <optional>
#include <vector>

namespace tovalit {

// Copies from `fallback` only what `entry` lacks: a duration that is not above zero, a blank
// transcript, and each of the four listed fields that tests false.
void JournalFold::fillGaps(TranscriptRecord &entry, const TranscriptRecord &fallback) {
    if (!(entry.duration > 0))
        entry.duration = fallback.duration;
    if (textkit::isBlank(entry.transcript))
        entry.transcript = fallback.transcript;
    for (auto field : {&TranscriptRecord::rawTranscript, &TranscriptRecord::audioFileName,
                       &TranscriptRecord::transcriptFileName, &TranscriptRecord::note}) {
        if (!(entry.*field))
            entry.*field = fallback.*field;
    }
}

JournalFold::Applied JournalFold::apply(const QList<TranscriptRecord> &stored,
                                        const HistoryJournal::Contents &journal) {
    Applied applied;
    applied.records = stored;
    // With no change of either kind, the stored records come back as they are, with nothing
    // deleted or unfolded.
    if (journal.changes.isEmpty() && journal.unfoldedChanges.isEmpty())
        return applied;
    QList<TranscriptRecord> &records = applied.records;
    // The first record of an id in history.json takes its changes, as it
    // wins over later ones there.
    QHash<QUuid, qsizetype> index;
    index.reserve(records.size());
    // Walking backwards makes the lowest position of a repeated id the last one inserted, so an id
    // at positions 1 and 4 maps to 1.
    for (qsizetype i = records.size() - 1; i >= 0; --i)
        index.insert(records[i].id, i);
    // Deleted records are only flagged here, not erased, so the positions held in `index` stay
    // valid while later changes apply. The flagged ones are dropped once, at the end.
    std::vector<bool> gone(std::size_t(records.size()), false);
    // Appends a record with its own flag. A filing of an id that a deletion took comes back this
    // way and leaves deletedIds.
    const auto add = [&](const TranscriptRecord &record) {
        index.insert(record.id, records.size());
        records.append(record);
        gone.push_back(false);
        applied.deletedIds.remove(record.id);
    };
    // Flags every record of those ids not yet gone, duplicates included, and lists each as
    // deleted. It drops matching unfolded records gathered so far and removes the ids from the
    // index, so a later filing appends anew.
    const auto remove = [&](const QList<QUuid> &ids) {
        const QSet<QUuid> taken(ids.begin(), ids.end());
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!gone[std::size_t(i)] && taken.contains(records[i].id)) {
                gone[std::size_t(i)] = true;
                applied.deleted.append(records[i]);
            }
        }
        applied.unfolded.removeIf(
            [&](const TranscriptRecord &record) { return taken.contains(record.id); });
        for (const QUuid &id : ids) {
            index.remove(id);
            applied.deletedIds.insert(id);
        }
    };
    using Kind = HistoryJournal::Change::Kind;
    for (const HistoryJournal::Change &change : journal.changes) {
        // A deletion needs no lookup; every other kind looks up the id's current position.
        const auto found =
            change.kind == Kind::deleted ? index.constEnd() : index.constFind(change.record.id);
        if (change.kind == Kind::deleted) {
            remove(change.ids);
        } else if (found == index.constEnd()) {
            add(change.record);
        } else if (change.kind == Kind::filed) {
            TranscriptRecord filed = change.record;
            fillGaps(filed, records[*found]);
            records[*found] = std::move(filed);
        } else {
            // A restatement takes status and note from the journal's record and otherwise keeps
            // the stored entry, filling only its gaps.
            TranscriptRecord &restated = records[*found];
            restated.status = change.record.status;
            restated.note = change.record.note;
            fillGaps(restated, change.record);
        }
    }
    // A journal another writer's history.json did not fold: its records
    // only fill gaps, but what it says the user deleted stays deleted.
    for (const HistoryJournal::Change &change : journal.unfoldedChanges) {
        if (change.kind == Kind::deleted) {
            remove(change.ids);
        } else {
            // Not merged into `records`: these go back for stillFiled to judge, and a later
            // deletion line in this loop removes them again.
            applied.unfolded.append(change.record);
            applied.deletedIds.remove(change.record.id);
        }
    }
    // Unflagged records keep their order; the flagged ones are already listed in `deleted`.
    QList<TranscriptRecord> kept;
    kept.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!gone[std::size_t(i)])
            kept.append(std::move(records[i]));
    }
    records = std::move(kept);
    return applied;
}

QList<TranscriptRecord> JournalFold::stillFiled(const QList<TranscriptRecord> &unfolded,
                                                const QList<TranscriptRecord> &stored,
                                                const QString &transcriptsFolder,
                                                const QString &recordingsFolder) {
    if (unfolded.isEmpty())
        return {};
    // A record history.json lacks was never seen by its writer, or deleted
    // by it: a deletion takes the record's files with it. One that named
    // files of which none is left is taken for deleted; one without files
    // (a failed run without text or recording) no earlier version could
    // see, nor so delete.
    QSet<QUuid> storedIds;
    storedIds.reserve(stored.size());
    for (const TranscriptRecord &record : stored)
        storedIds.insert(record.id);
    QList<TranscriptRecord> kept;
    for (const TranscriptRecord &record : unfolded) {
        // An id history.json also holds is kept without checking its files.
        if (storedIds.contains(record.id)) {
            kept.append(record);
            continue;
        }
        const std::optional<QString> transcript =
            HistoryStore::plainFileName(record.transcriptFileName);
        const std::optional<QString> recording = HistoryStore::plainFileName(record.audioFileName);
        // With no plain file name of either kind there is nothing on disk to test, so the record
        // stays.
        if (!transcript && !recording) {
            kept.append(record);
            continue;
        }
        // Any one named file still present keeps the record, such as a missing transcript beside a
        // present recording. Only when each named file is missing is the record taken as deleted
        // and its id logged.
        const bool transcriptThere =
            transcript && QFileInfo::exists(transcriptsFolder + u'/' + *transcript);
        const bool recordingThere =
            recording && QFileInfo::exists(recordingsFolder + u'/' + *recording);
        if (transcriptThere || recordingThere)
            kept.append(record);
        else
            TovalitDebugLogger::log(QStringLiteral("history.journal_line_deleted_since"),
                                    uuidtext::upper(record.id));
    }
    return kept;
}

} // namespace tovalit
