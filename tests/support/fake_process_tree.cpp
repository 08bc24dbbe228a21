/*
 * Builds a folder laid out like /proc for code under test to read. Each process gets a folder
 * named by its id, holding a stat line, an fd folder, links for its executable and open files, and
 * NUL-separated cmdline and environ files. add() must come before environment(), commandLine() or
 * opens() for the same id, because those write into a folder that add() creates with mkpath.
 * remove() deletes a process's folder, as when the process is reaped.
 */
#include "tests/support/fake_process_tree.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <gtest/gtest.h>

namespace tovalit::testing {

namespace {

// Removing first lets a link be replaced. The error_code overload ignores a missing file, while
// create_symlink throws on failure. The target need not exist.
void link(const QString &target, const QString &at) {
    std::error_code error;
    std::filesystem::remove(at.toStdString(), error);
    std::filesystem::create_symlink(target.toStdString(), at.toStdString());
}

// Every part, the last one included, is followed by a NUL. For example, {"vim", "a.txt"} becomes
// "vim\0a.txt\0". A failed ASSERT only returns from this function.
void writeNulSeparated(const QString &path, const QStringList &parts) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    for (const QString &part : parts)
        file.write(part.toUtf8() + '\0');
}

} // namespace

void FakeProcessTree::add(qint32 id, const QString &command, qint32 parent, qint32 group,
                          qint32 front, const QString &executable, qint64 terminal,
                          qint32 session) {
    const QString folder = QStringLiteral("%1/%2").arg(m_root.path()).arg(id);
    // The fd folder is made even for a process with no open files, so that opens() can link into
    // it later.
    QDir().mkpath(folder + QStringLiteral("/fd"));
    QFile stat(folder + QStringLiteral("/stat"));
    ASSERT_TRUE(stat.open(QIODevice::WriteOnly));
    // The fields follow /proc/<pid>/stat order after the state: parent, process group, session,
    // controlling terminal and the terminal's foreground group (front). A session of 0 is written
    // as the group, which makes the process its session's leader.
    stat.write(QStringLiteral("%1 (%2) S %3 %4 %5 %6 %7 4194304 0 0\n")
                   .arg(id)
                   .arg(command)
                   .arg(parent)
                   .arg(group)
                   .arg(session != 0 ? session : group)
                   .arg(terminal)
                   .arg(front)
                   .toUtf8());
    if (!executable.isEmpty())
        link(executable, folder + QStringLiteral("/exe"));
    // A command line already written, by commandLine() before this call or by an earlier add() of
    // the same id, is kept.
    if (!QFile::exists(folder + QStringLiteral("/cmdline")))
        commandLine(id, {command});
}

void FakeProcessTree::environment(qint32 id, const QStringList &variables) {
    writeNulSeparated(QStringLiteral("%1/%2/environ").arg(m_root.path()).arg(id), variables);
}

void FakeProcessTree::commandLine(qint32 id, const QStringList &arguments) {
    writeNulSeparated(QStringLiteral("%1/%2/cmdline").arg(m_root.path()).arg(id), arguments);
}

// The descriptor becomes a link named by its number under fd, pointing at file, in the same way
// /proc shows open descriptors.
void FakeProcessTree::opens(qint32 id, int descriptor, const QString &file) {
    link(file, QStringLiteral("%1/%2/fd/%3").arg(m_root.path()).arg(id).arg(descriptor));
}

void FakeProcessTree::remove(qint32 id) {
    QDir(QStringLiteral("%1/%2").arg(m_root.path()).arg(id)).removeRecursively();
}

PseudoTerminals
FakeProcessTree::terminals(PseudoTerminals::FrontSessionAsker frontSession,
                           PseudoTerminals::FrontPaneAsker frontPane,
                           PseudoTerminals::FocusedTerminalAsker focusedTerminal) const {
    // The three askers are moved in as given, including default-constructed ones.
    return PseudoTerminals(m_root.path(), std::move(frontSession), std::move(frontPane),
                           std::move(focusedTerminal));
}

} // namespace tovalit::testing
