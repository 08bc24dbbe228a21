#include "support/data_file_error.h"
#include "support/guarded_data_file.h"
#include "tests/support/file_contents.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::entriesOf;
using testing::readFile;
using testing::writeFile;

class TestFileError : public DataFileError {
public:
    TestFileError(Kind kind, QString detail)
        : DataFileError(QStringLiteral("测试文件"), kind, std::move(detail)) {}
};

// A file of names: "items:a,b,c".
QStringList itemsOf(const QByteArray &bytes) {
    return QString::fromUtf8(bytes.mid(6)).split(u',', Qt::SkipEmptyParts);
}

QByteArray fileOf(const QStringList &items) {
    return "items:" + items.join(u',').toUtf8();
}

// Theirs, then the names only we added.
QByteArray mergedItems(const std::optional<QByteArray> &base, const QByteArray &theirs,
                       const QByteArray &ours) {
    const QStringList before = base ? itemsOf(*base) : QStringList();
    QStringList merged = itemsOf(theirs);
    for (const QString &item : itemsOf(ours)) {
        if (!before.contains(item) && !merged.contains(item))
            merged.append(item);
    }
    return fileOf(merged);
}

// As an editor or a sync client saves: a new file renamed over the old.
void renameOver(const QString &path, const QByteArray &bytes) {
    const QString fresh = path + ".other-new";
    writeFile(fresh, bytes);
    ASSERT_EQ(
        std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

// Another program renames its version over the file while a write merges
// onto the one before: between our read of the file and our rename.
TEST(GuardedDataFileTest, AFileRenamedOverDuringAMergeIsMergedOntoAgainAndCopiedOnce) {
    for (const bool conflicted : {false, true}) {
        SCOPED_TRACE(conflicted ? "both changed one item" : "no item changed by both");
        QTemporaryDir folder;
        const QString path = folder.path() + "/data.txt";
        writeFile(path, "items:a");
        int merges = 0;
        std::optional<QByteArray> mergedOnto;
        GuardedDataFile file(
            GuardedDataFile::raisingAs<TestFileError>(),
            [](const QByteArray &bytes) { return bytes.startsWith("items:"); },
            [&](const std::optional<QByteArray> &base, const QByteArray &theirs,
                const QByteArray &ours) {
                if (++merges == 1)
                    renameOver(path, "items:a,b,c");
                mergedOnto = theirs;
                return GuardedDataFile::Merged{mergedItems(base, theirs, ours), conflicted};
            });
        ASSERT_EQ(file.read([&] { return path; }), QByteArray("items:a"));
        file.markReadDecoded();

        renameOver(path, "items:a,b");
        EXPECT_EQ(file.write(path, "items:a,d"), QByteArray("items:a,b,c,d"));
        EXPECT_EQ(readFile(path), "items:a,b,c,d") << "the later version is kept too";
        EXPECT_EQ(merges, 2);
        EXPECT_EQ(mergedOnto, QByteArray("items:a,b,c"));

        const QStringList copies = entriesOf(folder.path()).filter(".conflict-");
        if (!conflicted) {
            EXPECT_TRUE(copies.isEmpty()) << copies.join(", ").toStdString();
            EXPECT_EQ(file.takeConflictCopy(), std::nullopt);
            continue;
        }
        // The version the write replaced, and no other left unnamed.
        ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
        EXPECT_EQ(readFile(folder.path() + '/' + copies[0]), "items:a,b,c");
        EXPECT_EQ(file.takeConflictCopy(), folder.path() + '/' + copies[0]);
    }

    // A writer that renames over at every attempt: the write gives up and
    // leaves the file and its folder as that writer leaves them.
    QTemporaryDir folder;
    const QString path = folder.path() + "/data.txt";
    writeFile(path, "items:a");
    int merges = 0;
    GuardedDataFile file(
        GuardedDataFile::raisingAs<TestFileError>(),
        [](const QByteArray &bytes) { return bytes.startsWith("items:"); },
        [&](const std::optional<QByteArray> &base, const QByteArray &theirs,
            const QByteArray &ours) {
            renameOver(path, fileOf({"a", "b", QString::number(++merges)}));
            return GuardedDataFile::Merged{mergedItems(base, theirs, ours), true};
        });
    file.read([&] { return path; });
    file.markReadDecoded();
    renameOver(path, "items:a,b");
    try {
        file.write(path, "items:a,d");
        ADD_FAILURE() << "wrote over a file that changed at every attempt";
    } catch (const TestFileError &error) {
        EXPECT_EQ(error.kind(), DataFileError::Kind::WriteFailed);
    }
    EXPECT_EQ(readFile(path), fileOf({"a", "b", QString::number(merges)}));
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"data.txt"});
    EXPECT_EQ(file.takeConflictCopy(), std::nullopt);
}

} // namespace
} // namespace tovalit
