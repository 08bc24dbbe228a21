#include "tests/support/terminal_process.h"

#include "tests/support/file_contents.h"
#include "tests/support/run_task.h"
#include "tests/support/xdotool.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

namespace tovalit::testing {

// Gives the executable that launch starts for each kind; for GNOME Terminal, launch starts its
// server instead. A value outside the enum falls through to an empty string.
QString terminalProgram(TerminalKind kind) {
    switch (kind) {
    case TerminalKind::xterm:
        return QStringLiteral("xterm");
    case TerminalKind::xfce4Terminal:
        return QStringLiteral("xfce4-terminal");
    case TerminalKind::konsole:
        return QStringLiteral("konsole");
    case TerminalKind::kitty:
        return QStringLiteral("kitty");
    case TerminalKind::gnomeTerminal:
        return QStringLiteral("gnome-terminal");
    case TerminalKind::terminator:
        return QStringLiteral("terminator");
    }
    return {};
}

// For example, gnomeTerminal gives "gnome-terminal", then "gnome_terminal", a name that a test's
// name can carry.
std::string terminalTestName(TerminalKind kind) {
    return terminalProgram(kind).replace(u'-', u'_').toStdString();
}

namespace {

// A command line as one string, for a terminal that splits it as a shell
// does.
QString quotedCommand(const QStringList &command) {
    // Each argument is wrapped in single quotes, so {"bash", "-i"} becomes "'bash' '-i'" and an
    // argument with spaces stays one word.
    QStringList quoted;
    for (const QString &argument : command)
        quoted.append(u'\'' + argument + u'\'');
    return quoted.join(u' ');
}

} // namespace

std::unique_ptr<TerminalProcess> TerminalProcess::start(TerminalKind kind, Window window,
                                                        const QStringList &command,
                                                        BracketedPaste bracketedPaste) {
    // An empty command means the default shell. The lambda holds command by reference, which is
    // fine because startAround calls it before returning.
    return startAround(
        kind, [&command](const QStringList &shell) { return command.isEmpty() ? shell : command; },
        bracketedPaste, window);
}

std::unique_ptr<TerminalProcess>
TerminalProcess::startAround(TerminalKind kind,
                             const std::function<QStringList(const QStringList &shell)> &around,
                             BracketedPaste bracketedPaste, Window window) {
    std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
    terminal->m_kind = kind;
    // The rc and the editor script must exist before the shell that shellCommand names reads them.
    if (!terminal->writeShellSettings(bracketedPaste))
        return nullptr;
    // around receives the default shell line, so a caller can wrap it in another program or
    // replace it.
    const QStringList command = around(terminal->shellCommand({}));
    // GNOME Terminal ignores window: its server and clients make the windows, and
    // startGnomeTerminal activates the front one itself.
    if (kind == TerminalKind::gnomeTerminal)
        return terminal->startGnomeTerminal(command) ? std::move(terminal) : nullptr;
    if (!terminal->launch(window, command))
        return nullptr;
    // Only X11 windows are raised this way, because xdotool works on X windows; a native Wayland
    // window is left as it comes.
    if (window == Window::x11 && !terminal->activateXWindow())
        return nullptr;
    return terminal;
}

std::unique_ptr<TerminalProcess> TerminalProcess::startInTwoWindows(TerminalKind kind,
                                                                    const QStringList &inFront,
                                                                    const QStringList &behind) {
    std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
    terminal->m_kind = kind;
    if (!terminal->writeShellSettings(BracketedPaste::on))
        return nullptr;
    if (kind == TerminalKind::gnomeTerminal)
        return terminal->startGnomeTerminal(terminal->shellCommand(behind),
                                            QStringLiteral("--window"),
                                            terminal->shellCommand(inFront))
                   ? std::move(terminal)
                   : nullptr;
    // -x takes the rest of the line: the first window's command goes as
    // one string, quoted for the terminal to split. Fixed titles find the
    // windows.
    const QString front = QStringLiteral("in-front");
    // The behind window gets its command through --command as one quoted string, and the in-front
    // window gets the rest of the line after -x as separate arguments.
    const QStringList arguments =
        QStringList{QStringLiteral("--disable-server"),
                    QStringLiteral("--title=behind"),
                    QStringLiteral("--dynamic-title-mode=none"),
                    QStringLiteral("--command=") + quotedCommand(terminal->shellCommand(behind)),
                    QStringLiteral("--window"),
                    QStringLiteral("--title=") + front,
                    QStringLiteral("--dynamic-title-mode=none"),
                    QStringLiteral("-x")} +
        terminal->shellCommand(inFront);
    if (!terminal->launch(arguments))
        return nullptr;
    // The window manager gives each new window the focus as it comes.
    if (!waitUntil([&] { return terminal->xWindows().size() == 2; }, "both windows",
                   std::chrono::seconds(20)) ||
        !terminal->activateXWindow(front))
        return nullptr;
    return terminal;
}

std::unique_ptr<TerminalProcess> TerminalProcess::startInTwoTabs(TerminalKind kind,
                                                                 const QStringList &inFront,
                                                                 const QStringList &behind) {
    // GNOME Terminal and Terminator build both tabs when they start. xfce4-terminal builds them
    // from its arguments, and any other kind is run as Konsole.
    if (kind == TerminalKind::gnomeTerminal || kind == TerminalKind::terminator) {
        std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
        terminal->m_kind = kind;
        if (!terminal->writeShellSettings(BracketedPaste::on))
            return nullptr;
        const bool started = kind == TerminalKind::gnomeTerminal
                                 ? terminal->startGnomeTerminal(terminal->shellCommand(behind),
                                                                QStringLiteral("--tab"),
                                                                terminal->shellCommand(inFront))
                                 : terminal->startTerminatorTabs(terminal->shellCommand(inFront),
                                                                 terminal->shellCommand(behind));
        return started ? std::move(terminal) : nullptr;
    }
    if (kind == TerminalKind::xfce4Terminal) {
        std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
        terminal->m_kind = kind;
        return terminal->writeShellSettings(BracketedPaste::on) &&
                       terminal->startXfce4TerminalTabs(terminal->shellCommand(inFront),
                                                        terminal->shellCommand(behind))
                   ? std::move(terminal)
                   : nullptr;
    }
    // Konsole's second tab comes from a keystroke and always runs the shell, so a command meant
    // for the tab behind cannot be run there.
    if (!behind.isEmpty()) {
        ADD_FAILURE() << "Konsole's tab behind runs a shell";
        return nullptr;
    }
    // Konsole starts with the in-front command in its only tab, and startKonsoleTabs then opens
    // the shell's tab beside it.
    std::unique_ptr<TerminalProcess> terminal = start(TerminalKind::konsole, Window::x11, inFront);
    if (!terminal || !terminal->startKonsoleTabs(inFront))
        return nullptr;
    return terminal;
}

// The active window's name shows which tab is in front. ctrl+shift+t opens a shell tab that takes
// the front, and shift+Left switches back, so the first program ends in front with the shell
// behind it. Each step waits up to twenty seconds.
bool TerminalProcess::startKonsoleTabs(const QStringList &inFront) {
    // Konsole's window is named after its tab in front.
    const auto frontTabRuns = [](const QString &program) {
        return waitUntil(
            [&] {
                return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                    .contains(program);
            },
            "the tab in front", std::chrono::seconds(20));
    };
    // With an empty inFront, program is empty; every window name contains an empty string, so the
    // first wait passes at once.
    const QString program = inFront.value(0);
    if (!frontTabRuns(program))
        return false;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+t")});
    // Requires both a bash descended from the terminal and the window named after it, so the
    // switch back does not happen before the new tab is up.
    if (!waitUntil([&] { return runs(QStringLiteral("bash")); }, "the new tab's shell",
                   std::chrono::seconds(20)) ||
        !frontTabRuns(QStringLiteral("bash")))
        return false;
    xdotool({QStringLiteral("key"), QStringLiteral("shift+Left")});
    return frontTabRuns(program);
}

namespace {

// The GNOME Terminal server of one test, apart from any other in the
// session.
QString gnomeTerminalAppID() {
    // For example, test process 4242 gets org.example.TerminalTest4242, a server of its own that
    // tests running side by side do not share.
    return QStringLiteral("org.example.TerminalTest%1").arg(QCoreApplication::applicationPid());
}

} // namespace

bool TerminalProcess::startGnomeTerminal(const QStringList &first, const QString &where,
                                         const QStringList &more) {
    // launch starts gnome-terminal-server for this kind, and here with only the app id, so no
    // window exists yet.
    if (!launch({QStringLiteral("--app-id"), gnomeTerminalAppID()}))
        return false;
    // A client asked before the server has its name on the bus says so and
    // ends all the same, without a window.
    if (!waitUntil(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    gnomeTerminalAppID());
            },
            "GNOME Terminal's server on the bus", std::chrono::seconds(20)))
        return false;
    // A client opens each window and tab as a user's launcher does, titled
    // so that the window in front is found.
    const QString behind = QStringLiteral("behind");
    const QString front = QStringLiteral("in-front");
    // Builds "--window --title <title> -- <command>", which opens one titled window running the
    // command.
    const auto window = [](const QString &title, const QStringList &command) {
        return QStringList{QStringLiteral("--window"), QStringLiteral("--title"), title,
                           QStringLiteral("--")} +
               command;
    };
    // With no second command there is one window, titled in-front so that activateXWindow finds
    // it.
    if (more.isEmpty())
        return openGnomeTerminal(window(front, first)) && activateXWindow(front);
    // The behind window is opened and its program waited for before the front one, so the front
    // window comes last and is then activated by its title.
    if (where == QStringLiteral("--window"))
        return openGnomeTerminal(window(behind, first)) && started(first) &&
               openGnomeTerminal(window(front, more)) && started(more) && activateXWindow(front);
    // Both tabs in one client's window, the second made the one in front.
    return openGnomeTerminal({QStringLiteral("--window"), QStringLiteral("--title"), behind,
                              QStringLiteral("-e"), quotedCommand(first), QStringLiteral("--tab"),
                              QStringLiteral("--title"), front, QStringLiteral("--active"),
                              QStringLiteral("-e"), quotedCommand(more)}) &&
           started(first) && started(more) && activateXWindow(front);
}

bool TerminalProcess::startTerminatorTabs(const QStringList &inFront, const QStringList &behind) {
    // Its own settings, with a layout of one window of two tabs, the second
    // in front. Each command runs in the user's shell as `-c`'s string.
    const QString settings = m_folder.path() + QStringLiteral("/terminator");
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "could not write Terminator's settings";
        return false;
    }
    file.write(QStringLiteral("[global_config]\n[profiles]\n  [[default]]\n[layouts]\n"
                              "  [[default]]\n"
                              "    [[[window0]]]\n      type = Window\n      parent = \"\"\n"
                              "    [[[notebook0]]]\n      type = Notebook\n      parent = window0\n"
                              "      active_page = 1\n"
                              "    [[[behind]]]\n      type = Terminal\n      parent = notebook0\n"
                              "      order = 0\n      command = \"exec %1\"\n"
                              "    [[[front]]]\n      type = Terminal\n      parent = notebook0\n"
                              "      order = 1\n      command = \"exec %2\"\n")
                   .arg(quotedCommand(behind), quotedCommand(inFront))
                   .toUtf8());
    file.close();
    // Terminator loads this file through --config. Both programs must be running before the window
    // is activated.
    return launch({QStringLiteral("--config"), settings}) && started(behind) && started(inFront) &&
           activateXWindow();
}

bool TerminalProcess::startXfce4TerminalTabs(const QStringList &inFront,
                                             const QStringList &behind) {
    // As for two windows: the first tab's command is one string, -x takes
    // the rest of the line, and fixed titles find the window, which is
    // named after its tab in front.
    const QString front = QStringLiteral("in-front");
    // inFront is appended as it stands after -x, and only behind is joined into one quoted string.
    const QStringList arguments = QStringList{QStringLiteral("--disable-server"),
                                              QStringLiteral("--title=behind"),
                                              QStringLiteral("--dynamic-title-mode=none"),
                                              QStringLiteral("--command=") + quotedCommand(behind),
                                              QStringLiteral("--tab"),
                                              QStringLiteral("--title=") + front,
                                              QStringLiteral("--dynamic-title-mode=none"),
                                              QStringLiteral("-x")} +
                                  inFront;
    return launch(arguments) && started(behind) && started(inFront) && activateXWindow(front);
}

bool TerminalProcess::started(const QStringList &command) {
    // The first program waits on the terminal's own start, which on a
    // loaded machine takes Terminator (Python and its plugins first) well
    // over twenty seconds.
    constexpr auto limit = std::chrono::seconds(60);
    // Our own bash counts as ready when its prompt file appears, which PROMPT_COMMAND touches
    // before the first prompt. Any other command counts as ready when a process of its base name
    // runs under the terminal; for example, "/usr/bin/vim" is looked for as "vim".
    if (command.value(0) == QStringLiteral("bash") && command.contains(QStringLiteral("--rcfile")))
        return waitUntil([&] { return prompted(); }, "the shell's prompt", limit);
    const QString program = command.value(0).section(u'/', -1);
    return waitUntil([&] { return runs(program); }, "the program to run", limit);
}

bool TerminalProcess::openGnomeTerminal(const QStringList &arguments) {
    // The client must see the environment that launch gave the server, so launch has to have run
    // first.
    QProcess client;
    client.setProcessEnvironment(m_environment);
    client.start(QStringLiteral("gnome-terminal"),
                 QStringList{QStringLiteral("--app-id"), gnomeTerminalAppID()} + arguments);
    // It ends well even where the server made nothing, and says so. It
    // waits on the server, which a loaded machine may keep a while.
    const bool ended = client.waitForFinished(30000) &&
                       client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    const QByteArray said = client.readAllStandardError();
    // A zero exit is not enough, since the client can end well without making a window; any
    // "Error" on its standard error is taken as failure and reported.
    if (!ended || said.contains("Error")) {
        ADD_FAILURE() << "gnome-terminal " << arguments.join(u' ').toStdString() << ": "
                      << said.toStdString();
        return false;
    }
    return true;
}

QStringList TerminalProcess::xWindows() const {
    const QString windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(processIdentifier())});
    // xdotool prints one window id per line; output with no ids gives an empty list.
    return windows.split(u'\n', Qt::SkipEmptyParts);
}

qint32 TerminalProcess::processIdentifier() const {
    // QProcess reports 0 while no process runs, so the lookups that use this find nothing before
    // launch.
    return qint32(m_process.processId());
}

QString TerminalProcess::history() const {
    // bash appends to this file at every prompt (history -a in PROMPT_COMMAND), so it holds the
    // commands finished by the last prompt.
    return QString::fromUtf8(readFile(m_folder.path() + QStringLiteral("/history")));
}

bool TerminalProcess::prompted() const {
    // The file appears once the shell's first PROMPT_COMMAND has run, and stays after that.
    return QFile::exists(m_folder.path() + QStringLiteral("/prompt"));
}

bool TerminalProcess::editorOpened() const {
    return QFile::exists(m_folder.path() + QStringLiteral("/editor-opened"));
}

bool TerminalProcess::runs(const QString &command) const {
    // Each process's parent, and the ones of that command name.
    QHash<qint32, qint32> parents;
    QList<qint32> named;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint32 id = entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(id));
        // The name sits between the first '(' and the last ')', because a name may itself hold
        // ')'. After ") " come the state and then the parent, so "1234 (bash) S 1200 ..." gives
        // value(1) = 1200.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        parents.insert(id, stat.mid(close + 2).split(' ').value(1).toInt());
        if (QString::fromUtf8(stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1)) ==
            command)
            named.append(id);
    }
    for (qint32 id : std::as_const(named)) {
        // Walks up at most 16 ancestors. It stops at pid 1, or at 0, which value() returns for an
        // unknown parent; it succeeds on reaching the terminal's own pid.
        for (int depth = 0; id > 1 && depth < 16; ++depth) {
            id = parents.value(id);
            if (id == processIdentifier())
                return true;
        }
    }
    return false;
}

ActiveInteractionContext TerminalProcess::context() const {
    // Fills the application name, bundle id and pid for the running terminal, one pair per kind.
    ActiveInteractionContext context;
    switch (m_kind) {
    case TerminalKind::xterm:
        context.appName = context.bundleID = QStringLiteral("XTerm");
        break;
    case TerminalKind::xfce4Terminal:
        context.appName = context.bundleID = QStringLiteral("xfce4-terminal");
        break;
    case TerminalKind::konsole:
        context.appName = QStringLiteral("Konsole");
        context.bundleID = QStringLiteral("org.kde.konsole");
        break;
    case TerminalKind::kitty:
        context.appName = context.bundleID = QStringLiteral("kitty");
        break;
    case TerminalKind::gnomeTerminal:
        context.appName = QStringLiteral("Terminal");
        context.bundleID = QStringLiteral("org.gnome.Terminal");
        break;
    case TerminalKind::terminator:
        context.appName = QStringLiteral("Terminator");
        context.bundleID = QStringLiteral("terminator");
        break;
    }
    context.processIdentifier = processIdentifier();
    return context;
}

bool TerminalProcess::writeShellSettings(BracketedPaste bracketedPaste) {
    const QString folder = m_folder.path();
    // The editor script only touches editor-opened, so a test can see that an editor was launched
    // without one running.
    QFile editor(folder + QStringLiteral("/editor"));
    if (!editor.open(QIODevice::WriteOnly) ||
        editor.write(QStringLiteral("#!/bin/sh\ntouch '%1/editor-opened'\n").arg(folder).toUtf8()) <
            0 ||
        !editor.setPermissions(editor.permissions() | QFileDevice::ExeOwner)) {
        ADD_FAILURE() << "could not write the editor in " << folder.toStdString();
        return false;
    }
    QFile rc(folder + QStringLiteral("/rc"));
    if (!rc.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "could not write the shell's settings in " << folder.toStdString();
        return false;
    }
    // Output that ends in wide characters above the prompt: Konsole's text
    // runs such a row into the next one.
    rc.write(QStringLiteral("printf '欢迎使用\\n'\n"
                            "PS1='$ '\n"
                            "HISTFILE=%1/history\n"
                            "HISTCONTROL=\n"
                            "bind 'set enable-bracketed-paste %3'\n"
                            // F12 types the half command: xdotool drops
                            // wide characters it types one after another.
                            "bind '\"\\e[24~\":\"%2\"'\n"
                            "PROMPT_COMMAND='history -a; touch %1/prompt'\n")
                 .arg(folder, halfCommand,
                      bracketedPaste == BracketedPaste::on ? QStringLiteral("on")
                                                           : QStringLiteral("off"))
                 .toUtf8());
    return true;
}

QStringList TerminalProcess::shellCommand(const QStringList &command) const {
    // A given command is used as it stands, without our rc. The default bash skips profiles, reads
    // the rc, and runs interactively (-i) so that prompts and PROMPT_COMMAND happen.
    if (!command.isEmpty())
        return command;
    return {QStringLiteral("bash"), QStringLiteral("--noprofile"), QStringLiteral("--rcfile"),
            m_folder.path() + QStringLiteral("/rc"), QStringLiteral("-i")};
}

bool TerminalProcess::launch(Window window, const QStringList &shell) {
    QStringList arguments;
    switch (m_kind) {
    case TerminalKind::xterm:
        // xterm gets UTF-8 mode (-u8). Konsole gets a process of its own that stays in the
        // foreground (--separate, --nofork), so m_process's pid is the terminal's own.
        arguments << QStringLiteral("-u8") << QStringLiteral("-e") << shell;
        break;
    case TerminalKind::xfce4Terminal:
        arguments << QStringLiteral("--disable-server") << QStringLiteral("-x") << shell;
        break;
    case TerminalKind::konsole:
        arguments << QStringLiteral("--separate") << QStringLiteral("--nofork")
                  << QStringLiteral("-e") << shell;
        break;
    case TerminalKind::kitty:
        // No settings of the user's, no window of a running kitty.
        arguments << QStringLiteral("--config") << QStringLiteral("NONE") << shell;
        break;
    case TerminalKind::gnomeTerminal:
    case TerminalKind::terminator:
        ADD_FAILURE() << "GNOME Terminal and Terminator start on their own";
        return false;
    }
    return launch(arguments, window);
}

bool TerminalProcess::launch(QStringList arguments, Window window) {
    // Qt and GTK accessibility is forced on (NO_AT_BRIDGE removed), and the platform is picked per
    // window kind. The environment is kept in m_environment for the GNOME Terminal clients that
    // openGnomeTerminal starts.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (window == Window::nativeWayland) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    } else {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("VISUAL"), m_folder.path() + QStringLiteral("/editor"));
    environment.insert(QStringLiteral("EDITOR"), m_folder.path() + QStringLiteral("/editor"));
    m_process.setProcessEnvironment(environment);
    m_environment = environment;
    // GNOME Terminal's windows come from its server, which its clients ask.
    const QString program = m_kind == TerminalKind::gnomeTerminal
                                ? QStringLiteral("/usr/libexec/gnome-terminal-server")
                                : terminalProgram(m_kind);
    // Waits up to five seconds for the process to start.
    return m_process.start(program, arguments, std::chrono::seconds(5));
}

bool TerminalProcess::activateXWindow(const QString &title) {
    const QString pid = QString::number(processIdentifier());
    QStringList search = {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), pid};
    if (!title.isEmpty())
        search << QStringLiteral("--all") << QStringLiteral("--name") << u'^' + title + u'$';
    QString window;
    if (!waitUntil(
            [&] {
                window = xdotool(search).section(u'\n', 0, 0);
                return !window.isEmpty();
            },
            "the terminal's window", std::chrono::seconds(20)))
        return false;
    // Activation is retried for up to ten seconds until it holds. With no title given, any window
    // of this process being active counts.
    return waitUntil(
        [&] {
            xdotool({QStringLiteral("windowactivate"), window});
            // Of a process with several windows, that very one.
            if (!title.isEmpty())
                return xdotool({QStringLiteral("getactivewindow")}) == window;
            return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}) ==
                   pid;
        },
        "the terminal's window to be active", std::chrono::seconds(10));
}

} // namespace tovalit::testing
