#include "services/history/history_store.h"

#include "services/history/file_name_uses.h"
#include "services/history/held_recordings.h"
#include "services/history/history_file_codec.h"
#include "services/history/history_files.h"
#include "services/history/history_folder_lock.h"
#include "services/history/history_journal.h"
#include "services/history/history_order.h"
#include "services/history/journal_fold.h"
#include "services/history/later_look.h"
#include "services/history/transcript_file_format.h"
#include "services/history/transcript_file_recovery.h"
#include "services/history/unfinished_recording_journal.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/atomic_file.h"
#include "support/data_folder.h"
#include "support/json_text.h"
#include "support/settling_file.h"
#include "support/textkit.h"
#include "support/uuid_text.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <unistd.h>
#include <variant>

namespace tovalit {

namespace {

const QString historyFileName = QStringLiteral("history.json");
const QString journalFileName = QStringLiteral("history.journal");
// A journal longer than this is folded into history.json after the filing
// that made it so: some hundreds of dictations, read in milliseconds at
// the next start.
constexpr off_t journalFoldSize = 1 << 20;
const QString recordingsFolderName = QStringLiteral("recordings");
const QString transcriptsFolderName = QStringLiteral("transcripts");
const QString unfinishedFolderName = QStringLiteral("unfinished");

// Marks a whole write of history.json, which the journal's marks name it
// by: random, so that two histories that went their own ways (a copy of
// the data folder used beside the original) never share one.
qint64 newGeneration() {
    return qint64(QRandomGenerator::system()->generate64() >> 1) | 1;
}

using Kind = HistoryStoreError::Kind;

} // namespace

HistoryStore::HistoryStore(std::optional<QString> baseDirectory, Clock currentDate)
    : m_baseDirectory(std::move(baseDirectory))
    , m_currentDate(std::move(currentDate))
    , m_heldRecordings(std::make_shared<HeldRecordings>())
    , m_setAside(m_currentDate)
    , m_laterLook(std::make_unique<LaterLook>(
          [this] { (void)QtConcurrent::run(&m_worker, [this] { lookAgainAtHistoryFile(); }); })) {
    m_worker.setMaxThreadCount(1);
}

HistoryStore::~HistoryStore() {
    // No look is posted once the waits have ended; one posted already runs
    // before the worker is done, on a store still whole.
    m_laterLook->endWaits();
    m_worker.waitForDone();
}

std::unique_ptr<HistoryFolderLock>
HistoryStore::lockHistory(HistoryStoreError::Kind failing) const {
    return std::make_unique<HistoryFolderLock>(appSupportDirectory(), failing, m_lockPatience);
}

HistoryStore &HistoryStore::shared() {
    static HistoryStore store;
    return store;
}

template <typename Work>
QCoro::Task<std::invoke_result_t<Work &>> HistoryStore::runSerially(Work work, Then then) {
    using Result = std::invoke_result_t<Work &>;
    constexpr bool isVoid = std::is_void_v<Result>;
    struct Outcome {
        std::conditional_t<isVoid, std::monostate, std::optional<Result>> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future =
        QtConcurrent::run(&m_worker, [this, then, work = std::move(work)]() mutable {
            Outcome outcome;
            try {
                if constexpr (isVoid)
                    work();
                else
                    outcome.value = work();
            } catch (...) {
                outcome.error = std::current_exception();
            }
            // Behind the operation, which need not wait for it.
            if (then == Then::readyNextFiling)
                (void)QtConcurrent::run(&m_worker, [this] { readyNextFiling(); });
            return outcome;
        });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!isVoid)
        co_return std::move(*outcome.value);
}

// The public operations are plain functions that hand a closure to the
// one coroutine above: GCC 12 destroys a braced argument of a coroutine
// twice (`store.saveRecords({})`), and a plain function takes it safely.
// Each operation that leaves the known history new, or held by its caller,
// readies the next filing behind it.
QCoro::Task<QList<TranscriptRecord>> HistoryStore::loadRecords() {
    return runSerially(
        [this] {
            const auto lock = lockHistory(Kind::readFailed);
            m_setAside.takeUntoldNotice(historyFilePath());
            return loadRecordsNow(true);
        },
        Then::readyNextFiling);
}

QCoro::Task<void> HistoryStore::saveRecords(QList<TranscriptRecord> records) {
    return runSerially(
        [this, records = std::move(records)] {
            const auto lock = lockHistory(Kind::writeFailed);
            saveRecordsNow(records, false);
        },
        Then::readyNextFiling);
}

QCoro::Task<QList<TranscriptRecord>> HistoryStore::append(TranscriptRecord record,
                                                          std::shared_ptr<RecordingHold> hold) {
    return runSerially(
        [this, record = std::move(record), hold = std::move(hold)] {
            const auto lock = lockHistory(Kind::writeFailed);
            QList<TranscriptRecord> history = appendNow(record);
            // Here, on the worker, before the next operation can run.
            if (hold)
                finishFiling(*hold, history);
            return history;
        },
        Then::readyNextFiling);
}

QCoro::Task<QList<TranscriptRecord>> HistoryStore::restate(TranscriptRecord record) {
    return runSerially(
        [this, record] {
            const auto lock = lockHistory(Kind::writeFailed);
            return restateNow(record);
        },
        Then::readyNextFiling);
}

QCoro::Task<QList<TranscriptRecord>> HistoryStore::deleteRecord(QUuid id) {
    return runSerially(
        [this, id] {
            const auto lock = lockHistory(Kind::writeFailed);
            return deleteRecordsNow({id});
        },
        Then::readyNextFiling);
}

QCoro::Task<QList<TranscriptRecord>> HistoryStore::deleteRecords(QList<QUuid> ids) {
    return runSerially(
        [this, ids = QSet<QUuid>(ids.begin(), ids.end())] {
            const auto lock = lockHistory(Kind::writeFailed);
            return deleteRecordsNow(ids);
        },
        Then::readyNextFiling);
}

QCoro::Task<void> HistoryStore::clearAllRecords() {
    return runSerially([this] {
        const auto lock = lockHistory(Kind::writeFailed);
        clearAllRecordsNow();
    });
}

QCoro::Task<void> HistoryStore::foldBeforeQuit() {
    return runSerially([this] {
        const auto lock = lockHistory(Kind::writeFailed);
        foldBeforeQuitNow();
    });
}

QCoro::Task<HistoryStore::UnfinishedLook> HistoryStore::unfinishedRecordings(bool recordingsKept) {
    return runSerially(
        [this, recordingsKept] {
            const auto lock = lockHistory(Kind::readFailed);
            return unfinishedRecordingsNow(recordingsKept);
        },
        Then::readyNextFiling);
}

std::optional<QString> HistoryStore::takeSetAsideNotice() {
    return m_setAside.takeNotice();
}

QCoro::Task<QString> HistoryStore::recordingsDirectoryURL() {
    return runSerially([this] { return recordingsDirectory(); });
}

QCoro::Task<QString> HistoryStore::transcriptsDirectoryURL() {
    return runSerially([this] { return transcriptsDirectory(); });
}

QCoro::Task<std::optional<QString>> HistoryStore::audioFileURL(QString fileName) {
    return runSerially([this, fileName = std::move(fileName)]() -> std::optional<QString> {
        if (!isPlainFileName(fileName))
            return std::nullopt;
        return recordingsDirectory() + u'/' + fileName;
    });
}

QCoro::Task<std::optional<QString>> HistoryStore::transcriptFileURL(QString fileName) {
    return runSerially([this, fileName = std::move(fileName)]() -> std::optional<QString> {
        if (!isPlainFileName(fileName))
            return std::nullopt;
        return transcriptsDirectory() + u'/' + fileName;
    });
}

std::optional<QString> HistoryStore::plainFileName(const std::optional<QString> &name) {
    if (name && isPlainFileName(*name))
        return name;
    return std::nullopt;
}

bool HistoryStore::isPlainFileName(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(QChar(0));
}

// --- Folders ----------------------------------------------------------------

QString HistoryStore::appSupportDirectory() const {
    if (m_baseDirectory) {
        HistoryFiles::makeFolder(*m_baseDirectory);
        return *m_baseDirectory;
    }
    try {
        return DataFolder::ensure();
    } catch (const DataFolderError &error) {
        throw HistoryStoreError(HistoryStoreError::Kind::folderUnavailable, QString(),
                                error.localizedDescription());
    }
}

QString HistoryStore::historyFilePath() const {
    return appSupportDirectory() + u'/' + historyFileName;
}

QString HistoryStore::subfolder(const QString &name) const {
    const QString path = appSupportDirectory() + u'/' + name;
    HistoryFiles::makeFolder(path);
    return path;
}

QString HistoryStore::recordingsDirectory() const {
    return subfolder(recordingsFolderName);
}

QString HistoryStore::transcriptsDirectory() const {
    return subfolder(transcriptsFolderName);
}

QString HistoryStore::unfinishedDirectory() const {
    // Created by the first note written into it.
    return appSupportDirectory() + u'/' + unfinishedFolderName;
}

HistoryJournal HistoryStore::historyJournal() const {
    return HistoryJournal(appSupportDirectory() + u'/' + journalFileName);
}

UnfinishedRecordingJournal &HistoryStore::journal() {
    if (!m_journal)
        m_journal = std::make_unique<UnfinishedRecordingJournal>(unfinishedDirectory());
    return *m_journal;
}

void HistoryStore::ensureDirectories() const {
    recordingsDirectory();
    transcriptsDirectory();
}

// --- Loading and saving ---------------------------------------------------------

namespace {

std::optional<HistoryFileMark> markOf(const std::optional<FileIdentity> &file,
                                      std::optional<qint64> generation = std::nullopt) {
    if (!file)
        return std::nullopt;
    return HistoryFileMark{*file, file->exists ? generation : std::nullopt};
}

} // namespace

QList<TranscriptRecord>
HistoryStore::readOrSetAsideStoredRecords(const QString &path, bool &setAside,
                                          std::optional<HistoryFileMark> &identity,
                                          std::optional<HistoryFileMark> &asRead) const {
    setAside = false;
    identity = HistoryFileMark{};
    asRead = identity;
    if (!HistoryFiles::isThere(path))
        return {};
    // A file that cannot be read fails the load and stays as it is: the
    // reason may pass (a folder on the network, a permission). One read
    // whole that does not decode will not get better: what of it reads,
    // and the transcript files, stand in for it, and it is kept for the
    // user to recover.
    std::optional<FileIdentity> file;
    HistoryFileCodec::Decoded decoded = HistoryFiles::readHistory(path, &file);
    identity = markOf(file, decoded.generation);
    asRead = identity;
    if (decoded.problem.isEmpty())
        return std::move(decoded.records);
    const QString aside = m_setAside.moveAside(path);
    setAside = true;
    identity = markOf(FileIdentity::ofPath(path));
    qWarning().noquote() << "history.json does not decode (" + decoded.problem + "); set aside as"
                         << aside;
    m_setAside.tell(decoded.records.isEmpty()
                        ? QStringLiteral("历史记录文件无法解析，已从转写文件重建；原文件另存为：")
                        : QStringLiteral("历史记录文件中有 %1 条记录无法解析，其余已保留；"
                                         "原文件另存为：")
                              .arg(decoded.unreadableRecords),
                    path, aside);
    // What this process last read or wrote stands in for the file, as far
    // as it goes: another program wrote over the history, and the records
    // without a transcript file (failed runs without text, older records)
    // are still known here.
    if (!m_known.isKnown())
        return std::move(decoded.records);
    if (decoded.records.isEmpty())
        return m_known.records();
    return mergeRecordGroups({decoded.records, m_known.records()});
}

QList<TranscriptRecord> HistoryStore::loadRecordsNow(bool saveChanges,
                                                     bool onlyWhatIsMissing) const {
    const QString path = historyFilePath();
    atomicfile::removeStaleTemporaries(path);
    bool setAside = false;
    std::optional<HistoryFileMark> historyFile;
    std::optional<HistoryFileMark> historyAsRead;
    const QList<TranscriptRecord> stored =
        readOrSetAsideStoredRecords(path, setAside, historyFile, historyAsRead);
    const HistoryJournal::Contents journal = readJournal(historyAsRead);
    // The journal's lines are newer than history.json, and made in their
    // order, but for those of a journal that a history.json written since
    // did not fold.
    const JournalFold::Applied applied = JournalFold::apply(stored, journal);
    const QList<TranscriptRecord> unfolded =
        applied.unfolded.isEmpty()
            ? QList<TranscriptRecord>()
            : JournalFold::stillFiled(applied.unfolded, applied.records, transcriptsDirectory(),
                                      recordingsDirectory());
    // Most records lack a recording (none is kept unless asked): one named
    // after a record is looked for only when the folder holds any.
    const TranscriptFileRecovery recovery(
        transcriptsDirectory(),
        TranscriptFileRecovery::coverage(applied.records, unfolded, applied.deletedIds,
                                         onlyWhatIsMissing),
        recordingsFolderHoldsAny());
    const QList<TranscriptRecord> rebuilt = recoverRecordsFromTranscriptFiles(recovery);
    QList<TranscriptRecord> merged = mergeRecordGroups({applied.records, unfolded, rebuilt});
    finishDeletions(applied.deleted, applied.deletedIds, merged);
    m_known.remember(merged, historyFile, journal.identity, journal.followsHistoryFile);
    // Read again: the file is no longer left to a writer at it.
    m_laterLook->stop();
    if (saveChanges && (setAside || merged != stored))
        saveLoadedRecordsBack(merged);
    else if (saveChanges && journal.identity.exists)
        retireUnchangedJournal(merged, historyFile, journal);
    return merged;
}

QList<TranscriptRecord> HistoryStore::currentHistory() const {
    if (knownHistoryIsCurrent())
        return m_known.records();
    return loadRecordsNow(false);
}

void HistoryStore::makeKnownHistoryCurrent() const {
    if (m_known.journalFollows() && knownHistoryIsCurrent())
        return;
    // Another program wrote or replaced history.json, or this process has
    // not read it yet: read again (only the transcript files of records
    // the two files lack) and written whole, the journal folded in.
    saveRecordsNow(loadRecordsNow(false, true), true);
}

void HistoryStore::finishDeletions(const QList<TranscriptRecord> &deleted, const QSet<QUuid> &ids,
                                   const QList<TranscriptRecord> &remaining) const {
    if (ids.isEmpty())
        return;
    QSet<QString> audioNames;
    QSet<QString> transcriptNames;
    for (const TranscriptRecord &record : deleted) {
        if (const auto name = HistoryStore::plainFileName(record.audioFileName))
            audioNames.insert(*name);
        if (const auto name = HistoryStore::plainFileName(record.transcriptFileName))
            transcriptNames.insert(*name);
    }
    // A record history.json lacked, which only its transcript file held.
    for (const QUuid &id : ids)
        transcriptNames.insert(uuidtext::upper(id) + QStringLiteral(".txt"));
    FileNameUses::dropNamesInUse(remaining, ids, audioNames, transcriptNames);
    HistoryFiles::removeFiles(recordingsDirectory(), audioNames, m_heldRecordings.get());
    HistoryFiles::removeFiles(transcriptsDirectory(), transcriptNames);
}

HistoryJournal::Contents
HistoryStore::readJournal(const std::optional<HistoryFileMark> &historyFile) const {
    const HistoryJournal journal = historyJournal();
    QString problem;
    std::optional<HistoryJournal::Contents> contents = journal.read(historyFile, problem);
    if (!contents)
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, journal.path(), problem);
    if (contents->endsCutShort || contents->damagedLines > 0) {
        // A line cut short by the end of a process: its filing never
        // finished, and its transcript file, when it has text, stands in.
        // Damage is kept aside before the journal is folded.
        TovalitDebugLogger::log(QStringLiteral("history.journal_lines_skipped"),
                                QStringLiteral("damaged=%1 cut-short=%2")
                                    .arg(contents->damagedLines)
                                    .arg(contents->endsCutShort ? 1 : 0));
    }
    return std::move(*contents);
}

void HistoryStore::retireUnchangedJournal(const QList<TranscriptRecord> &merged,
                                          const std::optional<HistoryFileMark> &historyFile,
                                          const HistoryJournal::Contents &journal) const {
    // history.json holds all its lines say already: the journal goes,
    // once what of it cannot be read is kept.
    try {
        m_setAside.keepDamagedJournal(historyJournal().path(), journal);
    } catch (const HistoryStoreError &error) {
        TovalitDebugLogger::log(QStringLiteral("history.journal_not_kept"),
                                error.localizedDescription());
        return;
    }
    m_known.remember(merged, historyFile, dropFoldedJournal());
}

std::optional<FileIdentity> HistoryStore::dropFoldedJournal() const {
    const HistoryJournal journal = historyJournal();
    if (!journal.remove()) {
        // Left, its lines are marked as held by history.json, and a
        // later load passes over them.
        TovalitDebugLogger::log(QStringLiteral("history.journal_not_removed"), journal.path());
    }
    return FileIdentity::ofPath(journal.path());
}

bool HistoryStore::knownHistoryIsCurrent() const {
    if (!m_known.isKnown() || !m_known.historyFile() || !m_known.journal())
        return false;
    return FileIdentity::ofPath(historyFilePath()) == m_known.historyFile()->file &&
           FileIdentity::ofPath(historyJournal().path()) == m_known.journal();
}

std::optional<HistoryFileMark> HistoryStore::currentHistoryFileMark() const {
    const std::optional<FileIdentity> file = FileIdentity::ofPath(historyFilePath());
    // The generation inside it is known while it is the file this process
    // knows; any other is named by its state.
    if (file && m_known.historyFile() && m_known.historyFile()->file == *file)
        return m_known.historyFile();
    return markOf(file);
}

void HistoryStore::saveLoadedRecordsBack(const QList<TranscriptRecord> &records) const {
    // Only a tidier form of what the files already hold: the records were
    // read, and a full or read-only disk must not keep them from the user.
    // The next save tries again, and its own failure is reported.
    try {
        saveRecordsNow(records, true);
    } catch (const HistoryStoreError &error) {
        const QString description = error.localizedDescription();
        qWarning().noquote() << "history loaded, but not written back:" << description;
        TovalitDebugLogger::log(QStringLiteral("history.write_back_failed"), description);
    }
}

void HistoryStore::saveRecordsNow(const QList<TranscriptRecord> &records,
                                  bool historyKnownReadable) const {
    ensureDirectories();
    QList<TranscriptRecord> normalized = mergeRecordGroups({records});
    // An empty history has no record to carry one.
    const std::optional<qint64> generation =
        normalized.isEmpty() ? std::nullopt : std::optional<qint64>(newGeneration());
    const QByteArray text = HistoryFileCodec::encode(normalized, generation);
    const QString path = historyFilePath();
    if (!historyKnownReadable)
        m_setAside.moveAsideIfUnreadable(path);
    writeFoldingJournal(path, text, generation);
    if (m_betweenHistoryAndJournalRemoval)
        m_betweenHistoryAndJournalRemoval();
    // history.json holds all the journal held, or replaces it.
    m_known.remember(std::move(normalized), markOf(FileIdentity::ofPath(path), generation),
                     dropFoldedJournal());
    m_laterLook->stop();
}

void HistoryStore::writeFoldingJournal(const QString &path, const QByteArray &text,
                                       std::optional<qint64> generation) const {
    const HistoryJournal journal = historyJournal();
    // What of the journal cannot be read is kept before the journal goes.
    const HistoryJournal::Contents contents = readJournal(currentHistoryFileMark());
    m_setAside.keepDamagedJournal(journal.path(), contents);
    // The journal names the new history.json before it takes its place,
    // so that its lines, should the journal outlive this write, are known
    // to be in it: none of them undoes a correction or a deletion made
    // here.
    std::optional<QString> notMarked;
    const auto markJournal = [&](const FileIdentity &next) -> std::optional<QString> {
        QString problem;
        if (!journal.markFoldedInto(HistoryFileMark{next, generation}, problem))
            notMarked = problem;
        return notMarked;
    };
    const auto error = atomicfile::replaceAnnouncing(path, text, markJournal);
    if (notMarked)
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, journal.path(), *notMarked);
    if (error)
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, path, *error);
    // The new history.json is on the disk before the journal, or the files
    // of a deleted record, go: a power cut must not leave the old one
    // without what it lacks.
    atomicfile::syncFolder(QFileInfo(atomicfile::linkTarget(path)).path());
}

// --- Appending, deleting, clearing ----------------------------------------------

QList<TranscriptRecord> HistoryStore::appendNow(const TranscriptRecord &record) const {
    // The transcript file first: should the history fail to load or save,
    // the record still comes back from it on a later load.
    const TranscriptRecord persisted = recordPersistingTranscriptFile(record);
    if (m_betweenTranscriptAndRecord)
        m_betweenTranscriptAndRecord();
    // A dictation's cost is not to grow with the history: while the files
    // are as this process last left them, what it holds of them is the
    // history, and the record is one journal line.
    if (m_known.journalFollows() && knownHistoryIsCurrent())
        return appendToJournal(persisted);
    // The record waits in the journal, with its transcript file, until the
    // other program is done; the first filing or load after that folds it
    // into what that program wrote.
    if (historyBeingWritten()) {
        TovalitDebugLogger::log(QStringLiteral("history.append"),
                                QStringLiteral("history.json being written elsewhere | journal"));
        QList<TranscriptRecord> history = appendToJournal(persisted);
        // Then it is looked at again, with no filing to come: whole, it
        // takes the journal; still damaged, it is set aside with what this
        // process knows standing in, which only this process may hold.
        m_laterLook->watch(historyFilePath());
        return history;
    }
    // Another program wrote or replaced history.json (a sync tool, an
    // editor, an earlier version over a journal it did not fold), or this
    // process has not read it yet: read again, and
    // written whole, the journal folded in. Only the transcript files of
    // records the two files lack are read (the new record's among them);
    // what the other files could fill in is filled in by the full load at
    // the next start. The load's own write-back would be replaced by the
    // save below at once.
    const QList<TranscriptRecord> stored = loadRecordsNow(false, true);
    QList<TranscriptRecord> merged = mergeRecordGroups({{persisted}, stored});
    saveRecordsNow(merged, true);
    return merged;
}

QList<TranscriptRecord> HistoryStore::restateNow(const TranscriptRecord &record) const {
    makeKnownHistoryCurrent();
    const std::optional<TranscriptRecord> stored = m_known.record(record.id);
    if (!stored)
        return m_known.records();
    TranscriptRecord restated = *stored;
    restated.status = record.status;
    restated.note = record.note;
    // The transcript file says so too: a history rebuilt from the files
    // later must not bring the old status back.
    restated = recordPersistingTranscriptFile(restated);
    const HistoryJournal journal = historyJournal();
    QString problem;
    const std::optional<FileIdentity> written =
        journal.restate(restated, *m_known.historyFile(), problem);
    if (!written)
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, journal.path(), problem);
    return m_known.restate(*stored, std::move(restated), *written);
}

bool HistoryStore::historyBeingWritten() const {
    // The journal's line is made against the history.json this process
    // knew: a load finds it newer than the other program's file.
    if (!m_known.isKnown() || !m_known.historyFile())
        return false;
    const QString path = historyFilePath();
    settlingfile::Watch watch(systemClock());
    // Most changes are long finished: only a recent one is read here.
    if (!watch.writerMayBeAtWork(path))
        return false;
    try {
        return !HistoryFiles::readHistory(path).problem.isEmpty();
    } catch (const HistoryStoreError &) {
        return false;
    }
}

QList<TranscriptRecord> HistoryStore::appendToJournal(const TranscriptRecord &persisted) const {
    const HistoryJournal journal = historyJournal();
    QString problem;
    const std::optional<FileIdentity> written =
        journal.append(persisted, *m_known.historyFile(), problem);
    if (!written)
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, journal.path(), problem);
    return m_known.file(persisted, *written);
}

void HistoryStore::lookAgainAtHistoryFile() const {
    try {
        const auto lock = lockHistory(Kind::writeFailed);
        if (!m_laterLook->watching())
            return;
        // Another operation has read or written it since.
        if (m_known.journalFollows() && knownHistoryIsCurrent()) {
            m_laterLook->stop();
            return;
        }
        if (!m_laterLook->takeFileAsItIs(historyFilePath()))
            return;
        TovalitDebugLogger::log(QStringLiteral("history.look_again"),
                                QStringLiteral("history.json left alone | load"));
        loadRecordsNow(true);
    } catch (const HistoryStoreError &error) {
        // The journal stays, and the next filing, load or the quit folds it.
        TovalitDebugLogger::log(QStringLiteral("history.look_again_failed"),
                                error.localizedDescription());
    }
}

void HistoryStore::foldBeforeQuitNow() const {
    m_laterLook->stop();
    const std::optional<FileIdentity> journal = FileIdentity::ofPath(historyJournal().path());
    const bool journalThere = !journal || journal->exists;
    if (knownHistoryIsCurrent()) {
        if (journalThere)
            saveRecordsNow(m_known.records(), true);
    } else if (m_known.isKnown() || journalThere) {
        // Another program wrote history.json since, or is at it still: read
        // now, whole or not. A damaged one is set aside, the history this
        // process knows standing in, as any other; the user learns of it at
        // the next start.
        loadRecordsNow(true);
    }
    m_setAside.keepUntoldNotice(historyFilePath());
}

void HistoryStore::readyNextFiling() const {
    if (m_known.journal() && m_known.journal()->size > journalFoldSize)
        foldLongJournal();
    m_known.readyNextFiling();
}

void HistoryStore::foldLongJournal() const {
    try {
        const auto lock = lockHistory(Kind::writeFailed);
        if (knownHistoryIsCurrent())
            saveRecordsNow(m_known.records(), true);
        else
            loadRecordsNow(true);
    } catch (const HistoryStoreError &error) {
        // The journal stays, and is folded at the next start.
        TovalitDebugLogger::log(QStringLiteral("history.journal_not_folded"),
                                error.localizedDescription());
    }
}

QList<TranscriptRecord> HistoryStore::deleteRecordsNow(const QSet<QUuid> &ids) const {
    makeKnownHistoryCurrent();
    // Found where their times put them: no look through every record.
    const QList<TranscriptRecord> taken = m_known.recordsOf(ids);
    if (taken.isEmpty())
        return m_known.records();
    const FileNameUses::Names files = m_known.nameUses().onlyNamedBy(taken);
    // The line before any file goes: a line that fails deletes nothing,
    // and files a process ending meanwhile leaves are removed by the next
    // load, which the line tells the records are gone.
    QList<QUuid> present;
    for (const TranscriptRecord &record : taken)
        present.append(record.id);
    const HistoryJournal journal = historyJournal();
    QString problem;
    const std::optional<FileIdentity> written =
        journal.deleteRecords(present, *m_known.historyFile(), problem);
    if (!written)
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, journal.path(), problem);
    QList<TranscriptRecord> remaining = m_known.remove(taken, *written);
    if (m_betweenDeletionAndFileRemoval)
        m_betweenDeletionAndFileRemoval();
    HistoryFiles::removeFiles(recordingsDirectory(), files.audio, m_heldRecordings.get());
    HistoryFiles::removeFiles(transcriptsDirectory(), files.transcripts);
    return remaining;
}

void HistoryStore::clearAllRecordsNow() const {
    saveRecordsNow({}, false);
    HistoryFiles::clearFolder(recordingsDirectory(), m_heldRecordings.get());
    HistoryFiles::clearFolder(transcriptsDirectory());
}

// --- Transcript files ---------------------------------------------------------------

TranscriptRecord
HistoryStore::recordPersistingTranscriptFile(const TranscriptRecord &record) const {
    const QString text = textkit::trimmed(record.transcript);
    if (text.isEmpty())
        return record;
    const QString name = HistoryStore::plainFileName(record.transcriptFileName)
                             .value_or(uuidtext::upper(record.id) + QStringLiteral(".txt"));
    HistoryFiles::writeAtomically(
        transcriptsDirectory() + u'/' + name,
        TranscriptFileFormat::transcriptFileContents(record, text).toUtf8());
    TranscriptRecord persisted = record;
    persisted.transcriptFileName = name;
    return persisted;
}

bool HistoryStore::recordingsFolderHoldsAny() const {
    try {
        return HistoryFiles::holdsAny(recordingsDirectory());
    } catch (const HistoryStoreError &) {
        // Then no record is rebuilt from its transcript file either.
        return false;
    }
}

QList<TranscriptRecord>
HistoryStore::recoverRecordsFromTranscriptFiles(const TranscriptFileRecovery &recovery) const {
    if (recovery.findsNothing())
        return {};
    // Records whose recordings folder cannot be had are skipped; checking
    // it once stands for checking it per record. One listing then answers
    // every "is its recording there?".
    QSet<QString> recordings;
    try {
        const QStringList names =
            HistoryFiles::listFolder(recordingsDirectory()).value_or(QStringList());
        recordings = QSet<QString>(names.begin(), names.end());
        // A recording not to be kept is no record's, though named after
        // one, for the moment until its record is saved and it is deleted.
        m_heldRecordings->leaveOutDiscarded(recordings);
    } catch (const HistoryStoreError &) {
        return {};
    }
    return recovery.records(recordings, m_currentDate());
}

// --- Merging ------------------------------------------------------------------------

void HistoryStore::fileInto(QList<TranscriptRecord> &history, TranscriptRecord record) {
    HistoryOrder::fileInto(history, std::move(record));
}

void HistoryStore::placeInOrder(QList<TranscriptRecord> &history, TranscriptRecord record) {
    HistoryOrder::placeInOrder(history, std::move(record));
}

TranscriptRecord HistoryStore::mergeRecord(const TranscriptRecord &preferred,
                                           const TranscriptRecord &fallback) {
    TranscriptRecord merged = preferred;
    JournalFold::fillGaps(merged, fallback);
    return merged;
}

QList<TranscriptRecord>
HistoryStore::mergeRecordGroups(const QList<QList<TranscriptRecord>> &groups) {
    return HistoryOrder::mergeGroups(groups);
}

} // namespace tovalit
