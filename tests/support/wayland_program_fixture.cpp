/*
 * Test fixture for dictating into a program native to a Wayland session, on KDE or GNOME. SetUp
 * borrows the desktop's keyboard through the remote desktop portal, then builds the insertion
 * service around that access and opens the user's keyboard, and TearDown releases them in reverse.
 * On KDE the clipboard is reached through a Wayland data-control client and elsewhere through
 * xclip. The owning client object is kept in a member so the copied text stays on offer. deliver
 * runs the clipboard head start and then the insertion, each through runTask.
 */
#include "tests/support/wayland_program_fixture.h"

#include "platform/linux/xdg_remote_desktop_portal.h"
#include "tests/support/remote_desktop_consent.h"
#include "tests/support/run_task.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"

namespace tovalit::testing {

using namespace std::chrono_literals;

void WaylandProgramTest::SetUp() {
    // Both WAYLAND_DISPLAY and DISPLAY must be set; otherwise the environment check stops the test
    // before anything is borrowed.
    TOVALIT_REQUIRE_ENVIRONMENT(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                                    !qEnvironmentVariableIsEmpty("DISPLAY"),
                                "needs the Wayland session of scripts/test");
    // A failed ASSERT here returns from SetUp early, leaving keyboardAccess, service and userKeys
    // null; TearDown copes with a null keyboardAccess.
    ASSERT_TRUE(setDesktopAccessibilityEnabled(true));
    ASSERT_TRUE(interaction.displaySession.wayland);
    // The ASSERTs inside lendTheKeyboard return only from that helper, so this wrapper is what
    // stops SetUp when the keyboard is not granted. It must run before the service is built,
    // because the service is handed keyboardAccess.
    ASSERT_NO_FATAL_FAILURE(lendTheKeyboard());
    service = std::make_unique<FocusedInputInsertionService>(
        interaction.accessibility, insertion.pasteboard, insertion.keySender, systemSleeper(),
        systemMonotonicClock(), interaction.displaySession, interaction.windowSystem,
        keyboardAccess, insertion.primarySelection);
    userKeys = SessionKeyboard::open();
    ASSERT_TRUE(userKeys);
}

void WaylandProgramTest::TearDown() {
    // The service goes first so it holds no use of the keyboard when the access is abandoned.
    service.reset();
    if (keyboardAccess)
        keyboardAccess->abandon();
}

void WaylandProgramTest::lendTheKeyboard() {
    keyboardAccess = std::make_shared<RemoteDesktopKeyboardAccess>(
        store, std::make_shared<XdgRemoteDesktopPortal>(), secrets);
    // The request is made first; on KDE nothing more is needed, and the state is then polled.
    keyboardAccess->request();
    if (onDesktop("GNOME")) {
        ASSERT_TRUE(answerRemoteDesktopConsent(RemoteDesktopAnswer::share));
    }
    // Polls for up to 20 seconds. On timeout the failure names the state as its integer value.
    ASSERT_TRUE(waitUntil(
        [&] { return keyboardAccess->state() == RemoteDesktopKeyboardAccess::State::granted; },
        "the desktop to lend its keyboard", 20s))
        << "the keyboard is " << int(keyboardAccess->state());
}

void WaylandProgramTest::userCopies(const QString &text) {
    if (onDesktop("KDE")) {
        // Assigning to the member drops any earlier owner object and keeps this one alive, so the
        // session keeps serving the text until the next copy or the fixture ends.
        waylandOwner = WaylandClipboardClient::copy(text);
        ASSERT_TRUE(waylandOwner);
    } else {
        xOwner = XClipboardClient::copy(text);
        ASSERT_TRUE(xOwner);
    }
}

std::optional<QString> WaylandProgramTest::sessionClipboard() {
    // On KDE the read gives up after 2 seconds; the X read waits as XClipboardClient::pasteFrom
    // does.
    return onDesktop("KDE") ? WaylandClipboardClient::paste(2s) : XClipboardClient::paste();
}

::testing::AssertionResult WaylandProgramTest::clipboardComesToHold(const QString &text,
                                                                    const char *description) const {
    // Reads the clipboard anew on each poll, for up to 10 seconds.
    if (waitUntil([&] { return sessionClipboard() == text; }, description, 10s))
        return ::testing::AssertionSuccess();
    // The clipboard is read once more here, so the contents shown are as of the failure, which may
    // differ from the last poll.
    return ::testing::AssertionFailure()
           << "the clipboard holds "
           << sessionClipboard().value_or(QStringLiteral("<nothing>")).toStdString() << '\n'
           << logLines().join(u'\n').toStdString();
}

InsertionResult WaylandProgramTest::deliver(const QString &text,
                                            const ActiveInteractionContext &context) {
    std::unique_ptr<ClipboardHeadStart> headStart = runTask(service->startClipboardHeadStart(text));
    // EXPECT rather than ASSERT: a missing head start is recorded, and the insertion still runs
    // with a null head start.
    EXPECT_TRUE(headStart) << "no head start with the keyboard lent";
    // The insertion gets up to 60 seconds and an empty third argument.
    return runTask(service->insert(text, context, {}, std::move(headStart)), 60s);
}

} // namespace tovalit::testing
