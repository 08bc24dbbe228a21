/*
 * Keeps one small journal file per recording: a first line holding the whole entry as compact
 * JSON, then appended lines that hold only what changed. write() uses m_written, the copy of what
 * each file was last brought to, to choose between appending a line built by changeLine() through
 * appendTo() and rewriting the file through writeWhole(). A failed append drops that copy, so the
 * next write starts the file over. read() replays the lines in order and falls back to the
 * ".unsaved" name that markUnsaved() gives by renaming.
 */
#include "services/history/unfinished_recording_journal.h"

#include "support/atomic_file.h"
#include "support/json_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tovalit {

namespace {

const QString suffix = QStringLiteral(".json");
const QString unsavedSuffix = QStringLiteral(".unsaved");
const QString keepKey = QStringLiteral("keep");
const QString wordsKey = QStringLiteral("words");
const QString meetingKey = QStringLiteral("meeting");

// The length of the text both share at their start, never ending between
// the two halves of a surrogate pair.
qsizetype sharedStart(const QString &a, const QString &b) {
    // Example: "abc" and "abd" share 2. When the shared run would end on the first half of a
    // surrogate pair in `b`, it steps back one so that the words appended start with the whole
    // character.
    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype length = 0;
    while (length < limit && a[length] == b[length])
        ++length;
    if (length > 0 && length < b.size() && b[length].isLowSurrogate())
        --length;
    return length;
}

enum class Appended { done, fileGone, failed };

// One write on a descriptor opened for appending: the line lands whole
// after whatever is there, or not at all.
Appended appendTo(const QString &path, const QByteArray &bytes, QString &problem) {
    // No O_CREAT: a file removed or renamed since the last write fails with ENOENT, and write()
    // answers that by writing the entry whole again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Appended::fileGone;
        problem = QString::fromLocal8Bit(std::strerror(errno));
        return Appended::failed;
    }
    ssize_t written;
    do {
        // A single write, retried only when a signal interrupts it; a partial write is not
        // continued.
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    // errno is saved before close(), which could change it.
    const int writeError = errno;
    ::close(fd);
    if (written == bytes.size())
        return Appended::done;
    // A short write is a failure too, since the file may now end in part of a line.
    problem = written < 0 ? QString::fromLocal8Bit(std::strerror(writeError))
                          : QStringLiteral("写入不完整");
    return Appended::failed;
}

} // namespace

UnfinishedRecordingJournal::UnfinishedRecordingJournal(QString folder)
    : m_folder(std::move(folder)) {}

QString UnfinishedRecordingJournal::pathOf(const QString &audioFileName) const {
    return m_folder + u'/' + audioFileName + suffix;
}

QString UnfinishedRecordingJournal::unsavedPathOf(const QString &audioFileName) const {
    return m_folder + u'/' + audioFileName + unsavedSuffix;
}

std::optional<QString> UnfinishedRecordingJournal::write(const Entry &entry) {
    const auto written = m_written.constFind(entry.audioFileName);
    // Written whole when nothing is known of this name, or when the start differs, which means a
    // new recording under the same name.
    if (written == m_written.constEnd() || written->startedAt != entry.startedAt)
        return writeWhole(entry);
    const std::optional<QByteArray> line = changeLine(*written, entry);
    // Nothing changed: no line is written and the known copy stays as it is.
    if (!line)
        return std::nullopt;
    QString problem;
    switch (appendTo(pathOf(entry.audioFileName), *line, problem)) {
    case Appended::done:
        m_written.insert(entry.audioFileName, entry);
        return std::nullopt;
    case Appended::fileGone:
        return writeWhole(entry);
    case Appended::failed:
        // What the file holds is no longer known: the next note writes it
        // whole.
        m_written.remove(entry.audioFileName);
        return problem;
    }
    return std::nullopt;
}

std::optional<QString> UnfinishedRecordingJournal::writeWhole(const Entry &entry) {
    // Dropped first so that a failed replace leaves no copy claiming the file's contents, and the
    // next write tries whole again.
    m_written.remove(entry.audioFileName);
    if (!QFileInfo(m_folder).isDir() && !QDir().mkpath(m_folder))
        return QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(m_folder);
    QJsonObject object;
    object.insert(QStringLiteral("audioFileName"), entry.audioFileName);
    json::insertDate(object, QStringLiteral("startedAt"), entry.startedAt);
    object.insert(meetingKey, entry.meeting);
    object.insert(QStringLiteral("transcript"), entry.transcript);
    // The file is replaced with the first line alone, which drops any change lines it held.
    if (std::optional<QString> problem =
            atomicfile::replace(pathOf(entry.audioFileName), json::compact(object)))
        return problem;
    m_written.insert(entry.audioFileName, entry);
    return std::nullopt;
}

std::optional<QByteArray> UnfinishedRecordingJournal::changeLine(const Entry &from,
                                                                 const Entry &to) {
    QJsonObject change;
    if (to.transcript != from.transcript) {
        // Example: going from "hello wor" to "hello world!" writes keep 9 and words "ld!".
        const qsizetype keep = sharedStart(from.transcript, to.transcript);
        change.insert(keepKey, keep);
        change.insert(wordsKey, to.transcript.sliced(keep));
    }
    // The meeting mark is only ever set by a change line; a change back to false is not written.
    if (to.meeting && !from.meeting)
        change.insert(meetingKey, true);
    if (change.isEmpty())
        return std::nullopt;
    // Begun with the line break: the first line was written without one.
    return '\n' + json::compact(change);
}

std::optional<UnfinishedRecordingJournal::Entry>
UnfinishedRecordingJournal::read(const QString &audioFileName) const {
    QFile file(pathOf(audioFileName));
    const bool unsaved = !file.exists() && QFileInfo::exists(unsavedPathOf(audioFileName));
    if (unsaved)
        file.setFileName(unsavedPathOf(audioFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Change lines begin with the break, so element 0 is always the whole first entry.
    const QList<QByteArray> lines = file.readAll().split('\n');
    const std::optional<QJsonObject> object = json::parseObject(lines.value(0));
    // A first line naming another recording counts as no entry.
    if (!object || json::string(*object, u"audioFileName") != audioFileName)
        return std::nullopt;
    Entry entry;
    entry.audioFileName = audioFileName;
    entry.unsaved = unsaved;
    entry.startedAt = json::date(*object, u"startedAt").value_or(QDateTime());
    entry.meeting = json::boolean(*object, u"meeting").value_or(false);
    entry.transcript = json::string(*object, u"transcript").value_or(QString());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<QJsonObject> change = json::parseObject(lines[i]);
        // A line cut short ends what is known.
        if (!change)
            break;
        if (json::boolean(*change, meetingKey).value_or(false))
            entry.meeting = true;
        const std::optional<qint64> keep = json::integer(*change, keepKey);
        const std::optional<QString> words = json::string(*change, wordsKey);
        // A line whose keep lies outside the text so far is skipped, but the lines after it are
        // still applied.
        if (keep && words && *keep >= 0 && *keep <= entry.transcript.size())
            entry.transcript = entry.transcript.first(*keep) + *words;
    }
    return entry;
}

void UnfinishedRecordingJournal::remove(const QString &audioFileName) {
    m_written.remove(audioFileName);
    QFile::remove(pathOf(audioFileName));
    QFile::remove(unsavedPathOf(audioFileName));
}

bool UnfinishedRecordingJournal::markUnsaved(const QString &audioFileName) {
    // A note written after this one would be an entry of its own again.
    m_written.remove(audioFileName);
    // Fails when there is no ".json" file, for example one already marked.
    return ::rename(QFile::encodeName(pathOf(audioFileName)).constData(),
                    QFile::encodeName(unsavedPathOf(audioFileName)).constData()) == 0;
}

QList<QString> UnfinishedRecordingJournal::audioFileNames() const {
    QList<QString> names;
    const QStringList entries = QDir(m_folder).entryList(
        {QStringLiteral("*") + suffix, QStringLiteral("*") + unsavedSuffix}, QDir::Files);
    for (const QString &entry : entries) {
        // A recording with both a ".json" and a ".unsaved" file is listed once.
        const QString name =
            entry.chopped((entry.endsWith(suffix) ? suffix : unsavedSuffix).size());
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace tovalit
