/*
 * Works out what a field should hold once dictated text goes in, writes it directly, and checks
 * what the field shows after a paste. Each check takes a FocusedInputContext (element, text as
 * read, selection), and selectionSpan turns its selection into UTF-16 offsets before any
 * replacing; a selection that does not fit gives the unchanged text, true or refused, as each
 * function says. All comparisons go through comparedText, so characters that stand for no text may
 * come and go between reads. Functions that read through FocusedInputElementSearch::stringValue or
 * selectedRange throw when the field cannot be read.
 */
#include "services/text_injection/focused_input_field_operations.h"

#include "platform/accessibility_client.h"
#include "services/text_injection/focused_input_element_search.h"
#include "support/textkit.h"

#include <algorithm>

namespace tovalit {

namespace {

// The three code points the header's comparedText names; both comparedText and comparedOffset drop
// them, so text and caret are measured the same way.
bool standsForNoText(QChar c) {
    return c == QChar(0xFFFC) || c == QChar(0xFEFF) || c == QChar(0x200B);
}

// The selection as UTF-16 offsets into the context's text, when it lies
// inside it and on character boundaries.
std::optional<std::pair<qsizetype, qsizetype>> selectionSpan(const FocusedInputContext &context) {
    const AccessibilityRange &range = context.selectedRange;
    const QString &value = context.currentValue;
    // Written as length > size - location so that location + length cannot overflow; for "abc" a
    // range {2, 2} fails because 2 > 3 - 2.
    if (range.location < 0 || range.length < 0 || range.location > value.size() ||
        range.length > value.size() - range.location)
        return std::nullopt;
    const qsizetype start = qsizetype(range.location);
    const qsizetype end = start + qsizetype(range.length);
    // A span ending inside a surrogate pair or a combining sequence would split a character when
    // replaced, so it counts as not fitting.
    if (!textkit::isGraphemeBoundary(value, start) || !textkit::isGraphemeBoundary(value, end))
        return std::nullopt;
    return std::pair{start, end};
}

QString replaced(const QString &value, std::pair<qsizetype, qsizetype> span, const QString &text) {
    QString result = value;
    // An empty `text` deletes the span, which holdsPaste uses to get the text around the
    // selection.
    result.replace(span.first, span.second - span.first, text);
    return result;
}

// A field whose whole text before the paste may have been a hint the page
// drew and nothing marked: a browser's editor holding no more than a
// hint's length on one line.
bool heldAtMostAHint(const FocusedInputContext &context) {
    const QString &before = context.currentValue;
    // One trailing break is not a second line: "hint\n" counts as the single line "hint", four
    // characters long.
    const QStringView line =
        before.endsWith(u'\n') ? QStringView(before).chopped(1) : QStringView(before);
    // A field that does not report pastesOnly as exactly "true" never qualifies, whatever its
    // length.
    return line.size() <= FocusedInputFieldOperations::hintLengthLimit && !line.contains(u'\n') &&
           accessibilityValueAs<QString>(context.element->attributeValue(ax::pastesOnly)) ==
               QStringLiteral("true");
}

AccessibilityElementRef focusedElementOf(AccessibilityElement &owner) {
    // Null when the owner names no focus or the value is not an element.
    return accessibilityValueAs<AccessibilityElementRef>(owner.attributeValue(ax::focusedUIElement))
        .value_or(nullptr);
}

} // namespace

QString FocusedInputFieldOperations::comparedText(const QString &value) {
    QString compared = value;
    compared.removeIf(standsForNoText);
    return compared;
}

qint64 FocusedInputFieldOperations::comparedOffset(const QString &value, qint64 offset) {
    const QStringView before =
        QStringView(value).left(qsizetype(qBound<qint64>(0, offset, value.size())));
    return offset - qint64(std::count_if(before.begin(), before.end(), standsForNoText));
}

bool FocusedInputFieldOperations::holdsPaste(const QString &shown, const QString &text,
                                             const FocusedInputContext &into) {
    const auto span = selectionSpan(into);
    // Without a fitting span the whole text as read is what the paste is measured against.
    const QString beside =
        comparedText(span ? replaced(into.currentValue, *span, QString()) : into.currentValue);
    const QString now = comparedText(shown);
    const auto added = [&](const QString &said) {
        // The paste must add an occurrence: field "hello" with "lo" selected and text "lo" leaves
        // "hel" beside (no "lo"), so a shown "hello" with one "lo" counts.
        return !said.isEmpty() && now.count(said) > beside.count(said);
    };
    const QString said = comparedText(text);
    return added(said) || (said.endsWith(u'\n') && added(said.chopped(1)));
}

bool FocusedInputFieldOperations::keepsTextAround(const QString &shown,
                                                  const FocusedInputContext &into) {
    const auto span = selectionSpan(into);
    if (!span)
        return true;
    QString before = comparedText(into.currentValue.left(span->first));
    const QString after = comparedText(into.currentValue.mid(span->second));
    const QString now = comparedText(shown);
    // At the very end, a break the caret stood after may be gone: "line\n" with the caret at 5
    // showing "linex" is checked against "line".
    if (after.isEmpty() && before.endsWith(u'\n') && !now.startsWith(before))
        before.chop(1);
    // The size test keeps the prefix and suffix from overlapping in what is shown.
    return now.size() >= before.size() + after.size() && now.startsWith(before) &&
           now.endsWith(after);
}

QString FocusedInputFieldOperations::expectedValue(const QString &afterInserting,
                                                   const FocusedInputContext &into) {
    const auto span = selectionSpan(into);
    return span ? replaced(into.currentValue, *span, afterInserting) : into.currentValue;
}

bool FocusedInputFieldOperations::sameButForFinalBreak(const QString &shownText,
                                                       const QString &expectedText) {
    const QString shown = comparedText(shownText);
    const QString expected = comparedText(expectedText);
    // Equal lengths must match exactly; otherwise the longer must be the shorter plus one final
    // '\n'.
    if (shown.size() == expected.size())
        return shown == expected;
    const QString &longer = shown.size() > expected.size() ? shown : expected;
    const QString &shorter = shown.size() > expected.size() ? expected : shown;
    return longer.size() == shorter.size() + 1 && longer.endsWith(u'\n') &&
           longer.startsWith(shorter);
}

PostPasteObservationState
FocusedInputFieldOperations::postPasteObservationState(const QString &originalValue,
                                                       const std::optional<QString> &currentValue) {
    using Kind = PostPasteObservationState::Kind;
    // `changed` carries the value as read, not its compared form.
    if (!currentValue)
        return {Kind::unreadable, {}};
    if (comparedText(*currentValue) == comparedText(originalValue))
        return {Kind::unchanged, {}};
    return {Kind::changed, *currentValue};
}

bool FocusedInputFieldOperations::setSelectedRange(AccessibilityRange range,
                                                   AccessibilityElement &on) {
    return on.setAttributeValue(ax::selectedTextRange, range);
}

bool FocusedInputFieldOperations::verifyPasteInserted(const QString &text,
                                                      const FocusedInputContext &using_) {
    return pastedValue(text, using_).has_value();
}

namespace {

// A caret after the break the text ended in: the browser drops that break
// once text follows it. The context as it reads with the break gone.
std::optional<FocusedInputContext>
withoutBreakBeforeFinalCaret(const FocusedInputContext &context) {
    const QString &before = context.currentValue;
    // Only a collapsed caret at the very end after a break qualifies: "ab\n" with {3,0} reads as
    // "ab" with {2,0}.
    if (!before.endsWith(u'\n') || context.selectedRange != AccessibilityRange{before.size(), 0})
        return std::nullopt;
    return FocusedInputContext{context.element, before.chopped(1), {before.size() - 1, 0}};
}

} // namespace

std::optional<QString> FocusedInputFieldOperations::pastedValue(const QString &text,
                                                                const FocusedInputContext &using_) {
    // The context as read is tried first; the dropped-break reading is only a second chance.
    if (auto shown = pastedInto(text, using_))
        return shown;
    if (const auto dropped = withoutBreakBeforeFinalCaret(using_))
        return pastedInto(text, *dropped);
    return std::nullopt;
}

bool FocusedInputFieldOperations::mayShowPaste(const QString &shown, const QString &text,
                                               const FocusedInputContext &into) {
    if (comparedText(shown) == comparedText(text) ||
        sameButForFinalBreak(shown, expectedValue(text, into)))
        return true;
    const auto dropped = withoutBreakBeforeFinalCaret(into);
    return dropped && sameButForFinalBreak(shown, expectedValue(text, *dropped));
}

std::optional<QString> FocusedInputFieldOperations::pastedInto(const QString &text,
                                                               const FocusedInputContext &using_) {
    const QString expected = expectedValue(text, using_);
    // Throws here when the field's text cannot be read, and below when its selection cannot.
    const QString value = FocusedInputElementSearch::stringValue(*using_.element);
    const bool asExpected = sameButForFinalBreak(value, expected);
    // The text alone is accepted only where the field may have held a drawn hint.
    if (!asExpected && !(comparedText(value) == comparedText(text) && heldAtMostAHint(using_)))
        return std::nullopt;
    const AccessibilityRange selection = FocusedInputElementSearch::selectedRange(*using_.element);
    // Where the caret stands among the characters compared: a U+FFFC the
    // paste took out before it moves it back by one.
    const qint64 caret = asExpected
                             ? comparedOffset(expected, using_.selectedRange.location + text.size())
                             : qint64(comparedText(text).size());
    if (comparedOffset(value, selection.location) != caret || selection.length != 0)
        return std::nullopt;
    return value;
}

FocusedInputFieldOperations::SelectionPaste
FocusedInputFieldOperations::pasteOverUnplacedSelection(const QString &text,
                                                        const UnplacedSelectionField &field) {
    SelectionPaste paste;
    // The value is kept even when the caret cannot be read, so callers still see what the field
    // read.
    paste.value = accessibilityValueAs<QString>(field.element->attributeValue(ax::value));
    const auto caret = accessibilityValueAs<AccessibilityRange>(
        field.element->attributeValue(ax::selectedTextRange));
    if (!paste.value || !caret)
        return paste;
    if (const auto replaced = replacedStretch(field.valueBefore, text, *paste.value, *caret))
        paste.before = FocusedInputContext{field.element, field.valueBefore, *replaced};
    return paste;
}

std::optional<FocusedInputContext>
FocusedInputFieldOperations::pastedBeforeFreshCaret(AccessibilityClient &client, qint32 processID,
                                                    const QString &text) {
    const AccessibilityElementRef focused = focusedElementOf(*client.applicationElement(processID));
    if (!focused)
        return std::nullopt;
    const auto value = accessibilityValueAs<QString>(focused->attributeValue(ax::value));
    const auto caret =
        accessibilityValueAs<AccessibilityRange>(focused->attributeValue(ax::selectedTextRange));
    if (!value || !caret || caret->length != 0 || caret->location > value->size())
        return std::nullopt;
    // For "abXYc" with the caret at {4,0} and text "XY", start is 2, "XY" is found there, and the
    // context is "abc" with the caret at {2,0}.
    const qint64 start = caret->location - text.size();
    if (start < 0 || QStringView(*value).mid(start, text.size()) != text)
        return std::nullopt;
    QString before = *value;
    before.remove(start, text.size());
    return FocusedInputContext{focused, std::move(before), AccessibilityRange{start, 0}};
}

std::optional<AccessibilityRange>
FocusedInputFieldOperations::replacedStretch(const QString &before, const QString &text,
                                             const QString &after, AccessibilityRange caret) {
    const qint64 end = caret.location;
    // The caret must be collapsed with `text` right before it.
    if (caret.length != 0 || end < text.size() || end > after.size() ||
        QStringView(after).mid(end - text.size(), text.size()) != text)
        return std::nullopt;
    const QStringView head = QStringView(after).left(end - text.size());
    const QStringView tail = QStringView(after).mid(end);
    // Before "hello world", after "hello X" with the caret at 7 and text "X": head is "hello ",
    // tail empty, replaced is 5, giving {6, 5}. Zero or less means a plain insert, not a replaced
    // selection.
    const qint64 replaced = before.size() - head.size() - tail.size();
    if (replaced <= 0 || after == before || !before.startsWith(head) || !before.endsWith(tail))
        return std::nullopt;
    return AccessibilityRange{head.size(), replaced};
}

std::optional<qint32>
FocusedInputFieldOperations::processIdentifier(AccessibilityElement &element) {
    const std::optional<qint32> pid = element.processIdentifier();
    // A pid below 1 is treated as unknown.
    if (!pid || *pid < 1)
        return std::nullopt;
    return pid;
}

std::optional<QString>
FocusedInputFieldOperations::observedStringValue(AccessibilityClient &client,
                                                 AccessibilityElement &of,
                                                 std::optional<qint32> expectedProcessID) {
    if (auto value = accessibilityValueAs<QString>(of.attributeValue(ax::value)))
        return value;
    if (!expectedProcessID)
        return std::nullopt;
    // The application's focus is asked first, the desktop's only when the application names none;
    // either must belong to the expected process, and an unknown owner never matches.
    AccessibilityElementRef standIn =
        focusedElementOf(*client.applicationElement(*expectedProcessID));
    if (!standIn)
        standIn = focusedElementOf(*client.systemWideElement());
    if (!standIn || processIdentifier(*standIn) != expectedProcessID)
        return std::nullopt;
    return accessibilityValueAs<QString>(standIn->attributeValue(ax::value));
}

bool FocusedInputFieldOperations::contextStillMatchesOriginalState(
    const FocusedInputContext &context) {
    const QString value = FocusedInputElementSearch::stringValue(*context.element);
    const AccessibilityRange selection = FocusedInputElementSearch::selectedRange(*context.element);
    // Raw strings are compared here, not comparedText, so a character that stands for no text
    // appearing or going counts as a change.
    return value == context.currentValue && selection == context.selectedRange;
}

FocusedInputFieldOperations::DirectWrite
FocusedInputFieldOperations::writeValue(const QString &text, const FocusedInputContext &using_) {
    using Outcome = DirectWrite::Outcome;
    const auto span = selectionSpan(using_);
    // A default DirectWrite is `refused` with an empty value; this check comes before the editable
    // one, so a misfit selection is refused even on a field that is not editable.
    if (!span)
        return {};
    if (!using_.element->isAttributeSettable(ax::value)) {
        const bool pastesOnly =
            accessibilityValueAs<QString>(using_.element->attributeValue(ax::pastesOnly)) ==
            QStringLiteral("true");
        return {pastesOnly ? Outcome::pastesOnly : Outcome::notEditable, {}};
    }
    const QString value = replaced(using_.currentValue, *span, text);
    // The value goes back with `unanswered` too, since the field may have taken it.
    if (!using_.element->setAttributeValue(ax::value, value))
        return {Outcome::unanswered, value};
    return {Outcome::sent, value};
}

void FocusedInputFieldOperations::placeCaretAfter(const QString &text,
                                                  const FocusedInputContext &context) {
    // The caret goes to the span's start plus the UTF-16 length of `text`; whether the field took
    // it is not checked.
    if (const auto span = selectionSpan(context))
        context.element->setAttributeValue(ax::selectedTextRange,
                                           AccessibilityRange{span->first + text.size(), 0});
}

} // namespace tovalit
