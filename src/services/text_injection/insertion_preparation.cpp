/*
 * Turns a dictated text and the text around the caret into what should actually be written. A
 * character here is a grapheme cluster in NFC, so comparisons match what the user sees. The live
 * overload converts the field's UTF-16 selection to a character range, runs the overlap rule and
 * converts the resulting range back. The captured overload joins the before, selected and after
 * text and falls back to the sentence rule when the overlap rule finds nothing. The remaining
 * helpers do the overlap searches, locate sentence units, and strip or join control characters for
 * output.
 */
#include "services/text_injection/insertion_preparation.h"

#include "support/regex.h"
#include "support/textkit.h"

#include <algorithm>

namespace tovalit {

namespace {

// The line feed serves twice: it is a sentence delimiter, and it bounds the line that
// sentenceUnitRange searches within.
const QString lineFeed = QStringLiteral("\n");

bool isSentenceDelimiter(const QString &character) {
    // The comparison is of whole characters, so a delimiter fused with a combining mark into one
    // cluster does not match. The ASCII full stop is not in this list, so it never ends a unit.
    static const QStringList delimiters = {
        QStringLiteral("。"), QStringLiteral("！"), QStringLiteral("？"), QStringLiteral("!"),
        QStringLiteral("?"),  QStringLiteral(";"),  QStringLiteral("；"), lineFeed};
    return delimiters.contains(character);
}

// As the platform decides for a character: by its first code point.
bool isWhitespaceCharacter(const QString &character) {
    const std::vector<char32_t> codePoints = textkit::codePoints(character);
    // An empty string has no first code point and counts as not whitespace.
    return !codePoints.empty() && textkit::isWhitespace(codePoints.front());
}

std::span<const QString> slice(const InsertionPreparation::Characters &characters, qsizetype from,
                               qsizetype to) {
    // Half-open [from, to). Callers must keep 0 <= from <= to <= size, since a subspan past the
    // end is undefined behaviour.
    return std::span<const QString>(characters).subspan(size_t(from), size_t(to - from));
}

bool sameCharacters(std::span<const QString> first, std::span<const QString> second) {
    return std::equal(first.begin(), first.end(), second.begin(), second.end());
}

PreparationSource sourceOf(const ContextAwareInsertionRewrite &rewrite, const QString &dictated,
                           CharacterRange selection, PreparationSource textChanged,
                           PreparationSource rangeChanged) {
    // A changed text always reports the plain rule. For example, "hello world" dictated after
    // "hel" becomes "lo world" and reports live. The sentence case is reported only for an
    // unchanged text over a different range.
    if (rewrite.text != dictated)
        return textChanged;
    return rewrite.replacementRange != selection ? rangeChanged : textChanged;
}

} // namespace

QString rawValue(PreparationSource source) {
    switch (source) {
    case PreparationSource::none:
        return QStringLiteral("none");
    case PreparationSource::live:
        return QStringLiteral("live");
    case PreparationSource::captured:
        return QStringLiteral("captured");
    case PreparationSource::liveSentence:
        return QStringLiteral("liveSentence");
    case PreparationSource::capturedSentence:
        return QStringLiteral("capturedSentence");
    }
    // The switch names every case, so this return is reached only for a value outside the enum.
    return {};
}

// Inverts rawValue by trying each case in turn. Matching is exact, so any other text, including a
// case variant, gives nullopt.
std::optional<PreparationSource> preparationSourceFromRawValue(QStringView raw) {
    for (const PreparationSource source :
         {PreparationSource::none, PreparationSource::live, PreparationSource::captured,
          PreparationSource::liveSentence, PreparationSource::capturedSentence}) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

InsertionPreparation::Characters InsertionPreparation::characters(QStringView text) {
    // The loop treats the boundaries as the start of each cluster followed by the text's end: n +
    // 1 offsets for n characters. Fewer than two offsets means there are no characters.
    const std::vector<qsizetype> boundaries = textkit::graphemeBoundaries(text);
    Characters result;
    if (boundaries.size() < 2)
        return result;
    result.reserve(boundaries.size() - 1);
    for (size_t index = 1; index < boundaries.size(); ++index) {
        const QStringView character =
            text.mid(boundaries[index - 1], boundaries[index] - boundaries[index - 1]);
        // Plain ASCII is its own composed form; skip ICU for it.
        result.push_back(textkit::isAscii(character) ? character.toString()
                                                     : textkit::nfc(character));
    }
    return result;
}

PreparedInsertion InsertionPreparation::prepareInsertion(const QString &text,
                                                         const FocusedInputContext &context) {
    // Every failed step returns the dictation and the field untouched, with source none.
    const PreparedInsertion unchanged{text, context, PreparationSource::none};
    const std::optional<CharacterRange> selection =
        characterRange(context.selectedRange, context.currentValue);
    if (!selection)
        return unchanged;
    const std::optional<ContextAwareInsertionRewrite> rewrite = contextAwareRewrite(
        context.currentValue, *selection, text, liveContextWindow, liveMinimumContextOverlap);
    if (!rewrite)
        return unchanged;
    const std::optional<AccessibilityRange> range =
        utf16Range(rewrite->replacementRange, context.currentValue);
    if (!range)
        return unchanged;
    // Only the copy's selection changes. It becomes the range that the rewritten text overwrites.
    FocusedInputContext widened = context;
    widened.selectedRange = *range;
    return PreparedInsertion{rewrite->text, widened,
                             sourceOf(*rewrite, text, *selection, PreparationSource::live,
                                      PreparationSource::liveSentence)};
}

PreparedInsertion InsertionPreparation::prepareInsertion(
    const QString &text, const NaturalFormattingContext &usingCapturedFormattingContext) {
    const NaturalFormattingContext &captured = usingCapturedFormattingContext;
    // Missing pieces count as empty. The selection is located in the joined text by the character
    // counts of before and selected.
    const QString before = captured.surroundingTextBeforeCursor.value_or(QString());
    const QString selected = captured.selectedText.value_or(QString());
    const QString after = captured.surroundingTextAfterCursor.value_or(QString());
    const QString combined = before + selected + after;
    if (combined.isEmpty())
        return PreparedInsertion{text, std::nullopt, PreparationSource::none};
    const qsizetype selectionStart = textkit::graphemeCount(before);
    const CharacterRange selection{selectionStart,
                                   selectionStart + textkit::graphemeCount(selected)};
    // The window is at least the whole captured text, so the overlap search sees all of it. For
    // example, a 30-character capture still searches 80, and a 200-character capture searches 200.
    const int window =
        int(qMax<qsizetype>(textkit::graphemeCount(combined), capturedMinimumContextWindow));
    std::optional<ContextAwareInsertionRewrite> rewrite =
        contextAwareRewrite(combined, selection, text, window, capturedMinimumContextOverlap);
    // The sentence rule is tried only here, after the overlap rule has failed.
    if (!rewrite)
        rewrite = sentenceScopedFallbackRewrite(combined, selection, text, maxReplacementLength,
                                                minimumUnitLength, minimumInsertedLength);
    if (!rewrite)
        return PreparedInsertion{text, std::nullopt, PreparationSource::none};
    // The captured context gives no field to select in, so only the text is returned.
    return PreparedInsertion{rewrite->text, std::nullopt,
                             sourceOf(*rewrite, text, selection, PreparationSource::captured,
                                      PreparationSource::capturedSentence)};
}

// Drops the longest start of the dictation that repeats the text just before the selection, then
// the longest end of what is left that appears in the text after it. The range is extended right
// up to where that match begins. For example, with field "Hello big world", caret after "Hello "
// and dictation "small world", " world" matches at offset 3 with length 6. The result is text
// "small" over the caret plus "big".
std::optional<ContextAwareInsertionRewrite>
InsertionPreparation::contextAwareRewrite(const QString &currentValue, CharacterRange selectedRange,
                                          const QString &insertedText, int contextWindow,
                                          int minimumContextOverlap) {
    const Characters current = characters(currentValue);
    const Characters dictated = characters(insertedText);
    const qsizetype count = qsizetype(current.size());
    const qsizetype lower = selectedRange.lower;
    const qsizetype upper = selectedRange.upper;
    // The selected range must lie within the current text's characters.
    if (lower < 0 || upper > count || upper < lower)
        return std::nullopt;
    // A negative window is treated as zero, so both context slices come out empty.
    const qsizetype window = qMax(contextWindow, 0);
    const auto left = slice(current, qMax<qsizetype>(lower - window, 0), lower);
    const auto right = slice(current, upper, qMin(upper + window, count));

    const qsizetype prefix = longestSuffixPrefixOverlap(left, dictated);
    const auto remaining = slice(dictated, prefix, qsizetype(dictated.size()));
    const RightContextOverlap match = longestSuffixSubstringOverlap(right, remaining);
    // Either overlap reaching the minimum is enough to accept the rewrite.
    if (prefix < minimumContextOverlap && match.length < minimumContextOverlap)
        return std::nullopt;

    const QString text = textkit::graphemeSlice(insertedText, prefix,
                                                qsizetype(dictated.size()) - prefix - match.length);
    const qsizetype end = upper + match.offset;
    // Nothing was trimmed and nothing extra is replaced, so there is no rewrite and the caller
    // keeps the plain insertion.
    if (end == upper && text == insertedText)
        return std::nullopt;
    return ContextAwareInsertionRewrite{{lower, end}, text};
}

// Works only on an empty selection (a caret). The unit must be 6 to 120 characters long and the
// trimmed dictation at least 8. The unit is replaced by the trimmed dictation only when the two
// differ beyond spaces and punctuation and share no run longer than 3 characters.
std::optional<ContextAwareInsertionRewrite> InsertionPreparation::sentenceScopedFallbackRewrite(
    const QString &currentValue, CharacterRange selectedRange, const QString &insertedText,
    int maxReplacementLength, int minimumUnitLength, int minimumInsertedLength) {
    const Characters current = characters(currentValue);
    if (selectedRange.lower < 0 || selectedRange.upper > qsizetype(current.size()) ||
        selectedRange.lower != selectedRange.upper)
        return std::nullopt;
    const QString trimmed = textkit::trimmed(insertedText);
    const Characters trimmedCharacters = characters(trimmed);
    if (qsizetype(trimmedCharacters.size()) < minimumInsertedLength)
        return std::nullopt;
    const CharacterRange unit = sentenceUnitRange(current, selectedRange.lower);
    const qsizetype unitLength = unit.upper - unit.lower;
    if (unitLength < minimumUnitLength || unitLength > maxReplacementLength)
        return std::nullopt;
    const QString unitText = textkit::graphemeSlice(currentValue, unit.lower, unitLength);
    // A re-take that matches the unit once spaces and punctuation are removed would change
    // nothing, so no rewrite is returned.
    if (normalizeForComparison(unitText) == normalizeForComparison(trimmed))
        return std::nullopt;
    // A shared run of 4 or more characters, for example both containing " the ", rejects the
    // rewrite.
    if (longestCommonSubstringLength(slice(current, unit.lower, unit.upper), trimmedCharacters) >
        maximumSharedRunForSentenceRewrite)
        return std::nullopt;
    return ContextAwareInsertionRewrite{unit, trimmed};
}

// Tries lengths from the longest possible down to 1, so the first hit is the longest one. If
// either side is empty, the loop never runs and the result is 0. For example, context "xabc" and
// inserted "bcd" give 2.
qsizetype InsertionPreparation::longestSuffixPrefixOverlap(std::span<const QString> contextSuffix,
                                                           std::span<const QString> inserted) {
    const size_t longest = std::min(contextSuffix.size(), inserted.size());
    for (size_t length = longest; length >= 1; --length) {
        if (sameCharacters(contextSuffix.last(length), inserted.first(length)))
            return qsizetype(length);
    }
    return 0;
}

// For each length from longest down, this scans the context left to right. The result is therefore
// the longest suffix of inserted, at its leftmost occurrence. For example, context "a b b" and
// inserted "x b" give offset 1, length 2. No match returns {0, 0}.
RightContextOverlap
InsertionPreparation::longestSuffixSubstringOverlap(std::span<const QString> context,
                                                    std::span<const QString> inserted) {
    const size_t longest = std::min(context.size(), inserted.size());
    for (size_t length = longest; length >= 1; --length) {
        const auto suffix = inserted.last(length);
        for (size_t offset = 0; offset + length <= context.size(); ++offset) {
            if (sameCharacters(context.subspan(offset, length), suffix))
                return RightContextOverlap{qsizetype(offset), qsizetype(length)};
        }
    }
    return {};
}

// The unit is bounded by the line around the caret. Within that line, it runs from just after the
// nearest delimiter before the caret to the first delimiter at or after it, which is included.
// Blanks at both ends are then trimmed. For example, in "Hi! How are you? Fine" with caret 8, the
// start is found at 3 and trimmed to 4, and the end is 16, giving "How are you?".
CharacterRange InsertionPreparation::sentenceUnitRange(std::span<const QString> text,
                                                       qsizetype around) {
    const qsizetype count = qsizetype(text.size());
    // Clamping keeps every index used by at() within [0, count), since the loops start at caret -
    // 1 or caret.
    const qsizetype caret = std::clamp<qsizetype>(around, 0, count);
    const auto at = [&text](qsizetype index) -> const QString & { return text[size_t(index)]; };

    qsizetype lineStart = 0;
    for (qsizetype index = caret - 1; index >= 0; --index) {
        if (at(index) == lineFeed) {
            lineStart = index + 1;
            break;
        }
    }
    qsizetype lineEnd = count;
    for (qsizetype index = caret; index < count; ++index) {
        if (at(index) == lineFeed) {
            lineEnd = index;
            break;
        }
    }
    qsizetype start = lineStart;
    for (qsizetype index = caret - 1; index >= lineStart; --index) {
        if (isSentenceDelimiter(at(index))) {
            start = index + 1;
            break;
        }
    }
    qsizetype end = lineEnd;
    for (qsizetype index = caret; index < lineEnd; ++index) {
        if (isSentenceDelimiter(at(index))) {
            end = index + 1;
            break;
        }
    }
    while (start < end && isWhitespaceCharacter(at(start)))
        ++start;
    // A unit of only blanks collapses to an empty range at its end, which the caller's minimum
    // length then rejects.
    if (start >= end)
        return CharacterRange{end, end};
    while (end > start && isWhitespaceCharacter(at(end - 1)))
        --end;
    return CharacterRange{start, end};
}

QString InsertionPreparation::normalizeForComparison(QStringView text) {
    // Removes every whitespace and punctuation run, so "Hi, there!" and "Hi there" both become
    // "Hithere". Letter case still counts.
    static const textkit::Regex spaceAndPunctuation(QStringLiteral("[[:space:][:punct:]]+"));
    return textkit::trimmed(spaceAndPunctuation.replaceAllLiteral(text, QStringView()));
}

// Dynamic programming with two rows. current[j] is the length of the common run ending at
// first[i-1] and second[j-1]. This takes O(n·m) time and O(m) space.
qsizetype InsertionPreparation::longestCommonSubstringLength(std::span<const QString> first,
                                                             std::span<const QString> second) {
    if (first.empty() || second.empty())
        return 0;
    std::vector<qsizetype> previous(second.size() + 1, 0);
    std::vector<qsizetype> current(second.size() + 1, 0);
    qsizetype longest = 0;
    for (size_t i = 1; i <= first.size(); ++i) {
        for (size_t j = 1; j <= second.size(); ++j) {
            current[j] = first[i - 1] == second[j - 1] ? previous[j - 1] + 1 : 0;
            longest = std::max(longest, current[j]);
        }
        // Swapping reuses the old row as the next current. Every j from 1 is rewritten, and index
        // 0 stays 0, so stale values never leak into the next row.
        std::swap(previous, current);
    }
    return longest;
}

std::optional<CharacterRange> InsertionPreparation::characterRange(AccessibilityRange forUTF16Range,
                                                                   const QString &in) {
    const AccessibilityRange &range = forUTF16Range;
    // The UTF-16 location and length must fit in the text. Subtracting the location from the size
    // avoids overflow when adding the location and length.
    if (range.location < 0 || range.length < 0 || range.location > in.size() ||
        range.length > in.size() - range.location)
        return std::nullopt;
    const auto lower = textkit::graphemeIndexForUtf16Offset(in, qsizetype(range.location));
    const auto upper =
        textkit::graphemeIndexForUtf16Offset(in, qsizetype(range.location + range.length));
    // A UTF-16 end that falls inside a cluster, such as between the halves of a surrogate pair,
    // has no character index.
    if (!lower || !upper)
        return std::nullopt;
    return CharacterRange{*lower, *upper};
}

std::optional<AccessibilityRange> InsertionPreparation::utf16Range(CharacterRange forCharacterRange,
                                                                   const QString &in) {
    const CharacterRange &range = forCharacterRange;
    if (range.lower < 0 || range.upper < range.lower)
        return std::nullopt;
    const auto lower = textkit::utf16OffsetForGraphemeIndex(in, range.lower);
    const auto upper = textkit::utf16OffsetForGraphemeIndex(in, range.upper);
    if (!lower || !upper)
        return std::nullopt;
    // The UTF-16 length is the difference of the two mapped offsets. An empty character range
    // gives length 0.
    return AccessibilityRange{*lower, *upper - *lower};
}

// Works per UTF-16 unit. Other_Control is the Cc category, covering C0, DEL and C1. Surrogate
// halves are another category and pass through, so characters beyond the BMP stay whole.
QString InsertionPreparation::withoutControlCharacters(const QString &text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        if (character.category() != QChar::Other_Control || character == u'\n' ||
            character == u'\r' || character == u'\t')
            kept.append(character);
    }
    return kept;
}

// A break is any control character or Unicode line or paragraph separator. Blanks before a break
// are chopped, blanks right after it are skipped, and one blank is added only before the next kept
// character. For example, "one \n\n two\n" becomes "one two". A break at the start adds nothing,
// because joined is still empty.
QString InsertionPreparation::onOneLine(const QString &text) {
    QString joined;
    joined.reserve(text.size());
    bool broken = false;
    for (const QChar character : text) {
        if (character.category() == QChar::Other_Control || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator) {
            while (joined.endsWith(u' '))
                joined.chop(1);
            broken = true;
            continue;
        }
        if (broken && character == u' ')
            continue;
        if (broken && !joined.isEmpty())
            joined.append(u' ');
        broken = false;
        joined.append(character);
    }
    return joined;
}

} // namespace tovalit
