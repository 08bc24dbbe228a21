#pragma once

#include "tests/support/desktop_program_process.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace tovalit::testing {

// Something on the desktop that reads every new clipboard, again and
// again, and is never the paste: a loop of xclip, or one of the clipboard
// managers Debian installs, started with its defaults or set to keep the
// clipboard and PRIMARY alike.
struct ClipboardReader {
    std::string name;
    QString program;
    QStringList arguments = {};
    // Written under its configuration folder before it starts: a path
    // there, and the file's text.
    QList<std::pair<QString, QByteArray>> settings = {};
    // Added to its environment, "NAME=value".
    QStringList environment = {};

    // A loop of xclip reading the clipboard every twentieth of a second.
    static ClipboardReader xclipLoop();
    // The managers Debian offers with their settings that keep the two
    // selections alike.
    static ClipboardReader synchronisingParcellite();
    static ClipboardReader synchronisingKlipper();
    static ClipboardReader synchronisingGPaste();
};

void PrintTo(const ClipboardReader &reader, std::ostream *out);

// GPaste's daemon, which its client starts on a desktop.
extern const QString gpasteDaemon;
// GPaste keeps its settings where GSettings' key file puts them, inside the
// test's home.
extern const QString gpasteSettingsInKeyFile;

// The reader runs in a process group of its own, on a home and
// configuration of its own in `home` (what a first start writes stays in
// the test), and goes with the object. Nothing when it is not installed.
std::unique_ptr<DesktopProgramProcess> startClipboardReader(const ClipboardReader &reader,
                                                            const QTemporaryDir &home);

// A manager reads the clipboard only once it watches it: a copy it reads
// is made until it does. Until then, a paste would not be tested beside
// it. The copy that was read keeps the clipboard until the test's next
// copy takes it: left empty, a manager would fill it with what it holds,
// and a manager far behind would do so in the middle of a dictation. Nothing
// when no copy was read.
std::unique_ptr<QProcess> readsTheClipboard();

} // namespace tovalit::testing
