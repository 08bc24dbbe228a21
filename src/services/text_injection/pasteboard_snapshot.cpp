/*
 * Takes a copy of every clipboard form that could be read, as plain bytes, and later writes it
 * back. `read` awaits the clipboard's items, logs each form that came without data, and hands the
 * items to the constructor. The constructor keeps only items that have at least one readable form,
 * and marks the snapshot unreadable when the clipboard held something but nothing was kept.
 * `writeBack` clears the clipboard and writes the kept items. A refused write is asked once more
 * from the event loop, and only if the change count has not moved since the refusal.
 * `writeBackUnlessChanged` puts the same change-count check in front of `writeBack`.
 */
#include "services/text_injection/pasteboard_snapshot.h"

#include "services/settings/tovalit_debug_logger.h"
#include "support/spawn.h"

namespace tovalit {

std::optional<PasteboardSnapshot::Item>
PasteboardSnapshot::Item::fromPasteboardItem(const PasteboardItem &pasteboardItem) {
    Item item;
    for (const PasteboardRepresentation &representation : pasteboardItem.representations) {
        if (representation.data)
            item.representations.append(Representation{representation.type, *representation.data});
    }
    // An item none of whose forms had data is dropped, so the snapshot never holds an empty item,
    // and the constructor can tell "nothing readable" from "nothing there".
    if (item.representations.isEmpty())
        return std::nullopt;
    return item;
}

PasteboardItem PasteboardSnapshot::Item::makePasteboardItem() const {
    PasteboardItem item;
    for (const Representation &representation : representations)
        item.setData(representation.type, representation.data);
    return item;
}

PasteboardSnapshot::PasteboardSnapshot(const QList<PasteboardItem> &items) {
    for (const PasteboardItem &pasteboardItem : items) {
        if (auto item = Item::fromPasteboardItem(pasteboardItem))
            this->items.append(std::move(*item));
    }
    // `items` is the argument and `this->items` the member. Two items that were both unreadable
    // give true. An empty clipboard gives false, so `writeBack` clears it and writes nothing.
    unreadable = !items.isEmpty() && this->items.isEmpty();
}

QList<PasteboardItem> PasteboardSnapshot::makePasteboardItems() const {
    QList<PasteboardItem> result;
    result.reserve(items.size());
    for (const Item &item : items)
        result.append(item.makePasteboardItem());
    return result;
}

QCoro::Task<PasteboardSnapshot> PasteboardSnapshot::read(std::shared_ptr<Pasteboard> pasteboard) {
    const QList<PasteboardItem> items = co_await pasteboard->pasteboardItems();
    // What the restore will not put back, and why.
    QStringList skipped;
    for (const PasteboardItem &item : items) {
        for (const PasteboardRepresentation &representation : item.representations) {
            // A form whose type is "text/html" and whose reason is empty is logged as "text/html
            // (unreadable)". These are the same forms `fromPasteboardItem` leaves out.
            if (!representation.data)
                skipped.append(representation.type + QStringLiteral(" (") +
                               (representation.missingReason.isEmpty()
                                    ? QStringLiteral("unreadable")
                                    : representation.missingReason) +
                               QLatin1Char(')'));
        }
    }
    if (!skipped.isEmpty())
        TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"),
                                QStringLiteral("snapshot skipped=") +
                                    skipped.join(QStringLiteral(", ")));
    co_return PasteboardSnapshot(items);
}

namespace {

void logRestore(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.restore"), message);
}

QCoro::Task<void> writeAgain(std::shared_ptr<Pasteboard> pasteboard, QList<PasteboardItem> items,
                             qint64 refusedAt, QString selection) {
    // Somebody wrote since the refusal (the user's copy, the next
    // dictation): that is not ours to replace.
    if (pasteboard->changeCount() != refusedAt) {
        logRestore(selection + QStringLiteral(" kept | reason=changed-since"));
        // Whatever is there now came after our refused write, so the snapshot is given up.
        co_return;
    }
    // This is the last attempt, so a second refusal is only logged.
    if (!pasteboard->writeObjects(items))
        logRestore(selection + QStringLiteral(" not restored | reason=write-refused"));
}

} // namespace

void PasteboardSnapshot::writeBack(std::shared_ptr<Pasteboard> pasteboard,
                                   const QString &selection) const {
    if (unreadable) {
        // What it held before could not be read: the dictation stays on it.
        logRestore(selection + QStringLiteral(" kept | reason=unreadable-before"));
        return;
    }
    QList<PasteboardItem> rebuilt = makePasteboardItems();
    // The clear comes first so the rebuilt items replace what the dictation left instead of
    // joining it; for an empty snapshot the clear alone is the restore.
    pasteboard->clearContents();
    if (rebuilt.isEmpty() || pasteboard->writeObjects(rebuilt))
        return;
    // A compositor busy for a moment misses the answer a write waits for;
    // asked once more, it takes the user's clipboard back. A write may
    // wait a second for that answer: the GUI thread goes back to its
    // events between the two.
    static_assert(writeAttempts == 2, "one write now and one more from the event loop");
    // `refusedAt` is read when the lambda is built, after the clear and the refused write. Any
    // count `writeAgain` later sees that differs from it therefore comes from another writer.
    spawn(
        nullptr,
        [pasteboard, rebuilt = std::move(rebuilt), refusedAt = pasteboard->changeCount(),
         selection] { return writeAgain(pasteboard, rebuilt, refusedAt, selection); },
        QStringLiteral("pasteboard restore"));
}

void PasteboardSnapshot::writeBackUnlessChanged(std::shared_ptr<Pasteboard> pasteboard,
                                                qint64 expectedChangeCount,
                                                const QString &selection) const {
    // `expectedChangeCount` is the count our own write left, so any other value means someone
    // wrote since.
    if (pasteboard->changeCount() != expectedChangeCount) {
        logRestore(selection + QStringLiteral(" kept | reason=changed-since"));
        return;
    }
    writeBack(std::move(pasteboard), selection);
}

QCoro::Task<std::optional<PasteboardSnapshot>>
PasteboardSnapshot::readIfAny(std::shared_ptr<Pasteboard> pasteboard) {
    // A missing pasteboard gives no snapshot at all, which a caller can tell apart from an empty
    // one.
    if (!pasteboard)
        co_return std::nullopt;
    co_return co_await read(std::move(pasteboard));
}

} // namespace tovalit
