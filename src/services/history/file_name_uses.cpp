/*
 * Keeps, for each recording and transcript file name, a count of the history records naming it, so
 * a deletion can tell which files only the deleted records use. The constructor counts every
 * record once, and count keeps the tallies current as records come and go. onlyNamedBy compares
 * those counts with the tallies of the records taken. dropNamesInUse instead scans the records
 * themselves, skipping those whose ids FewIds holds.
 */
#include "services/history/file_name_uses.h"

#include "services/history/history_store.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tovalit {

namespace {

// A deletion's ids, looked for in every record of a long history: a few
// are compared one by one, where hashing each record's id (or walking a
// set's buckets for each) would cost more than the deletion itself.
class FewIds {
public:
    explicit FewIds(const QSet<QUuid> &ids)
        : m_list(ids.values()) {
        // The set is built only above eight ids; at eight or fewer, contains walks the list, and
        // an empty id set matches nothing.
        if (m_list.size() > 8)
            m_set = ids;
    }
    bool contains(const QUuid &id) const {
        if (!m_set.isEmpty())
            return m_set.contains(id);
        return std::any_of(m_list.cbegin(), m_list.cend(), [&](const QUuid &each) {
            // Compares the ids byte for byte, so two ids match only when every byte is equal.
            return std::memcmp(&each, &id, sizeof id) == 0;
        });
    }

private:
    QList<QUuid> m_list;
    QSet<QUuid> m_set;
};

} // namespace

FileNameUses::FileNameUses(const QList<TranscriptRecord> &records) {
    m_audio.reserve(records.size());
    m_transcripts.reserve(records.size());
    for (const TranscriptRecord &record : records)
        count(record, 1);
}

void FileNameUses::count(const TranscriptRecord &record, int delta) {
    const auto count = [delta](QHash<QString, int> &uses, const std::optional<QString> &name) {
        if (!name)
            return;
        // An entry that falls to zero or below is removed, so an absent name reads as zero uses
        // through value().
        if ((uses[*name] += delta) <= 0)
            uses.remove(*name);
    };
    count(m_audio, record.audioFileName);
    count(m_transcripts, record.transcriptFileName);
}

FileNameUses::Names FileNameUses::onlyNamedBy(const QList<TranscriptRecord> &taken) const {
    QHash<QString, int> takenAudio;
    QHash<QString, int> takenTranscripts;
    for (const TranscriptRecord &record : taken) {
        if (const auto name = HistoryStore::plainFileName(record.audioFileName))
            ++takenAudio[*name];
        if (const auto name = HistoryStore::plainFileName(record.transcriptFileName))
            ++takenTranscripts[*name];
    }
    Names files;
    for (auto it = takenAudio.cbegin(); it != takenAudio.cend(); ++it) {
        // Included when every counted use is one of the taken ones: with three records naming a
        // file, taking two gives 3 <= 2, false, and the file stays; taking all three gives 3 <= 3
        // and it goes.
        if (m_audio.value(it.key()) <= it.value())
            files.audio.insert(it.key());
    }
    for (auto it = takenTranscripts.cbegin(); it != takenTranscripts.cend(); ++it) {
        if (m_transcripts.value(it.key()) <= it.value())
            files.transcripts.insert(it.key());
    }
    return files;
}

void FileNameUses::dropNamesInUse(const QList<TranscriptRecord> &records, const QSet<QUuid> &idSet,
                                  QSet<QString> &audioNames, QSet<QString> &transcriptNames) {
    const FewIds ids(idSet);
    // A handful of names against every record: compared, not hashed.
    QStringList audio = audioNames.values();
    QStringList transcripts = transcriptNames.values();
    // Names of one length (an id and a suffix) are the rule: their bytes
    // are compared inline.
    const auto drop = [](QStringList &names, const std::optional<QString> &name) {
        if (!name || names.isEmpty())
            return;
        const auto same = [&](const QString &each) {
            return each.size() == name->size() &&
                   std::memcmp(each.constData(), name->constData(),
                               std::size_t(each.size()) * sizeof(QChar)) == 0;
        };
        // Only the first match is removed; the names came from a set, so there is at most one.
        if (const auto at = std::find_if(names.cbegin(), names.cend(), same); at != names.cend())
            names.removeAt(at - names.cbegin());
    };
    for (const TranscriptRecord &record : records) {
        // Stops once every name has been found in use, sparing the rest of the history.
        if (audio.isEmpty() && transcripts.isEmpty())
            break;
        if (ids.contains(record.id))
            continue;
        drop(audio, record.audioFileName);
        drop(transcripts, record.transcriptFileName);
    }
    audioNames = QSet<QString>(audio.cbegin(), audio.cend());
    transcriptNames = QSet<QString>(transcripts.cbegin(), transcripts.cend());
}

} // namespace tovalit
