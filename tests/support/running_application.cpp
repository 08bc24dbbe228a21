#include "tests/support/running_application.h"

#include "platform/application_keyboard.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/ini_defaults_store.h"
#include "tests/support/run_task.h"
#include "tests/support/stored_history.h"
#include "tests/support/test_editor_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>

namespace tovalit::testing {

namespace {

const QString editorTitle = QStringLiteral("会议记录");

QString activeWindowName() {
    return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

// The activation request alone does not confirm that focus moved, so this waits up to 10 s for the
// active window's title to equal name.
bool activate(quint64 window, const QString &name) {
    xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    return waitFor([&] { return activeWindowName() == name; }, 10);
}

// Whether the process is stopped by a signal, as its state in /proc says.
bool stoppedBySignal(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command name, which may hold anything.
    const qsizetype nameEnd = line.lastIndexOf(')');
    // For example, in "42 (a) b) T 1 …" the last ')' is the one before " T", so the state is two
    // characters after it, past the space.
    return nameEnd >= 0 && line.size() > nameEnd + 2 && line[nameEnd + 2] == 'T';
}

} // namespace

// The shortcut written into the application's settings. shortcutKeys spells the same combination
// in xdotool's key syntax.
const ShortcutConfiguration shortcut = ShortcutConfiguration::custom(
    40, ModifierFlag::control | ModifierFlag::option | ModifierFlag::shift, QStringLiteral("K"));
const QString shortcutKeys = QStringLiteral("ctrl+alt+shift+k");

// The condition is checked before any events run, so one that already holds returns true at once.
// Events run in 20 ms turns between checks. Unlike waitUntil, a timeout here reports nothing to
// the test.
bool waitFor(const std::function<bool()> &condition, double seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > qint64(seconds * 1000))
            return false;
        pumpEvents(20);
    }
    return true;
}

void idleFor(double seconds) {
    // The condition never holds, so events run for the whole time.
    waitFor([] { return false; }, seconds);
}

void stopProcess(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Takes the first window id xdotool prints for a visible window of pid whose title matches the
// pattern. When it prints nothing, the conversion gives 0.
quint64 windowOf(qint64 pid, const QString &namePattern) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--all"),
                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                    QStringLiteral("--name"), namePattern})
        .split(QLatin1Char('\n'))
        .value(0)
        .toULongLong();
}

bool activateWindowOf(qint64 pid) {
    // "." matches any non-empty title. Unlike activate(), this does not wait for focus to move.
    const quint64 window = windowOf(pid, QStringLiteral("."));
    if (!window)
        return false;
    xdotool({QStringLiteral("windowactivate"), QString::number(window)});
    return true;
}

bool sessionIsReady() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !hasTool(QStringLiteral("xdotool")) ||
        !hasTool(QStringLiteral("espeak-ng")) || !hasTool(QStringLiteral("paplay"))) {
        std::fprintf(stderr, "needs the headless session (the bench/ wrapper starts it) "
                             "with xdotool, espeak-ng and paplay\n");
        return false;
    }
    // Runs only after the tools are found, and turns the desktop's accessibility setting on.
    if (!setDesktopAccessibilityEnabled(true)) {
        std::fprintf(stderr, "the accessibility bus did not answer\n");
        return false;
    }
    return true;
}

RunningApplication::RunningApplication(QString program)
    : m_program(std::move(program)) {}

RunningApplication::~RunningApplication() {
    // The editor may be stopped by a signal, so it is continued first and the terminate that
    // follows reaches a running process.
    releaseEditor();
    stopProcess(m_editor);
    stopProcess(m_application);
}

bool RunningApplication::fail(QString why) {
    m_failure = std::move(why);
    return false;
}

QString RunningApplication::dataFolder() const {
    // For example, m_dataHome "/tmp/h" gives "/tmp/h/Tovalit". start() sets XDG_DATA_HOME to the
    // parent, "/tmp/h".
    const QString home =
        m_dataHome.isEmpty() ? m_folders.filePath(QStringLiteral("data")) : m_dataHome;
    return home + QStringLiteral("/Tovalit");
}

QString RunningApplication::settingsFile() const {
    return m_folders.filePath(QStringLiteral("config/Tovalit/Tovalit.ini"));
}

int RunningApplication::historyCount() const {
    return int(storedHistoryRecords(dataFolder()).size());
}

QStringList RunningApplication::panelTexts() {
    // The bus connection is made on first use. The result is empty when the bus is not enabled or
    // has no service for the application's pid.
    if (!m_bus)
        m_bus = std::make_unique<AtspiBus>();
    QStringList texts;
    const std::optional<QString> service =
        m_bus->connectIfEnabled() ? m_bus->serviceOfProcess(qint32(pid())) : std::nullopt;
    if (!service)
        return texts;
    QList<AtspiObject> pending =
        m_bus->children(AtspiBus::rootOf(*service)).value_or(QList<AtspiObject>());
    // Windows named Tovalit are left out, so only the other windows (the panels) are walked.
    pending.removeIf([&](const AtspiObject &window) {
        return m_bus->stringProperty(window, QStringLiteral("Name")) == u"Tovalit";
    });
    // A breadth-first walk capped at 400 visited objects. Hidden objects count toward the cap, and
    // their subtrees are skipped.
    for (int visited = 0; !pending.isEmpty() && visited < 400; ++visited) {
        const AtspiObject object = pending.takeFirst();
        // A hidden panel keeps the words it last showed.
        if (!m_bus->hasState(object, AtspiBus::stateShowing))
            continue;
        const QString name =
            m_bus->stringProperty(object, QStringLiteral("Name")).value_or(QString());
        if (!name.isEmpty())
            texts << name;
        pending.append(m_bus->children(object).value_or(QList<AtspiObject>()));
    }
    return texts;
}

bool RunningApplication::start() {
    if (!m_folders.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Settings of its own: the key combination as the shortcut; the
    // onboarding stays, as on a desktop whose keyboards it cannot read.
    const QString config = m_folders.filePath(QStringLiteral("config"));
    // Written before launch, so the application reads this shortcut when it starts.
    IniDefaultsStore(settingsFile())
        .setData(QStringLiteral("vellup_transcriber.shortcutConfiguration"), shortcut.toJson());
    // A session left in the keychain would spare the registration.
    GatewayStandIn::forgetStoredSession();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QFileInfo(dataFolder()).path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                       m_folders.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("TOVALIT_GATEWAY_BASE_URL"), m_gateway.baseURL());
    // Keeps Qt's accessibility bridge on, whatever the desktop says; panelTexts() reads through
    // it.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Without an inherited platform choice, Qt picks its default, and the main window has to be a
    // real one that xdotool can find.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_application.setProcessEnvironment(environment);
    // The application's errors go to the test's stderr, and its standard output is discarded.
    m_application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_application.setStandardOutputFile(QProcess::nullDevice());
    m_application.start(m_program, {});
    if (!m_application.waitForStarted(10000))
        return fail(QStringLiteral("could not start ") + m_program);
    // Up to 20 s for a visible window titled exactly "Tovalit".
    if (!waitFor([&] { return windowOf(pid(), QStringLiteral("^Tovalit$")) != 0; }, 20))
        return fail(QStringLiteral("the main window never showed"));
    return true;
}

bool RunningApplication::startEditor() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    m_editor.setProcessEnvironment(environment);
    m_editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_editor.start(testToolPath(QStringLiteral("gtk_text_view")),
                   {editorTitle, QString(), QStringLiteral("0")});
    // Output from an earlier editor would otherwise count as this one's "ready".
    m_editorSaid.clear();
    const auto ready = [&] {
        m_editorSaid += m_editor.readAllStandardOutput();
        // An exited editor also ends the wait. The "ready" check after it then fails.
        return m_editorSaid.contains("ready") || m_editor.state() == QProcess::NotRunning;
    };
    // A loaded machine starts a GTK program in seconds, not milliseconds.
    // The editor says it is ready once its window is active, and the
    // window manager may leave a window started from no launcher behind
    // Tovalit's own: the user would click it.
    if (!waitFor(ready, 20)) {
        // Activates the editor's window, in case it was left behind another, then allows up to 40
        // s more.
        if (const quint64 window = windowOf(
                m_editor.processId(), QStringLiteral("^") + editorTitle + QStringLiteral("$")))
            xdotool({QStringLiteral("windowactivate"), QString::number(window)});
        waitFor(ready, 40);
    }
    if (!m_editorSaid.contains("ready"))
        return fail(QStringLiteral("the editor never became ready"));
    return bringEditorForward();
}

bool RunningApplication::holdEditorAtNextCopy() {
    // The reply "armed" is looked for in output gathered since the editor started.
    m_editor.write("hold\n");
    if (!waitFor(
            [&] {
                m_editorSaid += m_editor.readAllStandardOutput();
                return m_editorSaid.contains("armed");
            },
            10))
        return fail(QStringLiteral("the editor never said it waits for the clipboard"));
    return true;
}

bool RunningApplication::editorIsHeld() {
    m_editorSaid += m_editor.readAllStandardOutput();
    // Needs both the editor's own word and /proc showing it stopped (state T).
    return m_editorSaid.contains("held") && stoppedBySignal(editorPid());
}

void RunningApplication::releaseEditor() {
    // SIGCONT has no effect on a process that is not stopped.
    if (m_editor.state() != QProcess::NotRunning)
        ::kill(pid_t(editorPid()), SIGCONT);
}

bool RunningApplication::bringEditorForward() {
    // Already in front: no activation and no wait.
    if (activeWindowName() == editorTitle)
        return true;
    const quint64 window =
        windowOf(m_editor.processId(), QStringLiteral("^") + editorTitle + QStringLiteral("$"));
    if (!window)
        return fail(QStringLiteral("the editor's window is gone"));
    if (!activate(window, editorTitle))
        return fail(QStringLiteral("the editor did not come to the front"));
    return true;
}

void RunningApplication::killAbruptly() {
    if (m_application.state() == QProcess::NotRunning)
        return;
    // SIGKILL gives the application no chance to save or clean up. The wait collects it.
    m_application.kill();
    m_application.waitForFinished(10000);
}

bool RunningApplication::showMainWindow() {
    const quint64 window = windowOf(pid(), QStringLiteral("^Tovalit$"));
    if (!window)
        return fail(QStringLiteral("the main window is gone"));
    if (!activate(window, QStringLiteral("Tovalit")))
        return fail(QStringLiteral("the main window did not come to the front"));
    return true;
}

} // namespace tovalit::testing
