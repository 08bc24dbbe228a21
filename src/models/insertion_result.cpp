/*
 * Gives each InsertionResult a stable identifier string and a user-facing message, and sorts the
 * results with three independent predicates: whether the clipboard was written, whether the user
 * must be told, and whether insertion failed. Each function is a plain switch or comparison over
 * the enum values, sharing no state.
 */
#include "models/insertion_result.h"

namespace tovalit {

// Each returned identifier spells the enumerator's own name, so the text can be logged or stored
// and matched back to the enumerator.
QString rawValue(InsertionResult result) {
    switch (result) {
    case InsertionResult::insertedDirectly:
        return QStringLiteral("insertedDirectly");
    case InsertionResult::pastedFromClipboard:
        return QStringLiteral("pastedFromClipboard");
    case InsertionResult::pastedNeedsAttention:
        return QStringLiteral("pastedNeedsAttention");
    case InsertionResult::copiedToClipboard:
        return QStringLiteral("copiedToClipboard");
    case InsertionResult::insertFailedCopiedToClipboard:
        return QStringLiteral("insertFailedCopiedToClipboard");
    case InsertionResult::copyFailed:
        return QStringLiteral("copyFailed");
    case InsertionResult::insertFailedCopyFailed:
        return QStringLiteral("insertFailedCopyFailed");
    case InsertionResult::insertFailedClipboardChanged:
        return QStringLiteral("insertFailedClipboardChanged");
    case InsertionResult::insertedPartlyCopiedToClipboard:
        return QStringLiteral("insertedPartlyCopiedToClipboard");
    }
    // Reached only for a value no case names, such as one cast from an out-of-range integer; it
    // yields an empty string.
    return {};
}

// Direct insertion and a clipboard paste share one message, since in both cases the text reached
// its target.
QString message(InsertionResult result) {
    switch (result) {
    case InsertionResult::insertedDirectly:
    case InsertionResult::pastedFromClipboard:
        return QStringLiteral("已插入");
    // The paste went out, or was even taken, but nothing showed where it
    // landed: saying it was inserted would claim more than was seen.
    case InsertionResult::pastedNeedsAttention:
        return QStringLiteral("已粘贴，未能确认");
    case InsertionResult::copiedToClipboard:
        return QStringLiteral("已复制到剪贴板");
    case InsertionResult::insertFailedCopiedToClipboard:
        return QStringLiteral("插入失败，已复制到剪贴板");
    case InsertionResult::copyFailed:
        return QStringLiteral("复制到剪贴板失败，文本已保存在历史记录中");
    case InsertionResult::insertFailedCopyFailed:
        return QStringLiteral("插入失败，复制到剪贴板也失败，文本已保存在历史记录中");
    case InsertionResult::insertFailedClipboardChanged:
        return QStringLiteral("插入失败，剪贴板上是你新复制的内容，文本未复制");
    case InsertionResult::insertedPartlyCopiedToClipboard:
        return QStringLiteral("只插入了一部分，全文已复制到剪贴板");
    }
    return {};
}

// True for every result except the three where nothing was put on the clipboard: direct insertion
// and the two results whose copy failed.
bool touchedClipboard(InsertionResult result) {
    return result != InsertionResult::insertedDirectly && result != InsertionResult::copyFailed &&
           result != InsertionResult::insertFailedCopyFailed;
}

// The five results whose message reports a failure or a partial insertion; pastedNeedsAttention is
// not among them.
bool requiresAttention(InsertionResult result) {
    return result == InsertionResult::insertFailedCopiedToClipboard ||
           result == InsertionResult::copyFailed ||
           result == InsertionResult::insertFailedCopyFailed ||
           result == InsertionResult::insertFailedClipboardChanged ||
           result == InsertionResult::insertedPartlyCopiedToClipboard;
}

// The same set as requiresAttention without copyFailed; a partial insertion counts as failed.
bool insertionFailed(InsertionResult result) {
    return result == InsertionResult::insertFailedCopiedToClipboard ||
           result == InsertionResult::insertFailedCopyFailed ||
           result == InsertionResult::insertFailedClipboardChanged ||
           result == InsertionResult::insertedPartlyCopiedToClipboard;
}

} // namespace tovalit
