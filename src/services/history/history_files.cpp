/*
 * Reads, writes and clears the files of the history's folders, failing with a HistoryStoreError
 * where a failure must not pass unnoticed. readHistory feeds history.json to
 * HistoryFileCodec::Reader through a sliding window, and falls back to reading the whole file for
 * HistoryFileCodec::decode when the reader answers nothing. Folder listings use opendir/readdir,
 * so an entry costs no stat; names starting with '.' are skipped, and temporaries are collected
 * when asked for. Removals go through HeldRecordings, which spares the entries it holds when one
 * is given.
 */
#include "services/history/history_files.h"

#include "services/history/held_recordings.h"
#include "services/history/history_store_error.h"
#include "support/atomic_file.h"
#include "support/path_presence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tovalit {

// A presence that cannot be determined throws rather than answering false, so an unreadable file
// is never taken as absent.
bool HistoryFiles::isThere(const QString &path) {
    const PathPresence presence = PathPresence::of(path, PathPresence::Links::follow);
    if (presence.kind == PathPresence::Kind::unknown)
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, presence.problem);
    return presence.kind == PathPresence::Kind::present;
}

namespace {

// The identity comes from the open descriptor, so it describes the file actually read rather than
// whatever the path names afterwards.
void openForReading(QFile &file, std::optional<FileIdentity> *identity) {
    if (!file.open(QIODevice::ReadOnly))
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, file.fileName(),
                                file.errorString());
    if (identity)
        *identity = FileIdentity::ofDescriptor(file.handle());
}

// Read to its end, whatever the size said: another program may be writing
// it still. Its growth is looked for in a small buffer, so that a file as
// long as it said is not moved to a larger one.
QByteArray readToEnd(QFile &file, const QString &path) {
    // Example: size says 10 bytes and the file has grown to 12; the first read fills 10, the probe
    // then reads 2 and appends them, and the next probe reads 0.
    QByteArray bytes(file.size(), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        char probe[4096];
        const bool full = filled == bytes.size();
        const qint64 count = full ? file.read(probe, sizeof probe)
                                  : file.read(bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, file.errorString());
        if (count == 0)
            break;
        if (full)
            bytes.append(probe, count);
        filled += count;
    }
    // Drops the uninitialised tail when the file turned out shorter than its size said, e.g. 6
    // bytes read of a reported 10.
    bytes.truncate(filled);
    return bytes;
}

} // namespace

HistoryFileCodec::Decoded HistoryFiles::readHistory(const QString &path,
                                                    std::optional<FileIdentity> *identity) {
    QFile file(path);
    openForReading(file, identity);
    // Pieces read into one buffer, each decoded before the next is read:
    // a long history's tens of megabytes are never all in memory as bytes,
    // and fresh memory is what a start with one pays for most. What a
    // piece cut off is moved to the front and read again with the next.
    constexpr qsizetype pieceSize = 4 << 20;
    // The extra byte lets a small file's whole text fit with room to spare, so the read that
    // returns 0 comes without a needless doubling even when feed consumes nothing.
    QByteArray window(std::min<qsizetype>(pieceSize, file.size() + 1), Qt::Uninitialized);
    qsizetype held = 0;
    HistoryFileCodec::Reader reader(file.size());
    for (;;) {
        // An element longer than the window: a larger one.
        if (held == window.size())
            window.resize(window.size() * 2);
        const qint64 count = file.read(window.data() + held, window.size() - held);
        if (count < 0)
            throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, file.errorString());
        // The bytes carried over from the last piece, followed by those just read.
        const QByteArrayView text = QByteArrayView(window).first(held + count);
        if (count == 0) {
            // At the end the reader gets what is left; no answer means the layout is not the
            // store's.
            if (std::optional<HistoryFileCodec::Decoded> decoded = reader.finish(text))
                return std::move(*decoded);
            break;
        }
        const std::optional<qsizetype> consumed = reader.feed(text);
        // No answer from feed means the text is not an array of objects as the store writes it, so
        // the streamed reading is abandoned.
        if (!consumed)
            break;
        // Example: a 4 MiB text with 4,190,000 bytes consumed leaves 4,304 bytes, which are moved
        // to the front.
        held = text.size() - *consumed;
        std::memmove(window.data(), text.data() + *consumed, std::size_t(held));
    }
    // Not laid out as the store writes it: read whole, for the general
    // parser.
    window = QByteArray();
    // The reader has already taken part of the file, so the whole read starts again from the
    // beginning.
    if (!file.seek(0))
        throw HistoryStoreError(HistoryStoreError::Kind::readFailed, path, file.errorString());
    return HistoryFileCodec::decode(readToEnd(file, path));
}

void HistoryFiles::writeAtomically(const QString &path, const QByteArray &bytes) {
    if (const auto error = atomicfile::replace(path, bytes))
        throw HistoryStoreError(HistoryStoreError::Kind::writeFailed, path, *error);
}

namespace {

void removeUnlessHeld(const QFileInfo &entry, HeldRecordings *held) {
    if (held)
        held->removeUnlessHeld(entry);
    else
        HeldRecordings::remove(entry);
}

} // namespace

void HistoryFiles::removeFiles(const QString &folder, const QSet<QString> &names,
                               HeldRecordings *held) {
    for (const QString &name : names) {
        const QFileInfo entry(folder + u'/' + name);
        // Directories are left alone, but a symbolic link is removed even when it points at one.
        if (entry.exists() && (!entry.isDir() || entry.isSymLink()))
            removeUnlessHeld(entry, held);
    }
}

void HistoryFiles::clearFolder(const QString &folder, HeldRecordings *held) {
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        throw HistoryStoreError(HistoryStoreError::Kind::listFailed, folder);
    // Hidden and system entries are listed too, so nothing is left behind in the folder.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        removeUnlessHeld(entry, held);
}

void HistoryFiles::makeFolder(const QString &path) {
    // An existing folder is kept; mkpath also creates any missing parents.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        throw HistoryStoreError(HistoryStoreError::Kind::folderUnavailable, path);
}

std::optional<QStringList> HistoryFiles::listFolder(const QString &folder,
                                                    QStringList *temporaries) {
    QStringList names;
    if (!visitFolder(folder, temporaries,
                     [&](QByteArrayView name) { names.append(QString::fromLocal8Bit(name)); }))
        return std::nullopt;
    return names;
}

bool HistoryFiles::holdsAny(const QString &folder) {
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(directory)) {
        // The same '.' test as visitFolder, so the answer agrees with what listFolder lists.
        if (entry->d_name[0] != '.') {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

bool HistoryFiles::visitFolder(const QString &folder, QStringList *temporaries,
                               const std::function<void(QByteArrayView name)> &visit) {
    DIR *directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return false;
    while (const dirent *entry = ::readdir(directory)) {
        // This also skips "." and ".."; only the hidden names that are save temporaries are
        // reported.
        if (entry->d_name[0] == '.') {
            if (temporaries) {
                const QString name = QFile::decodeName(entry->d_name);
                if (atomicfile::isTemporaryName(name))
                    temporaries->append(name);
            }
            continue;
        }
        // The view points into readdir's buffer, so it is valid only during this call.
        visit(QByteArrayView(entry->d_name));
    }
    ::closedir(directory);
    return true;
}

std::optional<QByteArray> HistoryFiles::readSmallFile(const QString &path) {
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // Example: a 10,000-byte file reads 4096, grows to 8192, reads 4096, grows to 16384, reads
        // 1808 and then 0.
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // An interrupted read is retried rather than taken as a failure.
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
