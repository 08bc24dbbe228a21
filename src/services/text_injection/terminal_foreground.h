#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovalit {

// What runs in front on a terminal's pseudo-terminal: the processes of its
// foreground process group, which get whatever the terminal is given.
struct TerminalForeground {
    // Each process's names: its command name and its executable's (a
    // pager started as "pager" is less), leader first.
    QStringList programs;
    // Chosen among several pseudo-terminals by the window (and Konsole's
    // window object) its shell was started in. A tab moved to another
    // window since keeps those, so the choice may be another tab's: good
    // enough to keep keys from a pager, never to let a line break through.
    bool toldByStartWindow = false;

    // The pager or full-screen viewer among them ("less", "top"): a program
    // that takes every key as a command and no text at all; empty when
    // there is none.
    QString viewer() const;
    // Whether what runs in front takes a line break as text: an editor. A
    // shell may run a line the moment its break arrives, unless it brackets
    // the paste, which nothing outside the terminal can see.
    bool takesLineBreaksAsText() const;
};

// Reads the process table (/proc, or a tree of that shape for the tests).
class PseudoTerminals {
public:
    // Asks a Konsole which tab of a window is in front: the number of its
    // session, from the bus name and window object its shells were given.
    using FrontSessionAsker =
        std::function<std::optional<int>(const QString &service, const QString &windowPath)>;
    // Asks a terminal multiplexer's client (tmux) which of its panes is in
    // front: the pane's first process.
    using FrontPaneAsker = std::function<std::optional<qint32>(qint32 clientProcessID)>;

    PseudoTerminals();
    explicit PseudoTerminals(QString processRoot, FrontSessionAsker frontSession = {},
                             FrontPaneAsker frontPane = {});

    // Whether the process holds the terminal side of a pseudo-terminal
    // open: a terminal, whatever it is called.
    bool holdsPseudoTerminal(qint32 processID) const;
    // The foreground of the one pseudo-terminal that the process's
    // descendants run on. When they run on several (a terminal server's
    // windows, a terminal's tabs), the one whose shell the terminal
    // started in `frontWindow`, the X window in front, as the shell's
    // WINDOWID tells; of a Konsole window's tabs, the one Konsole says is in
    // front. Where a tmux client runs in front, what runs in front in its
    // pane in front. Nothing when none or several remain: which of them is
    // in front cannot be told from here.
    std::optional<TerminalForeground>
    foreground(qint32 terminalProcessID, std::optional<quint32> frontWindow = std::nullopt) const;

private:
    QString m_processRoot;
    FrontSessionAsker m_frontSession;
    FrontPaneAsker m_frontPane;
};

} // namespace tovalit
