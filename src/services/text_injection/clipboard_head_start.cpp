/*
 * Implements the clipboard write made ahead of an insertion. The held verdict is withdrawn on
 * destruction unless handTo() or takeOver() marked it taken. primaryBefore() decides whether a
 * later PRIMARY read still shows the user's own selection.
 */
#include "services/text_injection/clipboard_head_start.h"

namespace tovalit {

ClipboardHeadStart::ClipboardHeadStart(PasteVerdict ahead, QString text,
                                       std::optional<PasteboardSnapshot> primary)
    : m_ahead(std::move(ahead))
    , m_text(std::move(text))
    , m_primary(std::move(primary)) {}

ClipboardHeadStart::~ClipboardHeadStart() {
    if (!m_takenOver)
        m_ahead.withdrawn();
}

void ClipboardHeadStart::handTo(PasteVerdict &verdict) {
    // m_ahead is moved out here; the flag set next keeps the destructor from calling withdrawn()
    // on what the move left behind.
    verdict.takeOver(std::move(m_ahead));
    m_takenOver = true;
}

bool ClipboardHeadStart::stands() const {
    return !m_ahead.clipboardChanged();
}

PasteboardSnapshot ClipboardHeadStart::primaryBefore(PasteboardSnapshot now) const {
    const QByteArray text = m_text.toUtf8();
    // PRIMARY counts as holding our write only if some item has a string form whose UTF-8 bytes
    // equal the text exactly; dictating "hi" and finding "hi " there keeps `now`.
    bool holdsText = false;
    for (const PasteboardSnapshot::Item &item : std::as_const(now.items)) {
        for (const PasteboardSnapshot::Item::Representation &form : item.representations)
            holdsText = holdsText || (form.type == Pasteboard::stringType && form.data == text);
    }
    // With no snapshot taken before, or without our text on PRIMARY, the later read is taken as
    // the user's own.
    if (!m_primary || !holdsText)
        return now;
    return *m_primary;
}

InsertionResult concludeNothingToPaste(PasteVerdict &verdict, PasteSighting::Road road,
                                       QString where, ClipboardHeadStart *headStart) {
    if (headStart)
        headStart->handTo(verdict);
    PasteSighting seen;
    seen.road = road;
    seen.course = PasteSighting::Course::nothingToPaste;
    seen.where = std::move(where);
    return verdict.conclude(seen);
}

} // namespace tovalit
