#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_window_system.h"
#include "platform/fake/in_memory_defaults_store.h"
#include "platform/fake/in_memory_pasteboard.h"
#include "platform/fake/in_memory_secret_store.h"
#include "platform/fake/recording_key_sender.h"
#include "platform/fake/recording_remote_desktop_keyboard.h"
#include "services/permissions/remote_desktop_keyboard_access.h"
#include "services/settings/app_configuration_store.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/services/text_injection/insertion_printers.h"
#include "tests/services/text_injection/scripted_text_field.h"
#include "tests/support/capture_log.h"
#include "tests/support/manual_sleeper.h"
#include "tests/support/process_named.h"
#include "tests/support/run_task.h"

#include <future>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Service = FocusedInputInsertionService;
using testing::runTask;
using testing::ScriptedTextField;
using testing::waitUntil;

// Time that passes only when the service waits. The watch's polls are held
// back until the test lets them run.
struct FakeTime {
    double now = 0;
    QList<double> sleeps;
    std::function<void(double)> onSleep;
    bool pollsMayRun = false;

    int count(double seconds) const { return int(sleeps.count(seconds)); }
};

QCoro::Task<void> fakeSleep(std::shared_ptr<FakeTime> time, double seconds) {
    time->sleeps.append(seconds);
    while (seconds == Service::correctionObservationPollingInterval && !time->pollsMayRun)
        co_await sleepFor(0.002, CancelToken());
    time->now += seconds;
    if (time->onSleep)
        time->onSleep(seconds);
}

QCoro::Task<void> insertTwice(Service *service, ActiveInteractionContext context,
                              QList<InsertionResult> *results) {
    QCoro::Task<InsertionResult> first = service->insert(QStringLiteral("一"), context, {});
    QCoro::Task<InsertionResult> second = service->insert(QStringLiteral("二"), context, {});
    results->append(co_await std::move(first));
    results->append(co_await std::move(second));
}

QCoro::Task<void> insertInto(Service *service, QString text,
                             std::optional<InsertionResult> *result) {
    ActiveInteractionContext context;
    context.processIdentifier = 42;
    *result = co_await service->insert(std::move(text), std::move(context), {});
}

class FocusedInputInsertionServiceTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        app->set(ax::focusedUIElement, AccessibilityElementRef(field));
        accessibility->setApplication(42, app);
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        keys->onPaste = [this] {
            pastes.append(pasteboard->string().value_or(QString()));
            field->paste(pastes.last());
            return true;
        };
        makeService(DisplaySession{});
    }

    void makeService(DisplaySession session,
                     std::shared_ptr<RemoteDesktopKeyboardAccess> desktopKeyboard = nullptr) {
        service = std::make_unique<Service>(
            accessibility, pasteboard, keys,
            [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
            [time = time] { return time->now; }, session, windows, std::move(desktopKeyboard));
    }

    void TearDown() override {
        time->pollsMayRun = true;
        service.reset();
        // Every watch and clipboard restore has run to its end.
        waitUntil([this] { return time.use_count() == 1; }, "the background work to end");
    }

    static ActiveInteractionContext context() {
        ActiveInteractionContext context;
        context.appName = QStringLiteral("Notes");
        context.bundleID = QStringLiteral("org.example.Notes");
        context.processIdentifier = 42;
        context.naturalFormattingContext.windowTitle = QStringLiteral("Plans");
        return context;
    }

    InsertionResult insert(const QString &text,
                           std::optional<ActiveInteractionContext> interaction = context()) {
        return runTask(service->insert(text, std::move(interaction), watched.callback()));
    }

    // Lets the background restore run.
    void settle() { testing::processEventsFor(std::chrono::milliseconds(30)); }

    // The field text the watch took as "right after the insertion": the
    // user edits the field and the watch's report carries that text.
    QString watchedValue() {
        field->set(QStringLiteral("✎"), {1, 0});
        time->pollsMayRun = true;
        if (!waitUntil([this] { return !watched.events().empty(); }, "the edit to be reported"))
            return {};
        return watched.events().front().session()->originalFieldText;
    }

    // The user's clipboard went back and was looked at for the last time.
    bool givenBackAndLookedAgain() {
        const double lastLook =
            PasteVerdict::giveBackLooks.back() - PasteVerdict::giveBackLooks.front();
        return waitUntil([this, lastLook] { return time->count(lastLook) > 0; },
                         "the clipboard's looks after its return to end");
    }

    bool watchStarted() {
        settle();
        return time->count(Service::correctionObservationPollingInterval) > 0;
    }

    QStringList resultLines() const { return logLines(QStringLiteral("insert.result")); }
    QStringList pathLines() const { return logLines(QStringLiteral("insert.path")); }

    struct Events {
        std::shared_ptr<std::vector<ObservedInsertionEditEvent>> list =
            std::make_shared<std::vector<ObservedInsertionEditEvent>>();
        ObservedInsertionEditCallback callback() const {
            return
                [list = list](const ObservedInsertionEditEvent &event) { list->push_back(event); };
        }
        std::vector<ObservedInsertionEditEvent> events() const { return *list; }
    };

    std::shared_ptr<FakeAccessibilityClient> accessibility =
        std::make_shared<FakeAccessibilityClient>();
    std::shared_ptr<FakeAccessibilityElement> app =
        FakeAccessibilityElement::create(QStringLiteral("app"));
    std::shared_ptr<ScriptedTextField> field =
        std::make_shared<ScriptedTextField>(QStringLiteral("abc"), AccessibilityRange{3, 0});
    std::shared_ptr<InMemoryPasteboard> pasteboard = std::make_shared<InMemoryPasteboard>();
    std::shared_ptr<RecordingKeySender> keys = std::make_shared<RecordingKeySender>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<Service> service;
    Events watched;
    QStringList pastes;
};

TEST_F(FocusedInputInsertionServiceTest, EmptyTextTouchesNothingButBlanksGoAllTheWay) {
    EXPECT_EQ(insert(QString()), InsertionResult::copiedToClipboard);
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(pasteboard->writeCount(), 0);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_FALSE(watchStarted());

    EXPECT_EQ(insert(QStringLiteral("  ")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc  "));
}

// A field that says it holds one line, or a chat program's input line,
// which sends each line as a message of its own, gets the dictation's
// lines joined; any other keeps them. No field gets a control character.
TEST_F(FocusedInputInsertionServiceTest, AOneLineFieldGetsOneLineAndNoFieldAControlCharacter) {
    const struct {
        const char *field;
        bool singleLine;
        QString bundle;
        QString text;
        QString shown;
    } cases[] = {
        {"an entry", true, QStringLiteral("org.example.Notes"), QStringLiteral("第一行\n第二行\n"),
         QStringLiteral("abc第一行 第二行")},
        {"HexChat's input", false, QStringLiteral("io.github.Hexchat"),
         QStringLiteral("第一行\r\n第二行"), QStringLiteral("abc第一行 第二行")},
        {"Konversation's input", false, QStringLiteral("org.kde.konversation"),
         QStringLiteral("第一行\n第二行"), QStringLiteral("abc第一行 第二行")},
        {"Pidgin's input", false, QStringLiteral("pidgin"), QStringLiteral("第一行\n第二行"),
         QStringLiteral("abc第一行 第二行")},
        {"a text area", false, QStringLiteral("org.example.Notes"),
         QStringLiteral("第一行\n第二行"), QStringLiteral("abc第一行\n第二行")},
        {"a text area, the formatter's escape and bell", false, QStringLiteral("org.example.Notes"),
         QStringLiteral("你\u001b[201~好\u0007\u009b\t。"), QStringLiteral("abc你[201~好\t。")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        field->set(QStringLiteral("abc"), {3, 0});
        field->setSingleLine(c.singleLine);
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        ActiveInteractionContext interaction = context();
        interaction.bundleID = c.bundle;
        EXPECT_EQ(insert(c.text, interaction), InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(field->value(), c.shown);
        settle();
    }
}

TEST_F(FocusedInputInsertionServiceTest, VerifiedPasteGivesTheClipboardBackAfterADelay) {
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_EQ(logLines(QStringLiteral("insert.start")),
              QStringList{QStringLiteral(
                  "trusted=true | input=你好 | liveSelection=3..<3 | liveValue=abc | "
                  "capturedBefore=<nil> | capturedSelected=<nil> | capturedAfter=<nil>")});
    EXPECT_EQ(logLines(QStringLiteral("insert.prepare")),
              QStringList{QStringLiteral("source=none | effectiveText=你好 | "
                                         "effectiveSelection=3..<3 | expanded=false")});
    EXPECT_EQ(logLines(QStringLiteral("insert.verify")),
              QStringList{QStringLiteral("paste-verified | expected=abc你好")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_TRUE(pathLines().isEmpty());
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_EQ(time->sleeps.mid(0, 3), (QList<double>{0.06, 0.16, 0.32}));
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));
}

TEST_F(FocusedInputInsertionServiceTest, AWatchEndsWithItsServiceAndReportsNothingAfterwards) {
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    ASSERT_TRUE(watchStarted());
    service.reset();
    // An edit that would be reported once it rests, had the service stayed.
    field->set(QStringLiteral("✎"), {1, 0});
    time->pollsMayRun = true;
    ASSERT_TRUE(waitUntil([this] { return time.use_count() == 1; }, "the watch to end"));
    EXPECT_TRUE(watched.events().empty());
    EXPECT_EQ(time->count(Service::correctionObservationPollingInterval), 1);
    // The clipboard still comes back: that is the user's, not the service's.
    EXPECT_EQ(pasteboard->string(), QStringLiteral("old"));
}

TEST_F(FocusedInputInsertionServiceTest, RestoreLeavesWhatSomebodyCopiedDuringTheDelay) {
    time->onSleep = [this](double seconds) {
        if (seconds == Service::pasteboardRestoreDelay)
            pasteboard->copyFromElsewhere(QStringLiteral("new"));
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    settle();
    EXPECT_EQ(time->count(Service::pasteboardRestoreDelay), 1);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("new"));
}

TEST_F(FocusedInputInsertionServiceTest, AnEmptyClipboardIsEmptyAgainAfterwards) {
    pasteboard->setItems({});
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    ASSERT_TRUE(
        waitUntil([this] { return pasteboard->items().isEmpty(); }, "the clipboard to be cleared"));
    EXPECT_EQ(pasteboard->writeCount(), 1);
}

TEST_F(FocusedInputInsertionServiceTest, FormsTheSnapshotLeftOutAreLoggedAndTheRestRestored) {
    PasteboardItem screenshot;
    screenshot.representations = {
        {QStringLiteral("text/plain"), QByteArray("caption")},
        {QStringLiteral("image/png"), std::nullopt,
         QStringLiteral("larger than the snapshot keeps")},
        {QStringLiteral("image/bmp"), std::nullopt, QStringLiteral("the same image as image/png")}};
    pasteboard->setItems({screenshot});
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.pasteboard")),
              QStringList{QStringLiteral("snapshot skipped=image/png (larger than the snapshot "
                                         "keeps), image/bmp (the same image as image/png)")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("caption"); },
                          "the clipboard to come back"));
    ASSERT_EQ(pasteboard->items().size(), 1);
    EXPECT_EQ(pasteboard->items()[0].representations.size(), 1);
}

// An owner too busy to answer before the paste leaves nothing to give
// back: the clipboard keeps the dictation rather than nothing at all, and
// the user is told their copy is gone; the next paste, whose clipboard was
// read, says nothing of it.
TEST_F(FocusedInputInsertionServiceTest, AClipboardWhoseOwnerNeverAnsweredKeepsTheDictation) {
    PasteboardItem unanswered;
    unanswered.representations = {
        {QStringLiteral("TARGETS"), std::nullopt, QStringLiteral("no answer from the owner")}};
    pasteboard->setItems({unanswered});
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), QStringLiteral("剪贴板原内容未能保存（复制它的程序没有响应），"
                                                "剪贴板上现为本次文本"));
    ASSERT_TRUE(waitUntil([this] { return !logLines(QStringLiteral("insert.restore")).isEmpty(); },
                          "the restore"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));

    field->set(QStringLiteral("abc"), {3, 0});
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), std::nullopt);
}

TEST_F(FocusedInputInsertionServiceTest, TextAlreadyInTheFieldIsNotWrittenAgain) {
    field->set(QStringLiteral("Meet at the station at ten"), {12, 0});
    EXPECT_EQ(insert(QStringLiteral("at the station")), InsertionResult::insertedDirectly);
    EXPECT_EQ(logLines(QStringLiteral("insert.prepare")),
              QStringList{QStringLiteral("source=live | effectiveText=<empty> | "
                                         "effectiveSelection=12..<12 | expanded=false")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=insertedDirectly | reason=empty-effective-text")});
    EXPECT_EQ(field->valueWrites(), 0);
    EXPECT_EQ(pasteboard->writeCount(), 0);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_FALSE(watchStarted());
}

TEST_F(FocusedInputInsertionServiceTest, WithoutTrustTheTextStaysOnTheClipboardForGood) {
    accessibility->setTrusted(false);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.start")),
              QStringList{QStringLiteral(
                  "trusted=false | input=你好 | liveSelection=<nil> | liveValue=<nil> | "
                  "capturedBefore=<nil> | capturedSelected=<nil> | capturedAfter=<nil>")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral(
                  "result=insertFailedCopiedToClipboard | reason=accessibility-untrusted")});
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(field->value(), QStringLiteral("abc"));

    pasteboard->refuseNextWrites(1);
    try {
        insert(QStringLiteral("再见"));
        ADD_FAILURE() << "a refused clipboard write went unreported";
    } catch (const FocusedInputInsertionError &error) {
        EXPECT_EQ(error.kind(), FocusedInputInsertionError::Kind::pasteboardWriteFailed);
        EXPECT_EQ(error.localizedDescription(), QStringLiteral("无法把文本写入剪贴板。"));
    }
    EXPECT_EQ(resultLines().size(), 1);
}

TEST_F(FocusedInputInsertionServiceTest, ReTakenWordsAreWrittenDirectlyLeavingTheClipboardAlone) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    EXPECT_EQ(field->selection(), (AccessibilityRange{13, 0}));
    EXPECT_EQ(logLines(QStringLiteral("insert.prepare")),
              QStringList{QStringLiteral("source=live | effectiveText=later | "
                                         "effectiveSelection=8..<15 | expanded=true")});
    EXPECT_EQ(pathLines(), QStringList{QStringLiteral("directInsert-expanded-replacement")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=insertedDirectly | path=direct-expanded")});
    EXPECT_EQ(pasteboard->writeCount(), 0);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(watchedValue(), QStringLiteral("See you later tomorrow"));
}

TEST_F(FocusedInputInsertionServiceTest, WidenedRangeIsSelectedAndPastedOverWhenTheWriteIsRefused) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->refuseValueWrites(1);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    EXPECT_EQ(pastes, QStringList{QStringLiteral("later")});
}

// Chromium takes the selection at once and applies it a moment later: the
// keys wait for it, or the paste would land beside the words it replaces.
// A selection that never shows is no selection.
TEST_F(FocusedInputInsertionServiceTest, AWidenedRangeIsPastedOverOnlyOnceTheEditorShowsIt) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->refuseValueWrites(1);
    field->showSelectionWritesAfterReads(2);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    EXPECT_EQ(pastes, QStringList{QStringLiteral("later")});

    pastes.clear();
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->refuseValueWrites(2);
    field->showSelectionWritesAfterReads(1000);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("later tomorrow")});
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrowat noon tomorrow"));
}

TEST_F(FocusedInputInsertionServiceTest, RangeThatCannotBeSelectedFallsBackToTheDirectWrite) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->refuseValueWrites(1);
    field->setAcceptsSelection(false);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    EXPECT_EQ(pathLines(), QStringList{QStringLiteral("directInsert-after-select-range-failed")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral(
                  "result=insertedDirectly | path=direct-after-select-range-failed")});
    EXPECT_EQ(keys->pasteCount(), 0);
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_EQ(time->count(Service::pasteboardRestoreDelay), 0);
    EXPECT_EQ(watchedValue(), QStringLiteral("See you later tomorrow"));
}

// The stretch the text was to re-take stays: the dictation goes in at the
// caret as it was said, instead of nowhere.
TEST_F(FocusedInputInsertionServiceTest, RangeThatCannotBeSelectedNorWrittenIsPastedAtTheCaret) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->refuseValueWrites(2);
    field->setAcceptsSelection(false);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("later tomorrow")});
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrowat noon tomorrow"));
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

TEST_F(FocusedInputInsertionServiceTest, RefusedClipboardWriteFallsBackToTheDirectWrite) {
    pasteboard->refuseNextWrites(1);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(pathLines(),
              QStringList{QStringLiteral("directInsert-after-pasteboard-write-failure")});
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertedDirectly | path=direct-after-write-failure")});
    EXPECT_EQ(pasteboard->string(), QStringLiteral("old"));
    EXPECT_EQ(keys->pasteCount(), 0);

    // Neither way works: the user's clipboard is back and the caller hears.
    pasteboard->refuseNextWrites(1);
    field->refuseValueWrites(1);
    EXPECT_THROW(insert(QStringLiteral("再见")), FocusedInputInsertionError);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("old"));
    EXPECT_EQ(resultLines().size(), 1);
}

TEST_F(FocusedInputInsertionServiceTest, PasteKeysThatCannotBeSentFallBackToTheDirectWrite) {
    keys->onPaste = [] { return false; };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(pathLines(),
              QStringList{QStringLiteral("directInsert-after-paste-shortcut-failure")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral(
                  "result=insertedDirectly | path=direct-after-paste-shortcut-failure")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    field->refuseValueWrites(1);
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(
        resultLines().last(),
        QStringLiteral("result=insertFailedCopiedToClipboard | reason=paste-shortcut-failed"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("再见"));
}

TEST_F(FocusedInputInsertionServiceTest, WithoutAFieldThePasteGoesOutUnchecked) {
    app->remove(ax::focusedUIElement);
    ActiveInteractionContext interaction = context();
    interaction.naturalFormattingContext.surroundingTextBeforeCursor = QStringLiteral("Hello wor");
    EXPECT_EQ(insert(QStringLiteral("world peace"), interaction),
              InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(time->sleeps.mid(0, 3), (QList<double>{0.04, 0.04, 0.04}));
    EXPECT_EQ(logLines(QStringLiteral("insert.live-context")),
              QStringList{
                  QStringLiteral("unavailable | pid=42 | error=没有找到可写入的当前焦点输入框。")});
    EXPECT_EQ(logLines(QStringLiteral("insert.ax")),
              QStringList{QStringLiteral("focused-element-unavailable | pid=42")});
    EXPECT_EQ(logLines(QStringLiteral("insert.prepare")).value(0).left(15),
              QStringLiteral("source=captured"));
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=pastedNeedsAttention | reason=no-effective-context")});
    EXPECT_EQ(keys->pasteCount(), 1);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("ld peace"));
    EXPECT_FALSE(watchStarted());
}

// Ctrl+V is Emacs's scroll command: it is pasted into on a key it yanks
// the clipboard with; every other program on Ctrl+V. gvim has no key that
// pastes at its caret in every mode: it gets none, and the dictation stays
// on the clipboard with a notice that says how to paste it there.
TEST_F(FocusedInputInsertionServiceTest, EachProgramIsPastedIntoOnItsOwnKeys) {
    app->remove(ax::focusedUIElement);
    const struct {
        QString bundle;
        QString name;
        std::optional<PasteKeys> keys;
    } programs[] = {
        {QStringLiteral("gvim"), QStringLiteral("GVim"), std::nullopt},
        {QStringLiteral("Gvim"), QStringLiteral("Gvim"), std::nullopt},
        {QStringLiteral("/usr/bin/vim.gtk3"), QStringLiteral("vim.gtk3"), std::nullopt},
        {QStringLiteral("emacs"), QStringLiteral("Emacs"), PasteKeys::shiftInsert},
        {QStringLiteral("Emacs"), QStringLiteral("Emacs"), PasteKeys::shiftInsert},
        {QStringLiteral("emacsclient"), QStringLiteral("Emacs (Client)"), PasteKeys::shiftInsert},
        {QStringLiteral("org.gnu.emacs"), QStringLiteral("GNU Emacs"), PasteKeys::shiftInsert},
        {QStringLiteral("emacs-gtk"), QStringLiteral("emacs-gtk"), PasteKeys::shiftInsert},
        {QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), PasteKeys::controlV},
        {QStringLiteral("emacspeak-notes"), QStringLiteral("Notes"), PasteKeys::controlV},
    };
    QList<PasteKeys> expected;
    for (const auto &program : programs) {
        SCOPED_TRACE(program.bundle.toStdString());
        ActiveInteractionContext interaction = context();
        interaction.bundleID = program.bundle;
        interaction.appName = program.name;
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        const InsertionResult result = insert(QStringLiteral("明天见"), interaction);
        settle();
        if (program.keys) {
            expected.append(*program.keys);
            continue;
        }
        EXPECT_EQ(result, InsertionResult::insertFailedCopiedToClipboard);
        EXPECT_EQ(service->notice(),
                  QStringLiteral("GVim 中没有能始终粘贴到光标处的按键，未粘贴；"
                                 "文本已复制到剪贴板，请在 GVim 中用 \"+p 粘贴"));
        EXPECT_EQ(pasteboard->string(), QStringLiteral("明天见"));
    }
    EXPECT_EQ(keys->pastedKeys(), expected);
    EXPECT_TRUE(logLines(QStringLiteral("insert.keys"))
                    .value(0)
                    .startsWith(QStringLiteral("sent=true | keys=Shift+Insert")));
}

// The field was looked for long enough for the user to go on to another
// program: keys sent now would land there.
TEST_F(FocusedInputInsertionServiceTest, NoKeyGoesToAWindowThatCameInFrontDuringTheSearch) {
    windows->setFrontmost(RunningApplication{42, QStringLiteral("Notes"), std::nullopt});
    app->onRead([this](const QString &attribute) {
        if (attribute == ax::focusedUIElement)
            windows->setFrontmost(RunningApplication{77, QStringLiteral("Mail"), std::nullopt});
    });
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(field->value(), QStringLiteral("abc"));
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedCopiedToClipboard | reason=focus-moved")});
    EXPECT_EQ(service->notice(), QStringLiteral("前台窗口已换，未粘贴；文本已复制到剪贴板"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));

    // Nor where no field was found, the paste going out unchecked.
    app->remove(ax::focusedUIElement);
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(keys->pasteCount(), 0);

    // A window in front whose process the X server cannot name is no
    // sign of a move, and the target back in front is pasted into.
    app->set(ax::focusedUIElement, AccessibilityElementRef(field));
    app->onRead({});
    windows->setFrontmost(RunningApplication{0, QStringLiteral("xcalc"), std::nullopt});
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(service->notice(), std::nullopt);
    windows->setFrontmost(RunningApplication{42, QStringLiteral("Notes"), std::nullopt});
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好再见"));
}

// The user copies something of their own while the dictation is on the
// clipboard and the field has not taken the whole of it: that copy stays,
// and the report says the dictation is not on the clipboard, however the
// paste came to fail.
TEST_F(FocusedInputInsertionServiceTest, TheUsersNewCopyStaysAndIsSaidWhereTheFieldDidNotTakeIt) {
    const QString newCopy = QStringLiteral("我新复制的");
    const auto copyNow = [this, &newCopy] { pasteboard->copyFromElsewhere(newCopy); };
    struct Case {
        QString what;
        std::function<void()> arrange;
    };
    const QList<Case> cases = {
        {QStringLiteral("the focus moved before the keys"),
         [&] {
             windows->setFrontmost(RunningApplication{42, QStringLiteral("Notes"), std::nullopt});
             time->onSleep = [&](double seconds) {
                 if (seconds != Service::pasteKeyDelay)
                     return;
                 copyNow();
                 windows->setFrontmost(
                     RunningApplication{77, QStringLiteral("Mail"), std::nullopt});
             };
         }},
        {QStringLiteral("the keys could not be sent, nor the text written"),
         [&] {
             field->refuseValueWrites(1);
             keys->onPaste = [&] {
                 copyNow();
                 return false;
             };
         }},
        {QStringLiteral("the field kept part of the paste"),
         [&] {
             field->set(QString(), {0, 0});
             keys->onPaste = [&] {
                 field->paste(pasteboard->string().value_or(QString()).left(2));
                 copyNow();
                 return true;
             };
         }},
        {QStringLiteral("nothing showed the paste"),
         [&] {
             field->setEditable(false);
             keys->onPaste = [&] {
                 copyNow();
                 return true;
             };
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what.toStdString());
        field =
            std::make_shared<ScriptedTextField>(QStringLiteral("abc"), AccessibilityRange{3, 0});
        app->set(ax::focusedUIElement, AccessibilityElementRef(field));
        windows->setFrontmost(std::nullopt);
        time->onSleep = {};
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        each.arrange();
        const int writesBefore = pasteboard->writeCount();
        EXPECT_EQ(insert(QStringLiteral("今天下午开会")),
                  InsertionResult::insertFailedClipboardChanged)
            << resultLines().join(u'\n').toStdString();
        settle();
        EXPECT_EQ(pasteboard->string(), newCopy);
        EXPECT_EQ(pasteboard->writeCount(), writesBefore + 1) << "only the dictation's write";
    }
}

// Chromium cannot tell some selections beside emoji: its editor says it
// holds one and gives no range. The paste replaces the user's selection
// all the same, and the editor's text afterwards, read around its caret,
// shows which stretch went, or its caret right after the text: that paste
// is checked, and the user's clipboard comes back. A paste that never
// showed is not taken for one.
TEST_F(FocusedInputInsertionServiceTest, APasteOverASelectionTheEditorCannotPlaceIsChecked) {
    const QString before = QStringLiteral("家人👨‍👩‍👧‍👦到了。");
    const auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    const auto untold = [&] {
        editor->set(ax::value, before)
            .set(ax::caret, AccessibilityRange{15, 0})
            .set(ax::selectionCount, AccessibilityRange{0, 1})
            .remove(ax::selectedTextRange);
    };
    untold();
    editor->set(ax::roleDescription, QStringLiteral("section")).setSettable(ax::value, false);
    app->set(ax::focusedUIElement, AccessibilityElementRef(editor));
    const auto pasted = [&](const QString &value, qint64 caret) {
        keys->onPaste = [editor, value, caret] {
            editor->set(ax::value, value)
                .set(ax::selectedTextRange, AccessibilityRange{caret, 0})
                .remove(ax::selectionCount);
            return true;
        };
    };

    pasted(QStringLiteral("家人👨‍👩‍👧‍👦今天。"), 15);
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_TRUE(watchStarted());

    // Where the caret now stands right after the text, the paste is seen
    // there, whatever it replaced.
    untold();
    pasted(QStringLiteral("今天家人👨‍👩‍👧‍👦到了。"), 2);
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedFromClipboard);
    untold();
    keys->onPaste = [] { return true; };
    EXPECT_EQ(insert(QStringLiteral("明天")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(
        resultLines().mid(1),
        (QStringList{QStringLiteral("result=pastedFromClipboard | path=verified"),
                     QStringLiteral("result=pastedNeedsAttention | reason=no-effective-context")}));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("明天"));
}

// A selection from right after an emoji into the next paragraph: the
// paste takes the caret's paragraph with it, so the editor as read before
// keeps showing that paragraph's old text. Read afresh, the caret stands
// right after the dictated text.
TEST_F(FocusedInputInsertionServiceTest, APasteAcrossParagraphsIsSeenAtTheCaretReadAfresh) {
    const auto paragraph = FakeAccessibilityElement::create(QStringLiteral("paragraph"));
    paragraph->set(ax::value, QStringLiteral("abc"))
        .set(ax::caret, AccessibilityRange{1, 0})
        .set(ax::selectionCount, AccessibilityRange{0, 1})
        .set(ax::roleDescription, QStringLiteral("section"))
        .setSettable(ax::value, false);
    app->set(ax::focusedUIElement, AccessibilityElementRef(paragraph));
    const auto joined = FakeAccessibilityElement::create(QStringLiteral("joined"));
    joined->set(ax::value, QStringLiteral("😀今天bc"))
        .set(ax::selectedTextRange, AccessibilityRange{4, 0})
        .set(ax::roleDescription, QStringLiteral("section"))
        .setSettable(ax::value, false);
    keys->onPaste = [this, joined] {
        app->set(ax::focusedUIElement, AccessibilityElementRef(joined));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_EQ(logLines(QStringLiteral("insert.verify")),
              QStringList{QStringLiteral("paste-verified | expected=😀今天bc")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // Read afresh with anything else before the caret, it is no paste seen.
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    app->set(ax::focusedUIElement, AccessibilityElementRef(paragraph));
    joined->set(ax::value, QStringLiteral("😀明bc"))
        .set(ax::selectedTextRange, AccessibilityRange{3, 0});
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedNeedsAttention);
}

// Chromium's editor cannot be read while a busy browser rebuilds the
// paragraphs the paste joined: the reads go on until it can be.
TEST_F(FocusedInputInsertionServiceTest,
       AnEditorUnreadableWhileThePasteJoinsParagraphsIsReadAgain) {
    const auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    editor->set(ax::value, QStringLiteral("😀😀尾\nabc"))
        .set(ax::caret, AccessibilityRange{7, 0})
        .set(ax::selectionCount, AccessibilityRange{0, 1})
        .set(ax::roleDescription, QStringLiteral("section"))
        .setSettable(ax::value, false);
    app->set(ax::focusedUIElement, AccessibilityElementRef(editor));
    keys->onPaste = [editor] {
        editor->remove(ax::value).remove(ax::selectionCount);
        return true;
    };
    time->onSleep = [this, editor](double seconds) {
        if (seconds == Service::postPasteReadInterval && time->count(seconds) == 2)
            editor->set(ax::value, QStringLiteral("😀今天bc"))
                .set(ax::selectedTextRange, AccessibilityRange{4, 0});
    };
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

TEST_F(FocusedInputInsertionServiceTest, FieldFoundOnALaterAttemptIsLogged) {
    app->remove(ax::focusedUIElement);
    time->onSleep = [this](double seconds) {
        if (seconds == Service::liveContextRetryDelay && time->count(seconds) == 2)
            app->set(ax::focusedUIElement, AccessibilityElementRef(field));
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.live-context")),
              QStringList{QStringLiteral("resolved | pid=42 | attempt=3")});
}

// A busy browser tells nothing of the editor the capture read a moment
// before: it is looked for a while longer, never without end, and the
// paste is checked there.
TEST_F(FocusedInputInsertionServiceTest, TheEditorTheCaptureReadIsLookedForLonger) {
    app->remove(ax::focusedUIElement);
    time->onSleep = [this](double seconds) {
        if (seconds == Service::liveContextRetryDelay &&
            time->count(seconds) == Service::liveContextAttempts + 5)
            app->set(ax::focusedUIElement, AccessibilityElementRef(field));
    };
    ActiveInteractionContext captured = context();
    captured.naturalFormattingContext.surroundingTextBeforeCursor = QStringLiteral("abc");
    EXPECT_EQ(insert(QStringLiteral("你好"), captured), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_EQ(logLines(QStringLiteral("insert.live-context")),
              QStringList{QStringLiteral("resolved | pid=42 | attempt=10")});

    // The first paste's selections are looked at again after they went
    // back; that time must not count against the next search.
    ASSERT_TRUE(givenBackAndLookedAgain());

    // Not found within the deadline: the paste goes out unchecked.
    app->remove(ax::focusedUIElement);
    time->onSleep = nullptr;
    const double before = time->now;
    const int pauses = time->count(Service::liveContextRetryDelay);
    EXPECT_EQ(insert(QStringLiteral("再见"), captured), InsertionResult::pastedNeedsAttention);
    EXPECT_LT(time->now - before, Service::liveContextDeadline + 1.0);
    EXPECT_GT(time->count(Service::liveContextRetryDelay) - pauses,
              Service::liveContextAttempts * 2);
}

TEST_F(FocusedInputInsertionServiceTest, PasteThatLandedDifferentlyIsRedoneDirectly) {
    keys->onPaste = [this] {
        field->paste(pasteboard->string().value_or(QString()) + QStringLiteral("!"));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(
        logLines(QStringLiteral("insert.observe")),
        QStringList{QStringLiteral("post-paste changed | current=abc你好! | expected=abc你好")});
    EXPECT_EQ(pathLines(),
              QStringList{QStringLiteral("directInsert-after-unexpected-paste-content")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_EQ(time->count(Service::pasteboardRestoreDelay), 0);
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));
}

// A field with a length limit keeps the first characters of the paste, and
// a page may filter what it is given: what it kept is not the dictation.
// The whole text stays on the clipboard, and no write of the whole value
// follows, which the field would cut or filter the same way.
TEST_F(FocusedInputInsertionServiceTest, AFieldThatKeptPartOfThePasteIsNotReportedInserted) {
    field->set(QString(), {0, 0});
    keys->onPaste = [this] {
        field->paste(pasteboard->string().value_or(QString()).left(6));
        return true;
    };
    const QString said = QStringLiteral("今天下午3点开会。");
    EXPECT_EQ(insert(said), InsertionResult::insertedPartlyCopiedToClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=insertedPartlyCopiedToClipboard | path=changed")});
    EXPECT_EQ(field->value(), QStringLiteral("今天下午3点"));
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    settle();
    EXPECT_EQ(pasteboard->string(), said);
    EXPECT_TRUE(insertionFailed(InsertionResult::insertedPartlyCopiedToClipboard));

    // A line break at the end the browser drops is no part left out.
    field->set(QString(), {0, 0});
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    keys->onPaste = [this] {
        field->paste(pasteboard->string().value_or(QString()).chopped(1));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好\n")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().last(), QStringLiteral("result=pastedFromClipboard | path=changed"));
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // The same words stood in the field already: the part it kept of the
    // paste adds no whole dictation, and the field would take a write of
    // its whole text no better.
    field->set(QStringLiteral("会议：明天。备注："), {9, 0});
    field->refuseValueWrites(1);
    keys->onPaste = [this] {
        field->paste(pasteboard->string().value_or(QString()).left(1));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("明天")), InsertionResult::insertedPartlyCopiedToClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("会议：明天。备注：明"));
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("明天"));
}

// Firefox reads an empty text area as one U+FFFC: the paste into it is
// whole when the area holds the dictation alone, and the user's clipboard
// comes back. An area that only lost that character took nothing.
TEST_F(FocusedInputInsertionServiceTest, AnEmptyAreaReadAsAnObjectCharacterTakesAWholePaste) {
    const QString said = QStringLiteral("明天上午10点评审代码。");
    const QString object(QChar(0xFFFC));
    for (const qint64 caret : {qint64(0), qint64(1)}) {
        field->set(object, {caret, 0});
        keys->onPaste = [this] {
            const QString pasted = pasteboard->string().value_or(QString());
            field->set(pasted, {pasted.size(), 0});
            return true;
        };
        EXPECT_EQ(insert(said), InsertionResult::pastedFromClipboard);
        EXPECT_EQ(resultLines().last(),
                  QStringLiteral("result=pastedFromClipboard | path=verified"));
        EXPECT_EQ(field->value(), said);
        EXPECT_EQ(field->valueWriteAttempts(), 0);
        ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                              "the clipboard to come back"));
    }

    field->set(object, {0, 0});
    keys->onPaste = [this] {
        field->set(QString(), {0, 0});
        return true;
    };
    EXPECT_EQ(insert(said), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.observe")).last(),
              QStringLiteral("post-paste unchanged"));
    settle();
    EXPECT_EQ(pasteboard->string(), said);
}

// A busy browser shows a text of its own between the keys and the paste
// for a second or so (a rich-text editor in a frame takes the paragraph
// after the caret out first): the field is read until it has held still
// for longer than that before the paste counts as partly taken.
TEST_F(FocusedInputInsertionServiceTest, AnInBetweenTextShownForASecondIsNoPartialPaste) {
    field->set(QStringLiteral("第一段。第二段。"), {4, 0});
    field->setPastesOnly(true);
    field->setValueSettable(false);
    auto keysAt = std::make_shared<std::optional<double>>();
    keys->onPaste = [this, keysAt] {
        *keysAt = time->now;
        field->set(QStringLiteral("第一段。"), {4, 0});
        return true;
    };
    time->onSleep = [this, keysAt](double) {
        if (*keysAt && time->now - **keysAt >= 1.0 && field->value() == QStringLiteral("第一段。"))
            field->set(QStringLiteral("第一段。你好第二段。"), {6, 0});
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // One that holds still with part of the dictation, the text on either
    // side of the caret intact, kept part of it; one that holds still
    // without text before or after the caret is no field a paste left (a
    // busy browser showing an editor mid-rebuild) and tells nothing; and a
    // field that never holds still tells nothing either. The text stays on
    // the clipboard each time.
    const std::function<bool()> pasteOfTheFirstParagraph = keys->onPaste;
    time->onSleep = {};
    const struct {
        QString shown;
        qint64 caret;
        InsertionResult result;
        QString path;
    } settledCases[] = {
        {QStringLiteral("第一段。你第二段。"), 5, InsertionResult::insertedPartlyCopiedToClipboard,
         QStringLiteral("changed")},
        {QStringLiteral("第一段。"), 4, InsertionResult::pastedNeedsAttention,
         QStringLiteral("changed-partly-read")},
        {QStringLiteral("第二段。"), 0, InsertionResult::pastedNeedsAttention,
         QStringLiteral("changed-partly-read")},
    };
    for (const auto &settled : settledCases) {
        SCOPED_TRACE(settled.shown.toStdString());
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        *keysAt = std::nullopt;
        keys->onPaste = [this, keysAt, settled] {
            *keysAt = time->now;
            field->set(settled.shown, {settled.caret, 0});
            return true;
        };
        field->set(QStringLiteral("第一段。第二段。"), {4, 0});
        EXPECT_EQ(insert(QStringLiteral("你好")), settled.result);
        EXPECT_EQ(resultLines().last(),
                  QString(QStringLiteral("result=") + rawValue(settled.result) +
                          QStringLiteral(" | path=") + settled.path));
        EXPECT_GE(time->now - **keysAt, Service::changeSettledFor);
        EXPECT_LE(time->now - **keysAt,
                  Service::changeSettleLimit + Service::changeSettleLimit + 1.0);
        settle();
        EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    }
    keys->onPaste = pasteOfTheFirstParagraph;

    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    field->set(QStringLiteral("第一段。第二段。"), {4, 0});
    auto reads = std::make_shared<int>(0);
    time->onSleep = [this, reads](double seconds) {
        if (seconds == Service::postPasteReadInterval)
            field->set(QStringLiteral("第一段。") + QString(++*reads % 2 + 1, u'…'), {4, 0});
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(resultLines().last(),
              QStringLiteral("result=pastedNeedsAttention | path=changed-unsettled"));
    EXPECT_LE(time->now - **keysAt, Service::changeSettleLimit + 1.0);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));

    // The editor rebuilt its document on the paste: the element read after
    // the keys stays behind holding its first paragraph, and the field
    // focused now shows the dictation once at the caret.
    const auto rebuilt = FakeAccessibilityElement::create(QStringLiteral("rebuilt"));
    rebuilt->set(ax::roleDescription, QStringLiteral("text")).setProcessIdentifier(42);
    time->onSleep = {};
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    field->set(QStringLiteral("第一段。第二段。"), {4, 0});
    keys->onPaste = [this, rebuilt] {
        field->set(QStringLiteral("第一段。"), {4, 0});
        rebuilt->set(ax::value, QStringLiteral("第一段。你好第二段。"))
            .set(ax::selectedTextRange, AccessibilityRange{6, 0});
        app->set(ax::focusedUIElement, AccessibilityElementRef(rebuilt));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().last(), QStringLiteral("result=pastedFromClipboard | path=verified"));
    EXPECT_EQ(field->value(), QStringLiteral("第一段。"));
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

TEST_F(FocusedInputInsertionServiceTest, ExpectedTextWithTheCaretElsewhereCountsAsPasted) {
    // The change shows only at the third read after the paste, the caret
    // where it was: the caret is given its moment to follow, and where it
    // stays elsewhere the paste counts all the same.
    keys->onPaste = [] { return true; };
    time->onSleep = [this](double seconds) {
        if (seconds == Service::postPasteReadInterval && time->count(seconds) == 2)
            field->set(QStringLiteral("abc你好"), {0, 0});
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(time->count(Service::postPasteReadInterval),
              2 + std::ceil(Service::caretCatchUp / Service::postPasteReadInterval));
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=changed")});
    EXPECT_EQ(field->valueWrites(), 0);
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_EQ(time->count(Service::pasteboardRestoreDelay), 1);
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));

    // A busy browser that moves the caret after the text a moment later has
    // the paste verified.
    field->set(QStringLiteral("abc"), {3, 0});
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    auto shownAt = std::make_shared<int>(0);
    time->onSleep = [this, shownAt](double seconds) {
        if (seconds != Service::postPasteReadInterval)
            return;
        if (field->value() == QStringLiteral("abc"))
            field->set(QStringLiteral("abc你好"), {0, 0}), *shownAt = time->count(seconds);
        else if (time->count(seconds) == *shownAt + 4)
            field->set(QStringLiteral("abc你好"), {5, 0});
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().last(), QStringLiteral("result=pastedFromClipboard | path=verified"));
    EXPECT_EQ(field->valueWrites(), 0);
}

TEST_F(FocusedInputInsertionServiceTest, FieldUnreadableAfterThePasteNeedsAttention) {
    keys->onPaste = [this] {
        field->paste(pasteboard->string().value_or(QString()));
        field->setReadable(false);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(time->count(Service::postPasteReadInterval), 3);
    EXPECT_EQ(logLines(QStringLiteral("insert.observe")),
              QStringList{QStringLiteral("post-paste unreadable")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedNeedsAttention | path=unreadable")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_TRUE(watchStarted());
}

TEST_F(FocusedInputInsertionServiceTest, PasteThatChangedNothingIsWrittenDirectly) {
    keys->onPaste = [] { return true; };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(time->count(Service::postPasteReadInterval), 3);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(logLines(QStringLiteral("insert.observe")),
              QStringList{QStringLiteral("post-paste unchanged")});
    EXPECT_EQ(pathLines(), QStringList{QStringLiteral("directInsert-after-unchanged-paste")});
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertedDirectly | path=direct-after-unchanged-paste")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));
}

// The accessibility bus acknowledges a write of the whole text for every
// field of some toolkits, read-only ones included: only what the field
// holds afterwards tells whether the text arrived.
TEST_F(FocusedInputInsertionServiceTest, AWriteTheFieldIgnoredLeavesTheTextOnTheClipboard) {
    keys->onPaste = [] { return true; };
    field->ignoreValueWrites(true);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(field->valueWriteAttempts(), 1);
    EXPECT_EQ(field->value(), QStringLiteral("abc"));
    EXPECT_TRUE(pathLines().isEmpty());
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedCopiedToClipboard | reason=exhausted")});
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")),
              QStringList{QStringLiteral("unconfirmed | current=abc | expected=abc你好")});
    // Four reads after the paste, then four after the write.
    const double read = Service::directWriteReadInterval;
    EXPECT_EQ(time->sleeps.mid(0, 8),
              (QList<double>{0.06, 0.16, 0.12, 0.12, 0.12, read, read, read}));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    EXPECT_FALSE(watchStarted());
}

// A busy program answers a write late, or with an error, and has taken it
// all the same: it is read back before it counts as failed, and one that
// never landed still leaves the text on the clipboard.
TEST_F(FocusedInputInsertionServiceTest, AWriteAnsweredWithAnErrorIsReadBackBeforeItFails) {
    keys->onPaste = [] { return true; };
    field->answerValueWritesWithError(true);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertedDirectly | path=direct-after-unchanged-paste")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    field->set(QStringLiteral("abc"), {3, 0});
    field->answerValueWritesWithError(false);
    field->refuseValueWrites(1);
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc"));
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")).last(),
              QStringLiteral("unconfirmed | current=abc | expected=abc再见"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("再见"));
}

TEST_F(FocusedInputInsertionServiceTest, AnIgnoredReTakingWriteGoesOnToThePaste) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->ignoreValueWrites(true);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("later")});
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    EXPECT_TRUE(pathLines().isEmpty());
}

TEST_F(FocusedInputInsertionServiceTest, AReadOnlyFieldIsNeitherWrittenNorCountedAsFilled) {
    // Ctrl+V does nothing in it either.
    keys->onPaste = [] { return true; };
    field->setEditable(false);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(message(InsertionResult::insertFailedCopiedToClipboard),
              QStringLiteral("插入失败，已复制到剪贴板"));
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")),
              QStringList{QStringLiteral("not-editable")});
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
}

// A browser shows a paste over thousands of paragraphs of its rich-text
// editor a second or more after the keys, and the editor takes no write of
// its whole text: the paste is waited for that long, and the user's
// clipboard comes back, rather than a failure being reported over a paste
// that landed.
TEST_F(FocusedInputInsertionServiceTest, APasteShownLateWhereNoWriteCanStandInIsWaitedFor) {
    field->setEditable(false);
    keys->onPaste = [this] {
        pastes.append(pasteboard->string().value_or(QString()));
        return true;
    };
    auto reads = std::make_shared<int>(0);
    time->onSleep = [field = field, pastes = &pastes, reads](double seconds) {
        if (seconds == Service::postPasteReadInterval && ++*reads == 12)
            field->paste(pastes->last());
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

// The check right after the paste comes too soon, and the read after it
// finds the paste whole: a paste checked, not an unexplained change.
TEST_F(FocusedInputInsertionServiceTest, APasteShownJustAfterTheCheckIsVerified) {
    field->setEditable(false);
    keys->onPaste = [this] {
        field->pasteShownAfterReads(pasteboard->string().value_or(QString()), 1);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));

    // Chromium, busy, read with its caret after the <br> the editor ends
    // in, which it drops once the paste follows it.
    field->set(QStringLiteral("你好\n明天见\n\n"), {8, 0});
    keys->onPaste = [this] {
        field->passThrough(QStringLiteral("你好\n明天见\n\n"), QStringLiteral("你好\n明天见\n今天"),
                           {9, 0}, 2);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("今天")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().value(1), QStringLiteral("result=pastedFromClipboard | path=verified"));
}

// Chromium takes out a selection over a long list first, and puts the text
// in and joins the paragraphs on either side a moment later: the paste is
// read until it shows, not reported as whatever the page held at the check.
TEST_F(FocusedInputInsertionServiceTest, APasteReadPartWayIsReadUntilItShows) {
    field->set(QStringLiteral("前文。\n• 一\n• 二\n后文。"), {2, 11});
    field->setEditable(false);
    keys->onPaste = [this] {
        field->passThrough(QStringLiteral("前文。\n后文。"), QStringLiteral("前文你好文。"), {4, 0},
                           4);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_EQ(watchedValue(), QStringLiteral("前文你好文。"));

    // Reshaped by the page for good: a change, once it holds still.
    field->set(QStringLiteral("前文。\n• 一\n• 二\n后文。"), {2, 11});
    keys->onPaste = [this] {
        field->set(QStringLiteral("前文你好\n文。"), {4, 0});
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().value(1), QStringLiteral("result=pastedFromClipboard | path=changed"));
}

TEST_F(FocusedInputInsertionServiceTest, AWriteTheFieldShowsLateIsConfirmedByALaterRead) {
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    field->showValueWritesAfterReads(2);
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")), InsertionResult::insertedDirectly);
    EXPECT_EQ(time->count(Service::directWriteReadInterval), 2);
    EXPECT_EQ(field->value(), QStringLiteral("See you later tomorrow"));
    // The caret goes after the text once the field shows it.
    EXPECT_EQ(field->selection(), (AccessibilityRange{13, 0}));
    EXPECT_EQ(pathLines(), QStringList{QStringLiteral("directInsert-expanded-replacement")});
    EXPECT_EQ(keys->pasteCount(), 0);
}

TEST_F(FocusedInputInsertionServiceTest, FieldThatMovedWithoutChangingIsLeftAlone) {
    keys->onPaste = [this] {
        field->set(QStringLiteral("abc"), {0, 0});
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedCopiedToClipboard | reason=exhausted")});
    EXPECT_EQ(field->valueWrites(), 0);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    EXPECT_FALSE(watchStarted());
}

TEST_F(FocusedInputInsertionServiceTest, InsertionsRunOneAtATime) {
    QList<InsertionResult> results;
    runTask(insertTwice(service.get(), context(), &results));
    EXPECT_EQ(results, (QList<InsertionResult>{InsertionResult::pastedFromClipboard,
                                               InsertionResult::pastedFromClipboard}));
    EXPECT_EQ(pastes, (QStringList{QStringLiteral("一"), QStringLiteral("二")}));
    EXPECT_EQ(field->value(), QStringLiteral("abc一二"));
}

// Ctrl+V sent through the X server reaches XWayland windows only.
class WaylandInsertionTest : public FocusedInputInsertionServiceTest {
protected:
    void SetUp() override {
        FocusedInputInsertionServiceTest::SetUp();
        makeService(DisplaySession{true});
    }
};

TEST_F(WaylandInsertionTest, ANativeWindowGetsTheTextByTheCheckedWriteAndNoKeys) {
    // The X server has no active window.
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(field->selection(), (AccessibilityRange{5, 0}));
    EXPECT_EQ(logLines(QStringLiteral("insert.paste")),
              QStringList{QStringLiteral(
                  "not-sent | reason=wayland-window | focusedPid=42 | xActivePid=<nil>")});
    EXPECT_EQ(pathLines(), QStringList{QStringLiteral("directInsert-wayland-window")});
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=insertedDirectly | path=direct-wayland-window")});
    EXPECT_EQ(watchedValue(), QStringLiteral("abc你好"));

    // Its active window belongs to another application.
    windows->setFrontmost(RunningApplication{7, QStringLiteral("Terminal"), std::nullopt});
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("✎再见"));
    EXPECT_EQ(keys->pasteCount(), 0);
    EXPECT_EQ(pasteboard->writeCount(), 0);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("old"));
}

TEST_F(WaylandInsertionTest, ANativeWindowThatTakesNoWriteGetsTheClipboardNeverInserted) {
    field->ignoreValueWrites(true);
    const InsertionResult ignored = insert(QStringLiteral("你好"));
    EXPECT_EQ(ignored, InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_NE(message(ignored), QStringLiteral("已插入"));
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral("result=insertFailedCopiedToClipboard | "
                                                        "reason=wayland-window-no-paste")});
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    EXPECT_FALSE(watchStarted());

    // A re-taken stretch whose write was ignored is not written twice.
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    EXPECT_EQ(insert(QStringLiteral("later tomorrow")),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(field->valueWriteAttempts(), 2);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("later"));

    // No field found at all.
    app->remove(ax::focusedUIElement);
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("再见"));
    EXPECT_EQ(keys->pasteCount(), 0);
}

TEST_F(WaylandInsertionTest, AnXWaylandWindowIsPastedIntoAsOnX11) {
    windows->setFrontmost(RunningApplication{42, QStringLiteral("Notes"), std::nullopt});
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_TRUE(logLines(QStringLiteral("insert.paste")).isEmpty());

    // Without a field to tell the focused application, the X server's
    // word is taken.
    app->remove(ax::focusedUIElement);
    EXPECT_EQ(insert(QStringLiteral("再见"), std::nullopt), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(keys->pasteCount(), 2);
}

// Which window has the X server's focus is read while the field is looked
// for: both decide where the paste can go, and neither waits for the other.
TEST_F(WaylandInsertionTest, TheXServerIsAskedWhileTheFieldIsLookedFor) {
    std::promise<void> searchMayGoOn;
    const std::shared_future<void> held = searchMayGoOn.get_future().share();
    app->onRead([held](const QString &attribute) {
        if (attribute == ax::focusedUIElement)
            held.wait();
    });
    std::optional<InsertionResult> result;
    QCoro::Task<void> insertion = insertInto(service.get(), QStringLiteral("你好"), &result);
    const bool askedDuringTheSearch =
        waitUntil([this] { return windows->frontmostReads() == 1; }, "the X server to be asked");
    searchMayGoOn.set_value();
    runTask(std::move(insertion));
    EXPECT_TRUE(askedDuringTheSearch);
    EXPECT_EQ(windows->frontmostReads(), 1);
    EXPECT_EQ(result, InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
}

// Where the desktop lends its keyboard, a native window is pasted into as
// on X11, with Ctrl+V on that keyboard.
class DesktopKeyboardInsertionTest : public WaylandInsertionTest {
protected:
    void SetUp() override {
        WaylandInsertionTest::SetUp();
        desktopKeys->onPaste = [this] {
            pastes.append(pasteboard->string().value_or(QString()));
            field->paste(pastes.last());
            return true;
        };
        access = std::make_shared<RemoteDesktopKeyboardAccess>(
            store, desktopKeys, std::make_shared<InMemorySecretStore>(), answerLimit.sleeper());
        makeService(DisplaySession{true}, access);
    }

    void TearDown() override {
        WaylandInsertionTest::TearDown();
        access.reset();
    }

    void grant() {
        access->requestIfNeeded();
        ASSERT_TRUE(waitUntil(
            [this] { return access->state() == RemoteDesktopKeyboardAccess::State::granted; },
            "the desktop's keyboard"));
    }

    InMemoryDefaultsStore defaults;
    AppConfigurationStore store{defaults, AppConfigurationStore::Environment()};
    std::shared_ptr<RecordingRemoteDesktopKeyboard> desktopKeys =
        std::make_shared<RecordingRemoteDesktopKeyboard>();
    testing::ManualSleeper answerLimit;
    std::shared_ptr<RemoteDesktopKeyboardAccess> access;
};

TEST_F(DesktopKeyboardInsertionTest, ANativeWindowIsPastedIntoOnTheDesktopsKeyboard) {
    ASSERT_NO_FATAL_FAILURE(grant());
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(desktopKeys->pasteCount(), 1);
    EXPECT_EQ(keys->pasteCount(), 0) << "nothing through the X server";
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    EXPECT_EQ(logLines(QStringLiteral("insert.paste")).last(),
              QStringLiteral("desktop-keyboard | asked-now=false"));
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // Keys the desktop does not take: the checked write, as on X11.
    desktopKeys->onPaste = [] { return false; };
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertedDirectly);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好再见"));
    EXPECT_EQ(pathLines().last(), QStringLiteral("directInsert-after-paste-shortcut-failure"));
}

// A busy compositor hands the lent keyboard's Ctrl+V to the window after
// the reads that follow it: the paste is waited for, never written again
// on top of it.
TEST_F(DesktopKeyboardInsertionTest, APasteTheCompositorHandsOverLateIsWaitedFor) {
    ASSERT_NO_FATAL_FAILURE(grant());
    desktopKeys->onPaste = [this] {
        field->pasteShownAfterReads(pasteboard->string().value_or(QString()), 10);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
}

TEST_F(DesktopKeyboardInsertionTest, AKeyboardAskedForDuringThePasteWaitsForTheFocusToComeBack) {
    // The desktop's window had the focus while it asked; the field has it
    // again once the user answered.
    desktopKeys->holdAnswers(true);
    std::optional<InsertionResult> result;
    QCoro::Task<void> insertion = insertInto(service.get(), QStringLiteral("你好"), &result);
    ASSERT_TRUE(waitUntil([this] { return desktopKeys->pendingOpenings() == 1; },
                          "the desktop to ask the user"));
    EXPECT_FALSE(result);
    accessibility->systemWide()->set(ax::focusedUIElement, AccessibilityElementRef(field));
    desktopKeys->releaseAnswers();
    runTask(std::move(insertion));
    EXPECT_EQ(result, InsertionResult::pastedFromClipboard);
    EXPECT_EQ(desktopKeys->pasteCount(), 1);
    EXPECT_EQ(logLines(QStringLiteral("insert.paste")).last(),
              QStringLiteral("desktop-keyboard | asked-now=true"));

    // Asked again after the desktop ended the session, the focus stays on
    // the desktop's window: no keys, and the checked write after a bounded
    // look for the focus.
    desktopKeys->closeFromDesktop();
    accessibility->systemWide()->set(
        ax::focusedUIElement,
        AccessibilityElementRef(FakeAccessibilityElement::create(QStringLiteral("portal"))));
    desktopKeys->holdAnswers(false);
    time->sleeps.clear();
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertedDirectly);
    EXPECT_EQ(desktopKeys->pasteCount(), 1);
    EXPECT_EQ(desktopKeys->openings().size(), 2);
    EXPECT_EQ(time->count(DesktopKeyboardPaste::focusReturnInterval), 20)
        << "looked for over " << DesktopKeyboardPaste::focusReturnLimit << " s";
    EXPECT_EQ(logLines(QStringLiteral("insert.paste")).last(),
              QStringLiteral("desktop-keyboard not-sent | reason=focus-not-back"));
    EXPECT_EQ(pathLines().last(), QStringLiteral("directInsert-wayland-window"));

    // Turned down: the checked write, then the clipboard, and nothing asks.
    desktopKeys->answerWith(RemoteDesktopKeyboardError::Kind::refused);
    desktopKeys->closeFromDesktop();
    access->request();
    ASSERT_TRUE(
        waitUntil([this] { return access->state() == RemoteDesktopKeyboardAccess::State::refused; },
                  "the refusal"));
    field->ignoreValueWrites(true);
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(desktopKeys->openings().size(), 3);
    EXPECT_EQ(resultLines().last(), QStringLiteral("result=insertFailedCopiedToClipboard | "
                                                   "reason=wayland-window-no-paste"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("再见"));
}

// GNOME takes the X server's clipboard into its session on its own, by
// reading it from us a moment after the write, later when it is busy. Keys
// that come first paste what the session held before, into a field a
// direct write cannot put right (a browser's text area).
TEST_F(DesktopKeyboardInsertionTest, TheKeysWaitUntilTheSessionHasTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(grant());
    field->ignoreValueWrites(true);
    desktopKeys->onPaste = [this] {
        pastes.append(pasteboard->sessionString().value_or(QString()));
        field->paste(pastes.last());
        return true;
    };
    pasteboard->holdWritesFromSession(true);
    time->onSleep = [this](double seconds) {
        // A busy compositor takes it a second and a half after the write.
        if (seconds == DesktopKeyboardPaste::sessionClipboardInterval &&
            time->count(seconds) == qRound(1.5 / seconds))
            pasteboard->letSessionTakeClipboard();
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));

    // A session that never takes it, within a bound: no keys, which would
    // paste whatever the user copied before; the field takes no direct
    // write either, so the text stays on the clipboard, and nothing claims
    // it went in.
    time->onSleep = nullptr;
    time->sleeps.clear();
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(desktopKeys->pasteCount(), 1);
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_EQ(time->count(DesktopKeyboardPaste::sessionClipboardInterval),
              qRound(DesktopKeyboardPaste::sessionClipboardLimit /
                     DesktopKeyboardPaste::sessionClipboardInterval));
    EXPECT_EQ(logLines(QStringLiteral("insert.paste")).last(),
              QStringLiteral("desktop-keyboard not-sent | reason=clipboard-not-in-session | "
                             "waited=3s"));
    EXPECT_EQ(
        resultLines().last(),
        QStringLiteral("result=insertFailedCopiedToClipboard | reason=paste-shortcut-failed"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("再见"));
    EXPECT_EQ(access->state(), RemoteDesktopKeyboardAccess::State::granted)
        << "the keyboard itself is fine";
}

// The text put on the clipboard ahead of its insertion stands in for the
// insertion's own snapshot and write while the clipboard still holds it;
// whichever way the text then goes in, the user's clipboard comes back.
TEST_F(DesktopKeyboardInsertionTest, AHeadStartIsTakenOverWhileTheClipboardStillHoldsIt) {
    const auto startAhead = [this](const QString &text) {
        return runTask(service->startClipboardHeadStart(text));
    };
    const auto insertAfter = [this](const QString &text,
                                    std::unique_ptr<ClipboardHeadStart> headStart) {
        return runTask(service->insert(text, context(), {}, std::move(headStart)));
    };
    const auto clipboardBackTo = [this](const QString &expected) {
        return waitUntil([&] { return pasteboard->string() == expected; },
                         "the user's clipboard to come back");
    };
    EXPECT_FALSE(startAhead(QStringLiteral("你好"))) << "nothing ahead until the keyboard is lent";
    EXPECT_EQ(pasteboard->writeCount(), 0);
    ASSERT_NO_FATAL_FAILURE(grant());

    std::unique_ptr<ClipboardHeadStart> ahead = startAhead(QStringLiteral("你好"));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
    EXPECT_EQ(insertAfter(QStringLiteral("你好"), std::move(ahead)),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_TRUE(clipboardBackTo(QStringLiteral("old")));
    EXPECT_EQ(pasteboard->writeCount(), 2) << "the text once, then the user's clipboard";

    // The field already ends with the dictation's first words.
    field->set(QStringLiteral("Meet at the "), {12, 0});
    ahead = startAhead(QStringLiteral("at the station"));
    EXPECT_EQ(insertAfter(QStringLiteral("at the station"), std::move(ahead)),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes.last(), QStringLiteral("station"));
    EXPECT_TRUE(clipboardBackTo(QStringLiteral("old")));

    // Somebody copied in between: theirs is what comes back.
    ahead = startAhead(QStringLiteral("再见"));
    pasteboard->copyFromElsewhere(QStringLiteral("theirs"));
    EXPECT_EQ(insertAfter(QStringLiteral("再见"), std::move(ahead)),
              InsertionResult::pastedFromClipboard);
    EXPECT_EQ(pastes.last(), QStringLiteral("再见"));
    EXPECT_TRUE(clipboardBackTo(QStringLiteral("theirs")));

    // Written directly, with no paste.
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    ahead = startAhead(QStringLiteral("later tomorrow"));
    EXPECT_EQ(insertAfter(QStringLiteral("later tomorrow"), std::move(ahead)),
              InsertionResult::insertedDirectly);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("theirs"));
    EXPECT_EQ(pastes.size(), 3);
    EXPECT_EQ(service->notice(), std::nullopt);
    // Nothing goes ahead over a clipboard whose owner never answered: it
    // could not be given back were the dictation cancelled, with nobody
    // left to tell. Written in directly, it is never touched.
    PasteboardItem silent;
    silent.representations = {
        {QStringLiteral("TARGETS"), std::nullopt, QStringLiteral("no answer from the owner")}};
    pasteboard->setItems({silent});
    const int writesBefore = pasteboard->writeCount();
    field->set(QStringLiteral("See you at noon tomorrow"), {8, 0});
    ahead = startAhead(QStringLiteral("later tomorrow"));
    EXPECT_FALSE(ahead);
    EXPECT_EQ(insertAfter(QStringLiteral("later tomorrow"), std::move(ahead)),
              InsertionResult::insertedDirectly);
    EXPECT_EQ(service->notice(), std::nullopt);
    EXPECT_EQ(pasteboard->writeCount(), writesBefore);
    EXPECT_EQ(pastes.size(), 3);
    pasteboard->copyFromElsewhere(QStringLiteral("theirs"));

    // Nothing left to paste: the field ends with the dictation already.
    field->set(QStringLiteral("Meet at the station at ten"), {12, 0});
    ahead = startAhead(QStringLiteral("at the station"));
    EXPECT_EQ(insertAfter(QStringLiteral("at the station"), std::move(ahead)),
              InsertionResult::insertedDirectly);
    EXPECT_EQ(pasteboard->string(), QStringLiteral("theirs"));
    EXPECT_EQ(service->notice(), std::nullopt);
    // The same over a clipboard whose owner never answered: untouched.
    pasteboard->setItems({silent});
    const int writesThen = pasteboard->writeCount();
    ahead = startAhead(QStringLiteral("at the station"));
    EXPECT_EQ(insertAfter(QStringLiteral("at the station"), std::move(ahead)),
              InsertionResult::insertedDirectly);
    EXPECT_EQ(service->notice(), std::nullopt);
    EXPECT_EQ(pasteboard->writeCount(), writesThen);
    EXPECT_EQ(pastes.size(), 3);
    pasteboard->copyFromElsewhere(QStringLiteral("theirs"));

    // Left on the clipboard for the user to paste: nothing gives theirs
    // back over it, then or a moment later.
    ActiveInteractionContext keyless = context();
    keyless.bundleID = QStringLiteral("gvim");
    ahead = startAhead(QStringLiteral("留给你"));
    EXPECT_EQ(runTask(service->insert(QStringLiteral("留给你"), keyless, {}, std::move(ahead))),
              InsertionResult::insertFailedCopiedToClipboard);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("留给你"));
    pasteboard->copyFromElsewhere(QStringLiteral("theirs"));

    // The dictation is cancelled with its text ahead: nothing takes the
    // head start over, and the clipboard goes back as a paste's would.
    ahead = startAhead(QStringLiteral("不要了"));
    ahead.reset();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("theirs"));
    // A copy made meanwhile stays.
    ahead = startAhead(QStringLiteral("算了"));
    pasteboard->copyFromElsewhere(QStringLiteral("我新复制的"));
    ahead.reset();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("我新复制的"));
    // A clipboard that was empty stays empty, even where a manager fills
    // it, once emptied, with the last text it saw: ours.
    const testing::ProcessNamed manager(QStringLiteral("klipper"));
    ASSERT_NE(manager.processIdentifier(), 0);
    pasteboard->clearContents();
    ahead = startAhead(QStringLiteral("稍后再说"));
    time->sleeps.clear();
    ahead.reset();
    pasteboard->copyFromElsewhere(QStringLiteral("稍后再说"), manager.processIdentifier());
    EXPECT_TRUE(givenBackAndLookedAgain());
    settle();
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    EXPECT_EQ(pastes.size(), 3);
}

// Where the desktop shows who reads our clipboard, the user's clipboard
// comes back once the program the keys went to has read the dictation,
// never before, whatever could be seen of the field; a paste that program
// never took is no paste.
class PasteTakenTest : public FocusedInputInsertionServiceTest {
protected:
    void SetUp() override {
        FocusedInputInsertionServiceTest::SetUp();
        pasteboard->setSeesReads(true);
        keys->onPaste = [this] {
            keysAt = time->now;
            pasteNow();
            return true;
        };
    }

    // The editor handles Ctrl+V: it reads the clipboard and pastes that.
    void pasteNow() {
        pastes.append(pasteboard->readBy(42).value_or(QString()));
        field->paste(pastes.last());
    }

    // The editor handles the keys `seconds` after they went out, as a busy
    // one does; meanwhile its field cannot be read.
    void handleKeysLate(double seconds) {
        keys->onPaste = [this] {
            keysAt = time->now;
            field->setReadable(false);
            return true;
        };
        time->onSleep = [this, seconds](double) {
            if (keysAt && !handled && time->now - *keysAt >= seconds) {
                handled = true;
                pasteNow();
            }
        };
    }

    std::optional<double> keysAt;
    bool handled = false;
};

TEST_F(PasteTakenTest, TheClipboardComesBackOnlyOnceTheBusyEditorHasPasted) {
    handleKeysLate(2.0);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedNeedsAttention | path=unreadable")});
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
    // The editor gets to the keys in the end, whatever the insertion did.
    if (!handled)
        pasteNow();
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")}) << "never the user's old clipboard";
    EXPECT_EQ(field->value(), QStringLiteral("abc你好"));
    EXPECT_NE(message(InsertionResult::pastedNeedsAttention), QStringLiteral("已插入"))
        << "nothing was seen of where it landed";
}

TEST_F(PasteTakenTest, APasteOnlyAClipboardManagerReadOrTheTargetAskedTheFormsOfIsNoPaste) {
    app->remove(ax::focusedUIElement);
    // A clipboard manager copies every new clipboard; the editor never
    // handles the keys.
    time->onSleep = [this](double seconds) {
        if (seconds == Service::pasteKeyDelay)
            pasteboard->readBy(77);
    };
    keys->onPaste = [this] {
        pasteboard->readBy(77);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedCopiedToClipboard | reason=paste-not-taken")});
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好")) << "left for the user to paste";

    // The same unchecked paste, taken by the editor: the user's clipboard
    // comes back.
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    keys->onPaste = [this] {
        pasteboard->readBy(77);
        pasteboard->readBy(42);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(resultLines().last(),
              QStringLiteral("result=pastedNeedsAttention | reason=no-effective-context"));
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // The window the keys went to only asks which forms are on offer, as a
    // window without a text field may on Ctrl+V, and takes nothing.
    keys->onPaste = [this] {
        pasteboard->askFormsBy(42);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("回见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(resultLines().last(),
              QStringLiteral("result=insertFailedCopiedToClipboard | reason=paste-not-taken"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("回见"));
}

// A program held past the wait (stopped, or busy for seconds) takes the
// paste after the report said it never would: the report is corrected to
// what then shows in the field, once, and the user's clipboard comes back
// then rather than never. A copy of the user's own ends the listening.
TEST_F(PasteTakenTest, APasteTakenAfterTheReportCorrectsItAndGivesTheClipboardBack) {
    QList<InsertionResult> corrected;
    service->setLateResultHandler(
        [&corrected](InsertionResult result) { corrected.append(result); });
    handleKeysLate(Service::pasteTakenWait + 2);
    const std::function<void(double)> handle = time->onSleep;
    time->onSleep = [this, handle](double seconds) {
        if (!handled && handle)
            handle(seconds);
        if (handled)
            field->setReadable(true);
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedCopiedToClipboard);
    ASSERT_TRUE(waitUntil([&] { return !corrected.isEmpty(); }, "the late paste to be heard"));
    EXPECT_EQ(corrected, QList{InsertionResult::pastedFromClipboard});
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_EQ(resultLines().last(), QStringLiteral("result=pastedFromClipboard | path=late-take"));
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // Never taken, and the user copies something else: nothing more is
    // heard, and the user's copy stays.
    corrected.clear();
    handled = false;
    keysAt.reset();
    keys->onPaste = [this] {
        keysAt = time->now;
        return true;
    };
    time->onSleep = [this](double) {
        if (keysAt && time->now - *keysAt >= Service::pasteTakenWait + 1 &&
            pasteboard->string() != QStringLiteral("theirs"))
            pasteboard->copyFromElsewhere(QStringLiteral("theirs"));
    };
    field->setReadable(false);
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::insertFailedCopiedToClipboard);
    // The program reads only once the user's copy is there: the watch
    // goes on after the report, and on a loaded machine it may not have
    // come to the copy when the report is in.
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("theirs"); },
                          "the user's copy"));
    pasteboard->readBy(42);
    settle();
    EXPECT_TRUE(corrected.isEmpty());
    EXPECT_EQ(pasteboard->string(), QStringLiteral("theirs"));
}

// An X program that names its process nowhere (no _NET_WM_PID, no
// accessibility), which the X server could not name either: a program the
// server names, reading the new clipboard, is not the one the keys went
// to. A reader nobody can name may be.
TEST_F(PasteTakenTest, WhereTheTargetIsUnknownANamedReaderIsNoPaste) {
    app->remove(ax::focusedUIElement);
    ActiveInteractionContext unnamed = context();
    unnamed.processIdentifier = 0;
    keys->onPaste = [this] {
        pasteboard->readBy(77);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好"), unnamed),
              InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedCopiedToClipboard | reason=paste-not-taken")});
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));

    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    keys->onPaste = [this] {
        pasteboard->readBy(std::nullopt);
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("再见"), unnamed), InsertionResult::pastedNeedsAttention);
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

// A small comment box whose first input moves its text into a bigger
// editor, which then takes the focus: the box reads as before, and the
// paste is in the editor.
TEST_F(PasteTakenTest, APasteThePageMovedToTheEditorItFocusedIsFoundThere) {
    const auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    editor->set(ax::roleDescription, QStringLiteral("text"));
    editor->setProcessIdentifier(42);
    keys->onPaste = [this, editor] {
        const QString text = pasteboard->readBy(42).value_or(QString());
        editor->set(ax::value, text).set(ax::selectedTextRange, AccessibilityRange{text.size(), 0});
        app->set(ax::focusedUIElement, AccessibilityElementRef(editor));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=focus-moved")});
    EXPECT_EQ(field->valueWriteAttempts(), 0) << "nothing written into the box that was left";
    EXPECT_EQ(field->value(), QStringLiteral("abc"));
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));
}

// The program is busy, and the user copies something new before it gets
// to the keys: it pastes the user's copy. The dictation is neither in the
// field nor on the clipboard, and the report says so; the user's copy is
// never written over.
TEST_F(PasteTakenTest, TheUsersNewCopyBeforeThePasteWinsAndTheReportSaysSo) {
    keys->onPaste = [this] {
        keysAt = time->now;
        return true;
    };
    time->onSleep = [this](double) {
        if (keysAt && !handled && time->now - *keysAt >= 1.0) {
            handled = true;
            pasteboard->copyFromElsewhere(QStringLiteral("theirs"));
            pasteNow();
        }
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::insertFailedClipboardChanged);
    EXPECT_EQ(resultLines(), QStringList{QStringLiteral(
                                 "result=insertFailedClipboardChanged | reason=paste-not-taken")});
    EXPECT_EQ(field->value(), QStringLiteral("abctheirs"));
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("theirs"));
    EXPECT_TRUE(insertionFailed(InsertionResult::insertFailedClipboardChanged));
    EXPECT_FALSE(message(InsertionResult::insertFailedClipboardChanged).contains(u"已复制"));
}

// A code editor's hidden input box: editable, not read-only, yet it takes
// no write of its whole text, and the page moves every input out of it
// into a view it draws. A paste it took is no failure: the text may be in
// the view, so the user's clipboard comes back and the report claims no
// more than was seen.
TEST_F(PasteTakenTest, APasteTheHiddenInputBoxTookIsNeverReadOnlyNorAFailure) {
    field->set(QString(), {0, 0});
    field->setValueSettable(false);
    keys->onPaste = [this] {
        pastes.append(pasteboard->readBy(42).value_or(QString()));
        return true;
    };
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedNeedsAttention);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedNeedsAttention | path=taken-unseen")});
    EXPECT_EQ(pastes, QStringList{QStringLiteral("你好")});
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // The editor beside the box: where its lines hold the text once, the
    // paste landed.
    const auto wrapper = FakeAccessibilityElement::create(QStringLiteral("wrapper"));
    const auto lines = FakeAccessibilityElement::create(QStringLiteral("lines"));
    const auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    lines->set(ax::value, QStringLiteral("第一行\n第二行"));
    editor->set(ax::value, QStringLiteral("\uFFFC\uFFFC"))
        .set(ax::children, QList<AccessibilityElementRef>{AccessibilityElementRef(field), lines});
    wrapper->set(ax::children, QList<AccessibilityElementRef>{editor});
    editor->set(ax::parent, AccessibilityElementRef(wrapper));
    field->setParent(editor);
    auto before = std::make_shared<QString>(QStringLiteral("第一行\n第二行"));
    // The editor moves the paste into its lines, and leaves the box as
    // `box` says: as it was, unreadable for a while, or emptied.
    enum class Box { asItWas, unreadable, emptied };
    const auto pasteIntoLines = [this, lines, before](Box box) {
        keys->onPaste = [this, lines, before, box] {
            const QString text = pasteboard->readBy(42).value_or(QString());
            lines->set(ax::value, before->left(5) + text + before->mid(5));
            if (box == Box::unreadable)
                field->setReadable(false);
            if (box == Box::emptied)
                field->set(QString(), {0, 0});
            return true;
        };
    };
    const auto expectLanded = [this](const QString &said) {
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        EXPECT_EQ(insert(said), InsertionResult::pastedFromClipboard);
        EXPECT_EQ(resultLines().last(),
                  QStringLiteral("result=pastedFromClipboard | path=editor-document"));
        EXPECT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                              "the clipboard to come back"));
    };
    pasteIntoLines(Box::asItWas);
    expectLanded(QStringLiteral("再见"));
    // A busy browser that cannot tell the box for a while.
    pasteIntoLines(Box::unreadable);
    expectLanded(QStringLiteral("回见"));
    field->setReadable(true);

    // Said twice there, it may have been there before.
    pasteIntoLines(Box::asItWas);
    *before = QStringLiteral("再见。\n第二行");
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::pastedNeedsAttention);

    // A selection in the lines is held in the box, selected, and goes with
    // the paste: the box changes into nothing of the text, which is in
    // the lines all the same.
    *before = QStringLiteral("第一行\n第二行");
    field->set(QStringLiteral("选中"), {0, 2});
    pasteIntoLines(Box::emptied);
    expectLanded(QStringLiteral("明天"));

    // A box that says it is read-only keeps the text on the clipboard.
    field->setParent(nullptr);
    field->setEditable(false);
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    EXPECT_EQ(insert(QStringLiteral("回头见")), InsertionResult::insertFailedCopiedToClipboard);
    EXPECT_EQ(resultLines().last(),
              QStringLiteral("result=insertFailedCopiedToClipboard | reason=read-only-field"));
    settle();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("回头见"));
}

// A code editor that draws its text itself, its keyboard going to a box
// clipped away beside the view: the paste is checked in what it draws, the
// text as it was with the dictation where its cursor stood and the cursor
// right after it, and reported verified.
TEST_F(PasteTakenTest, APasteAnEditorDrawsAtItsCursorIsVerifiedThere) {
    field->set(QString(), {0, 0});
    field->setValueSettable(false);
    field->setOffScreen(true);
    const auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    const auto view = FakeAccessibilityElement::create(QStringLiteral("view"));
    const auto cursor = FakeAccessibilityElement::create(QStringLiteral("cursor"));
    cursor->set(ax::value, QStringLiteral("\u00A0"));
    editor->set(ax::children, QList<AccessibilityElementRef>{field, view});
    field->setParent(editor);
    // The view draws `text`, its cursor after `caret` characters.
    const auto draw = [view, cursor](const QString &text, qsizetype caret) {
        view->set(ax::value, QStringLiteral("\uFFFC") + text)
            .set(ax::children, QList<AccessibilityElementRef>{cursor})
            .setTextGeometry(QRectF(90, 50, 10, 20));
        cursor->set(ax::frame, QRectF(100 + 10 * caret, 48, 1, 24));
    };
    const QString lines = QStringLiteral("第一行第二行");
    // The editor moves what it is given into its lines at `at`.
    const auto pasteAt = [this, draw, lines](qsizetype at) {
        keys->onPaste = [this, draw, lines, at] {
            const QString text = pasteboard->readBy(42).value_or(QString());
            draw(lines.left(at) + text + lines.mid(at), at + text.size());
            return true;
        };
    };
    draw(lines, 3);
    pasteAt(3);
    EXPECT_EQ(insert(QStringLiteral("你好")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines(),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    EXPECT_EQ(logLines(QStringLiteral("insert.verify")),
              QStringList{QStringLiteral("paste-verified | expected=第一行你好第二行")});
    EXPECT_EQ(field->valueWriteAttempts(), 0);
    ASSERT_TRUE(waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                          "the clipboard to come back"));

    // Drawn elsewhere than where the cursor stood: seen in the editor, but
    // not as expected around the caret.
    draw(lines, 3);
    pasteAt(6);
    pasteboard->copyFromElsewhere(QStringLiteral("old"));
    EXPECT_EQ(insert(QStringLiteral("再见")), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(resultLines().last(),
              QStringLiteral("result=pastedFromClipboard | path=editor-document"));
}

} // namespace
} // namespace tovalit
