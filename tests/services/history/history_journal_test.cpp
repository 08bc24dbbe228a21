// Filing into the journal beside history.json, and folding it back.

#include "services/history/history_file_codec.h"
#include "services/history/history_journal.h"
#include "services/history/history_store.h"
#include "support/json_text.h"
#include "support/uuid_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::readFile;
using testing::runTask;
using testing::writeFile;

QDateTime at(int minute) {
    return QDateTime(QDate(2026, 12, 7), QTime(8, minute, 0), Qt::UTC);
}

TranscriptRecord record(int minute, const QString &transcript) {
    TranscriptRecord value;
    value.id = QUuid::createUuid();
    value.createdAt = at(minute);
    value.duration = 3;
    value.transcript = transcript;
    return value;
}

QSet<QUuid> idsOf(const QList<TranscriptRecord> &records) {
    QSet<QUuid> ids;
    for (const TranscriptRecord &record : records)
        ids.insert(record.id);
    return ids;
}

class HistoryJournalTest : public testing::WithTemporaryUserFolders {
protected:
    QString data(const QString &name) const { return folders.dataFolder() + u'/' + name; }
    QString historyFile() const { return data(QStringLiteral("history.json")); }
    QString journalFile() const { return data(QStringLiteral("history.journal")); }
    // What the next start of the application finds.
    QList<TranscriptRecord> loadedAfresh() const {
        HistoryStore fresh;
        return runTask(fresh.loadRecords());
    }

    HistoryStore store;
};

TEST_F(HistoryJournalTest, FilingAppendsALineWhichTheNextLoadFoldsInOnceAndForAll) {
    // A history.json as earlier versions wrote it, with no journal.
    const TranscriptRecord old = record(0, QStringLiteral("旧的"));
    writeFile(historyFile(), json::pretty(QJsonArray{old.toJson()}));
    ASSERT_EQ(runTask(store.loadRecords()), QList<TranscriptRecord>{old});
    const QByteArray before = readFile(historyFile());

    // Filed into the journal: history.json stays as it was. The history
    // returned is what a full load gives: sorted, a refiling merged into
    // its record (its gaps filled), a record of no text without a file.
    TranscriptRecord first = record(10, QStringLiteral("第一"));
    first.note = QStringLiteral("备注");
    TranscriptRecord refiled = first;
    refiled.transcript = QStringLiteral("第一，重新识别");
    refiled.note.reset();
    const TranscriptRecord earlier = record(5, QString());
    runTask(store.append(first));
    runTask(store.append(earlier));
    const QList<TranscriptRecord> history = runTask(store.append(refiled));
    EXPECT_EQ(readFile(historyFile()), before);
    EXPECT_EQ(readFile(journalFile()).count("\"id\""), 3) << "one line a filing";
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].transcript, QStringLiteral("第一，重新识别"));
    EXPECT_EQ(history[0].note, QStringLiteral("备注"));
    EXPECT_EQ(history[1].id, earlier.id);
    EXPECT_EQ(history[2], old);

    // A process ending between writing history.json and removing the
    // journal leaves both: the lines are folded in again to no effect.
    const QByteArray journal = readFile(journalFile());
    EXPECT_EQ(loadedAfresh(), history);
    EXPECT_FALSE(QFile::exists(journalFile()));
    const QByteArray folded = readFile(historyFile());
    EXPECT_EQ(HistoryFileCodec::decode(folded).records, history);
    writeFile(journalFile(), journal);
    EXPECT_EQ(loadedAfresh(), history);
    EXPECT_EQ(readFile(historyFile()), folded);
    EXPECT_FALSE(QFile::exists(journalFile()));

    // A deletion writes history.json whole, and no journal line brings the
    // record back.
    const TranscriptRecord gone = record(20, QStringLiteral("删掉的"));
    runTask(store.append(record(21, QStringLiteral("留下的"))));
    runTask(store.append(gone));
    ASSERT_TRUE(readFile(journalFile()).contains(uuidtext::upper(gone.id).toUtf8()));
    runTask(store.deleteRecord(gone.id));
    EXPECT_FALSE(idsOf(loadedAfresh()).contains(gone.id));
}

TEST_F(HistoryJournalTest, AnotherProgramsHistoryIsMergedWithTheJournalNotWrittenOver) {
    runTask(store.append(record(0, QStringLiteral("甲"))));
    runTask(store.loadRecords());
    const TranscriptRecord journaled = record(1, QStringLiteral("乙"));
    runTask(store.append(journaled));
    ASSERT_TRUE(QFile::exists(journalFile()));

    // A sync tool puts another machine's history in its place, renamed
    // over it: its record is kept, and the journal's too.
    const TranscriptRecord theirs = record(2, QString());
    QSaveFile replacement(historyFile());
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write(HistoryFileCodec::encode({theirs}));
    ASSERT_TRUE(replacement.commit());
    const TranscriptRecord next = record(3, QStringLiteral("丙"));
    QList<TranscriptRecord> history = runTask(store.append(next));
    EXPECT_TRUE(idsOf(history).contains(theirs.id));
    EXPECT_TRUE(idsOf(history).contains(journaled.id));
    EXPECT_TRUE(idsOf(history).contains(next.id));
    EXPECT_EQ(HistoryFileCodec::decode(readFile(historyFile())).records, history)
        << "written whole, the journal folded in";
    EXPECT_FALSE(QFile::exists(journalFile()));

    // An editor that writes it in place: its change is seen.
    runTask(store.append(record(4, QStringLiteral("丁"))));
    QList<TranscriptRecord> edited = history;
    edited.front().transcript = QStringLiteral("改");
    const QByteArray inPlace = HistoryFileCodec::encode(edited);
    QFile file(historyFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(0));
    ASSERT_EQ(file.write(inPlace), inPlace.size());
    file.close();
    history = runTask(store.append(record(5, QStringLiteral("戊"))));
    ASSERT_EQ(history.size(), 6);
    EXPECT_EQ(history[2].id, next.id);
    EXPECT_EQ(history[2].transcript, QStringLiteral("改"));
    EXPECT_EQ(loadedAfresh(), history);
}

TEST_F(HistoryJournalTest, ALongJournalIsFoldedAfterTheFilingThatMadeItSo) {
    runTask(store.loadRecords());
    const TranscriptRecord meeting = record(0, QString(600'000, QChar(u'会')));
    runTask(store.append(meeting));
    // Queued behind the filing: the fold is done once this answers.
    runTask(store.transcriptsDirectoryURL());
    EXPECT_FALSE(QFile::exists(journalFile()));
    EXPECT_EQ(HistoryFileCodec::decode(readFile(historyFile())).records.size(), 1);
}

// Stands for the end of the process at a chosen step: the operation goes
// no further, and a fresh store is the next start.
struct Killed {};

TEST_F(HistoryJournalTest, ACorrectionOrADeletionIsNotUndoneByTheJournalItFolded) {
    runTask(store.loadRecords());
    TranscriptRecord late = record(1, QStringLiteral("迟到的结果"));
    late.status = TranscriptRecordStatus::failed;
    late.note = QStringLiteral("粘贴失败");
    TranscriptRecord empty = record(2, QString());
    empty.status = TranscriptRecordStatus::failed;
    empty.note = QStringLiteral("本次未产出可用文本");
    runTask(store.append(late));
    runTask(store.append(empty));
    ASSERT_TRUE(QFile::exists(journalFile()));

    // The late take's correction, then the deletion of the failed run
    // without text, which only its journal line holds: lines of the
    // journal, as filings are, and no whole write of the history.
    TranscriptRecord corrected = late;
    corrected.status = TranscriptRecordStatus::completed;
    corrected.note = QStringLiteral("已插入");
    runTask(store.restate(corrected));
    runTask(store.deleteRecord(empty.id));
    EXPECT_FALSE(QFile::exists(historyFile()));
    const QByteArray lines = readFile(journalFile());
    EXPECT_TRUE(lines.contains("\"restated\"") && lines.contains("\"deleted\"")) << lines.data();

    // The whole write that folds them ends after history.json is in place
    // and before the journal goes, as a kill or a folder that will not let
    // it go leaves them.
    store.setBetweenHistoryAndJournalRemoval([] { throw Killed{}; });
    EXPECT_THROW(runTask(store.loadRecords()), Killed);
    ASSERT_TRUE(QFile::exists(historyFile()));
    ASSERT_TRUE(QFile::exists(journalFile()));

    const QList<TranscriptRecord> history = loadedAfresh();
    EXPECT_EQ(idsOf(history), QSet<QUuid>{late.id}) << "the deleted record stays deleted";
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history[0].status, TranscriptRecordStatus::completed);
    EXPECT_EQ(history[0].note, QStringLiteral("已插入"));
    EXPECT_EQ(loadedAfresh(), history);
}

TEST_F(HistoryJournalTest, ADeletedRecordStaysDeletedWhereverTheProcessEnds) {
    const QString transcripts = data(QStringLiteral("transcripts/"));
    const auto transcriptOf = [&](const TranscriptRecord &filed) {
        return QStringLiteral("%1%2.txt").arg(transcripts, uuidtext::upper(filed.id));
    };
    // The deletion ends at each step at which its files are not all gone;
    // the next start finishes it, and no transcript file left brings the
    // record back.
    struct Step {
        const char *where;
        void (HistoryStore::*set)(std::function<void()>);
    };
    const Step steps[] = {
        {"history.json in place, the journal not yet removed",
         &HistoryStore::setBetweenHistoryAndJournalRemoval},
        {"the deletion's line written, its files not yet removed",
         &HistoryStore::setBetweenDeletionAndFileRemoval},
    };
    int minute = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.where);
        HistoryStore running;
        runTask(running.loadRecords());
        const TranscriptRecord kept = record(++minute, QStringLiteral("留下的"));
        const TranscriptRecord gone = record(++minute, QStringLiteral("删掉的"));
        runTask(running.append(kept));
        runTask(running.append(gone));
        (running.*step.set)([] { throw Killed{}; });
        try {
            runTask(running.deleteRecord(gone.id));
        } catch (const Killed &) {
        }

        const QSet<QUuid> history = idsOf(loadedAfresh());
        EXPECT_TRUE(history.contains(kept.id));
        EXPECT_FALSE(history.contains(gone.id));
        EXPECT_FALSE(QFile::exists(transcriptOf(gone)));
        EXPECT_TRUE(QFile::exists(transcriptOf(kept)));
        EXPECT_FALSE(idsOf(loadedAfresh()).contains(gone.id));
    }
}

TEST_F(HistoryJournalTest, AFilingQueuedBehindACorrectionAndADeletionIsALineBehindTheirs) {
    // A history of some length, as history.json holds it at the start.
    QList<TranscriptRecord> older;
    for (int i = 0; i < 300; ++i)
        older.append(record(i % 50, QStringLiteral("旧的第%1条").arg(i)));
    writeFile(historyFile(), HistoryFileCodec::encode(HistoryStore::mergeRecordGroups({older})));
    runTask(store.loadRecords());
    const std::optional<FileIdentity> atStart = FileIdentity::ofPath(historyFile());
    TranscriptRecord late = record(51, QStringLiteral("迟到的结果"));
    late.status = TranscriptRecordStatus::failed;
    late.note = QStringLiteral("粘贴失败");
    const TranscriptRecord gone = record(52, QStringLiteral("删掉的"));
    runTask(store.append(late));
    runTask(store.append(gone));

    // A dictation stopped as the user deletes a record and a late take is
    // told it landed: queued one behind the other, each one line, and the
    // filing's history has all three.
    TranscriptRecord corrected = late;
    corrected.status = TranscriptRecordStatus::completed;
    corrected.note = QStringLiteral("已插入");
    const TranscriptRecord stopped = record(53, QStringLiteral("刚停下的"));
    QCoro::Task<QList<TranscriptRecord>> correction = store.restate(corrected);
    QCoro::Task<QList<TranscriptRecord>> deletion = store.deleteRecord(gone.id);
    const QList<TranscriptRecord> history = runTask(store.append(stopped));
    runTask(std::move(correction));
    runTask(std::move(deletion));
    ASSERT_EQ(history.size(), older.size() + 2);
    EXPECT_FALSE(idsOf(history).contains(gone.id));
    EXPECT_EQ(history[0].id, stopped.id);
    EXPECT_EQ(history[1].status, TranscriptRecordStatus::completed);
    EXPECT_EQ(history[1].note, QStringLiteral("已插入"));
    EXPECT_EQ(FileIdentity::ofPath(historyFile()), atStart) << "history.json waits for a fold";
    EXPECT_EQ(readFile(journalFile()).count('\n'), 6) << "a mark and five lines";
    EXPECT_EQ(loadedAfresh(), history);
}

TEST_F(HistoryJournalTest, AJournalThatCannotBeReadWholeIsKeptBesideItAndTheUserToldOnce) {
    runTask(store.loadRecords());
    const TranscriptRecord first = record(1, QString());
    const TranscriptRecord second = record(2, QString());
    runTask(store.append(first));
    runTask(store.append(second));
    const QByteArray whole = readFile(journalFile());
    const auto copies = [&] {
        return QDir(folders.dataFolder())
            .entryList({QStringLiteral("history.journal.*")}, QDir::Files);
    };
    // A line a later version wrote, with a status this one does not know.
    QJsonObject later = record(3, QString()).toJson();
    later[QStringLiteral("status")] = QStringLiteral("retried");

    struct Damage {
        const char *what;
        QByteArray journal;
    };
    const QByteArray cutLine = json::compact(record(4, QStringLiteral("半")).toJson()).chopped(9);
    const Damage damages[] = {
        {"garbage in a middle line", whole.first(whole.indexOf('\n') + 1) + "{\"id\": garbage\n" +
                                         whole.sliced(whole.indexOf('\n') + 1)},
        {"a byte that is no UTF-8",
         whole + json::compact(record(5, QStringLiteral("坏")).toJson()).replace("坏", "\xff") +
             '\n'},
        {"a status this version does not know", whole + json::compact(later) + '\n'},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        for (const QString &copy : copies())
            QFile::remove(folders.dataFolder() + u'/' + copy);
        writeFile(journalFile(), damage.journal + cutLine);
        HistoryStore next;
        const QSet<QUuid> loaded = idsOf(runTask(next.loadRecords()));
        EXPECT_TRUE(loaded.contains(first.id) && loaded.contains(second.id));
        EXPECT_FALSE(QFile::exists(journalFile())) << "folded";
        const QStringList kept = copies();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(kept[0].startsWith(QStringLiteral("history.journal.unreadable-")));
        EXPECT_EQ(readFile(folders.dataFolder() + u'/' + kept[0]), damage.journal + cutLine);
        const std::optional<QString> notice = next.takeSetAsideNotice();
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->endsWith(u'：' + kept[0])) << notice->toStdString();
        runTask(next.loadRecords());
        EXPECT_EQ(next.takeSetAsideNotice(), std::nullopt) << "told once";
        EXPECT_EQ(copies().size(), 1);
    }

    // A filing cut short at the very end by a crash is the one loss passed
    // over in silence: its transcript file, when it has text, stands in.
    for (const QString &copy : copies())
        QFile::remove(folders.dataFolder() + u'/' + copy);
    writeFile(journalFile(), whole + cutLine);
    HistoryStore next;
    EXPECT_EQ(idsOf(runTask(next.loadRecords())), (QSet<QUuid>{first.id, second.id}));
    EXPECT_FALSE(QFile::exists(journalFile()));
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_EQ(next.takeSetAsideNotice(), std::nullopt);
}

TEST_F(HistoryJournalTest, TwoStoresFilingIntoOneHistoryAtOnceLoseNothing) {
    // Two instances on one data folder (two desktop sessions of one user).
    // Failed runs without text: nothing but the history holds them.
    HistoryStore other;
    std::vector<QCoro::Task<QList<TranscriptRecord>>> filings;
    QSet<QUuid> filed;
    for (int i = 0; i < 200; ++i) {
        for (HistoryStore *filer : {&store, &other}) {
            TranscriptRecord failed = record(i % 60, QString());
            failed.status = TranscriptRecordStatus::failed;
            filed.insert(failed.id);
            filings.push_back(filer->append(failed));
        }
    }
    for (auto &filing : filings)
        runTask(std::move(filing));
    EXPECT_EQ(idsOf(loadedAfresh()), filed);
}

TEST_F(HistoryJournalTest, AJournalAnEarlierVersionWroteHistoryOverOnlyFillsItsGaps) {
    // A failed run without text, which only history.json holds, deleted
    // here: a line of the journal.
    TranscriptRecord older = record(0, QString());
    older.status = TranscriptRecordStatus::failed;
    runTask(store.saveRecords({older}));
    runTask(store.loadRecords());
    const TranscriptRecord kept = record(1, QStringLiteral("留着的"));
    const TranscriptRecord deleted = record(2, QStringLiteral("删掉的"));
    TranscriptRecord unseen = record(3, QString());
    unseen.status = TranscriptRecordStatus::failed;
    unseen.note = QStringLiteral("本次未产出可用文本");
    for (const TranscriptRecord &filed : {kept, deleted, unseen})
        runTask(store.append(filed));
    runTask(store.deleteRecord(older.id));
    ASSERT_TRUE(QFile::exists(journalFile()));

    // An earlier version, which reads no journal, rebuilds the records it
    // lacks from their transcript files, and the user deletes one there:
    // history.json is written whole without it and its file is gone; the
    // record deleted here it still has. The journal stays, as that
    // version does not know it.
    TranscriptRecord rebuilt = kept;
    rebuilt.transcriptFileName = uuidtext::upper(kept.id) + QStringLiteral(".txt");
    QSaveFile earlier(historyFile());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(HistoryFileCodec::encode({rebuilt, older}));
    ASSERT_TRUE(earlier.commit());
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("transcripts/")) + uuidtext::upper(deleted.id) +
                              QStringLiteral(".txt")));

    // Back on this version: the deleted records stay deleted; the failed
    // run the earlier version never saw is still there.
    const QList<TranscriptRecord> history = loadedAfresh();
    EXPECT_EQ(idsOf(history), (QSet<QUuid>{kept.id, unseen.id}));
    EXPECT_FALSE(QFile::exists(journalFile()));
    EXPECT_EQ(loadedAfresh(), history);
}

// The data folder copied after a late take's correction and a deletion
// that only the journal holds (the process ended before its quit): by
// `cp -a` (another inode), or onto another file system (another device,
// and times to its own precision). The copy's next start keeps both.
TEST_F(HistoryJournalTest, ACopiedDataFolderKeepsWhatItsJournalHolds) {
    const QString original = folders.dataHome() + QStringLiteral("/original");
    const TranscriptRecord old = record(0, QStringLiteral("旧的"));
    TranscriptRecord late = record(1, QStringLiteral("迟到的结果"));
    late.status = TranscriptRecordStatus::failed;
    late.note = QStringLiteral("粘贴失败");
    const TranscriptRecord gone = record(2, QStringLiteral("删掉的"));
    TranscriptRecord corrected = late;
    corrected.status = TranscriptRecordStatus::completed;
    corrected.note = QStringLiteral("已送达（更正）");
    {
        HistoryStore running(original);
        runTask(running.saveRecords({old}));
        runTask(running.loadRecords());
        runTask(running.append(late));
        runTask(running.append(gone));
        runTask(running.restate(corrected));
        runTask(running.deleteRecord(gone.id));
    }
    ASSERT_TRUE(QFile::exists(original + QStringLiteral("/history.journal")));

    struct Copy {
        const char *how;
        std::function<void(const QString &folder)> then;
    };
    const Copy copies[] = {
        {"cp -a", [](const QString &) {}},
        {"onto another file system",
         [](const QString &folder) {
             QFile file(folder + QStringLiteral("/history.json"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const QDateTime written = file.fileTime(QFileDevice::FileModificationTime);
             ASSERT_TRUE(file.setFileTime(written.addMSecs(-written.time().msec()),
                                          QFileDevice::FileModificationTime));
         }},
    };
    int index = 0;
    for (const Copy &copy : copies) {
        SCOPED_TRACE(copy.how);
        const QString folder = folders.dataHome() + QStringLiteral("/copy-%1").arg(++index);
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), original, folder}),
                  0);
        copy.then(folder);
        HistoryStore copied(folder);
        const QList<TranscriptRecord> history = runTask(copied.loadRecords());
        EXPECT_EQ(idsOf(history), (QSet<QUuid>{old.id, late.id}));
        for (const TranscriptRecord &each : history) {
            if (each.id == late.id) {
                EXPECT_EQ(each.status, TranscriptRecordStatus::completed);
                EXPECT_EQ(each.note, corrected.note);
            }
        }
        HistoryStore again(folder);
        EXPECT_EQ(runTask(again.loadRecords()), history);
    }
}

TEST(HistoryJournal, ALineCutShortIsPassedOverAndTheNextLineStandsOnItsOwn) {
    QTemporaryDir folder;
    const HistoryJournal journal(folder.filePath(QStringLiteral("history.journal")));
    const TranscriptRecord first = record(0, QStringLiteral("甲"));
    const TranscriptRecord second = record(1, QStringLiteral("乙"));
    QString problem;
    ASSERT_TRUE(journal.append(first, HistoryFileMark{}, problem)) << problem.toStdString();
    const QByteArray whole = json::compact(second.toJson());
    QFile file(journal.path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(whole.left(whole.size() / 2));
    file.close();

    const HistoryFileMark noHistoryFile;
    std::optional<HistoryJournal::Contents> contents = journal.read(noHistoryFile, problem);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, QList<TranscriptRecord>{first});
    EXPECT_TRUE(contents->endsCutShort);
    EXPECT_EQ(contents->damagedLines, 0);

    // The filing that never finished is cut off, not taken for damage.
    ASSERT_TRUE(journal.append(second, noHistoryFile, problem)) << problem.toStdString();
    contents = journal.read(noHistoryFile, problem);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, (QList<TranscriptRecord>{first, second}));
    EXPECT_FALSE(contents->endsCutShort);
    EXPECT_EQ(contents->damagedLines, 0);
    EXPECT_EQ(contents->identity, FileIdentity::ofPath(journal.path()));
}

TEST(HistoryJournal, EachLineCountsAgainstTheHistoryFileTheMarksBeforeItName) {
    QTemporaryDir folder;
    const HistoryJournal journal(folder.filePath(QStringLiteral("history.journal")));
    const auto written = [](ino_t inode, off_t size,
                            std::optional<qint64> generation = std::nullopt) {
        FileIdentity state;
        state.exists = true;
        state.device = 1;
        state.inode = inode;
        state.size = size;
        state.modifiedNanoseconds = 1'700'000'000'123'456'789;
        return HistoryFileMark{state, generation};
    };
    // Begun beside an earlier version's history.json, named by its state;
    // folded into one of this version's, named by its generation.
    const HistoryFileMark began = written(11, 100);
    const HistoryFileMark folded = written(12, 200, 4242);
    const TranscriptRecord before = record(0, QStringLiteral("甲"));
    const TranscriptRecord after = record(1, QStringLiteral("乙"));
    // Begun beside one history.json, folded into the next, whose removal
    // the folder refused; a filing after that.
    QString problem;
    ASSERT_TRUE(journal.append(before, began, problem)) << problem.toStdString();
    ASSERT_TRUE(journal.markFoldedInto(folded, problem)) << problem.toStdString();
    ASSERT_TRUE(journal.append(after, folded, problem)) << problem.toStdString();
    // A late take's correction and a deletion: lines like the filings.
    TranscriptRecord restated = after;
    restated.status = TranscriptRecordStatus::completed;
    restated.note = QStringLiteral("已插入");
    ASSERT_TRUE(journal.restate(restated, folded, problem)) << problem.toStdString();
    ASSERT_TRUE(journal.deleteRecords({before.id, after.id}, folded, problem))
        << problem.toStdString();
    using Change = HistoryJournal::Change;
    const QList<Change> changes = {{Change::Kind::filed, before, {}},
                                   {Change::Kind::filed, after, {}},
                                   {Change::Kind::restated, restated, {}},
                                   {Change::Kind::deleted, {}, {before.id, after.id}}};

    // A version that knows only marks by state reads a mark by generation
    // as one of those, of no file there can be.
    EXPECT_TRUE(readFile(journal.path()).contains(R"({"historyFile":"0:0:-1:4242"})"));

    struct Case {
        const char *historyFile;
        std::optional<HistoryFileMark> state;
        QList<TranscriptRecord> newer;
        QList<TranscriptRecord> unfolded;
    };
    HistoryFileMark beganCopied = began;
    beganCopied.file.inode = 21;
    const Case cases[] = {
        {"the one it began beside", began, {before, after}, {}},
        {"the one the fold put in place", folded, {after}, {}},
        {"the fold's, copied (another file, another time)", written(31, 200, 4242), {after}, {}},
        {"the earlier version's, copied", beganCopied, {}, {before, after}},
        {"another writer's since", written(13, 200), {}, {before, after}},
        {"another of this version's since", written(12, 200, 4343), {}, {before, after}},
        {"none", HistoryFileMark{}, {}, {before, after}},
        {"one that could not be looked at", std::nullopt, {}, {before, after}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.historyFile);
        const std::optional<HistoryJournal::Contents> contents = journal.read(each.state, problem);
        ASSERT_TRUE(contents) << problem.toStdString();
        EXPECT_EQ(contents->records, each.newer);
        EXPECT_EQ(contents->unfoldedRecords, each.unfolded);
        EXPECT_EQ(contents->followsHistoryFile, each.unfolded.isEmpty());
        EXPECT_EQ(contents->damagedLines, 0);
        const QList<Change> &kept =
            each.unfolded.isEmpty() ? contents->changes : contents->unfoldedChanges;
        EXPECT_EQ(kept,
                  changes.sliced(changes.size() - 2 - each.newer.size() - each.unfolded.size()));
        EXPECT_TRUE(each.unfolded.isEmpty() ? contents->unfoldedChanges.isEmpty()
                                            : contents->changes.isEmpty());
    }

    // As versions before the marks wrote it: every line is newer.
    const QString unmarked = folder.filePath(QStringLiteral("unmarked.journal"));
    writeFile(unmarked, json::compact(before.toJson()) + '\n');
    const std::optional<HistoryJournal::Contents> contents =
        HistoryJournal(unmarked).read(folded, problem);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->records, QList<TranscriptRecord>{before});
    EXPECT_FALSE(contents->followsHistoryFile) << "folded before anything is added to it";
}

} // namespace
} // namespace tovalit
