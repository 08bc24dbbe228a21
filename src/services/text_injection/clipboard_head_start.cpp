#include "services/text_injection/clipboard_head_start.h"

namespace tovalit {

ClipboardHeadStart::ClipboardHeadStart(PasteVerdict ahead, QString text)
    : m_ahead(std::move(ahead))
    , m_text(std::move(text)) {}

ClipboardHeadStart::~ClipboardHeadStart() {
    if (!m_takenOver)
        m_ahead.withdrawn();
}

void ClipboardHeadStart::handTo(PasteVerdict &verdict) {
    verdict.takeOver(std::move(m_ahead));
    m_takenOver = true;
}

bool ClipboardHeadStart::stands() const {
    return !m_ahead.clipboardChanged();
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
