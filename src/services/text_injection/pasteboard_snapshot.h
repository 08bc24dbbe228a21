#pragma once

#include "platform/pasteboard.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

// A copy of everything the clipboard held, to put back after the dictated
// text has passed through it. Owns plain bytes, so it stays valid whatever
// happens to the clipboard afterwards.
struct PasteboardSnapshot {
    struct Item {
        struct Representation {
            QString type;
            QByteArray data;

            bool operator==(const Representation &) const = default;
        };

        // The forms whose data could be read, in the item's order; nothing
        // when none could.
        static std::optional<Item> fromPasteboardItem(const PasteboardItem &pasteboardItem);
        PasteboardItem makePasteboardItem() const;

        QList<Representation> representations;

        bool operator==(const Item &) const = default;
    };

    PasteboardSnapshot() = default;
    explicit PasteboardSnapshot(const QList<PasteboardItem> &items);
    // What `pasteboard` holds now; the forms that could not be read are
    // logged, with why, since the restore will not put them back.
    static QCoro::Task<PasteboardSnapshot> read(std::shared_ptr<Pasteboard> pasteboard);
    // The same, where there is a selection to read.
    static QCoro::Task<std::optional<PasteboardSnapshot>>
    readIfAny(std::shared_ptr<Pasteboard> pasteboard);

    // One item to write per item kept, in order.
    QList<PasteboardItem> makePasteboardItems() const;
    // Puts what was kept back in place of whatever the clipboard holds;
    // an empty snapshot leaves it empty. An unreadable one leaves it as it
    // is: clearing it would give nothing back and take the dictation away.
    // `selection` names it in the log, which says why whenever the user's
    // clipboard does not come back.
    void writeBack(std::shared_ptr<Pasteboard> pasteboard,
                   const QString &selection = QStringLiteral("clipboard")) const;
    // How often a write the clipboard refuses is asked before the user's
    // clipboard counts as not coming back. The second time comes from the
    // event loop, not at once, and only while nobody wrote meanwhile.
    static constexpr int writeAttempts = 2;
    // The same, unless somebody wrote to it since our write, which left
    // its change count at `expectedChangeCount`: that is theirs to keep.
    void writeBackUnlessChanged(std::shared_ptr<Pasteboard> pasteboard, qint64 expectedChangeCount,
                                const QString &selection = QStringLiteral("clipboard")) const;

    QList<Item> items;
    // The clipboard held something of which nothing could be read: its
    // owner, busy, did not answer in time.
    bool unreadable = false;

    bool operator==(const PasteboardSnapshot &) const = default;
};

} // namespace tovalit
