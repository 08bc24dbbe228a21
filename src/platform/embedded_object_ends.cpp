// Where the caret and the selection stand in an editor whose text is a
// tree of embedded objects: read from the paragraph the caret is in, or
// probed link by link.

#include "platform/embedded_object_reader.h"

namespace tovalit {

namespace {

constexpr QChar objectCharacter(EmbeddedObjectText::objectReplacementCharacter);

} // namespace

EmbeddedObjectReader::Ends EmbeddedObjectReader::editorEnds(bool settledBefore) {
    const Part &editor = m_parts.at(0);
    const QString &own = editor.own;
    // The editor's own selection is asked only where nothing else tells:
    // Chromium walks the whole document to answer it, while its caret
    // comes at once, at the paragraph that holds it.
    const auto caret = m_selections.caret(*m_editor, &m_deadline);
    // A caret past the end of the text: the text lacks what the page has
    // not sent yet.
    if (!caret || *caret > own.size())
        return {};
    const qsizetype at = *caret;
    const auto linkAt = [&editor](qsizetype offset) -> std::optional<qsizetype> {
        if (offset < 0 || offset >= editor.own.size() || editor.own[offset] != objectCharacter)
            return std::nullopt;
        return std::lower_bound(editor.links.cbegin(), editor.links.cend(), offset) -
               editor.links.cbegin();
    };
    const std::optional<qsizetype> here = linkAt(at);
    const std::optional<qsizetype> before = linkAt(at - 1);
    // Inside a line typed straight into the editor, which is there.
    if (!here && !before)
        return {endsInOwnText(at), true};
    // The paragraph at the caret says where in it the caret is, or what of
    // it is selected; the one just before a caret after it likewise (where
    // Chromium puts it after a select-all).
    if (here) {
        AccessibilityElement *paragraph = linkElement(*here);
        // What cannot be listed is not to be waited for.
        if (!paragraph)
            return {std::nullopt, true};
        const EmbeddedObjectSelections::Selected selected = m_selections.selection(*paragraph);
        if (selected.range)
            return {endsFromCaretParagraph(at, *here, *selected.range), true};
        // Its caret is known, what it has selected not: never a caret.
        if (selected.unknown) {
            m_selectionUntold = true;
            return {std::nullopt, true, at};
        }
        // An empty paragraph has no caret to tell: the editor's caret at
        // it is at its start, where the text will go.
        if (shownEmpty(*paragraph))
            return {TextRange{at, at}, true};
    }
    if (before) {
        if (AccessibilityElement *paragraph = linkElement(*before);
            paragraph && selectionOf(*paragraph))
            return {endsInOwnText(at), true};
    }
    // No paragraph holds it: at the end of a line typed straight into the
    // editor, or in a paragraph the page has not sent yet, which then reads
    // empty. Once the editor's texts were seen whole, the first.
    if (here && !before && at > 0) {
        const auto text = rawNode(m_parts.at(0).handles.value(*here), true);
        return {endsInOwnText(at), settledBefore || (text && !text->text.isEmpty())};
    }
    return {};
}

std::optional<TextRange>
EmbeddedObjectReader::endsFromCaretParagraph(qsizetype caret, qsizetype link, TextRange selected) {
    if (selected.first == selected.second)
        return TextRange{caret, caret};
    // A caret at neither end of the selection around it: the paragraph
    // says two things that cannot both be true, and neither is taken.
    if (AccessibilityElement *paragraph = linkElement(link)) {
        if (const auto within = m_selections.caret(*paragraph);
            within && *within != selected.first && *within != selected.second) {
            m_selectionUntold = true;
            return std::nullopt;
        }
    }
    const auto text = rawNode(m_parts.at(0).handles.value(link), true);
    // A selection that reaches an end of the caret's paragraph may go on
    // past it, as far as the paragraphs there say they are selected.
    TextRange ends{caret, caret + 1};
    if (selected.first == 0)
        ends.first = selectionStartFrom(link);
    if (text && selected.second >= shownSize(text->text, text->block))
        ends.second = selectionEndFrom(link);
    return ends;
}

std::optional<TextRange> EmbeddedObjectReader::endsInOwnText(qsizetype caret) {
    const Part &editor = m_parts.at(0);
    const QList<qsizetype> &links = editor.links;
    const qsizetype before =
        std::lower_bound(links.cbegin(), links.cend(), caret) - links.cbegin() - 1;
    const qsizetype after = before + 1;
    // A caret just after a selected paragraph ends the selection there (a
    // select-all in Chromium puts it at the very end); one before a
    // selected paragraph starts it.
    if (before >= 0 && links[before] == caret - 1 && probe(before) == Probe::selected)
        return TextRange{selectionStartFrom(before), caret};
    if (after < links.size() && probe(after) == Probe::selected)
        return TextRange{caret, selectionEndFrom(after)};
    // What is selected of a line typed straight into the editor only the
    // editor says.
    if (links.size() <= maxLinksForOwnSelection) {
        if (const auto own = editorOwnSelection();
            own && own->first < own->second && (own->first == caret || own->second == caret))
            return own;
    }
    return TextRange{caret, caret};
}

qsizetype EmbeddedObjectReader::selectionStartFrom(qsizetype link) {
    const qsizetype first = farthestSelected(link, -1);
    const Part &editor = m_parts.at(0);
    const qsizetype at = editor.links[first];
    // Where the editor's own text comes just before (a first line typed
    // straight into it), only the editor says whether the selection
    // begins there.
    if (at > 0 && editor.own[at - 1] != objectCharacter) {
        AccessibilityElement *element = linkElement(first);
        const auto selected = element ? selectionOf(*element) : std::nullopt;
        if (selected && selected->first == 0) {
            if (const auto own = editorOwnSelection(); own && own->first < at && own->second > at)
                return own->first;
        }
    }
    return at;
}

qsizetype EmbeddedObjectReader::selectionEndFrom(qsizetype link) {
    const qsizetype last = farthestSelected(link, 1);
    const Part &editor = m_parts.at(0);
    const qsizetype at = editor.links[last] + 1;
    if (at < editor.own.size() && editor.own[at] != objectCharacter) {
        if (const auto own = editorOwnSelection(); own && own->first < at && own->second > at)
            return own->second;
    }
    return at;
}

qsizetype EmbeddedObjectReader::farthestSelected(qsizetype from, int direction) {
    const qsizetype count = m_parts.at(0).links.size();
    const qsizetype far = direction < 0 ? 0 : count - 1;
    if (from == far)
        return from;
    // A selection that reaches an end of the editor (a select-all) is
    // found at once.
    const auto [farLink, farProbe] =
        direction < 0 ? probeNear(far, -1, from) : probeNear(far, from, count);
    if (farProbe == Probe::selected)
        return farLink;
    // Otherwise a few steps, twice as far each time, then halving: a
    // selection over thousands of paragraphs costs a few dozen asks.
    qsizetype selected = from;
    qsizetype unselected = farLink;
    for (qsizetype step = 1;; step *= 2) {
        const qsizetype next = from + direction * step;
        if (direction < 0 ? next <= unselected : next >= unselected)
            break;
        const auto [link, probed] =
            probeNear(next, std::min(selected, unselected), std::max(selected, unselected));
        if (probed != Probe::selected) {
            unselected = link;
            break;
        }
        selected = link;
    }
    while (std::abs(unselected - selected) > 1) {
        const auto [link, probed] =
            probeNear(selected + (unselected - selected) / 2, std::min(selected, unselected),
                      std::max(selected, unselected));
        (probed == Probe::selected ? selected : unselected) = link;
    }
    return selected;
}

std::pair<qsizetype, EmbeddedObjectReader::Probe>
EmbeddedObjectReader::probeNear(qsizetype link, qsizetype low, qsizetype high) {
    // An empty paragraph may say nothing of a selection over it: its
    // neighbours do.
    for (qsizetype distance = 0; distance <= 4; ++distance) {
        for (const qsizetype candidate : {link + distance, link - distance}) {
            if (candidate <= low || candidate >= high || (distance == 0 && candidate != link))
                continue;
            if (const Probe probed = probe(candidate); probed != Probe::unknown)
                return {candidate, probed};
            if (distance == 0)
                break;
        }
    }
    return {std::clamp(link, low + 1, high - 1), Probe::notSelected};
}

EmbeddedObjectReader::Probe EmbeddedObjectReader::probe(qsizetype link) {
    AccessibilityElement *element = linkElement(link);
    if (!element)
        return Probe::unknown;
    const auto selected = selectionOf(*element);
    if (selected && selected->first != selected->second)
        return Probe::selected;
    // Firefox gives an empty element an empty selection where it is
    // selected, Chromium none at all; an empty range in a text is a caret.
    const auto text = rawNode(m_parts.at(0).handles.value(link), false);
    if (!text || text->text.isEmpty())
        return selected ? Probe::selected : Probe::unknown;
    return Probe::notSelected;
}

std::optional<TextRange> EmbeddedObjectReader::editorOwnSelection() {
    return selectionOf(*m_editor);
}

std::optional<TextRange> EmbeddedObjectReader::selectionOf(AccessibilityElement &element) {
    const EmbeddedObjectSelections::Selected selected = m_selections.selection(element);
    m_selectionUntold = m_selectionUntold || selected.unknown;
    return selected.range;
}

// Reading what is chosen ---------------------------------------------------

} // namespace tovalit
