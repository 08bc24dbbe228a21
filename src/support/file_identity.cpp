/*
 * Builds FileIdentity values from stat results. of() copies device, inode, size and both times,
 * turned into nanoseconds. ofPath stats through links; ofDescriptor uses fstat on an open file.
 */
#include "support/file_identity.h"

#include <QFile>

#include <cerrno>

namespace tovalit {

namespace {

qint64 nanoseconds(const timespec &time) {
    // Whole seconds times a billion plus the remainder: 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

} // namespace

FileIdentity FileIdentity::of(const struct stat &status) {
    return {true,
            status.st_dev,
            status.st_ino,
            status.st_size,
            nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

std::optional<FileIdentity> FileIdentity::ofPath(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return of(status);
    // A missing file is a default identity (exists false, all zero), so two missing states compare
    // equal.
    if (errno == ENOENT)
        return FileIdentity{};
    // Any other failure, such as a denied lookup, gives nothing rather than a state.
    return std::nullopt;
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return of(status);
}

} // namespace tovalit
