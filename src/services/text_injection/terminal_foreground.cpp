#include "services/text_injection/terminal_foreground.h"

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
        QStringLiteral("vim"),   QStringLiteral("vi"),   QStringLiteral("nvim"),
        QStringLiteral("view"),  QStringLiteral("nano"), QStringLiteral("emacs"),
        QStringLiteral("micro"), QStringLiteral("kak"),  QStringLiteral("hx"),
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
    entry.terminal = fields[4].toLongLong();
    entry.terminalGroup = fields[5].toInt();
    return entry;
}

QString linkTarget(const QString &path) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(std::filesystem::path(path.toStdString()), error);
    return error ? QString() : QString::fromStdString(target.string());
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
    return !programs.isEmpty() && anyNamed(programs, editors()) && viewer().isEmpty();
}

PseudoTerminals::PseudoTerminals()
    : PseudoTerminals(QStringLiteral("/proc")) {}

PseudoTerminals::PseudoTerminals(QString processRoot)
    : m_processRoot(std::move(processRoot)) {}

bool PseudoTerminals::holdsPseudoTerminal(qint32 processID) const {
    if (processID <= 0)
        return false;
    const QDir descriptors(m_processRoot + QStringLiteral("/%1/fd").arg(processID));
    for (const QString &descriptor : descriptors.entryList(QDir::AllEntries | QDir::System |
                                                           QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(descriptors.filePath(descriptor));
        if (target == QStringLiteral("/dev/ptmx") || target == QStringLiteral("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

std::optional<TerminalForeground> PseudoTerminals::foreground(qint32 terminalProcessID) const {
    if (terminalProcessID <= 0)
        return std::nullopt;
    QHash<qint32, ProcessEntry> processes;
    QHash<qint32, QList<qint32>> children;
    const QDir root(m_processRoot);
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
            processes.insert(entry->id, *entry);
            children[entry->parent].append(entry->id);
        }
    }

    // The terminals its descendants run on, and who is in front on each.
    QHash<qint64, qint32> frontGroups;
    QList<qint32> pending = children.value(terminalProcessID);
    QSet<qint32> seen;
    while (!pending.isEmpty()) {
        const qint32 id = pending.takeFirst();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const ProcessEntry &entry = processes[id];
        if (entry.terminal != 0 && entry.terminalGroup > 0)
            frontGroups.insert(entry.terminal, entry.terminalGroup);
        pending.append(children.value(id));
    }
    if (frontGroups.size() != 1)
        return std::nullopt;

    const qint32 group = frontGroups.begin().value();
    QList<qint32> members;
    for (const ProcessEntry &entry : std::as_const(processes)) {
        if (entry.group == group)
            members.append(entry.id);
    }
    std::sort(members.begin(), members.end(),
              [group](qint32 a, qint32 b) { return (a == group) != (b == group) ? a == group : a < b; });
    TerminalForeground foreground;
    for (const qint32 id : std::as_const(members)) {
        foreground.programs.append(processes[id].command);
        const QString executable =
            linkTarget(m_processRoot + QStringLiteral("/%1/exe").arg(id)).section(u'/', -1);
        if (!executable.isEmpty() && !foreground.programs.contains(executable))
            foreground.programs.append(executable);
    }
    return foreground;
}

} // namespace tovalit
