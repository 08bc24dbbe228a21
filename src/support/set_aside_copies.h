#pragma once

#include "support/guarded_data_file.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

namespace tovalit {

// A copy's whole name, after its folder when that is `elsewhere`, not the
// data folder whose copies the user knows where to find; the home folder
// as "~", so that a short folder and the name fit a notice's lines.
QString setAsideCopyToldName(const QString &path, const std::optional<QString> &elsewhere);

// A copy of a data file that its store left beside it, and why.
template <class Reason>
struct SetAsideCopy {
    using Why = Reason;
    Why why;
    QString path;
    // The copy's folder, when it is not the folder the user knows the data
    // file by: the data file is a link into another folder (a dotfiles or
    // synced folder), and the copy sits beside the file the link leads to.
    std::optional<QString> elsewhere = std::nullopt;
    bool operator==(const SetAsideCopy &other) const = default;

    // How a notice names it: by its whole name, and by its folder too when
    // that is not the data folder.
    QString toldName() const { return setAsideCopyToldName(path, elsewhere); }
};

// The copies a store left beside its data file, each to be reported once so
// that the user can be told where it is. Noted on the store's executor,
// taken from any thread. `Why` names at least `unread` (a save moved the
// file aside) and `conflict` (a save kept the other writer's version).
template <class Why>
class SetAsideCopies {
public:
    using Copy = SetAsideCopy<Why>;

    // A copy of the data file at `dataFile`, as the data folder names it.
    void note(Why why, const std::optional<QString> &path, const QString &dataFile) {
        if (!path)
            return;
        const QString folder = QFileInfo(*path).absolutePath();
        Copy copy{why, QDir::toNativeSeparators(*path)};
        if (folder != QFileInfo(dataFile).absolutePath())
            copy.elsewhere = QDir::toNativeSeparators(folder);
        std::lock_guard lock(m_mutex);
        m_copies.append(std::move(copy));
    }

    // The copies noted since the last call, oldest first.
    QList<Copy> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_copies, {});
    }

    // GuardedDataFile::write, noting the copies it left whether it
    // succeeded or not: a write that failed may have moved the file aside.
    QByteArray write(GuardedDataFile &file, const QString &path, const QByteArray &bytes) {
        QByteArray written;
        try {
            written = file.write(path, bytes);
        } catch (...) {
            noteCopiesOfWrite(file, path);
            throw;
        }
        noteCopiesOfWrite(file, path);
        return written;
    }

private:
    void noteCopiesOfWrite(GuardedDataFile &file, const QString &path) {
        note(Why::unread, file.takeSetAside(), path);
        note(Why::conflict, file.takeConflictCopy(), path);
    }

    std::mutex m_mutex;
    QList<Copy> m_copies;
};

} // namespace tovalit
