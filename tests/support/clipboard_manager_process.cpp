#include "tests/support/clipboard_manager_process.h"

#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace tovalit::testing {

const QString gpasteDaemon = QStringLiteral("/usr/libexec/gpaste/gpaste-daemon");
const QString gpasteSettingsInKeyFile = QStringLiteral("GSETTINGS_BACKEND=keyfile");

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

ClipboardReader ClipboardReader::synchronisingGPaste() {
    return {"GPaste",
            gpasteDaemon,
            {},
            {{QStringLiteral("glib-2.0/settings/keyfile"),
              "[org/gnome/GPaste]\nsynchronize-clipboards=true\n"}},
            {gpasteSettingsInKeyFile}};
}

void PrintTo(const ClipboardReader &reader, std::ostream *out) {
    *out << reader.name;
}

std::unique_ptr<DesktopProgramProcess> startClipboardReader(const ClipboardReader &reader,
                                                            const QTemporaryDir &home) {
    const QString path = QStandardPaths::findExecutable(reader.program);
    if (path.isEmpty() || !home.isValid())
        return nullptr;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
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
    if (!process->start(path, reader.arguments, std::chrono::seconds(10)))
        return nullptr;
    return process;
}

bool readsTheClipboard() {
    return waitUntil(
        [] {
            QProcess probe;
            probe.setStandardOutputFile(QProcess::nullDevice());
            probe.setStandardErrorFile(QProcess::nullDevice());
            probe.start(QStringLiteral("xclip"),
                        {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                         QStringLiteral("-loops"), QStringLiteral("1"), QStringLiteral("-i")});
            if (!probe.waitForStarted())
                return false;
            probe.write("probe");
            probe.closeWriteChannel();
            if (probe.waitForFinished(2000))
                return true;
            probe.kill();
            probe.waitForFinished();
            return false;
        },
        "the clipboard reader to read a new clipboard", std::chrono::seconds(45));
}

} // namespace tovalit::testing
