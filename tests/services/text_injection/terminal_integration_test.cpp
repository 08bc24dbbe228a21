#include "platform/accessibility_thread.h"
#include "platform/linux/atspi_accessibility_client.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/x11_window_system.h"
#include "platform/linux/xcb_clipboard_request_watch.h"
#include "platform/linux/xcb_connection.h"
#include "platform/linux/xtest_key_sender.h"
#include "services/context/focused_element_reader.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/support/capture_log.h"
#include "tests/support/clipboard_manager_process.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/terminal_process.h"
#include "tests/support/test_editor_process.h"
#include "tests/support/test_session.h"
#include "tests/support/x_clipboard_client.h"
#include "tests/support/xdotool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>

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

// A repository made in `folder` with one empty commit of that message.
bool commitInto(const QString &folder, const QString &message) {
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("init"), QStringLiteral("-q")},
          QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Tester"),
                      QStringLiteral("-c"), QStringLiteral("user.email=tester@example.invalid"),
                      QStringLiteral("commit"), QStringLiteral("-q"),
                      QStringLiteral("--allow-empty"), QStringLiteral("-m"), message}}) {
        QProcess git;
        git.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), folder} + arguments);
        if (!git.waitForFinished(10000) || git.exitCode() != 0) {
            ADD_FAILURE() << git.readAllStandardError().toStdString();
            return false;
        }
    }
    return true;
}

// The id of a process of that command name whose command line names
// `argument`, wherever it runs; 0 for none.
qint32 processRunning(const QString &command, const QString &argument) {
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint32 id = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(id));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = commandLine.readAll().split('\0');
        if (QString::fromUtf8(arguments.value(0)).section(u'/', -1) == command &&
            arguments.contains(argument.toUtf8()))
            return id;
    }
    return 0;
}

// The device of the process's controlling terminal.
qint64 terminalOf(qint32 processID) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processID));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // state ppid pgrp session tty_nr
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(4).toLongLong();
}

class TerminalDesktopTest : public testing::WithDiagnosticsLog,
                            public ::testing::WithParamInterface<TerminalKind> {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        TOVALIT_REQUIRE_ENVIRONMENT(
            !QStandardPaths::findExecutable(testing::terminalProgram(GetParam())).isEmpty(),
            "the terminal is installed (scripts/install-deps)");
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        service = std::make_unique<Service>(client, clipboard, XTestKeySender::open(),
                                            systemSleeper(), systemMonotonicClock(),
                                            DisplaySession{}, nullptr, nullptr, primary);
    }

    void TearDown() override { service.reset(); }

    // A bash prompt with a command half typed.
    std::unique_ptr<TerminalProcess> promptWithHalfACommand(
        TerminalProcess::BracketedPaste bracketedPaste = TerminalProcess::BracketedPaste::on) {
        auto terminal =
            TerminalProcess::start(GetParam(), TerminalProcess::Window::x11, {}, bracketedPaste);
        if (!terminal)
            return nullptr;
        if (!waitUntil([&] { return terminal->prompted(); }, "bash's prompt",
                       std::chrono::seconds(15)))
            return nullptr;
        // bash asks for its prompt before readline takes the keys: a key
        // sent before the prompt shows is echoed onto the screen as typed.
        if (!showsCursorLine(*terminal, QStringLiteral("$")))
            return nullptr;
        xdotool({QStringLiteral("key"), QStringLiteral("F12")});
        return terminal;
    }

    static QString halfCommand() { return TerminalProcess::halfCommand; }

    FocusedElementContext capture(qint32 pid) {
        return runTask(thread->run([client = client, pid] {
            client->isProcessTrusted();
            return FocusedElementReader::captureFocusedElementContext(*client, pid);
        }));
    }

    // Whether the line up to the terminal's cursor, read as the
    // dictation's context, comes to be `line` (blanks folded as the context
    // folds them). xterm shows nothing: true at once.
    bool showsCursorLine(const TerminalProcess &terminal, const QString &line) {
        if (GetParam() == TerminalKind::xterm)
            return true;
        std::optional<QString> last;
        const bool seen = waitUntil(
            [&] {
                last = capture(terminal.processIdentifier()).surroundingTextBeforeCursor;
                return last == line;
            },
            "the cursor's line as the context", std::chrono::seconds(20));
        if (!seen)
            ADD_FAILURE() << "context: " << last.value_or(QStringLiteral("<nil>")).toStdString();
        return seen;
    }

    // vim on a file of one line, with the user's own copy on the
    // clipboard; its ruler on as a user's vim has it, `commands` run at its
    // start. Returns once vim has had `readyEvent`.
    std::unique_ptr<TerminalProcess> vimOnNotes(const QStringList &commands,
                                                const QString &readyEvent) {
        m_owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        m_notes = m_folder.path() + QStringLiteral("/notes.txt");
        const QString ready = m_folder.path() + QStringLiteral("/ready");
        QFile notes(m_notes);
        if (!m_owner || !notes.open(QIODevice::WriteOnly))
            return nullptr;
        notes.write(QStringLiteral("已有文字\n").toUtf8());
        notes.close();
        QStringList command = {
            QStringLiteral("vim"), QStringLiteral("-u"), QStringLiteral("NONE"),
            QStringLiteral("-N"),  QStringLiteral("-i"), QStringLiteral("NONE"),
            QStringLiteral("-n"),  QStringLiteral("-c"), QStringLiteral("set ruler")};
        for (const QString &line : commands)
            command << QStringLiteral("-c") << line;
        command << QStringLiteral("-c")
                << QStringLiteral("autocmd %1 * call writefile([], '%2')").arg(readyEvent, ready)
                << m_notes;
        auto terminal = TerminalProcess::start(GetParam(), TerminalProcess::Window::x11, command);
        if (!terminal ||
            !waitUntil([&] { return QFile::exists(ready); }, "vim", std::chrono::seconds(20)))
            return nullptr;
        return terminal;
    }

    // Dictates `text` into vim, which the report and the clipboard say it
    // took, then saves with `keys` pressed first: the file holds it once,
    // after the line's text.
    void dictateIntoVim(TerminalProcess &terminal, const QString &text, const QStringList &keys) {
        const InsertionResult result = runTask(service->insert(text, terminal.context(), {}));
        EXPECT_EQ(result, GetParam() == TerminalKind::xterm ? InsertionResult::pastedNeedsAttention
                                                            : InsertionResult::pastedFromClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::paste() == "用户自己的"; },
                              "the user's clipboard to come back"))
            << logLines().join(u'\n').toStdString();
        for (const QString &key : keys)
            xdotool({QStringLiteral("key"), key});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                 QStringLiteral(":wq\n")});
        const QString expected = QStringLiteral("已有文字") + text + u'\n';
        EXPECT_TRUE(waitUntil([&] { return readFile(m_notes) == expected; },
                              "vim to write the file", std::chrono::seconds(10)))
            << readFile(m_notes).toStdString();
    }

    // Return runs the line; the shell writes it to its history.
    QString lineRunOnReturn(TerminalProcess &terminal) {
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        waitUntil([&] { return !terminal.history().isEmpty(); }, "the line to run",
                  std::chrono::seconds(10));
        return terminal.history();
    }

    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiAccessibilityClient> client =
        std::make_shared<AtspiAccessibilityClient>(thread);
    std::shared_ptr<QtClipboardPasteboard> clipboard = std::make_shared<QtClipboardPasteboard>();
    std::shared_ptr<QtClipboardPasteboard> primary = std::make_shared<QtClipboardPasteboard>(
        ClipboardReadLimits{}, QtClipboardPasteboard::Selection::primary);
    std::unique_ptr<Service> service;

private:
    std::unique_ptr<testing::XClipboardClient> m_owner;
    QTemporaryDir m_folder;
    QString m_notes;
};

TEST_P(TerminalDesktopTest, TheDictationLandsOnceAtTheShellsCursorAndTheSelectionsComeBack) {
    auto terminal = promptWithHalfACommand();
    ASSERT_TRUE(terminal);
    auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
    ASSERT_TRUE(owner);
    // And a selection of the user's, which xterm pastes from.
    auto selection = testing::XClipboardClient::select(QStringLiteral("选中的"));
    ASSERT_TRUE(selection);

    EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("$ ") + halfCommand().trimmed()));

    const QString text = QStringLiteral("明天上午10点评审代码。");
    const InsertionResult result = runTask(service->insert(text, terminal->context(), {}));
    // The screen of xterm cannot be read: its asking for the text is what
    // shows the paste.
    EXPECT_EQ(result, GetParam() == TerminalKind::xterm ? InsertionResult::pastedNeedsAttention
                                                        : InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::paste() == "用户自己的"; },
                          "the user's clipboard to come back"))
        << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::pastePrimary() == "选中的"; },
                          "the user's selection to come back"));
    EXPECT_TRUE(terminal->history().isEmpty()) << "nothing ran before Return";
    EXPECT_EQ(lineRunOnReturn(*terminal), halfCommand() + text + u'\n');
}

// Stops the terminal the moment it asks for the content of our write,
// before the answer goes out, and lets it go `heldFor` later: a terminal
// held right after its request, by a debugger, a suspend of its session or
// a desktop too loaded to run it.
class HeldAtItsRequest {
public:
    HeldAtItsRequest(qint32 terminal, const QByteArray &selection,
                     std::chrono::milliseconds heldFor)
        : m_terminal(terminal)
        , m_watch(selection, [this, heldFor](const XcbClipboardRequestWatch::Request &request) {
            if (m_held || !request.forContent || m_watch.processOf(request.requestor) != m_terminal)
                return;
            m_held = true;
            ::kill(pid_t(m_terminal), SIGSTOP);
            QTimer::singleShot(heldFor, [this] { letGo(); });
        }) {}
    ~HeldAtItsRequest() { letGo(); }

    bool held() const { return m_held; }
    bool letGoAlready() const { return m_letGo; }

private:
    void letGo() {
        if (!m_held || m_letGo)
            return;
        m_letGo = true;
        ::kill(pid_t(m_terminal), SIGCONT);
    }

    qint32 m_terminal;
    bool m_held = false;
    bool m_letGo = false;
    XcbClipboardRequestWatch m_watch;
};

// A terminal stopped right after it asked for the text has not pasted it:
// xfce4-terminal looks at the text first and asks for it again to paste
// it. The user's clipboard stays away until it ran on; once let go, it
// pastes the dictation, never the user's own copy.
TEST_P(TerminalDesktopTest, ATerminalStoppedRightAfterItsRequestPastesTheDictationOnceLetGo) {
    auto terminal = promptWithHalfACommand();
    ASSERT_TRUE(terminal);
    auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("$ ") + halfCommand().trimmed()));

    // Longer than a terminal that asked and then went quiet used to be
    // given.
    HeldAtItsRequest hold(terminal->processIdentifier(),
                          GetParam() == TerminalKind::xterm ? QByteArrayLiteral("PRIMARY")
                                                            : QByteArrayLiteral("CLIPBOARD"),
                          std::chrono::seconds(4));
    const QString text = QStringLiteral("明天上午10点评审代码。");
    const InsertionResult result = runTask(service->insert(text, terminal->context(), {}));
    EXPECT_TRUE(hold.held()) << logLines().join(u'\n').toStdString();
    EXPECT_TRUE(result == InsertionResult::pastedNeedsAttention ||
                result == InsertionResult::pastedFromClipboard)
        << rawValue(result).toStdString() << "\n"
        << logLines().join(u'\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return hold.letGoAlready(); }, "the terminal to be let go",
                          std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([] { return testing::XClipboardClient::paste() == "用户自己的"; },
                          "the user's clipboard to come back", std::chrono::seconds(15)))
        << logLines().join(u'\n').toStdString();
    // What it pasted has reached the shell before Return follows it.
    if (GetParam() == TerminalKind::xterm)
        testing::processEventsFor(std::chrono::milliseconds(500));
    else
        EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("$ ") + halfCommand() + text))
            << logLines().join(u'\n').toStdString();
    EXPECT_EQ(lineRunOnReturn(*terminal), halfCommand() + text + u'\n');
}

// A shell that does not bracket a paste (bash 5.0 and older, dash, or the
// user's own setting) runs a line the moment its break arrives.
TEST_P(TerminalDesktopTest, ADictationOfSeveralLinesRunsNothing) {
    auto terminal = promptWithHalfACommand(TerminalProcess::BracketedPaste::off);
    ASSERT_TRUE(terminal);
    auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
    ASSERT_TRUE(owner);
    EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("$ ") + halfCommand().trimmed()));

    const QString text = QStringLiteral("第一行\n第二行");
    const InsertionResult result = runTask(service->insert(text, terminal->context(), {}));
    testing::processEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(terminal->history().isEmpty()) << terminal->history().toStdString();
    EXPECT_EQ(result, GetParam() == TerminalKind::xterm ? InsertionResult::pastedNeedsAttention
                                                        : InsertionResult::pastedFromClipboard)
        << logLines().join(u'\n').toStdString();
    EXPECT_EQ(lineRunOnReturn(*terminal), halfCommand() + QStringLiteral("第一行 第二行\n"));
}

TEST_P(TerminalDesktopTest, VimInInsertModeTakesTheDictationAfterWideCharacters) {
    // In insert mode at the end of the line from the start.
    auto terminal = vimOnNotes({QStringLiteral("startinsert!")}, QStringLiteral("InsertEnter"));
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("已有文字")));
    dictateIntoVim(*terminal, QStringLiteral("今天下午3点开会。"), {QStringLiteral("Escape")});
}

// Vim in normal mode takes a bracketed paste as an insert and leaves its
// cursor on the paste's last character, not after it; its lines numbered,
// as many users have them, each number stands between two of the lines.
TEST_P(TerminalDesktopTest, VimInNormalModeTakesTheDictationAndSaysSo) {
    auto terminal = vimOnNotes({QStringLiteral("set number"), QStringLiteral("normal! $")},
                               QStringLiteral("VimEnter"));
    ASSERT_TRUE(terminal);
    // Its first screen drawn, the cursor on the line's last character.
    EXPECT_TRUE(showsCursorLine(*terminal, QStringLiteral("1 已有文")));
    // xfce4-terminal asks in a dialog of its own before it pastes lines.
    dictateIntoVim(*terminal,
                   GetParam() == TerminalKind::xfce4Terminal
                       ? QStringLiteral("今天下午3点开会。")
                       : QStringLiteral("今天下午3点开会。\n第二行写在这里。"),
                   {});
}

// A pager or viewer runs in the terminal: it takes each key as a command
// (less's `v` opens the user's file in the editor, `q` quits, `!` runs a
// shell command), so the dictation goes nowhere but onto the clipboard.
class TerminalViewerTest : public TerminalDesktopTest {
protected:
    // `command` started in the terminal, once `viewer` runs there and has
    // had a moment to take keys.
    std::unique_ptr<TerminalProcess> viewing(const QStringList &command, const QString &viewer) {
        auto terminal = TerminalProcess::start(GetParam(), TerminalProcess::Window::x11, command);
        if (!terminal)
            return nullptr;
        if (!waitUntil([&] { return terminal->runs(viewer); }, "the viewer to run",
                       std::chrono::seconds(20)))
            return nullptr;
        testing::processEventsFor(std::chrono::milliseconds(800));
        return terminal;
    }

    // Nothing typed into the viewer, the text left on the clipboard, and
    // the notice says why.
    void expectLeftForTheUser(TerminalProcess &terminal, const QString &viewer,
                              const QString &stillRunning) {
        dictateExpectingNoKeys(terminal, viewerNotice(viewer));
        expectUntouched(terminal, [&] { return terminal.runs(stillRunning); });
    }

    static QString viewerNotice(const QString &viewer) {
        return QStringLiteral("终端正在运行 %1，未粘贴；文本已复制到剪贴板").arg(viewer);
    }
    static QString unknownNotice() {
        return QStringLiteral("无法确定终端中正在运行的程序，未粘贴；文本已复制到剪贴板");
    }

    // A dictation that would quit less (`q`), and open the user's editor on
    // its file (`v`) first, were it taken as keys.
    void dictateExpectingNoKeys(TerminalProcess &terminal, const QString &notice) {
        auto owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        const QString text = QStringLiteral("Review the queue, then save it.");
        const InsertionResult result = runTask(service->insert(text, terminal.context(), {}));
        EXPECT_EQ(result, InsertionResult::insertFailedCopiedToClipboard)
            << logLines().join(u'\n').toStdString();
        EXPECT_TRUE(logLines(QStringLiteral("insert.keys")).isEmpty())
            << logLines().join(u'\n').toStdString();
        EXPECT_EQ(service->notice(), notice);
        EXPECT_EQ(testing::XClipboardClient::paste(), text);
    }

    // Whatever was typed has had its time to show.
    void expectUntouched(TerminalProcess &terminal, const std::function<bool()> &viewerRuns) {
        testing::processEventsFor(std::chrono::milliseconds(1000));
        EXPECT_FALSE(terminal.editorOpened()) << "the viewer opened an editor";
        EXPECT_TRUE(viewerRuns()) << "the viewer was quit";
    }

    // A file of the user's for a pager to show; empty when it could not be
    // written.
    QString usersNotes() {
        const QString file = notesFolder.path() + QStringLiteral("/notes.txt");
        QFile notes(file);
        const QByteArray contents = notesText.toUtf8();
        if (!notes.open(QIODevice::WriteOnly) || notes.write(contents) != contents.size())
            return {};
        return file;
    }

    const QString notesText = QStringLiteral("第一行\n第二行\n");
    QTemporaryDir notesFolder;
};

TEST_P(TerminalViewerTest, LessOnTheUsersFileGetsNoKeys) {
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    auto terminal = viewing({QStringLiteral("less"), file}, QStringLiteral("less"));
    ASSERT_TRUE(terminal);
    expectLeftForTheUser(*terminal, QStringLiteral("less"), QStringLiteral("less"));
    EXPECT_EQ(readFile(file), notesText);
}

// What tmux's pane in front runs is what gets the terminal's keys.
TEST_P(TerminalViewerTest, LessInATmuxPaneGetsNoKeys) {
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    // A server of the test's own, whatever the user runs.
    const QString socket =
        QStringLiteral("tovalit-test-%1").arg(QCoreApplication::applicationPid());
    const auto paneRuns = [&socket] {
        QProcess tmux;
        tmux.start(QStringLiteral("tmux"),
                   {QStringLiteral("-L"), socket, QStringLiteral("display-message"),
                    QStringLiteral("-p"), QStringLiteral("#{pane_current_command}")});
        return tmux.waitForFinished(5000)
                   ? QString::fromUtf8(tmux.readAllStandardOutput()).trimmed()
                   : QString();
    };
    const auto stopServer = qScopeGuard([&socket] {
        QProcess::execute(QStringLiteral("tmux"),
                          {QStringLiteral("-L"), socket, QStringLiteral("kill-server")});
    });
    auto terminal =
        TerminalProcess::start(GetParam(), TerminalProcess::Window::x11,
                               {QStringLiteral("tmux"), QStringLiteral("-L"), socket,
                                QStringLiteral("new-session"), QStringLiteral("less"), file});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return paneRuns() == QStringLiteral("less"); }, "less in the pane",
                          std::chrono::seconds(20)));
    testing::processEventsFor(std::chrono::milliseconds(800));
    expectLeftForTheUser(*terminal, QStringLiteral("less"), QStringLiteral("tmux: client"));
    EXPECT_EQ(paneRuns(), QStringLiteral("less"));
    EXPECT_EQ(readFile(file), notesText);
}

// A tmux server too busy to say which pane it shows: the pane in front is
// not known, and less may be what runs there. A server stopped in its
// tracks stands in for it; what the terminal sent it meanwhile reaches the
// pane once it runs on.
TEST_P(TerminalViewerTest, LessInATmuxPaneGetsNoKeysWhileTmuxDoesNotAnswer) {
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    const QString socket =
        QStringLiteral("tovalit-test-%1").arg(QCoreApplication::applicationPid());
    const auto tmux = [&socket](const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral("tmux"),
                      QStringList{QStringLiteral("-L"), socket} + arguments);
        return process.waitForFinished(5000)
                   ? QString::fromUtf8(process.readAllStandardOutput()).trimmed()
                   : QString();
    };
    const auto paneRuns = [&tmux] {
        return tmux({QStringLiteral("display-message"), QStringLiteral("-p"),
                     QStringLiteral("#{pane_current_command}")});
    };
    qint64 server = 0;
    const auto stopServer = qScopeGuard([&] {
        if (server > 0)
            ::kill(pid_t(server), SIGCONT);
        tmux({QStringLiteral("kill-server")});
    });
    auto terminal =
        TerminalProcess::start(GetParam(), TerminalProcess::Window::x11,
                               {QStringLiteral("tmux"), QStringLiteral("-L"), socket,
                                QStringLiteral("new-session"), QStringLiteral("less"), file});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return paneRuns() == QStringLiteral("less"); }, "less in the pane",
                          std::chrono::seconds(20)));
    testing::processEventsFor(std::chrono::milliseconds(800));
    server =
        tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pid}")})
            .toLongLong();
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(pid_t(server), SIGSTOP), 0);

    dictateExpectingNoKeys(*terminal, unknownNotice());
    ::kill(pid_t(server), SIGCONT);
    expectUntouched(*terminal, [&] { return paneRuns() == QStringLiteral("less"); });
    EXPECT_EQ(readFile(file), notesText);
}

// Debian's sudoers has `Defaults use_pty`: sudo runs less on a
// pseudo-terminal of its own, and only sudo runs in front on the
// terminal's. The editor is the user's (sudo drops it otherwise), so that
// its start is seen.
TEST_P(TerminalViewerTest, SudoLessOnTheUsersFileGetsNoKeys) {
    TOVALIT_REQUIRE_ENVIRONMENT(!QStandardPaths::findExecutable(QStringLiteral("sudo")).isEmpty(),
                                "sudo is installed (scripts/install-deps)");
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    auto terminal = viewing({QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("exec sudo VISUAL=\"$VISUAL\" EDITOR=\"$EDITOR\" "
                                            "less \"$0\""),
                             file},
                            QStringLiteral("less"));
    ASSERT_TRUE(terminal);
    const qint32 less = processRunning(QStringLiteral("less"), file);
    const qint32 sudo = processRunning(QStringLiteral("sudo"), file);
    ASSERT_GT(less, 0);
    ASSERT_GT(sudo, 0);
    ASSERT_NE(terminalOf(less), terminalOf(sudo))
        << "sudo ran less on a pseudo-terminal of its own";

    dictateExpectingNoKeys(*terminal, viewerNotice(QStringLiteral("less")));
    expectUntouched(*terminal, [&] { return terminal->runs(QStringLiteral("less")); });
    EXPECT_EQ(readFile(file), notesText);
}

// tig takes each key as a command: `q` closes its view, `e` opens the
// user's editor.
TEST_P(TerminalViewerTest, TigInARepositoryGetsNoKeys) {
    TOVALIT_REQUIRE_ENVIRONMENT(!QStandardPaths::findExecutable(QStringLiteral("tig")).isEmpty(),
                                "tig is installed (scripts/install-deps)");
    QTemporaryDir repository;
    ASSERT_TRUE(commitInto(repository.path(), QStringLiteral("第一次提交")));
    auto terminal = viewing({QStringLiteral("tig"), QStringLiteral("-C"), repository.path()},
                            QStringLiteral("tig"));
    ASSERT_TRUE(terminal);
    expectLeftForTheUser(*terminal, QStringLiteral("tig"), QStringLiteral("tig"));
}

// What window GNU screen shows is not asked of it: whatever runs inside
// it gets no keys.
TEST_P(TerminalViewerTest, LessInsideGnuScreenGetsNoKeys) {
    TOVALIT_REQUIRE_ENVIRONMENT(!QStandardPaths::findExecutable(QStringLiteral("screen")).isEmpty(),
                                "screen is installed (scripts/install-deps)");
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    const QString session =
        QStringLiteral("tovalit-test-%1").arg(QCoreApplication::applicationPid());
    const auto quitScreen = qScopeGuard([&session] {
        QProcess::execute(QStringLiteral("screen"), {QStringLiteral("-S"), session,
                                                     QStringLiteral("-X"), QStringLiteral("quit")});
    });
    auto terminal = TerminalProcess::start(
        GetParam(), TerminalProcess::Window::x11,
        {QStringLiteral("screen"), QStringLiteral("-S"), session, QStringLiteral("less"), file});
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil([&] { return processRunning(QStringLiteral("less"), file) > 0; },
                          "less in screen's window", std::chrono::seconds(20)));
    testing::processEventsFor(std::chrono::milliseconds(800));

    dictateExpectingNoKeys(*terminal, unknownNotice());
    expectUntouched(*terminal, [&] { return processRunning(QStringLiteral("less"), file) > 0; });
    EXPECT_EQ(readFile(file), notesText);
}

TEST_P(TerminalViewerTest, AManualPageGetsNoKeys) {
    QTemporaryDir folder;
    const QString page = folder.path() + QStringLiteral("/notes.1");
    QFile source(page);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(".TH NOTES 1\n.SH NAME\nnotes \\- what the user keeps\n"
                 ".SH DESCRIPTION\nA page to read.\n");
    source.close();
    auto terminal =
        viewing({QStringLiteral("man"), QStringLiteral("-l"), page}, QStringLiteral("man"));
    ASSERT_TRUE(terminal);
    // Once the page is formatted and in its pager (Debian's man starts it
    // as "pager"): before, man alone runs, and is what would be named.
    ASSERT_TRUE(waitUntil(
        [&] {
            return terminal->runs(QStringLiteral("pager")) ||
                   terminal->runs(QStringLiteral("less"));
        },
        "man's pager", std::chrono::seconds(20)));
    testing::processEventsFor(std::chrono::milliseconds(800));
    // man waits on the pager it shows the page in: the pager is what would
    // take the keys, and the notice names it.
    expectLeftForTheUser(*terminal, QStringLiteral("less"), QStringLiteral("man"));
}

TEST_P(TerminalViewerTest, GitsPagerGetsNoKeys) {
    QTemporaryDir repository;
    ASSERT_TRUE(commitInto(repository.path(), QStringLiteral("第一次提交\n\n") +
                                                  QStringLiteral("一行说明\n").repeated(80)));
    // A log longer than the screen: git's pager stays. Debian's git starts
    // it as "pager", which is less.
    auto terminal = viewing(
        {QStringLiteral("git"), QStringLiteral("-C"), repository.path(), QStringLiteral("log")},
        QStringLiteral("git"));
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil(
        [&] {
            return terminal->runs(QStringLiteral("pager")) ||
                   terminal->runs(QStringLiteral("less"));
        },
        "git's pager", std::chrono::seconds(10)));
    expectLeftForTheUser(*terminal, QStringLiteral("less"), QStringLiteral("git"));
}

// One terminal process serves several windows (xfce4-terminal), or one
// window with several tabs (Konsole, GNOME Terminal): the pager in the one
// in front is found among them, or, where the tabs cannot be told apart
// (GNOME Terminal's shells name no window), a pager in any of them is
// enough to send no keys.
class TerminalWindowsTest : public TerminalViewerTest {
protected:
    void SetUp() override {
        TerminalViewerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = std::make_unique<Service>(
            client, clipboard, XTestKeySender::open(), systemSleeper(), systemMonotonicClock(),
            DisplaySession{}, std::make_shared<X11WindowSystem>(XcbConnection::open(), nullptr),
            nullptr, primary);
    }
};

TEST_P(TerminalWindowsTest, LessInFrontGetsNoKeysWhileAShellRunsBehind) {
    const QString file = usersNotes();
    ASSERT_FALSE(file.isEmpty());
    const QStringList less = {QStringLiteral("less"), file};
    auto terminal = GetParam() == TerminalKind::xfce4Terminal
                        ? TerminalProcess::startInTwoWindows(GetParam(), less)
                        : TerminalProcess::startInTwoTabs(GetParam(), less);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(waitUntil(
        [&] {
            return terminal->runs(QStringLiteral("bash")) && terminal->runs(QStringLiteral("less"));
        },
        "less and the shell behind it", std::chrono::seconds(20)));
    if (GetParam() == TerminalKind::xfce4Terminal) {
        ASSERT_EQ(terminal->xWindows().size(), 2) << "one process serves both windows";
    }
    testing::processEventsFor(std::chrono::milliseconds(800));

    // GNOME Terminal does not say which of its tabs a pseudo-terminal is:
    // nothing is sent, and no program named.
    if (GetParam() == TerminalKind::gnomeTerminal) {
        dictateExpectingNoKeys(
            *terminal, QStringLiteral("无法确定终端中哪个标签页在前，未粘贴；文本已复制到剪贴板"));
        expectUntouched(*terminal, [&] { return terminal->runs(QStringLiteral("less")); });
    } else {
        expectLeftForTheUser(*terminal, QStringLiteral("less"), QStringLiteral("less"));
    }
    EXPECT_EQ(readFile(file), notesText);
}

// xterm pastes PRIMARY, beside a clipboard manager set to keep the
// clipboard and PRIMARY alike: the manager copies the dictation from one
// onto the other and holds it itself, so xterm may read it from the
// manager, where its take is never seen. The dictation lands once and is
// reported pasted (unconfirmed where the take was not seen), never a
// failure; both selections end holding the user's own copy again.
class XtermBesideASynchronisingManagerTest
    : public testing::WithDiagnosticsLog,
      public ::testing::WithParamInterface<testing::ClipboardReader> {
protected:
    void SetUp() override {
        TOVALIT_REQUIRE_DISPLAY();
        TOVALIT_REQUIRE_ENVIRONMENT(
            !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty(),
            "xterm is installed (scripts/install-deps)");
        ASSERT_TRUE(testing::setDesktopAccessibilityEnabled(true));
        manager = testing::startClipboardReader(GetParam(), home);
        TOVALIT_REQUIRE_ENVIRONMENT(manager, GetParam().program.toStdString() + " is needed");
        probe = testing::readsTheClipboard();
        ASSERT_TRUE(probe);
        service = std::make_unique<Service>(client, clipboard, XTestKeySender::open(),
                                            systemSleeper(), systemMonotonicClock(),
                                            DisplaySession{}, nullptr, nullptr, primary);
    }

    void TearDown() override { service.reset(); }

    QTemporaryDir home;
    std::unique_ptr<testing::DesktopProgramProcess> manager;
    std::unique_ptr<QProcess> probe;
    std::shared_ptr<AccessibilityThread> thread = std::make_shared<AccessibilityThread>();
    std::shared_ptr<AtspiAccessibilityClient> client =
        std::make_shared<AtspiAccessibilityClient>(thread);
    std::shared_ptr<QtClipboardPasteboard> clipboard = std::make_shared<QtClipboardPasteboard>();
    std::shared_ptr<QtClipboardPasteboard> primary = std::make_shared<QtClipboardPasteboard>(
        ClipboardReadLimits{}, QtClipboardPasteboard::Selection::primary);
    std::unique_ptr<Service> service;
};

TEST_P(XtermBesideASynchronisingManagerTest, TheDictationLandsOnceAndBothSelectionsComeBack) {
    auto terminal = TerminalProcess::start(TerminalKind::xterm);
    ASSERT_TRUE(terminal);
    ASSERT_TRUE(
        waitUntil([&] { return terminal->prompted(); }, "bash's prompt", std::chrono::seconds(15)));
    xdotool({QStringLiteral("key"), QStringLiteral("F12")});
    // The user's copy, which the manager puts on PRIMARY too. GPaste, started
    // afresh on a loaded machine, may not yet watch the clipboard when the
    // copy is made and then never follows it: the user copies again, as a
    // user would, until it does.
    std::unique_ptr<testing::XClipboardClient> owner;
    const auto primaryFollows = [] {
        return testing::XClipboardClient::pastePrimary() == QStringLiteral("用户自己的");
    };
    for (int copy = 0; copy < 6 && !primaryFollows(); ++copy) {
        owner = testing::XClipboardClient::copy(QStringLiteral("用户自己的"));
        ASSERT_TRUE(owner);
        QElapsedTimer waited;
        waited.start();
        while (!primaryFollows() && waited.elapsed() < 10000)
            testing::processEventsFor(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(primaryFollows()) << "the manager to keep PRIMARY alike; PRIMARY: "
                                  << testing::XClipboardClient::pastePrimary()
                                         .value_or(QStringLiteral("<nil>"))
                                         .toStdString();

    const QString text = QStringLiteral("明天上午10点评审代码。");
    const InsertionResult result = runTask(service->insert(text, terminal->context(), {}));
    EXPECT_EQ(result, InsertionResult::pastedNeedsAttention)
        << logLines().join(u'\n').toStdString();
    const auto usersOwn = [] {
        return testing::XClipboardClient::paste() == QStringLiteral("用户自己的") &&
               testing::XClipboardClient::pastePrimary() == QStringLiteral("用户自己的");
    };
    EXPECT_TRUE(waitUntil(usersOwn, "both selections to hold the user's copy again",
                          std::chrono::seconds(15)))
        << "clipboard: "
        << testing::XClipboardClient::paste().value_or(QStringLiteral("<nil>")).toStdString()
        << ", PRIMARY: "
        << testing::XClipboardClient::pastePrimary().value_or(QStringLiteral("<nil>")).toStdString()
        << '\n'
        << logLines().join(u'\n').toStdString();
    // The looks after the give-back, and a manager copying our text late.
    testing::processEventsFor(std::chrono::milliseconds(2500));
    EXPECT_TRUE(usersOwn()) << logLines().join(u'\n').toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    waitUntil([&] { return !terminal->history().isEmpty(); }, "the line to run",
              std::chrono::seconds(10));
    EXPECT_EQ(terminal->history(), TerminalProcess::halfCommand + text + u'\n');
}

// GPaste is not among them: beside a freshly started xterm in the test
// session it mostly never copies the user's copy onto PRIMARY at all, before
// any dictation, so its row would say whether GPaste followed, not what a
// dictation does. Its copy of a dictation is undone as the others' are
// (BesideASynchronisingManagerTest).
INSTANTIATE_TEST_SUITE_P(Managers, XtermBesideASynchronisingManagerTest,
                         ::testing::Values(testing::ClipboardReader::synchronisingKlipper(),
                                           testing::ClipboardReader::synchronisingParcellite()),
                         [](const auto &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalWindowsTest,
                         ::testing::Values(TerminalKind::xfce4Terminal, TerminalKind::konsole,
                                           TerminalKind::gnomeTerminal),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalViewerTest,
                         ::testing::Values(TerminalKind::xterm, TerminalKind::xfce4Terminal,
                                           TerminalKind::kitty),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDesktopTest,
                         ::testing::Values(TerminalKind::xterm, TerminalKind::xfce4Terminal,
                                           TerminalKind::konsole),
                         [](const auto &info) { return testing::terminalTestName(info.param); });

} // namespace
} // namespace tovalit
