#pragma once

#include "models/insertion_result.h"
#include "services/text_injection/paste_receipt.h"
#include "services/text_injection/paste_sighting.h"
#include "services/text_injection/pasteboard_snapshot.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace tovalit {

class Pasteboard;

// What the user is told of a paste that landed where the clipboard it was
// to give back could not be read before it (its owner never answered): the
// dictation stays there in place of the user's copy, which is gone, and a
// bare "已插入" would hide that. Nothing for any other outcome: a failure's
// text is meant to stay on the clipboard and says so.
std::optional<QString> lostClipboardNotice(const PasteboardSnapshot &before,
                                           InsertionResult result);

// What became of one paste, and of the user's clipboard with it: which
// program took the text, when what the user had on the clipboard goes
// back, and the result that is reported. Every road that pastes (a text
// field, a web page, a terminal, a window with no field) ends in one of
// its verdicts, so a result and the clipboard's return never disagree.
//
// Made empty; it holds the user's selections from keep() on, and the
// paste's receipt from keysGoOut() on. GUI thread.
class PasteVerdict {
public:
    // Whether the target shows a paste taken after its report, looked at
    // once it took it.
    using LateLook = std::function<QCoro::Task<bool>()>;
    // Hears the corrected result of a report that said the paste was not
    // taken, on the GUI thread.
    using LateReport = std::function<void(InsertionResult corrected)>;

    PasteVerdict() = default;
    // `takenWait`: how long after the keys a target may take the paste
    // before it counts as never taken. `logArea`: where the take is logged.
    PasteVerdict(Sleeper sleeper, MonotonicClock clock, double takenWait, QString logArea);

    // What the user had in `selection` before our write; its change count
    // is taken now, right after the write.
    void keep(std::shared_ptr<Pasteboard> selection, PasteboardSnapshot snapshot,
              QString name = QStringLiteral("clipboard"));
    // Puts `text` on `selection` over what the user had there
    // (`snapshot`), which is kept. Where the selection refuses it, the
    // user's goes back, on every selection kept so far: false.
    bool putOn(std::shared_ptr<Pasteboard> selection, PasteboardSnapshot snapshot,
               const QString &text, QString name = QStringLiteral("clipboard"));
    // The text written to the kept selections: one of them found holding
    // it again soon after it was given back gets the user's once more.
    void wrote(QString text) { m_written = std::move(text); }
    // Keeps the selections `ahead` kept, as they were when it wrote to
    // them: its text is this verdict's from now on.
    void takeOver(PasteVerdict ahead);
    // Puts `text` on the first selection kept in place of our earlier
    // text; false when the selection refused it.
    bool rewrite(const QString &text);
    // Whether the user copied something since our write: another program
    // found holding exactly our text (learnCopies()) made no copy of the
    // user's.
    bool clipboardChanged() const;
    // What the user had on the first selection kept, before our write.
    PasteboardSnapshot clipboardBefore() const;

    // Just before the keys go out: from now on reads of `from` by `target`
    // are the paste's (see PasteReceipt).
    void keysGoOut(std::shared_ptr<Pasteboard> from, std::optional<qint32> target, bool anyReader);
    void keysSent() { m_keysSent = true; }
    bool sentKeys() const { return m_keysSent; }
    const PasteReceipt &receipt() const { return m_receipt; }
    // Whether the clipboard sees the paste taken at all: not where another
    // program serves our text on the selection pasted from.
    bool tells() const { return m_receipt.tells() && !servedByCopy(); }
    // Looks at each kept selection changed since our write: one that
    // another program took over holding exactly our text (a clipboard
    // manager's copy) is no copy of the user's, and a paste from it never
    // reaches us.
    QCoro::Task<void> learnCopies();
    // Whether, as last learnt, another program serves our text on the
    // selection the keys paste from.
    bool servedByCopy() const;
    // Waits until the target took the paste, `takenWait` after the keys at
    // most, and logs what came of it.
    QCoro::Task<bool> taken() const;

    // Where the report said the paste was not taken and the target takes
    // it later all the same (a program stopped or busy for seconds), the
    // user's clipboard comes back then, and `report` hears what became of
    // it: `look` tells whether it was seen, and without one it counts as
    // pasted unseen.
    void correctLateTakes(LateReport report, LateLook look = {});
    // The target asks for the text more than once in one paste, and may be
    // stopped in between: the user's clipboard comes back only once its
    // process ran on after its last request (see
    // PasteReceipt::waitUntilRunOn()), as `progress` tells.
    void giveBackOnceRunOn(PasteReceipt::ProgressProbe progress);

    // Where the paste ends before its text went onto the clipboard, `text`
    // goes onto `clipboard` for the user.
    void textForUser(std::shared_ptr<Pasteboard> clipboard, QString text);
    // What the road saw of the paste comes to its result (decidePaste(),
    // with what the clipboard knows added): the user's clipboard goes back,
    // or the text stays, as it says, and the result line is logged.
    // Throws where the text for the user could not be put on the clipboard.
    InsertionResult conclude(PasteSighting seen) const;

    // The text was put on the selections ahead of a paste that never came
    // (the dictation was cancelled, or went in without one): decided as
    // any paste's (decidePaste() of a withdrawn course); nothing is
    // reported.
    void withdrawn() const;

    // What the user is to be told beside the result of the last verdict,
    // where its message would hide it (see lostClipboardNotice()); shared
    // by every copy of this verdict, and read once the road has ended.
    using Told = std::shared_ptr<const std::optional<QString>>;
    Told told() const { return m_told; }

    // Where the clipboard does not tell when the target read it, the
    // user's comes back that long after the paste.
    static constexpr double restoreDelay = 0.32;
    // How long after the keys a take still corrects the report: a program
    // the user stopped, or one that answers nothing for a while.
    static constexpr double lateTakeWait = 60.0;
    // How often a late take is looked for: often while a program held for
    // a moment may take it, then seldom for the rest of the wait.
    static constexpr double lateLookInterval = 0.05;
    static constexpr double lateLookQuickFor = 3.0;
    static constexpr double lateLookSlowInterval = 0.5;
    // When, after the selections went back, they are looked at again for
    // our text a clipboard manager copied over them.
    static constexpr std::array<double, 2> giveBackLooks = {0.5, 2.0};
    // Puts a text of this program's on `selection` (a dictation, a copy the
    // user asked for): an earlier paste's look again leaves it there,
    // whatever words it holds. False when the selection would not take it.
    static bool putText(Pasteboard &selection, const QString &text);

    // A selection of the user's, as it was before our write.
    struct Kept {
        std::shared_ptr<Pasteboard> selection;
        PasteboardSnapshot snapshot;
        // Its change count right after our write.
        qint64 changeCount = 0;
        QString name;
        // How many texts this program had put on it by then.
        quint64 oursAt = 0;
        // The change count at which another program was found holding
        // exactly our text on it.
        std::optional<qint64> copiedAt;
    };

private:
    using Return = PasteOutcome::Clipboard;
    PasteOutcome decide(PasteSighting seen) const;
    std::optional<InsertionResult> apply(const PasteOutcome &outcome) const;
    void giveBack(Return when) const;
    void putForUser() const;
    void listenForLateTake() const;
    // Hears a take after the report, on a copy of the verdict that
    // outlives the road.
    static QCoro::Task<void> hearLateTake(PasteVerdict verdict);
    // Where the result lands the text over a clipboard of the user's that
    // could not be read, the user hears that it is gone.
    void tell(InsertionResult result) const;

    Sleeper m_sleeper;
    MonotonicClock m_clock;
    double m_takenWait = 0;
    QString m_logArea;
    QList<Kept> m_kept;
    QString m_written;
    std::shared_ptr<Pasteboard> m_clipboardForUser;
    QString m_textForUser;
    PasteReceipt m_receipt;
    // The selection the keys paste from.
    std::shared_ptr<Pasteboard> m_pastedFrom;
    bool m_keysSent = false;
    LateReport m_lateReport;
    LateLook m_lateLook;
    PasteReceipt::ProgressProbe m_progress;
    std::shared_ptr<std::optional<QString>> m_told = std::make_shared<std::optional<QString>>();
};

} // namespace tovalit
