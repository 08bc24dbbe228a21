// Chat programs whose input line sends each line it is given as a message
// of its own, against an IRC server on a loopback port: a dictation of two
// lines goes into the input as one line beside what the user half typed,
// and only the user's Return sends it, as one message.

#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xcb_connection.h"
#include "platform/linux/xtest_key_sender.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/support/capture_log.h"
#include "tests/support/desktop_program_process.h"
#include "tests/support/irc_stand_in.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tovalit {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::waitUntil;
using testing::xdotool;

const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");

class ChatProgramTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        ASSERT_NE(irc.port(), 0) << "the IRC server could not listen";
        // HexChat asks the desktop's notification service at its start and
        // waits for its answer for most of half a minute where none comes:
        // the name answers at once here.
        notifications = QDBusConnection::sessionBus().registerService(notificationsService);
        windows = std::make_shared<X11WindowSystem>(XcbConnection::open(), nullptr);
        service = std::make_unique<FocusedInputInsertionService>(
            client, clipboard, XTestKeySender::open(), systemSleeper(), systemMonotonicClock(),
            DisplaySession{}, windows);
    }

    void TearDown() override {
        service.reset();
        program.reset();
        if (notifications)
            QDBusConnection::sessionBus().unregisterService(notificationsService);
    }

    bool writeFile(const QString &path, const QByteArray &text) {
        QFile file(home.filePath(path));
        return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) &&
               file.write(text) == text.size();
    }

    // HexChat on a home of its own, set to connect to the IRC server at its
    // start and join #test, showing the channel with its input line ready.
    // False, with the failure reported, when it does not come to that.
    bool startHexChat() {
        const QByteArray port = QByteArray::number(irc.port());
        if (!writeFile(QStringLiteral(".config/hexchat/servlist.conf"),
                       "v=2.16.1\n\nN=Test\nE=UTF-8 (Unicode)\nF=10\nD=0\nS=127.0.0.1/" + port +
                           "\nJ=#test\n\n") ||
            !writeFile(
                QStringLiteral(".config/hexchat/hexchat.conf"),
                "version = 2.16.1\ngui_slist_skip = 1\nirc_nick1 = tester\nirc_nick2 = tester_\n"
                "irc_user_name = tester\nirc_real_name = Tester\ngui_join_dialog = 0\n"))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral(".config")));
        program = std::make_unique<testing::DesktopProgramProcess>();
        program->setProcessEnvironment(environment);
        if (!program->start(QStandardPaths::findExecutable(QStringLiteral("hexchat")), {}, 10s))
            return false;
        // As the test session's user, root, it first warns in a dialog of
        // its own, before it connects.
        const QString pid = QString::number(program->processId());
        const bool joined = waitUntil(
            [&] {
                if (irc.joined().contains(QStringLiteral("#test")))
                    return true;
                const QString front =
                    xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid"),
                             QStringLiteral("getwindowname")});
                // Its dialog has no title.
                if (front.section(u'\n', 0, 0) == pid &&
                    !front.section(u'\n', 1).endsWith(QStringLiteral("HexChat")))
                    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                return false;
            },
            "HexChat to join the channel", 60s);
        if (!joined)
            return false;
        const QString channelWindow = QStringLiteral("tester @ Test / #test - HexChat");
        if (!waitUntil(
                [&] {
                    return xdotool({QStringLiteral("getactivewindow"),
                                    QStringLiteral("getwindowname")}) == channelWindow;
                },
                "HexChat to show the channel", 30s))
            return false;
        return probeSent("HexChat");
    }

    // Konversation on a home of its own, connected to the IRC server and
    // showing #test, whose input line has the keyboard.
    bool startKonversation() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".data")));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program = std::make_unique<testing::DesktopProgramProcess>();
        program->setProcessEnvironment(environment);
        if (!program->start(QStandardPaths::findExecutable(QStringLiteral("konversation")),
                            {QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(irc.port()),
                             QStringLiteral("--channel"), QStringLiteral("#test"),
                             QStringLiteral("--nick"), QStringLiteral("tester")},
                            10s))
            return false;
        if (!waitUntil([&] { return irc.joined().contains(QStringLiteral("#test")); },
                       "Konversation to join the channel", 60s))
            return false;
        // It opens on the server's tab, whose input line sends raw commands:
        // the next tab is the channel's.
        const QString channelWindow = QStringLiteral("#test — Konversation");
        if (!waitUntil(
                [&] {
                    if (xdotool({QStringLiteral("getactivewindow"),
                                 QStringLiteral("getwindowname")}) == channelWindow)
                        return true;
                    xdotool({QStringLiteral("key"), QStringLiteral("alt+Right")});
                    return false;
                },
                "Konversation to show the channel", 30s))
            return false;
        return probeSent("Konversation");
    }

    // A message typed into the input line is sent: it has the keyboard. A
    // program that has just shown its channel may lose the first keys to
    // the widget that had the focus a moment before, so the line is cleared
    // and typed again until one probe goes out whole. What was sent before
    // it is left out of what the test later compares.
    bool probeSent(const char *program) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0)
                xdotool(
                    {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
            const qsizetype before = irc.messages().size();
            xdotool({QStringLiteral("key"), QStringLiteral("p"), QStringLiteral("r"),
                     QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("e"),
                     QStringLiteral("Return")});
            // Not a failure yet: the next attempt may go out whole.
            QElapsedTimer waited;
            waited.start();
            while (irc.messages().size() <= before && waited.elapsed() < 20000)
                testing::processEventsFor(50ms);
            if (irc.messages().size() > before &&
                irc.messages().last() == QStringLiteral("probe")) {
                testing::processEventsFor(500ms);
                probed = irc.messages().size();
                return true;
            }
        }
        ADD_FAILURE() << "no message typed into " << program << "'s input line was sent whole";
        return false;
    }

    // The messages sent since the probe.
    QStringList messagesSinceProbe() const { return irc.messages().mid(probed); }
    qsizetype probed = 0;

    // Half a message typed, a dictation of two lines over the user's own
    // copy, then Return: one message, nothing sent before Return, and the
    // user's clipboard back.
    void expectOneMessageOfTheTwoLines() {
        xdotool({QStringLiteral("key"), QStringLiteral("h"), QStringLiteral("a"),
                 QStringLiteral("l"), QStringLiteral("f"), QStringLiteral("space")});
        auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        const ActiveInteractionContext context = frontContext();
        ASSERT_EQ(context.processIdentifier, program->processId());

        const InsertionResult result =
            runTask(service->insert(QStringLiteral("第一行。\n第二行。"), context, {}), 60s);
        EXPECT_TRUE(result == InsertionResult::pastedFromClipboard ||
                    result == InsertionResult::pastedNeedsAttention)
            << rawValue(result).toStdString() << '\n'
            << logLines().join(u'\n').toStdString();
        testing::processEventsFor(1s);
        EXPECT_EQ(messagesSinceProbe(), QStringList()) << "nothing sent before Return";
        EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::paste() == "用户自己的"; },
                              "the user's clipboard to come back"))
            << logLines().join(u'\n').toStdString();

        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        waitUntil([&] { return !messagesSinceProbe().isEmpty(); }, "the message to be sent", 20s);
        testing::processEventsFor(1s);
        EXPECT_EQ(messagesSinceProbe(), QStringList{QStringLiteral("half 第一行。 第二行。")});
    }

    // What the capture of a recording finds of the program in front.
    ActiveInteractionContext frontContext() {
        ActiveInteractionContext context;
        if (const std::optional<RunningApplication> front = windows->frontmostApplication()) {
            context.processIdentifier = front->processIdentifier;
            context.bundleID = front->bundleIdentifier.value_or(QString());
            context.appName = front->localizedName.value_or(QString());
        }
        return context;
    }

    QTemporaryDir home;
    testing::IrcStandIn irc;
    bool notifications = false;
    std::unique_ptr<testing::DesktopProgramProcess> program;
    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiAccessibilityClient> client =
        std::make_shared<AtspiAccessibilityClient>(thread);
    std::shared_ptr<QtClipboardPasteboard> clipboard = std::make_shared<QtClipboardPasteboard>();
    std::shared_ptr<X11WindowSystem> windows;
    std::unique_ptr<FocusedInputInsertionService> service;
};

// HexChat keeps the lines of a paste in its input and sends each as a
// message at the next Return: the dictation's two lines go in as one, after
// the message half typed, and Return sends one message.
TEST_F(ChatProgramTest, HexChatsInputTakesATwoLineDictationAsOneMessage) {
    TOVALIT_REQUIRE_ENVIRONMENT(
        !QStandardPaths::findExecutable(QStringLiteral("hexchat")).isEmpty(),
        "hexchat is installed (scripts/install-deps)");
    ASSERT_TRUE(startHexChat()) << "messages: " << irc.messages().join(u'|').toStdString();
    expectOneMessageOfTheTwoLines();
}

// Konversation asks before it pastes more than one line, and its Paste
// button sends each line (the half-typed message too) at once: the two
// lines go in as one, no question asked, and only Return sends them.
TEST_F(ChatProgramTest, KonversationsInputTakesATwoLineDictationAsOneMessage) {
    TOVALIT_REQUIRE_ENVIRONMENT(
        !QStandardPaths::findExecutable(QStringLiteral("konversation")).isEmpty(),
        "konversation is installed (scripts/install-deps)");
    ASSERT_TRUE(startKonversation()) << "messages: " << irc.messages().join(u'|').toStdString();
    expectOneMessageOfTheTwoLines();
}

} // namespace
} // namespace tovalit
