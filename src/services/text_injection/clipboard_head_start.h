#pragma once

#include "services/text_injection/paste_verdict.h"
#include "services/text_injection/pasteboard_snapshot.h"

#include <QString>

#include <optional>

namespace tovalit {

// The dictated text put on the clipboard before its insertion starts, while
// the delivery still waits for the user's keys to come up. GNOME takes the
// X server's clipboard into its session only some tens of milliseconds
// after it changes (hundreds when it is busy), and a paste into one of its
// native windows waits for that: begun early, the wait overlaps the ones
// paid anyway. The insertion takes it over; when it goes without that (the
// insertion never came, or wrote the text directly), its own verdict
// decides what becomes of the user's clipboard, as for any paste that was
// withdrawn (PasteVerdict::withdrawn()). GUI thread only.
class ClipboardHeadStart {
public:
    // `ahead` put `text` on the clipboard and keeps what the user had there;
    // `primary`: what PRIMARY held just before, where it was read.
    ClipboardHeadStart(PasteVerdict ahead, QString text,
                       std::optional<PasteboardSnapshot> primary = std::nullopt);
    ~ClipboardHeadStart();
    ClipboardHeadStart(const ClipboardHeadStart &) = delete;
    ClipboardHeadStart &operator=(const ClipboardHeadStart &) = delete;

    const QString &text() const { return m_text; }
    // The user's clipboard before the write.
    PasteboardSnapshot snapshot() const { return m_ahead.clipboardBefore(); }
    // Whether the clipboard still holds the text: nobody wrote since.
    bool stands() const;
    // What the user had on PRIMARY, given `now`, PRIMARY as read later: a
    // manager that keeps the two alike has copied the text put on the
    // clipboard onto it since, and what it held before that is the user's.
    PasteboardSnapshot primaryBefore(PasteboardSnapshot now) const;
    // The insertion answers for the clipboard from now on.
    void takeOver() { m_takenOver = true; }
    // As takeOver(), where the insertion's `verdict` gives the user's
    // clipboard back as the text ahead left it (nothing came to be pasted).
    void handTo(PasteVerdict &verdict);

private:
    PasteVerdict m_ahead;
    QString m_text;
    std::optional<PasteboardSnapshot> m_primary;
    bool m_takenOver = false;
};

// Preparing the dictation left nothing to paste (seen on `road`, told
// `where`): `verdict` reports it, and gives back the user's clipboard
// where `headStart` put the text there ahead.
InsertionResult concludeNothingToPaste(PasteVerdict &verdict, PasteSighting::Road road,
                                       QString where, ClipboardHeadStart *headStart);

} // namespace tovalit
