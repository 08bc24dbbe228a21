/*
 * Tests how a meeting-mode recording ends. On stop, the view model asks the formatter for minutes
 * over the whole raw transcript, types the trimmed answer, files a record and resets the meeting
 * state. Formatter answers are scripted in order: the live-summary requests made during the
 * meeting use the earlier entries and the minutes request uses the next one. When there is no
 * formatter or the answer is blank, the minutes fall back to MeetingLocalMinutes::fromBlocks over
 * the live blocks. When the request fails and there are no blocks, the cleaned transcript is
 * delivered, and the record's note says which fallback was taken.
 */
#include "services/meeting/meeting_local_minutes.h"
#include "support/http_transport.h"
#include "tests/state/meeting_view_model_harness.h"

namespace tovalit {
namespace {

using namespace testing;
using namespace Qt::StringLiterals;

class MeetingMinutesTest : public MeetingViewModelTest {
protected:
    // A meeting of three stages, stopped with `finalAnswer` scripted for
    // the minutes.
    void holdThreeStageMeeting() {
        // One scripted stage answer per title, in meeting order; the assertion at the end checks
        // that the live passes turned them into exactly three blocks.
        for (const QString &title : {u"预算讨论"_s, u"人员招聘"_s, u"市场推广"_s})
            formatterAnswers.script.push_back(stageAnswer(title, {u"要点 => "_s + title}));
        // finishText is what the transcriber returns when the recording stops, so it becomes the
        // raw transcript that the minutes request receives.
        defaultTranscriberScript.finishText = u"预算。招聘。推广。"_s;
        makeViewModel();
        enterMeeting(u"预算。"_s);
        speak(u"预算。招聘。"_s);
        sleepPasses(30.0);
        speak(u"预算。招聘。推广。"_s);
        sleepPasses(30.0);
        ASSERT_EQ(viewModel->meetingBlocks().size(), 3);
    }
    // An empty string when nothing was typed, so the equality checks fail with a readable value
    // instead of indexing an empty list.
    QString deliveredText() const {
        return insertionCalls.empty() ? QString() : insertionCalls.back().text;
    }
    // value(0) on an empty list yields a default record whose note is unset, so a missing record
    // makes the contains checks fail rather than crash.
    QString recordNote() const { return viewModel->records().value(0).note.value_or(QString()); }
};

TEST_F(MeetingMinutesTest, TheStopOfAMeetingDeliversTheModelsMinutes) {
    // Entry one answers the live summary and entry two the minutes; the padding newlines and
    // spaces in entry two must be trimmed, as the check on the delivered text expects.
    formatterAnswers.script.push_back(stageAnswer(u"预算讨论"_s, {u"结论 => 下调"_s}));
    formatterAnswers.script.push_back(u"\n## 会议纪要\n- 预算下调一成\n  "_s);
    defaultTranscriberScript.finishText = u"今天讨论预算。预算下调一成。"_s;
    makeViewModel();
    enterMeeting(u"今天讨论预算。"_s);
    stopRecording();

    ASSERT_EQ(formatterCalls.size(), 2u);
    EXPECT_TRUE(formatterCalls[1].task.isMeetingFinal());
    // formatterCalls[1] is the minutes request, because the single live pass made call 0.
    EXPECT_EQ(formatterCalls[1].text, u"今天讨论预算。预算下调一成。"_s)
        << "the whole transcript, not the pending window";
    EXPECT_TRUE(panel->calls().contains(u"thinking 纪要生成中"_s));
    EXPECT_EQ(deliveredText(), u"## 会议纪要\n- 预算下调一成"_s);
    const TranscriptRecord record = viewModel->records().value(0);
    EXPECT_EQ(record.transcript, u"## 会议纪要\n- 预算下调一成"_s);
    EXPECT_EQ(record.rawTranscript, u"今天讨论预算。预算下调一成。"_s);
    EXPECT_FALSE(recordNote().contains(u"纪要"_s));

    // The stop resets the meeting for the next recording.
    EXPECT_FALSE(viewModel->hasEnteredMeetingMode());
    EXPECT_TRUE(viewModel->meetingBlocks().isEmpty());
    EXPECT_TRUE(viewModel->meetingRawSegments().isEmpty());
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle());
}

TEST_F(MeetingMinutesTest, WithoutAFormatterTheTreeBecomesTheMinutes) {
    holdThreeStageMeeting();
    const QList<MeetingMinuteBlock> blocks = viewModel->meetingBlocks();
    // The formatter is dropped only after the blocks exist, so the tree is available while no
    // minutes request can be sent.
    gateway->defaultFormatter.reset();
    stopRecording();

    EXPECT_FALSE(formatterCalls.back().task.isMeetingFinal()) << "no request without a formatter";
    const QString minutes = deliveredText();
    EXPECT_EQ(minutes, MeetingLocalMinutes::fromBlocks(blocks));
    EXPECT_TRUE(minutes.startsWith(u"## 会议概览\n"_s + blocks[0].textModules()[0].body +
                                   u"\n\n## 讨论演进\n### 预算讨论\n- 要点："_s))
        << u8(minutes);
    // The first stage heading follows its section heading after a single newline, so three stages
    // give exactly two blank-line separators.
    EXPECT_EQ(minutes.count(u"\n\n### "_s), 2) << "three stages, a blank line between them";
    EXPECT_TRUE(recordNote().contains(u"纪要配置不可用，已使用实时总结模板"_s)) << u8(recordNote());
    EXPECT_EQ(viewModel->records().value(0).transcript, minutes);
}

TEST_F(MeetingMinutesTest, AnEmptyAnswerAlsoFallsBackToTheTree) {
    holdThreeStageMeeting();
    const QList<MeetingMinuteBlock> blocks = viewModel->meetingBlocks();
    // Whitespace-only text counts as an empty answer.
    formatterAnswers.script.push_back(u" \n\t "_s);
    stopRecording();
    EXPECT_TRUE(formatterCalls.back().task.isMeetingFinal());
    EXPECT_EQ(deliveredText(), MeetingLocalMinutes::fromBlocks(blocks));
    EXPECT_TRUE(recordNote().contains(u"模型返回为空，已使用实时总结模板"_s)) << u8(recordNote());
}

TEST_F(MeetingMinutesTest, AFailedRequestWithoutATreeDeliversTheCleanedTranscript) {
    // Both requests fail, and the note must carry the second error, the one from the minutes
    // request.
    formatterAnswers.script.push_back(errorOf(TextError(u"无法连接"_s)));
    formatterAnswers.script.push_back(errorOf(TextError(u"服务器无响应"_s)));
    defaultTranscriberScript.finishText = u"嗯，今天我们讨论预算。"_s;
    makeViewModel();
    enterMeeting(u"嗯，今天我们讨论预算。"_s);
    // The live summary failed, so there is no tree to fall back to.
    ASSERT_TRUE(viewModel->meetingBlocks().isEmpty());
    stopRecording();

    EXPECT_TRUE(formatterCalls.back().task.isMeetingFinal());
    TranscriptCleanupService cleanup;
    const QString cleaned = cleanup.clean(u"嗯，今天我们讨论预算。"_s);
    // If cleanup empties the text, the raw transcript is expected instead.
    EXPECT_EQ(deliveredText(), cleaned.isEmpty() ? u"嗯，今天我们讨论预算。"_s : cleaned);
    EXPECT_TRUE(recordNote().contains(
        u"纪要整理失败（host: 127.0.0.1, model: vellup-seed-1-6-flash-250828）：服务器无响应"_s))
        << u8(recordNote());
}

// The request for the minutes gets no reply in time: the filed note says
// so in the interface's words, not in the network library's English.
TEST_F(MeetingMinutesTest, AMinutesRequestTheNetworkFailedIsNotedInChinese) {
    for (int request = 0; request < 2; ++request) // the live summary's, then the minutes'
        formatterAnswers.script.push_back(
            errorOf(HttpTransportError(HttpTransportError::Kind::TimedOut, QString())));
    defaultTranscriberScript.finishText = u"今天讨论预算。"_s;
    makeViewModel();
    enterMeeting(u"今天讨论预算。"_s);
    stopRecording();

    ASSERT_TRUE(formatterCalls.back().task.isMeetingFinal());
    EXPECT_TRUE(recordNote().contains(
        u"纪要整理失败（host: 127.0.0.1, model: vellup-seed-1-6-flash-250828）："
        u"网络连接超时，服务器没有及时回应。"_s))
        << u8(recordNote());
    EXPECT_FALSE(recordNote().contains(u"timed out"_s, Qt::CaseInsensitive)) << u8(recordNote());
}

TEST_F(MeetingMinutesTest, AMeetingWhoseStreamWasRebuiltKeepsItsLiveTextAndSaysWordsMayBeMissing) {
    formatterAnswers.script.push_back(stageAnswer(u"预算讨论"_s, {u"结论 => 下调"_s}));
    formatterAnswers.fallback = u"## 会议纪要"_s;
    makeViewModel();
    enterMeeting(u"今天讨论预算。"_s);
    // Script for the replacement transcriber that the view model builds after the break.
    transcriberScripts.push_back({nullptr, nullptr, u"预算下调一成。"_s, nullptr});
    lastTranscriber().breakStream(errorOf(TextError(u"连接断开"_s)));
    settle();
    ASSERT_EQ(transcribers.size(), 2u) << "rebuilt";
    speak(u"预算下调一成。"_s);
    stopRecording();

    EXPECT_TRUE(fileCalls.empty()) << "a meeting is too long for the file recogniser";
    // The raw transcript joins the text of the two streams with a newline.
    EXPECT_EQ(viewModel->records().value(0).rawTranscript, u"今天讨论预算。\n预算下调一成。"_s);
    EXPECT_TRUE(recordNote().startsWith(u"当前使用Vellup流式 ASR 2.0（已恢复） + 会议纪要模式；"
                                        u"Vellup流式 ASR 中断处的文字可能缺失"_s))
        << u8(recordNote());
}

TEST_F(MeetingMinutesTest, AControllerThatGoesWhileTheMinutesAreWrittenLeavesThemUnheard) {
    formatterAnswers.script.push_back(stageAnswer(u"预算讨论"_s, {u"结论 => 下调"_s}));
    defaultTranscriberScript.finishText = u"今天讨论预算。预算下调一成。"_s;
    makeViewModel();
    enterMeeting(u"今天讨论预算。"_s);
    // The gate holds the minutes request open until the view model has been destroyed.
    formatterAnswers.gate = std::make_shared<Gate>();
    time.advance(2.0);
    // The task is kept in a variable so the stop stays in flight while the view model is reset.
    QCoro::Task<void> stopping = viewModel->toggleRecording();
    ASSERT_TRUE(waitUntil([&] { return formatterCalls.back().task.isMeetingFinal(); },
                          "the minutes' request"));
    // With the view model gone, the late answer must neither be typed nor reach the history file.
    viewModel.reset();
    formatterAnswers.gate->open();
    settle();
    EXPECT_TRUE(insertionCalls.empty());
    EXPECT_TRUE(runTask(history.loadRecords()).isEmpty());
}

TEST_F(MeetingMinutesTest, AMeetingWithoutAnyTextAsksForNoMinutes) {
    makeViewModel();
    // Entering with no text leaves nothing to summarise.
    enterMeeting(QString());
    stopRecording();
    for (const FormatterCall &call : formatterCalls)
        EXPECT_FALSE(call.task.isMeetingFinal());
    EXPECT_FALSE(panel->calls().contains(u"thinking 纪要生成中"_s));
    // A meeting with no text is still filed, but as failed.
    EXPECT_EQ(viewModel->records().value(0).status, TranscriptRecordStatus::failed);
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle());
}

} // namespace
} // namespace tovalit
