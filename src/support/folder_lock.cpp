/*
 * The constructor opens the folder and takes an exclusive flock on it; the destructor's close
 * releases it. Without a limit it blocks, retrying only interrupted calls. With one it polls
 * without blocking, pausing longer each time, until the deadline.
 */
#include "support/folder_lock.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tovalit {

FolderLock::FolderLock(const QString &folder, std::optional<std::chrono::milliseconds> timeLimit)
    : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd < 0)
        return;
    if (!timeLimit) {
        // Any failure other than an interruption ends the wait with the folder open but unlocked.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return;
    }
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + *timeLimit;
    auto pause = milliseconds(1);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        // Locks unsupported or refused: return unlocked, and gaveUp() stays false.
        if (errno != EWOULDBLOCK)
            return;
        if (steady_clock::now() >= deadline) {
            ::close(m_fd);
            m_fd = -1;
            m_gaveUp = true;
            return;
        }
        std::this_thread::sleep_for(pause);
        // Pauses run 1, 2, 4, 8, 16 ms, then 20 ms each.
        pause = std::min(pause * 2, milliseconds(20));
    }
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace tovalit
