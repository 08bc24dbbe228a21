/*
 * Wraps ICU for the text handling the application needs: grapheme segmentation, trimming and blank
 * checks, width, diacritic and case folding into comparison keys, normalisation, collation,
 * character classes and strict UTF-8 decoding. Every grapheme function works from
 * graphemeBoundaries, a sorted list of UTF-16 offsets from 0 to the text's size inclusive, so a
 * text of n characters yields n + 1 entries. A break iterator and a collator are built on first
 * use in each thread and reused there, while the normalizers are process-wide statics. Fast paths
 * for printable ASCII and CJK ideographs skip ICU's table lookups.
 */
#include "support/textkit.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <vector>

namespace tovalit::textkit {

namespace {

// The returned string points into `text` and must not outlive it; each caller here uses it within
// the same call.
icu::UnicodeString alias(QStringView text) {
    // Read-only alias: no copy of the text.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

// Copies the ICU buffer, so the result stays valid after the UnicodeString is gone.
QString toQString(const icu::UnicodeString &text) {
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::BreakIterator &graphemeIterator() {
    // Creating a break iterator loads rules; one per thread is reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A missing iterator ends the process, since no grapheme function has a fallback.
        if (U_FAILURE(status) || !created)
            qFatal("ICU grapheme break iterator unavailable: %s", u_errorName(status));
        return created;
    }();
    return *iterator;
}

// Looks up ICU's built-in normalisation data by name (no package) and ends the process if it is
// absent; the instance belongs to ICU and is not deleted here.
const icu::Normalizer2 &normalizer(UNormalization2Mode mode, const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *instance = icu::Normalizer2::getInstance(nullptr, name, mode, status);
    if (U_FAILURE(status) || !instance)
        qFatal("ICU normalizer %s unavailable: %s", name, u_errorName(status));
    return *instance;
}

const icu::Normalizer2 &nfcNormalizer() {
    static const icu::Normalizer2 &instance = normalizer(UNORM2_COMPOSE, "nfc");
    return instance;
}

const icu::Normalizer2 &nfdNormalizer() {
    // The NFC data in decompose mode gives NFD, as the NFKC data in decompose mode gives NFKD
    // below.
    static const icu::Normalizer2 &instance = normalizer(UNORM2_DECOMPOSE, "nfc");
    return instance;
}

const icu::Normalizer2 &nfkdNormalizer() {
    static const icu::Normalizer2 &instance = normalizer(UNORM2_DECOMPOSE, "nfkc");
    return instance;
}

// On a normalisation error the text is returned as it was, so a failed call never yields an empty
// result.
QString normalized(const icu::Normalizer2 &with, QStringView text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = with.normalize(alias(text), status);
    return U_FAILURE(status) ? text.toString() : toQString(result);
}

// Re-encodes one code point as one or two UTF-16 units; for example U+1F600 becomes the pair D83D
// DE00.
void appendCodePoint(QString &text, char32_t codePoint) {
    if (QChar::requiresSurrogates(codePoint)) {
        text.append(QChar(QChar::highSurrogate(codePoint)));
        text.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        text.append(QChar(static_cast<char16_t>(codePoint)));
    }
}

// Keeps the code points `keep` accepts, in order; reserving the input's size is enough because
// dropping code points never lengthens the text.
template <typename Keep>
QString filterCodePoints(QStringView text, Keep keep) {
    QString result;
    result.reserve(text.size());
    for (char32_t codePoint : codePoints(text)) {
        if (keep(codePoint))
            appendCodePoint(result, codePoint);
    }
    return result;
}

// A unit whose grapheme break class is Other, outside the surrogates,
// breaks from both neighbours under every segmentation rule (nothing
// extends it, it joins nothing, it pairs with nothing). Printable ASCII and
// the CJK ideographs, the bulk of what this application handles, are
// checked first without a table lookup.
bool standsAlone(char16_t unit) {
    if ((unit >= 0x20 && unit < 0x7F) || (unit >= 0x4E00 && unit <= 0x9FFF))
        return true;
    // A surrogate is never taken as standing alone, since it is half of a pair or unpaired.
    return !QChar::isSurrogate(unit) &&
           u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// True when every UTF-16 unit is a character of its own, so segmentation
// can be skipped: the results are the same.
bool everyUnitIsACharacter(QStringView text) {
    // An empty text passes, which gives graphemeBoundaries its single entry {0}.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return standsAlone(c.unicode()); });
}

// Printable ASCII and CJK ideographs have no width, diacritic or
// normalisation variants; only ASCII letters fold (to lower case).
std::optional<QString> simpleComparisonKey(QStringView text) {
    // Only the six ASCII white space units (tab through carriage return, and space) are trimmed
    // here; any non-ASCII unit outside the ideographs sends the caller to the full path.
    const auto isAsciiSpace = [](char16_t c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1].unicode()))
        --end;
    // The key is sized before the scan and abandoned if a unit outside the simple set appears; "
    // Hello 世界\t" gives "hello 世界".
    QString key(end - begin, Qt::Uninitialized);
    QChar *out = key.data();
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80 && (c < 0x4E00 || c > 0x9FFF))
            return std::nullopt;
        *out++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
    }
    return key;
}

} // namespace

std::vector<qsizetype> graphemeBoundaries(QStringView text) {
    std::vector<qsizetype> boundaries;
    // For "abc" the boundaries are {0, 1, 2, 3}; for an empty text, {0}.
    if (everyUnitIsACharacter(text)) {
        boundaries.resize(static_cast<size_t>(text.size()) + 1);
        std::iota(boundaries.begin(), boundaries.end(), qsizetype(0));
        return boundaries;
    }
    boundaries.reserve(static_cast<size_t>(text.size()) + 1);
    icu::BreakIterator &iterator = graphemeIterator();
    const icu::UnicodeString source = alias(text);
    iterator.setText(source);
    // ICU starts at 0 and ends at the text's length, so the list has the same shape as the fast
    // path's; "e", U+0301, "x" gives {0, 2, 3}.
    for (int32_t position = iterator.first(); position != icu::BreakIterator::DONE;
         position = iterator.next()) {
        boundaries.push_back(position);
    }
    // Do not leave the iterator pointing at text that is about to go away.
    iterator.setText(icu::UnicodeString());
    return boundaries;
}

qsizetype graphemeCount(QStringView text) {
    if (everyUnitIsACharacter(text))
        return text.size();
    // n graphemes produce n + 1 boundaries.
    return static_cast<qsizetype>(graphemeBoundaries(text).size()) - 1;
}

QString graphemePrefix(QStringView text, qsizetype count) {
    if (count <= 0)
        return {};
    const auto boundaries = graphemeBoundaries(text);
    const auto last = static_cast<qsizetype>(boundaries.size()) - 1;
    // A count past the end is clamped to the whole text; with boundaries {0, 2, 3} and count 1 the
    // prefix is the first two units.
    return text.first(boundaries[static_cast<size_t>(std::min(count, last))]).toString();
}

QString graphemeSuffix(QStringView text, qsizetype count) {
    if (count <= 0)
        return {};
    const auto boundaries = graphemeBoundaries(text);
    const auto last = static_cast<qsizetype>(boundaries.size()) - 1;
    // Counts back from the last boundary; with {0, 2, 3}, count 1 starts at offset 2 and count 5
    // at offset 0.
    const qsizetype start = boundaries[static_cast<size_t>(last - std::min(count, last))];
    return text.sliced(start).toString();
}

QString graphemeSlice(QStringView text, qsizetype start, qsizetype count) {
    const auto boundaries = graphemeBoundaries(text);
    const auto last = static_cast<qsizetype>(boundaries.size()) - 1;
    // Both ends are clamped to the text, so an out-of-range start gives an empty string; start 1
    // and count 5 over {0, 2, 3} give the single unit at offset 2.
    const qsizetype from = std::clamp<qsizetype>(start, 0, last);
    const qsizetype to =
        count <= 0 ? from : std::clamp<qsizetype>(from + std::min(count, last), from, last);
    const qsizetype begin = boundaries[static_cast<size_t>(from)];
    return text.sliced(begin, boundaries[static_cast<size_t>(to)] - begin).toString();
}

QString truncated(QStringView text, qsizetype limit, QStringView ellipsis) {
    const auto boundaries = graphemeBoundaries(text);
    const auto count = static_cast<qsizetype>(boundaries.size()) - 1;
    // The ellipsis is added only when the text is cut and is not counted in `limit`: limit 2 over
    // five graphemes keeps two, then appends the ellipsis.
    if (count <= limit)
        return text.toString();
    // A negative limit keeps nothing, so the result is the ellipsis alone.
    const qsizetype end = boundaries[static_cast<size_t>(std::max<qsizetype>(limit, 0))];
    return text.first(end).toString() + ellipsis;
}

std::optional<qsizetype> graphemeIndexForUtf16Offset(QStringView text, qsizetype utf16Offset) {
    const auto boundaries = graphemeBoundaries(text);
    // lower_bound works because the boundaries ascend; an offset inside a grapheme (1 in {0, 2,
    // 3}) gives nothing, while the end offset 3 gives index 2.
    const auto found = std::lower_bound(boundaries.begin(), boundaries.end(), utf16Offset);
    if (found == boundaries.end() || *found != utf16Offset)
        return std::nullopt;
    return static_cast<qsizetype>(found - boundaries.begin());
}

std::optional<qsizetype> utf16OffsetForGraphemeIndex(QStringView text, qsizetype index) {
    const auto boundaries = graphemeBoundaries(text);
    // The index may equal the grapheme count, which yields the text's length.
    if (index < 0 || index >= static_cast<qsizetype>(boundaries.size()))
        return std::nullopt;
    return boundaries[static_cast<size_t>(index)];
}

bool isGraphemeBoundary(QStringView text, qsizetype utf16Offset) {
    return graphemeIndexForUtf16Offset(text, utf16Offset).has_value();
}

bool isWhitespace(char32_t codePoint) {
    // Uses the Unicode White_Space property, which also covers the newlines below and no-break
    // space.
    return u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

bool isNewline(char32_t codePoint) {
    // CR and LF are each a newline of their own here, not one CRLF.
    switch (codePoint) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString trimmed(QStringView text) {
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 codePoint;
        // U16_NEXT reads a surrogate pair as one code point and an unpaired surrogate as itself,
        // which is not white space and so ends trimming.
        U16_NEXT(units, next, length, codePoint);
        if (!u_isUWhiteSpace(codePoint))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 codePoint;
        // `begin` is the lower bound, so stepping back never pairs a low surrogate with a unit
        // already trimmed away.
        U16_PREV(units, begin, previous, codePoint);
        if (!u_isUWhiteSpace(codePoint))
            break;
        end = previous;
    }
    return text.sliced(begin, end - begin).toString();
}

QString trimmed(const QString &text) {
    // White space lies in the Basic Multilingual Plane, so one unit at each
    // end tells; text with nothing to trim is handed back shared.
    if (!text.isEmpty() && !u_isUWhiteSpace(text.front().unicode()) &&
        !u_isUWhiteSpace(text.back().unicode())) {
        return text;
    }
    // Reached too for an empty text, which comes back empty.
    return trimmed(QStringView(text));
}

bool isBlank(QStringView text) {
    // Looked at in place, up to the first letter: a long history asks this
    // of every record it loads.
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    // An empty text counts as blank.
    for (int32_t i = 0; i < length;) {
        UChar32 codePoint;
        U16_NEXT(units, i, length, codePoint);
        if (!isWhitespace(static_cast<char32_t>(codePoint)))
            return false;
    }
    return true;
}

QString widthFolded(QStringView text) {
    QString result;
    result.reserve(text.size());
    const icu::Normalizer2 &decompose = nfkdNormalizer();
    for (char32_t codePoint : codePoints(text)) {
        // Only wide and narrow decomposition types are replaced, so fullwidth U+FF21 becomes "A"
        // and halfwidth katakana take their ordinary forms, while ligatures, superscripts and
        // other compatibility forms stay.
        const auto type =
            u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapping;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) &&
            decompose.getDecomposition(static_cast<UChar32>(codePoint), mapping)) {
            result += toQString(mapping);
        } else {
            appendCodePoint(result, codePoint);
        }
    }
    return result;
}

QString nfc(QStringView text) {
    return normalized(nfcNormalizer(), text);
}

QString nfd(QStringView text) {
    return normalized(nfdNormalizer(), text);
}

QString diacriticsFolded(QStringView text) {
    // Decomposes, drops non-spacing marks and recomposes, so "é" becomes e plus U+0301 and then
    // "e"; marks of other general categories stay.
    return nfc(filterCodePoints(nfd(text), [](char32_t c) { return !isNonSpacingMark(c); }));
}

QString caseFolded(QStringView text) {
    icu::UnicodeString folded(alias(text));
    // Default full case folding can lengthen the text; for example "ß" folds to "ss".
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return toQString(folded);
}

QString comparisonKey(QStringView text) {
    if (auto key = simpleComparisonKey(text))
        return *key;
    // The full path trims Unicode white space, folds width, decomposes and drops non-spacing
    // marks, then case-folds, lowers in the root locale and recomposes; " Ｃａｆé " gives "cafe".
    const QString stripped = filterCodePoints(nfd(widthFolded(trimmed(text))),
                                              [](char32_t c) { return !isNonSpacingMark(c); });
    icu::UnicodeString key = alias(stripped);
    key.foldCase(U_FOLD_CASE_DEFAULT);
    key.toLower(icu::Locale::getRoot());
    return nfc(toQString(key));
}

int localizedStandardCompare(QStringView a, QStringView b) {
    // Built once per thread from the default locale at that moment; a later change of the default
    // locale does not reach threads that already compared.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C locale maps to ICU's POSIX collation, which sorts by code
        // point ("Zoo" before "apple"); the root order is what people expect.
        icu::Locale locale = icu::Locale::getDefault();
        if (qstrcmp(locale.getName(), "en_US_POSIX") == 0)
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !created)
            return std::unique_ptr<icu::Collator>();
        // Numeric collation orders digit runs by value, so "file2" comes before "file10".
        created->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return created;
    }();
    // Without a collator, falls back to comparing UTF-16 units, narrowed to -1, 0 or 1 like the
    // collated result.
    if (!collator) {
        const int order = a.compare(b);
        return order < 0 ? -1 : (order == 0 ? 0 : 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(
        reinterpret_cast<const UChar *>(a.utf16()), static_cast<int32_t>(a.size()),
        reinterpret_cast<const UChar *>(b.utf16()), static_cast<int32_t>(b.size()), status);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

bool isAlphabetic(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_ALPHABETIC);
}

NumericType numericType(char32_t codePoint) {
    // Follows ICU's Numeric_Type: '5' is Decimal, '²' is Digit and '½' is Numeric.
    switch (u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE)) {
    case U_NT_DECIMAL:
        return NumericType::Decimal;
    case U_NT_DIGIT:
        return NumericType::Digit;
    case U_NT_NUMERIC:
        return NumericType::Numeric;
    default:
        return NumericType::None;
    }
}

bool isDecimalDigit(char32_t codePoint) {
    // Only general category Nd counts, so '²' and Roman numerals are not decimal digits here.
    return u_charType(static_cast<UChar32>(codePoint)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isUppercase(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_UPPERCASE);
}

bool isLowercase(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_LOWERCASE);
}

bool isPunctuation(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_S_MASK) != 0;
}

bool isLetterOrNumber(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isNonSpacingMark(char32_t codePoint) {
    return u_charType(static_cast<UChar32>(codePoint)) == U_NON_SPACING_MARK;
}

std::vector<char32_t> codePoints(QStringView text) {
    std::vector<char32_t> result;
    // One slot per unit is an upper bound, since a surrogate pair gives one code point.
    result.reserve(static_cast<size_t>(text.size()));
    const auto *units = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 codePoint;
        // An unpaired surrogate comes out as its own value rather than U+FFFD.
        U16_NEXT(units, i, length, codePoint);
        result.push_back(static_cast<char32_t>(codePoint));
    }
    return result;
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    // An empty input decodes to an empty string, not to nothing.
    if (bytes.isEmpty())
        return QString();
    // Inputs over half of int32_t's range are refused before the sizes are cast to int32_t for
    // ICU.
    if (bytes.size() > std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    // Decoded into a scratch buffer first: Chinese text takes a third as
    // many UTF-16 units as bytes, and a string sized by its bytes would
    // keep that slack for as long as the text lives (a long history holds
    // tens of thousands of them). A field's buffer is kept for the next
    // field; a whole file's is given back at once.
    constexpr std::size_t keptScratch = 64 * 1024;
    thread_local std::vector<UChar> kept(keptScratch);
    std::vector<UChar> once;
    // Inputs up to 64K bytes use the thread's kept buffer, already that size; larger ones use a
    // vector freed on return.
    std::vector<UChar> &scratch = std::size_t(bytes.size()) <= keptScratch ? kept : once;
    if (scratch.size() < std::size_t(bytes.size()))
        scratch.resize(std::size_t(bytes.size()));
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // u_strFromUTF8 refuses overlong forms, surrogates, values past U+10FFFF
    // and truncated sequences with U_INVALID_CHAR_FOUND.
    u_strFromUTF8(scratch.data(), static_cast<int32_t>(bytes.size()), &length, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Copies just `length` units, so the string keeps none of the scratch buffer's slack.
    return QString(reinterpret_cast<const QChar *>(scratch.data()), length);
}

QString withPairedSurrogates(QString text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // A well-formed pair is stepped over whole; a high surrogate at the end or before a
        // non-low unit, and any lone low surrogate, becomes U+FFFD, so D83D 0041 becomes FFFD
        // 0041.
        if (QChar::isHighSurrogate(unit) && i + 1 < size &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

} // namespace tovalit::textkit
