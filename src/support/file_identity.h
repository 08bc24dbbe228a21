#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace tovalit {

// One state of a file as stat(2) tells it. Two equal identities mean the
// file was neither written nor replaced in between: a rename over it
// brings another inode, a write in place another change time, which no
// program can set back.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;

    static FileIdentity of(const struct stat &status);
    // Through links. A missing file is one state too; nothing when the
    // file cannot be looked at.
    static std::optional<FileIdentity> ofPath(const QString &path);
    static std::optional<FileIdentity> ofDescriptor(int fd);
    bool operator==(const FileIdentity &) const = default;
};

} // namespace tovalit
