#pragma once

#include "services/text_injection/terminal_foreground.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tovalit::testing {

// A process table of /proc's shape in a folder of its own: each process's
// stat line, its executable and its open files as links, its environment
// and command line.
class FakeProcessTree {
public:
    // On the pseudo-terminal 34816 (/dev/pts/0) unless told otherwise; the
    // leader of its session unless that is another's. Its command line is
    // its command name alone unless told otherwise.
    void add(qint32 id, const QString &command, qint32 parent, qint32 group, qint32 front,
             const QString &executable = {}, qint64 terminal = 34816, qint32 session = 0);
    // Its environment at its start: "NAME=value" each.
    void environment(qint32 id, const QStringList &variables);
    void commandLine(qint32 id, const QStringList &arguments);
    void opens(qint32 id, int descriptor, const QString &file);
    // The process ended and was collected.
    void remove(qint32 id);

    QString root() const { return m_root.path(); }
    PseudoTerminals terminals(PseudoTerminals::FrontSessionAsker frontSession = {},
                              PseudoTerminals::FrontPaneAsker frontPane = {},
                              PseudoTerminals::FocusedTerminalAsker focusedTerminal = {}) const;

private:
    QTemporaryDir m_root;
};

} // namespace tovalit::testing
