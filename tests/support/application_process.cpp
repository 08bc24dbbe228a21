/*
 * Starts the built application as a child process on the test session's X server and finds its
 * windows by running xdotool queries. ApplicationProcess owns one QProcess for the length of a
 * test. start launches it, and waitForMainWindow polls until a visible main window of that pid
 * shows or the process ends. The destructor then ends the process. The free functions run a short
 * launch and collect how it ended: whether it ended in time, its exit code and its standard error.
 */
#include "tests/support/application_process.h"

#include "tests/support/run_task.h"
#include "tests/support/xdotool.h"

#include <gtest/gtest.h>

namespace tovalit::testing {

namespace {

// Only the main window has exactly the product's name as its title.
const QString mainWindowTitle = QStringLiteral("^Tovalit$");

} // namespace

std::unique_ptr<ApplicationProcess> ApplicationProcess::start(const QString &program,
                                                              const QStringList &arguments) {
    std::unique_ptr<ApplicationProcess> application(new ApplicationProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On the test session's X server, as on a desktop.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    application->m_process.setProcessEnvironment(environment);
    // The child's output goes straight to the test's own output, so nothing is buffered here for
    // reading.
    application->m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    application->m_process.start(program, arguments);
    // On failure only a nonfatal test failure is recorded and null is returned, so callers must
    // check the pointer.
    if (!application->m_process.waitForStarted(5000)) {
        ADD_FAILURE() << "could not start " << program.toStdString() << ": "
                      << application->m_process.errorString().toStdString();
        return nullptr;
    }
    return application;
}

ApplicationProcess::~ApplicationProcess() {
    // It quits on a termination signal as on logging out.
    m_process.terminate();
    // A graceful exit gets 10 s; after that a failure is recorded, the process is killed and then
    // waited on, so it has ended before QProcess is destroyed.
    if (!m_process.waitForFinished(10000)) {
        ADD_FAILURE() << "the application did not quit on SIGTERM";
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

qint32 ApplicationProcess::processIdentifier() const {
    return qint32(m_process.processId());
}

bool ApplicationProcess::isRunning() const {
    // A process still starting has not ended either.
    return m_process.state() != QProcess::NotRunning;
}

quint64 ApplicationProcess::waitForMainWindow(int seconds) {
    quint64 window = 0;
    waitUntil(
        [&] {
            // Only the first line of the search output is used; empty or non-numeric output gives
            // 0, which means no window yet.
            window = xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                              QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(processIdentifier()), QStringLiteral("--name"),
                              mainWindowTitle})
                         .split(QLatin1Char('\n'))
                         .value(0)
                         .toULongLong();
            // Stopping when the process ends keeps a crashed application from holding the wait for
            // the full timeout; the caller then gets 0.
            return window != 0 || !isRunning();
        },
        "the application's main window", std::chrono::seconds(seconds));
    return window;
}

qint32 ApplicationProcess::activeWindowProcess() {
    // toInt gives 0 when the output is not a number, for example when no window is active.
    return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")}).toInt();
}

QStringList ApplicationProcess::mainWindowsOnScreen() {
    // Without --pid this matches the main window of any process, so a test can count the instances
    // that show one.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), mainWindowTitle})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString builtApplicationPath() {
    return QStringLiteral(TOVALIT_EXECUTABLE);
}

std::unique_ptr<QProcess> startApplicationLaunch(const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process->setProcessEnvironment(environment);
    // Unlike ApplicationProcess, the channels stay buffered here, so applicationLaunchOutcome can
    // read standard error afterwards; the caller owns the returned QProcess.
    process->start(builtApplicationPath(), arguments);
    return process;
}

ApplicationLaunch applicationLaunchOutcome(QProcess &process) {
    ApplicationLaunch result;
    // A launch that never started returns the default ApplicationLaunch unchanged.
    if (!process.waitForStarted(5000))
        return result;
    result.ended = waitUntil([&] { return process.state() == QProcess::NotRunning; },
                             "the launch to hand on its request and end", std::chrono::seconds(30));
    if (!result.ended) {
        // A launch still running after 30 s is killed, and its exitCode and errors keep their
        // defaults.
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash reports -1, because exitCode carries no meaning for an abnormal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

ApplicationLaunch launchApplication(const QStringList &arguments) {
    // The temporary unique_ptr lives to the end of the full expression, so the QProcess is
    // destroyed only after the outcome is collected.
    return applicationLaunchOutcome(*startApplicationLaunch(arguments));
}

} // namespace tovalit::testing
