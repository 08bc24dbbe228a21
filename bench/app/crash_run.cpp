// Tovalit ended abruptly mid-dictation, then started again, as a user meets
// it after a crash, a power loss or a session end that kills the process:
// the real executable in the headless session against the gateway
// stand-in, speech played into the virtual microphone, and SIGKILL at one
// of three moments:
//
//   dictation   about three seconds into the speech;
//   formatting  once the recogniser has the whole text and the language
//               model has the formatting call, which it never answers;
//   meeting     83 seconds in, after the recording has become a meeting;
//   filing      the instant the stopped dictation's transcript file appears,
//               before its record reaches history.json or its journal.
//
// After each, the application starts again on the same folders; the screen
// (the notice, then the history page) is kept as pictures, and the history
// file and the folders are printed, to be looked at by hand:
//
//   bench/crash_run --out /tmp/crash-run [--only dictation|formatting|meeting|filing]
//                   [--keep-recordings no]
//
// With --keep-recordings no, the user has turned off 保留本地录音文件.
//
// Run by hand (bench/crash_run starts the headless session); never part of
// the test suite.

#include "platform/linux/ini_defaults_store.h"
#include "tests/support/running_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

namespace tovalit {
namespace {

using testing::idleFor;
using testing::waitFor;

// What the speech says, as the recogniser hears it: at a speaking pace.
const QString spoken =
    QStringLiteral("明天下午三点在三号会议室开项目周会，请大家提前准备好本周的进展和下周的计划。"
                   "会上先过一遍上线前的检查清单，再讨论客户反馈的问题。");
constexpr double charactersPerSecond = 3.0;

// The main window's history page, from the window's corner.
constexpr QPoint historyPage{72, 198};

// Chat requests carrying this text get the fixed stage-and-text-module reply that the constructor
// sets up.
const QString tickPromptMarker = QStringLiteral("会议实时总结助手");

class CrashRun {
public:
    // `m_out` is a subfolder named after the scenario, so each scenario's pictures and data copy
    // stay apart under the same --out folder.
    CrashRun(QString program, QString out, QString speech, QString scenario, bool keepRecordings)
        : m_application(std::move(program))
        , m_out(QDir(out).filePath(scenario))
        , m_speech(std::move(speech))
        , m_scenario(std::move(scenario))
        , m_keepRecordings(keepRecordings) {
        testing::GatewayStandIn &gateway = m_application.gateway();
        // Only the formatting scenario leaves the formatting call unanswered, so the kill lands
        // while the application is still waiting on it. The other scenarios get a transcript that
        // grows with time instead.
        if (m_scenario == u"formatting") {
            gateway.leaveFormattingUnanswered();
        } else {
            gateway.hear([this](qint32) {
                if (!m_speaking.isValid())
                    m_speaking.start();
                return spoken.left(
                    qsizetype(double(m_speaking.elapsed()) / 1000 * charactersPerSecond));
            });
        }
        // The reply is a JSON object whose "text" field holds the stage and text-module lines,
        // serialized back to a string.
        gateway.answerChatsMarked(tickPromptMarker, [](const QJsonObject &) {
            return QString::fromUtf8(
                QJsonDocument(
                    QJsonObject{{QStringLiteral("text"),
                                 QStringLiteral("[阶段] 项目周会\n"
                                                "[文本模块] 安排 => 明天下午三点开周会")}})
                    .toJson());
        });
    }

    // Stops a player still running when run() returned early through fail().
    ~CrashRun() { testing::stopProcess(m_player); }

    // Returns true only when the history holds exactly one record after the second start. Any
    // earlier failure returns false through fail().
    bool run() {
        // Empties the scenario's folder first, so nothing from an earlier run mixes in.
        // keepDataFolder relies on this too.
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        // Written before the first start, so the application reads the setting from its first
        // launch. With recordings kept, nothing is written.
        if (!m_keepRecordings)
            IniDefaultsStore(m_application.settingsFile())
                .setBoolean(QStringLiteral("vellup_transcriber.keepAudioFiles"), false);
        if (!m_application.start() || !m_application.startEditor())
            return fail(m_application.failure());
        testing::GatewayStandIn &gateway = m_application.gateway();
        testing::xdotool({QStringLiteral("key"), testing::shortcutKeys});
        // Waits up to 15 s for the recogniser's connection, which stands for the recording having
        // begun.
        if (!waitFor([&] { return gateway.recogniser.isConnected(); }, 15))
            return fail(QStringLiteral("the recording never started streaming"));
        // Times in log() and until() count from the connection, not from the shortcut key.
        m_recording.start();
        log(QStringLiteral("recording"));

        if (m_scenario == u"dictation") {
            until(3.2);
        } else if (m_scenario == u"formatting") {
            until(3.5);
            // The speech is cut before the stop key, so the recording ends on what was heard up to
            // 3.5 s.
            testing::stopProcess(m_player);
            testing::xdotool({QStringLiteral("key"), testing::shortcutKeys});
            log(QStringLiteral("stop pressed"));
            if (!waitFor([&] { return !gateway.formattingRequests().empty(); }, 30))
                return fail(QStringLiteral("the formatting call never came"));
            log(QStringLiteral("the language model has the formatting call"));
            // One more second, so the kill falls while the application waits on the unanswered
            // call, not as it sends it.
            idleFor(1.0);
        } else if (m_scenario == u"filing") {
            until(3.5);
            testing::stopProcess(m_player);
            testing::xdotool({QStringLiteral("key"), testing::shortcutKeys});
            log(QStringLiteral("stop pressed"));
            // Here the SIGKILL is sent inside killAtTheTranscript, at the moment the file appears,
            // rather than below.
            if (!killAtTheTranscript())
                return fail(QStringLiteral("no transcript file appeared"));
        } else {
            until(83);
        }
        // Filing takes no picture here, because its process was already killed the moment the
        // transcript appeared.
        if (m_scenario != u"filing")
            screenshot(QStringLiteral("1-before-the-kill"));
        m_application.killAbruptly();
        testing::stopProcess(m_player);
        log(QStringLiteral("killed"));
        // This listing shows what the kill left on disk, to compare with the listing after the
        // second start.
        listFolders(QStringLiteral("after the kill"));

        // Starts on the same settings and data folders. The editor is not started again.
        if (!m_application.start())
            return fail(m_application.failure());
        log(QStringLiteral("started again"));
        // The pause lets the start-up notice appear before the picture is taken.
        idleFor(1.5);
        screenshot(QStringLiteral("2-after-the-start"));
        if (!m_application.showMainWindow())
            return fail(m_application.failure());
        // When no window titled exactly "Tovalit" is found, the history-page picture is skipped
        // but the run goes on.
        if (const quint64 main =
                testing::windowOf(m_application.pid(), QStringLiteral("^Tovalit$"))) {
            click(main, historyPage);
            idleFor(2);
            screenshot(QStringLiteral("3-history-page"));
        }
        listFolders(QStringLiteral("after the start"));
        printHistory();
        keepDataFolder();
        return m_application.historyCount() == 1;
    }

private:
    // Kills the application the moment a transcript file shows in the data
    // folder, looking as often as the machine lets it.
    bool killAtTheTranscript() {
        // Polls with no sleep, as fast as the loop turns, for up to 30 s measured by `waited`. It
        // returns false on timeout.
        const QDir transcripts(
            QDir(m_application.dataFolder()).filePath(QStringLiteral("transcripts")));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            // Any regular file in the transcripts folder counts. The kill follows in the same
            // pass, before anything else runs.
            if (!transcripts.entryList(QDir::Files).isEmpty()) {
                ::kill(pid_t(m_application.pid()), SIGKILL);
                log(QStringLiteral("a transcript file appeared: killed"));
                return true;
            }
            // Keeps this process's event loop turning while it spins.
            QCoreApplication::processEvents();
        }
        return false;
    }

    void log(const QString &what) const {
        // Before the recording starts, lines show 0.0 s.
        const double at = m_recording.isValid() ? double(m_recording.elapsed()) / 1000 : 0;
        std::fprintf(stderr, "  [%s %6.1f s] %s\n", qPrintable(m_scenario), at, qPrintable(what));
    }

    bool fail(const QString &why) {
        log(QStringLiteral("FAILED: ") + why);
        return false;
    }

    void click(quint64 window, QPoint at) const {
        // The pointer moves to `at` relative to the window's corner, then button 1 clicks there.
        testing::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                          QString::number(window), QString::number(at.x()),
                          QString::number(at.y())});
        testing::xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    void speakOn() {
        // Starts paplay again whenever it has finished, so the 83 s meeting scenario keeps hearing
        // the speech over and over.
        if (m_player.state() == QProcess::NotRunning)
            m_player.start(QStringLiteral("paplay"),
                           {QStringLiteral("-d"), QStringLiteral("vsink"), m_speech});
    }

    // Runs until `seconds` into the recording, speaking meanwhile.
    void until(double seconds) {
        // The predicate both restarts the speech and checks the time. The limit of `seconds` + 1
        // gives the wait a second of slack past the target, and its result is ignored.
        waitFor(
            [&] {
                speakOn();
                return double(m_recording.elapsed()) / 1000 >= seconds;
            },
            seconds + 1);
    }

    void screenshot(const QString &name) {
        const QString path = QDir(m_out).filePath(name + QStringLiteral(".png"));
        QProcess grab;
        // Grabs a single frame of the whole display named by DISPLAY, overwriting an existing
        // picture (-y).
        grab.start(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-i"),
                    qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"),
                    QStringLiteral("1"), path});
        // Waits up to 15 s for ffmpeg to exit before logging the path.
        waitFor([&] { return grab.state() == QProcess::NotRunning; }, 15);
        log(QStringLiteral("screenshot ") + path);
    }

    // Prints the two history files' sizes, or "absent", then each file directly inside the three
    // folders. Subfolders are not listed.
    void listFolders(const QString &when) const {
        std::printf("[%s] %s:\n", qPrintable(m_scenario), qPrintable(when));
        const QDir data(m_application.dataFolder());
        for (const QString &file :
             {QStringLiteral("history.json"), QStringLiteral("history.journal")})
            std::printf("  %s  %s\n", qPrintable(file),
                        data.exists(file)
                            ? qPrintable(QString::number(QFileInfo(data.filePath(file)).size()) +
                                         QStringLiteral(" bytes"))
                            : "absent");
        for (const QString &folder : {QStringLiteral("recordings"), QStringLiteral("transcripts"),
                                      QStringLiteral("unfinished")}) {
            const QFileInfoList entries = QDir(data.filePath(folder)).entryInfoList(QDir::Files);
            for (const QFileInfo &entry : entries)
                std::printf("  %s/%s  %lld bytes\n", qPrintable(folder),
                            qPrintable(entry.fileName()), entry.size());
        }
    }

    // Prints each history file and transcript raw to stdout, with "(none)" for a history file that
    // cannot be opened.
    void printHistory() const {
        for (const QString &name :
             {QStringLiteral("history.json"), QStringLiteral("history.journal")}) {
            QFile file(QDir(m_application.dataFolder()).filePath(name));
            std::printf("[%s] %s:\n%s\n", qPrintable(m_scenario), qPrintable(name),
                        file.open(QIODevice::ReadOnly) ? file.readAll().constData() : "(none)");
        }
        QDirIterator transcripts(
            QDir(m_application.dataFolder()).filePath(QStringLiteral("transcripts")), QDir::Files);
        while (transcripts.hasNext()) {
            QFile transcript(transcripts.next());
            if (transcript.open(QIODevice::ReadOnly))
                std::printf("[%s] %s:\n%s\n", qPrintable(m_scenario),
                            qPrintable(transcript.fileName()), transcript.readAll().constData());
        }
    }

    // Copies the data folder, subfolders included, into `m_out`/data, keeping the relative paths.
    void keepDataFolder() const {
        const QDir source(m_application.dataFolder());
        QDir target(QDir(m_out).filePath(QStringLiteral("data")));
        QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString from = files.next();
            const QString to = target.filePath(source.relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).path());
            // QFile::copy does not overwrite, so this depends on run() having emptied `m_out`
            // first.
            QFile::copy(from, to);
        }
    }

    testing::RunningApplication m_application;
    const QString m_out;
    const QString m_speech;
    const QString m_scenario;
    const bool m_keepRecordings;
    QProcess m_player;
    // Starts when the recogniser connects and feeds log() and until().
    QElapsedTimer m_recording;
    QElapsedTimer m_speaking;
};

int run(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QString out = QStringLiteral("/tmp/crash-run");
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tovalit");
    QStringList scenarios{QStringLiteral("dictation"), QStringLiteral("formatting"),
                          QStringLiteral("meeting"), QStringLiteral("filing")};
    bool keepRecordings = true;
    // Options are read in name-value pairs. Unknown names are skipped, and --only takes a single
    // scenario.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == u"--out")
            out = QFileInfo(arguments[i + 1]).absoluteFilePath();
        else if (arguments[i] == u"--app")
            program = arguments[i + 1];
        else if (arguments[i] == u"--only")
            scenarios = {arguments[i + 1]};
        else if (arguments[i] == u"--keep-recordings")
            keepRecordings = arguments[i + 1] != u"no";
    }
    // The program name plus whole pairs makes an odd count. An even count means an option without
    // a value: `crash_run --out` has 2 arguments and prints the usage.
    if (arguments.size() % 2 == 0) {
        std::fprintf(
            stderr,
            "usage: %s [--out FOLDER] [--app PATH] [--only dictation|formatting|meeting|filing] "
            "[--keep-recordings no]\n",
            argv[0]);
        return 2;
    }
    if (!testing::sessionIsReady())
        return 2;
    // One synthesized speech file serves every scenario and is removed when `scratch` goes out of
    // scope.
    QTemporaryDir scratch;
    const QString speech = scratch.filePath(QStringLiteral("speech.wav"));
    if (const auto error = testing::synthesizeSpeech(
            QStringLiteral("Tomorrow at three we meet in room three for the weekly project "
                           "meeting. Please bring this week's progress and next week's plan."),
            speech, {QStringLiteral("-s"), QStringLiteral("150")})) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 2;
    }
    bool allFiled = true;
    for (const QString &scenario : scenarios) {
        CrashRun run(QFileInfo(program).absoluteFilePath(), out, speech, scenario, keepRecordings);
        const bool filed = run.run();
        std::printf("[%s] %s\n", qPrintable(scenario),
                    filed ? "one record after the start" : "NOT one record after the start");
        // A failed scenario does not stop the later ones. The exit code is 0 only when every
        // scenario filed exactly one record.
        allFiled = allFiled && filed;
    }
    return allFiled ? 0 : 1;
}

} // namespace
} // namespace tovalit

int main(int argc, char *argv[]) {
    return tovalit::run(argc, argv);
}
