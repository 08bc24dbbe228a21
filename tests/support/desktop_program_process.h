#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <chrono>

namespace tovalit::testing {

// A desktop program a test starts (a terminal, an editor, an office
// suite), in a process group of its own. What it writes to its error
// output goes to a file and is copied to the test's own at the end: a
// helper the program leaves running would otherwise keep the test's
// output open, and the harness would wait on the finished test until its
// time limit. When the object goes, the program is asked to end, then
// killed together with whatever it started in its group.
class DesktopProgramProcess {
public:
    DesktopProgramProcess();
    ~DesktopProgramProcess();
    DesktopProgramProcess(const DesktopProgramProcess &) = delete;
    DesktopProgramProcess &operator=(const DesktopProgramProcess &) = delete;

    void setProcessEnvironment(const QProcessEnvironment &environment);
    // False (reported to the test) when it did not start within `limit`.
    bool start(const QString &program, const QStringList &arguments,
               std::chrono::milliseconds limit);

    qint64 processId() const { return m_process.processId(); }
    QProcess::ProcessState state() const { return m_process.state(); }

private:
    void stop();
    void copyErrorsToTestOutput();

    QTemporaryFile m_errors;
    QProcess m_process;
    qint64 m_group = 0;
};

} // namespace tovalit::testing
