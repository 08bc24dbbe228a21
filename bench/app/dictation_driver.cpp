#include "bench/app/dictation_driver.h"

#include "platform/linux/xtest_key_sender.h"
#include "tests/support/remote_desktop_consent.h"
#include "tests/support/run_task.h"
#include "tests/support/test_session.h"
#include "tests/support/wayland_clipboard_client.h"
#include "tests/support/x_clipboard_client.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace tovalit::bench {

// stepsSince() keeps only categories found in this list, so a step logged under any other name
// never shows up in a Timing.
const QStringList deliverySteps = {
    QStringLiteral("context"),         QStringLiteral("format.request"),
    QStringLiteral("format.response"), QStringLiteral("deliver"),
    QStringLiteral("insert.start"),    QStringLiteral("insert.paste"),
    QStringLiteral("insert.keys"),     QStringLiteral("insert.verify"),
    QStringLiteral("insert.path"),     QStringLiteral("insert.result"),
    QStringLiteral("deliver.result")};

namespace {

// What the user copies right after the text lands, with copyAfterText.
const QString laterClipboard = QStringLiteral("文字到了之后复制的");

// Where the compositor keeps the session's clipboard apart from the X
// server's while a native window is in front (KDE's, which lets any
// application at it through data control), the user copies there.
bool copiesInTheSession() {
    // Both must hold: a KDE session under X, or a Wayland session on another desktop, still goes
    // through the X clipboard.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && testing::onDesktop("KDE");
}

// Reads the same clipboard that copy() writes to, so copy()'s wait compares like with like.
std::optional<QString> paste() {
    return copiesInTheSession() ? testing::WaylandClipboardClient::paste()
                                : testing::XClipboardClient::paste();
}

// Another application takes the clipboard with `text`, in `owner`; with
// `wait`, until a paste gets it.
bool copy(QProcess &owner, const QString &text, bool wait = true) {
    // Nothing reads the owner's output, so it is discarded rather than piped.
    owner.setStandardOutputFile(QProcess::nullDevice());
    owner.setStandardErrorFile(QProcess::nullDevice());
    if (copiesInTheSession()) {
        // With --foreground, wl-copy keeps running as the owner, so stopping `owner` ends the copy
        // and signals sent to its pid reach the program that actually serves pastes.
        owner.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text});
        if (!owner.waitForStarted(5000))
            return false;
    } else {
        // xclip takes the text on standard input and, with -quiet, stays in the foreground serving
        // it; closing the write channel ends the input, which it needs before it takes the
        // selection.
        owner.start(QStringLiteral("xclip"),
                    {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                     QStringLiteral("clipboard"), QStringLiteral("-i")});
        if (!owner.waitForStarted(5000))
            return false;
        owner.write(text.toUtf8());
        owner.closeWriteChannel();
    }
    // Without `wait`, success only means the owner started; with it, the copy counts once paste()
    // reads back exactly `text` within waitFor's limit.
    return !wait || waitFor([&] { return paste() == text; }, 5);
}

} // namespace

// Sorts a copy. For example, {3, 1, 2} sorts to 1, 2, 3 and gives values[1] = 2; {4, 1, 3, 2}
// sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// For " | role=text | before=ab" and "role", the part after " | role=" is "text | before=ab", and
// its first piece before " | " is "text". A field that is absent gives an empty string; the last
// field gives the rest of the line.
QString captureField(const QString &capture, const QString &name) {
    return capture.section(QStringLiteral(" | ") + name + QLatin1Char('='), 1)
        .section(QStringLiteral(" | "), 0, 0);
}

// Only builds the application; nothing runs until start().
DictationDriver::DictationDriver(QString program, QString speech)
    : m_program(std::move(program))
    , m_speech(std::move(speech))
    , m_application(std::make_unique<RunningApplication>(m_program)) {}

DictationDriver::~DictationDriver() = default;

QString DictationDriver::userClipboard() {
    return QStringLiteral("用户自己复制的文字");
}

// Const but records the reason through the mutable m_lastFailure, and returns false so that
// callers can write `return fail(...)` or join it with ||.
bool DictationDriver::fail(const QString &why) const {
    m_lastFailure = why;
    std::fprintf(stderr, "  %s: %s\n", qPrintable(m_program), qPrintable(why));
    return false;
}

// Because of the ||, the failure is only reported when no lexicon-sync call reaches the gateway
// within the limit.
bool DictationDriver::start() {
    if (!m_application->start())
        return fail(m_application->failure());
    return waitFor([&] { return m_application->gateway().callsTo("/api/proxy/lexicon-sync") > 0; },
                   20) ||
           fail(QStringLiteral("the start-up synchronisation never came"));
}

// The log is copied while m_application still exists, because logPath() reads its data folder. The
// old copy is removed first, since QFile::copy does not overwrite an existing file.
void DictationDriver::stop(const QString &logs, const QString &label) {
    if (!logs.isEmpty()) {
        QDir().mkpath(logs);
        const QString kept = QDir(logs).filePath(label + QStringLiteral(".log"));
        QFile::remove(kept);
        QFile::copy(logPath(), kept);
    }
    m_application.reset();
}

// Succeeds only if the action process finishes within the limit with exit code 0. An action that
// is still running counts as not taken.
bool DictationDriver::toggle() {
    QProcess action;
    action.start(m_program, {QStringLiteral("--action"), QStringLiteral("toggle-recording")});
    return waitFor([&] { return action.state() == QProcess::NotRunning; }, 10) &&
           action.exitCode() == 0;
}

// `index` counts this dictation as well, so waiting for historyCount() >= index later means this
// dictation has been filed.
std::optional<Timing> DictationDriver::dictate(const Watch &watch) {
    const int index = ++m_dictations;
    QProcess copied;
    if (!copy(copied, userClipboard())) {
        fail(QStringLiteral("the user's copy never reached the clipboard"));
        return std::nullopt;
    }
    // Runs on every return. The guard below is destroyed first, so a held owner gets SIGCONT
    // before it is stopped.
    const auto dropCopy = qScopeGuard([&] { stopProcess(copied); });
    // The owner of the user's copy, silent from the stop on.
    bool ownerHeld = false;
    // SIGCONT is sent only when the SIGSTOP succeeded, and it is sent at most once.
    const auto releaseOwner = [&] {
        if (ownerHeld)
            ::kill(pid_t(copied.processId()), SIGCONT);
        ownerHeld = false;
    };
    const auto releaseOwnerAtTheEnd = qScopeGuard(releaseOwner);
    testing::GatewayStandIn &gateway = m_application->gateway();
    // Counted before the toggle, so only a new handshake shows that this recording connected.
    const size_t connections = gateway.recogniser.handshakes().size();
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // The application's own log says whether it heard the action and what
    // it was doing instead.
    if (!toggle()) {
        fail(QStringLiteral("dictation %1: the start action was not taken; the log since: %2")
                 .arg(index)
                 .arg(lastLogLines(started)));
        return std::nullopt;
    }
    if (!waitFor(
            [&] {
                return gateway.recogniser.handshakes().size() > connections &&
                       gateway.recogniser.isConnected();
            },
            15)) {
        fail(QStringLiteral("dictation %1 never started streaming; the log since: %2")
                 .arg(index)
                 .arg(lastLogLines(started)));
        return std::nullopt;
    }
    // GNOME asks the user in a window of its own, once a run, whether
    // Tovalit may have its keyboard: the user agrees before speaking, so
    // every stop is measured with the grant held.
    if (!m_consentAnswered && testing::onDesktop("GNOME")) {
        const ::testing::AssertionResult answered =
            testing::answerRemoteDesktopConsent(testing::RemoteDesktopAnswer::share);
        if (!answered) {
            fail(QString::fromStdString(answered.message()));
            return std::nullopt;
        }
        m_consentAnswered = true;
    }
    QProcess player;
    player.start(QStringLiteral("paplay"),
                 {QStringLiteral("-d"), QStringLiteral("vsink"), m_speech});
    waitFor([&] { return player.state() == QProcess::NotRunning; }, 30);
    // After playback, waits for four more audio frames so that the speech's tail reaches the
    // recogniser before the stop. Timing out is not an error.
    const size_t tail = gateway.recogniser.binaryMessages().size() + 4;
    waitFor([&] { return gateway.recogniser.binaryMessages().size() >= tail; }, 5);

    // The stop counts from the recording's closing frame reaching the
    // recogniser, its first sign outside the application: the action's
    // own start-up is no part of it.
    const size_t framesBefore = gateway.recogniser.binaryMessages().size();
    // Started without waiting: the loop counts from the closing frame, and the action's end is
    // awaited after the loop.
    QProcess action;
    action.start(m_program, {QStringLiteral("--action"), QStringLiteral("toggle-recording")});
    QElapsedTimer sinceStop;
    QDateTime stopped;
    Timing timing;
    QElapsedTimer limit;
    limit.start();
    // Reading the whole log at every look would cost more than the look.
    QElapsedTimer sinceLogRead;
    sinceLogRead.start();
    QElapsedTimer sinceEnded;
    // Each pass pumps events for about 1 ms. sinceStop only starts once a frame with a negative
    // sequence appears after framesBefore.
    while (true) {
        testing::pumpEvents(1);
        if (!sinceStop.isValid() && closingFrameSent(framesBefore)) {
            sinceStop.start();
            stopped = QDateTime::currentDateTimeUtc();
            // ownerHeld is true only if the SIGSTOP succeeded, so a failed signal never leads to a
            // SIGCONT.
            if (watch.ownerSilentMilliseconds > 0)
                ownerHeld = ::kill(pid_t(copied.processId()), SIGSTOP) == 0;
        }
        // With ownerSilentMilliseconds = 500, the owner is let go on the first pass 500 ms or more
        // after the stop.
        if (ownerHeld && sinceStop.elapsed() >= watch.ownerSilentMilliseconds)
            releaseOwner();
        // A landed() that is already true before the stop is not counted: the text is only timed
        // from the closing frame.
        if (sinceStop.isValid() && watch.landed()) {
            timing.text = double(sinceStop.nsecsElapsed()) / 1e6;
            break;
        }
        // Only when a miss is allowed, the log is read at most every 100 ms. Once it shows a
        // result line, the text gets 15 s more before the loop ends with text still -1.
        if (watch.mayMiss && sinceStop.isValid() && !sinceEnded.isValid() &&
            sinceLogRead.elapsed() > 100) {
            sinceLogRead.restart();
            if (deliveryEnded(stopped))
                sinceEnded.start();
        }
        // A browser may take seconds to apply a paste into a long editor
        // after the insertion has ended; a text that has not come by then
        // is not coming.
        if (sinceEnded.isValid() && sinceEnded.elapsed() > 15000)
            break;
        // The limit counts from the stop action's start, not from the closing frame; limitSeconds
        // = 15 gives 15000 ms.
        if (limit.elapsed() > qint64(watch.limitSeconds * 1000)) {
            if (watch.mayMiss)
                break;
            fail(QStringLiteral("dictation %1 never reached the editor").arg(index));
            return std::nullopt;
        }
    }
    // The user copies something else the moment the text is in, before
    // the clipboard they had comes back: the copy is what stays.
    QProcess copiedAfter;
    const auto dropCopyAfter = qScopeGuard([&] { stopProcess(copiedAfter); });
    // Not waited for, so the new copy follows the landing as closely as possible.
    if (watch.copyAfterText && !copy(copiedAfter, laterClipboard, false)) {
        fail(QStringLiteral("the copy after the text could not start"));
        return std::nullopt;
    }
    // The results of these waits are ignored; they only let the log and the clipboard settle
    // before they are read.
    waitFor([&] { return m_application->historyCount() >= index; }, 10);
    waitFor([&] { return action.state() == QProcess::NotRunning; }, 5);
    idleFor(0.6); // the last log lines, the clipboard's restore
    // Left unset only when the closing frame never showed, in which case steps are measured from
    // the start action instead.
    if (!stopped.isValid())
        stopped = started;
    // The text after "result=" on the first insert.result line, or empty when there is none.
    timing.steps = stepsSince(stopped);
    timing.result = firstMessage(QStringLiteral("insert.result"), stopped)
                        .section(QStringLiteral("result="), 1);
    // Read from `started`, since the first capture is logged at the start action, before the stop.
    timing.capture = captureDelivered(started);
    timing.captureAfterStart = firstAfter(QStringLiteral("capture"), started);
    timing.clipboard = paste().value_or(QStringLiteral("<none>"));
    return timing;
}

QString DictationDriver::logPath() const {
    return QDir(m_application->dataFolder())
        .filePath(QStringLiteral("Diagnostics/insertion-debug.log"));
}

// Rescans every frame after framesBefore on each call. The closing frame is one whose sequence is
// present and negative.
bool DictationDriver::closingFrameSent(size_t framesBefore) const {
    const auto messages = m_application->gateway().recogniser.binaryMessages();
    for (size_t index = framesBefore; index < size_t(messages.size()); ++index) {
        const auto frame = testing::readClientFrame(messages[index]);
        if (frame && frame->sequence && *frame->sequence < 0)
            return true;
    }
    return false;
}

// Expects lines of the form "[time] [category] message", with an ISO time in milliseconds. Lines
// without that shape, with a time that does not parse, or from before `since`, are skipped; an
// unreadable log gives no lines.
std::vector<DictationDriver::LogLine> DictationDriver::logSince(const QDateTime &since) const {
    std::vector<LogLine> lines;
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &raw : log.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const qsizetype close = line.indexOf(QStringLiteral("] ["));
        if (!line.startsWith(QLatin1Char('[')) || close < 0)
            continue;
        const QDateTime at = QDateTime::fromString(line.mid(1, close - 1), Qt::ISODateWithMs);
        const qsizetype categoryEnd = line.indexOf(QLatin1Char(']'), close + 3);
        if (!at.isValid() || at < since || categoryEnd < 0)
            continue;
        lines.push_back({at, line.mid(close + 3, categoryEnd - close - 3),
                         line.mid(categoryEnd + 1).trimmed()});
    }
    return lines;
}

std::map<QString, double> DictationDriver::stepsSince(const QDateTime &since) const {
    std::map<QString, double> found;
    for (const LogLine &line : logSince(since)) {
        if (deliverySteps.contains(line.category) && !found.count(line.category))
            found[line.category] = double(since.msecsTo(line.at));
    }
    return found;
}

// Empty when no line of that category follows `since`.
QString DictationDriver::firstMessage(const QString &category, const QDateTime &since) const {
    for (const LogLine &line : logSince(since)) {
        if (line.category == category)
            return line.message;
    }
    return QString();
}

double DictationDriver::firstAfter(const QString &category, const QDateTime &since) const {
    for (const LogLine &line : logSince(since)) {
        if (line.category == category)
            return double(since.msecsTo(line.at));
    }
    return -1;
}

// Without a deliver line, the last capture overall is taken; without any capture before it, the
// result is empty.
QString DictationDriver::captureDelivered(const QDateTime &since) const {
    // A recording captures again at its stop when what it captured at its
    // start is stale; the delivery goes by the last capture before it.
    QString capture;
    for (const LogLine &line : logSince(since)) {
        if (line.category == u"deliver")
            break;
        if (line.category == u"capture")
            capture = line.message;
    }
    return capture;
}

QString DictationDriver::lastLogLines(const QDateTime &since) const {
    const std::vector<LogLine> lines = logSince(since);
    QStringList last;
    // Starts four from the end, or at 0 when there are four lines or fewer.
    for (size_t index = lines.size() > 4 ? lines.size() - 4 : 0; index < lines.size(); ++index)
        last.append(u'[' + lines[index].category + QStringLiteral("] ") +
                    lines[index].message.left(100));
    return last.isEmpty() ? QStringLiteral("nothing") : last.join(QStringLiteral(" / "));
}

// Either result category counts, so a delivery that ends before insertion is also seen.
bool DictationDriver::deliveryEnded(const QDateTime &since) const {
    for (const LogLine &line : logSince(since)) {
        if (line.category == u"insert.result" || line.category == u"deliver.result")
            return true;
    }
    return false;
}

std::optional<Timing> pasteAsTheUser(const DictationDriver::Watch &watch) {
    const std::shared_ptr<XTestKeySender> keys = XTestKeySender::open();
    QProcess copied;
    const auto dropCopy = qScopeGuard([&] { stopProcess(copied); });
    if (!copy(copied, testing::GatewayStandIn::formattedText())) {
        std::fprintf(stderr, "  the user's copy never reached the clipboard\n");
        return std::nullopt;
    }
    if (!keys->sendPasteShortcut()) {
        std::fprintf(stderr, "  the paste's keys could not be sent through XTest\n");
        return std::nullopt;
    }
    // As the application's log line of the keys, this counts from the
    // moment the X server took them.
    QElapsedTimer sinceKeys;
    sinceKeys.start();
    Timing timing;
    while (sinceKeys.elapsed() <= qint64(watch.limitSeconds * 1000)) {
        testing::pumpEvents(1);
        if (watch.landed()) {
            timing.text = double(sinceKeys.nsecsElapsed()) / 1e6;
            return timing;
        }
    }
    if (!watch.mayMiss) {
        std::fprintf(stderr, "  the pasted text never reached the editor\n");
        return std::nullopt;
    }
    return timing;
}

// Holds at most once: `held` lets only the first Clipboard-mode change with exactly `text` stop
// the process. std::exchange resets `stopped`, so whichever of the timer or the destruction comes
// first sends the SIGCONT, and the other does nothing.
std::unique_ptr<QObject> holdOnceCopied(qint32 pid, const QString &text,
                                                   int milliseconds) {
    auto hold = std::make_unique<QObject>();
    auto stopped = std::make_shared<bool>(false);
    const auto release = [pid, stopped] {
        if (std::exchange(*stopped, false))
            ::kill(pid_t(pid), SIGCONT);
    };
    QObject::connect(
        QGuiApplication::clipboard(), &QClipboard::changed, hold.get(),
        [=, held = std::make_shared<bool>(false), owner = hold.get()](QClipboard::Mode mode) {
            if (*held || mode != QClipboard::Clipboard ||
                QGuiApplication::clipboard()->text() != text)
                return;
            *held = true;
            *stopped = ::kill(pid_t(pid), SIGSTOP) == 0;
            std::fprintf(stderr, "  held the editor for %d ms\n", milliseconds);
            // With `owner` as the context, the timer is dropped if the object is destroyed first,
            // and the destroyed connection below lets the process go instead.
            QTimer::singleShot(milliseconds, owner, release);
        });
    // `release` holds its own copies of pid and `stopped`, so it still works while the object is
    // being destroyed.
    QObject::connect(hold.get(), &QObject::destroyed, release);
    return hold;
}

} // namespace tovalit::bench
