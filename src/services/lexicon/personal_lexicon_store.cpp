#include "services/lexicon/personal_lexicon_store.h"

#include "models/lexicon_decoding_error.h"
#include "services/lexicon/personal_lexicon_store_error.h"
#include "support/atomic_file.h"
#include "support/data_folder.h"
#include "support/settling_file.h"
#include "support/three_way_merge.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>

namespace tovalit {

namespace {

// What use changes in an entry, the count of its uses, when it was last
// used and that this awaits the next synchronisation, is no writer's
// decision: two machines sharing the lexicon through a sync folder both
// learn from the same entries, and their counts add up instead of setting
// either version aside at every save.
struct EntryFields {
    static PersonalLexiconEntry withoutUse(PersonalLexiconEntry entry) {
        entry.hitCount = 0;
        entry.updatedAt = QDateTime();
        entry.lastAppliedAt.reset();
        entry.cloudSyncStatus = PersonalLexiconCloudSyncStatus::pending;
        return entry;
    }

    static bool sameContent(const PersonalLexiconEntry &left, const PersonalLexiconEntry &right) {
        return withoutUse(left) == withoutUse(right);
    }

    // Each side's uses since the base, both counted; the larger count when
    // either went below the base (there is nothing to add up then).
    static qint64 combinedCount(const PersonalLexiconEntry *base, qint64 theirs, qint64 ours) {
        if (!base || theirs < base->hitCount || ours < base->hitCount)
            return std::max(theirs, ours);
        const qint64 theirUses = theirs - base->hitCount;
        return ours > std::numeric_limits<qint64>::max() - theirUses
                   ? std::numeric_limits<qint64>::max()
                   : ours + theirUses;
    }

    // A side's uses not yet synchronised keep the entry waiting for the
    // next synchronisation.
    static PersonalLexiconCloudSyncStatus combinedStatus(const PersonalLexiconEntry *base,
                                                         PersonalLexiconCloudSyncStatus theirs,
                                                         PersonalLexiconCloudSyncStatus ours) {
        using Status = PersonalLexiconCloudSyncStatus;
        if (theirs == ours)
            return ours;
        if (theirs == Status::pending || ours == Status::pending)
            return Status::pending;
        return base && ours == base->cloudSyncStatus ? theirs : ours;
    }

    static PersonalLexiconEntry combined(const PersonalLexiconEntry *base,
                                         const PersonalLexiconEntry &theirs,
                                         const PersonalLexiconEntry &ours,
                                         const PersonalLexiconEntry &content) {
        PersonalLexiconEntry entry = content;
        entry.hitCount = combinedCount(base, theirs.hitCount, ours.hitCount);
        entry.updatedAt = std::max(theirs.updatedAt, ours.updatedAt);
        entry.lastAppliedAt = !theirs.lastAppliedAt ? ours.lastAppliedAt
                              : !ours.lastAppliedAt
                                  ? theirs.lastAppliedAt
                                  : std::max(*theirs.lastAppliedAt, *ours.lastAppliedAt);
        entry.cloudSyncStatus = combinedStatus(base, theirs.cloudSyncStatus, ours.cloudSyncStatus);
        return entry;
    }
};

// Entries by their identity, their uses added up; the cloud state and the
// learning bookkeeping each as a whole, ours when we changed it.
GuardedDataFile::Merged merge(const std::optional<QByteArray> &base, const QByteArray &theirs,
                              const QByteArray &ours) {
    const PersonalLexiconSnapshot before =
        base ? PersonalLexiconSnapshot::fromFileBytes(*base) : PersonalLexiconSnapshot::empty();
    const PersonalLexiconSnapshot their = PersonalLexiconSnapshot::fromFileBytes(theirs);
    const PersonalLexiconSnapshot our = PersonalLexiconSnapshot::fromFileBytes(ours);
    const auto entries = threewaymerge::mergeById(
        before.entries, their.entries, our.entries,
        [](const PersonalLexiconEntry &entry) { return entry.id(); }, EntryFields{});
    PersonalLexiconSnapshot merged;
    merged.entries = entries.items;
    merged.cloudState =
        threewaymerge::mergeWhole(before.cloudState, their.cloudState, our.cloudState);
    merged.historyLearningState = threewaymerge::mergeWhole(
        before.historyLearningState, their.historyLearningState, our.historyLearningState);
    return {merged.toFileBytes(), entries.conflicted};
}

} // namespace

PersonalLexiconStore::PersonalLexiconStore(std::optional<QString> baseDirectory, Sleeper sleeper,
                                           Clock clock)
    : m_baseDirectory(std::move(baseDirectory))
    , m_sleeper(sleeper ? std::move(sleeper) : systemSleeper())
    , m_clock(clock ? std::move(clock) : systemClock())
    , m_file(GuardedDataFile::raisingAs<PersonalLexiconStoreError>(),
             GuardedDataFile::decodingAs<PersonalLexiconSnapshot>(), merge)
    , m_executor(QStringLiteral("PersonalLexiconStore")) {}

PersonalLexiconStore::~PersonalLexiconStore() = default;

// Not coroutines: GCC 12 miscompiles capturing lambdas inside coroutine
// bodies.
QCoro::Task<PersonalLexiconSnapshot> PersonalLexiconStore::loadSnapshot() {
    // Between the reads the actor is free: a save meanwhile finds the file
    // unread and keeps it.
    auto watch = std::make_shared<settlingfile::Watch>(m_clock);
    return settlingfile::onceSettled<PersonalLexiconSnapshot>(
        m_sleeper, [this, watch](bool mayWait) {
            return m_executor.run(
                [this, watch, mayWait] { return read(mayWait ? watch.get() : nullptr); });
        });
}

QCoro::Task<PersonalLexiconSnapshot>
PersonalLexiconStore::saveSnapshot(PersonalLexiconSnapshot snapshot, PreviousFile previous,
                                   BusyFile busy) {
    // A file another program is still rewriting in place would go aside
    // with only part of its change: its entries would reach the copy, not
    // the lexicon. Once it is whole, the save goes on top of it.
    auto watch = std::make_shared<settlingfile::Watch>(m_clock);
    return settlingfile::onceSettled<PersonalLexiconSnapshot>(
        m_sleeper, [this, watch, snapshot, previous, busy](bool mayWait) {
            return m_executor.run([this, watch, snapshot, previous, busy,
                                   mayWait]() -> std::optional<PersonalLexiconSnapshot> {
                if (busy == BusyFile::leave)
                    m_file.refuseWhileMidRewrite(lexiconFilePath(), *watch);
                else if (mayWait && m_file.midRewrite(lexiconFilePath(), *watch))
                    return std::nullopt;
                return save(snapshot, previous);
            });
        });
}

QList<PersonalLexiconStore::SetAsideFile> PersonalLexiconStore::takeSetAsideFiles() {
    return m_setAside.take();
}

QCoro::Task<PersonalLexiconSnapshot>
PersonalLexiconStore::update(std::function<void(PersonalLexiconSnapshot &)> mutation) {
    return m_executor.run([this, mutation = std::move(mutation)] {
        PersonalLexiconSnapshot snapshot = load();
        mutation(snapshot);
        return save(snapshot);
    });
}

QCoro::Task<PersonalLexiconSnapshot> PersonalLexiconStore::upsert(PersonalLexiconEntry entry) {
    return update([entry = std::move(entry)](PersonalLexiconSnapshot &snapshot) {
        for (PersonalLexiconEntry &existing : snapshot.entries) {
            if (existing.id() == entry.id()) {
                existing = entry;
                return;
            }
        }
        snapshot.entries.append(entry);
    });
}

QCoro::Task<PersonalLexiconSnapshot> PersonalLexiconStore::deleteEntry(QUuid id) {
    return update([id](PersonalLexiconSnapshot &snapshot) {
        snapshot.entries.removeIf(
            [id](const PersonalLexiconEntry &entry) { return entry.id() == id; });
    });
}

QCoro::Task<PersonalLexiconSnapshot> PersonalLexiconStore::setEntryEnabled(QUuid id, bool isEnabled,
                                                                           QDateTime now) {
    return update([id, isEnabled, now](PersonalLexiconSnapshot &snapshot) {
        for (PersonalLexiconEntry &entry : snapshot.entries) {
            if (entry.id() == id) {
                entry.enabled = isEnabled;
                entry.updatedAt = now;
            }
        }
    });
}

QCoro::Task<QString> PersonalLexiconStore::fileURL() {
    return m_executor.run([this] { return lexiconFilePath(); });
}

QCoro::Task<QStringList> PersonalLexiconStore::unreadableCopies() {
    // On the executor: a data folder on a slow or hung network share holds
    // up this actor, never the window.
    return m_executor.run([this] {
        // Through a link, beside the file it leads to, where they are kept.
        const QFileInfo file(atomicfile::linkTarget(lexiconFilePath()));
        const QDir folder = file.dir();
        QStringList copies;
        for (const QString &name : folder.entryList(
                 {file.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files, QDir::Name))
            copies.append(QDir::toNativeSeparators(folder.filePath(name)));
        return copies;
    });
}

QString PersonalLexiconStore::dataFolder() const {
    return m_baseDirectory ? *m_baseDirectory : DataFolder::resolve();
}

QString PersonalLexiconStore::lexiconFilePath() const {
    return dataFolder() + u'/' + QLatin1String(lexiconFileName);
}

PersonalLexiconSnapshot PersonalLexiconStore::load() {
    return *read(nullptr);
}

std::optional<PersonalLexiconSnapshot> PersonalLexiconStore::read(settlingfile::Watch *watch) {
    const std::optional<QByteArray> bytes = m_file.read([this] { return lexiconFilePath(); });
    if (!bytes)
        return PersonalLexiconSnapshot::empty();
    PersonalLexiconSnapshot snapshot;
    try {
        snapshot = PersonalLexiconSnapshot::fromFileBytes(*bytes);
    } catch (const LexiconDecodingError &) {
        // A sync tool or a copy still writing it in place: its last bytes
        // come in moments.
        if (watch && watch->writerMayBeAtWork(lexiconFilePath()))
            return std::nullopt;
        // It will not decode any better later. Moved now rather than at the
        // next save, the user can be told where it is while the lexicon
        // reads empty, not only once something is saved in its place.
        m_setAside.note(SetAsideWhy::undecodable, m_file.setAsideUndecodedRead(),
                        lexiconFilePath());
        throw;
    }
    m_file.markReadDecoded();
    return snapshot;
}

PersonalLexiconSnapshot PersonalLexiconStore::save(const PersonalLexiconSnapshot &snapshot,
                                                   PreviousFile previous) {
    const QString folder = dataFolder();
    if (!GuardedDataFile::occupied(folder) && !QDir().mkpath(folder))
        throw DataFolderError(DataFolderError::Kind::CreateFailed, folder);
    const QString path = folder + u'/' + QLatin1String(lexiconFileName);
    const QByteArray bytes = snapshot.toFileBytes();
    // Copied, not moved: should the write fail, the file stays where the
    // next start looks for it.
    if (previous == PreviousFile::keepCopy)
        m_setAside.note(SetAsideWhy::kept, m_file.keepCopy(path, QStringLiteral("before-cleanup")),
                        path);
    const QByteArray written = m_setAside.write(m_file, path, bytes);
    // Merged onto another writer's change: what the file holds now.
    return written == bytes ? snapshot : PersonalLexiconSnapshot::fromFileBytes(written);
}

} // namespace tovalit
