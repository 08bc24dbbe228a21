#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace tovalit {

// An exclusive advisory lock (flock) on a folder for the life of the
// object: one read-change-write of the files in it at a time, across
// instances and processes (two desktop sessions of one user share the data
// folder). The kernel drops it should the holder die. A folder that cannot
// be opened, or a file system without locks, goes on without.
class FolderLock {
public:
    // Without a time limit it waits as long as the holder holds. With one,
    // it gives up once that has passed (a stopped process that never lets
    // go), and gaveUp() says so: the caller is not to touch the files.
    explicit FolderLock(const QString &folder,
                        std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    bool gaveUp() const { return m_gaveUp; }

private:
    int m_fd = -1;
    bool m_gaveUp = false;
};

} // namespace tovalit
