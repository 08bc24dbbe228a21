/*
 * Checks decidePaste rule by rule: each case starts from one base sighting of keys sent to a
 * field, changes only the fields its rule is about, and names the result expected, what happens to
 * the clipboard, and the log line. The base comes from sent() and is adjusted through sentWith().
 * The loop runs every case and streams its rule text into each failure message, so one run reports
 * every rule that breaks, not just the first.
 */
#include "services/text_injection/paste_sighting.h"
#include "tests/services/text_injection/insertion_printers.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Clipboard = PasteOutcome::Clipboard;
using Course = PasteSighting::Course;
using Road = PasteSighting::Road;
using Shown = PasteSighting::Shown;
using Taken = PasteSighting::Taken;
using Result = InsertionResult;

// A paste whose keys went out to a field, on a clipboard that tells who
// read it; each case changes what its rule is about.
PasteSighting sent() {
    PasteSighting seen;
    // The expected log lines in the loop end in "path=here", so changing this name means changing
    // that text too.
    seen.where = PasteSighting::path(QStringLiteral("here"));
    // Keys sent and a clipboard that reports its readers are the starting point; cases that need
    // the opposite turn these off themselves.
    seen.keysSent = true;
    seen.clipboardTells = true;
    return seen;
}

// Any callable that takes a PasteSighting& will do; it edits a fresh copy of the base, so no
// change carries over into the next case.
template <typename Change>
PasteSighting sentWith(Change change) {
    PasteSighting seen = sent();
    change(seen);
    return seen;
}

// Each rule holds on every road, whichever road saw it.
TEST(DecidePasteTest, EachRuleComesToOneResultAndOneReturnOfTheClipboard) {
    // A result of nullopt means nothing is reported at all, and the loop then expects an empty log
    // line.
    const struct {
        const char *rule;
        PasteSighting seen;
        std::optional<Result> result;
        Clipboard clipboard;
    } cases[] = {
        {"nothing to paste: nothing went in, and a text put ahead goes back",
         sentWith([](PasteSighting &s) {
             // With nothing to paste, no keys go out, yet the expected outcome still counts as
             // insertedDirectly.
             s.course = Course::nothingToPaste;
             s.keysSent = false;
         }),
         Result::insertedDirectly, Clipboard::giveBackNow},
        {"nothing to paste, over a copy the user made: no failure, and the copy stays",
         sentWith([](PasteSighting &s) {
             s.course = Course::nothingToPaste;
             s.keysSent = false;
             // The user's copy changes nothing here: the result and the give-back are the same as
             // in the case above.
             s.userCopied = true;
         }),
         Result::insertedDirectly, Clipboard::giveBackNow},
        {"put ahead of a paste that never came: back now, and nothing is reported",
         sentWith([](PasteSighting &s) {
             // Withdrawn is the only course in the table that expects no result.
             s.course = Course::withdrawn;
             s.keysSent = false;
         }),
         std::nullopt, Clipboard::giveBackNow},
        {"put ahead, and the user copied since: no failure to report, the copy stays",
         sentWith([](PasteSighting &s) {
             s.course = Course::withdrawn;
             s.keysSent = false;
             // As with nothingToPaste, userCopied leaves both the missing result and giveBackNow
             // unchanged.
             s.userCopied = true;
         }),
         std::nullopt, Clipboard::giveBackNow},
        {"taken after the report said it never was, and seen: pasted, back now",
         sentWith([](PasteSighting &s) {
             // A late take gives the clipboard back now whether or not the field shows the text;
             // being seen only decides between pastedFromClipboard and pastedNeedsAttention.
             s.course = Course::takenLate;
             s.shown = Shown::dictation;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackNow},
        {"taken after the report, and not seen: it went in all the same, back now",
         sentWith([](PasteSighting &s) { s.course = Course::takenLate; }),
         Result::pastedNeedsAttention, Clipboard::giveBackNow},
        {"ended before the clipboard: the text goes there for the user",
         sentWith([](PasteSighting &s) {
             // Only leftForUser expects putTextForUser, where every other failure expects
             // keepText.
             s.course = Course::leftForUser;
             s.keysSent = false;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::putTextForUser},
        {"ended before the clipboard, over a copy the user made: the copy stays",
         sentWith([](PasteSighting &s) {
             s.course = Course::leftForUser;
             s.keysSent = false;
             // With userCopied set, the user's copy wins over putting the text there: keepText,
             // and the failure says the clipboard changed.
             s.userCopied = true;
         }),
         Result::insertFailedClipboardChanged, Clipboard::keepText},
        {"a direct write after keys the clipboard watches: back once they were handled",
         sentWith([](PasteSighting &s) { s.written = true; }), Result::insertedDirectly,
         Clipboard::giveBackOnceTaken},
        {"a direct write with no keys out: back now", sentWith([](PasteSighting &s) {
             // With keys out on a clipboard that reports reads, the give-back waits for the take.
             // The next two cases drop either condition and expect giveBackNow.
             s.written = true;
             s.keysSent = false;
         }),
         Result::insertedDirectly, Clipboard::giveBackNow},
        {"a direct write where the clipboard cannot tell a take: back now",
         sentWith([](PasteSighting &s) {
             s.written = true;
             s.clipboardTells = false;
         }),
         Result::insertedDirectly, Clipboard::giveBackNow},
        {"no key went out: the text stays for the user",
         sentWith([](PasteSighting &s) { s.keysSent = false; }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"no key went out, and the user copied meanwhile: the copy stays and is said",
         sentWith([](PasteSighting &s) {
             // The same keysSent=false failure as above turns into insertFailedClipboardChanged
             // once the user has copied.
             s.keysSent = false;
             s.userCopied = true;
         }),
         Result::insertFailedClipboardChanged, Clipboard::keepText},
        {"the field shows the dictation: pasted, back once taken",
         sentWith([](PasteSighting &s) { s.shown = Shown::dictation; }),
         Result::pastedFromClipboard, Clipboard::giveBackOnceTaken},
        {"the field shows it though the clipboard saw no take: what is shown outranks it",
         sentWith([](PasteSighting &s) {
             // Taken::no would otherwise mean a failure, as in the "never taken" case further
             // down; a shown dictation overrides it.
             s.shown = Shown::dictation;
             s.taken = Taken::no;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackOnceTaken},
        {"the field shows it though nobody can name the reader: shown is proof",
         sentWith([](PasteSighting &s) {
             // readerUnnamed undoes an unchanged field's take further down, but it has no effect
             // once the field shows the text.
             s.shown = Shown::dictation;
             s.readerUnnamed = true;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackOnceTaken},
        {"a drawn editor shows it: pasted", sentWith([](PasteSighting &s) {
             // drawnEditor expects exactly what the default road gets in the "field shows the
             // dictation" case.
             s.road = Road::drawnEditor;
             s.shown = Shown::dictation;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackOnceTaken},
        {"a terminal shows it whole: it asked for all it will, back now",
         sentWith([](PasteSighting &s) {
             s.road = Road::terminal;
             s.shown = Shown::dictation;
             // On a terminal whose run-on is watched, a shown paste gives back now rather than
             // once taken.
             s.runOnWatched = true;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackNow},
        {"never taken: the text stays, and a late take is heard", sentWith([](PasteSighting &s) {
             // keepTextAndHearLateTake keeps listening, so a later take can still correct the
             // result.
             s.taken = Taken::no;
             s.shown = Shown::unchanged;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepTextAndHearLateTake},
        {"never taken, and the user copied: nobody takes it any more",
         sentWith([](PasteSighting &s) {
             s.taken = Taken::no;
             // shown stays at its base value here; with the user's copy present, the expected
             // clipboard is plain keepText with no late listening.
             s.userCopied = true;
         }),
         Result::insertFailedClipboardChanged, Clipboard::keepText},
        {"a read-only field read the clipboard and pasted nothing", sentWith([](PasteSighting &s) {
             s.taken = Taken::yes;
             s.shown = Shown::unchanged;
             // Without readOnly, this same take over an unchanged field gives pastedNeedsAttention
             // further down.
             s.readOnly = true;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"a field settled without the dictation kept part of it",
         sentWith([](PasteSighting &s) { s.shown = Shown::otherSettled; }),
         Result::insertedPartlyCopiedToClipboard, Clipboard::keepText},
        {"part of it kept, and the user copied meanwhile: the copy stays and is said",
         sentWith([](PasteSighting &s) {
             // Only a settled field counts as partial; otherUnsettled further down expects
             // pastedNeedsAttention.
             s.shown = Shown::otherSettled;
             s.userCopied = true;
         }),
         Result::insertFailedClipboardChanged, Clipboard::keepText},
        {"a terminal's screen settled on other output: nothing of it went in",
         sentWith([](PasteSighting &s) {
             // The same otherSettled that means partly inserted in a field means a plain failure
             // on a terminal.
             s.road = Road::terminal;
             s.shown = Shown::otherSettled;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"a field still changing is no partial paste: unconfirmed, the text stays",
         sentWith([](PasteSighting &s) {
             // taken=yes keeps this case apart from a never-taken one, so the expectation is
             // unconfirmed rather than failed.
             s.shown = Shown::otherUnsettled;
             s.taken = Taken::yes;
         }),
         Result::pastedNeedsAttention, Clipboard::keepText},
        {"taken, unseen, and the target gone quiet: back now", sentWith([](PasteSighting &s) {
             // With noField the quiet target gives back now; the terminal case below waits for it
             // to run on.
             s.taken = Taken::yesAndQuiet;
             s.road = Road::noField;
         }),
         Result::pastedNeedsAttention, Clipboard::giveBackNow},
        {"taken and unseen where quiet is not running on: back once it ran on",
         sentWith([](PasteSighting &s) {
             // runOnWatched makes a quiet take wait with giveBackOnceTaken rather than
             // giveBackNow.
             s.road = Road::terminal;
             s.taken = Taken::yesAndQuiet;
             s.runOnWatched = true;
         }),
         Result::pastedNeedsAttention, Clipboard::giveBackOnceTaken},
        {"taken, and the field shows nothing of it: back once taken",
         sentWith([](PasteSighting &s) {
             s.taken = Taken::yes;
             s.shown = Shown::unchanged;
         }),
         Result::pastedNeedsAttention, Clipboard::giveBackOnceTaken},
        {"a read nobody can name is no take: back only after the whole wait",
         sentWith([](PasteSighting &s) {
             // An unnamed reader's quiet take is still pastedNeedsAttention, but the give-back
             // waits out the whole wait.
             s.taken = Taken::yesAndQuiet;
             s.readerUnnamed = true;
         }),
         Result::pastedNeedsAttention, Clipboard::giveBackAfterTheWholeWait},
        {"a read nobody can name, the field unchanged: not landed, the text stays",
         sentWith([](PasteSighting &s) {
             s.taken = Taken::yes;
             s.shown = Shown::unchanged;
             s.readerUnnamed = true;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"the same, seen before the clipboard was asked: no late read proves it either",
         sentWith([](PasteSighting &s) {
             // taken keeps its base value here, yet the expectation matches the explicit
             // Taken::yes case above.
             s.shown = Shown::unchanged;
             s.readerUnnamed = true;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"the same, and the user copied meanwhile: the copy stays and is said",
         sentWith([](PasteSighting &s) {
             s.taken = Taken::yesAndQuiet;
             s.shown = Shown::unchanged;
             s.readerUnnamed = true;
             // Adding userCopied to the unnamed, unchanged case turns it into
             // insertFailedClipboardChanged.
             s.userCopied = true;
         }),
         Result::insertFailedClipboardChanged, Clipboard::keepText},
        {"a manager's copy serves the terminal: unconfirmed, back after the whole wait",
         sentWith([](PasteSighting &s) {
             s.road = Road::terminal;
             s.clipboardTells = false;
             s.servedByCopy = true;
             s.runOnWatched = true;
         }),
         Result::pastedNeedsAttention, Clipboard::giveBackAfterTheWholeWait},
        {"a manager's copy serves it, and the screen shows it: pasted",
         sentWith([](PasteSighting &s) {
             s.road = Road::terminal;
             s.clipboardTells = false;
             s.servedByCopy = true;
             // Showing the text is enough even when a manager's copy served it: pasted, and given
             // back now.
             s.shown = Shown::dictation;
         }),
         Result::pastedFromClipboard, Clipboard::giveBackNow},
        {"a manager's copy serves it, and the screen shows other output: not pasted",
         sentWith([](PasteSighting &s) {
             s.road = Road::terminal;
             s.clipboardTells = false;
             s.servedByCopy = true;
             s.shown = Shown::otherSettled;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepText},
        {"the field unchanged and the clipboard silent: not taken", sentWith([](PasteSighting &s) {
             // A silent clipboard still expects late listening when the field shows nothing of the
             // text.
             s.shown = Shown::unchanged;
             s.clipboardTells = false;
         }),
         Result::insertFailedCopiedToClipboard, Clipboard::keepTextAndHearLateTake},
        {"nothing to tell by, with a field to take it: counts as pasted",
         sentWith([](PasteSighting &s) { s.clipboardTells = false; }), Result::pastedNeedsAttention,
         Clipboard::giveBackOnceTaken},
        {"nothing to tell by, and no field: the text stays for the user",
         sentWith([](PasteSighting &s) {
             // With no field, the silent case expects keepText; with the base road it expects
             // giveBackOnceTaken.
             s.clipboardTells = false;
             s.road = Road::noField;
         }),
         Result::pastedNeedsAttention, Clipboard::keepText},
        {"nothing to tell by on a terminal's screen: the text stays for the user",
         sentWith([](PasteSighting &s) {
             s.clipboardTells = false;
             s.road = Road::terminal;
             s.runOnWatched = true;
         }),
         Result::pastedNeedsAttention, Clipboard::keepText},
    };
    // EXPECT_EQ does not stop the loop on a mismatch, so each failing rule is reported with its
    // own text.
    for (const auto &c : cases) {
        const PasteOutcome outcome = decidePaste(c.seen);
        EXPECT_EQ(outcome.result, c.result) << c.rule;
        EXPECT_EQ(outcome.clipboard, c.clipboard) << c.rule;
        // rawValue gives the result's name, so the line expected for insertedDirectly reads
        // "result=insertedDirectly | path=here".
        const QString line = c.result ? QStringLiteral("result=") + rawValue(*c.result) +
                                            QStringLiteral(" | path=here")
                                      : QString();
        EXPECT_EQ(outcome.line, line) << c.rule;
    }
}

} // namespace
} // namespace tovalit
