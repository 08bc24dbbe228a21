#include "services/history/history_journal.h"

#include "support/json_text.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tovalit {

namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

// Whole, from an open descriptor; nothing when a read fails.
std::optional<QByteArray> readAll(int fd, off_t sizeHint) {
    QByteArray bytes(qsizetype(sizeHint) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

bool isBlank(QByteArrayView line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

} // namespace

HistoryJournal::HistoryJournal(QString path)
    : m_path(std::move(path)) {}

std::optional<HistoryJournal::Contents> HistoryJournal::read(QString &problem) const {
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Contents{};
        problem = systemError(errno);
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(fd);
    const std::optional<QByteArray> bytes =
        identity ? readAll(fd, identity->size) : std::optional<QByteArray>();
    const int error = errno;
    ::close(fd);
    if (!bytes) {
        problem = systemError(error);
        return std::nullopt;
    }
    Contents contents;
    contents.identity = *identity;
    const QByteArrayView text(*bytes);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (isBlank(line))
            continue;
        const std::optional<QJsonObject> object = json::parseObject(line);
        const std::optional<TranscriptRecord> record =
            object ? TranscriptRecord::fromJson(*object) : std::nullopt;
        if (record)
            contents.records.append(*record);
        else
            ++contents.skippedLines;
    }
    return contents;
}

std::optional<FileIdentity> HistoryJournal::append(const TranscriptRecord &record,
                                                   QString &problem) const {
    QByteArray line = json::compact(record.toJson());
    line += '\n';
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        problem = systemError(errno);
        return std::nullopt;
    }
    const std::optional<FileIdentity> before = FileIdentity::ofDescriptor(fd);
    const off_t size = before ? before->size : 0;
    // A line cut short by a process that ended while writing it is ended
    // first: this one must not be taken for the rest of it.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        line.prepend('\n');
    if (!before || !writeAll(fd, line) || ::fdatasync(fd) != 0) {
        problem = systemError(errno);
        // Nothing of a line that is not surely on the disk stays: a later
        // line could otherwise land after half of it. A journal this
        // line would have begun goes again.
        if (before && ::ftruncate(fd, size) == 0 && size == 0)
            ::unlink(path.constData());
        ::close(fd);
        return std::nullopt;
    }
    // Unknown, the journal's state after the line matches no later look
    // (no file has inode 0), and the next filing reads the history again.
    FileIdentity unknown;
    unknown.exists = true;
    const FileIdentity after = FileIdentity::ofDescriptor(fd).value_or(unknown);
    ::close(fd);
    return after;
}

bool HistoryJournal::remove() const {
    return ::unlink(QFile::encodeName(m_path).constData()) == 0 || errno == ENOENT;
}

} // namespace tovalit
