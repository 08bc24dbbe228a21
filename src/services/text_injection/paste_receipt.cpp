#include "services/text_injection/paste_receipt.h"

#include "platform/pasteboard.h"
#include "support/run_in_background.h"

#include <QFileInfo>

#include <unistd.h>

namespace tovalit {

namespace {

QString executableOf(qint32 process) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(process)).symLinkTarget();
}

// Whether a process has run on since the last request: looked at once
// running, then seen to have gone back to wait at a later look, or running
// at every look for long enough. A stop starts the watch afresh: a process
// stopped and let go between two looks has gone back to wait, too, with
// nothing handled yet.
class RunOnWatch {
public:
    bool ranOn(const ProcessProgress &seen, double at) {
        if (seen.stopped) {
            *this = RunOnWatch();
            return false;
        }
        if (!m_runningFrom) {
            m_runningFrom = at;
            m_waits = seen.waits;
            return false;
        }
        // Seen at an earlier look, not this one: a request it sent just
        // before it went back to wait reaches us on the event loop, which
        // runs in between.
        const bool waitedBefore = m_waited;
        m_waited = m_waited || seen.waits > m_waits;
        return waitedBefore || at - *m_runningFrom >= PasteReceipt::runOnWithoutSign;
    }

private:
    std::optional<double> m_runningFrom;
    qint64 m_waits = 0;
    bool m_waited = false;
};

QCoro::Task<std::optional<ProcessProgress>> progressOf(PasteReceipt::ProgressProbe probe,
                                                       qint32 process) {
    // Off the GUI thread, as every look at the process table.
    return runInBackground<std::optional<ProcessProgress>>(
        [probe, process] { return probe(process); });
}

} // namespace

PasteReceipt::PasteReceipt(std::shared_ptr<Pasteboard> pasteboard, std::optional<qint32> target,
                           bool anyReader, MonotonicClock clock)
    : m_pasteboard(std::move(pasteboard))
    , m_target(target)
    , m_anyReader(anyReader)
    , m_clock(std::move(clock))
    , m_keysAt(m_clock())
    , m_programs(std::make_shared<QHash<qint32, QString>>()) {
    if (m_pasteboard && m_pasteboard->seesReads())
        m_readsBefore = m_pasteboard->readsOfLastWrite().size();
}

double PasteReceipt::sinceKeys() const {
    return m_clock ? m_clock() - m_keysAt : 0;
}

bool PasteReceipt::tells() const {
    return m_pasteboard && m_pasteboard->seesReads();
}

bool PasteReceipt::fromTarget(const std::optional<qint32> &reader) const {
    // Our own windows never paste a dictation.
    if (reader == qint32(::getpid()))
        return false;
    if (m_anyReader || !reader)
        return true;
    // The X server names the process of every client on this machine, the
    // focused window's too: where that stays unknown, a program it names
    // (a clipboard manager copying each new clipboard) is another one.
    if (!m_target)
        return false;
    // One program may read the clipboard from another of its processes
    // than the one its window or accessibility answers from: the same
    // executable counts as the same program. A clipboard manager is
    // another program.
    if (*reader == *m_target)
        return true;
    const QString readerProgram = m_programs->value(*reader);
    return !readerProgram.isEmpty() && readerProgram == m_programs->value(*m_target);
}

QCoro::Task<void> PasteReceipt::learnReaders() const {
    if (!tells() || !m_target || m_anyReader)
        co_return;
    const std::shared_ptr<QHash<qint32, QString>> programs = m_programs;
    QList<qint32> unnamed;
    const QList<PasteboardRead> reads = m_pasteboard->readsOfLastWrite();
    for (qsizetype index = m_readsBefore; index < reads.size(); ++index) {
        const std::optional<qint32> reader = reads[index].processIdentifier;
        if (reader && *reader != *m_target && *reader != qint32(::getpid()) &&
            !programs->contains(*reader) && !unnamed.contains(*reader))
            unnamed.append(*reader);
    }
    if (unnamed.isEmpty())
        co_return;
    if (!programs->contains(*m_target))
        unnamed.append(*m_target);
    // Off the GUI thread: the process table answers slowly on a loaded
    // machine, and this runs at every look while a paste is awaited.
    QCoro::Task<QHash<qint32, QString>> reading =
        runInBackground<QHash<qint32, QString>>([unnamed] {
            QHash<qint32, QString> named;
            for (const qint32 process : unnamed)
                named.insert(process, executableOf(process));
            return named;
        });
    const QHash<qint32, QString> named = co_await std::move(reading);
    programs->insert(named);
}

QCoro::Task<bool> PasteReceipt::taken() const {
    co_await learnReaders();
    co_return takenSoFar();
}

bool PasteReceipt::takenSoFar() const {
    if (!tells())
        return false;
    const QList<PasteboardRead> reads = m_pasteboard->readsOfLastWrite();
    for (qsizetype index = m_readsBefore; index < reads.size(); ++index) {
        if (reads[index].content && fromTarget(reads[index].processIdentifier))
            return true;
    }
    return false;
}

std::optional<qint32> PasteReceipt::lastReader() const {
    const QList<PasteboardRead> reads = m_pasteboard->readsOfLastWrite();
    for (qsizetype index = reads.size() - 1; index >= m_readsBefore; --index) {
        if (reads[index].processIdentifier && fromTarget(reads[index].processIdentifier))
            return reads[index].processIdentifier;
    }
    return m_anyReader ? std::nullopt : m_target;
}

qsizetype PasteReceipt::targetRequests() const {
    const QList<PasteboardRead> reads = m_pasteboard->readsOfLastWrite();
    qsizetype count = 0;
    for (qsizetype index = m_readsBefore; index < reads.size(); ++index)
        count += fromTarget(reads[index].processIdentifier) ? 1 : 0;
    return count;
}

QCoro::Task<bool> PasteReceipt::waitUntilTaken(double limit, Sleeper sleeper) const {
    if (!tells())
        co_return false;
    qsizetype requests = -1;
    double quietSince = 0;
    for (;;) {
        co_await learnReaders();
        const bool read = takenSoFar();
        const qsizetype now = targetRequests();
        if (now != requests) {
            requests = now;
            quietSince = sinceKeys();
        }
        if (read && sinceKeys() - quietSince >= quietAfterReads)
            co_return true;
        if (sinceKeys() >= limit)
            co_return read;
        co_await sleeper(lookInterval, CancelToken());
    }
}

QCoro::Task<bool> PasteReceipt::waitUntilRunOn(double limit, Sleeper sleeper,
                                               ProgressProbe progress,
                                               std::function<bool()> stillWanted) const {
    if (!tells())
        co_return false;
    qsizetype requests = -1;
    double quietSince = 0;
    RunOnWatch watch;
    for (;;) {
        co_await learnReaders();
        const bool read = takenSoFar();
        const qsizetype now = targetRequests();
        if (now != requests) {
            requests = now;
            quietSince = sinceKeys();
            watch = RunOnWatch();
        }
        if (!read && sinceKeys() >= limit)
            co_return false;
        if (read) {
            bool ranOn = true;
            const std::optional<qint32> reader = lastReader();
            if (progress && reader) {
                QCoro::Task<std::optional<ProcessProgress>> looking = progressOf(progress, *reader);
                const std::optional<ProcessProgress> seen = co_await std::move(looking);
                // One that ended pastes nothing more.
                ranOn = !seen || watch.ranOn(*seen, sinceKeys());
            }
            // A target that keeps asking (a compositor, a manager) is not
            // waited on past the limit once it ran on.
            if (ranOn && (sinceKeys() - quietSince >= quietAfterReads || sinceKeys() >= limit))
                co_return true;
            if (stillWanted && !stillWanted())
                co_return true;
        }
        const double interval =
            sinceKeys() - quietSince < heldLookAfter ? lookInterval : heldLookInterval;
        co_await sleeper(interval, CancelToken());
    }
}

} // namespace tovalit
