/*
 * Tests for HistoryStore and the history file codec, run against temporary user folders with the
 * clock and time zone fixed. In these tests a filed record goes into history.json, written by
 * HistoryFileCodec, and a record with text also gets its own transcript text file. A load rebuilds
 * the history from the transcript files when history.json is missing or damaged, and writes the
 * rebuilt list back. The fixture's store reads `now` through a lambda, so a test that moves `now`
 * also moves the store's clock. Around the store, the tests cover moving a former data folder,
 * merging and ordering, concurrent and locked operations, setting damaged files aside, links,
 * other programs writing the file, names that climb out of their folder, clearing, and recording
 * holds. The codec tests check the per-record reader against the general JSON reader, against
 * piecewise reading, and against malformed shapes.
 */
#include "services/history/history_file_codec.h"
#include "services/history/history_files.h"
#include "services/history/history_store.h"
#include "services/history/transcript_file_format.h"
#include "support/folder_lock.h"
#include "support/json_text.h"
#include "support/uuid_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/inotify.h>
#include <unistd.h>

namespace tovalit {
namespace {

using testing::readFile;
using testing::runTask;
using testing::writeFile;

// The same id twice. recordText is the upper-case, hyphenated form that the store gives its file
// names, so the expected names below are recordText plus an extension.
const QUuid recordID(QStringLiteral("6f1c2a7e-0b3d-4c5e-9f10-a1b2c3d4e5f6"));
const QString recordText = QStringLiteral("6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6");

// Builds a record with a fixed duration of 3 seconds, which is why transcript files written from
// it show 00:03. Status and the optional fields keep their defaults.
TranscriptRecord record(const QUuid &id, const QDateTime &createdAt, const QString &transcript) {
    TranscriptRecord value;
    value.id = id;
    value.createdAt = createdAt;
    value.duration = 3;
    value.transcript = transcript;
    return value;
}

// Times are given in UTC. The fixture's zone is eight hours ahead, so utc(2026, 3, 7, 1, 5, 1)
// shows in a transcript header as 03-07 09:05:01, and a header time read back loses those eight
// hours again.
QDateTime utc(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Each test gets its own temporary user folders from the base class. data() joins a path under the
// store's data folder, or gives the folder itself when the argument is empty.
class HistoryStoreTest : public testing::WithTemporaryUserFolders {
protected:
    QString data(const QString &relative = {}) const {
        return relative.isEmpty() ? folders.dataFolder() : folders.dataFolder() + u'/' + relative;
    }

    // Fixes the zone for the test's lifetime, so local times written into transcript headers, and
    // the year guessed when one is read back, do not depend on the machine.
    testing::ScopedTimeZone zone{"Asia/Shanghai"};
    // 08:00 UTC is 16:00 local, the time seen in headers of records created at `now`. Assigning to
    // it later also changes what the store's clock returns, since the lambda reads this member.
    QDateTime now = utc(2026, 12, 7, 8, 0, 0);
    // With no base folder the store works in the default data folder under the temporary user
    // folders. The clock lambda captures `this` and returns the current `now` on each call.
    HistoryStore store{std::nullopt, [this] { return now; }};
};

TEST_F(HistoryStoreTest, AppendWritesTheExactFilesAndTheRecordComesBackFromItsTranscript) {
    TranscriptRecord dictation;
    dictation.id = recordID;
    dictation.createdAt = utc(2026, 3, 7, 1, 5, 1);
    dictation.duration = 75.4;
    // The leading and trailing spaces in the text and note show which copy trims them: the
    // transcript file does, history.json does not.
    dictation.transcript = QStringLiteral(" 你好世界 ");
    dictation.rawTranscript = QStringLiteral("你好 世界");
    dictation.status = TranscriptRecordStatus::warning;
    dictation.note = QStringLiteral("  不支持回读确认 ");

    // append returns the whole history after the write, newest first.
    const QList<TranscriptRecord> history = runTask(store.append(dictation));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].transcriptFileName, recordText + QStringLiteral(".txt"));
    EXPECT_EQ(history[0].transcript, QStringLiteral(" 你好世界 "))
        << "the record keeps its untrimmed text";

    // The header gives the time in local time (01:05:01 UTC becomes 09:05:01), the 75.4 seconds as
    // 01:15, then the status and the trimmed note. A blank line follows, then the trimmed text,
    // then the raw text under its own heading, since it differs from the text.
    EXPECT_EQ(QString::fromUtf8(readFile(
                  data(QStringLiteral("transcripts/") + recordText + QStringLiteral(".txt")))),
              QStringLiteral(
                  "时间：03-07 "
                  "09:05:01\n时长：01:"
                  "15\n状态：需留意\n备注：不支持回读确认\n\n你好世界\n\n原始转写：\n你好 世界"));
    // The first record also carries the write's generation, which names
    // this history.json in the journal's marks.
    const QByteArray written = readFile(data(QStringLiteral("history.json")));
    // The generation is read back from what was written, not predicted, and spliced into the
    // expected text as a number in quotes.
    const std::optional<qint64> generation = HistoryFileCodec::decode(written).generation;
    ASSERT_TRUE(generation.has_value());
    // Compared byte for byte: keys in alphabetical order, four-space indents, one record per
    // object and a final newline.
    EXPECT_EQ(QString::fromUtf8(written),
              QStringLiteral("[\n"
                             "    {\n"
                             "        \"createdAt\": \"2026-03-07T01:05:01Z\",\n"
                             "        \"duration\": 75.4,\n"
                             "        \"historyFileGeneration\": \"") +
                  QString::number(*generation) +
                  QStringLiteral("\",\n"
                                 "        \"id\": \"") +
                  recordText +
                  QStringLiteral("\",\n"
                                 "        \"note\": \"  不支持回读确认 \",\n"
                                 "        \"rawTranscript\": \"你好 世界\",\n"
                                 "        \"status\": \"warning\",\n"
                                 "        \"transcript\": \" 你好世界 \",\n"
                                 "        \"transcriptFileName\": \"") +
                  recordText +
                  QStringLiteral(".txt\"\n"
                                 "    }\n"
                                 "]\n"));
    // An append also makes the recordings folder, though this record names no recording.
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("recordings"))).isDir());

    // With history.json gone, the load has to rebuild the record from its transcript file alone,
    // so every field checked below is what the header and body kept.
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("history.json"))));
    const QList<TranscriptRecord> rebuilt = runTask(store.loadRecords());
    ASSERT_EQ(rebuilt.size(), 1);
    const TranscriptRecord &back = rebuilt[0];
    EXPECT_EQ(back.id, recordID);
    EXPECT_EQ(back.createdAt, dictation.createdAt);
    // 75.4 was written as 01:15, which reads back as 60 + 15 = 75.
    EXPECT_EQ(back.duration, 75) << "the file keeps whole seconds";
    EXPECT_EQ(back.transcript, QStringLiteral("你好世界"));
    EXPECT_EQ(back.rawTranscript, QStringLiteral("你好 世界"));
    EXPECT_EQ(back.status, TranscriptRecordStatus::warning);
    EXPECT_EQ(back.note, QStringLiteral("不支持回读确认"));
    EXPECT_EQ(back.transcriptFileName, recordText + QStringLiteral(".txt"));
    // No recording named after the record exists and the file has no recording line, so none is
    // attached.
    EXPECT_FALSE(back.audioFileName);
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("history.json"))))
        << "the rebuilt history is written back";
    // The second load reads the history.json the rebuild wrote, and must give the same list.
    EXPECT_EQ(runTask(store.loadRecords()), rebuilt);
}

TEST_F(HistoryStoreTest, AFormerDataFolderIsMovedBeforeTheFirstOperation) {
    writeFile(folders.dataHome() + QStringLiteral("/Quendor/history.json"),
              json::pretty(QJsonArray{record(recordID, now, QStringLiteral("旧")).toJson()}));
    writeFile(folders.dataHome() + QStringLiteral("/VellupTranscriber/history.json"), "[]");
    // This store has no base folder, so its first operation moves the first former folder holding
    // a history into the data folder and loads that folder's single record.
    const auto history = runTask(store.loadRecords());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].transcript, QStringLiteral("旧"));
    EXPECT_FALSE(QDir(folders.dataHome() + QStringLiteral("/Quendor")).exists());
    EXPECT_TRUE(QDir(folders.dataHome() + QStringLiteral("/VellupTranscriber")).exists())
        << "only the first is moved";

    // A store with a base folder reads only that folder. Even with a former folder present and the
    // default data folder removed, it loads an empty history, and it neither moves the former
    // folder nor recreates the default one.
    const QString base = folders.dataHome() + QStringLiteral("/elsewhere");
    HistoryStore based(base);
    writeFile(folders.dataHome() + QStringLiteral("/Quendor/history.json"), "[]");
    QDir(data()).removeRecursively();
    EXPECT_TRUE(runTask(based.loadRecords()).isEmpty());
    EXPECT_TRUE(QDir(folders.dataHome() + QStringLiteral("/Quendor")).exists())
        << "a base folder never migrates";
    EXPECT_FALSE(QDir(data()).exists());
}

TEST_F(HistoryStoreTest, AnEmptyHistoryWritesNothingAndTranscriptFilesRebuildIt) {
    // With no files at all the load is empty and must not create history.json.
    EXPECT_TRUE(runTask(store.loadRecords()).isEmpty());
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("history.json"))));

    // Skipped: the name is no id, though the contents begin like a header.
    writeFile(data(QStringLiteral("transcripts/notes.txt")),
              "时间：03-07 09:05:01\n\nnot a record");
    // Hidden files are passed over.
    writeFile(data(QStringLiteral("transcripts/.hidden.txt")), "x");
    // A lower-case id with an upper-case extension still names a record, and the record keeps the
    // name as it was found.
    const QString lowerName = uuidtext::lower(recordID) + QStringLiteral(".TXT");
    // 01:02:05 is 3600 + 120 + 5 = 3725 seconds. 12-01 10:00:00 local is 02:00 UTC, and since it
    // lies before `now` it is taken in 2026.
    writeFile(data(QStringLiteral("transcripts/")) + lowerName,
              "时间：12-01 10:00:00\n时长：01:02:05\n状态：失败\n\n文本");
    // The recording carries the upper-case form of the id, and is still attached to the record
    // found under the lower-case file name.
    writeFile(data(QStringLiteral("recordings/")) + recordText + QStringLiteral(".m4a"), "audio");
    const QUuid other = QUuid::createUuid();
    // Created at 09:00 local, an hour before the first, so it sorts after it in the newest-first
    // list.
    writeFile(data(QStringLiteral("transcripts/")) + uuidtext::upper(other) +
                  QStringLiteral(".txt"),
              "时间：12-01 09:00:00\n\n另一条");
    // A recording whose name is no id is attached to nothing.
    writeFile(data(QStringLiteral("recordings/")) + QStringLiteral("SOMETHING-ELSE.m4a"), "audio");
    // Names as the file system holds them that are no record's file: not
    // UTF-8, an id with more after it, a full-width letter in an id.
    const QByteArray folderBytes = QFile::encodeName(data(QStringLiteral("transcripts/")));
    // std::ofstream takes the folder and name as raw bytes, so each name reaches the file system
    // exactly as given instead of passing through a QString.
    for (const QByteArray &name :
         {QByteArray("\xff\xfe.txt"), (uuidtext::upper(QUuid::createUuid()) + ".txt.bak").toUtf8(),
          (uuidtext::upper(QUuid::createUuid()).chopped(1) + u'\uFF21' + ".txt").toUtf8()}) {
        std::ofstream file(QByteArray(folderBytes + name).constData());
        ASSERT_TRUE(file << "时间：12-01 09:00:00\n\n不是记录") << name.toHex().constData();
    }

    // Only two of the files name records, so two come back, newest first.
    const auto history = runTask(store.loadRecords());
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].id, recordID);
    EXPECT_EQ(history[0].transcriptFileName, lowerName);
    EXPECT_EQ(history[0].duration, 3725);
    EXPECT_EQ(history[0].status, TranscriptRecordStatus::failed);
    EXPECT_EQ(history[0].audioFileName, recordText + QStringLiteral(".m4a"));
    EXPECT_EQ(history[0].createdAt, utc(2026, 12, 1, 2, 0, 0));
    EXPECT_EQ(history[1].id, other);
    EXPECT_FALSE(history[1].audioFileName) << "a recording under another name is not re-attached";
    // The rebuilt history is written back, though the load found no history.json.
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("history.json"))));
}

TEST_F(HistoryStoreTest, DuplicatesCollapseAndEqualTimesOrderByIdText) {
    // Given so their text order is known: the id starting with a0 sorts above the one starting
    // with zeros.
    const QUuid low(QStringLiteral("00000000-0000-4000-8000-00000000000a"));
    const QUuid high(QStringLiteral("a0000000-0000-4000-8000-000000000000"));
    // Two records share `low`. The first met has the later date, the text and a zero duration. The
    // second brings a note and 9 seconds. The merge keeps the first's date and text, and fills the
    // missing note and the zero duration from the second.
    TranscriptRecord first = record(low, now, QStringLiteral("第一"));
    TranscriptRecord second = record(low, now.addSecs(-5), QStringLiteral("第二"));
    second.note = QStringLiteral("补上的备注");
    second.duration = 9;
    first.duration = 0;
    const TranscriptRecord tie = record(high, now, QStringLiteral("同时"));
    writeFile(data(QStringLiteral("history.json")),
              json::pretty(QJsonArray{first.toJson(), second.toJson(), tie.toJson()}));

    // Three entries are read, and two remain after the duplicate ids merge.
    const auto history = runTask(store.loadRecords());
    ASSERT_EQ(history.size(), 2);
    // `tie` and the merged `low` both have createdAt `now`, so the order falls to the id text,
    // greater first.
    EXPECT_EQ(history[0].id, high) << "equal times: the greater id text first";
    EXPECT_EQ(history[1].transcript, QStringLiteral("第一"));
    EXPECT_EQ(history[1].createdAt, now) << "the first record met keeps its date";
    EXPECT_EQ(history[1].note, QStringLiteral("补上的备注"));
    EXPECT_EQ(history[1].duration, 9);
    // Three entries were on disk and two are returned, so the load rewrites the file.
    EXPECT_EQ(json::parseArray(readFile(data(QStringLiteral("history.json"))))->size(), 2)
        << "the file is rewritten";
}

TEST_F(HistoryStoreTest, ARecordListThatCannotBeWrittenBackIsStillLoaded) {
    // A valid history.json whose order needs putting right, on a disk
    // that takes no write: history.json turns into a folder just after it
    // was read, as the load rebuilds from the transcript files.
    const TranscriptRecord older =
        record(QUuid::createUuid(), now.addSecs(-60), QStringLiteral("甲"));
    const TranscriptRecord newer = record(QUuid::createUuid(), now, QStringLiteral("乙"));
    runTask(store.append(older));
    runTask(store.append(newer));
    const QString historyFile = data(QStringLiteral("history.json"));
    const QList<TranscriptRecord> stored = runTask(store.loadRecords());
    writeFile(historyFile, json::pretty(QJsonArray{stored[1].toJson(), stored[0].toJson()}));
    // A recording of no record's: the load then looks for recordings named
    // after its records, which asks the time.
    writeFile(data(QStringLiteral("recordings/其他.m4a")), "audio");
    // The clock is only asked during the load, after history.json was read. On the first call
    // std::exchange sets `blocked` and returns false, so the file is swapped once for a folder of
    // the same name and any write of history.json fails. Later calls just return `now`.
    bool blocked = false;
    HistoryStore fullDisk(std::nullopt, [&] {
        if (!std::exchange(blocked, true)) {
            QFile::remove(historyFile);
            QDir().mkpath(historyFile);
        }
        return now;
    });

    // The failed write-back raises no error: the load still returns the records in their corrected
    // order.
    const QList<TranscriptRecord> loaded = runTask(fullDisk.loadRecords());
    EXPECT_TRUE(blocked);
    EXPECT_EQ(loaded, stored);
    EXPECT_TRUE(QFileInfo(historyFile).isDir()) << "nothing was written in its place";
}

TEST_F(HistoryStoreTest, AppendMergesWithStoredRecordsAndSkipsBlankTexts) {
    TranscriptRecord stored = record(recordID, now, QStringLiteral("原文"));
    stored.note = QStringLiteral("旧备注");
    stored.duration = 12;
    // The stored record has a note, a duration of 12 and text.
    runTask(store.saveRecords({stored}));

    // A retry with the same id, text of whitespace only and a zero duration. The merge keeps the
    // stored text, note and duration, and does not blank them.
    TranscriptRecord retry = record(recordID, now, QStringLiteral("  \n"));
    retry.duration = 0;
    auto history = runTask(store.append(retry));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].note, QStringLiteral("旧备注"));
    EXPECT_EQ(history[0].duration, 12);
    EXPECT_EQ(history[0].transcript, QStringLiteral("原文"));

    const QUuid blankID = QUuid::createUuid();
    // A record with no text, one second newer so it comes first. It gets no transcriptFileName and
    // no file.
    history = runTask(store.append(record(blankID, now.addSecs(1), QString())));
    ASSERT_EQ(history.size(), 2);
    EXPECT_FALSE(history[0].transcriptFileName);
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("transcripts/")) + uuidtext::upper(blankID) +
                               QStringLiteral(".txt")));

    // The text has spaces around it, the raw text equals the trimmed text, and the note is a
    // single space.
    TranscriptRecord same = record(QUuid::createUuid(), now, QStringLiteral("  同样  "));
    same.rawTranscript = QStringLiteral("同样");
    same.note = QStringLiteral(" ");
    runTask(store.append(same));
    const QByteArray file = readFile(data(QStringLiteral("transcripts/")) +
                                     uuidtext::upper(same.id) + QStringLiteral(".txt"));
    // The file holds the trimmed text with neither a raw section nor a note line. 16:00:00 is
    // `now` in local time, 00:03 is the helper's 3 seconds, and the status line shows the default
    // status.
    EXPECT_EQ(QString::fromUtf8(file),
              QStringLiteral("时间：12-07 16:00:00\n时长：00:03\n状态：完成\n\n同样"));
}

TEST_F(HistoryStoreTest, ConcurrentAppendsAreSerialisedAndNoneIsLost) {
    // All 20 appends are requested before any result is awaited, so they are outstanding together.
    std::vector<QCoro::Task<QList<TranscriptRecord>>> tasks;
    for (int i = 0; i < 20; ++i)
        tasks.push_back(
            store.append(record(QUuid::createUuid(), now.addSecs(i), QString::number(i))));
    for (auto &task : tasks)
        runTask(std::move(task));
    const auto history = runTask(store.loadRecords());
    // Every record survives the concurrent appends. The newest, i = 19 at 19 seconds past `now`,
    // comes first.
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.front().transcript, QStringLiteral("19"));
}

TEST_F(HistoryStoreTest, RebuildingReadsHeadersAsWritten) {
    // Removes the whole data folder, writes a single transcript file named after recordText, and
    // loads. An empty history gives a default record with a null id, so a skipped file shows as
    // QUuid().
    const auto rebuild = [&](const QByteArray &contents) {
        QDir(data()).removeRecursively();
        writeFile(data(QStringLiteral("transcripts/")) + recordText + QStringLiteral(".txt"),
                  contents);
        const auto history = runTask(store.loadRecords());
        return history.isEmpty() ? TranscriptRecord() : history[0];
    };
    EXPECT_EQ(rebuild("你好\n第二行\n\n正文").transcript, QStringLiteral("正文"))
        << "no header: up to the first empty line is skipped";
    // The raw-text heading is found though it has spaces on both sides. Everything after it, line
    // breaks included, becomes the raw text, and the text ends at the blank line before the
    // heading.
    const auto raw = rebuild("时间：03-07 09:05:01\n\n正文\n  原始转写：  \n原始\n文本");
    EXPECT_EQ(raw.transcript, QStringLiteral("正文"));
    EXPECT_EQ(raw.rawTranscript, QStringLiteral("原始\n文本"));

    // Every line ends in CR LF, in the header and in the body.
    const auto crlf =
        rebuild("时间：03-07 09:05:01\r\n时长：01:15\r\n状态：需留意\r\n\r\n第一行\r\n第二行");
    EXPECT_EQ(crlf.duration, 75) << "CR LF is one line break";
    EXPECT_EQ(crlf.status, TranscriptRecordStatus::warning);
    // The body's line breaks come back as a bare LF.
    EXPECT_EQ(crlf.transcript, QStringLiteral("第一行\n第二行"));

    // `now` is 12-07 16:00 local. 12-31 23:59:59 would be more than a day ahead in 2026, so it is
    // taken in 2025, and eight hours back gives 15:59:59 UTC.
    EXPECT_EQ(rebuild("时间：12-31 23:59:59\n\nx").createdAt, utc(2025, 12, 31, 15, 59, 59))
        << "a date more than a day ahead belongs to the previous year";
    // 12-08 15:00 local is 23 hours after `now`, within a day, so it stays in 2026, which is 07:00
    // UTC.
    EXPECT_EQ(rebuild("时间：12-08 15:00:00\n\nx").createdAt, utc(2026, 12, 8, 7, 0, 0))
        << "within a day stays";
    // Unreadable time, duration and status lines do not stop the record from loading, and a note
    // of spaces reads as no note.
    EXPECT_EQ(rebuild("时间：garbage\n时长：bad\n状态：其它\n备注：  \n\nx").note, std::nullopt);

    EXPECT_EQ(rebuild(QByteArray("\xff\xfe", 2)).id, QUuid()) << "not UTF-8: skipped";
}

TEST_F(HistoryStoreTest, RecordsRebuiltFromTheirTranscriptFilesKeepTheirRecordings) {
    // A dictation's record is named after its recording; a retry's shares
    // the recording it retried, and its file names it.
    const QUuid recordingID = QUuid::createUuid();
    const QString recording = uuidtext::upper(recordingID) + QStringLiteral(".m4a");
    writeFile(data(QStringLiteral("recordings/")) + recording, "audio");
    // The dictation's id is the recording's own id. The retry has an id of its own but names the
    // same recording.
    TranscriptRecord dictation =
        record(recordingID, utc(2026, 12, 7, 1, 0, 0), QStringLiteral("原话"));
    dictation.audioFileName = recording;
    TranscriptRecord retry = record(recordID, utc(2026, 12, 7, 2, 0, 0), QStringLiteral("重试"));
    retry.audioFileName = recording;
    runTask(store.append(dictation));
    runTask(store.append(retry));
    // Only the retry's file carries a recording line, since its id differs from the recording's
    // name. 02:00 UTC is 10:00 local.
    EXPECT_EQ(QString::fromUtf8(readFile(
                  data(QStringLiteral("transcripts/") + recordText + QStringLiteral(".txt")))),
              QStringLiteral("时间：12-07 10:00:00\n时长：00:03\n状态：完成\n录音：") + recording +
                  QStringLiteral("\n\n重试"));
    EXPECT_FALSE(readFile(data(QStringLiteral("transcripts/") + uuidtext::upper(recordingID) +
                               QStringLiteral(".txt")))
                     .contains("录音："))
        << "a recording named after its record is found without the line";

    ASSERT_TRUE(QFile::remove(data(QStringLiteral("history.json"))));
    // Rebuilt from the files alone: the retry (02:00) comes before the dictation (01:00). Both
    // find the recording, the retry through its line and the dictation by its own id.
    const QList<TranscriptRecord> rebuilt = runTask(store.loadRecords());
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(rebuilt[0].id, recordID);
    EXPECT_EQ(rebuilt[0].audioFileName, recording);
    EXPECT_EQ(rebuilt[1].id, recordingID);
    EXPECT_EQ(rebuilt[1].audioFileName, recording);

    // A recording that is gone, or a name that leads out of the folder, is
    // not attached.
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("history.json"))));
    // The shared recording is removed, so the dictation has nothing to find. The retry's line now
    // holds a path through the parent folder, which is refused even though it would reach an
    // existing recording.
    ASSERT_TRUE(QFile::remove(data(QStringLiteral("recordings/")) + recording));
    writeFile(data(QStringLiteral("recordings/other.m4a")), "audio");
    writeFile(data(QStringLiteral("transcripts/")) + recordText + QStringLiteral(".txt"),
              "时间：12-07 10:00:00\n录音：../recordings/other.m4a\n\n重试");
    for (const TranscriptRecord &back : runTask(store.loadRecords()))
        EXPECT_FALSE(back.audioFileName) << back.transcript.toStdString();
}

// The names of the files opened in a folder while `work` runs.
template <typename Work>
QStringList filesOpenedIn(const QString &folder, Work work) {
    // A non-blocking inotify descriptor that reports only IN_OPEN in the folder itself. It is set
    // up before `work` runs so every open is queued. A failed watch is reported, but `work` still
    // runs.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN) < 0)
        ADD_FAILURE() << "no inotify watch on " << folder.toStdString();
    work();
    QStringList opened;
    // Aligned for inotify_event so each event can be read in place.
    alignas(inotify_event) char buffer[64 * 1024];
    // Events are read only after `work` ends, and they wait in the kernel queue until then. With
    // IN_NONBLOCK, read returns -1 once the queue is empty, which ends the loop; on a failed watch
    // it fails at once and the list stays empty.
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The folder's own listing has no name.
            if (event->len > 0)
                opened.append(QFile::decodeName(event->name));
            // Each event is the fixed header followed by `len` name bytes, padding included, so
            // the next event starts that far on.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    ::close(watch);
    // Sorted so the result does not depend on the order of the opens. A file opened twice is
    // listed twice.
    opened.sort();
    return opened;
}

TEST_F(HistoryStoreTest, AStartReadsOnlyTheTranscriptFilesTheHistoryLacks) {
    // Held whole by history.json: a dictation with its recording, one
    // whose recording was not to be kept but was left by a run killed
    // before it went, and one without a recording.
    const QUuid keptID = QUuid::createUuid();
    const QString kept = uuidtext::upper(keptID) + QStringLiteral(".m4a");
    TranscriptRecord withRecording = record(keptID, now.addSecs(-30), QStringLiteral("留着录音"));
    withRecording.audioFileName = kept;
    const QUuid leftID = QUuid::createUuid();
    const QString left = uuidtext::upper(leftID) + QStringLiteral(".m4a");
    TranscriptRecord recordingLeft = record(leftID, now.addSecs(-20), QStringLiteral("录音未删"));
    TranscriptRecord plain =
        record(QUuid::createUuid(), now.addSecs(-10), QStringLiteral("没有录音"));
    plain.note = QStringLiteral("不支持回读确认");
    // The load after the appends leaves all three records in history.json and no journal, as the
    // two assertions below check.
    for (const TranscriptRecord &each : {withRecording, recordingLeft, plain})
        runTask(store.append(each));
    runTask(store.loadRecords());
    ASSERT_TRUE(QFile::exists(data(QStringLiteral("history.json"))));
    ASSERT_FALSE(QFile::exists(data(QStringLiteral("history.journal"))));
    // Recordings appear only after the records were filed. `kept` matches the stored
    // audioFileName. `left` can only be found by its name matching its record's id.
    writeFile(data(QStringLiteral("recordings/")) + kept, "audio");
    writeFile(data(QStringLiteral("recordings/")) + left, "audio");
    // A run killed between a dictation's transcript file and its record.
    const QUuid killedID = QUuid::createUuid();
    const QString killed = uuidtext::upper(killedID);
    // A transcript file and a recording for an id history.json does not hold.
    writeFile(data(QStringLiteral("transcripts/")) + killed + QStringLiteral(".txt"),
              "时间：12-07 16:00:00\n时长：00:05\n状态：完成\n\n被打断的一条");
    writeFile(data(QStringLiteral("recordings/")) + killed + QStringLiteral(".m4a"), "audio");

    // A new store, as at a fresh start, with nothing known from the first one.
    HistoryStore next{std::nullopt, [this] { return now; }};
    QList<TranscriptRecord> loaded;
    // Only the transcript file missing from history.json is opened. The other three are never
    // read.
    EXPECT_EQ(filesOpenedIn(data(QStringLiteral("transcripts")),
                            [&] { loaded = runTask(next.loadRecords()); }),
              QStringList{killed + QStringLiteral(".txt")})
        << "a transcript file history.json holds all of is not read";
    ASSERT_EQ(loaded.size(), 4);
    // The killed record's header time is 16:00 local, which is `now`, so it is the newest. The
    // others follow by age.
    EXPECT_EQ(loaded[0].id, killedID);
    EXPECT_EQ(loaded[0].transcript, QStringLiteral("被打断的一条"));
    EXPECT_EQ(loaded[0].audioFileName, killed + QStringLiteral(".m4a"));
    EXPECT_EQ(loaded[1].id, plain.id);
    EXPECT_EQ(loaded[1].note, plain.note);
    EXPECT_FALSE(loaded[1].audioFileName);
    EXPECT_EQ(loaded[2].id, leftID);
    EXPECT_EQ(loaded[2].audioFileName, left) << "the recording named after it is found again";
    EXPECT_EQ(loaded[3].audioFileName, kept);
}

TEST(TranscriptFileFormat, DurationsReadBack) {
    // Read as the store reads them: 01:15 is 75, 01:02:05 is 3725, a bare number is no duration
    // and four parts are none. Going by these cases, spaces are trimmed and parts that are empty
    // or not numbers are dropped before the rest is read ("01:xx:30" gives 60 + 30 = 90, "::1::2"
    // gives 62). Signs are taken ("+1:-5" gives 60 − 5 = 55), and the last three large values read
    // as no duration.
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"01:15", 75},
        {"01:02:05", 3725},
        {"75", std::nullopt},
        {"01:xx:30", 90},
        {" 1:5 ", 65},
        {"::1::2", 62},
        {"1:2:3:4", std::nullopt},
        {"+1:-5", 55},
        {"99999999999999999999:1", std::nullopt},
        {"153722867280912931:0", std::nullopt},
        {"2562047788015215:30:08", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TranscriptFileFormat::parsedDuration(QString::fromUtf8(text)), expected) << text;
}

TEST_F(HistoryStoreTest, DeletingKeepsFilesOthersStillUse) {
    // Two records share one recording, and a third has its own.
    TranscriptRecord a = record(QUuid::createUuid(), now, QStringLiteral("甲"));
    a.audioFileName = QStringLiteral("shared.m4a");
    TranscriptRecord b = record(QUuid::createUuid(), now.addSecs(-1), QStringLiteral("乙"));
    b.audioFileName = QStringLiteral("shared.m4a");
    TranscriptRecord c = record(QUuid::createUuid(), now.addSecs(-2), QStringLiteral("丙"));
    c.audioFileName = QStringLiteral("own.m4a");
    runTask(store.append(a));
    runTask(store.append(b));
    runTask(store.append(c));
    writeFile(data(QStringLiteral("recordings/shared.m4a")), "x");
    writeFile(data(QStringLiteral("recordings/own.m4a")), "x");

    // Deleting `a` removes its transcript file but keeps shared.m4a, which `b` still names.
    auto remaining = runTask(store.deleteRecord(a.id));
    EXPECT_EQ(remaining.size(), 2);
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("recordings/shared.m4a"))));
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("transcripts/")) + uuidtext::upper(a.id) +
                               QStringLiteral(".txt")));
    // `c` was the only record naming own.m4a, so the recording goes with it.
    remaining = runTask(store.deleteRecord(c.id));
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("recordings/own.m4a"))));
    // An id that is not stored deletes nothing and returns the history unchanged.
    EXPECT_EQ(runTask(store.deleteRecord(QUuid::createUuid())), remaining);
}

TEST_F(HistoryStoreTest, RestatingGivesTheStoredRecordItsNewStatusAndNoteEverywhereItIsKept) {
    TranscriptRecord late =
        record(recordID, utc(2026, 3, 7, 1, 5, 1), QStringLiteral("迟到的结果"));
    late.rawTranscript = QStringLiteral("迟到的 结果");
    late.status = TranscriptRecordStatus::failed;
    late.note = QStringLiteral("粘贴失败");
    const TranscriptRecord other = record(QUuid::createUuid(), now, QStringLiteral("另一条"));
    // `late` is dated in March and `other` at `now`, so `late` sits at index 1 of the history.
    runTask(store.append(late));
    const QList<TranscriptRecord> before = runTask(store.append(other));

    // Only the status and the note are taken from what is handed in.
    TranscriptRecord told = late;
    told.transcript = QStringLiteral("别的文字");
    told.duration = 99;
    told.status = TranscriptRecordStatus::completed;
    told.note = QStringLiteral("已插入");
    QList<TranscriptRecord> expected = before;
    expected[1].status = TranscriptRecordStatus::completed;
    expected[1].note = QStringLiteral("已插入");
    // restate returns the whole history with only that record's status and note changed.
    EXPECT_EQ(runTask(store.restate(told)), expected);
    HistoryStore next;
    // A separate store on the same folder sees the change, so it was written to disk.
    EXPECT_EQ(runTask(next.loadRecords()), expected);

    // The transcript file says so too, and a history rebuilt from the
    // files alone does not bring the failure back.
    const QString transcript =
        data(QStringLiteral("transcripts/") + recordText + QStringLiteral(".txt"));
    // The transcript file is rewritten with the new status and note. It keeps the stored text, raw
    // text and 3-second duration, not the 99 seconds and other text that were handed in.
    EXPECT_EQ(QString::fromUtf8(readFile(transcript)),
              QStringLiteral("时间：03-07 09:05:01\n时长：00:03\n状态：完成\n备注：已插入\n\n"
                             "迟到的结果\n\n原始转写：\n迟到的 结果"));
    // With both history.json and its journal gone, only the transcript files remain to rebuild
    // from.
    QFile::remove(data(QStringLiteral("history.json")));
    QFile::remove(data(QStringLiteral("history.journal")));
    HistoryStore rebuilt;
    const QList<TranscriptRecord> fromFiles = runTask(rebuilt.loadRecords());
    ASSERT_EQ(fromFiles.size(), 2);
    EXPECT_EQ(fromFiles[1].status, TranscriptRecordStatus::completed);
    EXPECT_EQ(fromFiles[1].note, QStringLiteral("已插入"));

    // A record no longer stored: the history as it is, nothing written.
    const QByteArray history = readFile(data(QStringLiteral("history.json")));
    const QByteArray file = readFile(transcript);
    TranscriptRecord gone = told;
    gone.id = QUuid::createUuid();
    // An unknown id returns the history as loaded and changes neither the records in history.json
    // nor the transcript file. history.json is compared by its records, not its bytes.
    EXPECT_EQ(runTask(store.restate(gone)), fromFiles);
    EXPECT_EQ(HistoryFileCodec::decode(readFile(data(QStringLiteral("history.json")))).records,
              HistoryFileCodec::decode(history).records);
    EXPECT_EQ(readFile(transcript), file);
}

TEST_F(HistoryStoreTest, StoredFileNamesNeverReachOutsideTheirFolder) {
    writeFile(folders.dataHome() + QStringLiteral("/outside.m4a"), "precious");
    writeFile(data(QStringLiteral("precious.txt")), "precious");
    TranscriptRecord hostile = record(recordID, now, QStringLiteral("文本"));
    hostile.audioFileName = QStringLiteral("../../outside.m4a");
    hostile.transcriptFileName = QStringLiteral("../precious.txt");
    // A history.json whose stored names climb out of their folders.
    writeFile(data(QStringLiteral("history.json")), json::pretty(QJsonArray{hostile.toJson()}));

    const auto loaded = runTask(store.loadRecords());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].transcriptFileName, QStringLiteral("../precious.txt"))
        << "the stored value is kept as it is";
    // Lookups refuse names that leave their folder, and resolve a plain name under recordings.
    EXPECT_EQ(runTask(store.audioFileURL(QStringLiteral("../../outside.m4a"))), std::nullopt);
    EXPECT_EQ(runTask(store.transcriptFileURL(QStringLiteral(".."))), std::nullopt);
    EXPECT_EQ(runTask(store.audioFileURL(QStringLiteral("A.m4a"))),
              data(QStringLiteral("recordings/A.m4a")));

    // Appending the record writes its transcript under its own id in transcripts, not at the
    // stored name.
    runTask(store.append(hostile));
    EXPECT_EQ(readFile(data(QStringLiteral("precious.txt"))), QByteArray("precious"))
        << "never written through";
    EXPECT_TRUE(
        QFile::exists(data(QStringLiteral("transcripts/")) + recordText + QStringLiteral(".txt")));

    // Deleting the record removes neither of the files the stored names point at.
    runTask(store.deleteRecord(recordID));
    EXPECT_EQ(readFile(folders.dataHome() + QStringLiteral("/outside.m4a")),
              QByteArray("precious"));
    EXPECT_EQ(readFile(data(QStringLiteral("precious.txt"))), QByteArray("precious"));
}

// Sets the file's modified time a minute back: whoever wrote it is done.
void leftAlone(const QString &path) {
    QFile file(path);
    // setFileTime needs an open file, hence the open.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                 QFileDevice::FileModificationTime));
}

TEST_F(HistoryStoreTest, AnOperationThatCannotTakeTheHistorysLockSaysWhatItCouldNotDo) {
    const TranscriptRecord filed = record(QUuid::createUuid(), now, QStringLiteral("甲"));
    // Filed and loaded before the lock is taken, so afterwards exactly one record is known to be
    // there.
    runTask(store.append(filed));
    runTask(store.loadRecords());
    // Each operation gives up after 300 ms instead of its usual wait, which keeps the five
    // failures quick.
    store.setLockPatience(std::chrono::milliseconds(300));
    struct Case {
        const char *what;
        std::function<void()> run;
        HistoryStoreError::Kind kind;
        const char *told;
    };
    const Case cases[] = {
        {"a load", [&] { runTask(store.loadRecords()); }, HistoryStoreError::Kind::readFailed,
         "无法读取历史记录"},
        {"a filing",
         [&] { runTask(store.append(record(QUuid::createUuid(), now, QStringLiteral("乙")))); },
         HistoryStoreError::Kind::writeFailed, "无法保存历史记录"},
        {"a correction", [&] { runTask(store.restate(filed)); },
         HistoryStoreError::Kind::writeFailed, "无法保存历史记录"},
        {"a deletion", [&] { runTask(store.deleteRecord(filed.id)); },
         HistoryStoreError::Kind::writeFailed, "无法保存历史记录"},
        {"the quit", [&] { runTask(store.foldBeforeQuit()); }, HistoryStoreError::Kind::writeFailed,
         "无法保存历史记录"},
    };
    {
        // A second instance, stopped while it holds the history.
        const FolderLock held(data());
        // While another holder keeps the lock, each operation throws: the load as readFailed and
        // every write as writeFailed. The description starts with what could not be done and
        // includes the text saying the history is held.
        for (const Case &each : cases) {
            SCOPED_TRACE(each.what);
            try {
                each.run();
                ADD_FAILURE() << "went ahead without the lock";
            } catch (const HistoryStoreError &error) {
                EXPECT_EQ(error.kind(), each.kind);
                const QString told = error.localizedDescription();
                EXPECT_TRUE(told.startsWith(QString::fromUtf8(each.told)) &&
                            told.contains(QStringLiteral("另一个程序一直占用着历史记录")))
                    << told.toStdString();
            }
        }
    }
    // Let go, the history is as it was.
    EXPECT_EQ(runTask(store.loadRecords()).size(), 1);
}

// Sets the file's modified time `seconds` back.
void writtenAgo(const QString &path, int seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Used to put history.json's last change inside or outside the time during which the store
    // leaves a freshly written file to its writer.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                                 QFileDevice::FileModificationTime));
}

// Until `done` holds, or `limit` seconds have passed; whether it held.
bool waitUntil(const std::function<bool()> &done, int limit = 20) {
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms, checking `done` before the clock, so it returns false only when a check
    // has failed after more than `limit` seconds.
    while (!done()) {
        if (clock.elapsed() > limit * 1000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Another program writes a fragment over history.json, and a dictation is
// filed: at once when the program has long left the file; within its ten
// seconds, the filing leaves the file to it, and the file is looked at
// again once they are past, with no filing to come. Either way the records
// only this process held (failed runs without text, whose only other copy
// was the file written over) are in the history the next start reads, and
// the damaged file is kept aside.
TEST_F(HistoryStoreTest, AHistoryDamagedByAnotherProgramLosesNothingThisProcessHeld) {
    struct Case {
        // The age given to the overwritten history.json before the next filing.
        const char *what;
        int writtenSecondsAgo;
        // Runs while the first store still exists, after its filing.
        std::function<void(HistoryStore &store, const QString &folder)> then;
    };
    // Set-aside copies are named history.json.unreadable- plus a suffix.
    const auto copiesIn = [](const QString &folder) {
        return QDir(folder).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
    };
    // A minute old: the filing sets the fragment aside at once. Just written: the filing leaves
    // it, and the quit is the store's last chance. Nine seconds old: with nothing more filed, the
    // store has to look again by itself.
    const Case cases[] = {
        {"written a minute ago", 60, [](HistoryStore &, const QString &) {}},
        {"written just now, then the quit", 0,
         [](HistoryStore &store, const QString &) { runTask(store.foldBeforeQuit()); }},
        {"written nine seconds ago, then nothing more", 9,
         [&](HistoryStore &, const QString &folder) {
             // Waits up to waitUntil's 20 seconds for the store to set the file aside on its own.
             EXPECT_TRUE(waitUntil([&] { return !copiesIn(folder).isEmpty(); }))
                 << "looked at again once its writer is done";
         }},
    };
    // Each case uses its own folder, case-1 and on, so a copy from one case cannot be counted in
    // another.
    int index = 0;
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const QString folder = folders.dataHome() + QStringLiteral("/case-%1").arg(++index);
        QSet<QUuid> ids;
        bool told = false;
        // The start of an array and nothing more, a history nobody can read.
        const QByteArray fragment = "[{\"id\": \"";
        {
            // Scoped to this block, so this store is gone before the fresh one below reads the
            // folder.
            HistoryStore running{folder, [this] { return now; }};
            // Two records with transcript files, two without (failed runs
            // that heard nothing), as loaded a moment before.
            int minute = 0;
            for (const QString &text :
                 {QStringLiteral("甲"), QString(), QStringLiteral("乙"), QString()}) {
                // Four records, one to four minutes before `now`. The two without text are marked
                // failed and get no transcript file, so no transcript file can bring them back.
                TranscriptRecord filed =
                    record(QUuid::createUuid(), now.addSecs(-60 * ++minute), text);
                if (text.isEmpty())
                    filed.status = TranscriptRecordStatus::failed;
                ids.insert(filed.id);
                runTask(running.append(filed));
            }
            // Loaded before the damage, so this store holds all four in memory.
            ASSERT_EQ(runTask(running.loadRecords()).size(), 4);
            const QString historyFile = folder + QStringLiteral("/history.json");
            writeFile(historyFile, fragment);
            writtenAgo(historyFile, each.writtenSecondsAgo);

            const TranscriptRecord filed = record(QUuid::createUuid(), now, QStringLiteral("丙"));
            ids.insert(filed.id);
            QSet<QUuid> returned;
            // The append returns every id, the failed ones included, from what this store held,
            // though history.json is now unreadable.
            for (const TranscriptRecord &back : runTask(running.append(filed)))
                returned.insert(back.id);
            EXPECT_EQ(returned, ids);
            each.then(running, folder);
            // Whether this store already reported the copy. After the quit case, the next start
            // may be the one to report it.
            told = running.takeSetAsideNotice().has_value();
        }

        HistoryStore fresh{folder, [this] { return now; }};
        // The fresh store must find all five ids, a history.json that decodes to the same list,
        // and exactly one copy.
        const QList<TranscriptRecord> history = runTask(fresh.loadRecords());
        // Told by the store that set it aside, or, after the quit, by the
        // next start.
        EXPECT_TRUE(told || fresh.takeSetAsideNotice().has_value());
        EXPECT_EQ(fresh.takeSetAsideNotice(), std::nullopt) << "told once";
        QSet<QUuid> kept;
        for (const TranscriptRecord &back : history)
            kept.insert(back.id);
        EXPECT_EQ(kept, ids);
        EXPECT_EQ(
            HistoryFileCodec::decode(readFile(folder + QStringLiteral("/history.json"))).records,
            history);
        const QStringList copies = copiesIn(folder);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(folder + u'/' + copies[0]), fragment) << "the copy is what was damaged";
    }
}

// Another program (a sync tool, a restore) rewrites history.json in place
// and is a third of the way through when a dictation is filed: its half
// file is not set aside, where it would go on writing into the copy. The
// record waits in the journal; once the program is done, the next filing
// folds both.
TEST_F(HistoryStoreTest, AFilingWhileAnotherProgramRewritesTheHistoryLeavesItToThatProgram) {
    // One record with text and one failed record without, both loaded so history.json holds them.
    runTask(store.append(record(QUuid::createUuid(), now.addSecs(-300), QStringLiteral("甲"))));
    TranscriptRecord failed = record(QUuid::createUuid(), now.addSecs(-200), QString());
    failed.status = TranscriptRecordStatus::failed;
    runTask(store.append(failed));
    const QList<TranscriptRecord> loaded = runTask(store.loadRecords());

    // The other program's version: the same two plus a record this store has never seen.
    QList<TranscriptRecord> theirs = loaded;
    theirs.append(record(QUuid::createUuid(), now.addSecs(-250), QStringLiteral("别处的")));
    const QByteArray whole = HistoryFileCodec::encode(theirs);
    const QString historyFile = data(QStringLiteral("history.json"));
    QFile writer(historyFile);
    // Truncate empties history.json at once, and Unbuffered sends each write straight to the file,
    // so a reader sees exactly the first third.
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    ASSERT_EQ(writer.write(whole.left(whole.size() / 3)), whole.size() / 3);

    const TranscriptRecord second = record(QUuid::createUuid(), now, QStringLiteral("乙"));
    // The filing meets a half-written file. It returns the two records it held plus the new one,
    // and neither writes history.json nor sets it aside.
    EXPECT_EQ(runTask(store.append(second)).size(), 3);
    EXPECT_EQ(readFile(historyFile), whole.left(whole.size() / 3)) << "left to its writer";
    EXPECT_EQ(QDir(data()).entryList({QStringLiteral("history.json.*")}, QDir::Files),
              QStringList());
    EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt);

    // The other program finishes its file.
    writer.write(whole.mid(whole.size() / 3));
    writer.close();
    const TranscriptRecord third = record(QUuid::createUuid(), now, QStringLiteral("丙"));
    // This filing brings together the record left waiting, the finished file and the new record.
    const QList<TranscriptRecord> history = runTask(store.append(third));
    QSet<QString> texts;
    for (const TranscriptRecord &back : history)
        texts.insert(back.transcript + (back.status == TranscriptRecordStatus::failed
                                            ? QStringLiteral("(failed)")
                                            : QString()));
    EXPECT_EQ(texts, (QSet<QString>{QStringLiteral("甲"), QStringLiteral("(failed)"),
                                    QStringLiteral("别处的"), QStringLiteral("乙"),
                                    QStringLiteral("丙")}));
    // history.json holds exactly the returned list, and a new store reads the same.
    EXPECT_EQ(HistoryFileCodec::decode(readFile(historyFile)).records, history);
    HistoryStore fresh{std::nullopt, [this] { return now; }};
    EXPECT_EQ(runTask(fresh.loadRecords()), history);
    EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt);
}

TEST_F(HistoryStoreTest, ADamagedHistoryIsSetAsideAndRebuiltAndOneThatCannotBeReadIsLeftAlone) {
    const TranscriptRecord first =
        record(QUuid::createUuid(), now.addSecs(-60), QStringLiteral("甲"));
    runTask(store.append(first));
    const QString historyFile = data(QStringLiteral("history.json"));
    // Halves history.json in place and returns what is left, which a set-aside copy must hold byte
    // for byte.
    const auto truncate = [&] {
        const QByteArray whole = readFile(historyFile);
        writeFile(historyFile, whole.left(whole.size() / 2));
        return whole.left(whole.size() / 2);
    };
    // Copies listed in name order.
    const auto setAside = [&] {
        return QDir(data()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files,
                                      QDir::Name);
    };
    // A name taken already, by an older damaged copy.
    const QString taken = QStringLiteral("history.json.unreadable-20261207T080000Z");
    writeFile(data(taken), "older");

    // A load: the damaged file is kept under a name of its own, the
    // transcript files rebuild the history, and the rebuilt one is saved.
    const QByteArray damaged = truncate();
    // The load finds the damage, rebuilds from the transcript file and saves the rebuilt history.
    const auto loaded = runTask(store.loadRecords());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].id, first.id);
    EXPECT_EQ(HistoryFileCodec::decode(readFile(historyFile)).records, loaded);
    // The taken name gets -2 added, and the older copy is not overwritten.
    ASSERT_EQ(setAside(), (QStringList{taken, taken + QStringLiteral("-2")}));
    EXPECT_EQ(readFile(data(taken)), QByteArray("older"));
    EXPECT_EQ(readFile(data(taken + QStringLiteral("-2"))), damaged);
    const std::optional<QString> notice = store.takeSetAsideNotice();
    ASSERT_TRUE(notice.has_value());
    // The notice ends with a full-width colon and the copy's name.
    EXPECT_TRUE(notice->endsWith(u'：' + taken + QStringLiteral("-2"))) << notice->toStdString();
    EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt) << "told once";

    // An append that finds the damage records its record as any other.
    truncate();
    const TranscriptRecord fresh = record(QUuid::createUuid(), now, QStringLiteral("新的"));
    // An append that meets the damage keeps the rebuilt record and adds its own, and makes a third
    // copy.
    const auto appended = runTask(store.append(fresh));
    ASSERT_EQ(appended.size(), 2);
    EXPECT_EQ(runTask(store.loadRecords()), appended);
    EXPECT_EQ(setAside().size(), 3);
    EXPECT_TRUE(store.takeSetAsideNotice().has_value());

    // A file that cannot be read fails the load, and stays where it is.
    QFile::remove(historyFile);
    // history.json as a folder cannot be read. The load throws readFailed instead of loading
    // empty, the append throws too, and no copy or notice follows.
    ASSERT_TRUE(QDir().mkpath(historyFile));
    try {
        runTask(store.loadRecords());
        FAIL() << "a history that cannot be read must not load as empty";
    } catch (const HistoryStoreError &error) {
        EXPECT_EQ(error.kind(), HistoryStoreError::Kind::readFailed);
    }
    EXPECT_THROW(runTask(store.append(fresh)), HistoryStoreError);
    EXPECT_TRUE(QFileInfo(historyFile).isDir());
    EXPECT_EQ(setAside().size(), 3);
    EXPECT_EQ(store.takeSetAsideNotice(), std::nullopt);

    // Nor does one that cannot even be looked at, behind a folder that
    // refuses to be searched (a loop of links here): it is no missing file
    // for the transcripts to stand in for, nor one a clearing may replace.
    ASSERT_TRUE(QDir(historyFile).removeRecursively());
    // A link that points to itself, with history.json linked through it, so resolving the path
    // fails instead of finding no file.
    const QString loop = data(QStringLiteral("loop"));
    ASSERT_TRUE(QFile::link(loop, loop));
    ASSERT_TRUE(QFile::link(loop + QStringLiteral("/history.json"), historyFile));
    EXPECT_THROW(runTask(store.loadRecords()), HistoryStoreError);
    // A clearing must not replace it either, and the link stays in place.
    EXPECT_THROW(runTask(store.clearAllRecords()), HistoryStoreError);
    EXPECT_TRUE(QFileInfo(historyFile).isSymLink());
}

// One record of three damaged in history.json (a byte that is no UTF-8):
// the others are kept, the damaged one comes back from its transcript
// file, and the user learns how many could not be read.
TEST_F(HistoryStoreTest, ARecordThatDoesNotDecodeCostsThatRecordAlone) {
    // The failed record has no text, so history.json is its only copy. The other two also have
    // transcript files.
    TranscriptRecord failed = record(QUuid::createUuid(), now.addSecs(-300), QString());
    failed.status = TranscriptRecordStatus::failed;
    failed.note = QStringLiteral("本次未产出可用文本");
    const TranscriptRecord kept =
        record(QUuid::createUuid(), now.addSecs(-200), QStringLiteral("甲"));
    const TranscriptRecord damaged =
        record(QUuid::createUuid(), now.addSecs(-100), QStringLiteral("乙坏"));
    for (const TranscriptRecord &each : {failed, kept, damaged})
        runTask(store.append(each));
    // The load leaves all three in history.json.
    runTask(store.loadRecords());
    const QString historyFile = data(QStringLiteral("history.json"));
    QByteArray bytes = readFile(historyFile);
    ASSERT_TRUE(bytes.contains("乙坏"));
    // The damaged record's text now holds a byte that is no UTF-8.
    bytes.replace("乙坏", "乙\xff");
    writeFile(historyFile, bytes);
    // Marked as changed a minute ago, so the next store deals with the file at once and does not
    // wait for its writer.
    leftAlone(historyFile);

    HistoryStore next{std::nullopt, [this] { return now; }};
    const QList<TranscriptRecord> history = runTask(next.loadRecords());
    QSet<QUuid> ids;
    for (const TranscriptRecord &each : history)
        ids.insert(each.id);
    // All three come back: two from history.json and the damaged one from its transcript file.
    EXPECT_EQ(ids, (QSet<QUuid>{failed.id, kept.id, damaged.id}));
    // The rewritten history.json decodes with no problem.
    EXPECT_TRUE(HistoryFileCodec::decode(readFile(historyFile)).problem.isEmpty());
    const QStringList copies =
        QDir(data()).entryList({QStringLiteral("history.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The copy holds the damaged bytes exactly.
    EXPECT_EQ(readFile(data(copies[0])), bytes);
    const std::optional<QString> notice = next.takeSetAsideNotice();
    ASSERT_TRUE(notice.has_value());
    // The notice counts the one record that could not be read, and ends with the copy's name.
    EXPECT_TRUE(notice->contains(QStringLiteral("1 条"))) << notice->toStdString();
    EXPECT_TRUE(notice->endsWith(u'：' + copies[0])) << notice->toStdString();
}

TEST_F(HistoryStoreTest, ADamagedHistoryKeptElsewhereThroughALinkIsRebuiltWhereItIsKept) {
    const TranscriptRecord first =
        record(QUuid::createUuid(), now.addSecs(-60), QStringLiteral("甲"));
    runTask(store.append(first));
    const QString historyFile = data(QStringLiteral("history.json"));
    // history.json becomes a link to a damaged file in another folder.
    const QString synced = folders.dataHome() + QStringLiteral("/synced");
    const QString target = synced + QStringLiteral("/history.json");
    const QByteArray whole = readFile(historyFile);
    const QByteArray damaged = whole.left(whole.size() / 2);
    writeFile(target, damaged);
    ASSERT_TRUE(QFile::remove(historyFile));
    ASSERT_TRUE(QFile::link(target, historyFile));

    // The load rebuilds and writes through the link: the link stays, and the target holds the
    // records.
    const auto loaded = runTask(store.loadRecords());
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(QFileInfo(historyFile).isSymLink());
    EXPECT_EQ(HistoryFileCodec::decode(readFile(target)).records, loaded);
    // The copy is made beside the target, not beside the link, and named from `now`.
    const QString aside = QStringLiteral("history.json.unreadable-20261207T080000Z");
    EXPECT_EQ(testing::entriesOf(synced), (QStringList{QStringLiteral("history.json"), aside}));
    EXPECT_EQ(readFile(synced + u'/' + aside), damaged);
    const std::optional<QString> notice = store.takeSetAsideNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->endsWith(synced + u'/' + aside)) << notice->toStdString();

    // Clearing sets a damaged file aside the same way.
    now = now.addSecs(1);
    writeFile(target, "[");
    // Clearing a damaged target sets it aside the same way and writes an empty history into the
    // target. The link stays, and nothing is set aside beside it.
    runTask(store.clearAllRecords());
    EXPECT_TRUE(QFileInfo(historyFile).isSymLink());
    EXPECT_EQ(readFile(target), HistoryFileCodec::encode({}));
    EXPECT_EQ(testing::entriesOf(synced).size(), 3);
    EXPECT_TRUE(QDir(data()).entryList({QStringLiteral("history.json.*")}).isEmpty());
}

TEST_F(HistoryStoreTest, TheHistoryFileIsWhatTheGeneralJsonWriterWritesAndReadsBackWhole) {
    QList<TranscriptRecord> records;
    // Quotes, backslashes, brackets, a control character, a tab, a newline, an emoji with a
    // modifier and an accented letter, each of which needs care when written as JSON.
    const QString awkward =
        QStringLiteral("引号\" 反斜杠\\ 括号{}[] 控制\u0001\t换行\n👍🏽 é");
    // Zero, a fraction, a tiny and a huge value, a negative and a value with many digits.
    const double durations[] = {0, 75.4, 1e-7, 3, -2.5, 1e20, 123456789.125};
    // 1100 records dated 37 seconds apart going back. The optional fields and the status vary with
    // i, so every mix of them occurs.
    for (int i = 0; i < 1100; ++i) {
        TranscriptRecord value =
            record(QUuid::createUuid(), now.addSecs(-i * 37), awkward + QString::number(i));
        value.duration = durations[i % 7];
        if (i % 2)
            value.rawTranscript = QStringLiteral("原始 ") + awkward;
        if (i % 3)
            value.note = QStringLiteral("备注");
        if (i % 5)
            value.audioFileName = QStringLiteral("A.m4a");
        value.status = static_cast<TranscriptRecordStatus>(i % 3);
        records.append(value);
    }
    runTask(store.saveRecords(records));

    QJsonArray expected;
    // mergeRecordGroups on the one group gives the order in which the store writes.
    for (const TranscriptRecord &value : HistoryStore::mergeRecordGroups({records}))
        expected.append(value.toJson());
    // The first record also carries the write's generation, a key that
    // readers of the record's form pass over.
    const QByteArray written = readFile(data(QStringLiteral("history.json")));
    const std::optional<qint64> generation = HistoryFileCodec::decode(written).generation;
    ASSERT_TRUE(generation.has_value());
    QJsonObject first = expected[0].toObject();
    // Added to the first record only, written as a string.
    first[QLatin1String(HistoryFileCodec::generationKey)] = QString::number(*generation);
    expected[0] = first;
    // The store's file must equal the general writer's pretty output byte for byte.
    EXPECT_EQ(written, json::pretty(expected));
    // And each element read with fromJson equals the merged record at the same place.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(TranscriptRecord::fromJson(expected[i].toObject()),
                  HistoryStore::mergeRecordGroups({records})[i]);
    }

    // Written any other way (compact, other spacing) it reads the same.
    writeFile(data(QStringLiteral("history.json")), " \r\n" + json::compact(expected) + "\n\t");
    const auto loaded = runTask(store.loadRecords());
    ASSERT_EQ(loaded.size(), records.size());
    EXPECT_EQ(loaded, HistoryStore::mergeRecordGroups({records}));

    TranscriptRecord broken = record(QUuid::createUuid(), now, QStringLiteral("x"));
    // NaN has no JSON form. The store must still write a file that loads, and the duration reads
    // back as 0.
    broken.duration = std::numeric_limits<double>::quiet_NaN();
    runTask(store.saveRecords({broken}));
    const auto reloaded = runTask(store.loadRecords());
    ASSERT_EQ(reloaded.size(), 1)
        << "a duration that is not a number must not make the history unreadable";
    EXPECT_EQ(reloaded[0].duration, 0);
}

TEST(HistoryFileCodec, UnpairedSurrogatesInStoredTextsReadAsReplacementCharacters) {
    // Older versions and hand edits can leave "\udc00" in history.json;
    // such a record must read back from the file the store writes for it.
    const QByteArray element = R"({"id":"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6",)"
                               R"("createdAt":"2026-03-01T08:30:00Z","duration":0,)"
                               R"("transcript":"\udc00 ok","note":"a\ud800"})";
    // Both readers: the general parser, and the per-record one for the
    // layout the store writes.
    for (const QByteArray &text :
         {QByteArray("[" + element + "]"), QByteArray("[\n    " + element + "\n]\n")}) {
        // In both layouts, decoding reports no problem, each unpaired surrogate becomes U+FFFD,
        // and encoding and decoding the result gives the same records.
        const HistoryFileCodec::Decoded decoded = HistoryFileCodec::decode(text);
        ASSERT_TRUE(decoded.problem.isEmpty()) << decoded.problem.toStdString();
        ASSERT_EQ(decoded.records.size(), 1);
        EXPECT_EQ(decoded.records[0].transcript, QStringLiteral("\uFFFD ok"));
        EXPECT_EQ(decoded.records[0].note, QStringLiteral("a\uFFFD"));
        EXPECT_EQ(HistoryFileCodec::decode(HistoryFileCodec::encode(decoded.records)).records,
                  decoded.records);
    }
}

TEST(HistoryFileCodec, EachRecordReadsAsTheGeneralJsonReaderReadsIt) {
    // The store's own layout is read straight into the records; what it
    // makes of each element must be what the general reader makes of it,
    // whatever another writer or a hand edit put there.
    const QByteArray head = R"("id":"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6",)"
                            R"("createdAt":"2026-03-01T08:30:00Z",)";
    // Escapes, negative zero, exponents, null, unknown and duplicate keys, a quoted and a
    // leading-zero number, a number out of range, an unknown status, a missing transcript, raw
    // control and non-UTF-8 bytes, broken escapes, a bad id or time, and texts holding U+FEFF.
    const QByteArray elements[] = {
        head +
            R"("duration":12.5,"transcript":"好 \" \\ \/ \b\f\n\r\t \u00e9\u4f60 \u0000 👍🏽")",
        head + R"("duration":-0,"transcript":"x","status":"warning","note":"")",
        head + R"("duration":1E+2,"transcript":"x","rawTranscript":"y","audioFileName":"a.m4a",)"
               R"("transcriptFileName":"b.txt","status":"failed")",
        head + R"("duration":0.5e-3,"transcript":"\ud83d\ude00 \udc00")",
        head + R"("duration":3,"transcript":"x","note":null)",
        head + R"("duration":3,"transcript":"x","later":{"a":[1]})",
        head + R"("duration":3,"transcript":"x","transcript":"y")",
        head + R"("duration":"3","transcript":"x")",
        head + R"("duration":03,"transcript":"x")",
        head + R"("duration":1e999,"transcript":"x")",
        head + R"("duration":3,"transcript":"x","status":"later")",
        head + R"("duration":3)",
        head + "\"duration\":3,\"transcript\":\"\x01\"",
        head + "\"duration\":3,\"transcript\":\"\xff\"",
        head + R"("duration":3,"transcript":"\x")",
        head + R"("duration":3,"transcript":"\u12")",
        R"("id":"not an id","createdAt":"2026-03-01T08:30:00Z","duration":3,"transcript":"x")",
        R"("id":"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6","createdAt":"2026-03-01","duration":3,)"
        R"("transcript":"x")",
        // Ids, times and statuses are read as bytes while they are short
        // plain ASCII; escaped, long or wider ones as any other text.
        R"("id":"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F\u0036","createdAt":"2026-03-01T08:30:00\u005a",)"
        R"("duration":3,"transcript":"x","status":"fail\u0065d")",
        head + R"("duration":3,"transcript":"x","status":"完成")",
        head + R"("duration":3,"transcript":"x","status":")" + QByteArray(70, 'f') + "\"",
        R"("id":"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6","createdAt":"2026-03-01T08:30:00Z",)"
        R"("createdAt":"2026-03-01T08:30:00Z","duration":3,"transcript":"x")",
        "\"id\":\"6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6\x01\","
        "\"createdAt\":\"2026-03-01T08:30:00Z\",\"duration\":3,\"transcript\":\"x\"",
        // A text that begins with U+FEFF, as the store writes it (raw),
        // escaped, in the middle; the same read by the general reader (a
        // null is no shape the store writes).
        head + "\"duration\":3,\"transcript\":\"\xEF\xBB\xBF开头\",\"note\":\"\xEF\xBB\xBF\","
               "\"rawTranscript\":\"中\xEF\xBB\xBF间\"",
        head + "\"duration\":3,\"transcript\":\"\xEF\xBB\xBF开头\",\"note\":null",
        head + R"("duration":3,"transcript":"\ufeff开头","note":"\uFEFF")",
    };
    QList<QByteArray> readable;
    QList<TranscriptRecord> expectedRecords;
    for (const QByteArray &fields : elements) {
        // Wrapped in the store's own indentation, so the per-record reader is the one that decodes
        // it.
        const QByteArray element = "{\n        " + fields + "\n    }";
        const auto object = json::parseObject(element);
        // The general reader's verdict: parse as an object, then fromJson. Either step may reject
        // the element.
        const auto expected = object ? TranscriptRecord::fromJson(*object) : std::nullopt;
        const HistoryFileCodec::Decoded decoded =
            HistoryFileCodec::decode("[\n    " + element + "\n]\n");
        // The codec must reject exactly the elements the general reader rejects, and agree on the
        // record when both accept it.
        EXPECT_EQ(decoded.problem.isEmpty(), expected.has_value()) << fields.toStdString();
        if (expected && decoded.records.size() == 1) {
            EXPECT_EQ(decoded.records[0], *expected) << fields.toStdString();
        }
        if (expected) {
            readable.append(element);
            expectedRecords.append(*expected);
        }
    }
    // Not only the same: what was written. A leading U+FEFF is a letter of
    // the text, not a mark of its encoding.
    for (const QByteArray &tail : {QByteArray(), QByteArray(R"(,"note":null)")}) {
        const HistoryFileCodec::Decoded decoded = HistoryFileCodec::decode(
            "[{" + head + "\"duration\":3,\"transcript\":\"\xEF\xBB\xBF开头\"" + tail + "}]");
        ASSERT_EQ(decoded.records.size(), 1) << tail.constData();
        EXPECT_EQ(decoded.records[0].transcript, QStringLiteral("\uFEFF开头")) << tail.constData();
    }

    // Many at once, as a long history is read (in runs whose texts share
    // their allocations): each the same, whatever its neighbours are.
    QList<QByteArray> many;
    QList<TranscriptRecord> manyExpected;
    // The readable elements repeated until there are at least 300, read as one array. The records
    // must come back in order.
    while (many.size() < 300) {
        many += readable;
        manyExpected += expectedRecords;
    }
    const HistoryFileCodec::Decoded decoded =
        HistoryFileCodec::decode("[\n    " + many.join(",\n    ") + "\n]\n");
    EXPECT_TRUE(decoded.problem.isEmpty()) << decoded.problem.toStdString();
    EXPECT_EQ(decoded.records, manyExpected);
}

TEST(HistoryFileCodec, EveryMalformedShapeIsReportedWithItsPlace) {
    const QUuid id = QUuid::createUuid();
    const QByteArray valid =
        json::compact(record(id, utc(2026, 3, 1, 8, 0, 0), QStringLiteral("好")).toJson());
    // The records that read are kept, whichever reader reads them: an
    // element that does not read costs itself alone; a text that is no
    // array of elements, all of them.
    struct Case {
        QByteArray contents;
        const char *problem;
        qsizetype records;
        qsizetype unreadable;
    };
    // Valid JSON whose id is no UUID, so it parses as an object but is no record.
    const QByteArray bad = "{\"id\":\"x\"}";
    // A text that is not one array of elements (a trailing comma, trailing text, a broken object)
    // loses all its records. An element that does not read costs itself alone, and the problem
    // names its position, or the first position and the count when several fail. With 199 good
    // elements, then a bad one, then a good one, 200 records read and element 200 is named.
    const Case cases[] = {
        {"{}", "不是 JSON 数组", 0, 0},
        {"[" + valid + ",]", "不是 JSON 数组", 0, 0},
        {"[" + valid + "] x", "不是 JSON 数组", 0, 0},
        {"[" + valid + ",5]", "第 2 条记录无法解析", 1, 1},
        {"[" + valid + ",{\"id\":1]", "不是 JSON 数组", 0, 0},
        {"[" + valid + ",{\"id\":\"}\"}]", "第 2 条记录无法解析", 1, 1},
        {"[" + valid + "," + valid.left(valid.size() - 1) + "]}]", "不是 JSON 数组", 0, 0},
        {"[" + valid + "," + bad + "]", "第 2 条记录无法解析", 1, 1},
        {"[" + QByteArray(valid + ",").repeated(199) + bad + "," + valid + "]",
         "第 200 条记录无法解析", 200, 1},
        {"[" + bad + "," + valid + "," + bad + ",null," + valid + "]", "第 1 条等 3 条记录无法解析",
         2, 3},
        {"[" + bad + "," + valid + "," + bad + "," + valid + "]", "第 1 条等 2 条记录无法解析", 2,
         2},
    };
    const QTemporaryDir folder;
    // A fixed path, rewritten for each case.
    const QString path = folder.filePath(QStringLiteral("history.json"));
    for (const Case &each : cases) {
        SCOPED_TRACE(each.contents.left(300).constData());
        const HistoryFileCodec::Decoded decoded = HistoryFileCodec::decode(each.contents);
        EXPECT_EQ(decoded.problem, QString::fromUtf8(each.problem));
        EXPECT_EQ(decoded.records.size(), each.records);
        EXPECT_EQ(decoded.unreadableRecords, each.unreadable);
        for (const TranscriptRecord &read : decoded.records)
            EXPECT_EQ(read.id, id);
        // Read from the file as it comes in pieces, the same.
        writeFile(path, each.contents);
        // readHistory reads the file in pieces, and must report the same problem and records as
        // decoding the whole text.
        const HistoryFileCodec::Decoded inPieces = HistoryFiles::readHistory(path);
        EXPECT_EQ(inPieces.problem, decoded.problem);
        EXPECT_EQ(inPieces.records, decoded.records);
    }
}

TEST(HistoryFileCodec, AHistoryReadInPiecesIsTheHistoryReadWhole) {
    // Pieces end anywhere: inside a text, on a backslash or the quote after
    // it, between elements, before the closing bracket.
    QList<TranscriptRecord> records;
    // 150 records whose texts hold quotes, backslashes, newlines and zero to six extra characters.
    // Every third note is a single backslash, so a piece can end right after it.
    for (int i = 0; i < 150; ++i) {
        TranscriptRecord entry = record(QUuid::createUuid(), utc(2026, 3, 1, 8, 0, i % 60),
                                        QStringLiteral("第%1条 \"引号\" \\ 反斜杠\n换行 ").arg(i) +
                                            QString(i % 7, u'好'));
        if (i % 3 == 0)
            entry.note = QStringLiteral("\\");
        records.append(entry);
    }
    const QByteArray text = HistoryFileCodec::encode(records);
    // Piece sizes from one byte to the whole text.
    for (const qsizetype pieceSize :
         {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(1000), text.size()}) {
        // The run with pieces of 7 builds the reader with the text's length, the others with 0.
        HistoryFileCodec::Reader reader(pieceSize == 7 ? text.size() : 0);
        // As a file is read: what a piece cut off comes again with the next.
        qsizetype held = 0;
        for (qsizetype at = 0; at < text.size(); at += pieceSize) {
            // Each window starts `held` bytes back, at what the previous feed left, and adds the
            // next piece. With pieces of 3, if a feed uses 1 of 3 bytes, the next window is those
            // 2 bytes plus 3 new ones.
            const QByteArrayView window = QByteArrayView(text).sliced(at - held).first(
                held + std::min(pieceSize, text.size() - at));
            // feed returns how many bytes it used, or nothing when it fails.
            const std::optional<qsizetype> consumed = reader.feed(window);
            ASSERT_TRUE(consumed) << pieceSize;
            held = window.size() - *consumed;
        }
        // What is still held goes to finish, which returns the decoded history.
        const auto decoded = reader.finish(QByteArrayView(text).last(held));
        ASSERT_TRUE(decoded) << pieceSize;
        EXPECT_TRUE(decoded->problem.isEmpty()) << pieceSize;
        EXPECT_EQ(decoded->records, records) << pieceSize;
    }
    // Cut short anywhere, it is no history of this layout.
    for (const qsizetype end : {qsizetype(0), qsizetype(1), text.size() / 2, text.size() - 2}) {
        HistoryFileCodec::Reader reader;
        const std::optional<qsizetype> consumed = reader.feed(text.first(end));
        ASSERT_TRUE(consumed || end == 0) << end;
        EXPECT_FALSE(reader.finish(text.first(end).sliced(consumed.value_or(end)))) << end;
    }
}

TEST_F(HistoryStoreTest, ClearingEmptiesBothFolders) {
    runTask(store.append(record(QUuid::createUuid(), now, QStringLiteral("x"))));
    // A hidden file and a nested folder, which must go as well.
    writeFile(data(QStringLiteral("recordings/.hidden.m4a")), "x");
    writeFile(data(QStringLiteral("recordings/nested/deep.m4a")), "x");
    runTask(store.clearAllRecords());
    // The cleared history is an empty array in the store's layout.
    EXPECT_EQ(readFile(data(QStringLiteral("history.json"))), QByteArray("[\n]\n"));
    for (const QString &folder : {QStringLiteral("recordings"), QStringLiteral("transcripts")}) {
        EXPECT_TRUE(QFileInfo(data(folder)).isDir());
        EXPECT_TRUE(QDir(data(folder))
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
    EXPECT_TRUE(runTask(store.loadRecords()).isEmpty());
}

TEST_F(HistoryStoreTest, ClearingLeavesHeldRecordingsUntilTheRecordNamingThemIsSaved) {
    // A recording whose name matches no stored record.
    const QString running = QStringLiteral("0F6A6A4C-0000-4000-8000-00000000000A.m4a");
    writeFile(data(QStringLiteral("recordings/") + running), "x");
    writeFile(data(QStringLiteral("recordings/OLD.m4a")), "x");
    // Two holds on the same name. The recording is spared while either is kept.
    std::shared_ptr<RecordingHold> hold = store.holdRecording(running);
    std::shared_ptr<RecordingHold> secondHold = store.holdRecording(running);
    // A deletion spares it too: a retry of the deleted record still uses it.
    TranscriptRecord retried = record(QUuid::createUuid(), now.addSecs(-60), QStringLiteral("旧"));
    retried.audioFileName = running;
    runTask(store.append(retried));
    // Deleting the only record that names it keeps the held recording.
    EXPECT_TRUE(runTask(store.deleteRecord(retried.id)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("recordings/") + running)));
    // Clearing removes unheld recordings such as OLD.m4a and spares the held one.
    runTask(store.clearAllRecords());
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("recordings/") + running)));
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("recordings/OLD.m4a"))));
    // Letting one hold go is not enough while the other is still out.
    secondHold.reset();
    runTask(store.clearAllRecords());
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("recordings/") + running)))
        << "one hold is still out";

    // The append lets its hold go once the record is saved, so a clearing
    // queued right behind it takes the recording with the record.
    TranscriptRecord dictation = record(QUuid::createUuid(), now, QStringLiteral("x"));
    dictation.audioFileName = running;
    // The last hold is handed to the append, and a clearing is requested right behind it.
    QCoro::Task<QList<TranscriptRecord>> appended = store.append(dictation, std::move(hold));
    QCoro::Task<void> cleared = store.clearAllRecords();
    // The append finishes with its record. The clearing then removes both the record and the
    // recording, since the append let the hold go once the record was saved.
    EXPECT_EQ(runTask(std::move(appended)).size(), 1);
    runTask(std::move(cleared));
    EXPECT_TRUE(runTask(store.loadRecords()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("recordings/") + running)));
}

} // namespace
} // namespace tovalit
