#include "services/history/history_journal.h"

#include "support/atomic_file.h"
#include "support/json_text.h"
#include "support/uuid_text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tovalit {

namespace {

// The keys of the one member of a mark, a correction and a deletion,
// which no record has.
const QString markKey = QStringLiteral("historyFile");
const QString restatedKey = QStringLiteral("restated");
const QString deletedKey = QStringLiteral("deleted");
const QString noFile = QStringLiteral("none");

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

// A mark by generation reads "0:0:-1:<generation>": the shape of a mark by
// state (device, file, length and time of writing), for no file that can
// exist (no length is -1). A version that knows only marks by state reads
// it as such, a history.json written by another writer since, and neither
// takes it for damage nor for the file it has.
constexpr off_t generationMarkSize = -1;

// By state: what a rename keeps and any write changes. The change time is
// left out, as a rename sets it.
QString markText(const HistoryFileMark &historyFile) {
    if (!historyFile.file.exists)
        return noFile;
    if (historyFile.generation)
        return QStringLiteral("0:0:%1:%2")
            .arg(qlonglong(generationMarkSize))
            .arg(*historyFile.generation);
    const FileIdentity &file = historyFile.file;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(qulonglong(file.device))
        .arg(qulonglong(file.inode))
        .arg(qlonglong(file.size))
        .arg(qlonglong(file.modifiedNanoseconds));
}

std::optional<HistoryFileMark> parsedMark(const QString &text) {
    if (text == noFile)
        return HistoryFileMark{};
    const QStringList parts = text.split(u':');
    if (parts.size() != 4)
        return std::nullopt;
    bool ok[4] = {};
    HistoryFileMark mark;
    FileIdentity &identity = mark.file;
    identity.exists = true;
    identity.device = dev_t(parts[0].toULongLong(&ok[0]));
    identity.inode = ino_t(parts[1].toULongLong(&ok[1]));
    identity.size = off_t(parts[2].toLongLong(&ok[2]));
    identity.modifiedNanoseconds = parts[3].toLongLong(&ok[3]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return std::nullopt;
    if (identity.device == 0 && identity.inode == 0 && identity.size == generationMarkSize)
        mark = {FileIdentity{true}, identity.modifiedNanoseconds};
    return mark;
}

QByteArray markLine(const HistoryFileMark &historyFile) {
    return json::compact(QJsonObject{{markKey, markText(historyFile)}}) + '\n';
}

// One line of the journal as it reads.
struct Line {
    enum class Kind { record, change, mark, unreadable } kind = Kind::unreadable;
    std::optional<TranscriptRecord> record;
    // A correction or a deletion.
    HistoryJournal::Change change;
    HistoryFileMark mark;
    // Ended by its line break.
    bool ended = true;
};

Line readLine(QByteArrayView text, bool ended) {
    Line line;
    line.ended = ended;
    const std::optional<QJsonObject> object = json::parseObject(text);
    if (!object)
        return line;
    if (object->size() == 1 && object->contains(markKey)) {
        if (const auto mark = parsedMark(json::string(*object, markKey).value_or(QString()))) {
            line.kind = Line::Kind::mark;
            line.mark = *mark;
        }
        return line;
    }
    if (object->size() == 1 && object->contains(restatedKey)) {
        const QJsonValue value = object->value(restatedKey);
        if (const auto record =
                value.isObject() ? TranscriptRecord::fromJson(value.toObject()) : std::nullopt) {
            line.kind = Line::Kind::change;
            line.change = {HistoryJournal::Change::Kind::restated, *record, {}};
        }
        return line;
    }
    if (object->size() == 1 && object->contains(deletedKey)) {
        const QJsonValue value = object->value(deletedKey);
        QList<QUuid> ids;
        for (const QJsonValue &each : value.toArray()) {
            const auto id = uuidtext::parse(each.toString());
            if (!id)
                return line;
            ids.append(*id);
        }
        if (value.isArray() && !ids.isEmpty()) {
            line.kind = Line::Kind::change;
            line.change = {HistoryJournal::Change::Kind::deleted, {}, ids};
        }
        return line;
    }
    line.record = TranscriptRecord::fromJson(*object);
    if (line.record)
        line.kind = Line::Kind::record;
    return line;
}

std::vector<Line> readLines(QByteArrayView text) {
    std::vector<Line> lines;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        const bool ended = end >= 0;
        if (!ended)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (!isBlank(line))
            lines.push_back(readLine(line, ended));
    }
    return lines;
}

// Sorts the lines into the contents, against the state of history.json.
void sortLines(const std::vector<Line> &lines, const std::optional<HistoryFileMark> &historyFile,
               HistoryJournal::Contents &contents) {
    // The last mark of history.json as it stands: what comes before it is
    // in history.json, what comes after is newer.
    std::size_t first = 0;
    bool marked = false;
    bool anyMark = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Kind::mark)
            continue;
        anyMark = true;
        if (historyFile && lines[i].mark.names(*historyFile)) {
            first = i + 1;
            marked = true;
        }
    }
    // Marks, none of them of this history.json: another writer wrote it
    // since the journal began, and folded none of it.
    const bool unfolded = anyMark && !marked;
    contents.followsHistoryFile = marked || lines.empty();
    for (std::size_t i = first; i < lines.size(); ++i) {
        const Line &line = lines[i];
        if (line.kind == Line::Kind::record) {
            (unfolded ? contents.unfoldedRecords : contents.records).append(*line.record);
            (unfolded ? contents.unfoldedChanges : contents.changes)
                .append({HistoryJournal::Change::Kind::filed, *line.record, {}});
        } else if (line.kind == Line::Kind::change)
            (unfolded ? contents.unfoldedChanges : contents.changes).append(line.change);
        else if (line.kind == Line::Kind::unreadable && !line.ended && i + 1 == lines.size())
            contents.endsCutShort = true;
        else if (line.kind == Line::Kind::unreadable)
            ++contents.damagedLines;
    }
}

// Where the journal's last whole line ends: a line cut short by a process
// that ended while writing it is cut off before the next line goes on,
// lest the two read as one. Nothing when that cannot be done.
std::optional<off_t> endOfWholeLines(int fd, off_t size) {
    off_t end = size;
    char buffer[4096];
    while (end > 0) {
        const off_t from = std::max<off_t>(0, end - off_t(sizeof buffer));
        const ssize_t count = ::pread(fd, buffer, size_t(end - from), from);
        if (count != end - from)
            return std::nullopt;
        for (ssize_t i = count; i > 0; --i) {
            if (buffer[i - 1] == '\n') {
                const off_t whole = from + i;
                if (whole == size)
                    return size;
                if (::ftruncate(fd, whole) != 0)
                    return std::nullopt;
                return whole;
            }
        }
        end = from;
    }
    if (size > 0 && ::ftruncate(fd, 0) != 0)
        return std::nullopt;
    return 0;
}

} // namespace

bool HistoryFileMark::names(const HistoryFileMark &current) const {
    if (!file.exists || !current.file.exists)
        return file.exists == current.file.exists;
    if (generation)
        return generation == current.generation;
    // The same file, not written since.
    return file.device == current.file.device && file.inode == current.file.inode &&
           file.size == current.file.size &&
           file.modifiedNanoseconds == current.file.modifiedNanoseconds;
}

HistoryJournal::HistoryJournal(QString path)
    : m_path(std::move(path)) {}

std::optional<HistoryJournal::Contents>
HistoryJournal::read(const std::optional<HistoryFileMark> &historyFile, QString &problem) const {
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            Contents none;
            none.followsHistoryFile = true;
            return none;
        }
        problem = systemError(errno);
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = FileIdentity::ofDescriptor(fd);
    std::optional<QByteArray> bytes =
        identity ? readAll(fd, identity->size) : std::optional<QByteArray>();
    const int error = errno;
    ::close(fd);
    if (!bytes) {
        problem = systemError(error);
        return std::nullopt;
    }
    Contents contents;
    contents.identity = *identity;
    sortLines(readLines(*bytes), historyFile, contents);
    contents.bytes = std::move(*bytes);
    return contents;
}

std::optional<FileIdentity> HistoryJournal::append(const TranscriptRecord &record,
                                                   const HistoryFileMark &historyFile,
                                                   QString &problem) const {
    return appendLine(json::compact(record.toJson()) + '\n', historyFile, true, problem);
}

std::optional<FileIdentity> HistoryJournal::restate(const TranscriptRecord &record,
                                                    const HistoryFileMark &historyFile,
                                                    QString &problem) const {
    return appendLine(json::compact(QJsonObject{{restatedKey, record.toJson()}}) + '\n',
                      historyFile, true, problem);
}

std::optional<FileIdentity> HistoryJournal::deleteRecords(const QList<QUuid> &ids,
                                                          const HistoryFileMark &historyFile,
                                                          QString &problem) const {
    QJsonArray texts;
    for (const QUuid &id : ids)
        texts.append(uuidtext::upper(id));
    return appendLine(json::compact(QJsonObject{{deletedKey, texts}}) + '\n', historyFile, true,
                      problem);
}

std::optional<FileIdentity> HistoryJournal::markFoldedInto(const HistoryFileMark &next,
                                                           QString &problem) const {
    return appendLine(markLine(next), std::nullopt, false, problem);
}

std::optional<FileIdentity>
HistoryJournal::appendLine(QByteArray line, const std::optional<HistoryFileMark> &historyFile,
                           bool create, QString &problem) const {
    const QByteArray path = QFile::encodeName(m_path);
    const int fd =
        ::open(path.constData(), O_RDWR | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
        if (!create && errno == ENOENT)
            return FileIdentity{};
        problem = systemError(errno);
        return std::nullopt;
    }
    const std::optional<FileIdentity> before = FileIdentity::ofDescriptor(fd);
    std::optional<off_t> size = before ? endOfWholeLines(fd, before->size) : std::nullopt;
    if (before && !size) {
        // The cut line could not be cut off: it is ended instead, so that
        // this line at least stands on its own.
        size = before->size;
        line.prepend('\n');
    }
    if (size == 0 && historyFile)
        line.prepend(markLine(*historyFile));
    if (!before || !writeAll(fd, line) || ::fdatasync(fd) != 0) {
        problem = systemError(errno);
        // Nothing of a line that is not surely on the disk stays: a later
        // line could otherwise land after half of it. A journal this
        // line would have begun goes again.
        if (before && ::ftruncate(fd, *size) == 0 && size == 0)
            ::unlink(path.constData());
        ::close(fd);
        return std::nullopt;
    }
    // A journal that only its folder's entry makes findable: after a
    // power cut, its lines must not be gone with the entry.
    if (size == 0)
        atomicfile::syncFolder(QFileInfo(m_path).path());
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
