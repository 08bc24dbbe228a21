/*
 * Reads a terminal's accessible screen and splits it at the cursor. read needs the value text and
 * a cursor offset, taken from the caret or else the selected range. With a positive column count
 * it reads cell ranges through the element (readInCells); otherwise withCursorAfter cuts the value
 * text at that offset.
 */
#include "services/context/terminal_screen.h"

#include "platform/accessibility_element.h"

namespace tovalit {

namespace {

std::optional<qint64> cursorOffset(AccessibilityElement &screen) {
    auto caret = accessibilityValueAs<AccessibilityRange>(screen.attributeValue(ax::caret));
    if (!caret)
        caret =
            accessibilityValueAs<AccessibilityRange>(screen.attributeValue(ax::selectedTextRange));
    // A negative location counts as no cursor, so read gives nothing.
    if (!caret || caret->location < 0)
        return std::nullopt;
    return caret->location;
}

std::optional<QString> cellsText(AccessibilityElement &screen, qint64 from, qint64 to) {
    return accessibilityValueAs<QString>(screen.parameterizedAttributeValue(
        ax::stringForRange, AccessibilityRange{from, to - from}));
}

// The cursor stands `cursor` cells into the screen: its row starts at the
// last whole multiple of the row's width.
std::optional<TerminalScreen> readInCells(AccessibilityElement &screen, const QString &text,
                                          qint64 cursor, qint64 columns) {
    // For example, cursor 165 on an 80-column screen gives rowStart 160, so the line is cells 160
    // to 165.
    const qint64 rowStart = cursor - cursor % columns;
    const std::optional<QString> before = cellsText(screen, 0, cursor);
    const std::optional<QString> line = cellsText(screen, rowStart, cursor);
    // Either read failing drops the whole screen; only the cell under the cursor may be missing.
    if (!before || !line)
        return std::nullopt;
    // Past the screen's last cell there is none.
    const QString under = cellsText(screen, cursor, cursor + 1).value_or(QString());
    return TerminalScreen{text, *before, *line, under};
}

} // namespace

std::optional<TerminalScreen> TerminalScreen::read(AccessibilityElement &screen) {
    const auto text = accessibilityValueAs<QString>(screen.attributeValue(ax::value));
    const std::optional<qint64> cursor = cursorOffset(screen);
    if (!text || !cursor)
        return std::nullopt;
    const auto columns =
        accessibilityValueAs<AccessibilityRange>(screen.attributeValue(ax::screenColumns));
    if (columns && columns->length > 0)
        return readInCells(screen, *text, *cursor, columns->length);
    return withCursorAfter(text->left(*cursor), text->mid(*cursor));
}

TerminalScreen TerminalScreen::withCursorAfter(const QString &beforeCursor, const QString &after) {
    // Takes both units of a surrogate pair, so a character outside the Basic Multilingual Plane
    // under the cursor is not split.
    const qsizetype underLength = !after.isEmpty() && after.front().isHighSurrogate() ? 2 : 1;
    return TerminalScreen{beforeCursor + after, beforeCursor, lastLine(beforeCursor),
                          after.left(underLength)};
}

QString TerminalScreen::lastLine(const QString &text) {
    // With no line break lastIndexOf gives -1, so the whole text is the last line.
    return text.mid(text.lastIndexOf(u'\n') + 1);
}

} // namespace tovalit
