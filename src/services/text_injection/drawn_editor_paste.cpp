/*
 * Detects pastes into editors that draw their own text around a hidden input box. before()
 * snapshots the surrounding document, its caret and the run-together selection, but only when the
 * focused field holds nothing but its selection. shown() later re-reads that document until a
 * caret sits right after the pasted text. Every accessibility read runs on the accessibility
 * thread, and an exception thrown there becomes an empty result. holdingOnce() separately checks
 * that the editor around a box contains the pasted text exactly once.
 */
#include "services/text_injection/drawn_editor_paste.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/context/drawn_editor_document.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/focused_input_field_operations.h"

namespace tovalit {

namespace {

// Characters of the editor's text kept in the debug log when the paste is not found exactly once.
constexpr int documentPreviewLimit = 120;

void logObserved(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), message);
}

// Built outside the coroutines: GCC 12 miscompiles capturing lambdas inside
// coroutine bodies.
std::optional<DrawnEditorPaste::Before> drawnBefore(const FocusedInputContext &field) {
    // Runs on the accessibility thread; any exception while reading the element means no snapshot.
    try {
        // Only an element DrawnEditorDocument judges a hidden input box, from its value and
        // selection, gets its surrounding document read.
        if (!DrawnEditorDocument::isHiddenInputBox(*field.element, field.currentValue,
                                                   field.selectedRange))
            return std::nullopt;
        const std::optional<DrawnEditorDocument> document =
            DrawnEditorDocument::around(*field.element);
        if (!document)
            return std::nullopt;
        // The selection is stored run together, the same form the pasted text takes in
        // showsPaste(), so the two compare directly.
        return DrawnEditorPaste::Before{field.element, document->text(),
                                        DrawnEditorDocument::runTogether(field.currentValue),
                                        document->caret()};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

DrawnEditorPaste::DrawnEditorPaste(std::shared_ptr<AccessibilityClient> accessibility,
                                   Sleeper sleeper)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper)) {}

QCoro::Task<std::optional<DrawnEditorPaste::Before>>
DrawnEditorPaste::before(std::optional<FocusedInputContext> field) {
    // Most fields hold text of their own: nothing is asked of them.
    if (!field || !DrawnEditorDocument::holdsNothingButItsSelection(field->currentValue,
                                                                    field->selectedRange))
        co_return std::nullopt;
    co_return co_await readBefore(std::move(*field));
}

QCoro::Task<std::optional<DrawnEditorPaste::Before>>
DrawnEditorPaste::readBefore(FocusedInputContext field) {
    // The lambda holds its own copy of `field`, which stays valid while the accessibility thread
    // works.
    return m_accessibility->thread().run([field] { return drawnBefore(field); });
}

QCoro::Task<std::optional<QString>> DrawnEditorPaste::holding(AccessibilityElementRef box,
                                                              QString text) {
    return m_accessibility->thread().run([box, text]() -> std::optional<QString> {
        try {
            // A rich-text editor shows a paste in its own text: the page
            // around it is not read for it.
            if (accessibilityValueAs<QString>(box->attributeValue(ax::pastesOnly)) ==
                QStringLiteral("true"))
                return std::nullopt;
            const std::optional<DrawnEditorDocument> document =
                DrawnEditorDocument::holding(*box, text);
            return document ? std::optional<QString>(document->text()) : std::nullopt;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
}

QCoro::Task<bool> DrawnEditorPaste::holdingOnce(AccessibilityElementRef box, QString text) {
    const std::optional<QString> document = co_await holding(box, text);
    const QString sought = DrawnEditorDocument::runTogether(text);
    // A missing document, or zero or several occurrences, counts as not shown: pasting "ok" into a
    // page that already holds "ok" elsewhere gives a count of 2 and false.
    if (!document || document->count(sought) != 1) {
        logObserved(QStringLiteral("editor around the input box without the paste once | text=") +
                    TovalitDebugLogger::preview(document, documentPreviewLimit));
        co_return false;
    }
    logObserved(QStringLiteral("paste shown in the editor around the input box"));
    co_return true;
}

QCoro::Task<std::optional<DrawnEditorPaste::Drawn>>
DrawnEditorPaste::drawnAround(AccessibilityElementRef box) {
    return m_accessibility->thread().run([box]() -> std::optional<Drawn> {
        try {
            const std::optional<DrawnEditorDocument> document = DrawnEditorDocument::around(*box);
            if (!document)
                return std::nullopt;
            return Drawn{document->text(), document->caret()};
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
}

QCoro::Task<std::optional<QString>> DrawnEditorPaste::shown(Before before, QString text) {
    // At most `reads` reads, sleeping readInterval before every read but the first, each sleep
    // with a fresh CancelToken.
    for (int read = 0; read < reads; ++read) {
        if (read > 0)
            co_await m_sleeper(readInterval, CancelToken());
        const std::optional<Drawn> drawn = co_await drawnAround(before.box);
        // A failed read ends the search at once rather than spending the remaining reads.
        if (!drawn)
            co_return std::nullopt;
        // A page draws the paste a moment after it took it, and its cursor
        // where it went a moment after that: the cursor blinks again from
        // there, so it shows within these reads.
        if (drawn->caret && showsPaste(before, text, drawn->text, *drawn->caret))
            co_return drawn->text;
    }
    co_return std::nullopt;
}

bool DrawnEditorPaste::showsPaste(const Before &before, const QString &text, const QString &after,
                                  qsizetype caret) {
    const QString pasted = DrawnEditorDocument::runTogether(text);
    // The paste must end at the caret: with pasted "abc" and caret 7 it starts at 4, and
    // after[4..7) must read "abc".
    const qsizetype start = caret - pasted.size();
    if (pasted.isEmpty() || start < 0 || caret > after.size() ||
        QStringView(after).mid(start, pasted.size()) != pasted)
        return false;
    // A cursor drawn before stands at the start or the end of what was
    // selected.
    if (before.caret && *before.caret != start && *before.caret != start + before.selected.size())
        return false;
    const QStringView was(before.text);
    // The text before the paste, the replaced selection and the text after the caret must all
    // match the old document: "abxycd" with "xy" selected, pasting "Q", gives "abQcd" with caret
    // 3.
    if (was.mid(start, before.selected.size()) == before.selected &&
        was.left(start) == QStringView(after).left(start) &&
        was.mid(start + before.selected.size()) == QStringView(after).mid(caret))
        return true;
    // Otherwise, with nothing selected, the whole document now being the paste counts only when
    // the old text was no longer than hintLengthLimit.
    return before.selected.isEmpty() && after == pasted &&
           before.text.size() <= FocusedInputFieldOperations::hintLengthLimit;
}

} // namespace tovalit
