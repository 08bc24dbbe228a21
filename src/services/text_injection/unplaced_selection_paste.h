#pragma once

#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/focused_input_element_search.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "support/sleeper.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;

// A paste over a selection the focused editor holds but cannot place (a
// browser's editor with a selection across paragraphs): nothing says
// beforehand what the paste replaces, so the editor is read until the
// paste shows, and the context it replaced is told from that.
//
// GUI thread; the editor is read on the accessibility thread.
class UnplacedSelectionPaste {
public:
    UnplacedSelectionPaste(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper);

    // The focused editor of the process, where it holds such a selection.
    QCoro::Task<std::optional<UnplacedSelectionField>> field(qint32 processID);
    // The context the paste of `text` replaced, read back from the editor
    // once the paste shows; nothing when it does not show so within the
    // late paste's reads, or the editor settles on something else.
    QCoro::Task<std::optional<FocusedInputContext>>
    replaced(QString text, UnplacedSelectionField field, qint32 processID);

    // The editor has settled on a text other than the paste once that many
    // reads in a row find it the same (half a second).
    static constexpr int settledReads = 4;

private:
    QCoro::Task<std::optional<FocusedInputContext>> pastedBeforeFreshCaret(qint32 processID,
                                                                           QString text);
    QCoro::Task<FocusedInputFieldOperations::SelectionPaste>
    pasteOver(QString text, UnplacedSelectionField field);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
};

} // namespace tovalit
