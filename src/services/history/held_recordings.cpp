/*
 * Counts holds for each recording file name behind one mutex and keeps a set of names to discard
 * once filed. removeUnlessHeld checks the counts and deletes the entry under that same lock.
 */
#include "services/history/held_recordings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovalit {

std::shared_ptr<RecordingHold> HeldRecordings::hold(QString fileName) {
    {
        std::lock_guard lock(m_mutex);
        ++m_counts[fileName];
    }
    // The release callback captures shared_from_this, so the object must already be owned by a
    // shared_ptr, and it stays alive while any hold does. The callback decrements the count and
    // drops the name at zero.
    return std::make_shared<RecordingHold>(
        [held = shared_from_this(), fileName] {
            std::lock_guard lock(held->m_mutex);
            if (--held->m_counts[fileName] <= 0)
                held->m_counts.remove(fileName);
        },
        fileName);
}

bool HeldRecordings::isHeld(const QString &fileName) const {
    std::lock_guard lock(m_mutex);
    return m_counts.contains(fileName);
}

void HeldRecordings::discardOnceFiled(QString fileName) {
    std::lock_guard lock(m_mutex);
    m_discardOnceFiled.insert(std::move(fileName));
}

bool HeldRecordings::takeDiscardOnceFiled(const QString &fileName) {
    std::lock_guard lock(m_mutex);
    // True only when the name was marked, which also unmarks it.
    return m_discardOnceFiled.remove(fileName);
}

void HeldRecordings::leaveOutDiscarded(QSet<QString> &names) const {
    std::lock_guard lock(m_mutex);
    names.subtract(m_discardOnceFiled);
}

void HeldRecordings::removeUnlessHeld(const QFileInfo &entry) {
    // Decided and done under the lock: a hold taken before the check spares
    // the file, one taken after finds it gone, as the user asked.
    std::lock_guard lock(m_mutex);
    // Holds are keyed by the entry's file name alone, not by its path.
    if (!m_counts.contains(entry.fileName()))
        remove(entry);
}

void HeldRecordings::remove(const QFileInfo &entry) {
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
    else
        QFile::remove(entry.filePath());
}

} // namespace tovalit
