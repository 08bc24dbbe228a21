#pragma once

#include "models/transcript_record.h"

#include <QList>
#include <QUuid>

namespace tovalit {

// The history's order, newest first, and the merges that keep it: one
// record per id, found and placed by halves rather than by a look through
// every record.
class HistoryOrder {
public:
    HistoryOrder() = delete;

    // The later first; for an equal time the greater id text first.
    static bool comesFirst(qint64 createdAt, const QUuid &id, qint64 otherCreatedAt,
                           const QUuid &otherID);
    // Where the record of that id and time (in ms since the epoch) stands
    // in a history in its order; -1 when it is not there.
    static qsizetype indexOf(const QList<TranscriptRecord> &history, const QUuid &id,
                             qint64 createdAt);

    // One entry per id: the first record met wins, later ones fill its
    // gaps; in the history's order.
    static QList<TranscriptRecord> mergeGroups(const QList<QList<TranscriptRecord>> &groups);
    // The record merged into a history so merged and sorted, as
    // mergeGroups({{record}, history}) would.
    static void fileInto(QList<TranscriptRecord> &history, TranscriptRecord record);
    // A record no record of the history shares its id with, put in its
    // place.
    static void placeInOrder(QList<TranscriptRecord> &history, TranscriptRecord record);
};

} // namespace tovalit
