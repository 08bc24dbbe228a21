// A run that ends mid-dictation without filing it (a crash, a power loss,
// a session end that kills the process): the next start files what it left
// in the recordings folder, with the words heard so far, as a failed record
// the user can retry from its recording, and says so once.

#include "support/uuid_text.h"
#include "tests/state/meeting_view_model_harness.h"
#include "tests/support/file_contents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tovalit {
namespace {

using namespace testing;

const QString oneLeftNotice =
    QStringLiteral("Tovalit 上次意外退出，1 段未完成的录音已存入历史记录，可使用归档录音重试");

class UnfinishedRecordingTest : public MeetingViewModelTest {
protected:
    ~UnfinishedRecordingTest() override {
        historyPause.resume();
        viewModel.reset();
        endedRuns.clear();
    }

    // The process ends where it is, and a new one starts on the same data
    // folder. What the run had queued for the history's worker lands
    // first, as it would have before the end; nothing of the run's own
    // clean-up happens: its controller is kept, never told.
    void endRunAndStartAgain() {
        runTask(history.loadRecords());
        startAgainOn(dataFolder());
    }

    // The next run, on `folder`; its history worker stops where the test
    // armed historyPause, as the first run's does.
    void startAgainOn(const QString &folder, bool load = true) {
        endedRuns.push_back(std::move(viewModel));
        if (nextRunHistory)
            endedHistories.push_back(std::move(nextRunHistory));
        nextRunHistory = std::make_unique<HistoryStore>(folder, [this] {
            historyPause.here();
            return QDateTime::currentDateTimeUtc();
        });
        nextRunHistory->setBetweenTranscriptAndRecord([this] { historyPause.here(); });
        adjustDependencies = [this](TranscriberViewModel::Dependencies &d) {
            d.historyStore = nextRunHistory.get();
        };
        makeViewModel();
        if (load)
            runTask(viewModel->loadHistory());
    }

    // The process is killed where it is: what it had written to the data
    // folder so far is what the next start finds (a copy of the folder,
    // while the run's history worker waits where the test paused it). The
    // next run starts on that copy.
    void killRunAndStartAgain(const QString &runFolder) {
        const QString killedFolder = scratch.path() + QStringLiteral("/killed-%1").arg(++kills);
        copyFolder(runFolder, killedFolder);
        startAgainOn(killedFolder);
    }

    static void copyFolder(const QString &from, const QString &to) {
        QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        ASSERT_TRUE(QDir().mkpath(to));
        while (entries.hasNext()) {
            const QString path = entries.next();
            const QString copy = to + u'/' + QDir(from).relativeFilePath(path);
            if (entries.fileInfo().isDir())
                ASSERT_TRUE(QDir().mkpath(copy)) << copy.toStdString();
            else
                ASSERT_TRUE(QFile::copy(path, copy)) << copy.toStdString();
        }
    }

    // A dictation is delivered and filed; the process is killed once its
    // transcript file is written, before history.json, and starts again.
    void killBetweenTheTranscriptAndTheHistoryFiles(bool keepRecordings) {
        defaultTranscriberScript.finishText = QStringLiteral("明天上午十点评审代码");
        formatterAnswers.fallback = QStringLiteral("明天上午十点评审代码。");
        store->setKeepAudioFiles(keepRecordings);
        makeViewModel();
        startRecording();
        feedSeconds(2.2);
        time.advance(2.0);
        // The append has written the transcript file and reads the history.
        historyPause.arm();
        QCoro::Task<void> stopping = viewModel->toggleRecording();
        ASSERT_TRUE(waitUntil([&] { return historyPause.reached(); }, "the history's append"));
        ASSERT_EQ(entriesOf(dataFolder() + QStringLiteral("/transcripts")).size(), 1);
        ASSERT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/history.json")));
        killRunAndStartAgain(dataFolder());
        historyPause.resume();
    }

    QString recordingPath(const TranscriptRecord &record) const {
        return QDir(nextRunHistory->recordingsDirectoryNow())
            .filePath(record.audioFileName.value_or(QString()));
    }

    QTemporaryDir scratch;
    int kills = 0;
    std::vector<std::unique_ptr<HistoryStore>> endedHistories;
    std::unique_ptr<HistoryStore> nextRunHistory;
    std::vector<std::unique_ptr<TranscriberViewModel>> endedRuns;
};

TEST_F(UnfinishedRecordingTest, ARecordingCutOffMidDictationIsFiledWithTheWordsHeardSoFar) {
    makeViewModel();
    startRecording();
    feedSeconds(3.2);
    speak(QStringLiteral("明天下午"));
    time.advance(0.5);
    speak(QStringLiteral("明天下午三点"));
    ASSERT_EQ(viewModel->recordingState(), RecordingState::recording());
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(record.transcript, QStringLiteral("明天下午"))
        << "the words kept last; the next ones came within the same two seconds";
    EXPECT_EQ(record.note,
              QStringLiteral("Tovalit 意外退出，本次转写尚未完成，可使用归档录音重试"));
    EXPECT_TRUE(record.canRetry());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
    EXPECT_GT(record.duration, 2.0) << "the audio the file holds";
    EXPECT_LE(record.duration, 3.3);
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_EQ(viewModel->appToast()->message, oneLeftNotice);
    EXPECT_EQ(runTask(nextRunHistory->loadRecords()).size(), 1) << "and it is in the history file";

    // Filed once: the start after that has nothing left to file or say.
    viewModel.reset();
    makeViewModel();
    runTask(viewModel->loadHistory());
    EXPECT_EQ(viewModel->records().size(), 1);
    EXPECT_FALSE(viewModel->appToast().has_value());
}

TEST_F(UnfinishedRecordingTest, TheRecognisedTextIsKeptWhileTheFormatterIsAwaited) {
    defaultTranscriberScript.finishText = QStringLiteral("明天下午三点开会");
    formatterAnswers.fallback = QStringLiteral("明天下午三点开会。");
    formatterAnswers.gate = std::make_shared<Gate>();
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    time.advance(2.0);
    QCoro::Task<void> stopping = viewModel->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return !formatterCalls.empty(); }, "the formatting request"));
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(record.transcript, QStringLiteral("明天下午三点开会"));
    EXPECT_TRUE(record.canRetry());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_EQ(viewModel->appToast()->message, oneLeftNotice);
}

TEST_F(UnfinishedRecordingTest, AMeetingCutOffIsFiledAsAnUnfinishedMeeting) {
    formatterAnswers.fallback =
        stageAnswer(QStringLiteral("议程"), {QStringLiteral("开场 => 介绍")});
    makeViewModel();
    enterMeeting(QStringLiteral("第一项议程是预算"));
    feedSeconds(3.0);
    speak(QStringLiteral("第一项议程是预算，第二项是招聘"));
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(record.transcript, QStringLiteral("第一项议程是预算，第二项是招聘"));
    EXPECT_EQ(record.note,
              QStringLiteral("Tovalit 意外退出，本次会议纪要尚未完成，可使用归档录音重试"));
    EXPECT_TRUE(record.canRetry());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
}

TEST_F(UnfinishedRecordingTest, AMeetingCutOffBeforeAnyNewWordsIsStillFiledAsAMeeting) {
    formatterAnswers.fallback =
        stageAnswer(QStringLiteral("议程"), {QStringLiteral("开场 => 介绍")});
    makeViewModel();
    enterMeeting(QStringLiteral("第一项议程是预算"));
    ASSERT_TRUE(viewModel->hasEnteredMeetingMode());
    feedSeconds(3.0);
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(record.transcript, QStringLiteral("第一项议程是预算"));
    EXPECT_EQ(record.note,
              QStringLiteral("Tovalit 意外退出，本次会议纪要尚未完成，可使用归档录音重试"));
    EXPECT_TRUE(record.canRetry());
}

TEST_F(UnfinishedRecordingTest, RecordingsOfARebuiltHistoryAreNotFiledAsCutOff) {
    defaultTranscriberScript.finishText = QStringLiteral("明天下午三点开会");
    formatterAnswers.fallback = QStringLiteral("明天下午三点开会。");
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    time.advance(2.0);
    runTask(viewModel->toggleRecording());
    ASSERT_EQ(viewModel->records().size(), 1);
    ASSERT_TRUE(viewModel->records().front().audioFileName.has_value());
    testing::writeFile(dataFolder() + QStringLiteral("/history.json"), "[{\"id\": ");
    endRunAndStartAgain();

    // Rebuilt from its transcript file, the record names its recording
    // again, which is no dictation cut off by a crash.
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_NE(lastRecord().status, TranscriptRecordStatus::failed);
    ASSERT_TRUE(lastRecord().audioFileName.has_value());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(lastRecord())));
    EXPECT_TRUE(!viewModel->appToast() || viewModel->appToast()->message != oneLeftNotice);
}

// A run that ends in the instant its recording began, before any audio
// reached the file and any word was heard, leaves nothing that could ever
// be filed: the next start clears its note and its file away, and the
// start after that meets neither.
TEST_F(UnfinishedRecordingTest, AnEmptyRecordingOfAnEndedRunIsClearedAwayOnce) {
    makeViewModel();
    startRecording();
    const QString notes = dataFolder() + QStringLiteral("/unfinished");
    runTask(history.loadRecords());
    ASSERT_EQ(recordingFiles().size(), 1);
    ASSERT_EQ(entriesOf(notes).size(), 1) << "the note of the recording's first moment";
    endRunAndStartAgain();

    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_TRUE(entriesOf(notes).isEmpty());

    viewModel.reset();
    makeViewModel();
    runTask(viewModel->loadHistory());
    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());
}

// The delivered dictation comes back from its transcript file, once: its
// crash note files nothing more.
TEST_F(UnfinishedRecordingTest,
       AKillBetweenTheTranscriptAndTheHistoryFilesLeavesOneRecordWithItsRecording) {
    killBetweenTheTranscriptAndTheHistoryFiles(true);
    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.transcript, QStringLiteral("明天上午十点评审代码。"));
    EXPECT_NE(record.status, TranscriptRecordStatus::failed);
    ASSERT_TRUE(record.audioFileName.has_value());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
    EXPECT_TRUE(!viewModel->appToast() || viewModel->appToast()->message != oneLeftNotice);
}

// As the stop would have left them had it finished: the record holds the
// words, and the recording the settings do not keep is gone, with its note,
// from the history that the next start reads too.
TEST_F(UnfinishedRecordingTest, AKillBetweenTheFilesLeavesNoRecordingTheSettingsDoNotKeep) {
    killBetweenTheTranscriptAndTheHistoryFiles(false);
    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.transcript, QStringLiteral("明天上午十点评审代码。"));
    EXPECT_NE(record.status, TranscriptRecordStatus::failed);
    EXPECT_FALSE(record.audioFileName.has_value());
    EXPECT_TRUE(entriesOf(nextRunHistory->recordingsDirectoryNow()).isEmpty());
    EXPECT_TRUE(entriesOf(QFileInfo(nextRunHistory->recordingsDirectoryNow()).path() +
                          QStringLiteral("/unfinished"))
                    .isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());

    viewModel.reset();
    makeViewModel();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_FALSE(lastRecord().audioFileName.has_value());
}

TEST_F(UnfinishedRecordingTest, ARecordingNotKeptIsDeletedOnlyOnceItsRecordIsSaved) {
    store->setKeepAudioFiles(false);
    fileAnswers.fallback = QStringLiteral("明天上午十点评审代码");
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天上午"));
    runTask(history.loadRecords());
    ASSERT_EQ(recordingFiles().size(), 1);
    const QString recording = recordingFiles().front();

    // The next start cannot save the record it files (its transcript file
    // cannot be written): the recording stays, with its note.
    const QString blocker = dataFolder() + QStringLiteral("/transcripts/") + recording.chopped(4) +
                            QStringLiteral(".txt");
    ASSERT_TRUE(QDir().mkpath(blocker));
    startAgainOn(dataFolder());
    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_EQ(recordingFiles(), QStringList{recording}) << "no record holds its words yet";

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    startAgainOn(dataFolder());
    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.transcript, QStringLiteral("明天上午十点评审代码"));
    EXPECT_FALSE(record.audioFileName.has_value()) << "the settings keep no recordings";
    EXPECT_TRUE(recordingFiles().isEmpty()) << "deleted once its record is saved";
}

// A run ended between deleting a recording the settings do not keep, its
// record saved, and dropping its note: the next start drops the note and
// files nothing twice.
TEST_F(UnfinishedRecordingTest, ANoteLeftAfterItsRecordingWasDeletedIsDroppedNotFiled) {
    store->setKeepAudioFiles(false);
    defaultTranscriberScript.finishText = QStringLiteral("明天上午十点评审代码");
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天上午十点评审代码"));
    const QString notes = dataFolder() + QStringLiteral("/unfinished");
    runTask(history.loadRecords());
    ASSERT_EQ(entriesOf(notes).size(), 1);
    const QString note = notes + u'/' + entriesOf(notes).front();
    QFile kept(note);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray noted = kept.readAll();
    kept.close();
    stopRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return viewModel->recordingState().is(RecordingState::Case::idle); }, "the stop"));
    runTask(history.loadRecords());
    ASSERT_TRUE(recordingFiles().isEmpty());
    ASSERT_TRUE(entriesOf(notes).isEmpty());
    QFile left(note);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(noted);
    left.close();

    startAgainOn(dataFolder());
    EXPECT_EQ(viewModel->records().size(), 1);
    EXPECT_TRUE(entriesOf(notes).isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());
}

TEST_F(UnfinishedRecordingTest, ARecordingNotKeptIsRecognisedBeforeItGoes) {
    store->setKeepAudioFiles(false);
    fileAnswers.fallback = QStringLiteral("明天上午十点评审代码");
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天上午"));
    endRunAndStartAgain();

    ASSERT_EQ(fileCalls.size(), 1u);
    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(QFileInfo(fileCalls[0].audioFile).fileName() + QString(),
              uuidtext::upper(record.id) + QStringLiteral(".m4a"));
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(record.transcript, QStringLiteral("明天上午十点评审代码"))
        << "the whole utterance, not the words the note lagged behind with";
    EXPECT_EQ(record.note,
              QStringLiteral("Tovalit 意外退出，本次转写尚未完成，文字已由录音重新识别"));
    EXPECT_FALSE(record.audioFileName.has_value());
    EXPECT_TRUE(recordingFiles().isEmpty()) << "the settings keep no recordings once filed";
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_EQ(viewModel->appToast()->message,
              QStringLiteral("Tovalit 上次意外退出，1 段未完成的录音已存入历史记录"));
}

TEST_F(UnfinishedRecordingTest, ARecordingNotKeptThatCannotBeRecognisedNowStaysToRetry) {
    store->setKeepAudioFiles(false);
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天上午"));
    // The next start has no speech configuration (no network, no sign-in).
    gateway->defaultSpeech.reset();
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.transcript, QStringLiteral("明天上午"));
    EXPECT_EQ(record.note,
              QStringLiteral("Tovalit 意外退出，本次转写尚未完成，可使用归档录音重试"));
    EXPECT_TRUE(record.canRetry());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_EQ(viewModel->appToast()->message, oneLeftNotice);

    // Kept until the user retries or deletes the record.
    viewModel.reset();
    makeViewModel();
    runTask(viewModel->loadHistory());
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
}

TEST_F(UnfinishedRecordingTest, ARunKilledBeforeItsFirstWordsIsFiledDatedAndNamedByItsRecording) {
    makeViewModel();
    const QDateTime startedAt = time.now();
    startRecording();
    feedSeconds(2.2);
    ASSERT_TRUE(viewModel->liveTranscript().isEmpty());
    time.advance(3600.0);
    endRunAndStartAgain();

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    EXPECT_TRUE(record.transcript.isEmpty());
    EXPECT_TRUE(record.canRetry());
    EXPECT_EQ(record.audioFileName, uuidtext::upper(record.id) + QStringLiteral(".m4a"));
    EXPECT_EQ(record.createdAt.toSecsSinceEpoch(), startedAt.toSecsSinceEpoch())
        << "when it was recorded, not when it was found";
}

TEST_F(UnfinishedRecordingTest, AFilingCutShortIsNotFiledTwice) {
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天下午三点"));
    runTask(history.loadRecords());
    // The next start is killed as it files the recording: its transcript
    // file is written, history.json not yet.
    startAgainOn(dataFolder(), false);
    historyPause.arm();
    QCoro::Task<void> loading = viewModel->loadHistory();
    ASSERT_TRUE(waitUntil([&] { return historyPause.reached(); }, "the filing's append"));
    ASSERT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/history.json")));
    killRunAndStartAgain(dataFolder());

    ASSERT_EQ(viewModel->records().size(), 1);
    const TranscriptRecord record = lastRecord();
    EXPECT_EQ(record.transcript, QStringLiteral("明天下午三点"));
    EXPECT_EQ(record.audioFileName, uuidtext::upper(record.id) + QStringLiteral(".m4a"));
    EXPECT_TRUE(QFileInfo::exists(recordingPath(record)));
    historyPause.resume();
}

TEST_F(UnfinishedRecordingTest, TheHistoryPagesRefreshNeverFilesTheRecordingThisRunHolds) {
    defaultTranscriberScript.finishText = QStringLiteral("明天下午三点开会");
    formatterAnswers.fallback = QStringLiteral("明天下午三点开会。");
    makeViewModel();
    startRecording();
    feedSeconds(2.2);
    speak(QStringLiteral("明天下午"));
    runTask(viewModel->loadHistory());
    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());

    time.advance(2.0);
    runTask(viewModel->toggleRecording());
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_EQ(lastRecord().transcript, QStringLiteral("明天下午三点开会。"));
    EXPECT_NE(lastRecord().status, TranscriptRecordStatus::failed);
}

} // namespace
} // namespace tovalit
