/*
 * Supports tests that dictate into a page shown by a real browser in an X11 window. It starts the
 * browser on a generated page or on a page file that watches itself, then waits until the
 * accessibility bus shows the focused element ready. Readiness and results are read two ways: by
 * AT-SPI reads on a connection of the fixture's own, and by the browser window's title fetched
 * with xdotool. SetUp must run before the expect helpers, which use the insertion service it
 * builds. openPage or openWatchedPage sets pid, which capture, context and pageTitle all read.
 */
#include "tests/support/browser_page_fixture.h"

#include "platform/linux/xtest_key_sender.h"
#include "services/context/active_interaction_context_service.h"
#include "tests/support/spoken_audio.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QElapsedTimer>

#include <iostream>

namespace tovalit::testing {

using namespace std::chrono_literals;

// Each step runs only when the one before gave something, so a bus that is off, a browser missing
// from it or no focus all give false. A negative caret counts as none.
bool focusedEditorHoldsCaret(AtspiBus &bus, qint32 pid) {
    const auto service = bus.connectIfEnabled() ? bus.serviceOfProcess(pid) : std::nullopt;
    ColdReadDeadline deadline;
    const auto focused = service ? bus.focusedElement(*service, deadline) : std::nullopt;
    const auto caret = focused ? bus.caretOffset(*focused) : std::nullopt;
    return caret && *caret >= 0 && bus.hasState(*focused, AtspiBus::stateEditable);
}

// What the accessibility bus says of the focus, for a failure to name.
std::string focusAccount(AtspiBus &bus, qint32 pid) {
    // The checks follow the same chain as focusedEditorHoldsCaret and return at the first that
    // fails, so the message names the earliest missing link.
    if (!bus.connectIfEnabled())
        return "the accessibility bus is off";
    const auto service = bus.serviceOfProcess(pid);
    if (!service)
        return "the browser is not on the accessibility bus";
    if (!bus.activeWindow(*service))
        return "no window of the browser is active on the accessibility bus";
    ColdReadDeadline deadline;
    const auto focused = bus.focusedElement(*service, deadline);
    if (!focused)
        return "no element of the active window has the focus";
    // An empty reply or no reply shows the role as "?".
    const auto role = bus.call(*focused, QStringLiteral("org.a11y.atspi.Accessible"),
                               QStringLiteral("GetRoleName"));
    const auto caret = bus.caretOffset(*focused);
    // For example: "the focused element: role entry, editable, caret 3".
    return "the focused element: role " +
           (role && !role->isEmpty() ? role->first().toString() : QStringLiteral("?")).toStdString() +
           (bus.hasState(*focused, AtspiBus::stateEditable) ? ", editable" : ", not editable") +
           ", caret " + (caret ? std::to_string(*caret) : std::string("none"));
}

// Each suffix is tried in turn, and the first two differ only in the dash. A title ending in none
// of them gives a null string, which pageTitle takes as "try the next window".
QString pageTitleOfWindow(QString title) {
    for (const QString &browser : {QStringLiteral(" — Mozilla Firefox"),
                                   QStringLiteral(" - Mozilla Firefox"), QStringLiteral(" - Chromium")}) {
        if (title.endsWith(browser))
            return title.chopped(browser.size());
    }
    return {};
}

// The program is chosen by `browser`, so BrowserPageFixture sets it before calling this.
// Accessibility is switched on desktop-wide before the service is built over the fixture's client
// and pasteboard.
void BrowserPageTest::SetUp() {
    TOVALIT_REQUIRE_DISPLAY();
    const QString program =
        browser == Browser::firefox ? FirefoxPage::program() : ChromiumPage::program();
    TOVALIT_REQUIRE_ENVIRONMENT(hasTool(program), "the browser is needed");
    ASSERT_TRUE(setDesktopAccessibilityEnabled(true));
    service =
        std::make_unique<FocusedInputInsertionService>(client, pasteboard, XTestKeySender::open());
}

// Only the insertion service is dropped here; the browser members go later, when the fixture
// itself is destroyed.
void BrowserPageTest::TearDown() {
    service.reset();
}

// A browser started beside other desktop tests on a busy machine takes
// far longer than alone to lay out a page and tell its focus.
constexpr auto pageReadyLimit = std::chrono::seconds(150);
// Once the page is ready, its editor shows the caret within seconds even
// on a loaded machine, when it shows it at all.
constexpr auto caretAfterReadyLimit = std::chrono::seconds(40);

// Only the member that `browser` selects is set. An ASSERT failure returns from this method only,
// so callers must check for fatal failures themselves.
void BrowserPageTest::openPage(WebPage page, const Ready &ready, const char *what) {
    QString failure;
    if (browser == Browser::firefox) {
        firefox = FirefoxPage::start(FirefoxPage::Backend::x11, &failure, page);
        ASSERT_TRUE(firefox) << failure.toStdString();
        pid = firefox->processIdentifier();
    } else {
        chromium = ChromiumPage::start(page, &failure);
        ASSERT_TRUE(chromium) << failure.toStdString();
        pid = chromium->processIdentifier();
    }
    // The same bus object serves every poll, and each poll walks again from the process's service
    // to its focus, because any of those links may appear late.
    AtspiBus bus;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto service = bus.connectIfEnabled() ? bus.serviceOfProcess(pid) : std::nullopt;
            ColdReadDeadline deadline;
            const auto focused = service ? bus.focusedElement(*service, deadline) : std::nullopt;
            return focused && ready(bus, *focused);
        },
        what, pageReadyLimit));
}

void BrowserPageTest::openWatchedPage(const QString &path, const char *what) {
    // The page has placed its caret, and the editor holds it: its text is
    // left for the dictation to read first. Now and then a browser started
    // on a loaded machine titles the page ready while its accessibility bus
    // never shows the editor holding that caret (Firefox's TinyMCE page,
    // about once a whole run): the page is opened once more, as a user
    // would reload it.
    for (int attempt = 1;; ++attempt) {
        QString failure;
        if (browser == Browser::firefox) {
            firefox = FirefoxPage::open(FirefoxPage::Backend::x11, path, &failure);
            ASSERT_TRUE(firefox) << failure.toStdString();
            pid = firefox->processIdentifier();
        } else {
            chromium = ChromiumPage::open(path, &failure);
            ASSERT_TRUE(chromium) << failure.toStdString();
            pid = chromium->processIdentifier();
        }
        // The title must read "ready" within pageReadyLimit on every attempt, or the test fails at
        // once without reopening.
        ASSERT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("ready"); }, what,
                              pageReadyLimit))
            << "the page's title: " << pageTitle().toStdString();
        AtspiBus bus;
        // On the second attempt the full pageReadyLimit is allowed, and a failure ends the test
        // with the front window's name and the focus account. So at most two browsers are ever
        // opened.
        if (attempt == 2) {
            ASSERT_TRUE(waitUntil([&] { return focusedEditorHoldsCaret(bus, pid); }, what,
                                  pageReadyLimit))
                << "the window in front: "
                << xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                       .toStdString()
                << "; " << focusAccount(bus, pid);
            return;
        }
        // The first attempt polls every 50 ms, processing events between polls, for at most
        // caretAfterReadyLimit (40 s).
        QElapsedTimer waited;
        waited.start();
        while (!focusedEditorHoldsCaret(bus, pid)) {
            if (waited.elapsed() > std::chrono::milliseconds(caretAfterReadyLimit).count())
                break;
            processEventsFor(50ms);
        }
        // Checked once more because the loop may break on its deadline just as the caret appears.
        if (focusedEditorHoldsCaret(bus, pid))
            return;
        std::cerr << "the page is opened again: " << focusAccount(bus, pid) << std::endl;
        // Both members are reset so that the old browser is stopped before the next one opens.
        firefox.reset();
        chromium.reset();
    }
}

// The search lists the process's visible windows, one window id per line. The first window whose
// title carries a browser suffix wins; if none does, the result is null.
QString BrowserPageTest::pageTitle() const {
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(pid)})
                                    .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &window : windows) {
        const QString title = pageTitleOfWindow(xdotool({QStringLiteral("getwindowname"), window}));
        if (!title.isNull())
            return title;
    }
    return {};
}

FocusedElementContext BrowserPageTest::capture() {
    // Read as the application's capture reads it, with its retries; the
    // window and the screen play no part in it.
    ActiveInteractionContextService reader(client, nullptr, nullptr);
    using Service = ActiveInteractionContextService;
    return runTask(reader.captureFocusedElementContextWithRetries(pid, Service::maxAttempts,
                                                                  Service::retryDelay));
}

// Only the process identifier is specific to the test; the application's name and bundle id are
// fixed strings.
ActiveInteractionContext BrowserPageTest::context() const {
    ActiveInteractionContext context;
    context.appName = QStringLiteral("Browser");
    context.bundleID = QStringLiteral("browser");
    context.processIdentifier = pid;
    return context;
}

void BrowserPageTest::expectCheckedPaste(const QString &spoken) {
    // The owner is held until the method ends, so it keeps serving "old" as the user's clipboard
    // while the dictation runs.
    auto owner = XClipboardClient::copy(QStringLiteral("old"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(runTask(service->insert(spoken, context(), {})), InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    const QStringList result = logLines(QStringLiteral("insert.result"));
    // Either logged path passes here. Any "insert.direct" line means the text was written over the
    // field, and that fails the test.
    EXPECT_TRUE(result ==
                    QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")} ||
                result == QStringList{QStringLiteral("result=pastedFromClipboard | path=changed")})
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(logLines(QStringLiteral("insert.direct")), QStringList());
    EXPECT_TRUE(waitUntil([] { return XClipboardClient::paste() == QStringLiteral("old"); },
                          "the user's clipboard to come back", 5s));
}

// ASSERT_NO_FATAL_FAILURE stops here if the clipboard could not be filled. Then only the verified
// path is accepted. With `landed` "hello", the title must become "ok=1 new=hello".
void BrowserPageTest::expectPastedExactly(const QString &said, const QString &landed) {
    ASSERT_NO_FATAL_FAILURE(expectCheckedPaste(said));
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")})
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return pageTitle() == QStringLiteral("ok=1 new=") + landed; },
                          "the page to say the text landed exactly", 5s))
        << "the page's title: " << pageTitle().toStdString();
}

QString BrowserPageTest::benchDocument(const char *name) {
    // The source folder is a string literal joined at compile time, and the name is appended as
    // Latin-1.
    return QStringLiteral(TOVALIT_SOURCE_DIR "/bench/web-documents/") + QLatin1String(name);
}

std::string BrowserPageTest::browserName(Browser browser) {
    return browser == Browser::firefox ? "Firefox" : "Chromium";
}

} // namespace tovalit::testing
