/*
 * Reads the focused text element of an application through the accessibility client and turns it
 * into a FocusedElementContext: the selected text, the text before and after the caret, the role,
 * the description and the caret's screen rectangle. captureFocusedElementContext collects the
 * focused element and window as search roots. It takes the focused element itself when it is a
 * field, and otherwise walks the element graph breadth first, scoring each element that may hold
 * the user's text. The chosen element's text is then widened by neighbouring paragraphs, or
 * replaced by a terminal's screen line or an editor's drawn lines. Each text is stripped of
 * non-text characters and normalised before it is returned.
 */
#include "services/context/focused_element_reader.h"

#include "platform/accessibility_client.h"
#include "services/context/active_interaction_context_service.h"
#include "services/context/drawn_editor_document.h"
#include "services/context/terminal_screen.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/textkit.h"

#include <QQueue>
#include <QSet>

#include <algorithm>
#include <limits>

namespace tovalit {

namespace {

// Tried in this order by firstNonEmptyStringAttribute, so a non-blank role description wins over
// the bare role.
const QStringList roleAttributes = {ax::roleDescription, ax::role};
// Description sources in order of preference; the first non-blank one, trimmed, is taken.
const QStringList descriptionAttributes = {ax::description, ax::title, ax::placeholderValue,
                                           ax::help};
// Every attribute that lists further elements; childElements joins them all, so one child can come
// back more than once, and bestScoredElement drops repeats by identity.
const QStringList childAttributes = {
    ax::children, ax::visibleChildren, ax::contents, ax::selectedChildren, ax::rows, ax::columns};
// Substrings looked for in the lowercased role: a match adds 10 to a candidate's score once,
// however many words match.
const QStringList roleWords = {QStringLiteral("text"),     QStringLiteral("field"),
                               QStringLiteral("editor"),   QStringLiteral("web"),
                               QStringLiteral("document"), QStringLiteral("code")};

QString pidText(std::optional<qint32> processIdentifier) {
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

// [start, end) of a UTF-16 range as offsets of whole characters of `text`;
// nothing when either end falls inside a character or past the text.
std::optional<std::pair<qsizetype, qsizetype>> characterRange(const QString &text,
                                                              AccessibilityRange range) {
    // Comparing the length with what is left after the start, instead of adding start and length,
    // keeps a huge range from overflowing: for "abc", {1,2} passes and {2,5} fails.
    if (range.location < 0 || range.length < 0 || range.location > text.size() ||
        range.length > text.size() - range.location)
        return std::nullopt;
    const qsizetype start = qsizetype(range.location);
    const qsizetype end = qsizetype(range.location + range.length);
    // Both ends must fall between grapheme clusters: in a text whose second character is a
    // surrogate pair at units 1 and 2, a range {2,1} starts inside it and is refused.
    if (!textkit::isGraphemeBoundary(text, start) || !textkit::isGraphemeBoundary(text, end))
        return std::nullopt;
    return std::pair{start, end};
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An element a text embeds (a page's paragraph, an image) stands there as
// U+FFFC, which no one reads: a page's text is nothing but those. Editors
// keep a U+FEFF or U+200B where a caret may stand in an empty line: no
// text either.
std::optional<QString> withoutNonText(std::optional<QString> text) {
    if (text)
        text->removeIf(
            [](QChar c) { return c == QChar(0xFFFC) || c == QChar(0xFEFF) || c == QChar(0x200B); });
    return text;
}

} // namespace

// Returns an empty context when the process may not use accessibility or no focused element or
// window is found; otherwise each field is filled as far as the chosen element answers.
FocusedElementContext
FocusedElementReader::captureFocusedElementContext(AccessibilityClient &client,
                                                   std::optional<qint32> processIdentifier) {
    if (!client.isProcessTrusted())
        return {};
    const QList<AccessibilityElementRef> roots = searchRoots(client, processIdentifier);
    if (roots.isEmpty()) {
        TovalitDebugLogger::log(QStringLiteral("capture.ax"), [processIdentifier]() -> QString {
            return QStringLiteral("focused-element-unavailable | pid=") +
                   pidText(processIdentifier);
        });
        return {};
    }
    // The focused field, when it takes text and reads its caret, is where
    // the dictation goes, even empty: scored, the page or window around it
    // would win on the text it holds. A rich-text editor takes text through
    // its caret alone (Chromium's takes no write of its value).
    // A focused editor that cannot be read now, or whose selection cannot
    // be told, is still the field: what it holds is left absent, and the
    // page around it is never taken for it.
    const AccessibilityElementRef &focus = roots.first();
    // Computed once because it decides three things: which element is read, whether a hidden
    // drawn-editor box is looked for, and whether an empty field is reported.
    const bool focusTakesText = takesText(*focus);
    AccessibilityElementRef element;
    if (focusTakesText || isUnreadableTextField(*focus) ||
        (isFocused(*focus) && showsNoText(*focus)))
        element = focus;
    else
        element = resolvedTextElement(roots, maxVisited);
    // The search gives nothing when no scored element reaches the minimum; the first root is then
    // read as it stands, so its role and caret may still be told.
    if (!element)
        element = roots.first();

    // Text the user is not typing in (a title, a label) is no context: none
    // rather than foreign text.
    const bool usersText = mayHoldUsersText(*element);
    // For a label, or a read-only element that is not focused, value and range stay absent, so no
    // selection or surrounding text is read from it.
    const std::optional<QString> value = usersText ? stringValue(*element) : std::nullopt;
    const std::optional<AccessibilityRange> range =
        usersText ? selectedRange(*element) : std::nullopt;

    std::optional<QString> selected =
        usersText ? selectedText(*element, value, range) : std::nullopt;
    // An element that answers a range but neither a selected-text attribute nor a value that can
    // be sliced is asked for the string of that range; a blank answer leaves the selection absent.
    if (!selected && range)
        selected = parameterizedString(*range, *element);

    std::optional<TextSegments> segments;
    // The element's own value, cut around the selection, is preferred. The element is asked range
    // by range only when that fails, because there is no value or the range does not fit it.
    if (value)
        segments = surroundingTextSegments(*value, range, contextLength);
    if (!segments && range)
        segments = surroundingTextSegmentsAround(*range, *element, contextLength);
    // Only a paragraph inside a document is widened; any other element's segments come back
    // unchanged.
    if (segments)
        segments = withNeighbouringParagraphs(*element, std::move(*segments), contextLength);
    std::optional<DrawnEditorDocument> drawn;
    bool drawnUnsettled = false;
    // Only a focus that takes text is checked, for a box holding exactly its selection and said to
    // be off screen. The box's value is just that selection, so the drawn lines replace the
    // segments read so far.
    if (focusTakesText && value && range &&
        DrawnEditorDocument::isHiddenInputBox(*element, *value, *range)) {
        DrawnEditorDocument::KeptLines kept = DrawnEditorDocument::keptLinesAround(*element);
        drawn = std::move(kept.document);
        drawnUnsettled = kept.unsettled;
        // When the drawn text does not hold the selection exactly once, or places no caret,
        // segments becomes absent instead of keeping the box's own, which hold nothing around it.
        if (drawn)
            segments = drawnSegments(*drawn, selected, contextLength);
    }

    const auto role = firstNonEmptyStringAttribute(roleAttributes, *element);
    // The raw role attribute is compared here, not the role description read above. A terminal's
    // segments are its screen line with nothing after, and absent when the screen cannot be read.
    if (usersText && accessibilityValueAs<QString>(element->attributeValue(ax::role)) ==
                         QStringLiteral("terminal"))
        segments = terminalLineSegments(*element, contextLength);
    const auto description = firstNonEmptyStringAttribute(descriptionAttributes, *element);
    // The caret rectangle is the bounds of the selected range, which may be empty. A drawn
    // editor's cursor replaces it once the caret is placed in the drawn text, since the hidden box
    // is clipped away.
    auto caret = range ? boundsForRange(*range, *element) : std::nullopt;
    if (drawn && drawn->caret())
        caret = drawn->cursor();

    using Service = ActiveInteractionContextService;
    FocusedElementContext context;
    // Non-text characters are stripped first, then each text is normalised to its own limit.
    context.selectedText = Service::normalizeOCRText(withoutNonText(selected), textLimit);
    if (segments) {
        context.surroundingTextBeforeCursor =
            Service::normalizeOCRText(withoutNonText(segments->before), textLimit);
        context.surroundingTextAfterCursor =
            Service::normalizeOCRText(withoutNonText(segments->after), textLimit);
    }
    context.role = Service::normalizeOCRText(role, roleLimit);
    context.description = Service::normalizeOCRText(description, descriptionLimit);
    context.caretRect = caret;
    // An empty field is reported only for a focus that takes text, and not while a browser's
    // character count says the page holds text.
    context.emptyField = focusTakesText && holdsNoText(*element, value);
    // Pending only while a later read may help. With a drawn document, that is when nothing was
    // selected and its caret may still show; without one, it is when reads of the kept lines never
    // agreed. For any field that is not a hidden input box it stays false.
    context.drawnReadPending = drawn ? !selected && drawn->caretMayShowLater() : drawnUnsettled;

    // The summaries read dozens of attributes, and only this thread may
    // read them: build them here, and only when someone will see them.
    if (!context.hasRichLocalTextContext() && !context.caretRect &&
        TovalitDebugLogger::isEnabled()) {
        // Built here, outside the lambda, so the attributes are read on this thread; the lambda
        // only joins the strings it captured.
        const QString summary = searchRootsDebugSummary(roots);
        TovalitDebugLogger::log(
            QStringLiteral("capture.ax"), [processIdentifier, summary]() -> QString {
                return QStringLiteral("no-text-context | pid=") + pidText(processIdentifier) +
                       QStringLiteral(" | roots=") + summary;
            });
    }
    return context;
}

// Order matters, because the first root is the focus that captureFocusedElementContext tests: the
// application's focused element comes before its window, and both come before the system-wide
// ones. Absent or null answers are skipped. An element reached through both the application and
// the system-wide element appears once.
QList<AccessibilityElementRef>
FocusedElementReader::searchRoots(AccessibilityClient &client,
                                  std::optional<qint32> processIdentifier) {
    QList<AccessibilityElementRef> roots;
    QSet<QString> seen;
    const auto add = [&roots, &seen](const AccessibilityElementRef &owner,
                                     const QString &attribute) {
        auto element =
            accessibilityValueAs<AccessibilityElementRef>(owner->attributeValue(attribute));
        if (!element || !*element)
            return;
        const QString identity = (*element)->identity();
        if (seen.contains(identity))
            return;
        seen.insert(identity);
        roots.append(*element);
    };
    if (processIdentifier) {
        const AccessibilityElementRef application = client.applicationElement(*processIdentifier);
        add(application, ax::focusedUIElement);
        add(application, ax::focusedWindow);
    }
    const AccessibilityElementRef systemWide = client.systemWideElement();
    add(systemWide, ax::focusedUIElement);
    add(systemWide, ax::focusedWindow);
    return roots;
}

AccessibilityElementRef
FocusedElementReader::resolvedTextElement(const QList<AccessibilityElementRef> &roots,
                                          int maxVisited) {
    return bestScoredElement(roots, maxVisited, &textCandidateScore, earlyAcceptScore,
                             minimumScore);
}

// Breadth first over parents and children, with every root at depth 0, visiting at most maxVisited
// distinct elements, scored or not. The first element scoring at least acceptAtOnce is returned at
// once. Otherwise the highest score wins, with ties going to the element met first, and it is
// returned only if it reaches minimum.
AccessibilityElementRef
FocusedElementReader::bestScoredElement(const QList<AccessibilityElementRef> &roots, int maxVisited,
                                        CandidateScore score, int acceptAtOnce, int minimum) {
    if (roots.isEmpty() || maxVisited < 1)
        return nullptr;
    QQueue<std::pair<AccessibilityElementRef, int>> queue;
    for (const AccessibilityElementRef &root : roots)
        queue.enqueue({root, 0});
    QSet<QString> visited;
    AccessibilityElementRef best;
    int bestScore = 0;
    // A queued element may already have been visited by another path; it is skipped at dequeue, so
    // only distinct identities count towards the limit.
    while (!queue.isEmpty() && visited.size() < maxVisited) {
        const auto [element, depth] = queue.dequeue();
        const QString identity = element->identity();
        if (visited.contains(identity))
            continue;
        visited.insert(identity);
        // Only a field is a field: a label with text and a caret (a header
        // bar's title) scores as one, and is gone through unscored.
        if (!mayHoldUsersText(*element)) {
            for (const AccessibilityElementRef &related : relatedElements(*element)) {
                if (!visited.contains(related->identity()))
                    queue.enqueue({related, depth + 1});
            }
            continue;
        }
        const int elementScore = score(*element, depth);
        // The first scored element becomes best whatever its score, even a negative one; only the
        // minimum check at the end can reject it.
        if (!best || elementScore > bestScore) {
            best = element;
            bestScore = elementScore;
        }
        if (elementScore >= acceptAtOnce)
            return element;
        for (const AccessibilityElementRef &related : relatedElements(*element)) {
            if (!visited.contains(related->identity()))
                queue.enqueue({related, depth + 1});
        }
    }
    return best && bestScore >= minimum ? best : nullptr;
}

// Adds a weight for each thing the element answers: 30 for a non-blank value, 40 for a selected
// range, 20 for a non-blank selection, 18 for text around the range, 12 for its bounds and 10 for
// a text-like role. It takes off 2 per step from the roots. A field one step away answering all
// but a selection scores 30+40+18+12+10-2 = 108; the most any element can reach is 130.
int FocusedElementReader::textCandidateScore(AccessibilityElement &element, int depth) {
    const QString role =
        firstNonEmptyStringAttribute(roleAttributes, element).value_or(QString()).toLower();
    const std::optional<QString> value = stringValue(element);
    const std::optional<AccessibilityRange> range = selectedRange(element);
    std::optional<QString> selected;
    std::optional<TextSegments> segments;
    std::optional<QRectF> bounds;
    // Segments and bounds are asked for only with a range. Without one, the selection can come
    // only from the selected-text attribute, since slicing the value needs a range.
    if (range) {
        selected = selectedText(element, value, range);
        segments = surroundingTextSegmentsAround(*range, element, contextLength);
        bounds = boundsForRange(*range, element);
    } else {
        selected = selectedText(element, value, std::nullopt);
    }
    int score = 0;
    if (value && !textkit::isBlank(*value))
        score += 30;
    if (range)
        score += 40;
    if (selected && !textkit::isBlank(*selected))
        score += 20;
    if (segments)
        score += 18;
    if (bounds)
        score += 12;
    for (const QString &word : roleWords) {
        if (role.contains(word)) {
            score += 10;
            break;
        }
    }
    return score - 2 * depth;
}

FocusedElementReader::TextSegments
FocusedElementReader::withNeighbouringParagraphs(AccessibilityElement &element,
                                                 TextSegments segments, int contextLength) {
    // A word processor shows each paragraph as an element of its own below
    // the document, the one with the caret focused: the paragraphs beside
    // it are the text around the caret as much as its own. Only those the
    // reach needs are read, never the whole document.
    if (stringAttribute(ax::role, element) != QLatin1String("paragraph"))
        return segments;
    // The parent's role only has to contain "document", while the element's role must be exactly
    // "paragraph" after trimming.
    const AccessibilityElementRef document = parent(element);
    if (!document || !stringAttribute(ax::role, *document)
                          .value_or(QString())
                          .contains(QLatin1String("document")))
        return segments;
    const QList<AccessibilityElementRef> paragraphs =
        elementArrayAttribute(ax::children, *document);
    const QString identity = element.identity();
    const auto own = std::find_if(paragraphs.cbegin(), paragraphs.cend(),
                                  [&identity](const AccessibilityElementRef &paragraph) {
                                      return paragraph->identity() == identity;
                                  });
    if (own == paragraphs.cend())
        return segments;
    // Paragraphs are read outward from the caret's own, joined by line breaks, and reading on a
    // side stops once it holds contextLength graphemes; a paragraph without a value reads as
    // empty. With contextLength 200 and 50 graphemes before the caret, a 100-grapheme paragraph
    // above makes 151, so the next one up is read too, and the result is then cut to its last 200.
    const qsizetype index = own - paragraphs.cbegin();
    for (qsizetype before = index - 1;
         before >= 0 && textkit::graphemeCount(segments.before) < contextLength; --before)
        segments.before = stringValue(*paragraphs[before]).value_or(QString()) + QLatin1Char('\n') +
                          segments.before;
    for (qsizetype after = index + 1;
         after < paragraphs.size() && textkit::graphemeCount(segments.after) < contextLength;
         ++after)
        segments.after += QLatin1Char('\n') + stringValue(*paragraphs[after]).value_or(QString());
    segments.before = textkit::graphemeSuffix(segments.before, contextLength);
    segments.after = textkit::graphemePrefix(segments.after, contextLength);
    return segments;
}

// A field takes text when it answers a value, tells a selection (a range, or a positive selection
// count without one), and lets either its value or its selection range be set.
bool FocusedElementReader::takesText(AccessibilityElement &element) {
    return stringValue(element) && (selectedRange(element) || holdsUntoldSelection(element)) &&
           (element.isAttributeSettable(ax::value) ||
            element.isAttributeSettable(ax::selectedTextRange));
}

bool FocusedElementReader::holdsNoText(AccessibilityElement &element,
                                       const std::optional<QString> &value) {
    // An answer of "" with a character count of 12 is not empty; with no count, or a count of 0,
    // it is.
    if (!value || !value->isEmpty())
        return false;
    // A browser may answer an empty text before the page has sent it; the
    // count it gives is the page's own.
    const auto count =
        accessibilityValueAs<AccessibilityRange>(element.attributeValue(ax::characterCount));
    return !count || count->length == 0;
}

// A caret without a value marks a field whose text cannot be read now but which is still where the
// keys go.
bool FocusedElementReader::isUnreadableTextField(AccessibilityElement &element) {
    return !stringValue(element) &&
           accessibilityValueAs<AccessibilityRange>(element.attributeValue(ax::caret));
}

// Labels never hold the user's text; anything else does unless it is marked read-only, and even
// then it does when it is focused.
bool FocusedElementReader::mayHoldUsersText(AccessibilityElement &element) {
    if (isLabel(element))
        return false;
    return accessibilityValueAs<QString>(element.attributeValue(ax::readOnly)) !=
               QLatin1String("true") ||
           isFocused(element);
}

bool FocusedElementReader::isLabel(AccessibilityElement &element) {
    return accessibilityValueAs<QString>(element.attributeValue(ax::role)) ==
           QLatin1String("label");
}

bool FocusedElementReader::isFocused(AccessibilityElement &element) {
    return accessibilityValueAs<QString>(element.attributeValue(ax::focused)) ==
           QLatin1String("true");
}

bool FocusedElementReader::showsNoText(AccessibilityElement &element) {
    // A window in the focused state tells nothing of where in it the keys
    // go (Thunderbird marks its frame focused while it starts).
    static const QStringList windowRoles = {QStringLiteral("frame"), QStringLiteral("window"),
                                            QStringLiteral("dialog"), QStringLiteral("alert"),
                                            QStringLiteral("application")};
    // All four must hold: no value, no caret, marked read-only, and a role other than a window's.
    return !stringValue(element) &&
           !accessibilityValueAs<AccessibilityRange>(element.attributeValue(ax::caret)) &&
           accessibilityValueAs<QString>(element.attributeValue(ax::readOnly)) ==
               QLatin1String("true") &&
           !windowRoles.contains(
               accessibilityValueAs<QString>(element.attributeValue(ax::role)).value_or(QString()));
}

// A positive selection count with no range means the element has a selection but does not say
// where it is; takesText counts this as a selection.
bool FocusedElementReader::holdsUntoldSelection(AccessibilityElement &element) {
    const auto count =
        accessibilityValueAs<AccessibilityRange>(element.attributeValue(ax::selectionCount));
    return count && count->length > 0 && !selectedRange(element);
}

std::optional<QString> FocusedElementReader::stringValue(AccessibilityElement &element) {
    return accessibilityValueAs<QString>(element.attributeValue(ax::value));
}

std::optional<AccessibilityRange>
FocusedElementReader::selectedRange(AccessibilityElement &element) {
    return accessibilityValueAs<AccessibilityRange>(element.attributeValue(ax::selectedTextRange));
}

// The answer is trimmed, and a blank or missing answer both become absent, so callers never see a
// role or description made only of whitespace.
std::optional<QString> FocusedElementReader::stringAttribute(const QString &attribute,
                                                             AccessibilityElement &element) {
    const auto text = accessibilityValueAs<QString>(element.attributeValue(attribute));
    if (!text)
        return std::nullopt;
    QString trimmed = textkit::trimmed(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString>
FocusedElementReader::firstNonEmptyStringAttribute(const QStringList &attributes,
                                                   AccessibilityElement &element) {
    for (const QString &attribute : attributes) {
        if (auto text = stringAttribute(attribute, element))
            return text;
    }
    return std::nullopt;
}

// The selected-text attribute wins, though trimmed. The value is sliced only for a non-empty range
// whose ends fall on grapheme boundaries, and that slice keeps its whitespace. A bare caret gives
// nothing.
std::optional<QString>
FocusedElementReader::selectedText(AccessibilityElement &element,
                                   const std::optional<QString> &currentValue,
                                   std::optional<AccessibilityRange> selectedRange) {
    if (auto selected = stringAttribute(ax::selectedText, element))
        return selected;
    if (!currentValue || !selectedRange || selectedRange->length < 1)
        return std::nullopt;
    const auto characters = characterRange(*currentValue, *selectedRange);
    if (!characters)
        return std::nullopt;
    return currentValue->mid(characters->first, characters->second - characters->first);
}

// Negative ranges are refused before the element is asked. A blank string counts as no answer, so
// whitespace alone never counts as context.
std::optional<QString> FocusedElementReader::parameterizedString(AccessibilityRange range,
                                                                 AccessibilityElement &element) {
    if (range.location < 0 || range.length < 0)
        return std::nullopt;
    const auto text = accessibilityValueAs<QString>(
        element.parameterizedAttributeValue(ax::stringForRange, AccessibilityValue(range)));
    if (!text || textkit::isBlank(*text))
        return std::nullopt;
    return text;
}

// The line TerminalScreen reads, cut to its last contextLength graphemes, is the whole of the
// before side; the after side is always empty.
std::optional<FocusedElementReader::TextSegments>
FocusedElementReader::terminalLineSegments(AccessibilityElement &element, int contextLength) {
    const std::optional<TerminalScreen> screen = TerminalScreen::read(element);
    if (!screen)
        return std::nullopt;
    return TextSegments{textkit::graphemeSuffix(screen->line, contextLength), QString()};
}

// Placement by the selection comes first. The box holds the selection with line breaks and the
// drawn text holds it without, so the end is measured on the run-together copy: for drawn "abcdef"
// and a selection "c\nd" placed at 2, end is 2+2 = 4 and the segments are "ab" and "ef". Without a
// selection the caret gives an empty range, and with neither there is nothing to place.
std::optional<FocusedElementReader::TextSegments>
FocusedElementReader::drawnSegments(const DrawnEditorDocument &document,
                                    const std::optional<QString> &selected, int contextLength) {
    // The box holds what is selected, selected whole: it stands in the
    // drawn text once, or where is not known.
    qsizetype start = 0;
    qsizetype end = 0;
    if (selected) {
        const std::optional<qsizetype> found = document.selection(*selected);
        if (!found)
            return std::nullopt;
        start = *found;
        end = start + DrawnEditorDocument::runTogether(*selected).size();
    } else if (const std::optional<qsizetype> caret = document.caret()) {
        start = end = *caret;
    } else {
        return std::nullopt;
    }
    // lines() puts back the drawn line breaks when the document kept them, so the context reads as
    // lines even though the offsets count run-together text.
    return TextSegments{
        textkit::graphemeSuffix(document.lines(0, start), contextLength),
        textkit::graphemePrefix(document.lines(end, document.text().size()), contextLength)};
}

// Negative ends are clamped to 0, not refused. For "hello world" with a caret at {5,0} and
// contextLength 3, the segments are "llo" and " wo". A range past the text, or one that splits a
// character, gives nothing.
std::optional<FocusedElementReader::TextSegments> FocusedElementReader::surroundingTextSegments(
    const QString &text, std::optional<AccessibilityRange> range, int contextLength) {
    if (!range)
        return std::nullopt;
    AccessibilityRange clamped{qMax<qint64>(range->location, 0), qMax<qint64>(range->length, 0)};
    const auto characters = characterRange(text, clamped);
    if (!characters)
        return std::nullopt;
    const QStringView view(text);
    return TextSegments{textkit::graphemeSuffix(view.left(characters->first), contextLength),
                        textkit::graphemePrefix(view.mid(characters->second), contextLength)};
}

std::optional<FocusedElementReader::TextSegments>
FocusedElementReader::surroundingTextSegmentsAround(AccessibilityRange range,
                                                    AccessibilityElement &element,
                                                    int contextLength) {
    // At most contextLength units are asked for before the caret, fewer near the start: location 5
    // asks for {0,5}, and location 1000 with contextLength 200 asks for {800,200}. A negative
    // location gives n = 0, and parameterizedString refuses that range.
    const qint64 n = std::clamp<qint64>(range.location, 0, contextLength);
    const QString before =
        parameterizedString({range.location - n, n}, element).value_or(QString());
    // An end that does not fit a signed 64-bit offset has nothing after it.
    QString after;
    if (range.length >= 0 && range.location <= std::numeric_limits<qint64>::max() - range.length)
        after = parameterizedString({range.location + range.length, contextLength}, element)
                    .value_or(QString());
    // Blank answers already count as empty, so a caret among whitespace alone yields no segments.
    if (before.isEmpty() && after.isEmpty())
        return std::nullopt;
    return TextSegments{before, after};
}

std::optional<QRectF> FocusedElementReader::boundsForRange(AccessibilityRange range,
                                                           AccessibilityElement &element) {
    // A negative length is sent as 0, so a caret asks for the bounds of an empty range; a
    // rectangle with no width or no height counts as none.
    const AccessibilityRange request{range.location, qMax<qint64>(range.length, 0)};
    const auto rect = accessibilityValueAs<QRectF>(
        element.parameterizedAttributeValue(ax::boundsForRange, AccessibilityValue(request)));
    if (!rect || rect->width() <= 0 || rect->height() <= 0)
        return std::nullopt;
    return rect;
}

AccessibilityElementRef FocusedElementReader::parent(AccessibilityElement &element) {
    return accessibilityValueAs<AccessibilityElementRef>(element.attributeValue(ax::parent))
        .value_or(nullptr);
}

// An attribute that is missing or is not a list of elements gives an empty list, and null entries
// are dropped.
QList<AccessibilityElementRef>
FocusedElementReader::elementArrayAttribute(const QString &attribute,
                                            AccessibilityElement &element) {
    QList<AccessibilityElementRef> result;
    const auto list =
        accessibilityValueAs<QList<AccessibilityElementRef>>(element.attributeValue(attribute));
    if (!list)
        return result;
    for (const AccessibilityElementRef &item : *list) {
        if (item)
            result.append(item);
    }
    return result;
}

QList<AccessibilityElementRef> FocusedElementReader::childElements(AccessibilityElement &element) {
    QList<AccessibilityElementRef> children;
    for (const QString &attribute : childAttributes)
        children.append(elementArrayAttribute(attribute, element));
    return children;
}

// The parent comes first, then the children from every child attribute, so the search reaches up
// as well as down from each element.
QList<AccessibilityElementRef>
FocusedElementReader::relatedElements(AccessibilityElement &element) {
    QList<AccessibilityElementRef> related;
    if (AccessibilityElementRef up = parent(element))
        related.append(up);
    related.append(childElements(element));
    return related;
}

// Sorted so debug summaries list names in a stable order; elementDebugSummary shows only the first
// eight.
QStringList FocusedElementReader::attributeNames(AccessibilityElement &element) {
    QStringList names = element.attributeNames();
    names.sort();
    return names;
}

QString FocusedElementReader::elementDebugSummary(AccessibilityElement &element) {
    const QString role =
        firstNonEmptyStringAttribute(roleAttributes, element).value_or(QStringLiteral("<nil>"));
    const QString description = firstNonEmptyStringAttribute(descriptionAttributes, element)
                                    .value_or(QStringLiteral("<nil>"));
    return QStringLiteral("role=") + role + QStringLiteral(" desc=") + description +
           QStringLiteral(" hasValue=") + flag(stringValue(element).has_value()) +
           QStringLiteral(" hasRange=") + flag(selectedRange(element).has_value()) +
           QStringLiteral(" attrs=[") + attributeNames(element).mid(0, 8).join(QLatin1Char(',')) +
           QLatin1Char(']');
}

// At most six neighbours, parent first as relatedElements orders them, each summarised on one
// line.
QString FocusedElementReader::graphDebugSnapshot(AccessibilityElement &element) {
    QStringList neighbours;
    const QList<AccessibilityElementRef> related = relatedElements(element);
    for (qsizetype index = 0; index < related.size() && index < 6; ++index)
        neighbours << QStringLiteral("n%1:").arg(index) + elementDebugSummary(*related[index]);
    return QStringLiteral("root{") + elementDebugSummary(element) + QStringLiteral("} neighbors{") +
           neighbours.join(QStringLiteral(" | ")) + QLatin1Char('}');
}

// At most four roots, each with its neighbours. Every summary reads attributes, which is why the
// caller builds it only when logging is on.
QString FocusedElementReader::searchRootsDebugSummary(const QList<AccessibilityElementRef> &roots) {
    QStringList parts;
    for (qsizetype index = 0; index < roots.size() && index < 4; ++index)
        parts << QStringLiteral("r%1:").arg(index) + graphDebugSnapshot(*roots[index]);
    return parts.join(QStringLiteral(" || "));
}

} // namespace tovalit
