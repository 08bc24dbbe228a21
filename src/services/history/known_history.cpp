#include "services/history/known_history.h"

#include "services/history/history_order.h"
#include "support/fresh_memory.h"

#include <utility>

namespace tovalit {

void KnownHistory::remember(QList<TranscriptRecord> records,
                            std::optional<HistoryFileMark> historyFile,
                            std::optional<FileIdentity> journal, bool journalFollows) {
    m_times.clear();
    m_times.reserve(records.size());
    // Read through a const view: the caller holds the same list, and a
    // mutable walk would copy every record.
    for (const TranscriptRecord &record : std::as_const(records))
        m_times.insert(record.id, record.createdAt.toMSecsSinceEpoch());
    m_records = std::move(records);
    m_nameUses.reset();
    m_spare.reset();
    m_filedSinceSpare.clear();
    m_historyFile = historyFile;
    m_journal = journal;
    m_journalFollows = journalFollows;
}

QList<TranscriptRecord> KnownHistory::file(const TranscriptRecord &record, FileIdentity journal) {
    m_journal = journal;
    // A record new to the history (a new recording's) is only placed: no
    // look through every record for one to merge with.
    const Filing::Kind kind =
        m_times.contains(record.id) ? Filing::Kind::merged : Filing::Kind::placed;
    // A merged record takes the time of the one filed.
    m_times.insert(record.id, record.createdAt.toMSecsSinceEpoch());
    // A merge may take names from the record it goes into: counted afresh
    // when next asked.
    if (kind == Filing::Kind::placed)
        countNames(record, 1);
    else
        m_nameUses.reset();
    return applyToKnown({kind, record, {}});
}

qsizetype KnownHistory::indexOf(const QUuid &id) const {
    const auto time = m_times.constFind(id);
    if (time == m_times.cend())
        return -1;
    return HistoryOrder::indexOf(*m_records, id, *time);
}

std::optional<TranscriptRecord> KnownHistory::record(const QUuid &id) const {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    return m_records->at(index);
}

QList<TranscriptRecord> KnownHistory::restate(const TranscriptRecord &stored,
                                              TranscriptRecord restated, FileIdentity journal) {
    m_journal = journal;
    countNames(stored, -1);
    countNames(restated, 1);
    return applyToKnown({Filing::Kind::restated, std::move(restated), {}});
}

QList<TranscriptRecord> KnownHistory::recordsOf(const QSet<QUuid> &ids) const {
    QList<TranscriptRecord> found;
    for (const QUuid &id : ids) {
        if (const qsizetype index = indexOf(id); index >= 0)
            found.append(m_records->at(index));
    }
    return found;
}

QList<TranscriptRecord> KnownHistory::remove(const QList<TranscriptRecord> &taken,
                                             FileIdentity journal) {
    m_journal = journal;
    for (const TranscriptRecord &record : taken) {
        m_times.remove(record.id);
        countNames(record, -1);
    }
    return applyToKnown({Filing::Kind::deleted, {}, taken});
}

QList<TranscriptRecord> KnownHistory::applyToKnown(Filing filing) {
    QList<TranscriptRecord> &history = historyToFileInto();
    applyFiling(history, filing);
    if (m_spare)
        m_filedSinceSpare.append(std::move(filing));
    return history;
}

void KnownHistory::applyFiling(QList<TranscriptRecord> &history, const Filing &filing) {
    switch (filing.kind) {
    case Filing::Kind::placed:
        HistoryOrder::placeInOrder(history, filing.record);
        break;
    case Filing::Kind::merged:
        HistoryOrder::fileInto(history, filing.record);
        break;
    case Filing::Kind::restated: {
        // A correction keeps the record's time, and so its place.
        const qsizetype index = HistoryOrder::indexOf(history, filing.record.id,
                                                      filing.record.createdAt.toMSecsSinceEpoch());
        if (index >= 0)
            history[index] = filing.record;
        break;
    }
    case Filing::Kind::deleted:
        // Found where their times put them, then taken out one by one: the
        // newest, the one usually deleted, with nothing moved.
        for (const TranscriptRecord &taken : filing.taken) {
            const qsizetype index =
                HistoryOrder::indexOf(history, taken.id, taken.createdAt.toMSecsSinceEpoch());
            if (index >= 0)
                history.removeAt(index);
        }
        break;
    }
}

QList<TranscriptRecord> &KnownHistory::historyToFileInto() {
    // The caller keeps the list last handed out (the window shows it), and
    // a filing into it would copy every record. The one handed out before,
    // let go of since, takes the few records filed meanwhile instead and
    // takes its place.
    if (m_spare && m_spare->isDetached()) {
        for (const Filing &filing : std::as_const(m_filedSinceSpare))
            applyFiling(*m_spare, filing);
        m_filedSinceSpare.clear();
        std::swap(*m_spare, *m_records);
    } else if (!m_records->isDetached()) {
        // No spare to take (a caller keeps every list it was given): this
        // filing copies the list the caller holds, the spare for the next.
        m_spare = *m_records;
        m_filedSinceSpare.clear();
    }
    return *m_records;
}

FileNameUses &KnownHistory::nameUses() {
    if (!m_nameUses)
        m_nameUses.emplace(*m_records);
    return *m_nameUses;
}

void KnownHistory::countNames(const TranscriptRecord &record, int delta) {
    if (m_nameUses)
        m_nameUses->count(record, delta);
}

void KnownHistory::readyNextFiling() {
    if (!m_records)
        return;
    // Counted here too, behind the load or the write, rather than by the
    // deletion the user waits for.
    nameUses();
    if (m_spare)
        return;
    // A history just loaded or written has no spare: a copy of it, made
    // here rather than by a filing. The list handed out stays the one to
    // file into next time; the copy takes the next filing.
    m_spare = copyWithRoomAtFront(*m_records);
}

QList<TranscriptRecord> KnownHistory::copyWithRoomAtFront(const QList<TranscriptRecord> &records) {
    // A new record goes first: a list without room there would move every
    // record it holds to take one. Room for a few dozen.
    constexpr qsizetype room = 64;
    QList<TranscriptRecord> copy;
    copy.reserve(records.size() + room);
    mapBeforeWriting(copy.constData(), std::size_t(copy.capacity()) * sizeof(TranscriptRecord));
    copy.resize(room);
    copy.append(records);
    copy.remove(0, room);
    return copy;
}

} // namespace tovalit
