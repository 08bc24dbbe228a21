/*
 * Runs a desktop program for a test in a process group of its own, so that it and whatever it
 * starts can be ended together. The constructor discards standard output, sends error output to a
 * temporary file (or discards it if that file cannot be opened), and has the child make itself the
 * leader of a new group. start() records the child's id, which is then also the group's id. The
 * destructor stops the program and the group first, then copies the saved error output to the
 * test's stderr, so everything the group wrote is in by then.
 */
#include "tests/support/desktop_program_process.h"

#include <QFile>

#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace tovalit::testing {

namespace {

constexpr int stopGraceMilliseconds = 5000;

} // namespace

DesktopProgramProcess::DesktopProgramProcess() {
    m_process.setStandardOutputFile(QProcess::nullDevice());
    if (m_errors.open())
        m_process.setStandardErrorFile(m_errors.fileName());
    else
        m_process.setStandardErrorFile(QProcess::nullDevice());
    // Runs in the child between fork and exec; setpgid(0, 0) makes a group whose id equals the
    // child's pid.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

DesktopProgramProcess::~DesktopProgramProcess() {
    stop();
    copyErrorsToTestOutput();
}

void DesktopProgramProcess::setProcessEnvironment(const QProcessEnvironment &environment) {
    m_process.setProcessEnvironment(environment);
}

bool DesktopProgramProcess::start(const QString &program, const QStringList &arguments,
                                  std::chrono::milliseconds limit) {
    m_process.start(program, arguments);
    // ADD_FAILURE is non-fatal: the test goes on and the caller decides what to do with false.
    if (!m_process.waitForStarted(int(limit.count()))) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return false;
    }
    // Set only after a successful start, so a failed start leaves m_group at 0 and stop() then
    // sends no group kill.
    m_group = m_process.processId();
    return true;
}

void DesktopProgramProcess::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(stopGraceMilliseconds)) {
            m_process.kill();
            m_process.waitForFinished(stopGraceMilliseconds);
        }
    }
    // What the program started and left behind goes with it.
    if (m_group > 0)
        ::kill(-pid_t(m_group), SIGKILL);
}

void DesktopProgramProcess::copyErrorsToTestOutput() {
    QFile errors(m_errors.fileName());
    // Returns quietly when the file cannot be opened.
    if (!errors.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = errors.readAll();
    if (!text.isEmpty())
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

} // namespace tovalit::testing
