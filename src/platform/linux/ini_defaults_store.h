#pragma once

#include "platform/defaults_store.h"
#include "platform/linux/ini_document.h"
#include "support/clock.h"
#include "support/settling_file.h"

#include <QSet>
#include <QVariant>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace tovalit {

// Preferences in an INI file, by default $XDG_CONFIG_HOME/Tovalit/Tovalit.ini,
// in the dialect of Qt's QSettings. INI text carries no types: "true" and
// "false" read as Booleans (and as strings), data is kept in Qt's
// "@ByteArray(...)" form and reads only as data.
//
// Changes are kept in this object until synchronize() writes them, all
// together, into the file as it is on the disk then (another instance or
// process may have changed other keys meanwhile); the file is replaced
// atomically, so a crash or a full disk leaves the previous file whole.
// A file that cannot be read (a folder on the way not reachable yet, a loop
// of links, no permission) is never taken for a missing one: nothing is
// written over it until it reads again, and then only the changes made;
// from then on this object holds its values.
// Nor is a file another program is writing in place (a copy from a
// backup, an editor, a sync tool). At the start, one that ends in the
// middle of a line (we and QSettings end every line) reads as unreadable
// while its writer may still be at it (settlingfile::Watch, as for the
// lexicon and the instruction library). A save never replaces a file
// another writer changed since this object read or wrote it when that
// file ends in the middle of a line (but for one put in place whole,
// renamed in or made where there was none and left alone ten seconds,
// whose last line is a whole setting), or was rewritten in place and lacks
// a setting this object read or wrote (a group of another program's
// included), however long ago it was written: a writer may pause for any
// time. Nor one rewritten in place in the last ten seconds, whole lines
// or not. And a save whose file changed between its read and its rename
// replaces nothing. Each time the changes stay pending: the other
// writer's bytes would otherwise go into a file that no longer has a
// name. A file holding text a save would leave out (garbage, another
// program's file) is copied whole beside itself as
// "Tovalit.ini.unreadable-<UTC stamp>" before it is replaced; without the
// copy, nothing replaces it. A copy still untold when the store ends (the
// quit's save kept it) is noted beside the file ("Tovalit.ini.untold-copy")
// and given by the next store's takeKeptCopy().
// Not thread-safe: one instance per thread.
class IniDefaultsStore final : public DefaultsStore {
public:
    // Reads the file, and clears what a save killed half-way left beside it.
    // `beforeReplace` is called by a save after it read the file and before
    // the new one takes its place: where another writer may come in.
    // `clock` is what a file's last change is measured from (the system's
    // when empty).
    explicit IniDefaultsStore(const QString &filePath, std::function<void()> beforeReplace = {},
                              Clock clock = {});
    // Writes what is still unsaved, and notes a copy nobody took.
    ~IniDefaultsStore() override;
    // The store on the standard file, resolved from the environment now.
    static QString standardFilePath();

    QString filePath() const;

    std::optional<bool> boolean(const QString &key) const override;
    std::optional<QString> string(const QString &key) const override;
    std::optional<QByteArray> data(const QString &key) const override;
    bool contains(const QString &key) const override;
    std::optional<QString> loadProblem() const override;

    void setBoolean(const QString &key, bool value) override;
    void setString(const QString &key, const QString &value) override;
    void setData(const QString &key, const QByteArray &value) override;
    void remove(const QString &key) override;
    std::optional<QString> synchronize() override;
    std::optional<QString> takeKeptCopy() override;

private:
    struct Change {
        QString key;
        std::optional<QVariant> value; // QString or QByteArray; nothing removes
    };
    // How a file came to be as a look finds it, against the look before:
    // put in place whole (another inode than the one there before: a
    // rename), made where there was none (written whole or not), or
    // rewritten in place.
    enum class Arrival { renamedIn, madeAnew, inPlace };
    // `before` is how the file the look before found came there: a file
    // unchanged since keeps it.
    static Arrival arrivalOf(const std::optional<FileIdentity> &now,
                             const std::optional<FileIdentity> &lastLook, Arrival before);
    struct KeptCopy {
        QString path;
    };
    static void apply(IniDocument &document, const Change &change);
    // Writes `bytes`, the file as a save found it, beside it whole; the
    // reason when that fails.
    std::variant<KeptCopy, QString> keepCopy(const QByteArray &bytes) const;
    void change(const QString &key, std::optional<QVariant> value);
    // Why the file found by a save (`bytes`, and its `stamp`; nothing for
    // no file) may not be its writer's finished work, which the save must
    // not replace; `lastLook` is the file the look before found.
    std::optional<QString> whyNotFinished(const QByteArray &bytes,
                                          const std::optional<FileIdentity> &stamp,
                                          const std::optional<FileIdentity> &lastLook);
    // A file that ends inside its last line, that line a whole setting,
    // is its writer's finished work: put in place whole by a rename, or
    // made where there was none and left alone since.
    bool finishedWithoutLineEnd(const QByteArray &bytes, bool mayBeAtWork) const;
    // A key the file held when this store took it is missing from
    // `document`, and is not one of the removals pending.
    bool lacksTakenKeys(const IniDocument &document) const;
    // The file's text as read whole or written, and its stamp then (none
    // for no file), as what the file holds now.
    void take(const QByteArray &bytes, const std::optional<FileIdentity> &stamp);
    // Where a copy a store kept and nobody took is noted for the next.
    QString untoldCopyNotePath() const;
    // The copy an earlier store noted, when it is still there.
    std::optional<QString> rememberedCopy();
    void rememberUntoldCopy(const QString &copy) const;

    QString m_path;
    std::function<void()> m_beforeReplace;
    settlingfile::Watch m_watch;
    IniDocument m_document;
    std::optional<QString> m_loadProblem;
    std::vector<Change> m_unsaved;
    // The file's text as this store last read it whole or wrote it, with
    // its stamp and its keys; nothing before either.
    std::optional<QByteArray> m_taken;
    std::optional<FileIdentity> m_takenStamp;
    QSet<QString> m_takenKeys;
    // The file the last look at it found, whatever it held.
    std::optional<FileIdentity> m_lastLook;
    // How the file the last look found came there. One there at the start
    // may be a writer's pause as well as its end: it counts as rewritten
    // in place.
    Arrival m_arrival = Arrival::inPlace;
    // The copy the last save kept of a file it could not keep whole, or
    // one an earlier store noted untold.
    std::optional<QString> m_keptCopy;
    // m_keptCopy is the noted one, whose note goes once it is taken.
    bool m_keptCopyRemembered = false;
};

} // namespace tovalit
