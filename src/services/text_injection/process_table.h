#pragma once

#include "services/text_injection/terminal_programs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovalit {

// How far a process has got, as the process table says.
struct ProcessProgress {
    // Held by a signal or a debugger: it handles nothing until let go.
    bool stopped = false;
    // How often its main thread went to wait for something (its event
    // loop among others) since it started.
    qint64 waits = 0;

    bool operator==(const ProcessProgress &) const = default;
};

// One look at the process table (/proc, or a tree of that shape for the
// tests): who runs where, as each process's stat line says.
class ProcessTable {
public:
    struct Entry {
        qint32 id = 0;
        qint32 parent = 0;
        qint32 group = 0;
        qint32 session = 0;
        // Its controlling terminal's device number; 0 for none.
        qint64 terminal = 0;
        // The process group in front on that terminal.
        qint32 terminalGroup = -1;
        // Ended, not yet collected by its parent.
        bool ended = false;
        QString command;
    };

    static ProcessTable read(const QString &processRoot);
    // Whether the process holds the controlling side of a pseudo-terminal
    // open: a terminal, or a program that runs one of its own (an
    // editor's terminal window). False where its files cannot be seen (a
    // process of another user).
    static bool holdsPseudoTerminal(const QString &processRoot, qint32 processID);
    // Nothing for a process that ended, or one the table does not show.
    static std::optional<ProcessProgress> progressOf(const QString &processRoot, qint32 processID);

    std::optional<Entry> entry(qint32 processID) const;
    bool holdsPseudoTerminal(qint32 processID) const {
        return holdsPseudoTerminal(m_processRoot, processID);
    }
    QList<qint32> childrenOf(qint32 processID) const { return m_children.value(processID); }
    // The running members of a process group, its leader first.
    QList<qint32> groupMembers(qint32 group) const;
    // What the process runs: its names and its command line, each as far
    // as it can be read.
    RunningProgram program(qint32 processID) const;
    // Its environment as it was started, which a shell's own `export` does
    // not change.
    QHash<QByteArray, QByteArray> environmentOf(qint32 processID) const;

private:
    QString m_processRoot;
    QHash<qint32, Entry> m_processes;
    QHash<qint32, QList<qint32>> m_children;
};

} // namespace tovalit
