#pragma once

#include "services/context/focused_element_context.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <vector>

namespace tovalit::testing {

// The pages of tests/web-editors/pages: each holds one of the web's editor
// libraries, installed from npm at pinned versions (or a plain script that
// draws the way some do), in a forum's reply form, and judges every change
// by the editor's own model (tests/web-editors/pages/editor-page.js).
struct EditorPage {
    const char *file;
    // The name its tests carry.
    const char *name;
    // Its keyboard goes to a hidden text area that holds nothing, and the
    // page draws the document itself: the text around the caret, and the
    // paste, are read in what it draws.
    bool hiddenTextArea = false;
};

inline void PrintTo(const EditorPage &page, std::ostream *out) {
    *out << page.name;
}

// Every editor page of tests/web-editors, which the browsers' suite and the
// delivery benchmark both dictate into.
const std::vector<EditorPage> &webEditorPages();
// The plain text area in the same reply form, what the editors are
// measured against.
EditorPage textAreaPage();

// Where the page puts the caret before the first dictation: mid-line in its
// text, or in the editor left empty with its placeholder showing.
enum class EditorStart { caretMidLine, emptyEditor };

// The page's file, opened at `start`, and the folder its editors are
// installed in.
QString editorPagePath(const EditorPage &page, EditorStart start);
QString editorLibraries();

// The page's text around the caret it places mid-line.
QString editorTextBeforeCaret();
QString editorTextAfterCaret();

// The context read before a dictation: the text around the caret as far as
// it reaches, or nothing (editors tell paragraph ends in ways of their own,
// and fill an empty line with an invisible space, so line breaks are not
// compared); a selection, when one is read, is exactly `selected`.
void expectContextAround(const FocusedElementContext &captured, const QString &before,
                         const QString &after, const std::optional<QString> &selected = {});

// The insertion's result lines of a paste the editor took: seen in the
// field, or, for an editor whose input is a hidden text area, in the
// document it draws.
QStringList editorLandingResults();

// The page's title once its model holds `said` exactly once where the caret
// or the selection was, and nothing else changed.
QString landedTitle(const QString &said);

} // namespace tovalit::testing
