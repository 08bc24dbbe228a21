/*
 * Keeps transcript records newest first, with ties broken by the greater upper-case id text, and
 * one record per id. comesFirst is the single ordering rule. indexOf and placeInOrder
 * binary-search through std::partition_point, so they expect a history already in that order.
 * fileInto lets a record replace the one with its id, filling its gaps from the old one before
 * placing it. mergeGroups removes duplicate ids across groups, then sorts once; a lone group
 * already in order is returned as it is.
 */
#include "services/history/history_order.h"

#include "services/history/journal_fold.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tovalit {

namespace {

// The order of the ids' upper-case text: the fields compared as unsigned
// numbers, which is what fixed-width hexadecimal text compares as.
int compareIdText(const QUuid &a, const QUuid &b) {
    // Each field is unsigned and compared in declaration order, which matches the hex digits read
    // left to right; data4 compares bytewise, and callers use only the sign of memcmp.
    if (a.data1 != b.data1)
        return a.data1 < b.data1 ? -1 : 1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2 ? -1 : 1;
    if (a.data3 != b.data3)
        return a.data3 < b.data3 ? -1 : 1;
    return std::memcmp(a.data4, b.data4, sizeof a.data4);
}

// The one group that holds records, when it is already in the history's
// order with each record once: what a start finds in history.json alone.
std::optional<QList<TranscriptRecord>> alreadyMerged(const QList<QList<TranscriptRecord>> &groups) {
    // Points at the first group that holds records; a second such group means a real merge is
    // needed.
    const QList<TranscriptRecord> *held = nullptr;
    for (const auto &group : groups) {
        if (group.isEmpty())
            continue;
        if (held)
            return std::nullopt;
        held = &group;
    }
    // No group holds a record: the result is the empty history.
    if (!held)
        return QList<TranscriptRecord>();
    QSet<QUuid> ids;
    ids.reserve(held->size());
    for (qsizetype i = 0; i < held->size(); ++i) {
        const TranscriptRecord &record = held->at(i);
        // A repeated id needs the merge's dedupe, so this shortcut is refused.
        if (ids.contains(record.id))
            return std::nullopt;
        ids.insert(record.id);
        if (i == 0)
            continue;
        const TranscriptRecord &previous = held->at(i - 1);
        // Every neighbouring pair must strictly come first; two equal keys cannot occur here,
        // since their equal ids were refused above.
        if (!HistoryOrder::comesFirst(previous.createdAt.toMSecsSinceEpoch(), previous.id,
                                      record.createdAt.toMSecsSinceEpoch(), record.id))
            return std::nullopt;
    }
    return *held;
}

} // namespace

bool HistoryOrder::comesFirst(qint64 createdAt, const QUuid &id, qint64 otherCreatedAt,
                              const QUuid &otherID) {
    // A later time comes first, so 2000 ms comes before 1000 ms; at equal times the id with the
    // greater text wins, so data1 0xB… comes before 0xA….
    if (createdAt != otherCreatedAt)
        return createdAt > otherCreatedAt;
    return compareIdText(id, otherID) > 0;
}

qsizetype HistoryOrder::indexOf(const QList<TranscriptRecord> &history, const QUuid &id,
                                qint64 createdAt) {
    // Finds the first entry that does not come before (createdAt, id); in a sorted history the
    // record is exactly there.
    const auto place =
        std::partition_point(history.cbegin(), history.cend(), [&](const TranscriptRecord &entry) {
            return comesFirst(entry.createdAt.toMSecsSinceEpoch(), entry.id, createdAt, id);
        });
    if (place != history.cend() && place->id == id)
        return place - history.cbegin();
    // Out of order (a time that is no time): looked for one by one.
    const auto found = std::find_if(history.cbegin(), history.cend(),
                                    [&](const TranscriptRecord &entry) { return entry.id == id; });
    // Gives -1 when no entry has the id.
    return found == history.cend() ? -1 : found - history.cbegin();
}

void HistoryOrder::fileInto(QList<TranscriptRecord> &history, TranscriptRecord record) {
    // Searched by id through every record, since only the new record's time is known and the old
    // one may stand elsewhere.
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].id == record.id) {
            // The new record wins, with its empty fields filled from the old one, which is then
            // removed so each id keeps a single record.
            JournalFold::fillGaps(record, history[i]);
            history.removeAt(i);
            break;
        }
    }
    placeInOrder(history, std::move(record));
}

void HistoryOrder::placeInOrder(QList<TranscriptRecord> &history, TranscriptRecord record) {
    const qint64 createdAt = record.createdAt.toMSecsSinceEpoch();
    // Inserted before the first entry that does not come before it, which keeps the order; a
    // duplicate id is not checked for.
    const auto place =
        std::partition_point(history.cbegin(), history.cend(), [&](const TranscriptRecord &entry) {
            return comesFirst(entry.createdAt.toMSecsSinceEpoch(), entry.id, createdAt, record.id);
        });
    history.insert(place - history.cbegin(), std::move(record));
}

QList<TranscriptRecord> HistoryOrder::mergeGroups(const QList<QList<TranscriptRecord>> &groups) {
    // Shared as it stands rather than copied record by record: twenty
    // thousand copies are a good part of a long history's start.
    if (std::optional<QList<TranscriptRecord>> merged = alreadyMerged(groups))
        return std::move(*merged);
    // The total of all groups is an upper bound, used only to reserve.
    qsizetype total = 0;
    for (const auto &group : groups)
        total += group.size();
    QList<TranscriptRecord> entries;
    entries.reserve(total);
    QHash<QUuid, qsizetype> indexByID;
    indexByID.reserve(total);
    // Groups are walked in order, so an id's first record becomes the entry and later ones only
    // fill its gaps; indexByID maps each id to its slot.
    for (const auto &group : groups) {
        for (const TranscriptRecord &record : group) {
            const auto found = indexByID.constFind(record.id);
            if (found == indexByID.constEnd()) {
                indexByID.insert(record.id, entries.size());
                entries.append(record);
            } else {
                JournalFold::fillGaps(entries[*found], record);
            }
        }
    }

    // Each time is converted once per record, not once per comparison, and records move only once,
    // after the sort.
    struct Key {
        qint64 createdAt;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.push_back({entries[i].createdAt.toMSecsSinceEpoch(), i});
    // Ids are unique after the dedupe, so comesFirst is a strict order here.
    std::sort(keys.begin(), keys.end(), [&entries](const Key &a, const Key &b) {
        return comesFirst(a.createdAt, entries[a.index].id, b.createdAt, entries[b.index].id);
    });
    QList<TranscriptRecord> sorted;
    sorted.reserve(entries.size());
    // Each entry is moved out exactly once, in sorted order.
    for (const Key &key : keys)
        sorted.append(std::move(entries[key.index]));
    return sorted;
}

} // namespace tovalit
