#include "services/text_injection/paste_sighting.h"

#include <optional>

namespace tovalit {

namespace {

using Clipboard = PasteOutcome::Clipboard;
using Course = PasteSighting::Course;
using Road = PasteSighting::Road;
using Shown = PasteSighting::Shown;
using Taken = PasteSighting::Taken;

PasteOutcome outcome(InsertionResult result, Clipboard clipboard, const PasteSighting &seen) {
    return PasteOutcome{result, clipboard,
                        QStringLiteral("result=") + rawValue(result) + QStringLiteral(" | ") +
                            seen.where};
}

// The text did not go in, or not whole: it stays on the clipboard for the
// user, unless the user copied something else meanwhile, which stays, and
// the result says so. Over the user's copy nobody takes the paste late.
PasteOutcome notIn(InsertionResult result, Clipboard clipboard, const PasteSighting &seen) {
    if (seen.userCopied)
        return outcome(InsertionResult::insertFailedClipboardChanged, Clipboard::keepText, seen);
    return outcome(result, clipboard, seen);
}

// When the clipboard of a paste that landed (`result`) comes back, where it
// would `when` if the take proved the paste.
Clipboard landingGiveBack(InsertionResult result, Clipboard when, bool readerUnnamed) {
    // Where any read counts as the take, a read is no sign the target
    // pasted: unless the field shows the text, the clipboard comes back
    // only once the whole wait has passed.
    const bool seenInTheField = result == InsertionResult::pastedFromClipboard;
    return readerUnnamed && !seenInTheField ? Clipboard::giveBackAfterTheWholeWait : when;
}

PasteOutcome landed(InsertionResult result, Clipboard clipboard, const PasteSighting &seen) {
    return outcome(result, landingGiveBack(result, clipboard, seen.readerUnnamed), seen);
}

bool taken(const PasteSighting &seen) {
    return seen.taken == Taken::yes || seen.taken == Taken::yesAndQuiet;
}

} // namespace

namespace {

// The course the insertion took decides, before anything the target showed
// of a paste: nothing when the paste keys went out and their effect decides.
std::optional<PasteOutcome> decideByCourse(const PasteSighting &seen) {
    // Nothing went in, and nothing is claimed to be on the clipboard: a
    // text put there ahead goes back (a copy the user made since stays).
    if (seen.course == Course::nothingToPaste)
        return outcome(InsertionResult::insertedDirectly, Clipboard::giveBackNow, seen);
    // No paste follows a text put there ahead: the user's clipboard comes
    // back now, as after a paste, and no result is told of it.
    if (seen.course == Course::withdrawn)
        return PasteOutcome{std::nullopt, Clipboard::giveBackNow, QString()};
    // A late take was waited on until the target had done with it: the
    // paste went in, seen there or not, and the clipboard comes back now.
    if (seen.course == Course::takenLate)
        return outcome(seen.shown == Shown::dictation ? InsertionResult::pastedFromClipboard
                                                      : InsertionResult::pastedNeedsAttention,
                       Clipboard::giveBackNow, seen);
    if (seen.course == Course::leftForUser) {
        // A copy the user made over the text put there ahead stays.
        if (seen.userCopied)
            return outcome(InsertionResult::insertFailedClipboardChanged, Clipboard::keepText,
                           seen);
        return outcome(InsertionResult::insertFailedCopiedToClipboard, Clipboard::putTextForUser,
                       seen);
    }
    if (seen.written) {
        // Keys that went out may still be handled: the clipboard comes
        // back only once they were.
        return outcome(InsertionResult::insertedDirectly,
                       seen.keysSent && seen.clipboardTells ? Clipboard::giveBackOnceTaken
                                                            : Clipboard::giveBackNow,
                       seen);
    }
    if (!seen.keysSent)
        return notIn(InsertionResult::insertFailedCopiedToClipboard, Clipboard::keepText, seen);
    return std::nullopt;
}

// The paste keys went out: what the target showed and how it read the
// clipboard decide.
PasteOutcome decideByTheTake(const PasteSighting &seen) {
    if (seen.shown == Shown::dictation) {
        // A terminal showing the whole paste at its cursor has asked for
        // all it will; a browser may still ask again after it showed it.
        return landed(InsertionResult::pastedFromClipboard,
                      seen.road == Road::terminal ? Clipboard::giveBackNow
                                                  : Clipboard::giveBackOnceTaken,
                      seen);
    }
    if (seen.taken == Taken::no)
        return notIn(InsertionResult::insertFailedCopiedToClipboard,
                     Clipboard::keepTextAndHearLateTake, seen);
    // A read-only field's program reads the clipboard all the same, and
    // pastes nothing.
    if (seen.readOnly)
        return notIn(InsertionResult::insertFailedCopiedToClipboard, Clipboard::keepText, seen);
    if (seen.shown == Shown::otherSettled) {
        // A field that settled without the dictation kept only part of it;
        // a terminal keeps no part of a paste: what its screen shows
        // instead is other output.
        return notIn(seen.road == Road::terminal ? InsertionResult::insertFailedCopiedToClipboard
                                                 : InsertionResult::insertedPartlyCopiedToClipboard,
                     Clipboard::keepText, seen);
    }
    // A field still changing, or gone unreadable, tells nothing of the
    // paste: unconfirmed, the text stays on the clipboard.
    if (seen.shown == Shown::otherUnsettled)
        return outcome(InsertionResult::pastedNeedsAttention, Clipboard::keepText, seen);
    // Where any read counts as the take, a field that reads back as it was
    // outweighs it: the paste did not land, and the text stays for the user.
    // A later read would prove no more.
    if (seen.readerUnnamed && seen.shown == Shown::unchanged)
        return notIn(InsertionResult::insertFailedCopiedToClipboard, Clipboard::keepText, seen);
    if (taken(seen)) {
        // A target that has gone quiet since its take asks no more, unless
        // it may be stopped in between and is watched until it ran on.
        const bool done = seen.taken == Taken::yesAndQuiet && !seen.runOnWatched;
        return landed(InsertionResult::pastedNeedsAttention,
                      done ? Clipboard::giveBackNow : Clipboard::giveBackOnceTaken, seen);
    }
    if (seen.shown == Shown::unchanged)
        return notIn(InsertionResult::insertFailedCopiedToClipboard,
                     Clipboard::keepTextAndHearLateTake, seen);
    // The target read our text from another program's copy, or could have:
    // its take cannot be seen. It counts, unconfirmed; the user's selections
    // come back once a take could no longer come, or the target would paste
    // them instead.
    if (seen.servedByCopy)
        return outcome(InsertionResult::pastedNeedsAttention, Clipboard::giveBackAfterTheWholeWait,
                       seen);
    // Nothing tells whether the paste went anywhere: where it had a field
    // to go to it counts as pasted; without one the text stays on the
    // clipboard for the user.
    if (seen.road == Road::field)
        return landed(InsertionResult::pastedNeedsAttention, Clipboard::giveBackOnceTaken, seen);
    return outcome(InsertionResult::pastedNeedsAttention, Clipboard::keepText, seen);
}

} // namespace

PasteOutcome decidePaste(const PasteSighting &seen) {
    if (std::optional<PasteOutcome> decided = decideByCourse(seen))
        return *decided;
    return decideByTheTake(seen);
}

} // namespace tovalit
