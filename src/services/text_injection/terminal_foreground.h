#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovalit {

// What runs in front on a terminal: whatever reads the keys the terminal is
// given, followed through what stands between (a tmux pane, sudo's own
// pseudo-terminal), and whether it takes typed text.
struct TerminalForeground {
    // The names of the programs that decide, leader first: a process's
    // command name and its executable's (a pager started as "pager" is
    // less); for the log.
    QStringList programs;
    // Every program that reads the keys is known to take typed text: a
    // shell, an interpreter at its prompt, an editor, a shell on another
    // machine.
    bool takesText = false;
    // One of them that takes every key as a command (less, tig), for the
    // notice; empty where it is not known what reads the keys (GNU screen,
    // a question tmux or Konsole did not answer, no process found).
    QString refusing;
    // Every program that reads the keys is an editor, and no other tab or
    // window of the terminal may be the one in front.
    bool editorsOnly = false;
    // Of several tabs or windows, not all of whose programs take text,
    // nothing tells which is in front: no program is named, since it may
    // run in one the user does not see.
    bool frontTabUnknown = false;

    // Whether what runs in front takes a line break as text: an editor. A
    // shell may run a line the moment its break arrives, unless it brackets
    // the paste, which nothing outside the terminal can see.
    bool takesLineBreaksAsText() const { return takesText && editorsOnly; }
};

// Reads the process table (/proc, or a tree of that shape for the tests).
// Its questions to other programs block for up to `answerWithin`: never on
// the GUI thread.
class PseudoTerminals {
public:
    // Asks a Konsole which tab of a window is in front: the number of its
    // session, from the bus name and window object its shells were given;
    // nothing when it does not answer.
    using FrontSessionAsker =
        std::function<std::optional<int>(const QString &service, const QString &windowPath)>;
    // Asks a terminal multiplexer's client (tmux) which of its panes is in
    // front: the pane's first process; nothing when it does not answer.
    using FrontPaneAsker = std::function<std::optional<qint32>(qint32 clientProcessID)>;
    // Asks a terminal that names each of its terminals to their shells
    // (Terminator) which of them has the focus, at the bus name and object
    // its shells were given: the id those shells were given; nothing when
    // it does not answer.
    using FocusedTerminalAsker =
        std::function<std::optional<QString>(const QString &service, const QString &path)>;

    // How long another program is given to say what it shows: a busy
    // desktop answers within it.
    static constexpr int answerWithin = 2000;

    PseudoTerminals();
    explicit PseudoTerminals(QString processRoot, FrontSessionAsker frontSession = {},
                             FrontPaneAsker frontPane = {},
                             FocusedTerminalAsker focusedTerminal = {});

    // Whether the process holds the terminal side of a pseudo-terminal
    // open: a terminal, whatever it is called.
    bool holdsPseudoTerminal(qint32 processID) const;
    // What reads the keys on the pseudo-terminals the terminal serves.
    // Of several (a terminal server's windows, a terminal's tabs), the one
    // whose shell the terminal started in `frontWindow`, the X window in
    // front, as the shell's WINDOWID tells; of a Konsole window's tabs, the
    // one Konsole says is in front; where nothing tells them apart, every
    // one of them. Where a tmux client runs in front, what runs in front in
    // its pane in front; where sudo or the like does, what runs in front on
    // its own pseudo-terminal.
    TerminalForeground foreground(qint32 terminalProcessID,
                                  std::optional<quint32> frontWindow = std::nullopt) const;

    // Where the process table is read: /proc, or a tree of its shape.
    const QString &processRoot() const { return m_processRoot; }

private:
    QString m_processRoot;
    FrontSessionAsker m_frontSession;
    FrontPaneAsker m_frontPane;
    FocusedTerminalAsker m_focusedTerminal;
};

} // namespace tovalit
