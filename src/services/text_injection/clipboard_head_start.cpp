#include "services/text_injection/clipboard_head_start.h"

namespace tovalit {

ClipboardHeadStart::ClipboardHeadStart(PasteVerdict ahead, QString text)
    : m_ahead(std::move(ahead))
    , m_text(std::move(text)) {}

ClipboardHeadStart::~ClipboardHeadStart() {
    if (!m_takenOver)
        m_ahead.withdrawn();
}

bool ClipboardHeadStart::stands() const {
    return !m_ahead.clipboardChanged();
}

} // namespace tovalit
