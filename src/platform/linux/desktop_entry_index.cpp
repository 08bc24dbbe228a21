/*
 * Maps a window's instance and class names to one application entry's id and shown name, taken
 * from .desktop files under the XDG data folders. entryForWindowClass holds the mutex, calls
 * refreshIfChanged, then searches m_entries. refreshIfChanged compares each listed folder's own
 * modification time with the one recorded at the last scan, and rebuilds the whole index when any
 * differs. scanFolder walks one folder recursively, derives each file's id and hands each new id
 * to parse, which reads only the [Desktop Entry] group. Folders are scanned in m_folders order, so
 * an id found in an earlier folder hides the same id in later ones.
 */
#include "platform/linux/desktop_entry_index.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace tovalit {

namespace {

// Builds the folders in priority order: the user's data home (XDG_DATA_HOME, else ~/.local/share),
// then each entry of XDG_DATA_DIRS (else /usr/local/share, then /usr/share), each with
// /applications appended. For XDG_DATA_DIRS "/opt/a::/usr/share" the empty part is skipped, giving
// /opt/a/applications and /usr/share/applications.
QStringList defaultFolders() {
    QStringList folders;
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    folders << home + QStringLiteral("/applications");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications");
    return folders;
}

// A missing folder gives an invalid QDateTime, so a folder that appears or vanishes compares
// unequal to its recorded time, while one that stays missing compares equal (invalid against
// invalid).
QDateTime modificationTime(const QString &folder) {
    QFileInfo info(folder);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

// An empty folder list or locale falls back to the defaults; the system locale name has the form
// "pt_BR".
DesktopEntryIndex::DesktopEntryIndex(QStringList folders, QString locale)
    : m_folders(folders.isEmpty() ? defaultFolders() : std::move(folders))
    , m_locale(locale.isEmpty() ? QLocale::system().name() : std::move(locale)) {}

void DesktopEntryIndex::refreshIfChanged() {
    // Nothing recorded yet means no scan has run, so the first call always scans.
    bool changed = m_scannedTimes.isEmpty();
    for (const QString &folder : m_folders) {
        const QDateTime modified = modificationTime(folder);
        // File times advance in coarse ticks: a folder changed in the same
        // tick as the last scan still shows the time that scan saw, so a
        // folder modified shortly before that scan is read again.
        const bool racy = modified.isValid() && m_scannedAt.isValid() &&
                          modified.msecsTo(m_scannedAt) < racyWindowMilliseconds;
        if (m_scannedTimes.value(folder) != modified || racy)
            changed = true;
    }
    if (!changed)
        return;
    // The rebuild is complete rather than per folder, so precedence between folders stays the same
    // as in the first scan.
    m_entries.clear();
    m_scannedTimes.clear();
    m_scannedAt = QDateTime::currentDateTimeUtc();
    for (const QString &folder : m_folders) {
        // The time is recorded before the folder is read, so a change made during the scan leaves
        // a newer time that differs at the next call.
        m_scannedTimes.insert(folder, modificationTime(folder));
        scanFolder(folder);
    }
}

void DesktopEntryIndex::scanFolder(const QString &folder) {
    // Seeding with ids from earlier folders is what lets those folders win over later ones.
    QSet<QString> known;
    for (const Entry &entry : std::as_const(m_entries))
        known.insert(entry.id);
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        // The id of applications/foo/bar.desktop is foo-bar.
        QString id = base.relativeFilePath(path);
        id.chop(int(qstrlen(".desktop")));
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        if (known.contains(id))
            continue;
        // The id is claimed before parsing, so a file that fails to open or is no Application
        // still hides files with the same id that come later, such as foo-bar.desktop against
        // foo/bar.desktop within one folder, in iteration order.
        known.insert(id);
        if (auto entry = parse(path, id))
            m_entries.append(*entry);
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::parse(const QString &path,
                                                                 const QString &id) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // For locale "pt_BR" the language is "pt", so the keys looked for are Name[pt_BR] and
    // Name[pt].
    const QString language = m_locale.section(QLatin1Char('_'), 0, 0);
    const QString exactKey = QStringLiteral("Name[%1]").arg(m_locale);
    const QString languageKey = QStringLiteral("Name[%1]").arg(language);
    QString name, exactName, languageName, type, wmClass;
    bool inMainGroup = false;
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any header switches groups, so keys in other groups (such as action groups) are
            // ignored until a [Desktop Entry] header comes again.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or an empty key are skipped; a repeated key keeps its last value,
        // since each match overwrites.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == exactKey)
            exactName = value;
        else if (key == languageKey)
            languageName = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("StartupWMClass"))
            wmClass = value;
    }
    // Type=Link, Type=Directory or no Type at all gives no entry.
    if (type != QLatin1String("Application"))
        return std::nullopt;
    // With locale pt_BR, Name[pt_BR] wins over Name[pt], which wins over Name; an entry with none
    // of them is dropped.
    const QString shown = !exactName.isEmpty()      ? exactName
                          : !languageName.isEmpty() ? languageName
                                                    : name;
    if (shown.isEmpty())
        return std::nullopt;
    return Entry{id, shown, wmClass};
}

std::optional<DesktopEntry> DesktopEntryIndex::entryForWindowClass(const QString &instanceName,
                                                                   const QString &className) {
    // Refreshing and reading share m_entries, so both happen under the one lock.
    std::lock_guard lock(m_mutex);
    refreshIfChanged();
    const QStringList keys = {className, instanceName};
    // Comparison is case-insensitive, and empty names never match, so a window with no class can
    // still match on its instance name.
    const auto matches = [&keys](const QString &candidate) {
        if (candidate.isEmpty())
            return false;
        for (const QString &key : keys) {
            if (!key.isEmpty() && candidate.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    // The entry that names the window class wins, then one whose id is the
    // class, then one whose reverse-domain id ends in it (org.kde.kate).
    // Where several name the class, a launcher among them (Emacs's client
    // entry names Emacs's class too) gives way to the one named after it.
    std::optional<Entry> declaring;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!matches(entry.startupWindowClass))
            continue;
        // An id like "org.kde.kate" declaring StartupWMClass=kate, for window class "Kate",
        // matches on its last dotted part and is returned at once.
        if (matches(entry.id) || matches(entry.id.section(QLatin1Char('.'), -1)))
            return DesktopEntry{entry.id, entry.name};
        if (!declaring)
            declaring = entry;
    }
    // Only when no declaring entry is named after the class does the first declaring entry found
    // in scan order win.
    if (declaring)
        return DesktopEntry{declaring->id, declaring->name};
    for (const Entry &entry : std::as_const(m_entries)) {
        if (matches(entry.id))
            return DesktopEntry{entry.id, entry.name};
    }
    for (const Entry &entry : std::as_const(m_entries)) {
        // The dot test leaves out ids without a dot, whose last part is the whole id and was
        // already tried by the loop above.
        if (entry.id.contains(QLatin1Char('.')) && matches(entry.id.section(QLatin1Char('.'), -1)))
            return DesktopEntry{entry.id, entry.name};
    }
    return std::nullopt;
}

} // namespace tovalit
