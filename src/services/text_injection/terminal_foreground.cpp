#include "services/text_injection/terminal_foreground.h"

#include "platform/linux/konsole_sessions.h"
#include "platform/linux/tmux_panes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace tovalit {

namespace {

// Programs that read keys, never text: a paste there is a run of commands
// (less's `v` opens the user's file in an editor, `!` runs a shell).
const QStringList &viewers() {
    static const QStringList names = {
        QStringLiteral("less"), QStringLiteral("more"),  QStringLiteral("most"),
        QStringLiteral("pg"),   QStringLiteral("pager"), QStringLiteral("man"),
        QStringLiteral("top"),  QStringLiteral("htop"),  QStringLiteral("btop"),
        QStringLiteral("atop"), QStringLiteral("watch"),
    };
    return names;
}

// Editors, where a line break is a new line and nothing runs.
const QStringList &editors() {
    static const QStringList names = {
        QStringLiteral("vim"),   QStringLiteral("vi"),     QStringLiteral("nvim"),
        QStringLiteral("view"),  QStringLiteral("nano"),   QStringLiteral("emacs"),
        QStringLiteral("micro"), QStringLiteral("kak"),    QStringLiteral("hx"),
        QStringLiteral("joe"),   QStringLiteral("mcedit"),
    };
    return names;
}

// "vim.basic" is vim, as Debian's alternatives name it.
QString programOf(const QString &name) {
    return name.section(u'.', 0, 0);
}

bool anyNamed(const QStringList &programs, const QStringList &names) {
    for (const QString &program : programs) {
        if (names.contains(programOf(program)))
            return true;
    }
    return false;
}

struct ProcessEntry {
    qint32 id = 0;
    qint32 parent = 0;
    qint32 group = 0;
    qint32 session = 0;
    qint64 terminal = 0;
    qint32 terminalGroup = -1;
    QString command;
};

// "pid (comm) state ppid pgrp session tty_nr tpgid …"; the command name
// may hold blanks and parentheses, so it ends at the last ")".
std::optional<ProcessEntry> parseStat(const QByteArray &stat) {
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    ProcessEntry entry;
    bool ok = false;
    entry.id = stat.left(open).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    entry.command = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // state ppid pgrp session tty_nr tpgid
    if (fields.size() < 6)
        return std::nullopt;
    entry.parent = fields[1].toInt();
    entry.group = fields[2].toInt();
    entry.session = fields[3].toInt();
    entry.terminal = fields[4].toLongLong();
    entry.terminalGroup = fields[5].toInt();
    return entry;
}

struct ProcessTable {
    QHash<qint32, ProcessEntry> processes;
    QHash<qint32, QList<qint32>> children;
};

ProcessTable readProcessTable(const QString &processRoot) {
    ProcessTable table;
    const QDir root(processRoot);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        name.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(root.filePath(name) + QStringLiteral("/stat"));
        // A process may end between the listing and the read.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<ProcessEntry> entry = parseStat(stat.readAll())) {
            table.processes.insert(entry->id, *entry);
            table.children[entry->parent].append(entry->id);
        }
    }
    return table;
}

// One pseudo-terminal a terminal's descendants run on.
struct PseudoTerminal {
    // Who is in front on it.
    qint32 frontGroup = -1;
    // Its session leader, and what the terminal started on it directly:
    // the processes that got the terminal's environment for the window.
    QList<qint32> shells;
};

QHash<qint64, PseudoTerminal> pseudoTerminalsBelow(const ProcessTable &table,
                                                   qint32 terminalProcessID) {
    QHash<qint64, PseudoTerminal> terminals;
    QList<qint32> pending = table.children.value(terminalProcessID);
    QSet<qint32> seen;
    while (!pending.isEmpty()) {
        const qint32 id = pending.takeFirst();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const ProcessEntry entry = table.processes.value(id);
        if (entry.terminal != 0 && entry.terminalGroup > 0) {
            PseudoTerminal &terminal = terminals[entry.terminal];
            terminal.frontGroup = entry.terminalGroup;
            if (entry.id == entry.session || entry.parent == terminalProcessID)
                terminal.shells.append(entry.id);
        }
        pending.append(table.children.value(id));
    }
    return terminals;
}

// The process's environment as it was started, which a shell's own
// `export` does not change.
QHash<QByteArray, QByteArray> environmentOf(const QString &processRoot, qint32 processID) {
    QHash<QByteArray, QByteArray> variables;
    QFile environment(processRoot + QStringLiteral("/%1/environ").arg(processID));
    if (!environment.open(QIODevice::ReadOnly))
        return variables;
    for (const QByteArray &variable : environment.readAll().split('\0')) {
        const qsizetype equals = variable.indexOf('=');
        if (equals > 0)
            variables.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return variables;
}

// The X window a terminal put into the process's environment at its
// start (decimal, as every terminal writes it).
std::optional<quint32> windowOf(const QString &processRoot, qint32 processID) {
    bool ok = false;
    const quint32 window =
        environmentOf(processRoot, processID).value(QByteArrayLiteral("WINDOWID")).toUInt(&ok);
    return ok && window != 0 ? std::optional(window) : std::nullopt;
}

// Those whose shell was started in the window.
QHash<qint64, PseudoTerminal> inWindow(const QHash<qint64, PseudoTerminal> &terminals,
                                       quint32 window, const QString &processRoot) {
    QHash<qint64, PseudoTerminal> shown;
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        for (const qint32 shell : terminal->shells) {
            if (windowOf(processRoot, shell) == window) {
                shown.insert(terminal.key(), terminal.value());
                break;
            }
        }
    }
    return shown;
}

// A Konsole tab: where its shell was told it runs.
struct KonsoleTab {
    QByteArray service;
    QByteArray window;
    QByteArray session;
};

std::optional<KonsoleTab> konsoleTabOf(const PseudoTerminal &terminal, const QString &processRoot) {
    for (const qint32 shell : terminal.shells) {
        const QHash<QByteArray, QByteArray> environment = environmentOf(processRoot, shell);
        KonsoleTab tab{environment.value(QByteArrayLiteral("KONSOLE_DBUS_SERVICE")),
                       environment.value(QByteArrayLiteral("KONSOLE_DBUS_WINDOW")),
                       environment.value(QByteArrayLiteral("KONSOLE_DBUS_SESSION"))};
        if (!tab.service.isEmpty() && !tab.window.isEmpty() && !tab.session.isEmpty())
            return tab;
    }
    return std::nullopt;
}

// Of tabs all in one Konsole window, the one Konsole says is in front.
// Anything else (a tab of another window, a shell no tab of Konsole's)
// leaves them as they are.
QHash<qint64, PseudoTerminal> inFrontTab(const QHash<qint64, PseudoTerminal> &terminals,
                                         const QString &processRoot,
                                         const PseudoTerminals::FrontSessionAsker &frontSession) {
    if (!frontSession)
        return terminals;
    QHash<qint64, KonsoleTab> tabs;
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        const std::optional<KonsoleTab> tab = konsoleTabOf(terminal.value(), processRoot);
        if (!tab)
            return terminals;
        tabs.insert(terminal.key(), *tab);
    }
    const KonsoleTab &first = tabs.begin().value();
    for (const KonsoleTab &tab : std::as_const(tabs)) {
        if (tab.service != first.service || tab.window != first.window)
            return terminals;
    }
    const std::optional<int> inFront =
        frontSession(QString::fromUtf8(first.service), QString::fromUtf8(first.window));
    if (!inFront)
        return terminals;
    const QByteArray session = QByteArrayLiteral("/Sessions/") + QByteArray::number(*inFront);
    QHash<qint64, PseudoTerminal> shown;
    for (auto tab = tabs.begin(); tab != tabs.end(); ++tab) {
        if (tab->session == session)
            shown.insert(tab.key(), terminals.value(tab.key()));
    }
    return shown;
}

QString linkTarget(const QString &path) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(std::filesystem::path(path.toStdString()), error);
    return error ? QString() : QString::fromStdString(target.string());
}

// The group's processes by their names, its leader first.
TerminalForeground foregroundGroup(const ProcessTable &table, qint32 group,
                                   const QString &processRoot) {
    QList<qint32> members;
    for (const ProcessEntry &entry : std::as_const(table.processes)) {
        if (entry.group == group)
            members.append(entry.id);
    }
    std::sort(members.begin(), members.end(), [group](qint32 a, qint32 b) {
        return (a == group) != (b == group) ? a == group : a < b;
    });
    TerminalForeground foreground;
    for (const qint32 id : std::as_const(members)) {
        foreground.programs.append(table.processes.value(id).command);
        const QString executable =
            linkTarget(processRoot + QStringLiteral("/%1/exe").arg(id)).section(u'/', -1);
        if (!executable.isEmpty() && !foreground.programs.contains(executable))
            foreground.programs.append(executable);
    }
    return foreground;
}

// The tmux client among the group's processes, by its executable or its
// process title ("tmux: client").
std::optional<qint32> multiplexerClient(const ProcessTable &table, qint32 group,
                                        const QString &processRoot) {
    for (const ProcessEntry &entry : std::as_const(table.processes)) {
        if (entry.group != group)
            continue;
        const QString executable =
            linkTarget(processRoot + QStringLiteral("/%1/exe").arg(entry.id)).section(u'/', -1);
        if (executable == QStringLiteral("tmux") ||
            entry.command.startsWith(QStringLiteral("tmux")))
            return entry.id;
    }
    return std::nullopt;
}

// What runs in front in the pane the multiplexer shows: it gets what the
// terminal is given. Nothing when the multiplexer does not say.
std::optional<TerminalForeground> inFrontPane(const ProcessTable &table, qint32 group,
                                              const QString &processRoot,
                                              const PseudoTerminals::FrontPaneAsker &frontPane) {
    if (!frontPane)
        return std::nullopt;
    const std::optional<qint32> client = multiplexerClient(table, group, processRoot);
    if (!client)
        return std::nullopt;
    const std::optional<qint32> pane = frontPane(*client);
    if (!pane || !table.processes.contains(*pane))
        return std::nullopt;
    const qint32 paneGroup = table.processes.value(*pane).terminalGroup;
    if (paneGroup <= 0)
        return std::nullopt;
    return foregroundGroup(table, paneGroup, processRoot);
}

} // namespace

QString TerminalForeground::viewer() const {
    for (const QString &program : programs) {
        if (viewers().contains(programOf(program)) && program != QStringLiteral("pager"))
            return program;
    }
    // Only the alternatives' name: say so rather than nothing.
    return anyNamed(programs, viewers()) ? QStringLiteral("pager") : QString();
}

bool TerminalForeground::takesLineBreaksAsText() const {
    return !programs.isEmpty() && anyNamed(programs, editors()) && viewer().isEmpty() &&
           !toldByStartWindow;
}

PseudoTerminals::PseudoTerminals()
    : PseudoTerminals(QStringLiteral("/proc"), konsoleCurrentSession, tmuxPaneInFront) {}

PseudoTerminals::PseudoTerminals(QString processRoot, FrontSessionAsker frontSession,
                                 FrontPaneAsker frontPane)
    : m_processRoot(std::move(processRoot))
    , m_frontSession(std::move(frontSession))
    , m_frontPane(std::move(frontPane)) {}

bool PseudoTerminals::holdsPseudoTerminal(qint32 processID) const {
    if (processID <= 0)
        return false;
    const QDir descriptors(m_processRoot + QStringLiteral("/%1/fd").arg(processID));
    for (const QString &descriptor :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(descriptors.filePath(descriptor));
        if (target == QStringLiteral("/dev/ptmx") || target == QStringLiteral("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

std::optional<TerminalForeground>
PseudoTerminals::foreground(qint32 terminalProcessID, std::optional<quint32> frontWindow) const {
    if (terminalProcessID <= 0)
        return std::nullopt;
    const ProcessTable table = readProcessTable(m_processRoot);
    QHash<qint64, PseudoTerminal> terminals = pseudoTerminalsBelow(table, terminalProcessID);
    const bool several = terminals.size() > 1;
    if (several && frontWindow)
        terminals = inWindow(terminals, *frontWindow, m_processRoot);
    if (terminals.size() > 1)
        terminals = inFrontTab(terminals, m_processRoot, m_frontSession);
    if (terminals.size() != 1)
        return std::nullopt;
    const qint32 group = terminals.begin()->frontGroup;
    const std::optional<TerminalForeground> pane =
        inFrontPane(table, group, m_processRoot, m_frontPane);
    TerminalForeground front = pane ? *pane : foregroundGroup(table, group, m_processRoot);
    front.toldByStartWindow = several;
    return front;
}

} // namespace tovalit
