/*
 * Tests for ActiveInteractionContextService, run against fake accessibility, window,
 * screen-capture and text-recognition objects. The fixture builds a service whose sleep function
 * returns at once and records each pause in sleeps, so a retry shows up as a count of pauses
 * rather than as time. The onSleep hook lets a test change the fakes between two looks. Each test
 * sets up the fakes, drives captureCurrentContext or activate to completion with runTask, and
 * checks the returned context and the lines logged under each capture category. The last two tests
 * call the static text helpers directly, without the fixture.
 */
#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_screen_capture.h"
#include "platform/fake/fake_window_system.h"
#include "services/context/active_interaction_context_service.h"
#include "services/context/screen_text_capture.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <tuple>

namespace tovalit {
namespace {

using Service = ActiveInteractionContextService;
using testing::runTask;

// The sleep the service is given. It appends the requested seconds, then calls onSleep with the
// number of pauses so far, starting at 1 for the first, and returns without waiting. A hook that
// acts when called with 2 therefore changes the fakes before the third read.
QCoro::Task<void> recordSleep(QList<double> *sleeps, std::function<void(int)> *onSleep,
                              double seconds) {
    sleeps->append(seconds);
    // onSleep is empty unless a test sets it, and calling an empty std::function would throw, so
    // it is checked first.
    if (*onSleep)
        (*onSleep)(int(sleeps->size()));
    co_return;
}

// logLines, used throughout, reads back what the service logged under one category, or everything
// when given no argument. The log accumulates across captures within one test.
class ActiveInteractionContextServiceTest : public testing::WithDiagnosticsLog {
protected:
    // The default front application has pid 42 and a padded name, so each capture shows that the
    // name is trimmed to "Notes". Screen capture starts refused, so there is no window title or
    // screen text unless a test permits it.
    void SetUp() override {
        windows->setFrontmost(RunningApplication{42, QStringLiteral("  Notes  "),
                                                 QStringLiteral("org.example.Notes")});
        screen->setPermitted(false);
    }

    // Every service shares the fixture's fakes, and its ScreenTextCapture sees the same windows,
    // screen and session. A test can therefore change the fakes after building the service. The
    // cancel token is ignored. The default DisplaySession is the X11 case; DisplaySession{true} is
    // the Wayland one, as the native-window tests show.
    Service makeService(DisplaySession session = {}) {
        return Service(
            accessibility, windows,
            std::make_shared<ScreenTextCapture>(windows, screen, recognizer, session),
            [this](double seconds, CancelToken) { return recordSleep(&sleeps, &onSleep, seconds); },
            session);
    }

    // A native window of a Wayland session, known to the accessibility bus
    // only: its application, its window, and a field in it.
    void focusNativeWindow() {
        // The application's title carries spaces so the result shows trimming ("Mousepad"). The
        // window title carries runs of spaces that are collapsed to single spaces ("笔记 — Plans").
        auto app = FakeAccessibilityElement::create(QStringLiteral("app-77"));
        app->set(ax::title, QStringLiteral(" Mousepad "));
        auto window = FakeAccessibilityElement::create(QStringLiteral("window"));
        window->set(ax::title, QStringLiteral("  笔记  —  Plans "));
        // The panel puts one more level between the field and its window, so the window is not the
        // field's direct parent.
        auto panel = FakeAccessibilityElement::create(QStringLiteral("panel"));
        auto field = FakeAccessibilityElement::create(QStringLiteral("field"));
        // The caret at 5 falls between "hello" and " world". The process identifier, 77, is set on
        // the field, not on the application.
        field->set(ax::value, QStringLiteral("hello world"))
            .set(ax::selectedTextRange, AccessibilityRange{5, 0})
            .set(ax::roleDescription, QStringLiteral("text"))
            .setProcessIdentifier(77);
        app->appendChild(window);
        window->appendChild(panel);
        panel->appendChild(field);
        // The focus is set in both places: on the application registered under pid 77, and
        // system-wide. The Wayland tests remove the system-wide focus to show that the X server's
        // answer then stands.
        app->set(ax::focusedUIElement, AccessibilityElementRef(field));
        accessibility->setApplication(77, app);
        accessibility->systemWide()->set(ax::focusedUIElement, AccessibilityElementRef(field));
    }

    // Focuses a field in the application of the default front process, pid 42, without touching
    // the system-wide focus. The field is returned so a test can add or change attributes on it.
    std::shared_ptr<FakeAccessibilityElement> focusField(const QString &value,
                                                         AccessibilityRange range) {
        auto field = FakeAccessibilityElement::create(QStringLiteral("field"));
        field->set(ax::value, value)
            .set(ax::selectedTextRange, range)
            .set(ax::roleDescription, QStringLiteral("text area"));
        auto app = FakeAccessibilityElement::create(QStringLiteral("app"));
        app->set(ax::focusedUIElement, AccessibilityElementRef(field));
        accessibility->setApplication(42, app);
        return field;
    }

    // Shared pointers, so the service and the test body hold the same fakes and changes made later
    // are seen by the next capture.
    std::shared_ptr<FakeAccessibilityClient> accessibility =
        std::make_shared<FakeAccessibilityClient>();
    std::shared_ptr<FakeWindowSystem> windows = std::make_shared<FakeWindowSystem>();
    std::shared_ptr<FakeScreenCapture> screen = std::make_shared<FakeScreenCapture>();
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    // Every pause the service asked for, in seconds and in order. Its size is the number of reads
    // minus one whenever the service retries.
    QList<double> sleeps;
    // Called after each recorded pause with the pause count, so a test can change what the next
    // read sees.
    std::function<void(int)> onSleep;
};

TEST_F(ActiveInteractionContextServiceTest, CaptureCarriesIdentityTextsAndProfileAndLogsOneLine) {
    // "Dear team,\n" is 11 characters and "hello" is 5 more, so the caret at 16 sits after
    // "hello". The text after it, " world", is given trimmed as "world".
    auto field = focusField(QStringLiteral("Dear team,\nhello world"), {16, 0});
    // The role keeps its line break in the context but is written escaped, as "text\narea", in the
    // log line.
    field->set(ax::roleDescription, QStringLiteral("text\narea"));
    // A 121-character title is logged as its first 120 characters followed by "...".
    field->set(ax::title, QString(121, QLatin1Char('t')));
    // The caret rectangle comes from the boundsForRange answer (500, 300), not from this text
    // geometry. It is written in screen coordinates with one decimal place.
    field->setTextGeometry(QRectF(10, 20, 8, 16));
    field->answer(ax::boundsForRange, [](const AccessibilityValue &) {
        return std::optional<AccessibilityValue>(QRectF(500, 300, 2, 18));
    });
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->appName, QStringLiteral("Notes"));
    EXPECT_EQ(context->bundleID, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(context->processIdentifier, 42);
    const NaturalFormattingContext &f = context->naturalFormattingContext;
    EXPECT_EQ(f.appProfileID, QStringLiteral("generic"));
    EXPECT_EQ(f.surroundingTextBeforeCursor, QStringLiteral("Dear team,\nhello"));
    EXPECT_EQ(f.surroundingTextAfterCursor, QStringLiteral("world"));
    EXPECT_EQ(f.focusedElementRole, QStringLiteral("text\narea"));
    EXPECT_EQ(f.caretRect, QStringLiteral("screen x=500.0 y=300.0 w=2.0 h=18.0"));
    EXPECT_EQ(f.windowTitle, std::nullopt) << "no screen capture, no title";
    // The text is read on the first look, so the service never pauses.
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_EQ(logLines(QStringLiteral("capture")),
              QStringList{QStringLiteral("app=Notes | bundle=org.example.Notes | pid=42 | "
                                         "profile=generic | role=text\\narea | desc=") +
                          QString(120, QLatin1Char('t')) +
                          QStringLiteral("... | before=Dear team,\\nhello | selected=<nil> | "
                                         "after=world | caret=screen x=500.0 y=300.0 w=2.0 "
                                         "h=18.0 | window=<nil> | caretOCR=<nil>")});
    // A capture that succeeds at once logs no retry line.
    EXPECT_TRUE(logLines(QStringLiteral("capture.retry")).isEmpty());
}

TEST_F(ActiveInteractionContextServiceTest, ACaretWithoutTextEndsTheReadsAtOnce) {
    // An element with a caret range but no value. The caret rectangle alone ends the reads at
    // once, with no pause.
    auto field = FakeAccessibilityElement::create(QStringLiteral("canvas"));
    field->set(ax::selectedTextRange, AccessibilityRange{0, 0});
    field->answer(ax::boundsForRange, [](const AccessibilityValue &) {
        return std::optional<AccessibilityValue>(QRectF(1, 2, 3, 4));
    });
    auto app = FakeAccessibilityElement::create(QStringLiteral("app"));
    app->set(ax::focusedUIElement, AccessibilityElementRef(field));
    accessibility->setApplication(42, app);
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.caretRect,
              QStringLiteral("screen x=1.0 y=2.0 w=3.0 h=4.0"));
    EXPECT_TRUE(sleeps.isEmpty());
}

// Qt gives an empty field no caret rectangle: the field has told all there
// is all the same, and the window around it is no place to look for more.
TEST_F(ActiveInteractionContextServiceTest, AnEmptyFieldAnswersAtOnceWithoutReadingTheWindow) {
    // Screen capture is permitted and window 9 of pid 42 holds recognizable text. Even so, an
    // empty field does not lead to screen text, and the recognizer is never run.
    screen->setPermitted(true);
    windows->setWindows(
        {WindowInfo{9, 42, 0, 1.0, QRectF(0, 0, 1200, 800), QStringLiteral("Form")}});
    screen->setCapturable(9, QRectF(0, 0, 1200, 800));
    recognizer->setLines(1200, 800, QStringList{QStringLiteral("Name: Send")});
    // A character count of length 0 confirms that the empty value really is empty.
    focusField(QString(), {0, 0})->set(ax::characterCount, AccessibilityRange{0, 0});
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    const NaturalFormattingContext &f = context->naturalFormattingContext;
    EXPECT_EQ(f.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(f.focusedElementRole, QStringLiteral("text area"));
    EXPECT_EQ(f.screenshotOCR, std::nullopt);
    EXPECT_EQ(recognizer->recognitionCount(), 0);
    EXPECT_TRUE(sleeps.isEmpty());

    // A field that says it holds text it does not give yet is not empty.
    sleeps.clear();
    // The value is empty, but the count says 12 characters. The service treats the field as unread
    // and retries: three pauses between four reads.
    focusField(QString(), {0, 0})->set(ax::characterCount, AccessibilityRange{0, 12});
    const auto unsent = runTask(service.captureCurrentContext());
    ASSERT_TRUE(unsent);
    EXPECT_EQ(sleeps.size(), 3);
}

TEST_F(ActiveInteractionContextServiceTest, UnreadableFieldsAreReadFourTimesThenGivenUp) {
    // An untrusted client cannot read any field. The blank name and missing identifier fall back
    // to "Unknown App" and "unknown.app", and the profile falls back to generic.
    accessibility->setTrusted(false);
    windows->setFrontmost(RunningApplication{42, QStringLiteral(" "), std::nullopt});
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->appName, QStringLiteral("Unknown App"));
    EXPECT_EQ(context->bundleID, QStringLiteral("unknown.app"));
    EXPECT_EQ(context->naturalFormattingContext.appProfileID, QStringLiteral("generic"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor, std::nullopt);
    // Four reads with three pauses of 0.04 seconds between them, then one "unresolved" retry line.
    // The capture itself is still returned and logged once.
    EXPECT_EQ(sleeps, (QList<double>{0.04, 0.04, 0.04}));
    EXPECT_EQ(logLines(QStringLiteral("capture.retry")),
              QStringList{QStringLiteral("unresolved pid=42 | attempts=4")});
    EXPECT_EQ(logLines(QStringLiteral("capture")).size(), 1);
}

// No key of ours pastes into gvim whatever its field shows: the text goes
// on the clipboard for the user. A search for its field only kept them
// waiting for that notice (gvim shows none on the bus, and each look at it
// took most of a second).
TEST_F(ActiveInteractionContextServiceTest, AProgramNoKeyPastesIntoIsNotSearchedForAField) {
    // Neither shows a field: a search looks four times, with a pause
    // between looks, before it gives up.
    accessibility->setApplication(42, FakeAccessibilityElement::create(QStringLiteral("app")));
    // The application has no focused element, so a search can never succeed. The search runs its
    // full four reads unless the program is one the service does not search.
    Service service = makeService();
    for (const auto &[name, identifier, searched] :
         {std::tuple{QStringLiteral("GVim"), QStringLiteral("gvim"), false},
          std::tuple{QStringLiteral("Notes"), QStringLiteral("org.example.Notes"), true}}) {
        sleeps.clear();
        // The log accumulates across both iterations, so the count before each capture is taken
        // and only the new retry lines are compared.
        const qsizetype gaveUp = logLines(QStringLiteral("capture.retry")).size();
        windows->setFrontmost(RunningApplication{42, name, identifier});
        const auto context = runTask(service.captureCurrentContext());
        ASSERT_TRUE(context) << name.toStdString();
        EXPECT_EQ(context->bundleID, identifier);
        // GVim, identified as "gvim", gets no pause and no retry line. Notes, with the same empty
        // application, gets the full three pauses and one line.
        EXPECT_EQ(sleeps.size(), searched ? 3 : 0) << name.toStdString();
        EXPECT_EQ(logLines(QStringLiteral("capture.retry")).size() - gaveUp, searched ? 1 : 0)
            << name.toStdString();
    }
}

TEST_F(ActiveInteractionContextServiceTest, TextFoundAtTheThirdReadIsLoggedAsResolved) {
    accessibility->setTrusted(false);
    // The field becomes readable during the second pause, so the third read finds "late". Only two
    // pauses are recorded, and the retry line reports the attempt that succeeded.
    onSleep = [this](int pause) {
        if (pause == 2) {
            accessibility->setTrusted(true);
            focusField(QStringLiteral("late"), {4, 0});
        }
    };
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("late"));
    EXPECT_EQ(sleeps.size(), 2);
    EXPECT_EQ(logLines(QStringLiteral("capture.retry")),
              QStringList{QStringLiteral("resolved pid=42 | attempt=3")});
}

// A code editor that draws its text itself: the keyboard goes to an empty
// input box, clipped away beside the view, and the page draws a cursor a
// pixel wide among the lines. The text around the caret is read there.
TEST_F(ActiveInteractionContextServiceTest, AHiddenInputBoxGivesTheDrawnTextAroundTheDrawnCursor) {
    // The focused box is empty and marked off-screen. The service looks instead in the sibling
    // view under the same editor, where the text is drawn.
    auto box = focusField(QString(), {0, 0});
    box->set(ax::offScreen, QStringLiteral("true"));
    auto editor = FakeAccessibilityElement::create(QStringLiteral("editor"));
    auto wrapper = FakeAccessibilityElement::create(QStringLiteral("wrapper"));
    auto view = FakeAccessibilityElement::create(QStringLiteral("view"));
    auto cursor = FakeAccessibilityElement::create(QStringLiteral("cursor"));
    // The cursor is a one-pixel-wide frame at x=180. Its value is a no-break space, not text.
    cursor->set(ax::value, QStringLiteral("\u00A0")).set(ax::frame, QRectF(180, 48, 1, 24));
    editor->appendChild(wrapper);
    editor->appendChild(view);
    wrapper->appendChild(box);
    // The cursor blinks: gone from the view while it is off.
    const auto blink = [view, cursor](bool on) {
        // While lit, the view's value starts with U+FFFC for the cursor child and its text
        // geometry starts at x=90. While off, there is no U+FFFC and no child, and the text starts
        // at x=100, so the characters keep their places.
        view->set(ax::value, (on ? QStringLiteral("\uFFFC") : QString()) +
                                 QStringLiteral("会议记录请把报告发给张三"))
            .set(ax::children,
                 on ? QList<AccessibilityElementRef>{cursor} : QList<AccessibilityElementRef>())
            .setTextGeometry(QRectF(on ? 90 : 100, 50, 10, 20));
    };
    // The cursor starts unlit and lights during the second pause. Two pauses of 0.1 seconds pass
    // before it is found.
    blink(false);
    onSleep = [&blink](int slept) {
        if (slept == 2)
            blink(true);
    };
    Service service = makeService();
    auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("会议记录请把报告"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor,
              QStringLiteral("发给张三"));
    EXPECT_EQ(context->naturalFormattingContext.caretRect,
              QStringLiteral("screen x=180.0 y=48.0 w=1.0 h=24.0"));
    EXPECT_EQ(sleeps, (QList<double>{0.1, 0.1}));
    EXPECT_EQ(logLines(QStringLiteral("capture.retry")),
              QStringList{QStringLiteral("drawn caret placed pid=42 | look=2")});

    // A browser that has just changed the line answers for its new text,
    // here with one character fewer before the cursor than the text read:
    // nothing is read until the two agree.
    bool changed = true;
    const QString drawn = QStringLiteral("\uFFFC会议记录请把报告发给张三");
    const auto shift = [&changed](qint64 location) { return changed ? location + 1 : location; };
    view->answer(ax::rangeForPosition,
                 [&changed](const AccessibilityValue &parameter) {
                     // At the edge between two characters, the one before.
                     const qint64 at = qint64((std::get<QRectF>(parameter).x() - 90) / 10);
                     return std::optional<AccessibilityValue>(
                         AccessibilityRange{changed ? at - 1 : at, 1});
                 })
        .answer(ax::boundsForRange,
                [shift](const AccessibilityValue &parameter) {
                    const auto range = std::get<AccessibilityRange>(parameter);
                    return std::optional<AccessibilityValue>(QRectF(
                        90 + 10 * qreal(shift(range.location)), 50, 10 * qreal(range.length), 20));
                })
        .answer(ax::stringForRange, [shift, drawn](const AccessibilityValue &parameter) {
            const auto range = std::get<AccessibilityRange>(parameter);
            return std::optional<AccessibilityValue>(
                drawn.mid(shift(range.location), range.length));
        });
    // Any pause clears changed, so the second look agrees with the value. Exactly one pause is
    // recorded.
    onSleep = [&changed](int) { changed = false; };
    sleeps.clear();
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("会议记录请把报告"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor,
              QStringLiteral("发给张三"));
    EXPECT_EQ(sleeps.size(), 1);

    // A page that redraws its lines while they are read, at once or after
    // the first look, holds no two reads alike for a moment: its lines are
    // looked at again until two agree, and a look that found none takes
    // nothing from the looks before it. One that never holds still gives
    // nothing, after a blink's length.
    struct Redrawing {
        // Names the case in the trace output.
        const char *what;
        // Whether the cursor is drawn, and the value unsettled, before the first look.
        bool litAtFirst;
        // The pause after which the value holds still and the cursor lights. Pauses are counted
        // from 1, so 0 never matches.
        int settlesAtLook; // 0: never
        // The pauses expected, in order.
        QList<double> sleeps;
        // The text expected before the caret, or nothing when the value never settles.
        std::optional<QString> before;
    };
    const QList<Redrawing> redrawings = {
        {"unsettled at the first read", true, 2, {0.1, 0.1}, QStringLiteral("会议记录请把报告")},
        {"unsettled once the cursor is awaited",
         false,
         3,
         {0.1, 0.1, 0.1},
         QStringLiteral("会议记录请把报告")},
        {"never holding still", true, 0, QList<double>(Service::drawnCursorLooks, 0.1),
         std::nullopt},
    };
    for (const Redrawing &each : redrawings) {
        SCOPED_TRACE(each.what);
        bool unsettled = each.litAtFirst;
        bool lit = each.litAtFirst;
        int redraws = 0;
        blink(lit);
        // Every read of the view's value while unsettled appends a new counter, so no two reads
        // ever agree. The value is shown with or without U+FFFC according to lit.
        view->onRead([&, element = view.get()](const QString &attribute) {
            if (attribute != ax::value)
                return;
            const QString shown = lit ? drawn : drawn.mid(1);
            element->set(ax::value, unsettled ? shown + QString::number(++redraws) : shown);
        });
        // Every pause but the settling one makes the value unsettled again. In the second case the
        // first look is settled but unlit, and pauses 1 and 2 are unsettled, giving three pauses
        // in all.
        onSleep = [&](int slept) {
            unsettled = slept != each.settlesAtLook;
            if (slept == each.settlesAtLook)
                blink(lit = true);
        };
        sleeps.clear();
        const QStringList placedBefore = logLines(QStringLiteral("capture.retry"));
        context = runTask(service.captureCurrentContext());
        ASSERT_TRUE(context);
        EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor, each.before);
        EXPECT_EQ(sleeps, each.sleeps);
        // When nothing settled, the "drawn caret placed" line must not be added.
        if (!each.before) {
            EXPECT_EQ(logLines(QStringLiteral("capture.retry")), placedBefore)
                << "a look that found no lines was logged as placing the caret";
        }
    }
    // Removes the read hook, lights the cursor and clears onSleep, so the later parts read a
    // steady view. The view's earlier answers stay in place with changed now false.
    view->onRead({});
    blink(true);
    onSleep = {};

    // The empty editor draws its hint over its empty line: two things drawn
    // at the cursor, and the caret is in neither.
    auto hint = FakeAccessibilityElement::create(QStringLiteral("hint"));
    hint->set(ax::value, QStringLiteral("写下你的回复")).setTextGeometry(QRectF(100, 50, 10, 20));
    cursor->set(ax::frame, QRectF(100, 48, 1, 24));
    // The hint and the cursor are both drawn at x=100, and the bounds answer is zero-wide at
    // x=100. The caret cannot be placed in either child, so there is no text and no pause.
    view->set(ax::value, QStringLiteral("\uFFFC\uFFFC\u200B"))
        .set(ax::children, QList<AccessibilityElementRef>{hint, cursor})
        .answer(ax::boundsForRange, [](const AccessibilityValue &) {
            return std::optional<AccessibilityValue>(QRectF(100, 50, 0, 20));
        });
    sleeps.clear();
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor, std::nullopt);
    EXPECT_TRUE(sleeps.isEmpty());

    // An editor that draws its cursor as nothing the bus shows: nothing
    // tells where the caret is, and the looks end after a blink's length.
    onSleep = {};
    // There is no cursor child and no U+FFFC, so nothing marks the caret. Since sleeps was last
    // cleared with nothing recorded, its size is exactly drawnCursorLooks.
    view->set(ax::value, QStringLiteral("会议记录请把报告发给张三"))
        .set(ax::children, QList<AccessibilityElementRef>());
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor, std::nullopt);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor, std::nullopt);
    EXPECT_EQ(sleeps.size(), Service::drawnCursorLooks);

    // A selection is held in the box, selected whole: where it stands once
    // in the drawn text, the text around it, each drawn line on its own
    // (an empty one drawn with a zero-width space).
    box->set(ax::value, QStringLiteral("张三"))
        .set(ax::selectedTextRange, AccessibilityRange{0, 2});
    // The line holding only a zero-width space is dropped: the text after runs "和李四" then "谢谢".
    view->set(ax::value, QStringLiteral("会议记录\n请把报告发给张三和李四\n\u200B\n谢谢"));
    sleeps.clear();
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.selectedText, QStringLiteral("张三"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("会议记录\n请把报告发给"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor,
              QStringLiteral("和李四\n谢谢"));
    // The same lines drawn as blocks of their own, without line breaks.
    auto firstLine = FakeAccessibilityElement::create(QStringLiteral("line-1"));
    auto secondLine = FakeAccessibilityElement::create(QStringLiteral("line-2"));
    // Two block children with no line breaks in their values. The service joins them with "\n", as
    // if the value held the break.
    firstLine->set(ax::value, QStringLiteral("会议记录")).set(ax::display, QStringLiteral("block"));
    secondLine->set(ax::value, QStringLiteral("请把报告发给张三和李四"))
        .set(ax::display, QStringLiteral("block"));
    view->set(ax::value, QStringLiteral("\uFFFC\uFFFC"))
        .set(ax::children, QList<AccessibilityElementRef>{firstLine, secondLine});
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("会议记录\n请把报告发给"));
    // Or run into one text, each line where the browser lays it out.
    const QString runTogether = QStringLiteral("会议记录请把报告发给张三和李四谢谢");
    // The run-together value is 17 characters, laid out as lines of 4, 11 and 2. The service
    // inserts "\n" where the lineRangeForIndex answers change.
    const QList<AccessibilityRange> laidOut{{0, 4}, {4, 11}, {15, 2}};
    view->set(ax::value, runTogether)
        .set(ax::children, QList<AccessibilityElementRef>())
        .answer(ax::lineRangeForIndex, [laidOut](const AccessibilityValue &parameter) {
            const qint64 at = std::get<AccessibilityRange>(parameter).location;
            for (const AccessibilityRange &line : laidOut) {
                // An index past the last line gets an empty answer.
                if (line.location <= at && at < line.location + line.length)
                    return std::optional<AccessibilityValue>(line);
            }
            return std::optional<AccessibilityValue>();
        });
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("会议记录\n请把报告发给"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextAfterCursor,
              QStringLiteral("和李四\n谢谢"));
    // sleeps was not cleared after the selection capture, so this covers all three captures since:
    // none of them paused.
    EXPECT_TRUE(sleeps.isEmpty());
    // "张三" appears twice in the drawn text, so the selection cannot be placed and nothing is given
    // before it.
    view->set(ax::value, QStringLiteral("张三请把报告发给张三"));
    context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor, std::nullopt)
        << "twice there, which one is not known";
}

TEST_F(ActiveInteractionContextServiceTest, NoFrontmostApplicationGivesNothingAndNoLine) {
    windows->setFrontmost(std::nullopt);
    Service service = makeService();
    EXPECT_EQ(runTask(service.captureCurrentContext()), std::nullopt);
    // Neither a context line nor any other line is logged.
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ActiveInteractionContextServiceTest, ANativeWaylandWindowIsTakenFromTheAccessibilityBus) {
    focusNativeWindow();
    windows->setFrontmost(std::nullopt);
    // In an X11 session the X server has the last word.
    EXPECT_EQ(runTask(makeService().captureCurrentContext()), std::nullopt);

    // In a Wayland session with no X active window, the identity comes from the bus. The name is
    // trimmed, the identifier is made from it ("mousepad"), and the pid comes from the focused
    // field.
    Service service = makeService(DisplaySession{true});
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->appName, QStringLiteral("Mousepad"));
    EXPECT_EQ(context->bundleID, QStringLiteral("mousepad"));
    EXPECT_EQ(context->processIdentifier, 77);
    const NaturalFormattingContext &f = context->naturalFormattingContext;
    EXPECT_EQ(f.windowTitle, QStringLiteral("笔记 — Plans"));
    EXPECT_EQ(f.surroundingTextBeforeCursor, QStringLiteral("hello"));
    EXPECT_EQ(f.surroundingTextAfterCursor, QStringLiteral("world"));
    EXPECT_EQ(f.focusedElementRole, QStringLiteral("text"));
    // Records that the application came from the bus and that the X server had no active pid.
    EXPECT_EQ(logLines(QStringLiteral("capture.app")),
              QStringList{QStringLiteral("from-accessibility pid=77 | xActivePid=<nil>")});
    EXPECT_EQ(
        logLines(QStringLiteral("capture.screen")),
        QStringList{QStringLiteral("off | reason=wayland-session | other windows cannot be read")});

    // The X server's active window is another application's.
    windows->setFrontmost(RunningApplication{7, QStringLiteral("Terminal"), std::nullopt});
    const auto behindAnXWindow = runTask(service.captureCurrentContext());
    ASSERT_TRUE(behindAnXWindow);
    EXPECT_EQ(behindAnXWindow->processIdentifier, 77);
    EXPECT_EQ(behindAnXWindow->naturalFormattingContext.windowTitle,
              QStringLiteral("笔记 — Plans"));
}

TEST_F(ActiveInteractionContextServiceTest, AnXWaylandWindowKeepsTheXServersIdentity) {
    focusNativeWindow();
    // The X server's active process is the same one the bus has focused. Its name and identifier
    // are kept, and no "capture.app" line is logged.
    windows->setFrontmost(
        RunningApplication{77, QStringLiteral("Notes"), QStringLiteral("org.example.Notes")});
    Service service = makeService(DisplaySession{true});
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->appName, QStringLiteral("Notes"));
    EXPECT_EQ(context->bundleID, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(context->naturalFormattingContext.surroundingTextBeforeCursor,
              QStringLiteral("hello"));
    EXPECT_TRUE(logLines(QStringLiteral("capture.app")).isEmpty());

    // Nobody has the focus on the bus: the X server's word stands.
    accessibility->systemWide()->remove(ax::focusedUIElement);
    windows->setFrontmost(RunningApplication{7, QStringLiteral("Terminal"), std::nullopt});
    const auto terminal = runTask(service.captureCurrentContext());
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->processIdentifier, 7);
}

TEST_F(ActiveInteractionContextServiceTest, ScreenTextFillsTitleCaretPlaceAndCaretAreaText) {
    screen->setPermitted(true);
    // The window's title is padded and double-spaced, giving "Draft — Notes".
    windows->setWindows(
        {WindowInfo{9, 42, 0, 1.0, QRectF(0, 0, 1200, 800), QStringLiteral("  Draft  —  Notes ")}});
    screen->setCapturable(9, QRectF(0, 0, 1200, 800));
    recognizer->setLines(442, 378, QStringList{QStringLiteral("hello world")});
    auto field = focusField(QStringLiteral("hello world"), {5, 0});
    field->answer(ax::boundsForRange, [](const AccessibilityValue &) {
        return std::optional<AccessibilityValue>(QRectF(500, 300, 2, 18));
    });
    Service service = makeService();
    const auto context = runTask(service.captureCurrentContext());
    ASSERT_TRUE(context);
    const NaturalFormattingContext &f = context->naturalFormattingContext;
    // The caret is given relative to the 1200x800 window, to three places. 500/1200 gives 0.417,
    // 300/800 gives 0.375, 2/1200 gives 0.002, and 18/800 gives 0.022.
    EXPECT_EQ(f.caretRect, QStringLiteral("window-relative x=0.417 y=0.375 w=0.002 h=0.022"));
    EXPECT_EQ(f.windowTitle, QStringLiteral("Draft — Notes"));
    EXPECT_EQ(f.caretAreaOCR, QStringLiteral("hello world"));
    // Text recognized around the caret fills caretAreaOCR. The whole-window text stays empty.
    EXPECT_EQ(f.screenshotOCR, std::nullopt);
}

TEST_F(ActiveInteractionContextServiceTest, ActivationSkipsTheFrontmostAndOtherwiseWaitsItsPause) {
    Service service = makeService();
    // Without a context there is nothing to activate. A context whose pid 42 is already in front
    // is neither activated nor waited for.
    runTask(service.activate(std::nullopt));
    ActiveInteractionContext context{
        QStringLiteral("Notes"), QStringLiteral("org.example.Notes"), 42, {}};
    runTask(service.activate(context));
    EXPECT_TRUE(sleeps.isEmpty());
    EXPECT_TRUE(windows->activations().isEmpty());

    // Another application is in front: the context's process comes back.
    windows->setFrontmost(RunningApplication{7, QStringLiteral("Term"), std::nullopt});
    const RunningApplication notes{42, QStringLiteral("Notes"),
                                   QStringLiteral("org.example.Notes")};
    const RunningApplication other{51, QStringLiteral("Notes"),
                                   QStringLiteral("org.example.Notes")};
    windows->setRunning({other, notes});
    // The process with the context's pid is activated, even though another process of the same
    // identifier comes first in the running list.
    runTask(service.activate(context));
    EXPECT_EQ(windows->activations(), QList<RunningApplication>{notes});

    // The process has gone: the first running application of its kind.
    windows->setRunning({other});
    // With pid 42 gone, the first running process with the same identifier is activated.
    runTask(service.activate(context));
    EXPECT_EQ(windows->activations().last(), other);

    // Nothing to bring back (a native window of a Wayland session, which
    // the X server does not know): nothing to wait for either.
    windows->setRunning({});
    runTask(service.activate(context));
    EXPECT_EQ(windows->activations().size(), 2);
    // Only the two activations were each followed by a pause of 0.12 seconds. When nothing was
    // activated there was no pause.
    EXPECT_EQ(sleeps, (QList<double>{0.12, 0.12}));
}

TEST(ActiveInteractionContextServiceText, NormalizationKeepsLinesAndCutsWholeCharacters) {
    EXPECT_EQ(Service::normalizeOCRText(std::nullopt, 10), std::nullopt);
    // Text made only of white space gives nothing, not an empty string.
    EXPECT_EQ(Service::normalizeOCRText(QStringLiteral(" \n\t \r\n"), 10), std::nullopt);
    // Runs of spaces and tabs become one space, lines are trimmed, and empty lines are dropped.
    EXPECT_EQ(Service::normalizeOCRText(QStringLiteral("  two \t  words  \n\nthird"), 100),
              QStringLiteral("two words\nthird"));
    // "\r\n" and U+2028 both become "\n". Two ideographic spaces collapse to one plain space.
    EXPECT_EQ(Service::normalizeOCRText(QStringLiteral("a\r\nb\u2028c\u3000\u3000d"), 100),
              QStringLiteral("a\nb\nc d"));
    // A limit of 1 keeps the first thumbs-up with its skin-tone modifier whole, though it spans
    // four UTF-16 units.
    EXPECT_EQ(Service::normalizeOCRText(QStringLiteral("👍🏽👍🏽x"), 1),
              QStringLiteral("👍🏽"));
}

TEST(ActiveInteractionContextServiceText, NamesAndIdentifiersFallBackAsDocumented) {
    EXPECT_EQ(Service::normalizedAppName(std::nullopt), QStringLiteral("Unknown App"));
    EXPECT_EQ(Service::normalizedAppName(QStringLiteral(" \n")), QStringLiteral("Unknown App"));
    // Without an identifier, one is made from the name: lower case, with runs of spaces turned
    // into dots.
    EXPECT_EQ(Service::normalizedBundleID(std::nullopt, QStringLiteral("Foo  Bar 2")),
              QStringLiteral("foo.bar.2"));
    // An empty identifier counts as missing. Underscores around the name are dropped.
    EXPECT_EQ(Service::normalizedBundleID(QStringLiteral(""), QStringLiteral("__Notes__")),
              QStringLiteral("notes"));
    // A name with no Latin letters or digits gives an empty identifier.
    EXPECT_EQ(Service::normalizedBundleID(std::nullopt, QStringLiteral("微信")), QString());
    // A given identifier is only trimmed; its case is kept.
    EXPECT_EQ(Service::normalizedBundleID(QStringLiteral(" Com.Example.App "), QStringLiteral("x")),
              QStringLiteral("Com.Example.App"));
}

} // namespace
} // namespace tovalit
