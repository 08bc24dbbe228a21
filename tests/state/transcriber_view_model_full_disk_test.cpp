// The disk under the data folder fills while a meeting runs: the recording
// panel says so while the user still speaks, the stop puts the minutes and
// the words on the clipboard when the history cannot take them and says
// where they are, and the next start files what it kept of them as unsaved,
// not as cut off by a crash.

#include "tests/state/meeting_view_model_harness.h"
#include "tests/support/file_contents.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_session.h"

#include <QDir>
#include <QFile>

namespace tovalit {
namespace {

using namespace testing;
using namespace Qt::StringLiterals;

const QString fullDiskWarning = u"磁盘空间已满，录音已停止保存；结束后文字仍会照常送达"_s;

class FullDiskTest : public MeetingViewModelTest {
protected:
    ~FullDiskTest() override {
        viewModel.reset();
        nextRunHistory.reset();
    }

    // The data folder on a small file system of its own.
    bool putDataFolderOnDisk() {
        QDir(dataFolder()).removeRecursively();
        return QFile::link(disk.path(), dataFolder());
    }
    // A start after this run has ended, on the same data folder.
    void startAgain() {
        runTask(history.loadRecords());
        viewModel.reset();
        nextRunHistory = std::make_unique<HistoryStore>(dataFolder());
        adjustDependencies = [this](TranscriberViewModel::Dependencies &d) {
            d.historyStore = nextRunHistory.get();
        };
        makeViewModel();
        runTask(viewModel->loadHistory());
    }

    SmallTmpfs disk{2048};
    std::unique_ptr<HistoryStore> nextRunHistory;
};

TEST_F(FullDiskTest, AMeetingOnADiskThatFillsSaysSoAtOnceAndKeepsItsWordsOnTheClipboard) {
    TOVALIT_REQUIRE_ENVIRONMENT(disk.isMounted(), disk.error().toStdString());
    ASSERT_TRUE(putDataFolderOnDisk());
    formatterAnswers.script.push_back(stageAnswer(u"预算讨论"_s, {u"结论 => 下调"_s}));
    formatterAnswers.fallback = u"## 会议纪要\n- 预算下调一成"_s;
    defaultTranscriberScript.finishText = u"今天讨论预算。预算下调一成。"_s;
    makeViewModel();
    enterMeeting(u"今天讨论预算。"_s);
    feedSeconds(2.0);
    ASSERT_TRUE(viewModel->hasEnteredMeetingMode());
    EXPECT_NE(panel->lastRecordingToast, fullDiskWarning);

    disk.fill();
    feedSeconds(3.0);
    ASSERT_TRUE(waitUntil([&] { return panel->lastRecordingToast == fullDiskWarning; },
                          "the recording panel's warning"))
        << u8(panel->lastRecordingToast.value_or(u"-"_s));
    EXPECT_EQ(viewModel->recordingState(), RecordingState::recording());
    speak(u"今天讨论预算。预算下调一成。"_s);
    EXPECT_EQ(panel->lastRecordingToast, fullDiskWarning) << "until the recording ends";

    stopRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return viewModel->recordingState().is(RecordingState::Case::failed); }, "the stop"));
    EXPECT_EQ(pasteboard->string(),
              u"## 会议纪要\n- 预算下调一成\n\n今天讨论预算。预算下调一成。"_s)
        << "the minutes, and what was said under them";
    EXPECT_TRUE(panel->calls().contains(
        u"toast 磁盘空间已满，本次记录无法保存，文字已复制到剪贴板 | - | 5"_s))
        << u8(panel->calls().join(u'\n'));

    // Space comes back; the next start files the words the history could
    // not take, as unsaved rather than cut off, and tells of no crash.
    disk.release();
    startAgain();
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_TRUE(lastRecord().transcript.startsWith(u"今天讨论预算。"_s))
        << u8(lastRecord().transcript);
    EXPECT_EQ(lastRecord().note,
              u"上次结束时历史记录无法保存，文字当时已复制到剪贴板，可使用归档录音重试"_s);
    EXPECT_FALSE(viewModel->appToast().has_value())
        << u8(viewModel->appToast() ? viewModel->appToast()->message : QString());
    EXPECT_TRUE(entriesOf(dataFolder() + u"/unfinished"_s).isEmpty());
}

// A dictation whose history is saved: a full disk noticed only by the
// recording's file is told while recording, and the record still reaches
// the history once there is room again by the stop.
TEST_F(FullDiskTest, ADictationWhoseFileStopsGrowingIsToldAndStillFiled) {
    TOVALIT_REQUIRE_ENVIRONMENT(disk.isMounted(), disk.error().toStdString());
    ASSERT_TRUE(putDataFolderOnDisk());
    defaultTranscriberScript.finishText = u"明天上午十点评审代码"_s;
    formatterAnswers.fallback = u"明天上午十点评审代码。"_s;
    makeViewModel();
    startRecording();
    feedSeconds(1.5);
    disk.fill();
    feedSeconds(2.5);
    ASSERT_TRUE(waitUntil([&] { return panel->lastRecordingToast == fullDiskWarning; },
                          "the recording panel's warning"));
    disk.release();
    stopRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return viewModel->recordingState().is(RecordingState::Case::idle); }, "the stop"));
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_EQ(lastRecord().transcript, u"明天上午十点评审代码。"_s);

    startAgain();
    EXPECT_EQ(viewModel->records().size(), 1);
    EXPECT_FALSE(viewModel->appToast().has_value());
}

// A dictation whose stop the disk refuses, with the recordings not kept:
// the next start recognises the recording, files its words, and only then
// deletes it, instead of leaving it behind unlisted for good.
TEST_F(FullDiskTest, ARefusedDictationsRecordingIsFiledThenDeletedAtTheNextStart) {
    TOVALIT_REQUIRE_ENVIRONMENT(disk.isMounted(), disk.error().toStdString());
    ASSERT_TRUE(putDataFolderOnDisk());
    store->setKeepAudioFiles(false);
    defaultTranscriberScript.finishText = u"明天上午十点评审代码"_s;
    formatterAnswers.fallback = u"明天上午十点评审代码。"_s;
    fileAnswers.fallback = u"明天上午十点评审代码"_s;
    makeViewModel();
    startRecording();
    feedSeconds(2.5);
    speak(u"明天上午十点"_s);
    feedSeconds(2.5);
    disk.fill();
    stopRecording();
    ASSERT_TRUE(waitUntil(
        [&] { return viewModel->recordingState().is(RecordingState::Case::failed); }, "the stop"));
    EXPECT_EQ(pasteboard->string(), u"明天上午十点评审代码。"_s);
    EXPECT_EQ(recordingFiles().size(), 1);

    disk.release();
    startAgain();
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_TRUE(lastRecord().transcript.startsWith(u"明天上午十点"_s))
        << u8(lastRecord().transcript);
    EXPECT_TRUE(
        lastRecord().note->startsWith(u"上次结束时历史记录无法保存，文字当时已复制到剪贴板"_s))
        << u8(*lastRecord().note);
    EXPECT_FALSE(lastRecord().audioFileName.has_value());
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_FALSE(viewModel->appToast().has_value());
}

} // namespace
} // namespace tovalit
