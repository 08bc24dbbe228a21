/*
 * Helps tests that run a clipboard reader beside the program under test. A ClipboardReader
 * describes a program, its arguments, the settings files to write and extra environment.
 * startClipboardReader runs it in a home folder of the test's. readsTheClipboard then waits until
 * some reader is taking the clipboard's content, judged by a probe that serves the clipboard and
 * counts requests. The describing functions start nothing; only startClipboardReader does.
 */
#include "tests/support/clipboard_manager_process.h"

#include "tests/support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace tovalit::testing {

const QString gpasteDaemon = QStringLiteral("/usr/libexec/gpaste/gpaste-daemon");
const QString gpasteSettingsInKeyFile = QStringLiteral("GSETTINGS_BACKEND=keyfile");

// A plain loop that reads the clipboard every 50 ms, with no manager running.
ClipboardReader ClipboardReader::xclipLoop() {
    return {"XclipLoop",
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("while :; do xclip -o -selection clipboard >/dev/null 2>&1; "
                            "sleep 0.05; done")}};
}

ClipboardReader ClipboardReader::synchronisingParcellite() {
    return {"Parcellite",
            QStringLiteral("parcellite"),
            {},
            {{QStringLiteral("parcellite/parcelliterc"),
              "[rc]\nuse_primary=true\nsynchronize=true\n"}}};
}

ClipboardReader ClipboardReader::synchronisingKlipper() {
    return {"Klipper",
            QStringLiteral("klipper"),
            {},
            {{QStringLiteral("klipperrc"), "[General]\nSyncClipboards=true\n"}}};
}

// The extra variable makes GLib read settings from the key file written above instead of the
// user's settings store.
ClipboardReader ClipboardReader::synchronisingGPaste() {
    return {"GPaste",
            gpasteDaemon,
            {},
            {{QStringLiteral("glib-2.0/settings/keyfile"),
              "[org/gnome/GPaste]\nsynchronize-clipboards=true\n"}},
            {gpasteSettingsInKeyFile}};
}

// Lets gtest name the parameter by the reader's name in its output.
void PrintTo(const ClipboardReader &reader, std::ostream *out) {
    *out << reader.name;
}

std::unique_ptr<DesktopProgramProcess> startClipboardReader(const ClipboardReader &reader,
                                                            const QTemporaryDir &home) {
    const QString path = QStandardPaths::findExecutable(reader.program);
    // A missing program or an unusable home gives null, so the caller can tell nothing started.
    if (path.isEmpty() || !home.isValid())
        return nullptr;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Each folder points inside the home under its lowercased name; for example, XDG_CONFIG_HOME
    // becomes <home>/xdg_config_home, where the settings files below are written.
    for (const char *folder :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(folder),
                           home.filePath(QString::fromLatin1(folder).toLower()));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString &variable : reader.environment)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    for (const auto &[file, text] : reader.settings) {
        const QString settingsPath = home.filePath(QStringLiteral("xdg_config_home/") + file);
        QFile settings(settingsPath);
        if (!QDir().mkpath(QFileInfo(settingsPath).path()) ||
            !settings.open(QIODevice::WriteOnly) || settings.write(text) != text.size())
            return nullptr;
    }
    auto process = std::make_unique<DesktopProgramProcess>();
    process->setProcessEnvironment(environment);
    // start is given up to 10 s.
    if (!process->start(path, reader.arguments, std::chrono::seconds(10)))
        return nullptr;
    return process;
}

namespace {

// xclip serving `probe` on the clipboard until another copy takes it,
// telling on its error output of every request it has served.
std::unique_ptr<QProcess> startProbe() {
    auto probe = std::make_unique<QProcess>();
    // Normal output is discarded; the verbose report goes to the error output, which probeRead
    // reads.
    probe->setStandardOutputFile(QProcess::nullDevice());
    probe->start(QStringLiteral("xclip"),
                 {QStringLiteral("-verbose"), QStringLiteral("-loops"), QStringLiteral("100000"),
                  QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!probe->waitForStarted())
        return nullptr;
    // The content is written and input closed so the probe takes the clipboard and begins serving
    // it.
    probe->write("probe");
    probe->closeWriteChannel();
    return probe;
}

// Whether the probe served a request within `time`: it says it waits for
// the second one.
bool probeRead(QProcess &probe, std::chrono::milliseconds time) {
    QElapsedTimer waited;
    waited.start();
    QByteArray said;
    // The loop also stops once the probe has ended, as it does after losing the clipboard.
    while (waited.elapsed() < time.count() && probe.state() == QProcess::Running) {
        probe.waitForReadyRead(100);
        said += probe.readAllStandardError();
        if (said.contains("request 2 of"))
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<QProcess> readsTheClipboard() {
    std::unique_ptr<QProcess> probe;
    const bool read = waitUntil(
        [&] {
            // A reader that began to watch after this probe took the
            // clipboard saw no change: another probe takes it over. The
            // one before goes by itself as it loses the clipboard, so the
            // clipboard is never left empty.
            std::unique_ptr<QProcess> next = startProbe();
            if (!next)
                return false;
            // The old probe ends once the new one has taken the clipboard, so waiting for it keeps
            // two probes from lingering.
            if (probe)
                probe->waitForFinished(2000);
            probe = std::move(next);
            return probeRead(*probe, std::chrono::seconds(2));
        },
        "the clipboard reader to read a new clipboard", std::chrono::seconds(45));
    // The probe is returned still running and still holding the clipboard; the caller owns it.
    return read ? std::move(probe) : nullptr;
}

} // namespace tovalit::testing
