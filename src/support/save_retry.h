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
// Lives on its owner's thread.
class SaveRetry {
public:
    explicit SaveRetry(Sleeper sleeper);
    ~SaveRetry();
    SaveRetry(const SaveRetry &) = delete;
    SaveRetry &operator=(const SaveRetry &) = delete;

    // A save failed: what it was to write is unsaved. `retry` runs on
    // `context` after the next wait, unless a retry waits already. The
    // wait, for the log; nothing when none was started.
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
                                           std::shared_ptr<bool> waiting, CancelToken token);

    Sleeper m_sleeper;
    bool m_unsaved = false;
    std::size_t m_failures = 0;
    TaskHandle m_retry;
    // Shared with the retry, which clears it once its wait is over.
    std::shared_ptr<bool> m_waiting = std::make_shared<bool>(false);
};

} // namespace tovalit
