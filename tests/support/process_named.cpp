/*
 * Copies sleep under the given name into a temporary folder, makes it owner-executable and runs it
 * for 600 seconds. If any step fails, nothing starts and the pid is 0. The destructor kills it.
 */
#include "tests/support/process_named.h"

#include <QFile>
#include <QStandardPaths>

namespace tovalit::testing {

ProcessNamed::ProcessNamed(const QString &name) {
    const QString copy = m_folder.filePath(name);
    if (!m_folder.isValid() ||
        !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner))
        return;
    m_process.start(copy, {QStringLiteral("600")});
    m_process.waitForStarted();
}

ProcessNamed::~ProcessNamed() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

} // namespace tovalit::testing
