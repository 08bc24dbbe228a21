/*
 * Keeps a failed save's change marked unsaved and arranges at most one delayed retry at a time.
 * failed() picks the next wait and spawns waitThenRetry. That task sleeps, clears the shared
 * waiting flag, then counts itself in the shared retrying counter while the retry runs. saved()
 * resets the series and cancels any waiting retry.
 */
#include "support/save_retry.h"

#include "support/settling_file.h"

namespace tovalit {

// An empty sleeper falls back to the system sleeper.
SaveRetry::SaveRetry(Sleeper sleeper)
    : m_sleeper(sleeper ? std::move(sleeper) : systemSleeper()) {}

SaveRetry::~SaveRetry() {
    // Cancelling makes a retry still asleep return after its sleep without calling retry.
    m_retry.cancel();
}

std::optional<double> SaveRetry::failed(QObject *context, std::function<QCoro::Task<void>()> retry,
                                        const QString &what) {
    m_unsaved = true;
    ++m_failures;
    // A retry waiting already writes this change too: it writes whatever
    // is unsaved when it runs.
    if (*m_waiting)
        return std::nullopt;
    // A failure while a retry runs takes the next step; any other failure starts at step 0.
    // Example: a retry at step 4 fails, so step 5 is at least the size 5, and nothing is started.
    const std::size_t step = *m_retrying > 0 ? m_step + 1 : 0;
    if (step >= settlingfile::retryWaits.size())
        return std::nullopt;
    m_step = step;
    const double wait = settlingfile::retryWaits[step];
    *m_waiting = true;
    m_retry = spawnCancellable(
        context,
        [sleeper = m_sleeper, wait, retry = std::move(retry), waiting = m_waiting,
         retrying = m_retrying](CancelToken token) {
            return waitThenRetry(sleeper, wait, retry, waiting, retrying, std::move(token));
        },
        what);
    return wait;
}

void SaveRetry::saved() {
    m_unsaved = false;
    m_failures = 0;
    m_step = 0;
    m_retry.cancel();
    *m_waiting = false;
}

QCoro::Task<void> SaveRetry::waitThenRetry(Sleeper sleeper, double wait,
                                           std::function<QCoro::Task<void>()> retry,
                                           std::shared_ptr<bool> waiting,
                                           std::shared_ptr<int> retrying, CancelToken token) {
    co_await sleeper(wait, token);
    if (token.isCancelled())
        co_return;
    // The retry may fail and ask for the next one.
    *waiting = false;
    ++*retrying;
    // The counter is decremented when the retry finishes, even if it throws.
    struct Done {
        std::shared_ptr<int> retrying;
        ~Done() { --*retrying; }
    } done{retrying};
    co_await retry();
}

} // namespace tovalit
