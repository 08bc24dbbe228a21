#include "services/history/history_files.h"

#include "services/history/history_store_error.h"
#include "support/atomic_file.h"
#include "support/path_presence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tovalit {

bool HistoryFiles::isThere(const QString &path) {
    const PathPresence presence = PathPresence::of(path, PathPresence::Links::follow);
    if (presence.kind == PathPresence::Kind::unknown)
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, presence.problem);
    return presence.kind == PathPresence::Kind::present;
}

QByteArray HistoryFiles::readWhole(const QString &path, std::optional<FileIdentity> *identity) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, file.errorString());
    if (identity)
        *identity = FileIdentity::ofDescriptor(file.handle());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, file.errorString());
    return bytes;
}

void HistoryFiles::writeAtomically(const QString &path, const QByteArray &bytes) {
    if (const auto error = atomicfile::replace(path, bytes))
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, path, *error);
}

void HistoryFiles::makeFolder(const QString &path) {
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw HistoryStoreError(HistoryStoreError::Kind::folderUnavailable, path);
}

std::optional<QStringList> HistoryFiles::listFolder(const QString &folder,
                                                    QStringList *temporaries) {
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.') {
            if (temporaries) {
                const QString name = QFile::decodeName(entry->d_name);
                if (atomicfile::isTemporaryName(name))
                    temporaries->append(name);
            }
            continue;
        }
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(directory);
    return names;
}

std::optional<QByteArray> HistoryFiles::readSmallFile(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        filled += count;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes;
}

} // namespace tovalit
