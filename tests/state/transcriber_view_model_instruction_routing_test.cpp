#include "services/instructions/instruction_library_ai_service_error.h"
#include "support/http_transport.h"
#include "tests/state/instruction_harness.h"

namespace tovalit {
namespace {

using namespace testing;

class InstructionRoutingTest : public InstructionControllerTest {
protected:
    // An enabled writing entry with a 1200-token budget; the first test expects that budget as
    // max_tokens in the request body, and the dictations below start with phrases containing its
    // title.
    InstructionLibraryEntry weekly() {
        InstructionLibraryEntry entry = InstructionLibraryEntry::makeCustom(
            std::nullopt, QStringLiteral("周报整理"), QStringLiteral("把流水账整理成周报"),
            QStringLiteral("把用户的流水账整理成周报。"), InstructionLibraryCategory::writing, true,
            1200, instructionTestEpoch, instructionTestEpoch);
        return entry;
    }
    // Expected text for a failed run, taken from the real cleanup service so these checks follow
    // its rules rather than a fixed string.
    QString cleaned(const QString &text) const { return TranscriptCleanupService().clean(text); }
};

TEST_F(InstructionRoutingTest, AStoredInstructionRunsOnTheRestOfTheDictation) {
    const InstructionLibraryEntry entry = weekly();
    storeLibrary({entry});
    useModel();
    bootstrap();
    // The reply's leading spaces and trailing newline must be trimmed before insertion and
    // storage, as the checks below show.
    server.enqueue(
        StandInHttpReply::json(200, chatReply(QStringLiteral("  本周：修复三个缺陷。\n"))));

    // The comma after the phrase and the trailing space are not part of what reaches the model;
    // the raw transcript keeps the comma but not the space.
    dictate(QStringLiteral("用周报整理指令，今天修了三个bug "));

    // One request: the entry's prompt over the text after the phrase.
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedHttpRequest &request = server.requests()[0];
    EXPECT_EQ(request.path(), "/api/proxy/format");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok-1");
    // The prompt template is the first message and the text after the phrase is the second.
    EXPECT_EQ(messageContents(request),
              (QStringList{entry.promptTemplate, QStringLiteral("今天修了三个bug")}));
    EXPECT_EQ(jsonBody(request).value(QStringLiteral("max_tokens")).toInt(), 1200);
    // The gateway is asked for a formatter configuration exactly once, and the natural formatter
    // is not used.
    EXPECT_EQ(gateway->formatterRequests, 1);
    EXPECT_TRUE(formatterCalls.empty()) << "no natural formatting after an instruction";

    // The model's text is what goes into the focused input and the history.
    ASSERT_EQ(insertionCalls.size(), 1u);
    EXPECT_EQ(insertionCalls[0].text, QStringLiteral("本周：修复三个缺陷。"));
    EXPECT_EQ(viewModel->finalTranscript(), QStringLiteral("本周：修复三个缺陷。"));
    EXPECT_EQ(lastRecord().transcript, QStringLiteral("本周：修复三个缺陷。"));
    EXPECT_EQ(lastRecord().rawTranscript, QStringLiteral("用周报整理指令，今天修了三个bug"));
    EXPECT_EQ(lastRecord().note, QStringLiteral("已使用指令：周报整理；已插入"));
    EXPECT_TRUE(panel->calls().contains(QStringLiteral("thinking 执行指令中")));
    EXPECT_EQ(panel->last(), QStringLiteral("completion -"));

    // Every phrase of the entry names it.
    server.enqueue(StandInHttpReply::json(200, chatReply(QStringLiteral("第二份"))));
    // A second phrase form, with a full-width colon as separator, routes to the same entry;
    // value(1) is the user message.
    dictate(QStringLiteral("使用周报整理指令：明天发版"));
    EXPECT_EQ(messageContents(server.requests().back()).value(1), QStringLiteral("明天发版"));
    EXPECT_EQ(lastRecord().transcript, QStringLiteral("第二份"));
}

TEST_F(InstructionRoutingTest, AnInstructionThatCannotRunDeliversTheCleanedInputWithTheReason) {
    storeLibrary({weekly()});
    useModel();
    bootstrap();
    const QString input = QStringLiteral("嗯 今天修了三个bug");

    // No configuration at all.
    gateway->formatterScript = {std::optional<VellupStructuredFormatterConfiguration>()};
    dictate(QStringLiteral("用周报整理指令") + input);
    // The filler word is removed, so the inserted text is the cleanup result rather than the raw
    // input.
    EXPECT_EQ(insertionCalls.back().text, cleaned(input));
    EXPECT_EQ(lastRecord().note,
              QStringLiteral("指令“周报整理”配置不可用，已回退基础整理；已插入"));

    // The gateway session cannot be had: one attempt, no recovery.
    const int requestsBefore = gateway->formatterRequests;
    // The gateway's error text follows the colon in the note, and the request count rises by
    // exactly one, so there is no retry.
    gateway->formatterScript = {errorOf(TextError(QStringLiteral("gateway down")))};
    dictate(QStringLiteral("用周报整理指令") + input);
    EXPECT_EQ(lastRecord().note,
              QStringLiteral("指令“周报整理”会话不可用，已回退基础整理：gateway down；已插入"));
    EXPECT_EQ(gateway->formatterRequests, requestsBefore + 1);
    // One the network failed, in the interface's words.
    gateway->formatterScript = {
        errorOf(HttpTransportError(HttpTransportError::Kind::NotConnected, QString()))};
    // A transport error is reported with networkFailureText for its kind, not with its empty
    // message.
    dictate(QStringLiteral("用周报整理指令") + input);
    EXPECT_EQ(lastRecord().note,
              QStringLiteral("指令“周报整理”会话不可用，已回退基础整理：") +
                  *HttpTransportError::networkFailureText(HttpTransportError::Kind::NotConnected) +
                  QStringLiteral("；已插入"));

    // The model refuses, even with the status that would renew a session.
    server.enqueue(StandInHttpReply::json(401, QByteArray(R"({"error":"invalid_token"})")));
    dictate(QStringLiteral("用周报整理指令") + input);
    // The three earlier cases stopped at the gateway, so this 401 is the first and only server
    // request; it is not retried and does not invalidate the session.
    EXPECT_EQ(server.requests().size(), 1u) << "a run is never repeated";
    EXPECT_EQ(gateway->invalidations, 0);
    EXPECT_EQ(insertionCalls.back().text, cleaned(input));
    // Built with the same error type the service uses, so the expected wording stays in step with
    // it.
    const QString refused = InstructionLibraryAIServiceError::serverError(
                                401, QStringLiteral(R"({"error":"invalid_token"})"))
                                .localizedDescription();
    EXPECT_EQ(lastRecord().note, QStringLiteral("指令“周报整理”执行失败，已回退基础整理：") +
                                     refused + QStringLiteral("；已插入"));
    EXPECT_TRUE(formatterCalls.empty()) << "a recognised instruction never falls through";
    // Each of the four failed runs still inserts the cleaned input.
    EXPECT_EQ(insertionCalls.size(), 4u);
}

TEST_F(InstructionRoutingTest,
       AControllerThatGoesWhileAnInstructionWaitsForItsModelLeavesItUnheard) {
    storeLibrary({weekly()});
    // A run, then a creation, each waiting for the gateway's formatter
    // configuration when the application quits.
    for (const QString &spoken : {QStringLiteral("用周报整理指令，今天修了三个bug"),
                                  QStringLiteral("帮我创建一个指令把会议记录整理成待办清单")}) {
        // Clearing the flag makes bootstrap build a fresh view model, because the previous pass
        // destroyed its own.
        bootstrapped = false;
        ASSERT_NO_FATAL_FAILURE(bootstrap());
        defaultTranscriberScript.finishText = spoken;
        startRecording();
        const int requestsBefore = gateway->formatterRequests;
        // The returned gate holds back the next configuration reply until it is opened.
        const std::shared_ptr<Gate> configuration = gateway->holdNextFormatter();
        time.advance(2.0);
        // The stopping task is kept alive so its coroutine can still be resumed after the view
        // model is gone.
        QCoro::Task<void> stopping = viewModel->toggleRecording();
        // Once the gateway has received the request, the controller is known to be parked awaiting
        // the configuration.
        ASSERT_TRUE(waitUntil([&] { return gateway->formatterRequests == requestsBefore + 1; },
                              "the instruction's configuration"));
        // Destroy the controller first, then release the reply and settle, so the resumed
        // coroutine finds its owner gone and must not insert, format or toast.
        viewModel.reset();
        configuration->open();
        settle();
    }
    EXPECT_TRUE(insertionCalls.empty());
    EXPECT_TRUE(formatterCalls.empty());
    // Only the recordings cut off, filed at the next load for a retry.
    for (const TranscriptRecord &record : runTask(history.loadRecords()))
        EXPECT_EQ(record.status, TranscriptRecordStatus::failed);
    for (const QString &call : panel->calls())
        EXPECT_FALSE(call.startsWith(QStringLiteral("toast 已创建指令"))) << call.toStdString();
}

TEST_F(InstructionRoutingTest, WithoutARunnableInstructionTheDictationIsFormattedAsUsual) {
    InstructionLibraryEntry disabled = weekly();
    disabled.enabled = false;
    storeLibrary({disabled});
    useModel();
    bootstrap();
    // Any natural formatting call returns this text, which makes the formatter path recognisable
    // in the insertions.
    formatterAnswers.fallback = QStringLiteral("自然整理");

    // A switched-off entry's phrase is ordinary speech.
    dictate(QStringLiteral("用周报整理指令今天修了三个bug"));
    EXPECT_EQ(formatterCalls.size(), 1u);
    // The disabled entry's phrase stays in the text handed to the formatter.
    EXPECT_EQ(formatterCalls[0].text, QStringLiteral("用周报整理指令今天修了三个bug"));
    EXPECT_EQ(insertionCalls.back().text, QStringLiteral("自然整理"));

    // A phrase with nothing (or only separators) after it is no run.
    dictate(QStringLiteral("帮我写日报"));
    dictate(QStringLiteral("帮我写日报，。"));
    // One formatter call for each of the three dictations, and no model request for any of them.
    EXPECT_EQ(formatterCalls.size(), 3u);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(panel->calls().contains(QStringLiteral("thinking 执行指令中")));
    EXPECT_EQ(lastRecord().note, QStringLiteral("已插入"));
}

} // namespace
} // namespace tovalit
