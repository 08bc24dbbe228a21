#include "services/text_injection/paste_verdict.h"

#include "platform/pasteboard.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "support/spawn.h"

#include <QHash>

#include <mutex>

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

// A clipboard manager that keeps the two selections alike copies one onto
// the other some time after it changed: our text, written to both, may be
// copied over a selection already given back. Looked at twice, and each
// selection that holds our text again gets the user's once more; anything
// else written meanwhile is somebody's to keep.
QCoro::Task<void> lookAgainAfterGivingBack(QList<Selection> selections, QList<qint64> lookedFrom,
                                           QList<quint64> oursFrom, QString written,
                                           Sleeper sleeper) {
    double waited = 0;
    for (const double look : PasteVerdict::giveBackLooks) {
        co_await sleeper(look - waited, CancelToken());
        waited = look;
        for (qsizetype index = 0; index < selections.size(); ++index) {
            const Selection &selection = selections.at(index);
            if (selection.selection->changeCount() == lookedFrom.at(index))
                continue;
            if (TextsPutOn::soFar(selection.selection.get()) != oursFrom.at(index))
                continue;
            const qint64 changedTo = selection.selection->changeCount();
            const QList<PasteboardItem> items = co_await selection.selection->pasteboardItems();
            lookedFrom[index] = changedTo;
            if (!holdsText(items, written))
                continue;
            TovalitDebugLogger::log(QStringLiteral("insert.restore"),
                                    selection.name +
                                        QStringLiteral(" given back again | reason=copied-over"));
            selection.snapshot.writeBack(selection.selection, selection.name);
            lookedFrom[index] = selection.selection->changeCount();
        }
    }
}

// The clipboard last: a manager that copies whichever selection changed
// last onto the other then copies the user's clipboard, not the selection
// that went back before it.
void writeBack(const QList<Selection> &selections, const QString &written, Sleeper sleeper) {
    // A selection changed since our write is looked at from that write on:
    // a manager's copy of our text onto it is no copy of the user's.
    QList<qint64> lookedFrom;
    for (const Selection &selection : selections)
        lookedFrom.append(selection.changeCount);
    for (qsizetype index = selections.size() - 1; index >= 0; --index) {
        const Selection &selection = selections.at(index);
        if (selection.selection->changeCount() != selection.changeCount) {
            TovalitDebugLogger::log(QStringLiteral("insert.restore"),
                                    selection.name +
                                        QStringLiteral(" kept | reason=changed-since"));
            continue;
        }
        selection.snapshot.writeBack(selection.selection, selection.name);
        lookedFrom[index] = selection.selection->changeCount();
    }
    if (written.isEmpty() || !sleeper)
        return;
    // Counted now: the looks begin only once the event loop comes round,
    // and a text of ours put on a selection before then (the next
    // dictation's, perhaps of the same words) is no copy to undo.
    QList<quint64> oursFrom;
    for (const Selection &selection : selections)
        oursFrom.append(TextsPutOn::soFar(selection.selection.get()));
    spawn(
        nullptr,
        [selections, lookedFrom, oursFrom, written, sleeper] {
            return lookAgainAfterGivingBack(selections, lookedFrom, oursFrom, written, sleeper);
        },
        QStringLiteral("pasteboard look again"));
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

QCoro::Task<void> writeBackOnceTaken(QList<Selection> selections, QString written,
                                     PasteReceipt receipt, double takenWait, Sleeper sleeper,
                                     PasteReceipt::ProgressProbe progress) {
    // Put back before the target read it, the user's own clipboard is
    // what it would paste.
    if (receipt.tells())
        co_await waitForTarget(selections, receipt, takenWait, sleeper, progress);
    else
        co_await sleeper(PasteVerdict::restoreDelay, CancelToken());
    writeBack(selections, written, sleeper);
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
    m_kept.append(Kept{std::move(selection), std::move(snapshot), changeCount, std::move(name)});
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
    if (written)
        m_written = text;
    return written;
}

bool PasteVerdict::clipboardChanged() const {
    return !m_kept.isEmpty() &&
           m_kept.first().selection->changeCount() != m_kept.first().changeCount;
}

PasteboardSnapshot PasteVerdict::clipboardBefore() const {
    return m_kept.isEmpty() ? PasteboardSnapshot() : m_kept.first().snapshot;
}

void PasteVerdict::keysGoOut(std::shared_ptr<Pasteboard> from, std::optional<qint32> target,
                             bool anyReader) {
    m_receipt = PasteReceipt(std::move(from), target, anyReader, m_clock);
}

QCoro::Task<bool> PasteVerdict::taken() const {
    const bool taken = co_await m_receipt.waitUntilTaken(m_takenWait, m_sleeper);
    logTaken(m_logArea, taken, m_receipt.sinceKeys());
    co_return taken;
}

void PasteVerdict::giveBack(GiveBack when) const {
    const QList<Selection> &selections = m_kept;
    if (selections.isEmpty())
        return;
    if (when == GiveBack::giveBackNow) {
        writeBack(selections, m_written, m_sleeper);
        return;
    }
    if (when == GiveBack::giveBackAfterTheWholeWait) {
        spawn(
            nullptr,
            [selections, written = m_written, left = m_takenWait - m_receipt.sinceKeys(),
             sleeper = m_sleeper]() -> QCoro::Task<void> {
                if (left > 0)
                    co_await sleeper(left, CancelToken());
                writeBack(selections, written, sleeper);
            },
            QStringLiteral("pasteboard restore"));
        return;
    }
    // On the application object, not the road's: the user's clipboard
    // comes back even when the insertion is gone by then.
    spawn(
        nullptr,
        [selections, written = m_written, receipt = m_receipt, takenWait = m_takenWait,
         sleeper = m_sleeper, progress = m_progress] {
            return writeBackOnceTaken(selections, written, receipt, takenWait, sleeper, progress);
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
    seen.readerUnnamed = m_receipt.readerUnknown();
    seen.runOnWatched = static_cast<bool>(m_progress);
    seen.userCopied = seen.userCopied || clipboardChanged();
    return decidePaste(seen);
}

std::optional<InsertionResult> PasteVerdict::apply(const PasteOutcome &outcome) const {
    switch (outcome.clipboard) {
    case GiveBack::giveBackOnceTaken:
    case GiveBack::giveBackNow:
    case GiveBack::giveBackAfterTheWholeWait:
        giveBack(outcome.clipboard);
        break;
    case GiveBack::keepText:
        break;
    case GiveBack::keepTextAndHearLateTake:
        listenForLateTake();
        break;
    case GiveBack::putTextForUser:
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
