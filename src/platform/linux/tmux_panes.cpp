/*
 * Finds the shell of the pane a tmux client shows by reading the client's /proc entries (its
 * terminal on fd 0, its executable, environment and command line), then running `tmux
 * display-message` against the same server. The helpers split /proc files on NUL, pick the socket
 * options out of the command line, and look up one environment variable; the tmux run is bounded
 * by `answerWithin`.
 */
#include "platform/linux/tmux_panes.h"

#include "support/gui_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace tovalit {

namespace {

// An unreadable file gives an empty list; a trailing NUL, as /proc files have, leaves an empty
// last entry.
QList<QByteArray> nulSeparated(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\0');
}

// The options that choose the server's socket, as the client was started
// with them ("-L name", "-Lname", "-S path"); tmux's options stand before
// its command.
QStringList socketOptions(const QList<QByteArray> &commandLine) {
    // These options take the next argument as their value, which must be skipped rather than read
    // as the command.
    static const QStringList takeValue = {QStringLiteral("-c"), QStringLiteral("-f"),
                                          QStringLiteral("-L"), QStringLiteral("-S"),
                                          QStringLiteral("-T")};
    QStringList options;
    // Index 0 is the program itself. Example: "tmux -L work attach" gives "-L" and "work", then
    // stops at "attach".
    for (qsizetype index = 1; index < commandLine.size(); ++index) {
        const QString argument = QString::fromLocal8Bit(commandLine[index]);
        if (!argument.startsWith(u'-') || argument == QStringLiteral("--"))
            break;
        const QString option = argument.left(2);
        const bool socket = option == QStringLiteral("-L") || option == QStringLiteral("-S");
        if (argument.size() > 2) {
            if (socket)
                options << option << argument.mid(2);
            continue;
        }
        // A value-taking option at the very end has no value to take, and the loop ends.
        if (!takeValue.contains(option) || index + 1 >= commandLine.size())
            continue;
        ++index;
        if (socket)
            options << option << QString::fromLocal8Bit(commandLine[index]);
    }
    return options;
}

std::optional<QByteArray> variable(const QList<QByteArray> &environment, const QByteArray &name) {
    // The '=' keeps a longer name such as "TMUX_TMPDIRX" from matching.
    const QByteArray prefix = QByteArray(name).append('=');
    for (const QByteArray &entry : environment) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

std::optional<qint32> tmuxPaneInFront(qint32 clientProcessID, int answerWithin) {
    Q_ASSERT(!isGuiThread());
    if (clientProcessID <= 0)
        return std::nullopt;
    const QString process = QStringLiteral("/proc/%1").arg(clientProcessID);
    // A client is known to its server by its terminal.
    static const QRegularExpression terminalDevice(QStringLiteral("^/dev/(pts/[0-9]+|tty[0-9]+)$"));
    // Empty when the link is unreadable, so the check below fails too.
    const QString terminal = QFileInfo(process + QStringLiteral("/fd/0")).symLinkTarget();
    if (!terminalDevice.match(terminal).hasMatch())
        return std::nullopt;
    QString program = QFileInfo(process + QStringLiteral("/exe")).symLinkTarget();
    // Otherwise the tmux found on the PATH is run.
    if (QFileInfo(program).fileName() != QStringLiteral("tmux"))
        program = QStringLiteral("tmux");

    // The server is found as the client found it; a tmux this application
    // runs in must not be taken for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TMUX"));
    environment.remove(QStringLiteral("TMUX_TMPDIR"));
    // Without TMUX_TMPDIR in the client's environment, the variable stays removed and tmux uses
    // its default folder.
    const QList<QByteArray> clientEnvironment = nulSeparated(process + QStringLiteral("/environ"));
    if (const std::optional<QByteArray> folder =
            variable(clientEnvironment, QByteArrayLiteral("TMUX_TMPDIR")))
        environment.insert(QStringLiteral("TMUX_TMPDIR"), QString::fromLocal8Bit(*folder));

    QProcess tmux;
    tmux.setProcessEnvironment(environment);
    tmux.setStandardInputFile(QProcess::nullDevice());
    tmux.start(program, socketOptions(nulSeparated(process + QStringLiteral("/cmdline")))
                            << QStringLiteral("display-message") << QStringLiteral("-p")
                            << QStringLiteral("-c") << terminal << QStringLiteral("#{pane_pid}"));
    // On timeout the process is killed and waited for briefly, so it is reaped before `tmux` goes
    // out of scope.
    if (!tmux.waitForFinished(answerWithin)) {
        tmux.kill();
        tmux.waitForFinished(1000);
        return std::nullopt;
    }
    if (tmux.exitStatus() != QProcess::NormalExit || tmux.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    // Output such as "1234\n" trims to 1234; anything that is not a number fails.
    const qint32 pane = tmux.readAllStandardOutput().trimmed().toInt(&ok);
    return ok && pane > 0 ? std::optional(pane) : std::nullopt;
}

} // namespace tovalit
