#include "platform/linux/ini_defaults_store.h"

#include "support/atomic_file.h"
#include "support/folder_lock.h"
#include "support/guarded_data_file.h"
#include "support/path_presence.h"
#include "support/settling_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalit {

namespace {

// The file's text as one read found it, with its stamp then; neither when
// there was no file.
struct FileReading {
    QByteArray bytes;
    std::optional<FileIdentity> stamp;
};

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QString unfinishedProblem() {
    return QStringLiteral("文件尚未写完，可能正被其他程序写入");
}

bool endsMidLine(const QByteArray &bytes) {
    return !bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r');
}

// Ends in the middle of a line of this format. Text of another encoding
// (UTF-16 ends "\n\0") is no line of ours that a writer is half-way
// through: left alone, it is as finished as it will ever be.
bool endsMidLineOfOurs(const QByteArray &bytes) {
    if (!endsMidLine(bytes))
        return false;
    const qsizetype lineStart = std::max(bytes.lastIndexOf('\n'), bytes.lastIndexOf('\r')) + 1;
    return bytes.indexOf('\0', lineStart) == -1;
}

// The file's text, empty when there is none; nothing, with the reason in
// `problem`, when it may exist but cannot be read, or was written on as it
// was read.
std::optional<FileReading> readFile(const QString &path, QString &problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const PathPresence presence = PathPresence::of(path, PathPresence::Links::follow);
        if (presence.kind == PathPresence::Kind::absent)
            return FileReading();
        problem =
            presence.kind == PathPresence::Kind::unknown ? presence.problem : file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problem = file.errorString();
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0) {
        problem = systemError(errno);
        return std::nullopt;
    }
    // Written on while we read, or cut short: the rest is still to come.
    if (status.st_size != off_t(bytes.size())) {
        problem = unfinishedProblem();
        return std::nullopt;
    }
    return FileReading{std::move(bytes), FileIdentity::of(status)};
}

std::optional<QByteArray> readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Why the file must not be replaced now: someone wrote it, removed it or
// put another in its place since `reading`; nothing when it is as read.
std::optional<QString> changedSince(const QString &path, const FileReading &reading) {
    struct stat status {};
    std::optional<FileIdentity> now;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        now = FileIdentity::of(status);
    else if (errno != ENOENT)
        return QStringLiteral("cannot look at ") + path + QStringLiteral(": ") + systemError(errno);
    // A write of the same size within one tick of the file system's clock
    // leaves the stamp as it was: the text tells.
    if (now == reading.stamp && (!now || readAll(path) == reading.bytes))
        return std::nullopt;
    return path +
           QStringLiteral(" changed while it was being saved: another program is writing it");
}

} // namespace

IniDefaultsStore::IniDefaultsStore(const QString &filePath, std::function<void()> beforeReplace,
                                   Clock clock)
    : m_path(filePath)
    , m_beforeReplace(std::move(beforeReplace))
    , m_watch(std::move(clock)) {
    atomicfile::removeStaleTemporaries(m_path);
    QString problem;
    std::optional<FileReading> reading = readFile(m_path, problem);
    if (reading) {
        m_lastLook = reading->stamp;
        // Every program that writes this format ends its last line, so a
        // file that ends inside one may have its writer still at it. A
        // person's editor may save no final line end: such a file is
        // finished once no writer can still be at it. Nothing shorter
        // will do: a writer that pauses changes neither the bytes nor the
        // stamp, so reads that agree cannot tell its pause from the end of
        // its work.
        if (endsMidLine(reading->bytes) && m_watch.writerMayBeAtWork(reading->stamp)) {
            problem = unfinishedProblem();
            reading.reset();
        }
    }
    if (reading) {
        m_document = IniDocument::parse(reading->bytes);
        take(reading->bytes, reading->stamp);
    } else {
        m_loadProblem = QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + problem;
    }
    m_keptCopy = rememberedCopy();
}

IniDefaultsStore::~IniDefaultsStore() {
    if (!m_unsaved.empty())
        synchronize();
    // The last saves of a run, the quit's among them, come when no window
    // is left to say where the file went: the next start says it. A copy
    // only read from the note is another store's to tell, which may have
    // told it already.
    if (m_keptCopy && !m_keptCopyRemembered)
        rememberUntoldCopy(*m_keptCopy);
}

QString IniDefaultsStore::untoldCopyNotePath() const {
    return m_path + QStringLiteral(".untold-copy");
}

std::optional<QString> IniDefaultsStore::rememberedCopy() {
    const std::optional<QByteArray> note = readAll(untoldCopyNotePath());
    if (!note)
        return std::nullopt;
    const QString copy = QString::fromUtf8(note->trimmed());
    // Removed or moved by the user meanwhile: there is nothing to tell.
    if (copy.isEmpty() || !QFileInfo(copy).isFile()) {
        QFile::remove(untoldCopyNotePath());
        return std::nullopt;
    }
    m_keptCopyRemembered = true;
    return copy;
}

void IniDefaultsStore::rememberUntoldCopy(const QString &copy) const {
    // Nothing more can be done for it at the end of the process than to
    // leave the copy untold, as before.
    static_cast<void>(atomicfile::replace(untoldCopyNotePath(), copy.toUtf8() + '\n'));
}

QString IniDefaultsStore::standardFilePath() {
    // Resolved on every call rather than through QSettings' user scope,
    // which fixes the folder at first use.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tovalit/Tovalit.ini");
}

QString IniDefaultsStore::filePath() const {
    return m_path;
}

std::optional<bool> IniDefaultsStore::boolean(const QString &key) const {
    const auto text = string(key);
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<QString> IniDefaultsStore::string(const QString &key) const {
    const auto value = m_document.value(key);
    if (!value || value->typeId() != QMetaType::QString)
        return std::nullopt;
    return value->toString();
}

std::optional<QByteArray> IniDefaultsStore::data(const QString &key) const {
    const auto value = m_document.value(key);
    if (!value || value->typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value->toByteArray();
}

bool IniDefaultsStore::contains(const QString &key) const {
    return m_document.contains(key);
}

std::optional<QString> IniDefaultsStore::loadProblem() const {
    return m_loadProblem;
}

void IniDefaultsStore::setBoolean(const QString &key, bool value) {
    change(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void IniDefaultsStore::setString(const QString &key, const QString &value) {
    change(key, value);
}

void IniDefaultsStore::setData(const QString &key, const QByteArray &value) {
    change(key, value);
}

void IniDefaultsStore::remove(const QString &key) {
    change(key, std::nullopt);
}

void IniDefaultsStore::change(const QString &key, std::optional<QVariant> value) {
    Change change{key, std::move(value)};
    apply(m_document, change);
    m_unsaved.push_back(std::move(change));
}

void IniDefaultsStore::apply(IniDocument &document, const Change &change) {
    if (!change.value)
        document.remove(change.key);
    else if (change.value->typeId() == QMetaType::QByteArray)
        document.setData(change.key, change.value->toByteArray());
    else
        document.setString(change.key, change.value->toString());
}

std::optional<QString> IniDefaultsStore::synchronize() {
    const QString folder = QFileInfo(m_path).path();
    const PathPresence folderPresence = PathPresence::of(folder, PathPresence::Links::follow);
    if (folderPresence.kind == PathPresence::Kind::unknown)
        return QStringLiteral("cannot look at ") + folder + QStringLiteral(": ") +
               folderPresence.problem;
    if (folderPresence.kind == PathPresence::Kind::absent) {
        // Nothing to keep (removals only): no folder made for it.
        IniDocument empty;
        for (const Change &change : m_unsaved)
            apply(empty, change);
        if (empty.toBytes().isEmpty()) {
            take(QByteArray(), std::nullopt);
            m_unsaved.clear();
            m_document = std::move(empty);
            m_loadProblem.reset();
            return std::nullopt;
        }
        if (!QDir().mkpath(folder))
            return QStringLiteral("cannot create ") + folder;
    }
    // Read-change-write of the file is one step for every instance and
    // process.
    const FolderLock lock(folder);
    QString problem;
    const auto current = readFile(m_path, problem);
    if (!current)
        return QStringLiteral("cannot read ") + m_path + QStringLiteral(": ") + problem;
    const std::optional<FileIdentity> lastLook = std::exchange(m_lastLook, current->stamp);
    m_arrival = arrivalOf(current->stamp, lastLook, m_arrival);
    if (auto refusal = whyNotFinished(current->bytes, current->stamp, lastLook))
        return refusal;
    IniDocument document = IniDocument::parse(current->bytes);
    for (const Change &change : m_unsaved)
        apply(document, change);
    // Changes that change nothing (the removal of keys long gone, at every
    // start) leave the file alone.
    const QByteArray text = document.toBytes();
    std::optional<FileIdentity> stamp = current->stamp;
    if (text != current->bytes) {
        if (m_beforeReplace)
            m_beforeReplace();
        // Lines a save leaves out may be the user's (a file put in its
        // place by mistake, a disk's damage): they stay findable.
        std::optional<QString> copy;
        if (document.leavesTextOut()) {
            auto kept = keepCopy(current->bytes);
            if (const auto *error = std::get_if<QString>(&kept))
                return *error;
            copy = std::get<KeptCopy>(kept).path;
        }
        // Another writer holds no lock of ours: its write between our read
        // and our rename would be lost with the file we replace.
        if (auto error =
                atomicfile::replace(m_path, text, [&] { return changedSince(m_path, *current); })) {
            // The file it copies is still there, as it was.
            if (copy)
                QFile::remove(*copy);
            return error;
        }
        if (copy) {
            m_keptCopy = copy;
            m_keptCopyRemembered = false;
        }
        stamp = FileIdentity::ofPath(m_path);
        m_lastLook = stamp;
    }
    take(text, stamp);
    m_unsaved.clear();
    m_document = std::move(document);
    m_loadProblem.reset();
    return std::nullopt;
}

std::optional<QString> IniDefaultsStore::takeKeptCopy() {
    if (std::exchange(m_keptCopyRemembered, false))
        QFile::remove(untoldCopyNotePath());
    return std::exchange(m_keptCopy, std::nullopt);
}

std::variant<IniDefaultsStore::KeptCopy, QString>
IniDefaultsStore::keepCopy(const QByteArray &bytes) const {
    // Through a link, beside the file it leads to, which is the user's.
    const QString path = GuardedDataFile::setAsidePath(atomicfile::linkTarget(m_path),
                                                       QDateTime::currentDateTimeUtc());
    if (auto error = atomicfile::replace(path, bytes))
        return QStringLiteral("cannot keep a copy of ") + m_path + QStringLiteral(" as ") + path +
               QStringLiteral(": ") + *error;
    return KeptCopy{path};
}

std::optional<QString>
IniDefaultsStore::whyNotFinished(const QByteArray &bytes, const std::optional<FileIdentity> &stamp,
                                 const std::optional<FileIdentity> &lastLook) {
    const bool mayBeAtWork = m_watch.writerMayBeAtWork(stamp);
    // As this store wrote it or read it whole: nobody else's work is in it.
    if (m_taken && bytes == *m_taken && stamp == m_takenStamp)
        return std::nullopt;
    const QString unfinished =
        QStringLiteral("cannot read ") + m_path + QStringLiteral(": ") + unfinishedProblem();
    // A line of ours cut short: however long ago it was written, a writer
    // may pause for any time, and its bytes would go on into a file that
    // no longer has a name. Unless the file was put in place whole and
    // only its final line end is missing (printf, a template tool, an
    // editor set not to add one): nobody writes on into that.
    if (endsMidLineOfOurs(bytes)) {
        if (!finishedWithoutLineEnd(bytes, mayBeAtWork))
            return unfinished;
    } else if (endsMidLine(bytes) && mayBeAtWork) {
        // Another encoding's text, or a writer filling a file it made full
        // length first: finished once nobody has touched it for a while,
        // and copied aside whole before it is replaced.
        return unfinished;
    }
    // A file put in place whole (a rename: another instance, most editors
    // and sync tools) is finished. One rewritten in place may be short of
    // what its writer has still to write, for as long as that writer
    // pauses: the settings this store took from it tell, and a change in
    // the last moments may be followed by more.
    const bool rewrittenInPlace = lastLook && stamp && settlingfile::sameFile(*stamp, *lastLook);
    if (!rewrittenInPlace)
        return std::nullopt;
    if (lacksTakenKeys(IniDocument::parse(bytes)))
        return m_path + QStringLiteral(" holds fewer settings than were read from it: another "
                                       "program is writing it");
    if (mayBeAtWork)
        return unfinished;
    return std::nullopt;
}

IniDefaultsStore::Arrival IniDefaultsStore::arrivalOf(const std::optional<FileIdentity> &now,
                                                      const std::optional<FileIdentity> &lastLook,
                                                      Arrival before) {
    if (!now || !now->exists || !lastLook || !lastLook->exists)
        return Arrival::madeAnew;
    if (!settlingfile::sameFile(*now, *lastLook))
        return Arrival::renamedIn;
    return *now == *lastLook ? before : Arrival::inPlace;
}

bool IniDefaultsStore::finishedWithoutLineEnd(const QByteArray &bytes, bool mayBeAtWork) const {
    if (!IniDocument::endsInWholeSetting(bytes))
        return false;
    switch (m_arrival) {
    case Arrival::renamedIn:
        return true;
    case Arrival::madeAnew:
        return !mayBeAtWork;
    case Arrival::inPlace:
        break;
    }
    return false;
}

bool IniDefaultsStore::lacksTakenKeys(const IniDocument &document) const {
    QSet<QString> removed;
    for (const Change &change : m_unsaved) {
        if (change.value)
            removed.remove(change.key);
        else
            removed.insert(change.key);
    }
    const QSet<QString> found = document.keys();
    for (const QString &key : m_takenKeys) {
        if (!found.contains(key) && !removed.contains(key))
            return true;
    }
    return false;
}

void IniDefaultsStore::take(const QByteArray &bytes, const std::optional<FileIdentity> &stamp) {
    m_taken = bytes;
    m_takenStamp = stamp;
    m_takenKeys = IniDocument::parse(bytes).keys();
}

} // namespace tovalit
