#include "bench/app/desktop_programs.h"

#include "bench/app/editor_watch.h"
#include "tests/support/gateway_stand_in.h"
#include "tests/support/xdotool.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

#include <cstdio>

namespace tovalit::bench {

namespace {

bool writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A profile with the local folders and one identity: the compose window
// opens from the main window's Ctrl+N, with nothing to set up first.
QString mailProfile(const QString &folder) {
    const QString profile = folder + QStringLiteral("/mail-profile");
    writeFile(profile + QStringLiteral("/prefs.js"), R"(
user_pref("mail.accountmanager.accounts", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.identity.id1.fullName", "Tester");
user_pref("mail.identity.id1.useremail", "tester@example.invalid");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.identity.id1.compose_html", false);
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mailnews.start_page.enabled", false);
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
)");
    return profile;
}

QString activeWindowName() {
    return testing::xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

void pressKeys(const QString &keys) {
    testing::xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
        keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// Waits for a window whose title holds that to come to the front, as the
// user would before typing (mousepad's title starts with the file's path).
bool inFront(const QString &title, double seconds) {
    return waitFor([&title] { return activeWindowName().contains(title); }, seconds);
}

// The bus tells when an earlier start has gone: its name is released only
// once the process has quit and its connection closed.
bool busNameReleased(const QString &name, double seconds) {
    if (name.isEmpty())
        return true;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus &&
           waitFor([bus, &name] { return !bus->isServiceRegistered(name).value(); }, seconds);
}

bool startProgram(QProcess &process, const DesktopProgramSetup &program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    for (const auto &[name, value] : program.environment)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program.command.first(), program.command.mid(1));
    return process.processId() != 0;
}

// The window the user types in, in front and settled, with the keys that
// open it pressed; a line on stderr when it never came.
bool readyToSpeak(DictationDriver &driver, const DesktopProgramSetup &program, qint32 pid) {
    // A program's first start in a fresh home sets itself up: the mail
    // programs take tens of seconds on a busy machine.
    if (!inFront(program.window, 90) && !(activateWindowOf(pid) && inFront(program.window, 10))) {
        driver.fail(program.name + QStringLiteral(" never came to the front; left out"));
        return false;
    }
    idleFor(3);
    if (!program.openKeys.isEmpty()) {
        pressKeys(program.openKeys);
        if (!inFront(program.openedWindow, 30)) {
            driver.fail(program.name + QStringLiteral(" opened no window on its keys; left out"));
            return false;
        }
        idleFor(2);
    }
    if (!program.keys.isEmpty()) {
        pressKeys(program.keys);
        idleFor(1);
    }
    return true;
}

} // namespace

std::optional<DesktopProgramSetup> desktopProgram(const QString &name, const QString &folder) {
    const QString notes = folder + QStringLiteral("/notes.txt");
    writeFile(notes, QStringLiteral("第一行\n会议改到\n最后一行\n").toUtf8());
    DesktopProgramSetup program;
    program.name = name;
    if (name == u"mousepad") {
        program.command = {QStringLiteral("mousepad"), notes};
        program.window = QStringLiteral("notes.txt");
        // Stopped with the dictation unsaved, mousepad keeps that text in
        // its settings, and its next start asks whether to restore it, in
        // a dialog of its own before any window of the file: each start
        // gets settings of its own, as the session's first one had.
        program.environment = {{QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory")}};
        program.busName = QStringLiteral("org.xfce.mousepad");
    } else if (name == u"gnumeric") {
        const QString sheet = folder + QStringLiteral("/sheet.csv");
        writeFile(sheet, QStringLiteral("会议改到,备注\n第二行,其他\n").toUtf8());
        program.command = {QStringLiteral("gnumeric"), sheet};
        program.window = QStringLiteral("sheet.csv");
        // The first cell's editor, its caret after what the cell holds.
        program.keys = QStringLiteral("F2");
    } else if (name == u"evolution") {
        // As root the composer's web view runs only without its sandbox.
        program.environment = {
            {QStringLiteral("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"), QStringLiteral("1")}};
        program.command = {
            QStringLiteral("evolution"),
            QStringLiteral("mailto:a@example.invalid?subject=") +
                QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("会议通知"))) +
                QStringLiteral("&body=") +
                QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("周一上午十点开会")))};
        program.window = QStringLiteral("会议通知");
        program.seen = false;
    } else if (name == u"emacs") {
        program.command = {QStringLiteral("emacs"), QStringLiteral("-Q"), notes};
        program.window = QStringLiteral("notes.txt");
        program.seen = false;
    } else if (name == u"abiword") {
        program.command = {QStringLiteral("abiword"), notes};
        program.window = QStringLiteral("notes.txt");
        program.seen = false;
    } else if (name == u"thunderbird") {
        program.environment = {
            {QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1")},
            {QStringLiteral("MOZ_DISABLE_CONTENT_SANDBOX"), QStringLiteral("1")}};
        program.command = {QStringLiteral("thunderbird"), QStringLiteral("--profile"),
                           mailProfile(folder)};
        program.window = QStringLiteral("Local Folders");
        program.openKeys = QStringLiteral("ctrl+n");
        program.openedWindow = QStringLiteral("Write:");
        // From the first recipient to the subject, then to the body.
        program.keys = QStringLiteral("Tab Tab");
        program.seen = false;
    } else {
        return std::nullopt;
    }
    return program;
}

std::optional<Timing> dictateIntoProgram(DictationDriver &driver, EditorWatch &watch,
                                         const DesktopProgramSetup &program) {
    if (!busNameReleased(program.busName, 15)) {
        driver.fail(program.name + QStringLiteral(" of an earlier round still holds ") +
                    program.busName + QStringLiteral(" on the bus; left out"));
        return Timing{};
    }
    QProcess process;
    const bool started = startProgram(process, program);
    const auto stop = qScopeGuard([&process] { stopProcess(process); });
    if (!started) {
        driver.fail(program.name + QStringLiteral(" did not start"));
        return std::nullopt;
    }
    const qint32 pid = qint32(process.processId());
    if (!readyToSpeak(driver, program, pid))
        return Timing{};
    const QString expected = testing::GatewayStandIn::formattedText();
    DictationDriver::Watch arrival;
    // A program that shows no text is not asked for it every moment of
    // the delivery being measured.
    arrival.landed = [&watch, pid, &expected, seen = program.seen] {
        return seen && watch.text(pid).value_or(QString()).contains(expected);
    };
    // A build that searches the program's window for tens of seconds is
    // measured too, not taken for a failed run.
    arrival.mayMiss = true;
    arrival.limitSeconds = 90;
    std::optional<Timing> timing = driver.dictate(arrival);
    // Nothing is seen arriving: the insertion's own end stands in for it.
    if (timing && timing->text < 0 && timing->steps.count(QStringLiteral("insert.result")))
        timing->text = timing->steps.at(QStringLiteral("insert.result"));
    return timing;
}

void printProgramDictation(const QString &program, const Timing &timing) {
    const auto keys = timing.steps.find(QStringLiteral("insert.keys"));
    std::fprintf(stderr, "  %s: keys %s ms, text %s ms | %s | role=%s\n", qPrintable(program),
                 keys == timing.steps.end() ? "-"
                                            : qPrintable(QString::number(keys->second, 'f', 0)),
                 qPrintable(QString::number(timing.text, 'f', 0)), qPrintable(timing.result),
                 qPrintable(captureField(timing.capture, QStringLiteral("role"))));
}

void printKeysAgainstPlainEditor(const QString &label,
                                 const std::map<QString, std::vector<Timing>> &timings,
                                 const QStringList &programs) {
    const auto keys = [&timings](const QString &program) {
        std::vector<double> values;
        const auto found = timings.find(program);
        for (const Timing &timing :
             found == timings.end() ? std::vector<Timing>() : found->second) {
            const auto step = timing.steps.find(QStringLiteral("insert.keys"));
            if (step != timing.steps.end())
                values.push_back(step->second);
        }
        return median(values);
    };
    const double plain = keys(QStringLiteral("mousepad"));
    for (const QString &program : programs) {
        if (plain > 0 && program != u"mousepad" && keys(program) > 0)
            std::printf("%s: keys %s / mousepad = %.2f\n", qPrintable(label), qPrintable(program),
                        keys(program) / plain);
    }
}

} // namespace tovalit::bench
