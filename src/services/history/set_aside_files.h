#pragma once

#include "services/history/history_journal.h"
#include "support/clock.h"

#include <QString>

#include <mutex>
#include <optional>

namespace tovalit {

// The history's damaged files, kept aside for the user under names of
// their own ("<name>.unreadable-<UTC stamp>") rather than written over,
// and what the user is to be told of them, once.
class SetAsideFiles {
public:
    // `currentDate` stamps the copies' names.
    explicit SetAsideFiles(Clock currentDate);

    // Moves the file (the one a link there leads to) to a name of its own
    // beside it; returns that name. Not told: the caller says why.
    QString moveAside(const QString &path) const;
    // Moves a history.json aside unless it is missing or reads and decodes.
    void moveAsideIfUnreadable(const QString &path) const;
    // Copies a journal (at `path`) holding lines that cannot be read beside
    // it, and tells the user where, before a fold removes it.
    void keepDamagedJournal(const QString &path, const HistoryJournal::Contents &journal);
    // Adds a copy set aside to what the user is told.
    void tell(const QString &what, const QString &path, const QString &copy);
    // What the user is to be told, once. Any thread.
    std::optional<QString> takeNotice();
    // What is still untold as the process ends (the quit set a file aside)
    // is noted beside history.json at `historyPath` ("history.json.untold-
    // notice"), and told by the next start: takeUntoldNotice() adds a note
    // found there to what is to be told, and removes it.
    void keepUntoldNotice(const QString &historyPath);
    void takeUntoldNotice(const QString &historyPath);

private:
    Clock m_currentDate;
    // Written on the store's worker, taken on the GUI thread.
    std::mutex m_noticeMutex;
    std::optional<QString> m_notice;
};

} // namespace tovalit
