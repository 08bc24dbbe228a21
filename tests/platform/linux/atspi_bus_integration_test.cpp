#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_focus_tracker.h"
#include "tests/support/atspi_application_stand_in.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/test_session.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <limits>
#include <signal.h>

namespace tovalit {
namespace {

using testing::AtspiApplicationStandIn;
using testing::runTask;
using App = AtspiApplicationStandIn;

constexpr quint64 shown = App::showing | App::visible;

// The client reads on the accessibility thread while the stand-in answers
// on the test's.
class AtspiBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        app = App::start();
        ASSERT_TRUE(app);
    }

    void TearDown() override {
        thread->post([bus = std::move(bus)]() mutable { bus.reset(); });
    }

    // The application's focused element, as the path of its object, where
    // the window system says `focus`.
    QString focusedElement(std::optional<WindowSystemFocus> focus = std::nullopt) {
        return runTask(thread->run([bus = bus, service = app->service(), focus] {
            if (!bus->connectIfEnabled())
                return QStringLiteral("<not connected>");
            if (focus)
                bus->setWindowSystemFocus([focus] { return *focus; });
            ColdReadDeadline deadline;
            return bus->focusedElement(service, deadline).value_or(AtspiObject{}).path;
        }));
    }

    // `standIn` announces `path` focused until the bus has heard it: the
    // event reaches the accessibility thread between its jobs.
    bool announce(AtspiApplicationStandIn &standIn, const QString &path) {
        const AtspiObject object{standIn.service(), path};
        return testing::waitUntil(
            [&] {
                standIn.announceFocus(path);
                return runTask(thread->run([bus = bus, object] {
                    bus->connectIfEnabled();
                    const AtspiFocusTracker *tracker = bus->focusTracker();
                    const auto heard =
                        tracker ? tracker->announcedBy(object.service) : std::nullopt;
                    return heard && heard->element == object;
                }));
            },
            "the bus to hear the focus announced");
    }

    std::optional<AccessibilityRange> selectedRange(const QString &path) {
        return runTask(thread->run([bus = bus, object = AtspiObject{app->service(), path}] {
            bus->connectIfEnabled();
            AtspiElement element(bus, AtspiElement::Kind::Object, object);
            return accessibilityValueAs<AccessibilityRange>(
                element.attributeValue(ax::selectedTextRange));
        }));
    }

    std::optional<QString> selectedText(const QString &path) {
        return runTask(thread->run([bus = bus, object = AtspiObject{app->service(), path}] {
            bus->connectIfEnabled();
            AtspiElement element(bus, AtspiElement::Kind::Object, object);
            return accessibilityValueAs<QString>(element.attributeValue(ax::selectedText));
        }));
    }

    std::unique_ptr<App> app;
    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiBus> bus = std::make_shared<AtspiBus>();
};

// The field found last time is reused only where a search from the active
// window would still find it: GTK 4 leaves the field of a popover it hid in
// the focused state, and a window that went to the back keeps its focus.
TEST_F(AtspiBusTest, AFieldLeftFocusedInAHiddenPopoverOrABackWindowIsNotTheFocus) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString popover = app->add(window, QStringLiteral("popover"), shown);
    const QString search =
        app->add(popover, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(search, QStringLiteral("查找"), 2);
    const QString body = app->add(window, QStringLiteral("panel"), App::visible);
    const QString view = app->add(body, QStringLiteral("text"), App::editable | shown);
    app->setText(view, QStringLiteral("第一段"), 3);
    ASSERT_EQ(focusedElement(), search);

    app->setStates(popover, 0);
    app->setStates(view, App::focused | App::editable | shown);
    EXPECT_EQ(focusedElement(), view) << "the hidden popover's field was reused";

    const QString other = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString note =
        app->add(other, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setStates(window, shown);
    EXPECT_EQ(focusedElement(), note) << "the back window's field was reused";
}

// A spreadsheet keeps its sheet marked focused while a cell is edited, and
// edits the cell in an editor beside the sheet, whose paragraph holds the
// focus too. The sheet found while no cell was edited does not hide the
// editor that opens later, nor does the editor outlive its edit; and the
// sheet's cells are never listed.
TEST_F(AtspiBusTest, TheEditorOfACellBesideItsFocusedSheetIsTheFocusWhileItIsOpen) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString document =
        app->add(window, QStringLiteral("document spreadsheet"), App::editable | shown);
    const QString sheet = app->add(document, QStringLiteral("table"),
                                   App::focused | App::editable | App::managesDescendants | shown);
    app->setChildCount(sheet, std::numeric_limits<qint32>::max());
    ASSERT_EQ(focusedElement(), sheet);

    const QString cell = app->add(document, QStringLiteral("panel"), App::editable | shown);
    const QString paragraph =
        app->add(cell, QStringLiteral("paragraph"), App::focused | App::editable | shown);
    app->setText(paragraph, QStringLiteral("会议改到"), 4);
    EXPECT_EQ(focusedElement(), paragraph) << "the sheet hid the cell being edited";
    EXPECT_EQ(focusedElement(), paragraph);

    app->remove(cell);
    EXPECT_EQ(focusedElement(), sheet);
    EXPECT_EQ(app->childrenListed(sheet), 0);
}

// A spreadsheet's cell editor sits in its formula bar, below a tool bar
// that the search looks into last, beside a sheet of thousands of cells:
// the announced focus is taken at once, without listing what the window
// holds. An announcement the element no longer bears out (its editor
// closed), or one in a window that went to the back, is not taken.
TEST_F(AtspiBusTest, TheAnnouncedFocusIsTakenWhereItStillHoldsInTheWindowInFront) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString bar = app->add(window, QStringLiteral("tool bar"), shown);
    const QString editor =
        app->add(bar, QStringLiteral("text"), App::focused | App::editable | shown);
    app->setText(editor, QStringLiteral("会议改到"), 2);
    const QString sheet = app->add(window, QStringLiteral("panel"), shown);
    app->setChildCount(sheet, 800);
    ASSERT_TRUE(announce(*app, editor));
    EXPECT_EQ(focusedElement(), editor);
    EXPECT_EQ(app->childrenListed(window), 0);
    EXPECT_EQ(app->childrenListed(sheet), 0);

    // The editor closed: the sheet has the focus again, which the search
    // finds without listing the sheet's cells.
    app->setStates(editor, App::editable | shown);
    app->setStates(sheet, App::focused | shown);
    EXPECT_EQ(focusedElement(), sheet);
    EXPECT_EQ(app->childrenListed(sheet), 0);

    // Another window came to the front; the editor still says it is
    // focused in the window behind.
    app->setStates(editor, App::focused | App::editable | shown);
    app->setStates(sheet, shown);
    ASSERT_TRUE(announce(*app, editor));
    app->setStates(window, shown);
    const QString front = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString frontField =
        app->add(front, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(frontField, QString(), 0);
    EXPECT_EQ(focusedElement(), frontField) << "the back window's announced focus was taken";
}

// A web view's content is served by a process of its own, whose root
// names the view it is shown in as its parent (a mail composer's body).
// The focus it announces is the focus of the window in front.
TEST_F(AtspiBusTest, TheFocusAnnouncedInAWebViewsOwnProcessIsTheFocusOfItsWindow) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString title = app->add(window, QStringLiteral("label"), shown);
    app->setText(title, QStringLiteral("会议通知"), 0);
    const QString view = app->add(window, QStringLiteral("filler"), App::focused | shown);
    ASSERT_TRUE(announce(*app, view));

    auto content = App::start();
    ASSERT_TRUE(content);
    const QString document = content->add(App::rootPath(), QStringLiteral("document web"), shown);
    content->setForeignParent(document, app->service(), view);
    const QString body =
        content->add(document, QStringLiteral("section"), App::focused | App::editable | shown);
    content->setText(body, QStringLiteral("周一上午十点开会"), 4);
    app->setStates(view, shown);
    ASSERT_TRUE(announce(*content, body));

    const auto found = runTask(thread->run([bus = bus, service = app->service()] {
        ColdReadDeadline deadline;
        return bus->focusedElement(service, deadline);
    }));
    EXPECT_EQ(found, (AtspiObject{content->service(), body}));
}

// A web view whose page another process serves says nothing of its
// states, and the page nothing of a focus until a key reaches it (a mail
// composer's body as it opens): the program's word that the view took the
// focus decides, without a look through the window, where the subject's
// line is the only field to be found.
TEST_F(AtspiBusTest, AWebViewAnnouncedFocusedThatTellsNoStatesIsTheFocus) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString header = app->add(window, QStringLiteral("panel"), shown);
    const QString subject = app->add(header, QStringLiteral("text"), App::editable | shown);
    app->setText(subject, QStringLiteral("会议通知"), 0);
    const QString view = app->add(window, QStringLiteral("filler"), 0);
    ASSERT_TRUE(announce(*app, view));

    auto content = App::start();
    ASSERT_TRUE(content);
    const QString document = content->add(App::rootPath(), QStringLiteral("document web"), shown);
    content->setForeignParent(document, app->service(), view);
    content->add(document, QStringLiteral("section"), shown);

    EXPECT_EQ(focusedElement(), view);
    EXPECT_EQ(app->childrenListed(window), 0) << "the window was searched";
    EXPECT_EQ(app->childrenListed(header), 0) << "the window was searched";
    const auto focused =
        runTask(thread->run([bus = bus, object = AtspiObject{app->service(), view}] {
            AtspiElement element(bus, AtspiElement::Kind::Object, object);
            return accessibilityValueAs<QString>(element.attributeValue(ax::focused));
        }));
    EXPECT_EQ(focused, QStringLiteral("true"));

    // Another element of the window took the focus since: the view's
    // silence no longer says it holds it.
    const QString to =
        app->add(header, QStringLiteral("text"), App::focused | App::editable | shown);
    app->setText(to, QString(), 0);
    ASSERT_TRUE(announce(*app, to));
    EXPECT_EQ(focusedElement(), to);
    const auto stillFocused =
        runTask(thread->run([bus = bus, object = AtspiObject{app->service(), view}] {
            AtspiElement element(bus, AtspiElement::Kind::Object, object);
            return accessibilityValueAs<QString>(element.attributeValue(ax::focused));
        }));
    EXPECT_EQ(stillFocused, std::nullopt);
}

// Where no focus was announced, the search for it does not look into a
// container of hundreds of children (a sheet's cells, a long list): what
// has the focus in one announces it.
TEST_F(AtspiBusTest, TheSearchForAnUnannouncedFocusPassesContainersOfHundredsOfChildren) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString sheet = app->add(window, QStringLiteral("table"), shown);
    for (int cell = 0; cell < 3; ++cell)
        app->add(sheet, QStringLiteral("table cell"), shown);
    app->setChildCount(sheet, 600);
    const QString field =
        app->add(window, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(field, QString(), 0);
    EXPECT_EQ(focusedElement(), field);
    EXPECT_EQ(app->childrenListed(sheet), 0);
}

// A freshly opened Firefox page on a busy machine: the window is marked
// focused and the page's editor, which has the focus, not yet; a moment
// later it is. The search looks again rather than end at the window, whose
// text is nothing the user wrote.
TEST_F(AtspiBusTest, ASearchThatEndsAtTheWindowLooksAgainForTheEditorInIt) {
    const QString window =
        app->add(App::rootPath(), QStringLiteral("frame"), App::active | App::focused | shown);
    const QString page = app->add(window, QStringLiteral("document web"), shown);
    const QString editor = app->add(page, QStringLiteral("section"), App::editable | shown);
    app->setText(editor, QStringLiteral("第一段"), 0);
    app->afterStatesRead(
        editor, [this, editor] { app->setStates(editor, App::focused | App::editable | shown); });
    EXPECT_EQ(focusedElement(), editor);
}

// The same page on a machine busier still: the browser misses the deadline
// of a read of its window, and answers a moment later. The search waits for
// that answer rather than find no focus at all.
TEST_F(AtspiBusTest, AWindowTheBusyBrowserAnswersLateIsSearchedOnceItAnswers) {
    const QString window =
        app->add(App::rootPath(), QStringLiteral("frame"), App::active | App::focused | shown);
    const QString page = app->add(window, QStringLiteral("document web"), shown);
    const QString editor =
        app->add(page, QStringLiteral("section"), App::focused | App::editable | shown);
    app->setText(editor, QStringLiteral("第一段"), 0);
    app->stallBeforeAnswering(window, std::chrono::milliseconds(1500));
    EXPECT_EQ(focusedElement(), editor);
}

// A hung application answers neither the read nor the question after it:
// the search gives up on it once, in a bounded time, and then at once until
// it answers again.
TEST_F(AtspiBusTest, AHungApplicationIsWaitedForOnceAndBriefly) {
    const QString window =
        app->add(App::rootPath(), QStringLiteral("frame"), App::active | App::focused | shown);
    const QString editor =
        app->add(window, QStringLiteral("section"), App::focused | App::editable | shown);
    app->setText(editor, QStringLiteral("第一段"), 0);
    app->stallBeforeAnswering(window, std::chrono::milliseconds(7000));
    // Both searches run while it hangs.
    const auto [first, second] = runTask(thread->run([bus = bus, service = app->service()] {
        bus->connectIfEnabled();
        const auto costOfASearch = [&] {
            QElapsedTimer timer;
            timer.start();
            ColdReadDeadline deadline;
            return bus->focusedElement(service, deadline) ? -1 : timer.elapsed();
        };
        const qint64 first = costOfASearch();
        return std::pair{first, costOfASearch()};
    }));
    EXPECT_GE(first, 0) << "found a focus in a hung application";
    EXPECT_LE(first, ColdReadDeadline::longest.count() + 1000);
    EXPECT_GE(second, 0) << "found a focus in a hung application";
    EXPECT_LE(second, 200);
}

// The launcher of the accessibility bus, stopped as a busy desktop leaves
// it for a moment, and let go again however the test ends.
class StoppedLauncher {
public:
    StoppedLauncher() {
        const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(
            QStringLiteral("org.a11y.Bus"));
        if (owner.isValid() && ::kill(pid_t(owner.value()), SIGSTOP) == 0)
            m_pid = pid_t(owner.value());
    }
    ~StoppedLauncher() {
        if (m_pid)
            ::kill(m_pid, SIGCONT);
    }
    bool stopped() const { return m_pid != 0; }

private:
    pid_t m_pid = 0;
};

// Whether the bus connects, asked on the accessibility thread.
bool connects(AccessibilityThread &thread, std::shared_ptr<AtspiBus> bus) {
    return runTask(thread.run([bus] { return bus->connectIfEnabled(); }));
}

// Each read asks the launcher whether the bus is on: one that answers too
// late says nothing of the bus. The connection made before stands, and
// the bus is read through it; without one, nothing tells the bus is there.
TEST_F(AtspiBusTest, ALauncherThatAnswersLateLeavesTheConnectionMadeBeforeStanding) {
    const QString window =
        app->add(App::rootPath(), QStringLiteral("frame"), App::active | App::focused | shown);
    const QString editor =
        app->add(window, QStringLiteral("section"), App::focused | App::editable | shown);
    ASSERT_EQ(focusedElement(), editor);
    const auto neverConnected = std::make_shared<AtspiBus>();
    {
        StoppedLauncher launcher;
        ASSERT_TRUE(launcher.stopped());
        EXPECT_TRUE(connects(*thread, bus)) << "connected before";
        EXPECT_EQ(focusedElement(), editor);
        EXPECT_FALSE(connects(*thread, neverConnected)) << "never connected";
    }
    EXPECT_TRUE(connects(*thread, neverConnected));
}

// Chromium marks none of its windows active and keeps a focused field in
// each of them: the user types in the one the window system names, found
// by its title and, where titles repeat, by where it stands; where that
// cannot be told, no window's field is taken.
TEST_F(AtspiBusTest, WithNoWindowMarkedActiveOnlyTheFieldOfTheWindowInFrontIsTaken) {
    const QString back = app->add(App::rootPath(), QStringLiteral("frame"), shown);
    app->setName(back, QStringLiteral("窗口A - 浏览器"));
    app->setExtents(back, QRect(10, 10, 800, 600));
    const QString backField =
        app->add(back, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(backField, QStringLiteral("窗口A里的草稿"), 3);
    const QString front = app->add(App::rootPath(), QStringLiteral("frame"), shown);
    app->setName(front, QStringLiteral("窗口B - 浏览器"));
    app->setExtents(front, QRect(20, 20, 800, 600));
    const QString frontField =
        app->add(front, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(frontField, QStringLiteral("窗口B的文字"), 3);

    EXPECT_EQ(focusedElement(), QString()) << "a window nothing names was taken for the front one";

    WindowInfo named;
    named.ownerProcessIdentifier = qint32(QCoreApplication::applicationPid());
    named.name = QStringLiteral("窗口B - 浏览器");
    named.bounds = QRectF(20, 20, 800, 600);
    EXPECT_EQ(focusedElement(WindowSystemFocus{true, named}), frontField);

    app->setName(back, QStringLiteral("窗口B - 浏览器"));
    EXPECT_EQ(focusedElement(), frontField) << "two windows of one title, told apart by place";
    named.bounds = QRectF(10, 10, 800, 600);
    EXPECT_EQ(focusedElement(WindowSystemFocus{true, named}), backField);

    named.ownerProcessIdentifier = named.ownerProcessIdentifier.value() + 1;
    EXPECT_EQ(focusedElement(WindowSystemFocus{true, named}), QString())
        << "the field of a window behind another application's was taken";
}

// Firefox says -1 of the caret of an empty text area that has the focus;
// with text in it, or without the focus, -1 says nothing of where it is.
TEST_F(AtspiBusTest, AFocusedEmptyTextWhoseCaretIsMinusOneHasItAtItsStart) {
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString area =
        app->add(window, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(area, QString(), -1);
    const QString filled =
        app->add(window, QStringLiteral("entry"), App::focused | App::editable | shown);
    app->setText(filled, QStringLiteral("已有"), -1);
    const QString elsewhere = app->add(window, QStringLiteral("entry"), App::editable | shown);
    app->setText(elsewhere, QString(), -1);

    EXPECT_EQ(selectedRange(area), (AccessibilityRange{0, 0}));
    EXPECT_EQ(selectedRange(filled), std::nullopt);
    EXPECT_EQ(selectedRange(elsewhere), std::nullopt);
}

// Chromium reports a text's selection in code points counted as if its
// UTF-16 offsets were turned into code points twice, and one it cannot turn
// so as empty at the start, while its caret is right. Each selection here,
// forward and backward, is what Chromium said of it on the bus: it reads as
// the user's own, or not at all where the caret stands at neither end; it
// never reads as a caret.
TEST_F(AtspiBusTest, ChromiumsSelectionBesideCharactersBeyondTheBasicPlaneReadsAsTheUsers) {
    app->setToolkit(QStringLiteral("Chromium"));
    const QString window = app->add(App::rootPath(), QStringLiteral("frame"), App::active | shown);
    const QString rare = QStringLiteral("第二段𠀋的内容👍在这里。");
    const QString family = QStringLiteral(
        "家人👨‍👩‍👧‍👦到了🇨🇳🇯🇵，键帽1️⃣好👍🏽。");
    struct Case {
        QString text;
        std::pair<qint64, qint64> reported;
        qint64 caret;
        std::optional<QString> selected;
    };
    const QList<Case> cases = {
        {rare, {4, 6}, 7, QStringLiteral("内容")},
        {rare, {4, 6}, 5, QStringLiteral("内容")},
        // Across paragraphs: the one without the caret, to its end.
        {rare, {7, 10}, -1, QStringLiteral("在这里。")},
        {family, {8, 11}, 15, QStringLiteral("🇨🇳🇯🇵")},
        {family, {8, 11}, 11, QStringLiteral("🇨🇳🇯🇵")},
        {family, {0, 8}, 11, family.left(15)},
        {QStringLiteral("好👍🏽。"), {1, 2}, 3, QStringLiteral("👍🏽")},
        {QStringLiteral("好👍🏽。"), {1, 2}, 1, QStringLiteral("👍🏽")},
        // In a text area, backward over the family.
        {rare + QStringLiteral("家人👨‍👩‍👧‍👦到了"),
         {12, 17},
         14,
         QStringLiteral("👨‍👩‍👧‍👦")},
        // The family, the plain text after it, the keycap, the thumb with its
        // tone: Chromium cannot say where.
        {family, {0, 0}, 9, std::nullopt},
        {family, {0, 0}, 2, std::nullopt},
        {family, {0, 0}, 11, std::nullopt},
        {family, {0, 0}, 21, std::nullopt},
        {family, {0, 0}, 24, std::nullopt},
        // The caret at neither end.
        {rare, {4, 6}, 6, std::nullopt},
        {family, {8, 11}, 12, std::nullopt},
    };
    for (const Case &shape : cases) {
        const QString path = app->add(window, QStringLiteral("paragraph"), App::editable | shown);
        app->setText(path, shape.text, shape.caret);
        app->setSelection(path, shape.reported.first, shape.reported.second);
        const auto range = selectedRange(path);
        const QString what = shape.text + QStringLiteral(" reported %1..%2 caret %3")
                                              .arg(shape.reported.first)
                                              .arg(shape.reported.second)
                                              .arg(shape.caret);
        if (!shape.selected) {
            EXPECT_EQ(range, std::nullopt) << qPrintable(what);
            EXPECT_EQ(selectedText(path), std::nullopt) << qPrintable(what);
            continue;
        }
        ASSERT_TRUE(range) << qPrintable(what);
        EXPECT_EQ(shape.text.mid(range->location, range->length), *shape.selected)
            << qPrintable(what);
        EXPECT_EQ(selectedText(path), shape.selected) << qPrintable(what);
    }

    // With nothing selected, the caret.
    const QString caretOnly = app->add(window, QStringLiteral("paragraph"), App::editable | shown);
    app->setText(caretOnly, family, 11);
    EXPECT_EQ(selectedRange(caretOnly), (AccessibilityRange{15, 0}));
    EXPECT_EQ(selectedText(caretOnly), QString());
}

} // namespace
} // namespace tovalit
