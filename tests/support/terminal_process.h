#pragma once

#include "models/active_interaction_context.h"
#include "tests/support/desktop_program_process.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace tovalit::testing {

enum class TerminalKind { xterm, xfce4Terminal, konsole, kitty, gnomeTerminal, terminator };

// The name of the terminal's executable ("xfce4-terminal").
QString terminalProgram(TerminalKind kind);
// A name fit for a test's name ("xfce4_terminal").
std::string terminalTestName(TerminalKind kind);

// A terminal in a process of its own, running bash (or another command)
// with a history of its own: every line the shell runs lands in its
// history file at the next prompt, which is how a test reads back what
// was typed. Stopped when the object goes.
class TerminalProcess {
public:
    // What bash types on F12.
    static inline const QString halfCommand = QStringLiteral("echo 半截命令 ");

    // Where the terminal's window lives: on the X server, which then makes
    // it the active window; or native in the Wayland session, where the
    // compositor gives a new window the focus itself.
    enum class Window { x11, nativeWayland };

    // Whether the shell brackets a paste (bash 5.1 and later by default);
    // without it a line break pasted runs the line.
    enum class BracketedPaste { on, off };

    // Starts the terminal, and (bounded) waits for its window; nothing when
    // it did not come, the failure reported to the test.
    static std::unique_ptr<TerminalProcess>
    start(TerminalKind kind, Window window = Window::x11, const QStringList &command = {},
          BracketedPaste bracketedPaste = BracketedPaste::on);
    // The same, running what `around` makes of the shell's own command line
    // (an editor whose terminal window runs it).
    static std::unique_ptr<TerminalProcess>
    startAround(TerminalKind kind,
                const std::function<QStringList(const QStringList &shell)> &around,
                BracketedPaste bracketedPaste = BracketedPaste::on, Window window = Window::x11);

    // One terminal process with two windows (xfce4-terminal, GNOME
    // Terminal): `inFront` runs in the one made active, `behind` (bash by
    // default) in the other.
    static std::unique_ptr<TerminalProcess> startInTwoWindows(TerminalKind kind,
                                                              const QStringList &inFront,
                                                              const QStringList &behind = {});
    // One window of two tabs, `inFront` in the one in front and `behind`
    // (bash by default) in the other. Konsole: `behind` is a shell, opened
    // after `inFront` as a user opens one. GNOME Terminal: its server of its
    // own is the process, and its shells name no window. Terminator: both
    // tabs from a layout of the test's own. xfce4-terminal: both tabs from
    // one command line, the last made the one in front.
    static std::unique_ptr<TerminalProcess>
    startInTwoTabs(TerminalKind kind, const QStringList &inFront, const QStringList &behind = {});

    qint32 processIdentifier() const;
    // The windows it shows on the X server.
    QStringList xWindows() const;
    QString folder() const { return m_folder.path(); }
    QString history() const;
    // Whether bash has shown its prompt.
    bool prompted() const;
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Whether a program started in the terminal opened the user's editor
    // ($VISUAL and $EDITOR there only leave a mark).
    bool editorOpened() const;
    // Whether a process of that command name runs below the terminal.
    bool runs(const QString &command) const;

    // What the capture of a recording finds of the terminal.
    ActiveInteractionContext context() const;

private:
    TerminalProcess() = default;
    bool writeShellSettings(BracketedPaste bracketedPaste);
    QStringList shellCommand(const QStringList &command) const;
    bool launch(Window window, const QStringList &shell);
    bool launch(QStringList arguments, Window window = Window::x11);
    // The window of that title, or the first one shown.
    bool activateXWindow(const QString &title = {});
    bool startKonsoleTabs(const QStringList &inFront);
    // GNOME Terminal's server, and a window of `first` in it (titled so
    // that it is found), then `more`'s window or tab (`where`) after it.
    bool startGnomeTerminal(const QStringList &first, const QString &where = {},
                            const QStringList &more = {});
    bool startTerminatorTabs(const QStringList &inFront, const QStringList &behind);
    bool startXfce4TerminalTabs(const QStringList &inFront, const QStringList &behind);
    // Asks the GNOME Terminal server of this object for windows or tabs.
    bool openGnomeTerminal(const QStringList &arguments);
    // Bounded: the shell's prompt for the shell, or the program.
    bool started(const QStringList &command);

    TerminalKind m_kind = TerminalKind::xterm;
    QTemporaryDir m_folder;
    // What its programs are started with.
    QProcessEnvironment m_environment;
    DesktopProgramProcess m_process;
};

} // namespace tovalit::testing
