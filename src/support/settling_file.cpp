/*
 * Judges from a file's identity and the clock whether a writer may still be rewriting it.
 */
#include "support/settling_file.h"

namespace tovalit::settlingfile {

bool sameFile(const FileIdentity &left, const FileIdentity &right) {
    return left.exists && right.exists && left.device == right.device && left.inode == right.inode;
}

Watch::Watch(Clock clock)
    : m_clock(clock ? std::move(clock) : systemClock()) {}

bool Watch::writerMayBeAtWork(const std::optional<FileIdentity> &file) {
    if (!file || !file->exists) {
        // A missing file forgets the watch, so a new file starts its own count.
        m_seen.reset();
        return false;
    }
    const QDateTime now = m_clock();
    // A clock set back starts the count again rather than stretching it.
    if (m_seen != file || now < m_seenSince) {
        m_seen = file;
        m_seenSince = now;
    }
    const QDateTime modified =
        QDateTime::fromMSecsSinceEpoch(file->modifiedNanoseconds / 1'000'000, Qt::UTC);
    const qint64 limit = qint64(writerAtWorkSeconds * 1000);
    // Both spans must be under ten seconds. A file modified 3 s ago but seen unchanged for 11 s
    // gives false.
    return modified.msecsTo(now) < limit && m_seenSince.msecsTo(now) < limit;
}

} // namespace tovalit::settlingfile
