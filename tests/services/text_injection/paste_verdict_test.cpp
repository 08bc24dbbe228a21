#include "platform/fake/in_memory_pasteboard.h"
#include "services/text_injection/paste_verdict.h"
#include "support/spawn.h"
#include "tests/services/text_injection/insertion_printers.h"
#include "tests/support/capture_log.h"
#include "tests/support/process_named.h"
#include "tests/support/run_task.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace tovalit {
namespace {

using testing::runTask;
using testing::waitUntil;

// Time that passes only while the verdict waits. What the program the
// keys went to does at a given moment after them happens as that time
// passes; whatever it has not got to when the verdict stops waiting, it
// does afterwards all the same.
struct FakeTime {
    using Step = std::pair<double, std::function<void()>>;

    double now = 0;
    int sleeps = 0;
    QList<Step> planned;

    void runDue(double until) {
        while (!planned.isEmpty() && planned.first().first <= until) {
            const std::function<void()> step = planned.takeFirst().second;
            step();
        }
    }
};

QCoro::Task<void> fakeSleep(std::shared_ptr<FakeTime> time, double seconds) {
    ++time->sleeps;
    time->now += seconds;
    time->runDue(time->now);
    co_return;
}

// One paste of "你好" over the user's "old", its keys just gone out to
// the program of process 42, on a clipboard that tells who reads it.
class PasteVerdictTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        pasteboard->setSeesReads(true);
        pasteboard->copyFromElsewhere(QStringLiteral("old"));
        const PasteboardSnapshot snapshot(pasteboard->items());
        PasteboardItem item;
        item.setString(QStringLiteral("你好"));
        pasteboard->clearContents();
        pasteboard->writeObjects({item});
        verdict = PasteVerdict(
            [time = time](double seconds, CancelToken) { return fakeSleep(time, seconds); },
            [time = time] { return time->now; }, takenWait, QStringLiteral("insert.pasteboard"));
        verdict.keep(pasteboard, snapshot);
        verdict.keysGoOut(pasteboard, 42, false);
        verdict.keysSent();
    }

    void TearDown() override {
        verdict = PasteVerdict();
        waitUntil([this] { return time.use_count() == 1; }, "the background work to end");
    }

    // The program reads the clipboard `afterKeys` seconds after the keys;
    // `got` hears what it got.
    void readsAt(double afterKeys, QStringList *got) {
        time->planned.append(FakeTime::Step(
            afterKeys, [this, got] { got->append(pasteboard->readBy(42).value_or(QString())); }));
    }

    // The paste went to PRIMARY too, over the user's "old primary", as a
    // terminal that pastes it is given.
    std::shared_ptr<InMemoryPasteboard> keepPrimaryToo() {
        const auto primary = std::make_shared<InMemoryPasteboard>();
        primary->copyFromElsewhere(QStringLiteral("old primary"));
        const PasteboardSnapshot snapshot(primary->items());
        primary->copyFromElsewhere(QStringLiteral("你好"));
        verdict.keep(primary, snapshot, QStringLiteral("primary"));
        verdict.wrote(QStringLiteral("你好"));
        return primary;
    }

    // Both looks after the give-back have been made.
    // The last look has been made, and what it found done: its work goes
    // on after the sleep that brought it (who copied is asked off this
    // thread), for as long as a loaded machine takes.
    bool looksDone() {
        return waitUntil(
            [this] {
                return time->now >= PasteVerdict::giveBackLooks.back() &&
                       detachedTasksInFlight() == 0;
            },
            "the looks to end");
    }

    bool clipboardBack() {
        const bool back =
            waitUntil([this] { return pasteboard->string() == QStringLiteral("old"); },
                      "the user's clipboard to come back");
        time->runDue(takenWait);
        return back;
    }

    // The program's process, as the process table shows it at each moment
    // after the keys.
    using ProcessAt = std::function<std::optional<ProcessProgress>(double afterKeys)>;
    void processRuns(ProcessAt at) {
        verdict.giveBackOnceRunOn([time = time, at](qint32 processID) {
            EXPECT_EQ(processID, 42);
            return at(time->now);
        });
    }

    // When the user's clipboard came back: nothing waits after it (no
    // look again without a written text).
    std::optional<double> clipboardBackAt() {
        if (!clipboardBack())
            return std::nullopt;
        return time->now;
    }

    // What a road saw of its paste, told where.
    static PasteSighting seen(PasteSighting::Road road, QString where) {
        PasteSighting seen;
        seen.road = road;
        seen.where = std::move(where);
        return seen;
    }
    // A terminal that showed the whole paste at its cursor.
    static PasteSighting shownOnScreen() {
        PasteSighting shown =
            seen(PasteSighting::Road::terminal, PasteSighting::path(QStringLiteral("terminal")));
        shown.shown = PasteSighting::Shown::dictation;
        return shown;
    }
    // A terminal that took the paste and went quiet, its screen showing
    // nothing of it.
    static PasteSighting takenUnseen() {
        PasteSighting taken = seen(PasteSighting::Road::terminal,
                                   PasteSighting::path(QStringLiteral("terminal-taken-unseen")));
        taken.taken = PasteSighting::Taken::yesAndQuiet;
        return taken;
    }

    static constexpr double takenWait = 4.0;
    std::shared_ptr<InMemoryPasteboard> pasteboard = std::make_shared<InMemoryPasteboard>();
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    PasteVerdict verdict;
    // The programs on this desktop besides the one pasted into (42): a
    // clipboard manager, and an editor the user copies in.
    const testing::ProcessNamed klipper{QStringLiteral("klipper")};
    const testing::ProcessNamed mousepad{QStringLiteral("mousepad")};
    const qint32 manager = klipper.processIdentifier();
    const qint32 editor = mousepad.processIdentifier();
};

// A browser handles one paste in several requests: which forms there
// are, the text, and the text again a moment later, each within a short
// while of the last. The user's clipboard comes back once it has gone
// quiet, never in between, where its later reads would get it.
TEST_F(PasteVerdictTest, TheClipboardComesBackOnlyOnceTheTargetHasGoneQuiet) {
    QStringList got;
    pasteboard->askFormsBy(42);
    got.append(pasteboard->readBy(42).value_or(QString()));
    const double apart = PasteReceipt::quietAfterReads * 2 / 3;
    readsAt(apart, &got);
    readsAt(2 * apart, &got);
    PasteSighting verified =
        seen(PasteSighting::Road::field, PasteSighting::path(QStringLiteral("verified")));
    verified.shown = PasteSighting::Shown::dictation;
    EXPECT_EQ(verdict.conclude(verified), InsertionResult::pastedFromClipboard);
    EXPECT_EQ(logLines(QStringLiteral("insert.result")),
              QStringList{QStringLiteral("result=pastedFromClipboard | path=verified")});
    ASSERT_TRUE(clipboardBack());
    EXPECT_EQ(got, QStringList(3, QStringLiteral("你好")));
}

// A native window of a Wayland session: whoever reads the clipboard, a
// manager copying it or the target, cannot be named. A read is then no
// sign of the paste: where the field did not show the text, the user's
// clipboard comes back only after the whole wait, where before the
// manager's read gave it back while the target, held, had yet to paste.
TEST_F(PasteVerdictTest, AReadNobodyCanNameGivesTheClipboardBackOnlyAfterTheWholeWait) {
    for (const PasteSighting &sighting : {takenUnseen(), shownOnScreen()}) {
        const bool shown = sighting.shown == PasteSighting::Shown::dictation;
        SCOPED_TRACE(shown ? "shown" : "taken unseen");
        TearDown();
        time = std::make_shared<FakeTime>();
        SetUp();
        verdict.keysGoOut(pasteboard, std::nullopt, true);
        pasteboard->readBy(7); // a clipboard manager, at once
        QStringList got;
        readsAt(3.0, &got); // the target, held until then
        EXPECT_EQ(verdict.conclude(sighting), shown ? InsertionResult::pastedFromClipboard
                                                    : InsertionResult::pastedNeedsAttention);
        const std::optional<double> backAt = clipboardBackAt();
        ASSERT_TRUE(backAt);
        if (!shown) {
            EXPECT_GE(*backAt, takenWait);
            EXPECT_EQ(got, QStringList{QStringLiteral("你好")}) << "never the user's old clipboard";
        } else {
            EXPECT_LT(*backAt, 1.0) << "the field showed the text: nothing to wait for";
        }
    }
}

// The keys went out, then a direct write put the text in: the program may
// still handle the keys, late, and it pastes whatever the clipboard holds
// by then. The user's clipboard comes back only once it read ours.
TEST_F(PasteVerdictTest, ADirectWriteAfterTheKeysGivesTheClipboardBackOnceTheyWereHandled) {
    QStringList got;
    readsAt(1.0, &got);
    PasteSighting written =
        seen(PasteSighting::Road::field,
             PasteSighting::path(QStringLiteral("direct-after-unchanged-paste")));
    written.written = true;
    EXPECT_EQ(verdict.conclude(written), InsertionResult::insertedDirectly);
    ASSERT_TRUE(clipboardBack());
    EXPECT_EQ(got, QStringList{QStringLiteral("你好")}) << "never the user's old clipboard";
}

// A program stopped for most of a minute takes the paste after it was
// reported not taken: it is heard all the same, and the user's clipboard
// comes back then, without a look every twentieth of a second all that
// while.
TEST_F(PasteVerdictTest, APasteTakenLateInTheMinuteIsHeardWithoutLookingAllTheWhile) {
    QList<InsertionResult> corrected;
    verdict.correctLateTakes([&corrected](InsertionResult result) { corrected.append(result); });
    QStringList got;
    readsAt(45.0, &got);
    PasteSighting notTaken =
        seen(PasteSighting::Road::field, PasteSighting::reason(QStringLiteral("paste-not-taken")));
    notTaken.taken = PasteSighting::Taken::no;
    EXPECT_EQ(verdict.conclude(notTaken), InsertionResult::insertFailedCopiedToClipboard);
    ASSERT_TRUE(clipboardBack());
    EXPECT_EQ(got, QStringList{QStringLiteral("你好")});
    EXPECT_EQ(corrected, QList{InsertionResult::pastedNeedsAttention});
    EXPECT_LT(time->sleeps, 200);
}

// A terminal asks for the text twice in one paste (once to look at it,
// once to paste it), and is stopped in between: while it is held, it has
// not pasted yet, however quiet it is. The user's clipboard comes back
// only once it was let go and ran on after its last request; both
// requests get the dictation.
TEST_F(PasteVerdictTest, ATargetStoppedAfterItsRequestGetsTheDictationOnceLetGo) {
    QStringList got;
    readsAt(0.05, &got);
    readsAt(5.05, &got);
    processRuns([](double now) -> std::optional<ProcessProgress> {
        if (now < 5.0)
            return ProcessProgress{now >= 0.05, 10};
        return ProcessProgress{false, now < 5.1 ? 11 : 12};
    });
    EXPECT_EQ(verdict.conclude(takenUnseen()), InsertionResult::pastedNeedsAttention);
    const std::optional<double> backAt = clipboardBackAt();
    ASSERT_TRUE(backAt);
    EXPECT_GT(*backAt, 5.1) << "only once it went back to wait after its last request";
    EXPECT_EQ(got, QStringList(2, QStringLiteral("你好"))) << "never the user's old clipboard";
}

// Once the target asked for the text, how soon the user's clipboard comes
// back follows what its process does afterwards.
TEST_F(PasteVerdictTest, TheClipboardComesBackOnceTheTargetRanOnAfterItsRequest) {
    struct Case {
        QString what;
        ProcessAt process;
        double notBefore;
        double by;
        // How often it asks again after its first request; never at 0.
        double asksEvery = 0;
    };
    const double quiet = 0.05 + PasteReceipt::quietAfterReads;
    const double idle = 0.05 + PasteReceipt::runOnWithoutSign;
    const QList<Case> cases = {
        {QStringLiteral("went back to wait after handling it"),
         [](double now) {
             return ProcessProgress{false, now < 0.1 ? 10 : 11};
         },
         quiet, quiet + 0.1},
        {QStringLiteral("runs without a sign either way"),
         [](double) {
             return ProcessProgress{false, 10};
         },
         idle, idle + 0.1},
        {QStringLiteral("ended"), [](double) { return std::optional<ProcessProgress>(); }, quiet,
         quiet + 0.1},
        // A compositor that reads the clipboard on and on never goes quiet.
        {QStringLiteral("runs on and keeps asking"),
         [](double now) {
             return ProcessProgress{false, qint64(now * 100)};
         },
         takenWait, takenWait + 0.1, 0.2},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what.toStdString());
        time = std::make_shared<FakeTime>();
        SetUp();
        QStringList got;
        readsAt(0.05, &got);
        QStringList askedAgain;
        for (double at = 0.05 + each.asksEvery; each.asksEvery > 0 && at < 10.0;
             at += each.asksEvery)
            readsAt(at, &askedAgain);
        processRuns(each.process);
        EXPECT_EQ(verdict.conclude(takenUnseen()), InsertionResult::pastedNeedsAttention);
        const std::optional<double> backAt = clipboardBackAt();
        ASSERT_TRUE(backAt);
        EXPECT_GE(*backAt, each.notBefore);
        EXPECT_LE(*backAt, each.by);
        EXPECT_EQ(got, QStringList{QStringLiteral("你好")});
        TearDown();
    }
}

// A target held for good keeps the dictation on the clipboard, where it
// would paste it once let go, until the user copies something: that copy
// stays, and nothing waits on any more.
TEST_F(PasteVerdictTest, ATargetHeldForGoodKeepsTheDictationUntilTheUserCopies) {
    QStringList got;
    readsAt(0.05, &got);
    std::optional<QString> heldAt60;
    time->planned.append(FakeTime::Step(60.0, [&] { heldAt60 = pasteboard->string(); }));
    time->planned.append(FakeTime::Step(
        90.0, [this] { pasteboard->copyFromElsewhere(QStringLiteral("新复制的")); }));
    processRuns([](double now) { return ProcessProgress{now >= 0.05, 10}; });
    EXPECT_EQ(verdict.conclude(takenUnseen()), InsertionResult::pastedNeedsAttention);
    ASSERT_TRUE(waitUntil([this] { return time->now >= 90.0; }, "the user's copy"));
    verdict = PasteVerdict();
    EXPECT_TRUE(waitUntil([this] { return time.use_count() == 1; }, "the wait to end"));
    EXPECT_EQ(heldAt60, QStringLiteral("你好"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("新复制的"));
    EXPECT_LT(time->sleeps, 600) << "a held target is looked at seldom";
}

// A clipboard manager that keeps the clipboard and PRIMARY alike copies
// our text, written to both, from one onto the other a moment after the
// change: over a selection already given back, or over one before it
// went back. Each gets the user's own again; what the user copies
// meanwhile stays.
TEST_F(PasteVerdictTest, ASelectionAManagerCopiedTheDictationOverGetsTheUsersOwnAgain) {
    const auto primary = keepPrimaryToo();
    const auto copyDictationOnto = [this](std::shared_ptr<InMemoryPasteboard> selection) {
        return [selection, manager = manager] {
            selection->copyFromElsewhere(QStringLiteral("你好"), manager);
        };
    };
    time->planned = {{0.2, copyDictationOnto(pasteboard)}, {1.0, copyDictationOnto(primary)}};

    EXPECT_EQ(verdict.conclude(shownOnScreen()), InsertionResult::pastedFromClipboard);
    ASSERT_TRUE(looksDone());
    EXPECT_EQ(pasteboard->string(), QStringLiteral("old"));
    EXPECT_EQ(primary->string(), QStringLiteral("old primary"));
    EXPECT_EQ(logLines(QStringLiteral("insert.restore")),
              (QStringList{QStringLiteral("clipboard given back again | reason=copied-over"),
                           QStringLiteral("primary given back again | reason=copied-over")}));
}

// The next dictation of the same words, put on the clipboard by this
// program while the looks go on, or at once, before they began, is no
// manager's copy: it stays there for its own paste.
TEST_F(PasteVerdictTest, TheNextDictationOfTheSameWordsIsNoCopyToUndo) {
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "while the looks wait");
        if (atOnce) {
            TearDown();
            time = std::make_shared<FakeTime>();
            SetUp();
        }
        verdict.wrote(QStringLiteral("你好"));
        PasteVerdict next;
        const auto putNext = [this, &next] {
            next.putOn(pasteboard, PasteboardSnapshot(pasteboard->items()), QStringLiteral("你好"));
        };
        if (!atOnce)
            time->planned = {{0.2, putNext}};

        EXPECT_EQ(verdict.conclude(shownOnScreen()), InsertionResult::pastedFromClipboard);
        if (atOnce)
            putNext();
        ASSERT_TRUE(looksDone());
        EXPECT_EQ(pasteboard->string(), QStringLiteral("你好"));
        EXPECT_EQ(logLines(QStringLiteral("insert.restore")), QStringList());
    }
}

// A copy the user makes of the words just dictated, in another program or
// in the one pasted into, is the user's: no look after the give-back puts
// the old clipboard over it, and once the user copied, nothing more is
// put back over a manager's copy either, or the manager would carry it
// over the user's. A copy the program made through another of its
// clipboards is its own. Only a manager's copy of the dictation is undone.
TEST_F(PasteVerdictTest, OnlyAManagersCopyOfTheDictationIsUndoneAfterTheGiveBack) {
    const struct {
        const char *who;
        std::optional<qint32> copiedBy;
        bool undone;
    } cases[] = {
        {"the user, in another program", editor, false},
        {"the user, in the program pasted into", 42, false},
        {"a program nobody can name", std::nullopt, false},
        {"this program, through another of its clipboards", qint32(::getpid()), false},
        {"a clipboard manager", manager, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        TearDown();
        time = std::make_shared<FakeTime>();
        SetUp();
        const auto primary = keepPrimaryToo();
        time->planned = {
            {0.3, [&] { pasteboard->copyFromElsewhere(QStringLiteral("你好"), c.copiedBy); }},
            // A manager that keeps the two alike, late with the dictation.
            {1.0, [&] { primary->copyFromElsewhere(QStringLiteral("你好"), manager); }}};

        EXPECT_EQ(verdict.conclude(shownOnScreen()), InsertionResult::pastedFromClipboard);
        ASSERT_TRUE(looksDone());
        EXPECT_EQ(pasteboard->string(), c.undone ? QStringLiteral("old") : QStringLiteral("你好"));
        EXPECT_EQ(primary->string(),
                  c.undone ? QStringLiteral("old primary") : QStringLiteral("你好"));
    }
}

// Before the give-back, a manager's copy of our text (a program we cannot
// name that took a selection straight over from our write counts as one)
// goes back with the rest; once the user copied something new meanwhile,
// only what is still ours goes back.
TEST_F(PasteVerdictTest, ACopyOverTheDictationBeforeItWentBackIsUndoneUnlessTheUserCopied) {
    for (const bool userCopied : {false, true}) {
        for (const std::optional<qint32> copier :
             {std::optional<qint32>(manager), std::optional<qint32>()}) {
            SCOPED_TRACE(userCopied ? "the user copied" : "nothing else copied");
            SCOPED_TRACE(copier ? "by a manager" : "by a program nobody can name");
            TearDown();
            time = std::make_shared<FakeTime>();
            SetUp();
            const auto primary = keepPrimaryToo();
            primary->copyFromElsewhere(QStringLiteral("你好"), copier);
            if (userCopied)
                pasteboard->copyFromElsewhere(QStringLiteral("新复制的"), editor);

            EXPECT_EQ(verdict.conclude(shownOnScreen()), InsertionResult::pastedFromClipboard);
            ASSERT_TRUE(looksDone());
            EXPECT_EQ(pasteboard->string(),
                      userCopied ? QStringLiteral("新复制的") : QStringLiteral("old"));
            EXPECT_EQ(primary->string(),
                      userCopied ? QStringLiteral("你好") : QStringLiteral("old primary"));
        }
    }
}

// A manager that keeps the selections alike holds the one the terminal
// pastes from, with our text, by the time the keys go: the terminal reads
// it from the manager, and nothing of its take reaches us. The paste
// counts, unconfirmed; the manager's copy of the clipboard is no copy of
// the user's; both selections come back once the whole wait has passed,
// PRIMARY first.
TEST_F(PasteVerdictTest, ATakeFromAManagersCopyIsNotWaitedForAndItsCopyIsNoUsersCopy) {
    const auto primary = keepPrimaryToo();
    pasteboard->copyFromElsewhere(QStringLiteral("你好"), manager);
    primary->copyFromElsewhere(QStringLiteral("你好"), manager);
    runTask(verdict.learnCopies());
    verdict.keysGoOut(primary, 42, false);
    EXPECT_TRUE(verdict.servedByCopy());
    EXPECT_FALSE(verdict.tells());
    EXPECT_FALSE(verdict.clipboardChanged());
    QStringList got;
    time->planned = {{1.5, [&] { got.append(primary->string().value_or(QString())); }}};

    PasteSighting unseen =
        seen(PasteSighting::Road::terminal, PasteSighting::reason(QStringLiteral("unseen")));
    EXPECT_EQ(verdict.conclude(unseen), InsertionResult::pastedNeedsAttention);
    const std::optional<double> backAt = clipboardBackAt();
    ASSERT_TRUE(backAt);
    EXPECT_GE(*backAt, takenWait);
    EXPECT_TRUE(waitUntil([&] { return primary->string() == QStringLiteral("old primary"); },
                          "PRIMARY to come back"));
    EXPECT_EQ(got, QStringList{QStringLiteral("你好")}) << "never the user's own before the wait";
    EXPECT_EQ(logLines(QStringLiteral("insert.restore")).mid(2, 2),
              (QStringList{QStringLiteral("primary given back | reason=copied-over"),
                           QStringLiteral("clipboard given back | reason=copied-over")}));
}

// Only a landing whose clipboard could not be read before it loses the
// user's copy unannounced: a failure says the text is on the clipboard,
// and a copy that was read comes back.
TEST(LostClipboardNoticeTest, OnlyALandingOverAnUnreadableClipboardIsTold) {
    PasteboardSnapshot unread;
    unread.unreadable = true;
    const PasteboardSnapshot read;
    const struct {
        InsertionResult result;
        bool told;
    } cases[] = {
        {InsertionResult::insertedDirectly, true},
        {InsertionResult::pastedFromClipboard, true},
        {InsertionResult::pastedNeedsAttention, true},
        {InsertionResult::insertFailedCopiedToClipboard, false},
        {InsertionResult::insertFailedClipboardChanged, false},
        {InsertionResult::insertedPartlyCopiedToClipboard, false},
        {InsertionResult::copiedToClipboard, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lostClipboardNotice(unread, c.result).has_value(), c.told)
            << rawValue(c.result).toStdString();
        EXPECT_EQ(lostClipboardNotice(read, c.result), std::nullopt)
            << rawValue(c.result).toStdString();
    }
}

} // namespace
} // namespace tovalit
