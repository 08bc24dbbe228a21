#include "services/text_injection/paste_verdict.h"

#include "platform/pasteboard.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/clipboard_managers.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "support/run_in_background.h"
#include "support/spawn.h"

#include <QHash>

#include <mutex>
#include <unistd.h>

namespace tovalit {

namespace {

// How many texts this program has put on each selection. A look again
// after a give-back ends where one of ours came after it (the next
// dictation's, perhaps of the same words): that is no manager's copy.
class TextsPutOn {
public:
    static quint64 soFar(const Pasteboard *selection) {
        const std::lock_guard lock(mutex());
        return counts().value(selection);
    }
    // Puts `text` on `selection`, counted whether or not it was taken.
    static bool put(Pasteboard &selection, const QString &text) {
        PasteboardItem item;
        item.setString(text);
        selection.clearContents();
        const bool written = selection.writeObjects({item});
        const std::lock_guard lock(mutex());
        ++counts()[&selection];
        return written;
    }

private:
    static std::mutex &mutex() {
        static std::mutex shared;
        return shared;
    }
    static QHash<const Pasteboard *, quint64> &counts() {
        static QHash<const Pasteboard *, quint64> shared;
        return shared;
    }
};

void logResult(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.result"), message);
}

void logTaken(const QString &area, bool taken, double afterKeys) {
    TovalitDebugLogger::log(area, (taken ? QStringLiteral("paste taken | afterKeys=")
                                         : QStringLiteral("paste not taken | afterKeys=")) +
                                      QString::number(afterKeys, 'f', 2));
}

using Selection = PasteVerdict::Kept;

bool holdsText(const QList<PasteboardItem> &items, const QString &text) {
    if (items.size() != 1)
        return false;
    const std::optional<QByteArray> data = items.first().data(Pasteboard::stringType);
    return data && QString::fromUtf8(*data) == text;
}

// What the user's selections go back by, and the looks after it.
struct GiveBack {
    QList<Selection> selections;
    // Our text on them; nothing is looked at again without it.
    QString written;
    Sleeper sleeper;
    // The process pasted into: the one program a user copies the dictated
    // words from a moment after they landed.
    std::optional<qint32> target;
};

// What became of a kept selection that changed since a count of it.
enum class Change {
    // Written by this program since (the next dictation, perhaps of the
    // same words).
    ours,
    // A clipboard manager's copy of our text: what the user had goes back
    // over it.
    managersCopy,
    // Something else a manager put there (a copy of what was given back).
    managersOther,
    // A copy the user made in another program, or one that cannot be told
    // from it.
    usersCopy,
};

struct Looked {
    Change change = Change::usersCopy;
    // Whether it holds exactly our text, whoever put it there.
    bool holdsWritten = false;
    // Its change count when it was read.
    qint64 changeCount = 0;
};

QCoro::Task<QString> programOf(qint32 process) {
    // /proc is read off the GUI thread: a loaded machine answers slowly.
    return runInBackground<QString>([process] { return executableOfProcess(process); });
}

// A selection that changed since `since` (its count then), told apart by
// who holds it now and what it holds. A manager is known by its program;
// `takenOverOnce` also counts as a manager's copy our text taken over
// straight from our write by a program other than the target (a manager
// of a name we do not know; a user copying the words would have to copy
// them in the target).
QCoro::Task<Looked> lookAt(Selection selection, qint64 since, GiveBack by, bool takenOverOnce) {
    Pasteboard &board = *selection.selection;
    Looked looked;
    looked.changeCount = board.changeCount();
    const std::optional<qint32> owner = board.ownerProcess();
    if (owner == qint32(::getpid()) || TextsPutOn::soFar(&board) != selection.oursAt) {
        looked.change = Change::ours;
        co_return looked;
    }
    const QList<PasteboardItem> items = co_await board.pasteboardItems();
    looked.holdsWritten = !by.written.isEmpty() && holdsText(items, by.written);
    QString program;
    if (owner)
        program = co_await programOf(*owner);
    const bool manager = isClipboardManager(program);
    if (!looked.holdsWritten)
        looked.change = manager ? Change::managersOther : Change::usersCopy;
    else if (manager)
        looked.change = Change::managersCopy;
    else if (takenOverOnce && looked.changeCount == since + 1 &&
             !(owner && by.target && *owner == *by.target))
        looked.change = Change::managersCopy;
    else
        looked.change = Change::usersCopy;
    co_return looked;
}

void logRestore(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.restore"), message);
}

// A clipboard manager that keeps the two selections alike copies one onto
// the other some time after it changed: our text, written to both, may be
// copied over a selection already given back. Looked at twice, and each
// selection a manager filled with our text again gets the user's once
// more. Anything else written meanwhile is somebody's to keep; once the
// user copied anything, nothing more is put back, or a manager would carry
// it over the user's copy.
QCoro::Task<void> lookAgainAfterGivingBack(GiveBack by, QList<qint64> lookedFrom) {
    double waited = 0;
    // Once our next write answers for the selections, or the user copied,
    // the looks go on to their end putting nothing back.
    bool ended = false;
    for (const double look : PasteVerdict::giveBackLooks) {
        co_await by.sleeper(look - waited, CancelToken());
        waited = look;
        for (qsizetype index = 0; !ended && index < by.selections.size(); ++index) {
            const Selection &selection = by.selections.at(index);
            if (selection.selection->changeCount() == lookedFrom.at(index))
                continue;
            const Looked looked = co_await lookAt(selection, lookedFrom.at(index), by, false);
            lookedFrom[index] = looked.changeCount;
            ended = looked.change == Change::ours || looked.change == Change::usersCopy;
            if (looked.change == Change::usersCopy)
                logRestore(selection.name + QStringLiteral(" kept | reason=copied-since"));
            if (looked.change != Change::managersCopy)
                continue;
            logRestore(selection.name + QStringLiteral(" given back again | reason=copied-over"));
            selection.snapshot.writeBack(selection.selection, selection.name);
            lookedFrom[index] = selection.selection->changeCount();
        }
    }
}

// The clipboard last: a manager that copies whichever selection changed
// last onto the other then copies the user's clipboard, not the selection
// that went back before it. `changes`: what became of each selection that
// changed since our write, nothing for one that did not.
void putBack(const GiveBack &by, const QList<std::optional<Change>> &changes) {
    const bool usersCopy = changes.contains(std::optional(Change::usersCopy));
    // A selection changed since our write is looked at from that write on:
    // a manager's copy of our text onto it is no copy of the user's.
    QList<qint64> lookedFrom;
    for (const Selection &selection : by.selections)
        lookedFrom.append(selection.changeCount);
    for (qsizetype index = by.selections.size() - 1; index >= 0; --index) {
        const Selection &selection = by.selections.at(index);
        const std::optional<Change> change = changes.at(index);
        if (change && (*change != Change::managersCopy || usersCopy)) {
            logRestore(selection.name + QStringLiteral(" kept | reason=changed-since"));
            continue;
        }
        if (change)
            logRestore(selection.name + QStringLiteral(" given back | reason=copied-over"));
        selection.snapshot.writeBack(selection.selection, selection.name);
        lookedFrom[index] = selection.selection->changeCount();
    }
    if (by.written.isEmpty() || !by.sleeper)
        return;
    spawn(
        nullptr, [by, lookedFrom] { return lookAgainAfterGivingBack(by, lookedFrom); },
        QStringLiteral("pasteboard look again"));
}

QCoro::Task<void> putBackOverCopies(GiveBack by) {
    QList<std::optional<Change>> changes;
    for (const Selection &selection : std::as_const(by.selections)) {
        if (selection.selection->changeCount() == selection.changeCount) {
            changes.append(std::nullopt);
            continue;
        }
        const Looked looked = co_await lookAt(selection, selection.changeCount, by, true);
        changes.append(looked.change);
    }
    putBack(by, changes);
}

// The user's selections go back: at once where none changed since our
// write, or once those that did are told apart.
void writeBack(const GiveBack &by) {
    for (const Selection &selection : by.selections) {
        if (selection.selection->changeCount() != selection.changeCount) {
            spawn(
                nullptr, [by] { return putBackOverCopies(by); },
                QStringLiteral("pasteboard restore"));
            return;
        }
    }
    putBack(by, QList<std::optional<Change>>(by.selections.size()));
}

// Whether one of the selections still holds our write: the target may
// still paste it from there.
bool stillHolds(const QList<Selection> &selections) {
    for (const Selection &selection : selections) {
        if (selection.selection->changeCount() == selection.changeCount)
            return true;
    }
    return false;
}

// Until the target took the paste and has done with it, at most `limit`
// seconds after the keys unless it took it and is held.
QCoro::Task<void> waitForTarget(QList<Selection> selections, PasteReceipt receipt, double limit,
                                Sleeper sleeper, PasteReceipt::ProgressProbe progress) {
    if (!progress) {
        co_await receipt.waitUntilTaken(limit, sleeper);
        co_return;
    }
    const std::function<bool()> stillWanted = [selections] { return stillHolds(selections); };
    QCoro::Task<bool> waiting = receipt.waitUntilRunOn(limit, sleeper, progress, stillWanted);
    co_await std::move(waiting);
}

QCoro::Task<void> writeBackOnceTaken(GiveBack by, PasteReceipt receipt, double takenWait,
                                     PasteReceipt::ProgressProbe progress) {
    // Put back before the target read it, the user's own clipboard is
    // what it would paste.
    if (receipt.tells())
        co_await waitForTarget(by.selections, receipt, takenWait, by.sleeper, progress);
    else
        co_await by.sleeper(PasteVerdict::restoreDelay, CancelToken());
    writeBack(by);
}

void logLate(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.late"), message);
}

// Whether the target takes the paste after its report, and has done with
// it since.
QCoro::Task<bool> takenLate(QList<Selection> selections, PasteReceipt receipt, Sleeper sleeper,
                            PasteReceipt::ProgressProbe progress) {
    // Looked at, not told: the session clipboard of a Wayland desktop
    // counts the reads of our offer on a thread of its own and tells
    // nobody, and the user's copy and the end of the wait, which end the
    // listening as well, are looked at anyway. A program this late takes
    // no harm from being heard half a second later.
    const Selection &ours = selections.first();
    const double listenedFrom = receipt.sinceKeys();
    for (;;) {
        // Our text went from the clipboard (the user copied, or the next
        // dictation came): nobody can take this paste any more.
        if (ours.selection->changeCount() != ours.changeCount) {
            logLate(QStringLiteral("listen ended | reason=clipboard-changed"));
            co_return false;
        }
        const bool taken = co_await receipt.taken();
        if (taken)
            break;
        if (receipt.sinceKeys() >= PasteVerdict::lateTakeWait) {
            logLate(QStringLiteral("listen ended | reason=never-taken"));
            co_return false;
        }
        const double interval = receipt.sinceKeys() - listenedFrom < PasteVerdict::lateLookQuickFor
                                    ? PasteVerdict::lateLookInterval
                                    : PasteVerdict::lateLookSlowInterval;
        co_await sleeper(interval, CancelToken());
    }
    // The target asks more than once in one paste: it has done with it
    // once it has gone quiet, or ran on where that can be told.
    co_await waitForTarget(selections, receipt, receipt.sinceKeys() + 2.0, sleeper, progress);
    logLate(QStringLiteral("paste taken | afterKeys=") +
            QString::number(receipt.sinceKeys(), 'f', 2));
    co_return true;
}

} // namespace

std::optional<QString> lostClipboardNotice(const PasteboardSnapshot &before,
                                           InsertionResult result) {
    const bool landed = result == InsertionResult::insertedDirectly ||
                        result == InsertionResult::pastedFromClipboard ||
                        result == InsertionResult::pastedNeedsAttention;
    if (!before.unreadable || !landed)
        return std::nullopt;
    return QStringLiteral("剪贴板原内容未能保存（复制它的程序没有响应），剪贴板上现为本次文本");
}

PasteVerdict::PasteVerdict(Sleeper sleeper, MonotonicClock clock, double takenWait, QString logArea)
    : m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock))
    , m_takenWait(takenWait)
    , m_logArea(std::move(logArea)) {}

void PasteVerdict::keep(std::shared_ptr<Pasteboard> selection, PasteboardSnapshot snapshot,
                        QString name) {
    const qint64 changeCount = selection->changeCount();
    const quint64 oursAt = TextsPutOn::soFar(selection.get());
    m_kept.append(
        Kept{std::move(selection), std::move(snapshot), changeCount, std::move(name), oursAt, {}});
}

void PasteVerdict::takeOver(PasteVerdict ahead) {
    m_kept.append(std::move(ahead.m_kept));
    if (m_written.isEmpty())
        m_written = std::move(ahead.m_written);
}

bool PasteVerdict::putText(Pasteboard &selection, const QString &text) {
    return TextsPutOn::put(selection, text);
}

bool PasteVerdict::rewrite(const QString &text) {
    if (m_kept.isEmpty())
        return false;
    Kept &first = m_kept.first();
    const bool written = TextsPutOn::put(*first.selection, text);
    // Whatever it holds now was put there by us, not by the user.
    first.changeCount = first.selection->changeCount();
    first.oursAt = TextsPutOn::soFar(first.selection.get());
    first.copiedAt.reset();
    if (written)
        m_written = text;
    return written;
}

bool PasteVerdict::clipboardChanged() const {
    if (m_kept.isEmpty())
        return false;
    const Kept &first = m_kept.first();
    const qint64 now = first.selection->changeCount();
    return now != first.changeCount && first.copiedAt != now;
}

QCoro::Task<void> PasteVerdict::learnCopies() {
    const GiveBack by{m_kept, m_written, m_sleeper, m_receipt.target()};
    for (qsizetype index = 0; index < by.selections.size(); ++index) {
        const Kept &kept = by.selections.at(index);
        const qint64 now = kept.selection->changeCount();
        if (kept.copiedAt == now)
            continue;
        // Taken over before our count of it, or since.
        const std::optional<qint32> owner = kept.selection->ownerProcess();
        if (now == kept.changeCount && (!owner || *owner == qint32(::getpid())))
            continue;
        const Looked looked = co_await lookAt(kept, kept.changeCount, by, true);
        // What the user is told and what the keys paste go by what the
        // selection holds, whoever put it there.
        if (looked.change != Change::ours && looked.holdsWritten && index < m_kept.size() &&
            m_kept.at(index).selection == kept.selection) {
            m_kept[index].copiedAt = looked.changeCount;
            logRestore(kept.name +
                       QStringLiteral(" holds a copy of the text | by=another-program"));
        }
    }
}

bool PasteVerdict::servedByCopy() const {
    for (const Kept &kept : m_kept) {
        if (m_pastedFrom && kept.selection == m_pastedFrom && kept.copiedAt &&
            *kept.copiedAt == kept.selection->changeCount())
            return true;
    }
    return false;
}

PasteboardSnapshot PasteVerdict::clipboardBefore() const {
    return m_kept.isEmpty() ? PasteboardSnapshot() : m_kept.first().snapshot;
}

void PasteVerdict::keysGoOut(std::shared_ptr<Pasteboard> from, std::optional<qint32> target,
                             bool anyReader) {
    m_pastedFrom = from;
    m_receipt = PasteReceipt(std::move(from), target, anyReader, m_clock);
}

QCoro::Task<bool> PasteVerdict::taken() const {
    const bool taken = co_await m_receipt.waitUntilTaken(m_takenWait, m_sleeper);
    logTaken(m_logArea, taken, m_receipt.sinceKeys());
    co_return taken;
}

void PasteVerdict::giveBack(Return when) const {
    if (m_kept.isEmpty())
        return;
    const GiveBack by{m_kept, m_written, m_sleeper, m_receipt.target()};
    if (when == Return::giveBackNow) {
        writeBack(by);
        return;
    }
    if (when == Return::giveBackAfterTheWholeWait) {
        spawn(
            nullptr,
            [by, left = m_takenWait - m_receipt.sinceKeys()]() -> QCoro::Task<void> {
                if (left > 0)
                    co_await by.sleeper(left, CancelToken());
                writeBack(by);
            },
            QStringLiteral("pasteboard restore"));
        return;
    }
    // On the application object, not the road's: the user's clipboard
    // comes back even when the insertion is gone by then.
    spawn(
        nullptr,
        [by, receipt = m_receipt, takenWait = m_takenWait, progress = m_progress] {
            return writeBackOnceTaken(by, receipt, takenWait, progress);
        },
        QStringLiteral("pasteboard restore"));
}

void PasteVerdict::tell(InsertionResult result) const {
    for (const Kept &kept : m_kept) {
        if (kept.name == QStringLiteral("clipboard"))
            *m_told = lostClipboardNotice(kept.snapshot, result);
    }
}

void PasteVerdict::textForUser(std::shared_ptr<Pasteboard> clipboard, QString text) {
    m_clipboardForUser = std::move(clipboard);
    m_textForUser = std::move(text);
}

InsertionResult PasteVerdict::conclude(PasteSighting seen) const {
    // Only a withdrawn paste, which no road concludes, goes unreported.
    return apply(decide(std::move(seen))).value();
}

PasteOutcome PasteVerdict::decide(PasteSighting seen) const {
    seen.keysSent = m_keysSent;
    seen.clipboardTells = tells();
    seen.servedByCopy = servedByCopy();
    seen.readerUnnamed = m_receipt.readerUnknown();
    seen.runOnWatched = static_cast<bool>(m_progress);
    seen.userCopied = seen.userCopied || clipboardChanged();
    return decidePaste(seen);
}

std::optional<InsertionResult> PasteVerdict::apply(const PasteOutcome &outcome) const {
    switch (outcome.clipboard) {
    case Return::giveBackOnceTaken:
    case Return::giveBackNow:
    case Return::giveBackAfterTheWholeWait:
        giveBack(outcome.clipboard);
        break;
    case Return::keepText:
        break;
    case Return::keepTextAndHearLateTake:
        listenForLateTake();
        break;
    case Return::putTextForUser:
        putForUser();
        break;
    }
    if (outcome.result) {
        tell(*outcome.result);
        logResult(outcome.line);
    }
    return outcome.result;
}

void PasteVerdict::putForUser() const {
    if (!m_clipboardForUser || !TextsPutOn::put(*m_clipboardForUser, m_textForUser))
        throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::pasteboardWriteFailed);
}

bool PasteVerdict::putOn(std::shared_ptr<Pasteboard> selection, PasteboardSnapshot snapshot,
                         const QString &text, QString name) {
    if (TextsPutOn::put(*selection, text)) {
        keep(std::move(selection), std::move(snapshot), std::move(name));
        return true;
    }
    snapshot.writeBack(selection, name);
    for (const Kept &kept : std::as_const(m_kept))
        kept.snapshot.writeBack(kept.selection, kept.name);
    m_kept.clear();
    return false;
}

void PasteVerdict::correctLateTakes(LateReport report, LateLook look) {
    m_lateReport = std::move(report);
    m_lateLook = std::move(look);
}

void PasteVerdict::giveBackOnceRunOn(PasteReceipt::ProgressProbe progress) {
    m_progress = std::move(progress);
}

void PasteVerdict::listenForLateTake() const {
    if (!m_lateReport || !tells() || m_kept.isEmpty())
        return;
    // On the application object: the report is corrected even when the
    // insertion is gone by then.
    spawn(
        nullptr, [verdict = *this] { return hearLateTake(verdict); }, QStringLiteral("late paste"));
}

QCoro::Task<void> PasteVerdict::hearLateTake(PasteVerdict verdict) {
    const bool taken = co_await takenLate(verdict.m_kept, verdict.m_receipt, verdict.m_sleeper,
                                          verdict.m_progress);
    if (!taken)
        co_return;
    PasteSighting seen;
    seen.course = PasteSighting::Course::takenLate;
    seen.where = PasteSighting::path(QStringLiteral("late-take"));
    if (verdict.m_lateLook) {
        const bool shown = co_await verdict.m_lateLook();
        if (shown)
            seen.shown = PasteSighting::Shown::dictation;
    }
    verdict.m_lateReport(verdict.conclude(seen));
}

void PasteVerdict::withdrawn() const {
    PasteSighting seen;
    seen.course = PasteSighting::Course::withdrawn;
    apply(decide(seen));
}

} // namespace tovalit
