#include "services/text_injection/process_table.h"
#include "services/text_injection/terminal_foreground.h"
#include "services/text_injection/terminal_paste.h"
#include "tests/support/fake_process_tree.h"
#include "tests/support/run_task.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <signal.h>

namespace tovalit {
namespace {

using testing::FakeProcessTree;

// What the paste is told of what runs in front.
struct Verdict {
    bool takesText = false;
    bool lines = false;
    QString refusing;
    bool tabUnknown = false;

    bool operator==(const Verdict &) const = default;
};

Verdict verdictOf(const TerminalForeground &front) {
    return {front.takesText, front.takesLineBreaksAsText(), front.refusing, front.frontTabUnknown};
}

void PrintTo(const Verdict &verdict, std::ostream *out) {
    *out << "{takesText=" << verdict.takesText << " lines=" << verdict.lines
         << " refusing=" << verdict.refusing.toStdString() << " tabUnknown=" << verdict.tabUnknown
         << "}";
}

const Verdict onOneLine{true, false, {}};
const Verdict withLines{true, true, {}};
const Verdict unknown{false, false, {}};
// Several tabs or windows, not all of whose programs take text, and
// nothing tells which of them is in front: no program is named.
const Verdict tabUnknown{false, false, {}, true};
Verdict refused(const QString &program) {
    return {false, false, program};
}

// A terminal (100) whose shell (101) runs `command` in front (200).
void shellRuns(FakeProcessTree &tree, const QString &command, const QString &executable = {},
               const QStringList &commandLine = {}) {
    tree.add(100, QStringLiteral("xterm"), 1, 100, -1, QStringLiteral("/usr/bin/xterm"), 0);
    tree.add(101, QStringLiteral("bash"), 100, 101, 200, QStringLiteral("/usr/bin/bash"));
    tree.add(200, command, 101, 200, 200, executable, 34816, 101);
    if (!commandLine.isEmpty())
        tree.commandLine(200, commandLine);
}

TEST(TerminalForegroundTest, OnlyAProgramKnownToTakeTypedTextGetsIt) {
    struct Case {
        QString command;
        QString executable;
        QStringList commandLine;
        Verdict expected;
    };
    const QList<Case> cases = {
        // Shells, and a shell on another machine.
        {QStringLiteral("sh"), QStringLiteral("/usr/bin/dash"), {}, onOneLine},
        {QStringLiteral("zsh"), QStringLiteral("/usr/bin/zsh5"), {}, onOneLine},
        {QStringLiteral("fish"), {}, {}, onOneLine},
        {QStringLiteral("ssh"),
         QStringLiteral("/usr/bin/ssh"),
         {QStringLiteral("ssh"), QStringLiteral("build.example.net")},
         onOneLine},
        {QStringLiteral("mosh-client"), {}, {}, onOneLine},
        // Prompts of their own, whatever they were started on.
        {QStringLiteral("psql"), {}, {QStringLiteral("psql"), QStringLiteral("notes")}, onOneLine},
        {QStringLiteral("gdb"), {}, {QStringLiteral("gdb"), QStringLiteral("./a.out")}, onOneLine},
        // An interpreter at its prompt, and the same one running a program.
        {QStringLiteral("python3"),
         QStringLiteral("/usr/bin/python3.11"),
         {QStringLiteral("python3"), QStringLiteral("-q")},
         onOneLine},
        {QStringLiteral("python3"),
         QStringLiteral("/usr/bin/python3.11"),
         {QStringLiteral("python3"), QStringLiteral("/home/user/bin/tool.py")},
         refused(QStringLiteral("tool.py"))},
        {QStringLiteral("python3"),
         QStringLiteral("/usr/bin/python3.11"),
         {QStringLiteral("python3"), QStringLiteral("-m"), QStringLiteral("http.server")},
         refused(QStringLiteral("python3"))},
        {QStringLiteral("ranger"),
         QStringLiteral("/usr/bin/python3.11"),
         {QStringLiteral("/usr/bin/python3"), QStringLiteral("/usr/bin/ranger")},
         refused(QStringLiteral("ranger"))},
        {QStringLiteral("node"), QStringLiteral("/usr/bin/node"), {}, onOneLine},
        // A shell at its own prompt, however it was started...
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("-bash")},
         onOneLine},
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("bash"), QStringLiteral("--noprofile"), QStringLiteral("--rcfile"),
          QStringLiteral("/home/user/.bashrc-work"), QStringLiteral("-i")},
         onOneLine},
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("bash"), QStringLiteral("-o"), QStringLiteral("vi"), QStringLiteral("-l")},
         onOneLine},
        {QStringLiteral("zsh"), {}, {QStringLiteral("zsh"), QStringLiteral("-il")}, onOneLine},
        {QStringLiteral("fish"),
         {},
         {QStringLiteral("fish"), QStringLiteral("-C"), QStringLiteral("set -g x 1")},
         onOneLine},
        // ...or reading commands from its input, its operands the
        // arguments they get.
        {QStringLiteral("bash"),
         {},
         {QStringLiteral("bash"), QStringLiteral("-s"), QStringLiteral("menu.sh")},
         onOneLine},
        // A shell running a script or a command string is no prompt: a
        // script may read each key as a choice.
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("bash"), QStringLiteral("menu.sh")},
         refused(QStringLiteral("menu.sh"))},
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("bash"), QStringLiteral("-x"), QStringLiteral("./tools/menu.sh"),
          QStringLiteral("--fast")},
         refused(QStringLiteral("menu.sh"))},
        {QStringLiteral("bash"),
         QStringLiteral("/usr/bin/bash"),
         {QStringLiteral("bash"), QStringLiteral("-c"), QStringLiteral("read -n1 choice")},
         refused(QStringLiteral("bash"))},
        {QStringLiteral("sh"),
         QStringLiteral("/usr/bin/dash"),
         {QStringLiteral("/bin/sh"), QStringLiteral("-ec"), QStringLiteral("exec less notes")},
         refused(QStringLiteral("sh"))},
        {QStringLiteral("fish"),
         {},
         {QStringLiteral("fish"), QStringLiteral("--command=read -n1")},
         refused(QStringLiteral("fish"))},
        // A shell on another machine, or a command run there.
        {QStringLiteral("ssh"),
         QStringLiteral("/usr/bin/ssh"),
         {QStringLiteral("ssh"), QStringLiteral("-p"), QStringLiteral("2222"), QStringLiteral("-o"),
          QStringLiteral("ServerAliveInterval=30"), QStringLiteral("build.example.net")},
         onOneLine},
        {QStringLiteral("ssh"),
         QStringLiteral("/usr/bin/ssh"),
         {QStringLiteral("ssh"), QStringLiteral("-t"), QStringLiteral("build.example.net"),
          QStringLiteral("less"), QStringLiteral("/var/log/syslog")},
         refused(QStringLiteral("ssh"))},
        // Editors, also by the name the alternatives give them.
        {QStringLiteral("vim"), QStringLiteral("/usr/bin/vim.basic"), {}, withLines},
        {QStringLiteral("editor"), QStringLiteral("/usr/bin/nano"), {}, withLines},
        // Each key a command.
        {QStringLiteral("tig"), QStringLiteral("/usr/bin/tig"), {}, refused(QStringLiteral("tig"))},
        {QStringLiteral("mc"), QStringLiteral("/usr/bin/mc"), {}, refused(QStringLiteral("mc"))},
        {QStringLiteral("mutt"), {}, {}, refused(QStringLiteral("mutt"))},
        {QStringLiteral("htop"), {}, {}, refused(QStringLiteral("htop"))},
        {QStringLiteral("pager"),
         QStringLiteral("/usr/bin/less"),
         {},
         refused(QStringLiteral("less"))},
        // Nothing of its executable readable: its own name is all there is.
        {QStringLiteral("editor"), {}, {}, refused(QStringLiteral("editor"))},
    };
    for (const Case &each : cases) {
        FakeProcessTree tree;
        shellRuns(tree, each.command, each.executable, each.commandLine);
        EXPECT_EQ(verdictOf(tree.terminals().foreground(100)), each.expected)
            << each.command.toStdString() << " " << each.commandLine.join(u' ').toStdString();
    }

    // The shell itself at its prompt.
    FakeProcessTree prompt;
    prompt.add(100, QStringLiteral("konsole"), 1, 100, -1, {}, 0);
    prompt.add(101, QStringLiteral("bash"), 100, 101, 101, QStringLiteral("/usr/bin/bash"));
    EXPECT_EQ(verdictOf(prompt.terminals().foreground(100)), onOneLine);
}

TEST(TerminalForegroundTest, WhatReadsTheKeysIsWhatNoOtherProcessOfTheGroupWaitsOn) {
    FakeProcessTree table;
    table.add(1, QStringLiteral("systemd"), 0, 1, -1, {}, 0);
    table.add(100, QStringLiteral("xterm"), 1, 100, -1, QStringLiteral("/usr/bin/xterm"), 0);
    table.opens(100, 4, QStringLiteral("/dev/ptmx"));
    table.add(101, QStringLiteral("bash"), 100, 101, 200);
    // `git log` and the pager it starts, in one process group in front.
    table.add(200, QStringLiteral("git"), 101, 200, 200, QStringLiteral("/usr/bin/git"));
    table.add(201, QStringLiteral("pager"), 200, 200, 200, QStringLiteral("/usr/bin/less"));
    // Another terminal's shell with a program of a name with blanks.
    table.add(300, QStringLiteral("my (odd) prog"), 1, 300, 300, {}, 34817);

    TerminalForeground front = table.terminals().foreground(100);
    EXPECT_EQ(front.programs.value(0), QStringLiteral("git"));
    EXPECT_EQ(verdictOf(front), refused(QStringLiteral("less")));
    EXPECT_TRUE(table.terminals().holdsPseudoTerminal(100));
    EXPECT_FALSE(table.terminals().holdsPseudoTerminal(101));
    EXPECT_FALSE(table.terminals().holdsPseudoTerminal(999));

    // `git commit` waits on the editor it started: the editor takes the keys.
    table.add(201, QStringLiteral("editor"), 200, 200, 200, QStringLiteral("/usr/bin/vim.basic"));
    EXPECT_EQ(verdictOf(table.terminals().foreground(100)), withLines);
    // `python3 -q | less`: both read, and less takes no text.
    table.add(201, QStringLiteral("less"), 101, 200, 200, QStringLiteral("/usr/bin/less"));
    table.add(200, QStringLiteral("python3"), 101, 200, 200, QStringLiteral("/usr/bin/python3"));
    table.commandLine(200, {QStringLiteral("python3"), QStringLiteral("-q")});
    EXPECT_EQ(verdictOf(table.terminals().foreground(100)), refused(QStringLiteral("less")));
}

// sudo with Debian's `Defaults use_pty`: sudo stays in front on the
// terminal, its second process leads a pseudo-terminal of its own, and the
// command runs in front there.
TEST(TerminalForegroundTest, ThroughSudoWhatRunsOnItsOwnPseudoTerminalDecides) {
    const auto sudoRuns = [](const QString &command,
                             const QString &passer = QStringLiteral("sudo")) {
        auto tree = std::make_unique<FakeProcessTree>();
        tree->add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
        tree->add(101, QStringLiteral("bash"), 100, 101, 200);
        tree->add(200, passer, 101, 200, 200, {}, 34816, 101);
        tree->add(201, passer, 200, 201, 202, {}, 34817, 201);
        tree->add(202, command, 201, 202, 202, {}, 34817, 201);
        return tree;
    };
    EXPECT_EQ(verdictOf(sudoRuns(QStringLiteral("less"))->terminals().foreground(100)),
              refused(QStringLiteral("less")));
    EXPECT_EQ(verdictOf(sudoRuns(QStringLiteral("journalctl"))->terminals().foreground(100)),
              refused(QStringLiteral("journalctl")));
    EXPECT_EQ(verdictOf(sudoRuns(QStringLiteral("bash"))->terminals().foreground(100)), onOneLine);
    EXPECT_EQ(verdictOf(sudoRuns(QStringLiteral("vim"))->terminals().foreground(100)), withLines);
    EXPECT_EQ(verdictOf(sudoRuns(QStringLiteral("less"), QStringLiteral("script"))
                            ->terminals()
                            .foreground(100)),
              refused(QStringLiteral("less")));
    EXPECT_EQ(
        verdictOf(
            sudoRuns(QStringLiteral("bash"), QStringLiteral("doas"))->terminals().foreground(100)),
        onOneLine);

    // Asking for the password: the keys are sudo's.
    FakeProcessTree asking;
    shellRuns(asking, QStringLiteral("sudo"));
    EXPECT_EQ(verdictOf(asking.terminals().foreground(100)), refused(QStringLiteral("sudo")));
    // Without a pseudo-terminal of its own, the command runs in sudo's
    // group and waits on nothing.
    asking.add(201, QStringLiteral("less"), 200, 200, 200, {}, 34816, 101);
    EXPECT_EQ(verdictOf(asking.terminals().foreground(100)), refused(QStringLiteral("less")));

    // A program of another kind whose child runs on a pseudo-terminal of
    // its own (mc's shell) is not looked through: it takes the keys.
    FakeProcessTree commander;
    shellRuns(commander, QStringLiteral("mc"));
    commander.add(201, QStringLiteral("bash"), 200, 201, 201, {}, 34817, 201);
    EXPECT_EQ(verdictOf(commander.terminals().foreground(100)), refused(QStringLiteral("mc")));
}

// vim's and Neovim's `:terminal`, Emacs's terminal modes, mc's subshell:
// the program in front runs another program on a pseudo-terminal of its
// own, and passes it the keys while its terminal window has the focus,
// which cannot be seen from outside. Both must take text.
TEST(TerminalForegroundTest, AProgramRunningATerminalOfItsOwnIsLookedThrough) {
    struct Case {
        QString program;
        QString executable;
        // The session leader on the program's own pseudo-terminal, and
        // what it runs in front there, if anything.
        QString inner;
        QString innerFront;
        Verdict expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("vim"),
         QStringLiteral("/usr/bin/vim.basic"),
         QStringLiteral("less"),
         {},
         refused(QStringLiteral("less"))},
        // A shell there runs a line as its break arrives.
        {QStringLiteral("vim"),
         QStringLiteral("/usr/bin/vim.basic"),
         QStringLiteral("bash"),
         {},
         onOneLine},
        {QStringLiteral("vim"), QStringLiteral("/usr/bin/vim.basic"), QStringLiteral("bash"),
         QStringLiteral("htop"), refused(QStringLiteral("htop"))},
        {QStringLiteral("nvim"), QStringLiteral("/usr/bin/nvim"), QStringLiteral("bash"),
         QStringLiteral("less"), refused(QStringLiteral("less"))},
        {QStringLiteral("emacs"),
         QStringLiteral("/usr/bin/emacs-gtk"),
         QStringLiteral("bash"),
         {},
         onOneLine},
        // What runs there cannot be told.
        {QStringLiteral("vim"),
         QStringLiteral("/usr/bin/vim.basic"),
         QStringLiteral("screen"),
         {},
         unknown},
        // The program itself takes every key as a command.
        {QStringLiteral("mc"),
         QStringLiteral("/usr/bin/mc"),
         QStringLiteral("bash"),
         {},
         refused(QStringLiteral("mc"))},
    };
    for (const Case &each : cases) {
        FakeProcessTree tree;
        shellRuns(tree, each.program, each.executable);
        tree.opens(200, 7, QStringLiteral("/dev/ptmx"));
        const qint32 front = each.innerFront.isEmpty() ? 201 : 202;
        tree.add(201, each.inner, 200, 201, front, {}, 34817, 201);
        if (!each.innerFront.isEmpty())
            tree.add(202, each.innerFront, 201, 202, 202, {}, 34817, 201);
        EXPECT_EQ(verdictOf(tree.terminals().foreground(100)), each.expected)
            << each.program.toStdString() << " running " << each.inner.toStdString() << " "
            << each.innerFront.toStdString();
    }

    // Its terminal window's program gone, or none ever started: the
    // editor alone reads the keys.
    FakeProcessTree finished;
    shellRuns(finished, QStringLiteral("vim"), QStringLiteral("/usr/bin/vim.basic"));
    finished.opens(200, 7, QStringLiteral("/dev/ptmx"));
    EXPECT_EQ(verdictOf(finished.terminals().foreground(100)), withLines);
    // A shell at its prompt that started a terminal in the background
    // (`xterm &`): the keys are the shell's.
    FakeProcessTree background;
    background.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    background.add(101, QStringLiteral("bash"), 100, 101, 101, QStringLiteral("/usr/bin/bash"));
    background.add(150, QStringLiteral("xterm"), 101, 150, 101, QStringLiteral("/usr/bin/xterm"),
                   34816, 101);
    background.opens(150, 4, QStringLiteral("/dev/ptmx"));
    background.add(151, QStringLiteral("less"), 150, 151, 151, {}, 34817, 151);
    EXPECT_EQ(verdictOf(background.terminals().foreground(100)), onOneLine);

    // A program it started on its own terminal, in the background, runs
    // no terminal of the editor's.
    finished.add(201, QStringLiteral("make"), 200, 201, 200, {}, 34816, 101);
    EXPECT_EQ(verdictOf(finished.terminals().foreground(100)), withLines);
}

TEST(TerminalForegroundTest, InsideGnuScreenNothingIsKnown) {
    FakeProcessTree tree;
    shellRuns(tree, QStringLiteral("screen"), QStringLiteral("/usr/bin/screen"));
    // The server it started, and a shell in each of its windows.
    tree.add(201, QStringLiteral("screen"), 200, 201, -1, QStringLiteral("/usr/bin/screen"), 0);
    tree.add(202, QStringLiteral("bash"), 201, 202, 202, {}, 34817);
    tree.add(203, QStringLiteral("bash"), 201, 203, 203, {}, 34818);
    const TerminalForeground front = tree.terminals().foreground(100);
    EXPECT_EQ(verdictOf(front), unknown);
    EXPECT_TRUE(front.programs.contains(QStringLiteral("screen")));
}

TEST(TerminalForegroundTest, NoPseudoTerminalTellsNothing) {
    FakeProcessTree none;
    none.add(100, QStringLiteral("mousepad"), 1, 100, -1, {}, 0);
    EXPECT_EQ(verdictOf(none.terminals().foreground(100)), unknown);
    EXPECT_EQ(verdictOf(none.terminals().foreground(0)), unknown);
    // The terminal's own terminal, where it was started from a shell, is
    // no window of its.
    FakeProcessTree started;
    started.add(100, QStringLiteral("xterm"), 50, 100, 50, {}, 34816);
    started.add(101, QStringLiteral("xterm"), 100, 100, 50, {}, 34816);
    EXPECT_EQ(verdictOf(started.terminals().foreground(100)), unknown);
}

// GNOME Terminal serves every window and tab from one process and gives
// its shells no WINDOWID, nor says over the bus which of them a tab is:
// which one is in front cannot be told, so each of them must take the
// text. Where they do not, no program of a tab the user may not see is
// named.
TEST(TerminalForegroundTest, WhereTheTabInFrontCannotBeToldEveryTabMustTakeText) {
    const auto tabsRunning = [](const QStringList &commands) {
        auto tree = std::make_unique<FakeProcessTree>();
        tree->add(100, QStringLiteral("gnome-terminal-"), 1, 100, -1, {}, 0);
        qint32 id = 101;
        qint64 device = 34816;
        for (const QString &command : commands) {
            tree->add(id, QStringLiteral("bash"), 100, id, id + 100, {}, device);
            tree->add(id + 100, command, id, id + 100, id + 100, {}, device, id);
            tree->environment(id, {QStringLiteral("GNOME_TERMINAL_SCREEN=/org/gnome/Terminal/"
                                                  "screen/%1")
                                       .arg(id)});
            ++id;
            ++device;
        }
        return tree;
    };
    struct Case {
        QStringList tabs;
        Verdict expected;
    };
    const QList<Case> cases = {
        {{QStringLiteral("bash"), QStringLiteral("less")}, tabUnknown},
        {{QStringLiteral("bash"), QStringLiteral("tail")}, tabUnknown},
        {{QStringLiteral("less"), QStringLiteral("htop")}, tabUnknown},
        {{QStringLiteral("bash"), QStringLiteral("screen")}, tabUnknown},
        // Whichever is in front runs it.
        {{QStringLiteral("less"), QStringLiteral("less")}, refused(QStringLiteral("less"))},
        {{QStringLiteral("screen"), QStringLiteral("screen")}, unknown},
        {{QStringLiteral("bash"), QStringLiteral("python3")}, onOneLine},
        {{QStringLiteral("vim"), QStringLiteral("bash")}, onOneLine},
        // Editors everywhere: whichever is in front takes the lines.
        {{QStringLiteral("vim"), QStringLiteral("nano")}, withLines},
    };
    // With the window in front known, as the X server says, or not.
    for (const std::optional<quint32> window :
         {std::optional<quint32>(4194307), std::optional<quint32>()}) {
        for (const Case &each : cases) {
            EXPECT_EQ(verdictOf(tabsRunning(each.tabs)->terminals().foreground(100, window)),
                      each.expected)
                << each.tabs.join(u',').toStdString();
        }
    }
}

TEST(TerminalForegroundTest, OfATerminalsWindowsTheShellStartedInTheOneInFrontIsChosen) {
    // One terminal process, two windows: less in one, a shell in the other.
    FakeProcessTree windows;
    windows.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    windows.add(101, QStringLiteral("bash"), 100, 101, 101, {}, 34816);
    windows.environment(
        101, {QStringLiteral("TERM=xterm-256color"), QStringLiteral("WINDOWID=4194307")});
    // In the other window, a shell that runs less; and a program the shell
    // started with a window of its own in its environment counts for nothing.
    windows.add(102, QStringLiteral("bash"), 100, 102, 120, {}, 34817);
    windows.environment(102, {QStringLiteral("WINDOWID=4194341"), QStringLiteral("LANG=C.UTF-8")});
    windows.add(120, QStringLiteral("less"), 102, 120, 120, QStringLiteral("/usr/bin/less"), 34817,
                102);
    windows.environment(120, {QStringLiteral("WINDOWID=4194307")});

    EXPECT_EQ(verdictOf(windows.terminals().foreground(100, 4194341)),
              refused(QStringLiteral("less")));
    TerminalForeground front = windows.terminals().foreground(100, 4194307);
    EXPECT_EQ(front.programs.value(0), QStringLiteral("bash"));
    EXPECT_EQ(verdictOf(front), onOneLine);
    // A tab dragged into that window keeps the window it was started in:
    // an editor chosen so may be another tab's, and no line break goes
    // through on its word.
    windows.add(130, QStringLiteral("vim"), 101, 130, 130, QStringLiteral("/usr/bin/vim"), 34816,
                101);
    windows.add(101, QStringLiteral("bash"), 100, 101, 130, {}, 34816);
    front = windows.terminals().foreground(100, 4194307);
    EXPECT_EQ(front.programs.value(0), QStringLiteral("vim"));
    EXPECT_EQ(verdictOf(front), onOneLine);
    // No window known, or one no shell was started in: any of them may be
    // in front, and less is one.
    EXPECT_EQ(verdictOf(windows.terminals().foreground(100)), tabUnknown);
    EXPECT_EQ(verdictOf(windows.terminals().foreground(100, 4194999)), tabUnknown);

    // Two tabs of one window: both shells were started in it.
    FakeProcessTree tabs;
    tabs.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    tabs.add(101, QStringLiteral("bash"), 100, 101, 101, {}, 34816);
    tabs.environment(101, {QStringLiteral("WINDOWID=4194307")});
    tabs.add(102, QStringLiteral("less"), 100, 102, 102, {}, 34817);
    tabs.environment(102, {QStringLiteral("WINDOWID=4194307")});
    EXPECT_EQ(verdictOf(tabs.terminals().foreground(100, 4194307)), tabUnknown);
}

TEST(TerminalForegroundTest, OfAKonsoleWindowsTabsTheOneKonsoleSaysIsInFrontIsChosen) {
    FakeProcessTree tabs;
    tabs.add(100, QStringLiteral("konsole"), 1, 100, -1, {}, 0);
    const auto tab = [&](qint32 id, const QString &command, qint64 terminal, int session,
                         const QString &window) {
        tabs.add(id, command, 100, id, id, {}, terminal);
        tabs.environment(id, {QStringLiteral("WINDOWID=8388615"),
                              QStringLiteral("KONSOLE_DBUS_SERVICE=:1.7"),
                              QStringLiteral("KONSOLE_DBUS_WINDOW=") + window,
                              QStringLiteral("KONSOLE_DBUS_SESSION=/Sessions/%1").arg(session)});
    };
    tab(101, QStringLiteral("less"), 34816, 1, QStringLiteral("/Windows/1"));
    tab(102, QStringLiteral("bash"), 34817, 2, QStringLiteral("/Windows/1"));
    QStringList asked;
    const auto inFront = [&asked](std::optional<int> session) {
        return [&asked, session](const QString &service, const QString &window) {
            asked.append(service + window);
            return session;
        };
    };

    EXPECT_EQ(verdictOf(tabs.terminals(inFront(1)).foreground(100, 8388615)),
              refused(QStringLiteral("less")));
    EXPECT_EQ(asked, QStringList{QStringLiteral(":1.7/Windows/1")});
    const TerminalForeground front = tabs.terminals(inFront(2)).foreground(100, 8388615);
    EXPECT_EQ(front.programs.value(0), QStringLiteral("bash"));
    EXPECT_EQ(verdictOf(front), onOneLine);
    // No answer in time: the tab in front is not known, and every tab
    // counts.
    EXPECT_EQ(verdictOf(tabs.terminals(inFront(std::nullopt)).foreground(100, 8388615)),
              tabUnknown);
    tab(101, QStringLiteral("bash"), 34816, 1, QStringLiteral("/Windows/1"));
    EXPECT_EQ(verdictOf(tabs.terminals(inFront(std::nullopt)).foreground(100, 8388615)), onOneLine);
    tab(101, QStringLiteral("less"), 34816, 1, QStringLiteral("/Windows/1"));
    // A session no shell runs in: any tab may be in front.
    EXPECT_EQ(verdictOf(tabs.terminals(inFront(7)).foreground(100, 8388615)), tabUnknown);

    // Tabs of two windows, the window in front unknown: Konsole is not
    // asked, and any of them may be in front.
    tab(103, QStringLiteral("bash"), 34818, 3, QStringLiteral("/Windows/2"));
    asked.clear();
    EXPECT_EQ(verdictOf(tabs.terminals(inFront(1)).foreground(100)), tabUnknown);
    EXPECT_TRUE(asked.isEmpty());
}

// Terminator serves all its windows, tabs and split terminals from one
// process, gives each terminal's shell its own id, and names the
// terminal that last had the focus over the session bus.
TEST(TerminalForegroundTest, OfTerminatorsTerminalsTheOneItSaysHasTheFocusIsChosen) {
    FakeProcessTree terminals;
    terminals.add(100, QStringLiteral("terminator"), 1, 100, -1,
                  QStringLiteral("/usr/bin/python3.11"), 0);
    const QString service = QStringLiteral("net.tenshu.Terminator2abc");
    const auto terminal = [&](qint32 id, const QString &command, qint64 device,
                              const QString &uuid) {
        terminals.add(id, QStringLiteral("bash"), 100, id, id + 100, {}, device);
        terminals.add(id + 100, command, id, id + 100, id + 100, {}, device, id);
        terminals.environment(id, {QStringLiteral("WINDOWID=4194307"),
                                   QStringLiteral("TERMINATOR_UUID=urn:uuid:") + uuid,
                                   QStringLiteral("TERMINATOR_DBUS_NAME=") + service,
                                   QStringLiteral("TERMINATOR_DBUS_PATH=/net/tenshu/Terminator2")});
    };
    terminal(101, QStringLiteral("bash"), 34816, QStringLiteral("1111"));
    terminal(102, QStringLiteral("tail"), 34817, QStringLiteral("2222"));
    QStringList asked;
    const auto focused = [&asked](std::optional<QString> uuid) {
        return [&asked, uuid](const QString &name, const QString &path) {
            asked.append(name + path);
            return uuid;
        };
    };
    const auto foreground = [&](std::optional<QString> uuid) {
        return verdictOf(terminals.terminals({}, {}, focused(uuid)).foreground(100, 4194307));
    };

    EXPECT_EQ(foreground(QStringLiteral("urn:uuid:1111")), onOneLine);
    EXPECT_EQ(asked, QStringList{service + QStringLiteral("/net/tenshu/Terminator2")});
    EXPECT_EQ(foreground(QStringLiteral("urn:uuid:2222")), refused(QStringLiteral("tail")));
    // No answer, or a terminal none of these shells runs in: any of them
    // may be in front.
    EXPECT_EQ(foreground(std::nullopt), tabUnknown);
    EXPECT_EQ(foreground(QStringLiteral("urn:uuid:3333")), tabUnknown);
    // A shell that names another Terminator (one started apart, with its
    // own bus name) is no terminal this one can say anything of.
    terminals.environment(102, {QStringLiteral("WINDOWID=4194307"),
                                QStringLiteral("TERMINATOR_UUID=urn:uuid:2222"),
                                QStringLiteral("TERMINATOR_DBUS_NAME=net.tenshu.Terminator2def"),
                                QStringLiteral("TERMINATOR_DBUS_PATH=/net/tenshu/Terminator2")});
    asked.clear();
    EXPECT_EQ(foreground(QStringLiteral("urn:uuid:1111")), tabUnknown);
    EXPECT_TRUE(asked.isEmpty());
}

TEST(TerminalForegroundTest, InTmuxWhatRunsInThePaneInFrontIsWhatRunsInFront) {
    FakeProcessTree table;
    table.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    table.add(101, QStringLiteral("tmux: client"), 100, 101, 101, QStringLiteral("/usr/bin/tmux"));
    // The server left the terminal behind at its start; its panes run on
    // pseudo-terminals of its own.
    table.add(200, QStringLiteral("tmux: server"), 1, 200, -1, QStringLiteral("/usr/bin/tmux"), 0);
    table.add(201, QStringLiteral("bash"), 200, 201, 300, {}, 34817);
    table.add(300, QStringLiteral("less"), 201, 300, 300, QStringLiteral("/usr/bin/less"), 34817);
    table.add(202, QStringLiteral("bash"), 200, 202, 202, {}, 34818);
    // A pane where sudo runs less on a pseudo-terminal of its own.
    table.add(203, QStringLiteral("bash"), 200, 203, 310, {}, 34819);
    table.add(310, QStringLiteral("sudo"), 203, 310, 310, {}, 34819, 203);
    table.add(311, QStringLiteral("sudo"), 310, 311, 312, {}, 34820, 311);
    table.add(312, QStringLiteral("less"), 311, 312, 312, {}, 34820, 311);
    QList<qint32> asked;
    const auto inFront = [&asked](std::optional<qint32> pane) {
        return [&asked, pane](qint32 client) {
            asked.append(client);
            return pane;
        };
    };

    EXPECT_EQ(verdictOf(table.terminals({}, inFront(201)).foreground(100)),
              refused(QStringLiteral("less")));
    EXPECT_EQ(asked, QList<qint32>{101});
    // A launcher that became the client (byobu) leaves its helpers behind
    // in the client's group: they are not what reads the keys.
    table.add(102, QStringLiteral("sh"), 101, 101, 101, QStringLiteral("/usr/bin/dash"));
    table.add(103, QStringLiteral("bash"), 101, 101, 101, QStringLiteral("/usr/bin/bash"));
    EXPECT_EQ(verdictOf(table.terminals({}, inFront(201)).foreground(100)),
              refused(QStringLiteral("less")));
    EXPECT_EQ(verdictOf(table.terminals({}, inFront(202)).foreground(100)), onOneLine);
    table.remove(102);
    table.remove(103);
    EXPECT_EQ(verdictOf(table.terminals({}, inFront(202)).foreground(100)), onOneLine);
    EXPECT_EQ(verdictOf(table.terminals({}, inFront(203)).foreground(100)),
              refused(QStringLiteral("less")));
    // tmux not answering in time: what runs in its pane is not known.
    const TerminalForeground silent = table.terminals({}, inFront(std::nullopt)).foreground(100);
    EXPECT_EQ(verdictOf(silent), unknown);
    EXPECT_EQ(silent.programs.value(0), QStringLiteral("tmux: client"));
    // Nobody to ask.
    EXPECT_EQ(verdictOf(table.terminals().foreground(100)), unknown);
}

TEST(TerminalForegroundTest, ATerminalGetsItsLinesJoinedAndNoControlCharacter) {
    EXPECT_EQ(TerminalPaste::onOneLine(QStringLiteral("第一行\n第二行")),
              QStringLiteral("第一行 第二行"));
    EXPECT_EQ(TerminalPaste::onOneLine(QStringLiteral("run this \r\n\n  then that\n")),
              QStringLiteral("run this then that"));
    EXPECT_EQ(TerminalPaste::onOneLine(QStringLiteral("a\tb\u001b[201~c\u2028d")),
              QStringLiteral("a b [201~c d"));
    // Nothing else of the dictation changes.
    EXPECT_EQ(TerminalPaste::onOneLine(QStringLiteral(" 两个  空格 ")),
              QStringLiteral(" 两个  空格 "));
    EXPECT_EQ(TerminalPaste::onOneLine(QStringLiteral("\n\n")), QString());
}

// A paste waits on how far the terminal's process got, read from the
// real process table.
TEST(ProcessTableTest, AProcessIsSeenStoppedUntilLetGoAndIsGoneOnceItEnded) {
    QProcess sleeping;
    sleeping.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeping.waitForStarted(5000));
    const qint32 id = qint32(sleeping.processId());
    const auto progress = [id] { return ProcessTable::progressOf(QStringLiteral("/proc"), id); };
    const std::optional<ProcessProgress> before = progress();
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->stopped);

    ASSERT_EQ(::kill(pid_t(id), SIGSTOP), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return progress() && progress()->stopped; }, "the stop"));
    ASSERT_EQ(::kill(pid_t(id), SIGCONT), 0);
    EXPECT_TRUE(testing::waitUntil([&] { return progress() && !progress()->stopped; }, "the go"));
    // Stopped and let go, it went to wait twice.
    EXPECT_GT(progress().value_or(ProcessProgress{}).waits, before->waits);

    sleeping.kill();
    ASSERT_TRUE(sleeping.waitForFinished(5000));
    EXPECT_EQ(progress(), std::nullopt);
}

} // namespace
} // namespace tovalit
