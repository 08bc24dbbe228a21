#pragma once

#include "services/history/history_file_codec.h"
#include "support/file_identity.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovalit {

class HeldRecordings;

// The file operations of the history's folders. Those that throw fail with
// a HistoryStoreError naming the path.
class HistoryFiles {
public:
    HistoryFiles() = delete;

    // Whether a history file is there to read; one that cannot be looked at
    // fails as a read does, lest it pass for none and be written over.
    static bool isThere(const QString &path);
    // history.json decoded as it is read, with the state of the file read
    // when asked for.
    static HistoryFileCodec::Decoded readHistory(const QString &path,
                                                 std::optional<FileIdentity> *identity = nullptr);
    static void writeAtomically(const QString &path, const QByteArray &bytes);
    // Each leaves the entries `held` holds, when given; a file that will
    // not go stays.
    static void removeFiles(const QString &folder, const QSet<QString> &names,
                            HeldRecordings *held = nullptr);
    // Every entry, hidden ones too; a folder that cannot be listed fails.
    static void clearFolder(const QString &folder, HeldRecordings *held = nullptr);
    static void makeFolder(const QString &path);

    // Names in a folder, hidden ones left out, without a stat per entry (a
    // history holds thousands of transcripts). Nothing when it cannot be
    // read. The temporaries of unfinished saves, which are hidden, go to
    // `temporaries` when it is given.
    static std::optional<QStringList> listFolder(const QString &folder,
                                                 QStringList *temporaries = nullptr);
    // Whether the folder holds a name that listFolder lists; not when it
    // cannot be read. Reads no further than the first.
    static bool holdsAny(const QString &folder);
    // The same names as the file system holds them, each handed to
    // `visit` as it is read, with no string made of it; false when the
    // folder cannot be read.
    static bool visitFolder(const QString &folder, QStringList *temporaries,
                            const std::function<void(QByteArrayView name)> &visit);
    // The whole file, or nothing when it cannot be read. One open, reads
    // into a growing buffer, one close: no stat of its own.
    static std::optional<QByteArray> readSmallFile(const QString &path);
};

} // namespace tovalit
