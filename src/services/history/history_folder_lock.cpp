/*
 * Holds the folder's lock while the object lives; a lock that gave up waiting makes construction
 * throw a HistoryStoreError of kind `failing`.
 */
#include "services/history/history_folder_lock.h"

namespace tovalit {

HistoryFolderLock::HistoryFolderLock(const QString &folder, HistoryStoreError::Kind failing,
                                     std::chrono::milliseconds patience)
    : m_lock(folder, patience) {
    if (m_lock.gaveUp())
        throw HistoryStoreError(failing, folder, QStringLiteral("另一个程序一直占用着历史记录"));
}

} // namespace tovalit
