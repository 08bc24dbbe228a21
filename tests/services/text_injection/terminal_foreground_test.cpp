#include "services/text_injection/terminal_foreground.h"
#include "services/text_injection/terminal_paste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

// A process table of /proc's shape: each process's stat line, its
// executable and its open files as links.
class ProcessTable {
public:
    // On the pseudo-terminal 34816 (/dev/pts/0) unless told otherwise; the
    // leader of its session unless that is another's.
    void add(qint32 id, const QString &command, qint32 parent, qint32 group, qint32 front,
             const QString &executable = {}, qint64 terminal = 34816, qint32 session = 0) {
        const QString folder = QStringLiteral("%1/%2").arg(m_root.path()).arg(id);
        QDir().mkpath(folder + QStringLiteral("/fd"));
        QFile stat(folder + QStringLiteral("/stat"));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
        stat.write(QStringLiteral("%1 (%2) S %3 %4 %5 %6 %7 4194304 0 0\n")
                       .arg(id)
                       .arg(command)
                       .arg(parent)
                       .arg(group)
                       .arg(session != 0 ? session : group)
                       .arg(terminal)
                       .arg(front)
                       .toUtf8());
        if (!executable.isEmpty())
            link(executable, folder + QStringLiteral("/exe"));
    }
    // Its environment at its start: "NAME=value" each.
    void environment(qint32 id, const QStringList &variables) {
        QFile file(QStringLiteral("%1/%2/environ").arg(m_root.path()).arg(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString &variable : variables)
            file.write(variable.toUtf8() + '\0');
    }
    void opens(qint32 id, int descriptor, const QString &file) {
        link(file, QStringLiteral("%1/%2/fd/%3").arg(m_root.path()).arg(id).arg(descriptor));
    }

    PseudoTerminals terminals(PseudoTerminals::FrontSessionAsker frontSession = {},
                              PseudoTerminals::FrontPaneAsker frontPane = {}) const {
        return PseudoTerminals(m_root.path(), std::move(frontSession), std::move(frontPane));
    }

private:
    static void link(const QString &target, const QString &at) {
        std::filesystem::create_symlink(target.toStdString(), at.toStdString());
    }

    QTemporaryDir m_root;
};

TEST(TerminalForegroundTest, ThePagerOfTheForegroundGroupIsNamedByItsExecutable) {
    ProcessTable table;
    table.add(1, QStringLiteral("systemd"), 0, 1, -1, {}, 0);
    table.add(100, QStringLiteral("xterm"), 1, 100, -1, QStringLiteral("/usr/bin/xterm"), 0);
    table.opens(100, 4, QStringLiteral("/dev/ptmx"));
    table.add(101, QStringLiteral("bash"), 100, 101, 200);
    // `git log` and the pager it starts, in one process group in front.
    table.add(200, QStringLiteral("git"), 101, 200, 200, QStringLiteral("/usr/bin/git"));
    table.add(201, QStringLiteral("pager"), 200, 200, 200, QStringLiteral("/usr/bin/less"));
    // Another terminal's shell with a program of a name with blanks.
    table.add(300, QStringLiteral("my (odd) prog"), 1, 300, 300, {}, 34817);

    const std::optional<TerminalForeground> front = table.terminals().foreground(100);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("git"));
    EXPECT_EQ(front->viewer(), QStringLiteral("less"));
    EXPECT_FALSE(front->takesLineBreaksAsText());
    EXPECT_TRUE(table.terminals().holdsPseudoTerminal(100));
    EXPECT_FALSE(table.terminals().holdsPseudoTerminal(101));
    EXPECT_FALSE(table.terminals().holdsPseudoTerminal(999));
}

TEST(TerminalForegroundTest, AShellIsNoViewerAndOnlyAnEditorTakesLineBreaks) {
    ProcessTable table;
    table.add(100, QStringLiteral("konsole"), 1, 100, -1, {}, 0);
    table.add(101, QStringLiteral("bash"), 100, 101, 101, QStringLiteral("/usr/bin/bash"));
    std::optional<TerminalForeground> front = table.terminals().foreground(100);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->viewer(), QString());
    EXPECT_FALSE(front->takesLineBreaksAsText());

    ProcessTable editing;
    editing.add(100, QStringLiteral("konsole"), 1, 100, -1, {}, 0);
    editing.add(101, QStringLiteral("bash"), 100, 101, 150);
    editing.add(150, QStringLiteral("vim"), 101, 150, 150, QStringLiteral("/usr/bin/vim.basic"));
    front = editing.terminals().foreground(100);
    ASSERT_TRUE(front);
    EXPECT_TRUE(front->takesLineBreaksAsText());
    EXPECT_EQ(front->viewer(), QString());
}

TEST(TerminalForegroundTest, SeveralPseudoTerminalsOrNoneTellNothing) {
    // Two tabs: which one is in front cannot be told.
    ProcessTable tabs;
    tabs.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    tabs.add(101, QStringLiteral("bash"), 100, 101, 101, {}, 34816);
    tabs.add(102, QStringLiteral("less"), 100, 102, 102, {}, 34817);
    EXPECT_FALSE(tabs.terminals().foreground(100));

    ProcessTable none;
    none.add(100, QStringLiteral("mousepad"), 1, 100, -1, {}, 0);
    EXPECT_FALSE(none.terminals().foreground(100));
    EXPECT_FALSE(none.terminals().foreground(0));
}

TEST(TerminalForegroundTest, OfATerminalsWindowsTheShellStartedInTheOneInFrontIsChosen) {
    // One terminal process, two windows: less in one, a shell in the other.
    ProcessTable windows;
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

    std::optional<TerminalForeground> front = windows.terminals().foreground(100, 4194341);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->viewer(), QStringLiteral("less"));
    front = windows.terminals().foreground(100, 4194307);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("bash"));
    // A tab dragged into that window keeps the window it was started in:
    // an editor chosen so may be another tab's, and no line break goes
    // through on its word.
    windows.add(130, QStringLiteral("vim"), 101, 130, 130, QStringLiteral("/usr/bin/vim"), 34816,
                101);
    windows.add(101, QStringLiteral("bash"), 100, 101, 130, {}, 34816);
    front = windows.terminals().foreground(100, 4194307);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("vim"));
    EXPECT_FALSE(front->takesLineBreaksAsText());
    // No window known, or one no shell was started in: nothing, as before.
    EXPECT_FALSE(windows.terminals().foreground(100));
    EXPECT_FALSE(windows.terminals().foreground(100, 4194999));

    // Two tabs of one window: both shells were started in it.
    ProcessTable tabs;
    tabs.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    tabs.add(101, QStringLiteral("bash"), 100, 101, 101, {}, 34816);
    tabs.environment(101, {QStringLiteral("WINDOWID=4194307")});
    tabs.add(102, QStringLiteral("less"), 100, 102, 102, {}, 34817);
    tabs.environment(102, {QStringLiteral("WINDOWID=4194307")});
    EXPECT_FALSE(tabs.terminals().foreground(100, 4194307));
}

TEST(TerminalForegroundTest, OfAKonsoleWindowsTabsTheOneKonsoleSaysIsInFrontIsChosen) {
    ProcessTable tabs;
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

    std::optional<TerminalForeground> front = tabs.terminals(inFront(1)).foreground(100, 8388615);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->viewer(), QStringLiteral("less"));
    EXPECT_EQ(asked, QStringList{QStringLiteral(":1.7/Windows/1")});
    front = tabs.terminals(inFront(2)).foreground(100, 8388615);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("bash"));
    // No answer, or a session no shell runs in: nothing.
    EXPECT_FALSE(tabs.terminals(inFront(std::nullopt)).foreground(100, 8388615));
    EXPECT_FALSE(tabs.terminals(inFront(7)).foreground(100, 8388615));

    // Tabs of two windows, the window in front unknown: Konsole is not asked.
    tab(103, QStringLiteral("bash"), 34818, 3, QStringLiteral("/Windows/2"));
    asked.clear();
    EXPECT_FALSE(tabs.terminals(inFront(1)).foreground(100));
    EXPECT_TRUE(asked.isEmpty());
}

TEST(TerminalForegroundTest, InTmuxWhatRunsInThePaneInFrontIsWhatRunsInFront) {
    ProcessTable table;
    table.add(100, QStringLiteral("xfce4-terminal"), 1, 100, -1, {}, 0);
    table.add(101, QStringLiteral("tmux: client"), 100, 101, 101, QStringLiteral("/usr/bin/tmux"));
    // The server left the terminal behind at its start; its panes run on
    // pseudo-terminals of its own.
    table.add(200, QStringLiteral("tmux: server"), 1, 200, -1, QStringLiteral("/usr/bin/tmux"), 0);
    table.add(201, QStringLiteral("bash"), 200, 201, 300, {}, 34817);
    table.add(300, QStringLiteral("less"), 201, 300, 300, QStringLiteral("/usr/bin/less"), 34817);
    table.add(202, QStringLiteral("bash"), 200, 202, 202, {}, 34818);
    QList<qint32> asked;
    const auto inFront = [&asked](std::optional<qint32> pane) {
        return [&asked, pane](qint32 client) {
            asked.append(client);
            return pane;
        };
    };

    std::optional<TerminalForeground> front = table.terminals({}, inFront(201)).foreground(100);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->viewer(), QStringLiteral("less"));
    EXPECT_EQ(asked, QList<qint32>{101});
    front = table.terminals({}, inFront(202)).foreground(100);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("bash"));
    // tmux not answering: tmux is what is known to run in front.
    front = table.terminals({}, inFront(std::nullopt)).foreground(100);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->programs.value(0), QStringLiteral("tmux: client"));
    EXPECT_EQ(front->viewer(), QString());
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

} // namespace
} // namespace tovalit
