#pragma once

#include "platform/accessibility_element.h"

#include <QString>

#include <optional>

namespace tovalit {

// The text of the editor around an input box that shows nothing of what it
// is given: a code editor's hidden text area, one pixel wide, whose every
// input the page moves out into lines it draws. The box's own text stays
// empty; what was typed or pasted is in the elements beside it.
//
// Read on the accessibility thread, as the user reads it: each element's
// text with the elements it embeds read in their places, the box itself
// left out, bounded in how many elements are asked.
class EditorDocumentText {
public:
    EditorDocumentText() = delete;

    // The text of the nearest parent of `box`, up to `levels` parents up,
    // whose text holds `text` (its line breaks left out, as drawn lines are
    // read run together); nothing when none does, or nothing could be read.
    static std::optional<QString> around(AccessibilityElement &box, const QString &text);

    // How many parents up the editor is looked for: the box sits in a
    // wrapper of its own beside the editor's view.
    static constexpr int levels = 3;
    // How many elements are read at most, all levels together.
    static constexpr int maxElements = 400;
};

} // namespace tovalit
