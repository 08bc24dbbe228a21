/*
 * Drives the client window as a user would. ClientWindowTest makes the fixture's objects and
 * builds a ClientWindowView on the view model, store and permissions, with the test doubles'
 * dependencies. It then shows the window at 1000 by 700. The tests click sidebar rows, change the
 * selection, put toasts on the view model or shortcut settings on the store, and read widgets back
 * by object name. Much of the window answers asynchronously, so waitUntil and processEventsFor let
 * the event loop run before geometry, animations or the shortcut route are checked.
 */
#include "state/instructions/instruction_library_keeper.h"
#include "state/lexicon/lexicon_keeper.h"
#include "tests/views/window_pages_fixture.h"
#include "views/client_window_toast_view.h"
#include "views/client_window_view.h"
#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_symbol.h"
#include "views/design/tovalit_text_label.h"
#include "views/history/history_list_view.h"
#include "views/instructions/instruction_library_view.h"
#include "views/lexicon/personal_lexicon_view.h"
#include "views/main_panel_view.h"
#include "views/settings/settings_view.h"
#include "views/sidebar_row.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tovalit::testing {
namespace {

class ClientWindowTest : public WindowPagesTest {
protected:
    // makeObjects must come first: it fills viewModel, store and permissions, which the window
    // takes by reference. The 1000 by 700 size is the one the layout checks below start from.
    ClientWindowView &makeWindow() {
        makeObjects();
        window = std::make_unique<ClientWindowView>(*viewModel, *store, *permissions,
                                                    doubles.clientWindowDependencies());
        window->resize(1000, 700);
        window->show();
        return *window;
    }
    // Finds the sidebar row for a section among the window's children. Throwing makes a missing
    // row fail the test instead of handing back nothing.
    SidebarRow &row(ClientWindowSection section) {
        for (SidebarRow *candidate : window->findChildren<SidebarRow *>()) {
            if (candidate->section() == section)
                return *candidate;
        }
        throw std::runtime_error("no such row");
    }
    QString header() { return textOf(*window, QStringLiteral("headerTitle")); }
    // Each toast gets a fresh id, so two calls with the same message still make two separate
    // states.
    AppToastState toast(const QString &message, bool isError = false) {
        return {QUuid::createUuid(), message, isError};
    }
    // Where the toast sits in the content area under the header.
    QRect toastFrame(const ClientWindowToastView &shown) {
        // The page's parent is the content area under the header, so a top of 14 means 14 below
        // the header, not 14 below the window's top.
        QWidget *content = window->currentPage()->parentWidget();
        return {shown.mapTo(content, QPoint(0, 0)), shown.size()};
    }

    // Ends the window first, while the fixture's objects that it holds references to are still
    // alive.
    ~ClientWindowTest() override { window.reset(); }

    // Empty until makeWindow, or a test that builds the window itself, fills it.
    std::unique_ptr<ClientWindowView> window;
};

TEST_F(ClientWindowTest, TheSidebarListsTheFiveSectionsAndSwitchesPages) {
    ClientWindowView &client = makeWindow();
    QStringList titles;
    QStringList symbols;
    // Rows are read in findChildren order, so the expected lists also check the order of the
    // sidebar.
    for (SidebarRow *candidate : client.findChildren<SidebarRow *>()) {
        titles << candidate->text();
        symbols << systemImage(candidate->section());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("主页"), QStringLiteral("指令库"),
                                   QStringLiteral("个人词库"), QStringLiteral("历史记录"),
                                   QStringLiteral("设置")}));
    EXPECT_EQ(
        symbols,
        (QStringList{QStringLiteral("house"), QStringLiteral("sparkles.rectangle.stack"),
                     QStringLiteral("text.badge.star"), QStringLiteral("clock.arrow.circlepath"),
                     QStringLiteral("slider.horizontal.3")}));
    // Every row's symbol name must be one that TovalitSymbol::exists accepts.
    for (const QString &symbol : symbols)
        EXPECT_TRUE(TovalitSymbol::exists(symbol)) << symbol.toStdString();

    EXPECT_EQ(client.selection(), ClientWindowSection::home);
    EXPECT_TRUE(row(ClientWindowSection::home).isSelected());
    EXPECT_EQ(header(), QStringLiteral("主页"));
    auto *home = qobject_cast<MainPanelView *>(client.currentPage());
    ASSERT_NE(home, nullptr);

    QTest::mouseClick(&row(ClientWindowSection::settings), Qt::LeftButton);
    EXPECT_EQ(client.selection(), ClientWindowSection::settings);
    EXPECT_EQ(header(), QStringLiteral("设置"));
    EXPECT_NE(qobject_cast<SettingsView *>(client.currentPage()), nullptr);
    EXPECT_FALSE(row(ClientWindowSection::home).isSelected());
    EXPECT_TRUE(row(ClientWindowSection::settings).isSelected());

    QTest::mouseClick(&row(ClientWindowSection::instructions), Qt::LeftButton);
    EXPECT_EQ(header(), QStringLiteral("指令库"));
    EXPECT_NE(qobject_cast<InstructionLibraryView *>(client.currentPage()), nullptr);
    QTest::mouseClick(&row(ClientWindowSection::history), Qt::LeftButton);
    EXPECT_EQ(header(), QStringLiteral("历史记录"));
    EXPECT_NE(qobject_cast<HistoryListView *>(client.currentPage()), nullptr);
    QTest::mouseClick(&row(ClientWindowSection::lexicon), Qt::LeftButton);
    EXPECT_EQ(header(), QStringLiteral("个人词库"));
    EXPECT_NE(qobject_cast<PersonalLexiconView *>(client.currentPage()), nullptr);

    // Coming back builds the page afresh.
    QPointer<MainPanelView> previous(home);
    // Waits until the home page left behind has been deleted, so the next click can only be
    // answered by a newly built MainPanelView.
    waitUntil([&] { return previous.isNull(); }, "the page left behind to be discarded");
    QTest::mouseClick(&row(ClientWindowSection::home), Qt::LeftButton);
    EXPECT_NE(qobject_cast<MainPanelView *>(client.currentPage()), nullptr);

    // No selection at all shows home with no row highlighted.
    MainPanelView *shown = qobject_cast<MainPanelView *>(client.currentPage());
    // With no selection the header stays on home, the same page object stays, and no row is
    // highlighted. The record button is hidden and disabled even though home shows.
    client.setSelection(std::nullopt);
    EXPECT_EQ(header(), QStringLiteral("主页"));
    EXPECT_EQ(client.currentPage(), shown) << "the same page: home is still what shows";
    for (SidebarRow *candidate : client.findChildren<SidebarRow *>())
        EXPECT_FALSE(candidate->isSelected());
    EXPECT_TRUE(client.recordButton()->isHidden());
    EXPECT_FALSE(client.recordButton()->isEnabled());

    // Only the detail column grows with the window.
    QWidget *sidebar = client.findChild<QWidget *>(QStringLiteral("sidebar"));
    QWidget *detail = client.findChild<QWidget *>(QStringLiteral("detailColumn"));
    client.resize(1400, 800);
    // The detail column takes the window's width less the 220-wide sidebar and one more pixel:
    // 1400 − 220 − 1 = 1179. The sidebar itself stays at 220.
    waitUntil([&] { return detail->width() == 1400 - 220 - 1; },
              "the detail column to take the new width");
    EXPECT_EQ(sidebar->width(), 220);
}

TEST_F(ClientWindowTest, TheRecordButtonMirrorsTheRecordingOnTheHomeSectionOnly) {
    // The transcript and formatter answer are set on the doubles before the window exists, so the
    // dictation that the button starts has text to finish with.
    doubles.transcriberScript.finishText = QStringLiteral("明天十点开会");
    doubles.formatterAnswers.fallback = QStringLiteral("明天十点开会。");
    ClientWindowView &client = makeWindow();
    QPushButton *button = client.recordButton();
    EXPECT_EQ(client.recordButtonSymbol(), QStringLiteral("mic.circle.fill"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());

    // A click starts recording and the symbol turns to stop. The button stays enabled so that the
    // same click can stop it.
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([&] { return viewModel->recordingState() == RecordingState::recording(); },
              "the button to start a recording");
    EXPECT_EQ(client.recordButtonSymbol(), QStringLiteral("stop.circle.fill"));
    EXPECT_TRUE(button->isEnabled());

    // Thinking: visible, disabled.
    doubles.formatterAnswers.gate = std::make_shared<Gate>();
    // The gate holds back the formatter's answer, so the thinking state lasts until the gate
    // opens. The doubled clock moves on 2.0 before the stop click.
    doubles.time.advance(2.0);
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([&] { return viewModel->recordingState() == RecordingState::thinking(); },
              "the stop to start formatting");
    EXPECT_EQ(client.recordButtonSymbol(), QStringLiteral("mic.circle.fill"));
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    // Opening the gate lets formatting finish. The button is enabled again once the state is idle.
    doubles.formatterAnswers.gate->open();
    waitUntil([&] { return viewModel->recordingState() == RecordingState::idle(); },
              "the dictation to finish");
    EXPECT_TRUE(button->isEnabled());

    // Elsewhere the button keeps its room but cannot be seen or used.
    const int headerHeight = button->parentWidget()->height();
    // The header's height is taken before leaving home. Because the button's size policy keeps its
    // room when hidden, the header must be exactly as tall after 10 ms of events.
    client.setSelection(ClientWindowSection::settings);
    EXPECT_TRUE(button->isHidden());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->sizePolicy().retainSizeWhenHidden());
    processEventsFor(std::chrono::milliseconds(10));
    EXPECT_EQ(button->parentWidget()->height(), headerHeight);
}

TEST_F(ClientWindowTest, TheHeaderEndsSixteenPastWhatItShowsWhateverTheMenuSlotHolds) {
    ClientWindowView &client = makeWindow();
    QPushButton *record = client.recordButton();
    QWidget *header = record->parentWidget();
    // Posted layout requests are sent first, so geometry is current. The result is the gap from
    // the given widget's right edge to the header's right edge: a header 780 wide whose last
    // widget ends at 764 gives 16.
    const auto trailingRoom = [&](const QWidget *last) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return header->width() - last->mapTo(header, QPoint(last->width(), 0)).x();
    };
    EXPECT_EQ(trailingRoom(record), 16) << "nothing in the slot";

    // The window moves its menu button in from where it stood before the
    // content came, hidden while a tray offers the menu…
    QWidget strip;
    // The menu button starts shown in a row of its own, so adding it to the header moves it out of
    // another layout.
    auto *stripRow = new QHBoxLayout(&strip);
    auto *menu = new QPushButton(QStringLiteral("…"), &strip);
    menu->setFixedSize(24, 24);
    stripRow->addWidget(menu);
    strip.show();
    // The accessory place's layout is taken as a box layout. Adding the menu to it moves the menu
    // out of the strip and into the header's slot.
    qobject_cast<QBoxLayout *>(client.headerAccessoryPlace()->layout())->addWidget(menu);
    // While the menu is hidden, the record button must still end 16 from the header's edge, as if
    // the slot were empty.
    menu->setVisible(false);
    EXPECT_EQ(trailingRoom(record), 16) << "a tray: the slot takes no room";

    // …and shown without one, at the row's end, one spacing after the
    // record button.
    menu->setVisible(true);
    EXPECT_EQ(trailingRoom(menu), 16);
    // Once shown, the menu ends the row 16 from the edge and starts 12 past the record button's
    // right edge.
    EXPECT_EQ(menu->mapTo(header, QPoint(0, 0)).x() -
                  record->mapTo(header, QPoint(record->width(), 0)).x(),
              12);
    // Hiding the menu again makes the record button the last widget once more.
    menu->setVisible(false);
    EXPECT_EQ(trailingRoom(record), 16) << "a tray came up";
}

TEST_F(ClientWindowTest, ToastsSlideInOverThePageAndLetClicksThrough) {
    ClientWindowView &client = makeWindow();
    // No toast view exists until the view model holds a toast.
    EXPECT_EQ(client.toastView(), nullptr);

    viewModel->setAppToast(toast(QStringLiteral("已复制到剪贴板")));
    ClientWindowToastView *shown = client.toastView();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->messageLabel()->text(), QStringLiteral("已复制到剪贴板"));
    EXPECT_EQ(shown->symbol()->symbolName(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(shown->symbol()->color(), TovalitPalette::brandStrong());
    EXPECT_FALSE(shown->level().isError());
    // The toast slides in, so its place is polled until its top settles at 14 within the content
    // area.
    waitUntil([&] { return toastFrame(*shown).top() == 14; },
              "the toast to come down 14 points below the header");
    // The width stays between 220 and 360, however short or long the message is.
    EXPECT_GE(shown->width(), 220) << "a short message still makes a full toast";
    EXPECT_LE(shown->width(), 360);
    const int contentWidth = client.currentPage()->parentWidget()->width();
    EXPECT_NEAR(toastFrame(*shown).center().x(), contentWidth / 2, 1) << "centred";
    // Clicks on the toast reach the page beneath.
    const QRect onWindow(shown->mapTo(&client, QPoint(0, 0)), shown->size());
    QWidget *page = client.currentPage();
    // childAt at the toast's centre finds a widget of the page, never the toast or its children.
    // So a click there lands on the page beneath.
    QWidget *hit = client.childAt(onWindow.center());
    ASSERT_NE(hit, nullptr);
    EXPECT_FALSE(shown->isAncestorOf(hit) || hit == shown);
    EXPECT_TRUE(page->isAncestorOf(hit));

    // A replacement changes the toast in place.
    const QString longMessage = QString(QStringLiteral("保存失败，请检查磁盘空间。")).repeated(12);
    // The repeated message is long enough to need more than three lines. Set as an error, it
    // replaces the content within the same toast view.
    viewModel->setAppToast(toast(longMessage, true));
    EXPECT_EQ(client.toastView(), shown);
    EXPECT_EQ(shown->symbol()->symbolName(), QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(shown->symbol()->color(), TovalitPalette::red());
    EXPECT_TRUE(shown->level().isError()) << "an error toast has the red border";
    // The label stops at three lines and reports truncation at its own width, while the toast
    // stays at most 360 wide.
    EXPECT_EQ(shown->messageLabel()->maximumLineCount(), 3);
    EXPECT_TRUE(shown->messageLabel()->isTruncatedAtWidth(shown->messageLabel()->width()));
    EXPECT_LE(shown->width(), 360);

    // A notice that names a kept copy of a file shows the copy's name
    // whole, however deep the data folder, and the folder it is in when
    // that is not the data folder (a lexicon linked into a dotfiles folder).
    const QString folder = QStringLiteral("/home/a-rather-long-user-name/.local/share/Tovalit/");
    // The data folder path is long on purpose. The dotfiles folder sits under the real home
    // directory, so the notice can write it with ~.
    const QString dotfiles = QDir::homePath() + QStringLiteral("/dotfiles/tovalit");
    // Shows a notice as an error toast, then checks that the notice ends with the expected file
    // part and that the label shows it without truncation.
    const auto expectWhole = [&](const QString &notice, const QString &ending) {
        viewModel->setAppToast(toast(notice, true));
        EXPECT_TRUE(notice.endsWith(ending)) << notice.toStdString();
        EXPECT_FALSE(shown->messageLabel()->isTruncatedAtWidth(shown->messageLabel()->width()))
            << notice.toStdString();
    };
    using LexiconWhy = PersonalLexiconStore::SetAsideFile::Why;
    using LibraryWhy = InstructionLibraryStore::SetAsideWhy;
    // In the data folder the notice must end with the copy's bare name. Beside a linked target, at
    // becomes <home>/dotfiles/tovalit/ and the expected ending becomes ~/dotfiles/tovalit/
    // followed by the copy's name.
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "beside a linked file's target" : "in the data folder");
        const QString at = elsewhere ? dotfiles + u'/' : folder;
        const std::optional<QString> where = elsewhere ? std::optional(dotfiles) : std::nullopt;
        const auto ending = [&](const QString &copy) {
            return elsewhere ? QStringLiteral("~/dotfiles/tovalit/") + copy : copy;
        };
        // Each of the four lexicon reasons is tried; undecodable and unread share the same file
        // name.
        for (const auto &[why, copy] :
             {std::pair{LexiconWhy::undecodable,
                        QStringLiteral("personal-lexicon.json.unreadable-20261211T082600Z")},
              std::pair{LexiconWhy::unread,
                        QStringLiteral("personal-lexicon.json.unreadable-20261211T082600Z")},
              std::pair{LexiconWhy::kept,
                        QStringLiteral("personal-lexicon.json.before-cleanup-20261211T082600Z")},
              std::pair{LexiconWhy::conflict,
                        QStringLiteral("personal-lexicon.json.conflict-20261211T082600Z")}})
            expectWhole(LexiconKeeper::setAsideNotice({why, at + copy, where}), ending(copy));
        // The instruction library's two reasons are tried the same way.
        for (const auto &[why, copy] :
             {std::pair{LibraryWhy::unread,
                        QStringLiteral("instruction-library.json.unreadable-20261211T082600Z")},
              std::pair{LibraryWhy::conflict,
                        QStringLiteral("instruction-library.json.conflict-20261211T082600Z")}})
            expectWhole(InstructionLibraryKeeper::setAsideNotice({why, at + copy, where}),
                        ending(copy));
    }

    // Gone when the controller takes it down.
    QPointer<ClientWindowToastView> leaving(shown);
    // Clearing the toast drops the window's pointer at once. The widget itself lives on until its
    // slide ends, when the QPointer turns null.
    viewModel->setAppToast(std::nullopt);
    EXPECT_EQ(client.toastView(), nullptr);
    waitUntil([&] { return leaving.isNull(); }, "the toast to slide away");
}

// A notice raised while the permission steps still filled the window is
// on show when the client window is made: it comes down centred over the
// page as laid out, not where the page stood before it had a width.
TEST_F(ClientWindowTest, AToastAlreadyUpWhenTheWindowOpensComesDownCentred) {
    // The toast is set after makeObjects but before the window exists, so the window must show a
    // toast that is already up when it is built.
    makeObjects();
    viewModel->setAppToast(toast(QStringLiteral("没有找到桌面密钥环"), true));
    window = std::make_unique<ClientWindowView>(*viewModel, *store, *permissions,
                                                doubles.clientWindowDependencies());
    window->resize(1000, 700);
    window->show();
    ClientWindowToastView *shown = window->toastView();
    ASSERT_NE(shown, nullptr);
    // An opacity of 1.0 on the effect marks the fade-in as done. Ten more passes of events let
    // layout settle before the place is measured.
    auto *fade = window->findChild<QGraphicsOpacityEffect *>();
    ASSERT_NE(fade, nullptr);
    waitUntil([&] { return fade->opacity() == 1.0; }, "the toast to have come in");
    pumpEvents(10);
    // The toast's top must be 14 and its centre within a pixel of half the laid-out content width.
    EXPECT_EQ(toastFrame(*shown).top(), 14);
    const int contentWidth = window->currentPage()->parentWidget()->width();
    EXPECT_NEAR(toastFrame(*shown).center().x(), contentWidth / 2, 1) << "centred";
}

TEST_F(ClientWindowTest, AReplacingToastChangesInPlaceOverAFifthOfASecond) {
    ClientWindowView &client = makeWindow();
    viewModel->setAppToast(toast(QStringLiteral("已复制到剪贴板")));
    ClientWindowToastView *shown = client.toastView();
    ASSERT_NE(shown, nullptr);
    auto *fade = client.findChild<QGraphicsOpacityEffect *>();
    ASSERT_NE(fade, nullptr);
    // The first toast is waited in fully, so the change starts from a settled toast; its picture
    // is grabbed as the before image.
    waitUntil([&] { return fade->opacity() == 1.0; }, "the toast to have come in");
    EXPECT_EQ(toastFrame(*shown).top(), 14);
    const QRect before = toastFrame(*shown);
    // What the window shows where the toast is.
    const QRect spot(shown->mapTo(&client, QPoint(0, 0)), shown->size());
    const QImage seen = client.grab(spot).toImage();

    viewModel->setAppToast(
        toast(QString(QStringLiteral("保存失败，请检查磁盘空间。")).repeated(4), true));
    // The replacement keeps the same view and runs a change animation of 220 ms.
    EXPECT_EQ(client.toastView(), shown) << "the same toast, not a new one sliding in";
    QAbstractAnimation *change = client.toastChange();
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->state(), QAbstractAnimation::Running);
    EXPECT_EQ(change->duration(), 220);
    // Ease-out: quick at first, slowing towards the end.
    auto *curved = qobject_cast<QVariantAnimation *>(change);
    ASSERT_NE(curved, nullptr);
    const QEasingCurve curve = curved->easingCurve();
    // The curve is checked at three points for an ease-out. At a quarter of the time it is more
    // than 0.35 of the way, at three quarters it is past 0.75 but short of 1, and at the end it is
    // exactly 1.
    EXPECT_GT(curve.valueForProgress(0.25), 0.25 + 0.1);
    EXPECT_GT(curve.valueForProgress(0.75), 0.75);
    EXPECT_LT(curve.valueForProgress(0.75), 1.0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1.0), 1.0);

    // Stepped by hand: it starts from what was on screen and ends on the
    // new toast at its own size.
    change->pause();
    // The animation is paused, then stepped with setCurrentTime so each frame is exact. At 0 it
    // shows the old height and picture, at 110 ms a height in between, and at 220 ms the end,
    // which stops it.
    change->setCurrentTime(0);
    EXPECT_EQ(toastFrame(*shown).height(), before.height());
    EXPECT_EQ(client.grab(spot).toImage(), seen) << "the former toast, as it was";
    change->setCurrentTime(110);
    const int halfway = toastFrame(*shown).height();
    const QImage between = client.grab(spot).toImage();
    EXPECT_NE(between, seen);
    change->setCurrentTime(220);
    EXPECT_EQ(change->state(), QAbstractAnimation::Stopped);
    // At the end the height is what heightForWidth gives for the new text at the toast's width,
    // and the top has not moved.
    const int after = toastFrame(*shown).height();
    EXPECT_GT(after, before.height()) << "the longer message takes more lines";
    EXPECT_GT(halfway, before.height());
    EXPECT_LT(halfway, after);
    EXPECT_EQ(after, shown->heightForWidth(shown->width()));
    EXPECT_EQ(toastFrame(*shown).top(), 14) << "in place, no slide";
    // The settled picture must differ from both the starting picture and the midpoint picture.
    const QImage settled = client.grab(spot).toImage();
    EXPECT_NE(settled, seen);
    EXPECT_NE(settled, between);
    EXPECT_EQ(shown->symbol()->symbolName(), QStringLiteral("exclamationmark.circle.fill"));

    // Going away while a change runs leaves nothing of it behind.
    viewModel->setAppToast(toast(QStringLiteral("已保存")));
    // A further toast starts another change. Clearing the toast while that change runs stops it at
    // once, and the slide-out leaves no visible widget named formerToast.
    ASSERT_EQ(change->state(), QAbstractAnimation::Running);
    QPointer<ClientWindowToastView> leaving(shown);
    viewModel->setAppToast(std::nullopt);
    EXPECT_EQ(change->state(), QAbstractAnimation::Stopped);
    waitUntil([&] { return leaving.isNull(); }, "the toast to slide away");
    const QWidget *former = client.findChild<QWidget *>(QStringLiteral("formerToast"));
    EXPECT_TRUE(!former || former->isHidden());
}

TEST_F(ClientWindowTest, TheSettingsPageGetsTheShortcutStateOfTheMoment) {
    // The shortcut is set before the settings page is shown, so the page must read the current
    // state when it is built. Option with command shows as Alt+Super.
    doubles.shouldBootstrap = true;
    ClientWindowView &client = makeWindow();
    store->setShortcutConfiguration(ShortcutConfiguration::custom(
        40, ModifierFlag::option | ModifierFlag::command, QStringLiteral("K")));
    client.setSelection(ClientWindowSection::settings);
    auto *settings = qobject_cast<SettingsView *>(client.currentPage());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(textOf<TovalitTextLabel>(*settings, QStringLiteral("activationText")),
              QStringLiteral("Alt+Super+K 已注册为全局快捷键"));

    // With registrations now failing, a new configuration changes the label on the page already
    // showing, without selecting the page again.
    doubles.globalHotKey->failRegistrations(
        GlobalHotKeyError(GlobalHotKeyError::Kind::alreadyTaken));
    store->setShortcutConfiguration(
        ShortcutConfiguration::custom(41, ModifierFlag::control, QStringLiteral("L")));
    EXPECT_EQ(textOf<TovalitTextLabel>(*settings, QStringLiteral("activationText")),
              QStringLiteral("Ctrl+L 注册失败，请换一个快捷键"));
}

TEST_F(ClientWindowTest, InAWaylandSessionTheShortcutCardSaysWhichWayTheShortcutTakes) {
    doubles.shouldBootstrap = true;
    // In a Wayland session the desktop double binds Ctrl+F9 whatever keys are asked for. The card,
    // the symbol and the status hint must all name the desktop's keys, and the command row stays
    // hidden.
    doubles.isWaylandSession = true;
    // The desktop binds other keys than the ones asked for.
    doubles.desktopShortcuts->bindTriggersAs(QStringLiteral("Ctrl+F9"));
    ClientWindowView &client = makeWindow();
    store->setShortcutConfiguration(ShortcutConfiguration::custom(
        40, ModifierFlag::option | ModifierFlag::command, QStringLiteral("K")));
    // Twenty milliseconds of events let the request reach the desktop double and its answer come
    // back before the page is read.
    processEventsFor(std::chrono::milliseconds(20));
    client.setSelection(ClientWindowSection::settings);
    auto *settings = qobject_cast<SettingsView *>(client.currentPage());
    ASSERT_NE(settings, nullptr);
    const auto activationText = [&] {
        return textOf<TovalitTextLabel>(*settings, QStringLiteral("activationText"));
    };
    const auto symbol = [&] {
        return settings->findChild<TovalitSymbolView *>(QStringLiteral("activationSymbol"))
            ->symbolName();
    };
    QWidget &commandRow = *settings->findChild<QWidget *>(QStringLiteral("recordingCommandRow"));
    EXPECT_EQ(activationText(), QStringLiteral("Ctrl+F9 已由桌面注册为全局快捷键"));
    EXPECT_EQ(symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(commandRow.isHidden());
    EXPECT_EQ(viewModel->statusHint(), QStringLiteral("按 Ctrl+F9 开始或停止录音"))
        << "the keys that work are the desktop's";

    // Until the desktop reports keys, nothing claims to work.
    doubles.desktopShortcuts->bindTriggersAs(QString());
    // With no keys reported, the route stays on the desktop portal, but the card warns with a
    // triangle and the status hint repeats the card's text.
    store->setShortcutConfiguration(
        ShortcutConfiguration::custom(41, ModifierFlag::control, QStringLiteral("L")));
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(viewModel->shortcutRoute().way, ShortcutRoute::Way::desktopPortal);
    EXPECT_EQ(activationText(),
              QStringLiteral("桌面还没有为 Tovalit 的录音快捷键分配按键，请在桌面的快捷键设置里为它"
                             "指定按键"));
    EXPECT_EQ(symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_TRUE(commandRow.isHidden());
    EXPECT_EQ(viewModel->statusHint(), activationText());

    // Without the desktop's service the user binds our command, a binding
    // we cannot see: the card shows the command to copy and never "ready".
    doubles.desktopShortcuts->failSessions(
        DesktopGlobalShortcutsError(DesktopGlobalShortcutsError::Kind::unavailable));
    // With the desktop's sessions unavailable, the card shows the command to bind by hand. Its
    // copy button puts exactly that command on the clipboard and then says it was copied.
    store->setShortcutConfiguration(
        ShortcutConfiguration::custom(42, ModifierFlag::control, QStringLiteral("M")));
    processEventsFor(std::chrono::milliseconds(20));
    const QString command = QStringLiteral("tovalit --action toggle-recording");
    EXPECT_EQ(activationText(), QStringLiteral("这个桌面不让应用自己注册全局快捷键；请在桌面的"
                                               "键盘设置里添加一个自定义快捷键，命令填："));
    EXPECT_EQ(symbol(), QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_FALSE(commandRow.isHidden());
    EXPECT_EQ(textOf(commandRow, QStringLiteral("recordingCommand")), command);
    auto *copy = commandRow.findChild<QPushButton *>(QStringLiteral("copyRecordingCommandButton"));
    EXPECT_EQ(copy->text(), QStringLiteral("复制命令"));
    copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(copy->text(), QStringLiteral("已复制"));
    EXPECT_EQ(viewModel->statusHint(), QStringLiteral("按桌面设置的快捷键开始或停止录音"));
    // A ready state pushed straight into the page is not taken up: the effective state stays
    // non-ready and the symbol stays the circle.
    settings->setShortcutActivationState(ShortcutActivationState::ready(QStringLiteral("已就绪")));
    EXPECT_NE(settings->shortcutCard()->effectiveActivationState().kind,
              ShortcutActivationState::Case::ready);
    EXPECT_EQ(symbol(), QStringLiteral("exclamationmark.circle.fill"));

    // A ready word from the portal that names no keys is not taken as ready.
    settings->setShortcutRoute(ShortcutRoute::of(ShortcutRoute::Way::desktopPortal));
    // Switching the route to the portal, with no keys named, hides the command row and shows the
    // triangle, not a ready mark.
    EXPECT_TRUE(commandRow.isHidden());
    EXPECT_EQ(symbol(), QStringLiteral("exclamationmark.triangle.fill"));
}

TEST_F(ClientWindowTest, WithoutTheDesktopsServiceTheCardCanWriteOurOwnCustomShortcut) {
    doubles.shouldBootstrap = true;
    doubles.isWaylandSession = true;
    // With the portal unavailable and a keybinding double that writes to the keyboard settings
    // double, the card offers to write the custom shortcut itself.
    doubles.desktopShortcuts->failSessions(
        DesktopGlobalShortcutsError(DesktopGlobalShortcutsError::Kind::unavailable));
    const QString command = QStringLiteral("tovalit --action toggle-recording");
    doubles.keybinding = std::make_shared<DesktopKeybinding>(doubles.keyboardSettings, command);
    ClientWindowView &client = makeWindow();
    store->setShortcutConfiguration(ShortcutConfiguration::custom(
        40, ModifierFlag::control | ModifierFlag::option, QStringLiteral("K")));
    processEventsFor(std::chrono::milliseconds(20));
    client.setSelection(ClientWindowSection::settings);
    auto *settings = qobject_cast<SettingsView *>(client.currentPage());
    ASSERT_NE(settings, nullptr);
    QWidget &commandRow = *settings->findChild<QWidget *>(QStringLiteral("recordingCommandRow"));
    QWidget &offer = *settings->findChild<QWidget *>(QStringLiteral("desktopKeybindingRow"));
    auto &write = *offer.findChild<QPushButton *>(QStringLiteral("writeDesktopKeybindingButton"));
    const auto activationText = [&] {
        return textOf<TovalitTextLabel>(*settings, QStringLiteral("activationText"));
    };
    EXPECT_FALSE(commandRow.isHidden()) << "the command stays there to bind by hand";
    EXPECT_FALSE(offer.isHidden());
    // Before any click, the caption names the keys as Ctrl+Alt+K, and nothing has touched the
    // keyboard settings yet.
    EXPECT_TRUE(textOf<TovalitTextLabel>(offer, QStringLiteral("desktopKeybindingCaption"))
                    .contains(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(doubles.keyboardSettings->calls().isEmpty());

    // After the write, the card reads the keys back in the desktop's form, CTRL+ALT+k, and hides
    // both the manual command and the offer.
    write.click();
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(activationText(), QStringLiteral("CTRL+ALT+k 已由桌面注册为全局快捷键"));
    EXPECT_TRUE(commandRow.isHidden());
    EXPECT_TRUE(offer.isHidden());
    EXPECT_EQ(viewModel->statusHint(), QStringLiteral("按 CTRL+ALT+k 开始或停止录音"));

    // Its keys taken away in the desktop's settings: offered again, and a
    // write the desktop refuses is told under the button.
    doubles.keyboardSettings->changeAsUser(
        DesktopCustomShortcut{DesktopKeybinding::name, command, QString()});
    // Once the user empties the binding's keys in the desktop settings, the offer comes back with
    // its button relabelled for writing again.
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(offer.isHidden());
    EXPECT_EQ(write.text(), QStringLiteral("重新写入"));
    // A write the settings refuse shows the settings error's message under the button.
    doubles.keyboardSettings->failWrites(DesktopKeyboardSettingsError(QStringLiteral("已锁定")));
    write.click();
    EXPECT_EQ(textOf<TovalitTextLabel>(offer, QStringLiteral("desktopKeybindingFeedback")),
              QStringLiteral("写入失败：无法写入桌面的键盘设置：已锁定"));

    // Back to Fn: ours goes from the desktop's settings.
    doubles.keyboardSettings->failWrites(std::nullopt);
    // Restoring the default shortcut removes the custom shortcut from the desktop settings and
    // hides the offer.
    settings->findChild<QPushButton *>(QStringLiteral("restoreDefaultButton"))->click();
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(doubles.keyboardSettings->customShortcut(), std::nullopt);
    EXPECT_TRUE(offer.isHidden());
}

} // namespace
} // namespace tovalit::testing
