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
    }
    return {};
}

std::string terminalTestName(TerminalKind kind) {
    return terminalProgram(kind).replace(u'-', u'_').toStdString();
}

std::unique_ptr<TerminalProcess> TerminalProcess::start(TerminalKind kind, Window window,
                                                        const QStringList &command,
                                                        BracketedPaste bracketedPaste) {
    std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
    terminal->m_kind = kind;
    if (!terminal->writeShellSettings(bracketedPaste))
        return nullptr;
    if (!terminal->launch(window, terminal->shellCommand(command)))
        return nullptr;
    if (window == Window::x11 && !terminal->activateXWindow())
        return nullptr;
    return terminal;
}

std::unique_ptr<TerminalProcess> TerminalProcess::startInTwoWindows(const QStringList &inFront) {
    std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
    terminal->m_kind = TerminalKind::xfce4Terminal;
    if (!terminal->writeShellSettings(BracketedPaste::on))
        return nullptr;
    // -x takes the rest of the line: the first window's command goes as
    // one string, quoted for the terminal to split. Fixed titles find the
    // windows.
    QStringList quoted;
    for (const QString &argument : terminal->shellCommand({}))
        quoted.append(u'\'' + argument + u'\'');
    const QString front = QStringLiteral("in-front");
    const QStringList arguments = QStringList{QStringLiteral("--disable-server"),
                                              QStringLiteral("--title=behind"),
                                              QStringLiteral("--dynamic-title-mode=none"),
                                              QStringLiteral("--command=") + quoted.join(u' '),
                                              QStringLiteral("--window"),
                                              QStringLiteral("--title=") + front,
                                              QStringLiteral("--dynamic-title-mode=none"),
                                              QStringLiteral("-x")} +
                                  inFront;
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
                                                                 const QStringList &inFront) {
    if (kind == TerminalKind::gnomeTerminal) {
        std::unique_ptr<TerminalProcess> terminal(new TerminalProcess);
        terminal->m_kind = kind;
        if (!terminal->writeShellSettings(BracketedPaste::on) ||
            !terminal->startGnomeTerminalTabs(inFront))
            return nullptr;
        return terminal;
    }
    std::unique_ptr<TerminalProcess> terminal = start(TerminalKind::konsole, Window::x11, inFront);
    if (!terminal || !terminal->startKonsoleTabs(inFront))
        return nullptr;
    return terminal;
}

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
    const QString program = inFront.value(0);
    if (!frontTabRuns(program))
        return false;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+t")});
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
    return QStringLiteral("org.example.TerminalTest%1").arg(QCoreApplication::applicationPid());
}

} // namespace

bool TerminalProcess::startGnomeTerminalTabs(const QStringList &inFront) {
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
    // A client opens each window and tab as a user's launcher does; the
    // second tab opens in the window the first made, and is in front.
    if (!openGnomeTerminal(QStringLiteral("--window"), shellCommand({})) ||
        !waitUntil([&] { return prompted(); }, "the first tab's shell", std::chrono::seconds(20)) ||
        !openGnomeTerminal(QStringLiteral("--tab"), inFront) ||
        !waitUntil([&] { return runs(inFront.value(0)); }, "the second tab's program",
                   std::chrono::seconds(20)))
        return false;
    return activateXWindow();
}

bool TerminalProcess::openGnomeTerminal(const QString &where, const QStringList &command) {
    QProcess client;
    client.setProcessEnvironment(m_environment);
    client.start(QStringLiteral("gnome-terminal"),
                 QStringList{QStringLiteral("--app-id"), gnomeTerminalAppID(), where,
                             QStringLiteral("--")} +
                     command);
    // It ends well even where the server made nothing, and says so.
    const bool ended = client.waitForFinished(10000) &&
                       client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    const QByteArray said = client.readAllStandardError();
    if (!ended || said.contains("Error")) {
        ADD_FAILURE() << "gnome-terminal " << where.toStdString() << ": " << said.toStdString();
        return false;
    }
    return true;
}

QStringList TerminalProcess::xWindows() const {
    const QString windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(processIdentifier())});
    return windows.split(u'\n', Qt::SkipEmptyParts);
}

qint32 TerminalProcess::processIdentifier() const {
    return qint32(m_process.processId());
}

QString TerminalProcess::history() const {
    return QString::fromUtf8(readFile(m_folder.path() + QStringLiteral("/history")));
}

bool TerminalProcess::prompted() const {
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
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        parents.insert(id, stat.mid(close + 2).split(' ').value(1).toInt());
        if (QString::fromUtf8(stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1)) ==
            command)
            named.append(id);
    }
    for (qint32 id : std::as_const(named)) {
        for (int depth = 0; id > 1 && depth < 16; ++depth) {
            id = parents.value(id);
            if (id == processIdentifier())
                return true;
        }
    }
    return false;
}

ActiveInteractionContext TerminalProcess::context() const {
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
    }
    context.processIdentifier = processIdentifier();
    return context;
}

bool TerminalProcess::writeShellSettings(BracketedPaste bracketedPaste) {
    const QString folder = m_folder.path();
    QFile editor(folder + QStringLiteral("/editor"));
    if (!editor.open(QIODevice::WriteOnly) ||
        editor.write(QStringLiteral("#!/bin/sh\ntouch '%1/editor-opened'\n").arg(folder).toUtf8()) < 0 ||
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
    if (!command.isEmpty())
        return command;
    return {QStringLiteral("bash"), QStringLiteral("--noprofile"), QStringLiteral("--rcfile"),
            m_folder.path() + QStringLiteral("/rc"), QStringLiteral("-i")};
}

bool TerminalProcess::launch(Window window, const QStringList &shell) {
    QStringList arguments;
    switch (m_kind) {
    case TerminalKind::xterm:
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
        ADD_FAILURE() << "GNOME Terminal starts in tabs only";
        return false;
    }
    return launch(arguments, window);
}

bool TerminalProcess::launch(QStringList arguments, Window window) {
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
