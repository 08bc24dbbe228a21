/*
 * Reads a process table laid out as /proc into memory. `read` lists the numeric folders, parses
 * each stat line into an `Entry`, and indexes the entries by id and by parent. The static helpers
 * look at one process's files directly, without a table: its descriptor links for a
 * pseudo-terminal master, and its status for state and voluntary context switches. `program` and
 * `environmentOf` read exe, cmdline and environ under the stored root when they are called. They
 * can therefore see a process as it is later than its stat line, or find it gone, in which case
 * they return what could be read.
 */
#include "services/text_injection/process_table.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tovalit {

namespace {

// "pid (comm) state ppid pgrp session tty_nr tpgid …"; the command name
// may hold blanks and parentheses, so it ends at the last ")".
std::optional<ProcessTable::Entry> parseStat(const QByteArray &stat) {
    // For "12 (a) b) S 1 …" the first "(" is at 3 and the last ")" at 8, so the command is "a) b".
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    // With no ")", `close` is -1 and so below `open`.
    if (open < 0 || close < open)
        return std::nullopt;
    ProcessTable::Entry entry;
    bool ok = false;
    entry.id = stat.left(open).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    entry.command = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    // `simplified` collapses runs of blanks, so each field after the command comes out as one part
    // of the split.
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // state ppid pgrp session tty_nr tpgid
    if (fields.size() < 6)
        return std::nullopt;
    // Z is a zombie and X is dead; both count as ended.
    entry.ended = fields[0] == "Z" || fields[0] == "X";
    // These conversions are unchecked: a field that is not a number gives 0.
    entry.parent = fields[1].toInt();
    entry.group = fields[2].toInt();
    entry.session = fields[3].toInt();
    entry.terminal = fields[4].toLongLong();
    entry.terminalGroup = fields[5].toInt();
    return entry;
}

QString linkTarget(const QString &path) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(std::filesystem::path(path.toStdString()), error);
    // A failed read, such as a path that is not a link or a denied access, gives an empty string.
    return error ? QString() : QString::fromStdString(target.string());
}

QList<QByteArray> nulSeparated(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // cmdline and environ end each part with a NUL, so "a\0b\0" splits into "a", "b", "". Only the
    // trailing empty parts are removed; an empty argument in the middle stays.
    QList<QByteArray> parts = file.readAll().split('\0');
    while (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    return parts;
}

} // namespace

ProcessTable ProcessTable::read(const QString &processRoot) {
    ProcessTable table;
    table.m_processRoot = processRoot;
    const QDir root(processRoot);
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        name.toInt(&numeric);
        // Entries of the root that are not process ids are skipped.
        if (!numeric)
            continue;
        QFile stat(root.filePath(name) + QStringLiteral("/stat"));
        // A process may end between the listing and the read.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<Entry> entry = parseStat(stat.readAll())) {
            table.m_processes.insert(entry->id, *entry);
            // A child is listed under its parent id even when the parent itself was not read.
            table.m_children[entry->parent].append(entry->id);
        }
    }
    return table;
}

bool ProcessTable::holdsPseudoTerminal(const QString &processRoot, qint32 processID) {
    if (processID <= 0)
        return false;
    // The fd folder of another user's process cannot be listed, so the loop sees nothing and the
    // result is false.
    const QDir descriptors(processRoot + QStringLiteral("/%1/fd").arg(processID));
    for (const QString &descriptor :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(descriptors.filePath(descriptor));
        // These are the two paths of the pseudo-terminal multiplexer device.
        if (target == QStringLiteral("/dev/ptmx") || target == QStringLiteral("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

std::optional<ProcessProgress> ProcessTable::progressOf(const QString &processRoot,
                                                        qint32 processID) {
    // The process's own main thread, not its whole group: the thread that
    // handles its window's events is the one that pastes.
    QFile status(processRoot + QStringLiteral("/%1/status").arg(processID));
    // A status that cannot be opened means the process ended or cannot be seen.
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<QByteArray> state;
    std::optional<qint64> waits;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "State")
            state = value.left(1);
        else if (name == "voluntary_ctxt_switches")
            waits = value.toLongLong();
    }
    // A status without either line, or with an ended state, gives nothing.
    if (!state || !waits || *state == "Z" || *state == "X")
        return std::nullopt;
    // "T" stopped by a signal, "t" by a debugger.
    return ProcessProgress{*state == "T" || *state == "t", *waits};
}

std::optional<ProcessTable::Entry> ProcessTable::entry(qint32 processID) const {
    const auto found = m_processes.constFind(processID);
    if (found == m_processes.constEnd())
        return std::nullopt;
    return *found;
}

QList<qint32> ProcessTable::groupMembers(qint32 group) const {
    QList<qint32> members;
    for (const Entry &entry : m_processes) {
        if (entry.group == group && !entry.ended)
            members.append(entry.id);
    }
    // The leader sorts first and the rest ascend: members 52, 40, 41 of group 40 come out as 40,
    // 41, 52. The leader is first only if it is itself listed and has not ended.
    std::sort(members.begin(), members.end(), [group](qint32 a, qint32 b) {
        return (a == group) != (b == group) ? a == group : a < b;
    });
    return members;
}

RunningProgram ProcessTable::program(qint32 processID) const {
    RunningProgram program;
    // An id the table lacks gives a default `Entry`, so its command is empty.
    program.command = m_processes.value(processID).command;
    const QString folder = m_processRoot + QStringLiteral("/%1").arg(processID);
    // Only the last path part is kept; an unreadable link gives an empty name.
    QString executable = linkTarget(folder + QStringLiteral("/exe")).section(u'/', -1);
    // A program updated while it runs still is the program it was.
    executable.remove(QStringLiteral(" (deleted)"));
    program.executable = executable;
    for (const QByteArray &argument : nulSeparated(folder + QStringLiteral("/cmdline")))
        program.commandLine.append(QString::fromLocal8Bit(argument));
    return program;
}

QHash<QByteArray, QByteArray> ProcessTable::environmentOf(qint32 processID) const {
    QHash<QByteArray, QByteArray> variables;
    const QString path = m_processRoot + QStringLiteral("/%1/environ").arg(processID);
    for (const QByteArray &variable : nulSeparated(path)) {
        const qsizetype equals = variable.indexOf('=');
        // Entries without "=", or starting with it, are skipped; a repeated name keeps its last
        // value.
        if (equals > 0)
            variables.insert(variable.left(equals), variable.mid(equals + 1));
    }
    return variables;
}

} // namespace tovalit
