#pragma once

#include "services/text_injection/focused_input_context.h"
#include "support/sleeper.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;

// A paste into an editor that draws its text itself while the keyboard
// goes to a hidden input box (DrawnEditorDocument): the box never shows
// the text, so the paste is checked in what the editor draws, as a field's
// is checked in the field: the text as it was with the dictation in place
// of what was selected, or at the caret, and the drawn cursor right after
// it.
//
// GUI thread; the reads run on the accessibility thread.
class DrawnEditorPaste {
public:
    DrawnEditorPaste(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper);

    // What the editor drew before the paste, read where `field` is such a
    // box.
    struct Before {
        AccessibilityElementRef box;
        QString text;
        // What the box held selected, which the paste replaces.
        QString selected;
        // Where the drawn cursor stood in `text`, where one was drawn.
        std::optional<qsizetype> caret;
    };
    // Nothing where there is no field or it is no such box, or the editor
    // could not be read; a field that holds text of its own is not asked.
    QCoro::Task<std::optional<Before>> before(std::optional<FocusedInputContext> field);

    // The editor's text once it shows the paste of `text` as above, read a
    // few times; nothing when it never does, or draws no cursor to tell
    // where the caret went.
    QCoro::Task<std::optional<QString>> shown(Before before, QString text);

    // Whether the editor around `box` holds `text` (line breaks left out)
    // once, its cursor looked at or not: twice or more, it may have stood
    // there before. False where `box` is an editor that shows a paste in
    // its own text.
    QCoro::Task<bool> holdingOnce(AccessibilityElementRef box, QString text);

    // Whether `after`, its drawn cursor at `caret`, is `before` with `text`
    // in place of what was selected, or where its cursor stood, right
    // before the cursor; or, where the editor held nothing selected and no
    // more than a hint could be, the text alone: a paste at a caret takes
    // nothing out, so what is gone was drawn, not written.
    static bool showsPaste(const Before &before, const QString &text, const QString &after,
                           qsizetype caret);

    // How often, and how far apart, the editor is read after the paste.
    static constexpr int reads = 5;
    static constexpr double readInterval = 0.12;

private:
    struct Drawn {
        QString text;
        std::optional<qsizetype> caret;
    };
    QCoro::Task<std::optional<Drawn>> drawnAround(AccessibilityElementRef box);
    // The text of the editor around `box` where it holds `text`.
    QCoro::Task<std::optional<QString>> holding(AccessibilityElementRef box, QString text);
    QCoro::Task<std::optional<Before>> readBefore(FocusedInputContext field);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
};

} // namespace tovalit
