#include "services/history/set_aside_files.h"

#include "services/history/history_file_codec.h"
#include "services/history/history_files.h"
#include "services/history/history_store_error.h"
#include "services/settings/tovalit_debug_logger.h"
#include "support/atomic_file.h"
#include "support/guarded_data_file.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovalit {

SetAsideFiles::SetAsideFiles(Clock currentDate)
    : m_currentDate(std::move(currentDate)) {}

QString SetAsideFiles::moveAside(const QString &path) const {
    // The file itself goes aside, beside itself: a history kept elsewhere
    // (a synced folder) through a link keeps its link, and the rebuilt
    // history is written where the user keeps it.
    const QString target = atomicfile::linkTarget(path);
    const QString aside = GuardedDataFile::setAsidePath(target, m_currentDate());
    if (!QFile::rename(target, aside))
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, path,
                                QStringLiteral("无法移开无法解析的旧文件"));
    return aside;
}

void SetAsideFiles::moveAsideIfUnreadable(const QString &path) const {
    if (!HistoryFiles::isThere(path))
        return;
    try {
        if (HistoryFiles::readHistory(path).problem.isEmpty())
            return;
    } catch (const HistoryStoreError &) {
    }
    moveAside(path);
}

void SetAsideFiles::keepDamagedJournal(const QString &path,
                                       const HistoryJournal::Contents &journal) {
    if (journal.damagedLines == 0)
        return;
    // A line damaged in the middle, a byte that is no UTF-8, a status a
    // later version wrote: the record is not to go with the journal
    // unseen. A copy keeps it for the user, who is told where.
    const QString copy = GuardedDataFile::setAsidePath(path, m_currentDate());
    if (const auto error = atomicfile::replace(copy, journal.bytes))
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, copy, *error);
    qWarning().noquote() << "history.journal holds" << journal.damagedLines
                         << "lines that do not read; kept as" << copy;
    TovalitDebugLogger::log(QStringLiteral("history.journal_set_aside"),
                            copy + QStringLiteral(" lines=") +
                                QString::number(journal.damagedLines));
    tell(QStringLiteral("最近的历史记录有无法解析的条目，已另存为："), path, copy);
}

void SetAsideFiles::tell(const QString &what, const QString &path, const QString &copy) {
    // The copy's name in full, which the window's toast never cuts, where
    // it sits beside the file in the data folder; through a link it sits
    // where the file is kept, which only its whole path says.
    const bool besideTheFile = QFileInfo(copy).absolutePath() == QFileInfo(path).absolutePath();
    const QString notice =
        what + (besideTheFile ? QFileInfo(copy).fileName() : QDir::toNativeSeparators(copy));
    std::lock_guard lock(m_noticeMutex);
    m_notice = m_notice ? *m_notice + QStringLiteral("；") + notice : notice;
}

std::optional<QString> SetAsideFiles::takeNotice() {
    std::lock_guard lock(m_noticeMutex);
    return std::exchange(m_notice, std::nullopt);
}

namespace {

QString untoldNoticePath(const QString &historyPath) {
    return historyPath + QStringLiteral(".untold-notice");
}

} // namespace

void SetAsideFiles::keepUntoldNotice(const QString &historyPath) {
    std::optional<QString> notice = takeNotice();
    if (!notice)
        return;
    const QString path = untoldNoticePath(historyPath);
    // One an earlier run noted, which no start has told yet, stays first.
    if (const auto earlier = HistoryFiles::readSmallFile(path); earlier && !earlier->isEmpty())
        notice = QString::fromUtf8(*earlier) + QStringLiteral("；") + *notice;
    if (const auto error = atomicfile::replace(path, notice->toUtf8()))
        TovalitDebugLogger::log(QStringLiteral("history.notice_not_kept"), *error);
}

void SetAsideFiles::takeUntoldNotice(const QString &historyPath) {
    const QString path = untoldNoticePath(historyPath);
    const std::optional<QByteArray> noted = HistoryFiles::readSmallFile(path);
    if (!noted)
        return;
    if (!noted->isEmpty()) {
        const QString notice = QString::fromUtf8(*noted);
        std::lock_guard lock(m_noticeMutex);
        m_notice = m_notice ? notice + QStringLiteral("；") + *m_notice : notice;
    }
    QFile::remove(path);
}

} // namespace tovalit
