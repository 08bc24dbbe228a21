/*
 * Runs /bin/sh with a fixed script that rewrites a file in place in two steps, with the test
 * deciding when the second step happens. The script opens the path on descriptor 3 with
 * truncation, writes the first part, prints "paused" and blocks reading a line from its standard
 * input. paused() waits for that line. finish() sends the line and closes the input, then waits
 * for the rest to be written and for the shell to exit. The destructor kills a shell that is still
 * running, leaving only the first part in the file.
 */
#include "tests/support/in_place_writer_process.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace tovalit::testing {

namespace {

// "exec 3>" opens the file the way such programs do (O_TRUNC, the same
// file), and the pause is a read from the test.
const char script[] = R"sh(
exec 3>"$1" || exit 1
printf %s "$2" >&3 || exit 1
echo paused
read -r go
printf %s "$3" >&3 || exit 1
)sh";

constexpr int limitMs = 10000;

} // namespace

InPlaceWriterProcess::InPlaceWriterProcess(const QString &path, const QByteArray &first,
                                           const QByteArray &rest) {
    // With sh -c, the first argument after the script becomes $0 ("writer"), so the path, first
    // and rest arrive as $1, $2 and $3. They travel as arguments through QString, so only valid
    // UTF-8 without NUL bytes arrives unchanged.
    m_process.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral("writer"),
                     path, QString::fromUtf8(first), QString::fromUtf8(rest)});
}

InPlaceWriterProcess::~InPlaceWriterProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(limitMs);
    }
}

bool InPlaceWriterProcess::paused() {
    QDeadlineTimer deadline(limitMs);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the writer did not write its first part: ") +
                      QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        // Waits in chunks no longer than the time left, and at least 1 ms, so that no zero or
        // negative wait is passed.
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return m_process.readLine() == "paused\n";
}

bool InPlaceWriterProcess::finish() {
    // The newline answers the script's read. Closing the channel gives it end of input as well.
    m_process.write("\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(limitMs) || m_process.exitStatus() != QProcess::NormalExit ||
        m_process.exitCode() != 0) {
        m_error = QStringLiteral("the writer did not finish: ") +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace tovalit::testing
