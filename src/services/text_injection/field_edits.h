#pragma once

#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "support/sleeper.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;
class PasteReadBack;

// What the insertion does to the focused field other than pasting into
// it: writes its text directly, selects a stretch of it, and asks what it
// takes. Each step says whether the field shows it done.
//
// GUI thread; the field is read and written on the accessibility thread.
class FieldEdits {
public:
    // `reads` reads the field back; it outlives this.
    FieldEdits(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
               PasteReadBack &reads);

    // Writes `text` in place of the context's selection. Counts only when
    // the field is read back holding the written text; false, touching
    // nothing, without a context or an editable field.
    QCoro::Task<bool> directInsert(QString text, std::optional<FocusedInputContext> context);
    // Whether the field still holds what it held when the context was read.
    QCoro::Task<bool> untouched(FocusedInputContext context);
    QCoro::Task<bool> setSelectedRange(AccessibilityRange range, AccessibilityElementRef on);
    // Selects the range and waits until the editor shows it selected;
    // false when it refused it or never showed it.
    QCoro::Task<bool> selectionShown(AccessibilityRange range, AccessibilityElementRef on);
    // Whether the element says it takes a new text of its own.
    QCoro::Task<bool> valueSettable(AccessibilityElementRef element);
    // Whether the element says it takes no text at all: neither a new text
    // of its own nor a paste at its caret.
    QCoro::Task<bool> readOnly(AccessibilityElementRef element);

    // Some toolkits show a direct write in their accessible text a moment
    // late; the field is read back at the rhythm of the post-paste reads.
    static constexpr int directWriteReads = 4;
    static constexpr double directWriteReadInterval = 0.12;
    // How long a selection the editor took may take to show in it: a
    // browser applies it in its page a moment later.
    static constexpr int selectionShownReads = 16;
    static constexpr double selectionShownReadInterval = 0.05;

private:
    QCoro::Task<AccessibilityRange> selectedRange(AccessibilityElementRef of);
    QCoro::Task<FocusedInputFieldOperations::DirectWrite> writeValue(QString text,
                                                                     FocusedInputContext context);
    QCoro::Task<void> placeCaretAfter(QString text, FocusedInputContext context);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    Sleeper m_sleeper;
    PasteReadBack &m_reads;
};

} // namespace tovalit
