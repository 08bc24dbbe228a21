#pragma once

#include "support/clock.h"
#include "support/file_identity.h"
#include "support/sleeper.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

// A file another program may be half-way through writing in place (a copy
// from a backup, an editor, a sync tool) is not taken for finished while
// that program may still be at it: until it has been left alone for ten
// seconds. Every store that reads a file another program may rewrite asks
// this one question, so that a writer's pause that one of them waits out
// none of them takes for the end of the file.
namespace tovalit::settlingfile {

// Seconds between one look at the file and the next; the last repeats.
inline constexpr std::array<double, 4> shortWaits{0.5, 1.0, 2.0, 4.0};
// A file left alone longer than this has no writer still at it.
inline constexpr double writerAtWorkSeconds = 10.0;
// A file that changes all this time is taken as it is: a writer that never
// stops must not hold its readers up for good.
inline constexpr double longestWait = 120.0;
// Before a save its file refused (a full disk, a writer at it) is tried
// again: the short waits, then one by which a file finished meanwhile
// counts as finished. After them the change waits for the next save, or
// the quit.
inline constexpr std::array<double, 5> retryWaits{shortWaits[0], shortWaits[1], shortWaits[2],
                                                  shortWaits[3], 30.0};

// What a save does with a file another program may still be rewriting in
// place: waits until it is whole (at most longestWait), or fails at once
// and leaves it be, for a caller that cannot wait (the quit) or waits in
// its own way (a retry).
enum class BusyFile { waitOut, leave };

// The same file, whatever it holds or held: written in place rather than
// replaced by another (a rename brings another inode).
bool sameFile(const FileIdentity &left, const FileIdentity &right);

// Tells, over one or more looks at a file, whether its writer may still be
// at it. A file is taken as left alone once its modified time is ten
// seconds behind `clock`, or once this watch has seen it unchanged for ten
// seconds: a file system whose clock runs ahead (a network share) cannot
// hold it unfinished for good. Not thread-safe; one look at a time.
class Watch {
public:
    explicit Watch(Clock clock);

    // `file` is the file as it is now; nothing when it cannot be looked
    // at. No file is being written by anyone.
    bool writerMayBeAtWork(const std::optional<FileIdentity> &file);
    bool writerMayBeAtWork(const QString &path) {
        return writerMayBeAtWork(FileIdentity::ofPath(path));
    }

private:
    Clock m_clock;
    std::optional<FileIdentity> m_seen;
    QDateTime m_seenSince;
};

// Runs `attempt` until it gives a value, with the short waits between the
// tries; between them the file's owner is free for other calls. `attempt`
// may give nothing only while its argument is true, and does so while
// another program may still be at the file; once the waits add up to
// longestWait it is called with false and takes the file as it is.
template <typename Value>
QCoro::Task<Value>
onceSettled(Sleeper sleeper,
            std::function<QCoro::Task<std::optional<Value>>(bool mayWait)> attempt) {
    double waited = 0;
    for (std::size_t tries = 0;; ++tries) {
        std::optional<Value> value = co_await attempt(waited < longestWait);
        if (value)
            co_return std::move(*value);
        const double wait = shortWaits[std::min(tries, shortWaits.size() - 1)];
        co_await sleeper(wait, CancelToken());
        waited += wait;
    }
}

} // namespace tovalit::settlingfile
