#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xcb_connection.h"
#include "platform/linux/xtest_key_sender.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/support/capture_log.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/terminal_process.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// What runs in front in a terminal, where another program stands between
// the terminal and it (an editor's terminal window, byobu) or runs in
// another of its tabs or windows: only what takes the keys decides, and
// a notice names no program the user may not see.

namespace tovalit {
namespace {

using testing::runTask;
using testing::TerminalKind;
using testing::TerminalProcess;
using testing::waitUntil;
using testing::xdotool;
using Service = FocusedInputInsertionService;

QString readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QString &contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents.toUtf8()) >= 0;
}

// Whether a process of that command name runs whose command line holds
// `argument`, wherever it runs.
bool processRuns(const QString &command, const QString &argument) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint32 id = entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> arguments =
            readFile(QStringLiteral("/proc/%1/cmdline").arg(id)).toUtf8().split('\0');
        if (readFile(QStringLiteral("/proc/%1/comm").arg(id)).trimmed() == command &&
            arguments.contains(argument.toUtf8()))
            return true;
    }
    return false;
}

const QString dictation = QStringLiteral("Review the queue, then save it.");

QString namedNotice(const QString &program) {
    return QStringLiteral("终端正在运行 %1，未粘贴；文本已复制到剪贴板").arg(program);
}

const QString tabUnknownNotice =
    QStringLiteral("无法确定终端中哪个标签页在前，未粘贴；文本已复制到剪贴板");

class TerminalFrontTest : public testing::WithDiagnosticsLog,
                          public ::testing::WithParamInterface<TerminalKind> {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        TOVALIT_REQUIRE_ENVIRONMENT(
            !QStandardPaths::findExecutable(testing::terminalProgram(GetParam())).isEmpty(),
            "the terminal is installed (scripts/install-deps)");
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        ASSERT_TRUE(notesFolder.isValid());
        notes = notesFolder.filePath(QStringLiteral("notes.txt"));
        ASSERT_TRUE(writeFile(notes, notesText));
        service = std::make_unique<Service>(
            client, clipboard, XTestKeySender::open(), systemSleeper(), systemMonotonicClock(),
            DisplaySession{}, std::make_shared<X11WindowSystem>(XcbConnection::open(), nullptr),
            nullptr, primary);
    }

    void TearDown() override { service.reset(); }

    // A dictation that would quit less (`q`) and open the user's editor on
    // its file (`v`) first, were it taken as keys: it goes nowhere but onto
    // the clipboard, and the notice says why.
    void dictateExpectingNoKeys(TerminalProcess &terminal, const QString &notice) {
        auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        const InsertionResult result = runTask(service->insert(dictation, terminal.context(), {}));
        EXPECT_EQ(result, InsertionResult::insertFailedCopiedToClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(logLines(QStringLiteral("insert.keys")).isEmpty())
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(service->notice(), notice) << logLines().join(u'\n').toStdString();
        EXPECT_EQ(testing::XClipboardClient::paste(), dictation);
    }

    // Whatever was typed has had its time to show: the program still runs,
    // opened no editor and left the user's file as it was.
    void expectUntouched(TerminalProcess &terminal, const std::function<bool()> &stillRuns) {
        testing::processEventsFor(std::chrono::milliseconds(1000));
        EXPECT_FALSE(terminal.editorOpened()) << "an editor was opened";
        EXPECT_TRUE(stillRuns()) << "the program was quit";
        EXPECT_EQ(readFile(notes), notesText);
    }

    // The dictation pasted and seen on the screen, the user's copy back.
    void dictateExpectingThePaste(TerminalProcess &terminal, const QString &text) {
        auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        const InsertionResult result = runTask(service->insert(text, terminal.context(), {}));
        EXPECT_EQ(result, InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::paste() == "用户自己的"; },
                              "the user's clipboard to come back"));
    }

    // Return runs the line; the shell writes it to its history.
    QString lineRunOnReturn(TerminalProcess &terminal) {
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        waitUntil([&] { return !terminal.history().isEmpty(); }, "the line to run",
                  std::chrono::seconds(10));
        return terminal.history();
    }

    // Once a program has had a moment to take keys.
    static void settle() { testing::processEventsFor(std::chrono::milliseconds(800)); }

    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiAccessibilityClient> client =
        std::make_shared<AtspiAccessibilityClient>(thread);
    std::shared_ptr<QtClipboardPasteboard> clipboard = std::make_shared<QtClipboardPasteboard>();
    std::shared_ptr<QtClipboardPasteboard> primary = std::make_shared<QtClipboardPasteboard>(
        ClipboardReadLimits{}, QtClipboardPasteboard::Selection::primary);
    std::unique_ptr<Service> service;
    const QString notesText = QStringLiteral("第一行\n第二行\n");
    QTemporaryDir notesFolder;
    QString notes;
};

// vim started on `:terminal` with `command` in its window, which has the
// focus: the keys go to what runs there.
QStringList vimRunning(const QStringList &command) {
    return {QStringLiteral("vim"),
            QStringLiteral("-u"),
            QStringLiteral("NONE"),
            QStringLiteral("-N"),
            QStringLiteral("-i"),
            QStringLiteral("NONE"),
            QStringLiteral("-n"),
            QStringLiteral("-c"),
            QStringLiteral("terminal ++curwin ") + command.join(u' ')};
}

using TerminalInnerProgramTest = TerminalFrontTest;

TEST_P(TerminalInnerProgramTest, LessInAnEditorsTerminalWindowGetsNoKeys) {
    auto terminal = TerminalProcess::start(GetParam(), TerminalProcess::Window::x11,
                                           vimRunning({QStringLiteral("less"), notes}));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return processRuns(QStringLiteral("less"), notes); },
                          "less in vim's terminal window", std::chrono::seconds(20)));
    settle();
    dictateExpectingNoKeys(*terminal, namedNotice(QStringLiteral("less")));
    expectUntouched(*terminal, [&] { return processRuns(QStringLiteral("less"), notes); });
}

// A shell there runs a line as its break arrives unless it brackets the
// paste, which cannot be seen: the lines come joined, and nothing runs
// before Return.
TEST_P(TerminalInnerProgramTest, AShellInAnEditorsTerminalWindowGetsTheLinesJoined) {
    auto terminal = TerminalProcess::startAround(
        GetParam(), [](const QStringList &shell) { return vimRunning(shell); },
        TerminalProcess::BracketedPaste::off);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return terminal->prompted(); }, "the shell in vim's window",
                          std::chrono::seconds(20)));
    settle();
    dictateExpectingThePaste(*terminal, QStringLiteral("第一行\n第二行"));
    testing::processEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(terminal->history().isEmpty()) << terminal->history().toStdString();
    EXPECT_EQ(lineRunOnReturn(*terminal), QStringLiteral("第一行 第二行\n"));
}

// A script that takes each key as a choice (`q` quits it): were the
// dictation typed into it, each letter would be one.
TEST_P(TerminalInnerProgramTest, AScriptReadingSingleKeysGetsNoKeys) {
    const QString menu = notesFolder.filePath(QStringLiteral("menu.sh"));
    const QString choices = notesFolder.filePath(QStringLiteral("choices"));
    ASSERT_TRUE(writeFile(menu, QStringLiteral("touch '%1'\n"
                                               "while IFS= read -rsn1 key; do\n"
                                               "  printf '%s' \"$key\" >> '%1'\n"
                                               "  [ \"$key\" = q ] && exit\n"
                                               "done\n")
                                    .arg(choices)));
    auto terminal = TerminalProcess::start(GetParam(), TerminalProcess::Window::x11,
                                           {QStringLiteral("bash"), menu});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(choices); }, "the menu", std::chrono::seconds(20)));
    settle();
    dictateExpectingNoKeys(*terminal, namedNotice(QStringLiteral("menu.sh")));
    expectUntouched(*terminal, [&] { return processRuns(QStringLiteral("bash"), menu); });
    EXPECT_EQ(readFile(choices), QString()) << "no key was taken as a choice";
}

// byobu starts tmux with helpers of its own around it: what counts is
// what runs in the pane tmux shows.
TEST_P(TerminalInnerProgramTest, LessUnderByobuGetsNoKeys) {
    TOVALIT_REQUIRE_ENVIRONMENT(!QStandardPaths::findExecutable(QStringLiteral("byobu")).isEmpty(),
                                "byobu is installed (scripts/install-deps)");
    // A tmux server and byobu settings of the test's own.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString sockets = own.filePath(QStringLiteral("tmux"));
    ASSERT_TRUE(QDir().mkpath(sockets));
    const auto stopServer = qScopeGuard([&sockets] {
        QProcess tmux;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMUX_TMPDIR"), sockets);
        tmux.setProcessEnvironment(environment);
        tmux.start(QStringLiteral("tmux"), {QStringLiteral("kill-server")});
        tmux.waitForFinished(5000);
    });
    auto terminal = TerminalProcess::start(
        GetParam(), TerminalProcess::Window::x11,
        {QStringLiteral("env"), QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
         QStringLiteral("TMUX_TMPDIR=") + sockets,
         QStringLiteral("BYOBU_CONFIG_DIR=") + own.filePath(QStringLiteral("byobu")),
         QStringLiteral("byobu"), QStringLiteral("new-session"), QStringLiteral("less"), notes});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return processRuns(QStringLiteral("less"), notes); },
                          "less in byobu's pane", std::chrono::seconds(60)));
    settle();
    dictateExpectingNoKeys(*terminal, namedNotice(QStringLiteral("less")));
    expectUntouched(*terminal, [&] { return processRuns(QStringLiteral("less"), notes); });
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalInnerProgramTest,
                         ::testing::Values(TerminalKind::xfce4Terminal,
                                           TerminalKind::gnomeTerminal),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

// Another tab or window of the same terminal process runs `tail -f`.
// Terminator says which of its terminals has the focus, and xfce4-terminal
// gives each window's shells that window: the shell in front gets the
// dictation. GNOME Terminal, and xfce4-terminal among the tabs of one
// window, say nothing that ties a tab to what runs in it: nothing is
// sent, and `tail` is not named.
class TerminalBusyTabTest : public TerminalFrontTest {
protected:
    QStringList tail() const { return {QStringLiteral("tail"), QStringLiteral("-f"), notes}; }
    bool tailRuns() const { return processRuns(QStringLiteral("tail"), notes); }

    // The shell in front, tail behind it: the paste where the terminal tells
    // which is in front, else no keys and the notice that it could not tell.
    void expectTheShellInFrontPastedWhereTold(std::unique_ptr<TerminalProcess> terminal,
                                              bool told) {
        ASSERT_TRUE(terminal);
        ASSERT_TRUE(waitUntil([&] { return tailRuns() && terminal->prompted(); },
                              "tail and the shell in front", std::chrono::seconds(20)));
        settle();
        if (!told) {
            dictateExpectingNoKeys(*terminal, tabUnknownNotice);
            expectUntouched(*terminal, [&] { return tailRuns(); });
            return;
        }
        dictateExpectingThePaste(*terminal, dictation);
        EXPECT_EQ(lineRunOnReturn(*terminal), dictation + u'\n');
        EXPECT_TRUE(tailRuns());
    }
    bool tellsItsTabInFront() const { return GetParam() == TerminalKind::terminator; }
    bool tellsItsWindowInFront() const { return GetParam() == TerminalKind::xfce4Terminal; }
};

TEST_P(TerminalBusyTabTest, AShellInFrontWithTailInAnotherTab) {
    expectTheShellInFrontPastedWhereTold(TerminalProcess::startInTwoTabs(GetParam(), {}, tail()),
                                         tellsItsTabInFront());
}

// GNOME Terminal's windows are one process's, and its shells name none.
using TerminalBusyWindowTest = TerminalBusyTabTest;

TEST_P(TerminalBusyWindowTest, AShellInFrontWithTailInAnotherWindow) {
    expectTheShellInFrontPastedWhereTold(TerminalProcess::startInTwoWindows(GetParam(), {}, tail()),
                                         tellsItsWindowInFront());
}

TEST_P(TerminalBusyTabTest, LessInFrontWithAShellInAnotherTab) {
    auto terminal =
        TerminalProcess::startInTwoTabs(GetParam(), {QStringLiteral("less"), notes}, {});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return processRuns(QStringLiteral("less"), notes); },
                          "less in front", std::chrono::seconds(20)));
    settle();
    dictateExpectingNoKeys(*terminal, tellsItsTabInFront() ? namedNotice(QStringLiteral("less"))
                                                           : tabUnknownNotice);
    expectUntouched(*terminal, [&] { return processRuns(QStringLiteral("less"), notes); });
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalBusyTabTest,
                         ::testing::Values(TerminalKind::terminator, TerminalKind::gnomeTerminal,
                                           TerminalKind::xfce4Terminal),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalBusyWindowTest,
                         ::testing::Values(TerminalKind::gnomeTerminal,
                                           TerminalKind::xfce4Terminal),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

} // namespace
} // namespace tovalit
