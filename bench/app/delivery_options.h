#pragma once

// What the delivery benchmark is asked to measure, from its command line
// (its options are described at the top of delivery_latency.cpp).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tovalit::bench {

struct Options {
    std::vector<std::pair<QString, QString>> apps;
    // 5 rounds by default, and one with web documents.
    std::optional<int> rounds;
    QStringList editor;
    // Editors taken in turn instead, each labelled: a terminal alone, and
    // with a second tab busy.
    std::vector<std::pair<QString, QStringList>> variants;
    // Where each build's diagnostics log is kept, when given.
    QString logs;
    // The editor's windows, in turn.
    QStringList backends = {QStringLiteral("x11"), QStringLiteral("wayland")};
    // A text area in Firefox, or in Chromium, instead of the editor.
    bool firefox = false;
    bool chromium = false;
    // The browser shows a rich-text editor instead of a text area.
    bool richText = false;
    // Sizes of that editor, in turn; none: the page of three paragraphs.
    QList<int> paragraphs;
    // The user copies again the moment the text lands.
    bool copyAfterText = false;
    // The browser's page is open in two windows, each with a draft.
    bool secondWindow = false;
    // Web documents: pages of the caller's, editors of `paragraphs`
    // paragraphs all selected, and lists of these sizes selected across,
    // each page loading the watching script `oracle`.
    QStringList pages;
    // Pages that watch themselves where they stand (tests/web-editors).
    QStringList editorPages;
    // Every editor of tests/web-editors beside the plain text area.
    bool webEditors = false;
    bool selectAll = false;
    QList<int> lists;
    // Editors of these many paragraphs with the caret in the middle one.
    QList<int> carets;
    QString oracle;
    // Web documents: the user pastes the same text with their own keys
    // too, with no application running (after the builds, if any).
    bool pasteOnly = false;
    // The browsers web documents open in, in turn.
    QStringList browsers;
    // The editor shows nothing on the accessibility bus (xterm): its focus
    // is the X server's active window, and its text is read back by
    // `after`, once the insertion has said how it ended.
    bool unseen = false;
    // The editor's window is found by this class rather than by its
    // process, which the window does not name.
    QString windowClass;
    // A shell line run after each dictation, before the editor stops: it
    // reads the text back from the program itself (its screen, the shell's
    // history, a saved file); what it prints follows the dictation's line.
    QString after;
    // Keys the user presses in the editor once it has the focus, before
    // speaking (xdotool's names, separated by spaces): a selection, say.
    QString keys;
    // The editor's process is held (SIGSTOP) for this long from the moment
    // the dictation is on the clipboard, as a busy program handles the
    // paste's keys late.
    int holdMilliseconds = 0;
    // The program holding the user's copy answers nothing for this long
    // from the stop on.
    int ownerSilentMilliseconds = 0;
    // Desktop programs dictated into in turn, each round (desktop_programs.h).
    QStringList programs;

    bool webDocuments() const {
        return !pages.isEmpty() || !editorPages.isEmpty() || webEditors || selectAll ||
               !lists.isEmpty() || !carets.isEmpty();
    }
};

// The options of that command line, with the build's own executable and
// the GTK editor of tests/tools where none is given; nothing (and the
// usage on stderr) for a line that does not hold together.
std::optional<Options> parseOptions(const QStringList &arguments);

} // namespace tovalit::bench
