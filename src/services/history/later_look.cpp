#include "services/history/later_look.h"

#include "support/file_identity.h"

#include <algorithm>

namespace tovalit {

LaterLook::LaterLook(std::function<void()> post)
    : m_post(std::move(post)) {}

LaterLook::~LaterLook() {
    endWaits();
}

void LaterLook::endWaits() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LaterLook::watch(const QString &path) {
    if (m_watch)
        return;
    m_watch.emplace(systemClock());
    m_watch->writerMayBeAtWork(path);
    m_watchedSince = QDateTime::currentDateTimeUtc();
    lookAgainAfterItsWriter(path);
}

bool LaterLook::takeFileAsItIs(const QString &path) {
    if (!m_watch)
        return false;
    const bool longEnough = m_watchedSince.msecsTo(QDateTime::currentDateTimeUtc()) >=
                            qint64(settlingfile::longestWait * 1000);
    if (m_watch->writerMayBeAtWork(path) && !longEnough) {
        lookAgainAfterItsWriter(path);
        return false;
    }
    m_watch.reset();
    return true;
}

void LaterLook::stop() {
    m_watch.reset();
    std::lock_guard lock(m_mutex);
    m_due.reset();
}

void LaterLook::lookAgainAfterItsWriter(const QString &path) {
    using namespace std::chrono;
    // Ten seconds after the file's last write, by its own time; a file
    // dated ahead of the clock (a network share's) is looked at every ten
    // seconds, until the watch has seen it unchanged that long.
    const qint64 atWork = qint64(settlingfile::writerAtWorkSeconds * 1000);
    qint64 wait = atWork;
    if (const std::optional<FileIdentity> file = FileIdentity::ofPath(path); file && file->exists) {
        const qint64 written = file->modifiedNanoseconds / 1'000'000;
        wait = written + atWork - QDateTime::currentMSecsSinceEpoch();
    }
    // A little past the ten seconds, so that the look finds them past.
    postAfter(milliseconds(std::clamp<qint64>(wait, 200, atWork) + 100));
}

void LaterLook::postAfter(std::chrono::milliseconds wait) {
    std::lock_guard lock(m_mutex);
    if (m_ending)
        return;
    m_due = std::chrono::steady_clock::now() + wait;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_all();
}

void LaterLook::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || m_due; });
        if (m_ending)
            return;
        const auto due = *m_due;
        if (m_wake.wait_until(lock, due, [this, due] { return m_ending || m_due != due; }))
            continue;
        m_due.reset();
        lock.unlock();
        m_post();
        lock.lock();
    }
}

} // namespace tovalit
