#pragma once

#include "support/settling_file.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tovalit {

// A history.json that a filing left to another program still writing it
// (see HistoryStore::append) is looked at again once that program has left
// it alone, with no filing or caller to come and ask: what only this
// process holds is then secured in good time, not at the next filing or
// the quit alone. This keeps the watch of the file and the wait: the waits
// run on a thread of their own that does nothing else (the store's worker
// has no event loop to time them), and the look itself is handed to `post`
// (onto the store's worker) when one is due.
//
// watch(), takeFileAsItIs() and stop() on the store's worker only.
class LaterLook {
public:
    explicit LaterLook(std::function<void()> post);
    ~LaterLook();
    // No look is posted once it returns (a look posted already may still
    // run, and find the watch as it is). Any thread but the waiting one.
    void endWaits();
    LaterLook(const LaterLook &) = delete;
    LaterLook &operator=(const LaterLook &) = delete;

    // The file at `path` was just found with its writer at work: a look
    // is posted once it may be done, unless a watch is on already.
    void watch(const QString &path);
    bool watching() const { return m_watch.has_value(); }
    // At the posted look: true when the file is to be taken as it is now
    // (left alone for ten seconds, or watched as long as a reader waits
    // for any file), which ends the watch; otherwise another look is
    // posted later.
    bool takeFileAsItIs(const QString &path);
    // The file was dealt with otherwise (a load, a whole write, the quit):
    // the watch ends, and a look already posted finds none.
    void stop();

private:
    // Posts the next look once the writer of the file at `path` may be
    // done by the file's own time of writing.
    void lookAgainAfterItsWriter(const QString &path);
    void postAfter(std::chrono::milliseconds wait);
    void run();

    std::function<void()> m_post;
    std::optional<settlingfile::Watch> m_watch;
    QDateTime m_watchedSince;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::chrono::steady_clock::time_point> m_due;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace tovalit
