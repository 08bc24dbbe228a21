#pragma once

#include "models/transcript_record.h"
#include "services/history/history_journal.h"
#include "services/history/history_store_error.h"
#include "services/history/known_history.h"
#include "services/history/recording_hold.h"
#include "services/history/set_aside_files.h"
#include "services/history/unfinished_recording_look.h"
#include "support/clock.h"
#include "support/file_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QFileInfo;

namespace tovalit {

class HeldRecordings;
class HistoryFolderLock;
class LaterLook;
class TranscriptFileRecovery;
class UnfinishedRecordingJournal;

// The dictation history on disk, under the data folder: "history.json"
// (every record, newest first), "history.journal" (the records filed since
// history.json was last written whole; see HistoryJournal), "recordings/"
// (audio written by the capture) and "transcripts/" (one readable file per
// record with text, from which records missing in history.json are
// rebuilt). Every operation reads what it needs. The history as last
// loaded or saved is kept to stand in for a history.json that another
// program damaged, and, while neither history.json nor the journal has
// changed since, to file a dictation with one journal line rather than by
// reading and writing the whole history.
//
// Operations run one at a time, in call order, on the store's own worker
// thread; callers await them. Those on the history's files also run one at
// a time with those of any other store on the same data folder, in this
// process or another (two desktop sessions of one user): each holds an
// advisory lock on the folder. File names read from stored records are used
// only when they are one plain path component. A history.json that cannot
// be read is reported by loads and left as it is; one that was read whole
// but does not decode is moved aside ("history.json.unreadable-<UTC
// stamp>"), the history rebuilt from the transcript files and the records
// this process last loaded or saved, and the user told once
// (takeSetAsideNotice()); one of which only some records do not decode is
// moved aside the same way, the records that do kept. A load whose
// write-back of the merged history fails (a full disk) logs that and still
// returns what it read. Saving and clearing move aside any history.json
// they cannot read before writing a new one. A filing that finds
// history.json being rewritten by another program leaves it to that
// program, and looks at it again once the program has left it alone (see
// append()). A journal holding lines that do not read (damage, a status a
// later version wrote) is copied beside it before a whole write removes
// it, and the user told the same way; a last line cut short by a crash is
// the one loss passed over in silence. The quit leaves the whole history
// in history.json (foldBeforeQuit()).
class HistoryStore {
public:
    // With a base folder, that folder replaces the data folder (and no
    // former folder is moved). `currentDate` dates rebuilt records and the
    // names of set-aside files.
    explicit HistoryStore(std::optional<QString> baseDirectory = std::nullopt,
                          Clock currentDate = systemClock());
    // Waits for queued operations.
    ~HistoryStore();
    // Called on the store's worker as a filing has written the record's
    // transcript file and not yet the record: where a kill leaves the most
    // to put together again, and where the tests stop the worker to stand
    // in for one. Set before the first filing.
    void setBetweenTranscriptAndRecord(std::function<void()> step) {
        m_betweenTranscriptAndRecord = std::move(step);
    }
    // Called on the worker as a whole write has put the new history.json in
    // place and not yet removed the journal it folded: where a kill, or a
    // journal the folder will not let go, leaves both.
    void setBetweenHistoryAndJournalRemoval(std::function<void()> step) {
        m_betweenHistoryAndJournalRemoval = std::move(step);
    }
    // Called on the worker as a deletion has put its line in the journal
    // and not yet removed the deleted records' files: where a kill leaves
    // files that the next load is to remove, not rebuild records from.
    void setBetweenDeletionAndFileRemoval(std::function<void()> step) {
        m_betweenDeletionAndFileRemoval = std::move(step);
    }
    // How long an operation waits for another store that holds the
    // history (another instance) before it fails. Set before the first.
    void setLockPatience(std::chrono::milliseconds patience) { m_lockPatience = patience; }
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // The process-wide store on the data folder.
    static HistoryStore &shared();

    QCoro::Task<QList<TranscriptRecord>> loadRecords();
    QCoro::Task<void> saveRecords(QList<TranscriptRecord> records);
    // Writes the record's transcript file first, then adds the record to
    // the history as stored at that moment; returns the new whole history.
    // While the files are as this process last left them, the record is
    // one line appended to the journal; otherwise the history is read
    // again and written whole.
    // A history.json another program rewrote in the last ten seconds and
    // that does not decode is left to it, the record a journal line; it is
    // looked at again once the program has left it alone, with no filing
    // to come (and at the quit): whole, it takes the journal, and damaged
    // still, it is set aside, the history this process knows standing in.
    // A caller's copy of the list is never merged back: it may still hold
    // records deleted meanwhile, whose files are gone.
    // `hold` (of the record's recording) is released on the worker once the
    // record is saved, so that a clearing queued behind the append removes
    // both; a failed append leaves it held for the caller's next attempt.
    QCoro::Task<QList<TranscriptRecord>> append(TranscriptRecord record,
                                                std::shared_ptr<RecordingHold> hold = nullptr);
    // Gives the stored record of that id the status and note of `record`
    // (what its delivery turned out to be), in the history and in its
    // transcript file's header; the whole history after it, unchanged when
    // no record has that id. Like a filing, one journal line while the
    // files are as this process last left them.
    QCoro::Task<QList<TranscriptRecord>> restate(TranscriptRecord record);
    // Removes the records and the files no remaining record names: a
    // journal line, then the files. Like a filing, its cost does not grow
    // with the history.
    QCoro::Task<QList<TranscriptRecord>> deleteRecord(QUuid id);
    QCoro::Task<QList<TranscriptRecord>> deleteRecords(QList<QUuid> ids);
    // Recordings held at the moment they would go are left, by deletions as
    // by clearings: they belong to a dictation or retry whose record does
    // not exist yet.
    QCoro::Task<void> clearAllRecords();
    // At the quit: history.json written whole with what the journal holds,
    // and the journal removed, so that a copy of the data folder, a backup
    // or an earlier version finds the whole history in history.json (a
    // process that ends otherwise leaves the journal for its next start).
    // A history.json another program left damaged is set aside now, as
    // by a load, and the user told at the next start.
    QCoro::Task<void> foldBeforeQuit();

    // Keeps the recording of that name out of clearings and deletions until
    // the hold lets go. The capture holds its file from before it exists; a
    // stop or a retry holds its recording until its record is appended.
    // Any thread.
    std::shared_ptr<RecordingHold> holdRecording(QString fileName);
    // The recording is not to be kept (the settings keep none): the append
    // given its hold deletes it once the record is saved, and not before,
    // so that a record the disk refuses leaves the recording, with its
    // note, for the next start to file. Any thread.
    void discardOnceFiled(QString fileName);

    // --- Recordings a process left without a record ---------------------------
    // Notes the words heard so far of a recording still on its way to its
    // record (the recogniser's whole text, once it is there), so that a
    // process ending before the record is written leaves them. Queued on
    // the worker; dropped once the recording is no longer held, since its
    // record is then written or the recording discarded. Any thread.
    // `onNotKept` hears why, on the worker, when the words could not be
    // written (a full disk).
    void keepWordsHeard(QString audioFileName, QDateTime startedAt, bool meeting, QString words,
                        std::function<void(const QString &problem)> onNotKept = {});
    // Marks the recording's note, queued on the worker: it ended in this
    // run without a record (the history could not be saved) and its words
    // went elsewhere, so the next start files it as unsaved, not as cut
    // off. A rename, which a full disk allows. Any thread.
    void markWordsUnsaved(QString audioFileName);

    // A recording a process that ended mid-dictation left.
    using UnfinishedRecording = tovalit::UnfinishedRecording;
    struct UnfinishedLook {
        QList<UnfinishedRecording> recordings;
        // The whole history, when the look changed it.
        std::optional<QList<TranscriptRecord>> history;
    };
    // Those recordings, oldest first. A recording without audio in it
    // (a process that ended within its first second) and without words is
    // left out: it is removed with its note, once the log has said so, but
    // for one that does not decode, which may hold audio and stays. Notes
    // of recordings that were filed or discarded meanwhile are dropped.
    // The append of a recording's record (given the recording's hold)
    // drops its note.
    // When the settings keep no recordings, a noted recording that a record
    // holding its text names (one rebuilt from its transcript file, since
    // a process ended before history.json held it) goes, and the record no
    // longer names it, as that filing would have left them; a failed
    // record keeps its recording to be retried.
    QCoro::Task<UnfinishedLook> unfinishedRecordings(bool recordingsKept);

    // What the user is to be told, once, of a damaged history.json or
    // journal that an operation set aside: what happened and where the
    // copy is. Any thread.
    std::optional<QString> takeSetAsideNotice();

    // The folders, created when missing.
    QCoro::Task<QString> recordingsDirectoryURL();
    // The same folder for callers that cannot wait, such as the capture
    // thread starting a recording; it only resolves and creates the folder,
    // which is safe from any thread.
    QString recordingsDirectoryNow() const { return recordingsDirectory(); }
    QCoro::Task<QString> transcriptsDirectoryURL();
    // A file's location in its folder (the file need not exist); nothing
    // for a name that is not one plain path component.
    QCoro::Task<std::optional<QString>> audioFileURL(QString fileName);
    QCoro::Task<std::optional<QString>> transcriptFileURL(QString fileName);

    // One entry per id: the first record met wins, later ones fill its
    // gaps; sorted newest first, equal times by the greater id text.
    static QList<TranscriptRecord> mergeRecordGroups(const QList<QList<TranscriptRecord>> &groups);
    static TranscriptRecord mergeRecord(const TranscriptRecord &preferred,
                                        const TranscriptRecord &fallback);
    // The record merged into a history so merged and sorted, as
    // mergeRecordGroups({{record}, history}) would.
    static void fileInto(QList<TranscriptRecord> &history, TranscriptRecord record);
    // A record no record of the history shares its id with, put in its
    // place.
    static void placeInOrder(QList<TranscriptRecord> &history, TranscriptRecord record);
    // Not empty, not "." or "..", no "/" and no NUL.
    static bool isPlainFileName(QStringView name);
    // The name a record holds, when it is such a one.
    static std::optional<QString> plainFileName(const std::optional<QString> &name);
    // The id of the record that files a dictation's own recording: the
    // recording's UUID. A record so named finds its recording again when
    // it is rebuilt from its transcript file, and a filing cut short and
    // done again files it once. Nothing for a name that is no UUID with
    // the recording suffix (a retry's record shares its recording, and
    // takes an id of its own).
    static std::optional<QUuid> recordIDOfRecording(QStringView audioFileName);

private:
    // What an operation leaves queued behind it on the worker.
    enum class Then { nothing, readyNextFiling };
    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work &>> runSerially(Work work, Then then = Then::nothing);

    // The history's folder, held for one operation; one another store
    // holds longer than the patience fails with `failing`.
    std::unique_ptr<HistoryFolderLock> lockHistory(HistoryStoreError::Kind failing) const;
    QString appSupportDirectory() const;
    QString historyFilePath() const;
    QString subfolder(const QString &name) const;
    QString recordingsDirectory() const;
    QString transcriptsDirectory() const;
    QString unfinishedDirectory() const;
    HistoryJournal historyJournal() const;
    // The notes of recordings on their way to a record. On the worker only.
    UnfinishedRecordingJournal &journal();
    void ensureDirectories() const;
    bool isHeld(const QString &fileName) const;
    UnfinishedLook unfinishedRecordingsNow(bool recordingsKept);

    // Saves the merged history back (folding the journal into it) when it
    // differs from the file. With `onlyWhatIsMissing`, only the transcript
    // files of records that history.json and the journal lack are read.
    QList<TranscriptRecord> loadRecordsNow(bool saveChanges, bool onlyWhatIsMissing = false) const;
    // The history as the files hold it: the one this process knows while
    // the files are as it left them, else read again.
    QList<TranscriptRecord> currentHistory() const;
    // Reads the history again and writes it whole, unless the files are as
    // this process last left them and the journal follows history.json: a
    // correction or a deletion is then one line on the known history.
    void makeKnownHistoryCurrent() const;
    // Removes the files of records a journal's deletion lines took that
    // no remaining record names: a process that ended between the line and
    // the removal left them, and they would bring the records back.
    void finishDeletions(const QList<TranscriptRecord> &deleted, const QSet<QUuid> &ids,
                         const QList<TranscriptRecord> &remaining) const;
    // The journal read against `historyFile`, the state of history.json
    // as read; a journal that is there but cannot be read fails as
    // history.json does.
    HistoryJournal::Contents readJournal(const std::optional<HistoryFileMark> &historyFile) const;
    // A journal all of whose lines history.json holds goes, after load.
    void retireUnchangedJournal(const QList<TranscriptRecord> &merged,
                                const std::optional<HistoryFileMark> &historyFile,
                                const HistoryJournal::Contents &journal) const;
    // Writes history.json whole (`text`, which carries `generation`), once
    // the journal names the new file as holding its lines.
    void writeFoldingJournal(const QString &path, const QByteArray &text,
                             std::optional<qint64> generation) const;
    // The journal goes once history.json holds what it held; its state
    // then.
    std::optional<FileIdentity> dropFoldedJournal() const;
    // Whether history.json and the journal are as this process last left
    // them: the history it knows is then the history on disk.
    bool knownHistoryIsCurrent() const;
    // history.json as it stands, as the journal names it: with the
    // generation this process wrote or read in it while it is unchanged.
    std::optional<HistoryFileMark> currentHistoryFileMark() const;
    // A write-back that fails is logged; the load still returns the records.
    void saveLoadedRecordsBack(const QList<TranscriptRecord> &records) const;
    // The records of history.json, none when it is missing. One that reads
    // but does not decode is set aside (`setAside` is then true), and the
    // records this process last loaded or saved stand in for it.
    // Records that decode, of one that does not decode whole, stand in
    // too, before those this process knows. `identity` is the file as
    // read, or after it was set aside; `asRead` the file as read, before.
    QList<TranscriptRecord>
    readOrSetAsideStoredRecords(const QString &path, bool &setAside,
                                std::optional<HistoryFileMark> &identity,
                                std::optional<HistoryFileMark> &asRead) const;
    void saveRecordsNow(const QList<TranscriptRecord> &records, bool historyKnownReadable) const;
    QList<TranscriptRecord> appendNow(const TranscriptRecord &record) const;
    // Whether history.json, changed since this process last knew it, is
    // another program's work in progress: written in the last ten seconds
    // and not decoding. Set aside now, that program would go on writing
    // into the copy, its work lost to the history.
    bool historyBeingWritten() const;
    // The filing of a record into the known history: one journal line.
    QList<TranscriptRecord> appendToJournal(const TranscriptRecord &persisted) const;
    // The look a filing left for later, once history.json's writer may be
    // done (see LaterLook); on the worker.
    void lookAgainAtHistoryFile() const;
    void foldBeforeQuitNow() const;
    // Folds a long journal, readies a spare of the known history and counts
    // the names its records use, so that the next filing neither writes the
    // whole history nor copies it, and a deletion need not count.
    void readyNextFiling() const;
    // Writes the journal into history.json once it has grown long.
    void foldLongJournal() const;
    // After the record of the held recording is saved: its note goes, then
    // the hold, then the recording itself when it is not to be kept.
    void finishFiling(RecordingHold &hold, const QList<TranscriptRecord> &history);
    QList<TranscriptRecord> restateNow(const TranscriptRecord &record) const;
    QList<TranscriptRecord> deleteRecordsNow(const QSet<QUuid> &ids) const;
    void clearAllRecordsNow() const;

    TranscriptRecord recordPersistingTranscriptFile(const TranscriptRecord &record) const;
    // Whether the recordings folder holds any file; not when it cannot be
    // had.
    bool recordingsFolderHoldsAny() const;
    // The records the transcript files give back; none when the
    // recordings folder cannot be had.
    QList<TranscriptRecord>
    recoverRecordsFromTranscriptFiles(const TranscriptFileRecovery &recovery) const;

    std::optional<QString> m_baseDirectory;
    Clock m_currentDate;
    std::function<void()> m_betweenTranscriptAndRecord;
    std::function<void()> m_betweenHistoryAndJournalRemoval;
    std::function<void()> m_betweenDeletionAndFileRemoval;
    std::shared_ptr<HeldRecordings> m_heldRecordings;
    // Damaged files kept aside, and what the user is told of them.
    mutable SetAsideFiles m_setAside;
    std::unique_ptr<UnfinishedRecordingJournal> m_journal;
    // The history as this process last loaded or saved it, with the
    // states of the files it was read from or written as. On the worker
    // only.
    mutable KnownHistory m_known;
    std::chrono::milliseconds m_lockPatience{std::chrono::seconds(30)};
    // Posts onto the worker; its waits end before the worker is waited
    // for.
    std::unique_ptr<LaterLook> m_laterLook;
    QThreadPool m_worker;
};

} // namespace tovalit
