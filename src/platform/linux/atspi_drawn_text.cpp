#include "platform/linux/atspi_drawn_text.h"

#include <algorithm>

namespace tovalit::atspi {

namespace {

constexpr QChar objectCharacter(u'\uFFFC');

// The text without the line break a paragraph's text ends with.
QString withoutFinalBreak(const QString &text) {
    return text.endsWith(u'\n') ? text.chopped(1) : text;
}

// A browser keeps a U+FEFF or U+200B where a caret may stand in an empty
// block (Chromium in a block editor's empty paragraph, after the hint):
// they stand for no text.
QString withoutCaretMarks(QString text) {
    text.removeIf([](QChar c) { return c == QChar(0xFEFF) || c == QChar(0x200B); });
    return text;
}

bool markedGenerated(const DrawnTextSigns &signs) {
    if (!signs.firstRun)
        return false;
    const auto &[end, attributes] = *signs.firstRun;
    if (attributes.value(QStringLiteral("auto-generated")) != QStringLiteral("true"))
        return false;
    // The run covers the whole text but its final line break and the
    // caret's marks after it, which count alike in every application's
    // offsets.
    const qint64 rest = signs.nativeLength - end;
    if (rest <= 0)
        return true;
    if (rest > signs.text.size())
        return false;
    const QString after = withoutCaretMarks(signs.text.right(qsizetype(rest)));
    return after.isEmpty() || after == QStringLiteral("\n");
}

// Firefox puts the hint an editor draws before its content into the
// editor's own text, marked generated, ahead of the one empty paragraph it
// draws it over (Quill's and TinyMCE's placeholders).
bool generatedBeforeEmptyParagraphs(const DrawnTextSigns &signs, const QString &body) {
    if (!signs.firstRun || !signs.childTexts)
        return false;
    const auto &[end, attributes] = *signs.firstRun;
    if (attributes.value(QStringLiteral("auto-generated")) != QStringLiteral("true") || end <= 0 ||
        end >= body.size())
        return false;
    const QStringView rest = QStringView(body).mid(end);
    if (rest.count(objectCharacter) != rest.size())
        return false;
    const auto children = signs.childTexts();
    if (!children || children->size() != rest.size())
        return false;
    return std::all_of(children->cbegin(), children->cend(), [](const auto &child) {
        return child.text.isEmpty() || child.text == QStringLiteral("\n");
    });
}

bool namedPlaceholder(const DrawnTextSigns &signs, const QString &body) {
    const QString shown = withoutCaretMarks(body);
    if (shown.isEmpty())
        return false;
    if (signs.attributes.value(QStringLiteral("placeholder-text")) == shown)
        return true;
    return signs.attributes.value(QStringLiteral("name-from")) == QStringLiteral("placeholder") &&
           signs.name == shown;
}

bool pseudoElementsOnly(const DrawnTextSigns &signs, const QString &body) {
    if (body.count(objectCharacter) != body.size() || !signs.embeddedTags)
        return false;
    const QStringList tags = signs.embeddedTags();
    if (tags.size() != body.size())
        return false;
    for (const QString &tag : tags) {
        if (tag != QStringLiteral("::before") && tag != QStringLiteral("::after"))
            return false;
    }
    return true;
}

// The whole text made of elements it embeds that the user cannot edit.
bool uneditableEmbedsOnly(const DrawnTextSigns &signs, const QString &body) {
    if (!signs.editable || body.count(objectCharacter) != body.size() || !signs.embeddedEditable)
        return false;
    const QList<bool> editable = signs.embeddedEditable();
    return editable.size() == body.size() &&
           std::none_of(editable.cbegin(), editable.cend(), [](bool each) { return each; });
}

// The whole text, bar its final line break and the caret's marks, made of
// children the user cannot edit.
bool uneditableChildrenOnly(const DrawnTextSigns &signs, const QString &body) {
    // Not asked whether the element itself is editable: Chromium does not
    // say so of the one a style draws the hint into (Quill's, TinyMCE's),
    // whose hint then read as the user's text.
    const QString sought = withoutCaretMarks(body);
    if (sought.isEmpty() || sought.contains(objectCharacter) || !signs.childTexts)
        return false;
    const auto children = signs.childTexts();
    if (!children)
        return false;
    QString drawn;
    // What follows the hint: the line break the text ends with, if any.
    QString rest;
    for (const auto &child : *children) {
        const QString shown = withoutCaretMarks(child.text);
        if (shown.isEmpty())
            continue;
        if (drawn.size() >= sought.size()) {
            rest += shown;
            continue;
        }
        if (!child.uneditable)
            return false;
        drawn += shown;
    }
    return drawn == sought && drawn + rest == withoutCaretMarks(signs.text);
}

} // namespace

bool isDrawnHint(const DrawnTextSigns &signs) {
    const QString body = withoutFinalBreak(signs.text);
    if (body.isEmpty() || body.size() > drawnTextLimit)
        return false;
    return markedGenerated(signs) || generatedBeforeEmptyParagraphs(signs, body) ||
           namedPlaceholder(signs, body) || pseudoElementsOnly(signs, body) ||
           uneditableEmbedsOnly(signs, body) || uneditableChildrenOnly(signs, body);
}

} // namespace tovalit::atspi
