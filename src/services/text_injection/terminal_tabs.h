#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tovalit {

class ProcessTable;

// One pseudo-terminal a program serves: a terminal's tab or window, an
// editor's terminal window, sudo's own.
struct ServedPseudoTerminal {
    // Who is in front on it.
    qint32 frontGroup = -1;
    // What the program started on it: the processes that got the
    // program's environment for it.
    QList<qint32> shells;
};

// By their device numbers.
using ServedPseudoTerminals = QHash<qint64, ServedPseudoTerminal>;

// The pseudo-terminals the program's own children run on, with someone in
// front: the first running process met on each way down. What runs below
// it on another one is that process's affair, and the one the program
// itself runs on is not one it serves.
ServedPseudoTerminals servedPseudoTerminals(const ProcessTable &table, qint32 processID);

// Which of a terminal's pseudo-terminals is in front, from what the
// desktop and the terminal say. Each step keeps those it cannot tell
// apart: where none tells, every one of them may be in front.
class FrontTab {
public:
    // Konsole: the number of the session in front in a window.
    using FrontSessionAsker =
        std::function<std::optional<int>(const QString &service, const QString &windowPath)>;
    // Terminator: the id of the terminal that has the focus.
    using FocusedTerminalAsker =
        std::function<std::optional<QString>(const QString &service, const QString &path)>;

    FrontTab(const ProcessTable &table, FrontSessionAsker frontSession,
             FocusedTerminalAsker focusedTerminal)
        : m_table(table)
        , m_frontSession(std::move(frontSession))
        , m_focusedTerminal(std::move(focusedTerminal)) {}

    // Those whose shell the terminal started in `window`, the X window in
    // front, as the WINDOWID it gave them says; all of them where no shell
    // was (GNOME Terminal gives none).
    ServedPseudoTerminals inWindow(const ServedPseudoTerminals &terminals, quint32 window) const;
    // Of tabs all in one Konsole window, the one Konsole says is in front.
    ServedPseudoTerminals inKonsoleTab(const ServedPseudoTerminals &terminals) const;
    // Of terminals all of one Terminator, the one it says has the focus.
    ServedPseudoTerminals inFocusedTerminal(const ServedPseudoTerminals &terminals) const;

private:
    const ProcessTable &m_table;
    FrontSessionAsker m_frontSession;
    FocusedTerminalAsker m_focusedTerminal;
};

} // namespace tovalit
