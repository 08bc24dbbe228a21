/*
 * Keeps clipboard items in memory and copies each change into the session's items at once, unless
 * a test holds the session back. An accepted write appends, marks the clipboard as holding our
 * write with this process as owner, and starts a fresh list of who reads it. Clears and copies
 * from elsewhere end that mark. Clears, accepted writes and outside copies each raise the change
 * count.
 */
#include "platform/fake/in_memory_pasteboard.h"

#include <unistd.h>

namespace tovalit {

QCoro::Task<QList<PasteboardItem>> InMemoryPasteboard::pasteboardItems() {
    // A copy: QCoro's return_value moves from whatever lvalue it is given.
    co_return QList<PasteboardItem>(m_items);
}

namespace {

std::optional<QString> stringOf(const QList<PasteboardItem> &items) {
    if (items.isEmpty())
        return std::nullopt;
    const auto data = items.first().data(Pasteboard::stringType);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

} // namespace

void InMemoryPasteboard::clearContents() {
    m_items.clear();
    m_owner.reset();
    m_holdsOwnWrite = false;
    m_reads.clear();
    ++m_changeCount;
    if (!m_sessionHeld)
        letSessionTakeClipboard();
}

bool InMemoryPasteboard::writeObjects(const QList<PasteboardItem> &items) {
    // A refused write uses up one refusal and changes nothing, not even the change count.
    if (m_refusedWrites > 0) {
        --m_refusedWrites;
        return false;
    }
    // Appends to what is held. A test clears first for a write to stand alone.
    m_items.append(items);
    ++m_changeCount;
    ++m_writeCount;
    m_holdsOwnWrite = true;
    // This process, as `getpid` gives it.
    m_owner = qint32(::getpid());
    m_reads.clear();
    if (!m_sessionHeld)
        letSessionTakeClipboard();
    return true;
}

void InMemoryPasteboard::copyFromElsewhere(const QString &text, std::optional<qint32> by) {
    PasteboardItem item;
    item.setString(text);
    setItems({item}, by);
}

void InMemoryPasteboard::setItems(QList<PasteboardItem> items, std::optional<qint32> by) {
    // Replaces what is held. The reads list stays, but no more reads are recorded until our next
    // write.
    m_items = std::move(items);
    m_owner = by;
    m_holdsOwnWrite = false;
    ++m_changeCount;
    if (!m_sessionHeld)
        letSessionTakeClipboard();
}

void InMemoryPasteboard::holdWritesFromSession(bool hold) {
    m_sessionHeld = hold;
    // Releasing the hold at once copies in whatever the session missed.
    if (!hold)
        letSessionTakeClipboard();
}

std::optional<QString> InMemoryPasteboard::readBy(std::optional<qint32> process) {
    // Reads are recorded only while our own write is held.
    if (m_holdsOwnWrite)
        m_reads.append(PasteboardRead{process, true});
    return string();
}

void InMemoryPasteboard::askFormsBy(std::optional<qint32> process) {
    if (m_holdsOwnWrite)
        m_reads.append(PasteboardRead{process, false});
}

std::optional<QString> InMemoryPasteboard::string() const {
    return stringOf(m_items);
}

std::optional<QString> InMemoryPasteboard::sessionString() const {
    return stringOf(m_sessionItems);
}

} // namespace tovalit
