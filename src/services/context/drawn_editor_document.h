#pragma once

#include "platform/accessibility_element.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace tovalit {

// The text of an editor that draws its document itself while the keyboard
// goes to a hidden input box: a code editor's text area, a pixel wide and
// clipped away, that holds nothing but what is selected, and whose every
// input the page moves out into the lines it draws. The box tells nothing
// of the text around the caret; the lines beside it do, and the cursor the
// page draws among them (an element a pixel or two wide holding a
// no-break space) tells where the caret stands.
//
// Read on the accessibility thread, as the user reads it: each element's
// text with the elements it embeds read in their places, the box and the
// drawn cursor left out, bounded in how many elements are asked. Drawn
// lines are read run together, without line breaks between them, as a
// paste is looked for; where each line ends is kept for the reader.
class DrawnEditorDocument {
public:
    // Whether `box`, holding `value` with `selection` selected in it, is
    // such an input box: it holds nothing but what is selected, and its
    // application says it is not on screen (a field the user sees is).
    static bool holdsNothingButItsSelection(const QString &value, AccessibilityRange selection);
    static bool isHiddenInputBox(AccessibilityElement &box, const QString &value,
                                 AccessibilityRange selection);

    // Where the drawn lines end is asked of each element only for a reader
    // who keeps the lines apart; a paste is looked for in the lines run
    // together.
    enum class Lines { runTogether, kept };
    // The document of the nearest parent of `box`, up to `levels` parents
    // up, that draws any text; nothing when none does, or nothing could be
    // read, or (lines kept) no two reads in a row agreed on it.
    static std::optional<DrawnEditorDocument> around(AccessibilityElement &box,
                                                     Lines lines = Lines::runTogether);
    // The lines kept, as around() reads them, and whether the page drew
    // lines no two reads in a row agreed on: a page mid-redraw, which a
    // later look may find holding still.
    struct KeptLines;
    static KeptLines keptLinesAround(AccessibilityElement &box);
    // The same for the nearest parent whose text holds `text` (its line
    // breaks left out).
    static std::optional<DrawnEditorDocument> holding(AccessibilityElement &box,
                                                      const QString &text);

    // `text` as the drawn lines read it: run together, its line breaks
    // left out.
    static QString runTogether(QString text);

    // The lines run together. The zero-width spaces an editor draws to give
    // an empty line its height are no text.
    const QString &text() const { return m_text; }
    // The drawn cursor, when exactly one is on screen: it blinks, and is
    // not drawn over a selection.
    std::optional<QRectF> cursor() const { return m_cursor; }
    // text()[from, to) with each drawn line on a line of its own, as the
    // user reads it, when read with Lines::kept; run together otherwise.
    QString lines(qsizetype from, qsizetype to) const;
    // Where the drawn cursor stands in text(): nothing without a cursor,
    // or where what is drawn at it does not tell one place (a hint drawn
    // over an empty line, or text over text).
    std::optional<qsizetype> caret() const { return m_caret; }
    // Whether a later read may place the caret where this one could not:
    // no cursor was drawn (it blinks), or the browser did not yet tell what
    // is drawn at it. Not where what is drawn there tells no one place.
    bool caretMayShowLater() const { return m_caretMayShowLater; }
    // Where `selected`, the text the box holds selected, stands in text():
    // only where it stands there exactly once.
    std::optional<qsizetype> selection(const QString &selected) const;

    // How many parents up the editor is looked for: the box sits in a
    // wrapper of its own beside the editor's view.
    static constexpr int levels = 3;
    // How many elements are read at most, all levels together.
    static constexpr int maxElements = 400;
    // Reads of the lines kept apart, at most, for two in a row to agree.
    static constexpr int maxConsistentReads = 3;

    // A stretch of text() read from one element's own text: where it
    // starts there (UTF-16) and how long it is, and where it stands in
    // text(). A zero-width space is a stretch of its own that takes no
    // room in text().
    struct Stretch {
        AccessibilityElementRef element;
        qint64 ownStart = 0;
        qint64 ownLength = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };

private:
    DrawnEditorDocument() = default;
    // Whether `other` read the same lines, run together and where each ends.
    bool sameLines(const DrawnEditorDocument &other) const;
    // This read of the same lines as `earlier`, with the cursor `earlier`
    // placed where this read found none drawn (its blink off).
    DrawnEditorDocument &withCursorSeenIn(const DrawnEditorDocument &earlier);
    // The nearest parent drawing `sought`, or anything when it is empty.
    static std::optional<DrawnEditorDocument> read(AccessibilityElement &box, const QString &sought,
                                                   Lines lines);

    QString m_text;
    QList<qsizetype> m_lineEnds;
    std::optional<QRectF> m_cursor;
    std::optional<qsizetype> m_caret;
    bool m_caretMayShowLater = false;
};

struct DrawnEditorDocument::KeptLines {
    std::optional<DrawnEditorDocument> document;
    bool unsettled = false;
};

} // namespace tovalit
