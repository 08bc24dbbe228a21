#pragma once

#include "services/history/history_store_error.h"
#include "support/folder_lock.h"

#include <QString>

#include <chrono>

namespace tovalit {

// One history, one writer at a time, across instances and processes (two
// desktop sessions of one user share the data folder), for the length of
// an operation on its files. A holder that never lets go (a process
// stopped while it held the history) fails the operation once `patience`
// has passed, rather than hold every later one; the failure says what the
// operation could not do (`failing`: a filing could not save, a load could
// not read).
class HistoryFolderLock {
public:
    HistoryFolderLock(const QString &folder, HistoryStoreError::Kind failing,
                      std::chrono::milliseconds patience);

private:
    FolderLock m_lock;
};

} // namespace tovalit
