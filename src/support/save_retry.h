#pragma once

#include "support/sleeper.h"
#include "support/spawn.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tovalit {

// A change its file refused (a full disk, a file another program is still
// rewriting in place) stays in effect for the run, and its owner writes it
// again: after each of settlingfile::retryWaits, then with the next change
// or at the quit. This keeps the count and the one waiting retry.
//
// The waits are a series: each refused retry takes the next one. A change
// refused while no retry waits (the first, one after a save that wrote, or
// one after the series ran out) starts it over, as each change is told it
// will be retried; changes refused while a retry waits are left to it.
//
// Lives on its owner's thread.
class SaveRetry {
public:
    explicit SaveRetry(Sleeper sleeper);
    ~SaveRetry();
    SaveRetry(const SaveRetry &) = delete;
    SaveRetry &operator=(const SaveRetry &) = delete;

    // A save failed: what it was to write is unsaved. `retry` runs on
    // `context` after the next wait, unless a retry waits already or a
    // retry's failure finds the series run out. The wait, for the log;
    // nothing when none was started.
    std::optional<double> failed(QObject *context, std::function<QCoro::Task<void>()> retry,
                                 const QString &what);
    // Written: a waiting retry is dropped and the waits start over.
    void saved();
    bool unsaved() const { return m_unsaved; }
    // How many saves failed since the last that wrote.
    std::size_t failures() const { return m_failures; }

private:
    static QCoro::Task<void> waitThenRetry(Sleeper sleeper, double wait,
                                           std::function<QCoro::Task<void>()> retry,
                                           std::shared_ptr<bool> waiting,
                                           std::shared_ptr<int> retrying, CancelToken token);

    Sleeper m_sleeper;
    bool m_unsaved = false;
    std::size_t m_failures = 0;
    // The wait the last retry was started after, in settlingfile::retryWaits.
    std::size_t m_step = 0;
    TaskHandle m_retry;
    // Shared with the retry, which clears it once its wait is over.
    std::shared_ptr<bool> m_waiting = std::make_shared<bool>(false);
    // How many retries are writing: a failure meanwhile is a retry's own.
    // A count, as a retry's successor may start before it has returned.
    std::shared_ptr<int> m_retrying = std::make_shared<int>(0);
};

} // namespace tovalit
