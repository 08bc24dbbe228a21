#pragma once

// The desktop programs people write in, each started as the delivery
// benchmark dictates into it: a plain GTK editor, a spreadsheet's cell
// editor, two mail programs' compose windows, an editor and a word
// processor that draw their text themselves. Dictated into in turn, a
// program's stop to paste keys is set against the plain editor's of the
// same round and build.

#include "bench/app/dictation_driver.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tovalit::bench {

class EditorWatch;

struct DesktopProgramSetup {
    QString name;
    QStringList command;
    QList<std::pair<QString, QString>> environment;
    // What the title of the window the program opens holds.
    QString window;
    // Keys pressed once that window is in front and settled, and what the
    // title of the window they bring to the front (a mail program's
    // compose window), when they open one.
    QString openKeys;
    QString openedWindow;
    // Keys pressed in the window the user types in before speaking
    // (opening a cell's editor, going to a message's body), xdotool's names
    // separated by spaces.
    QString keys;
    // The name a program that runs once per session holds on the bus: a
    // start while an earlier one still holds it hands its file over to that
    // one and quits, and no window of its own ever comes to the front.
    QString busName;
    // Whether the program shows its text on the accessibility bus, where
    // the dictation is watched arriving; elsewhere the insertion's own end
    // stands in for it.
    bool seen = true;
};

// The program of that name ("mousepad", "gnumeric", "evolution", "emacs",
// "abiword", "thunderbird"), with the files it opens made in `folder`;
// nothing for a name not known.
std::optional<DesktopProgramSetup> desktopProgram(const QString &name, const QString &folder);

// One dictation into the program, started for it and stopped after;
// nothing (and a line on stderr) when it could not be made, a timing with
// no text when the program never came to the front.
std::optional<Timing> dictateIntoProgram(DictationDriver &driver, EditorWatch &watch,
                                         const DesktopProgramSetup &program);

// The dictation's line, as it ends: its stop to paste keys and to the
// text, how the insertion ended and the role the capture read.
void printProgramDictation(const QString &program, const Timing &timing);
// Each program's median stop to paste keys against mousepad's, for one
// build, its dictations by program.
void printKeysAgainstPlainEditor(const QString &label,
                                 const std::map<QString, std::vector<Timing>> &timings,
                                 const QStringList &programs);

} // namespace tovalit::bench
