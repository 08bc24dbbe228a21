#include "platform/linux/ini_defaults_store.h"
#include "tests/support/file_contents.h"
#include "tests/support/in_place_writer_process.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utility>

namespace tovalit {
namespace {

using IniDefaultsStoreTest = testing::WithTemporaryUserFolders;

TEST_F(IniDefaultsStoreTest, ValuesSurviveANewInstanceWithTheirKinds) {
    const QString path = IniDefaultsStore::standardFilePath();
    EXPECT_EQ(path, folders.configHome() + QStringLiteral("/Tovalit/Tovalit.ini"));
    {
        IniDefaultsStore store(path);
        store.setBoolean(QStringLiteral("vellup_transcriber.keepAudioFiles"), false);
        store.setString(QStringLiteral("vellup_transcriber.preferredLocaleIdentifier"),
                        QStringLiteral("zh-CN"));
        store.setString(QStringLiteral("comma"), QStringLiteral("a, b"));
        store.setString(QStringLiteral("at"), QStringLiteral("@ByteArray(x)"));
        store.setData(QStringLiteral("vellup_transcriber.shortcutConfiguration"),
                      QByteArray("{\"kind\":1}\n\0x", 14));
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    ASSERT_TRUE(QFile::exists(path)) << "every write reaches the file at once";

    const IniDefaultsStore reread(path);
    EXPECT_EQ(reread.boolean(QStringLiteral("vellup_transcriber.keepAudioFiles")), false);
    EXPECT_EQ(reread.string(QStringLiteral("vellup_transcriber.preferredLocaleIdentifier")),
              QStringLiteral("zh-CN"));
    EXPECT_FALSE(reread.boolean(QStringLiteral("vellup_transcriber.preferredLocaleIdentifier")));
    EXPECT_EQ(reread.string(QStringLiteral("comma")), QStringLiteral("a, b"));
    EXPECT_EQ(reread.string(QStringLiteral("at")), QStringLiteral("@ByteArray(x)"))
        << "text never turns into data";
    EXPECT_FALSE(reread.data(QStringLiteral("at")));
    EXPECT_EQ(reread.data(QStringLiteral("vellup_transcriber.shortcutConfiguration")),
              QByteArray("{\"kind\":1}\n\0x", 14));
    EXPECT_FALSE(reread.string(QStringLiteral("vellup_transcriber.shortcutConfiguration")));
    EXPECT_FALSE(reread.contains(QStringLiteral("gone")));
}

// The file is replaced whole on every write, so its inode tells a write.
ino_t inodeOf(const QString &path) {
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

TEST_F(IniDefaultsStoreTest, AValueTheFileAlreadyHoldsIsNotWrittenAgain) {
    const QString path = IniDefaultsStore::standardFilePath();
    const auto setAll = [](IniDefaultsStore &store) {
        store.setBoolean(QStringLiteral("flag"), true);
        store.setString(QStringLiteral("text"), QStringLiteral("一"));
        store.setData(QStringLiteral("data"), QByteArray("\0x", 2));
        return store.synchronize();
    };
    IniDefaultsStore store(path);
    ASSERT_EQ(setAll(store), std::nullopt);
    const ino_t written = inodeOf(path);
    ASSERT_NE(written, 0u);

    ASSERT_EQ(setAll(store), std::nullopt);
    IniDefaultsStore another(path);
    ASSERT_EQ(setAll(another), std::nullopt);
    EXPECT_EQ(inodeOf(path), written) << "the same values were written to the file again";

    // Text that reads like the stored data, and a real change, are written.
    another.setString(QStringLiteral("data"), QStringLiteral("@ByteArray(\\0x)"));
    ASSERT_EQ(another.synchronize(), std::nullopt);
    EXPECT_NE(inodeOf(path), written);
    const ino_t rewritten = inodeOf(path);
    another.setBoolean(QStringLiteral("flag"), false);
    ASSERT_EQ(another.synchronize(), std::nullopt);
    EXPECT_NE(inodeOf(path), rewritten);
    EXPECT_EQ(IniDefaultsStore(path).boolean(QStringLiteral("flag")), false);
}

TEST_F(IniDefaultsStoreTest, HandEditedTextIsReadByKind) {
    const QString path = IniDefaultsStore::standardFilePath();
    QDir().mkpath(folders.configHome() + QStringLiteral("/Tovalit"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nvellup_transcriber.keepAudioFiles=yes\nvellup_transcriber."
               "autoCopyFinalText=false\n");
    file.close();

    const IniDefaultsStore store(path);
    EXPECT_FALSE(store.boolean(QStringLiteral("vellup_transcriber.keepAudioFiles")));
    EXPECT_EQ(store.string(QStringLiteral("vellup_transcriber.keepAudioFiles")),
              QStringLiteral("yes"));
    EXPECT_EQ(store.boolean(QStringLiteral("vellup_transcriber.autoCopyFinalText")), false);
}

// A user's file as another program rewrites it in place (a copy from a
// backup, an editor that saves in place, a sync tool): truncated, then
// written part by part.
const QByteArray usersFile = "[General]\n"
                             "vellup_transcriber.autoCopyFinalText=false\n"
                             "vellup_transcriber.keepAudioFiles=false\n"
                             "vellup_transcriber.cachedMicrophonePermission=denied\n"
                             "\n"
                             "[user]\n"
                             "name=someone\n";
const QString microphone = QStringLiteral("vellup_transcriber.cachedMicrophonePermission");

// The text as another program saves it "as Unicode", with its byte order
// mark.
QByteArray utf16(const QByteArray &text, QSysInfo::Endian order) {
    QByteArray bytes =
        order == QSysInfo::LittleEndian ? QByteArray("\xff\xfe", 2) : QByteArray("\xfe\xff", 2);
    for (const QChar unit : QString::fromUtf8(text)) {
        const char high = char(unit.unicode() >> 8);
        const char low = char(unit.unicode() & 0xff);
        bytes += order == QSysInfo::LittleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1}
                                                 : QByteArray{&high, 1} + QByteArray{&low, 1};
    }
    return bytes;
}

TEST_F(IniDefaultsStoreTest, AFileCutMidLineIsReadAsUnreadableAndNeverReplaced) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray half = usersFile.left(usersFile.indexOf("keepAudioFiles") + 10);
    testing::writeFile(path, half);

    QDateTime now = QDateTime::currentDateTimeUtc();
    IniDefaultsStore store(path, {}, [&] { return now; });
    ASSERT_TRUE(store.loadProblem()) << "what the start read is not the user's file";
    EXPECT_TRUE(store.loadProblem()->startsWith(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(store.loadProblem()->contains(QStringLiteral("尚未写完")))
        << store.loadProblem()->toStdString();
    EXPECT_FALSE(store.boolean(QStringLiteral("vellup_transcriber.autoCopyFinalText")));

    store.setString(microphone, QStringLiteral("granted"));
    EXPECT_TRUE(store.synchronize()) << "a save over the writer's first bytes";
    EXPECT_EQ(testing::readFile(path), half);
    EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()),
              QStringList{QStringLiteral("Tovalit.ini")});

    // The writer is done: once it has left the file alone for a while, the
    // change goes into its file.
    testing::writeFile(path, usersFile);
    EXPECT_TRUE(store.synchronize()) << "a file rewritten in place this moment";
    now = QDateTime::currentDateTimeUtc().addSecs(10);
    EXPECT_EQ(store.synchronize(), std::nullopt);
    EXPECT_FALSE(store.loadProblem());
    EXPECT_EQ(store.boolean(QStringLiteral("vellup_transcriber.autoCopyFinalText")), false);
    QByteArray expected = usersFile;
    expected.replace("Permission=denied", "Permission=granted");
    EXPECT_EQ(testing::readFile(path), expected);

    // A person's editor that saves no final line end: once the file has
    // held still a while, it is finished, and read whole.
    testing::writeFile(path, usersFile.chopped(1));
    const struct timespec minuteAgo = {::time(nullptr) - 60, 0};
    const struct timespec times[2] = {minuteAgo, minuteAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    IniDefaultsStore edited(path);
    EXPECT_FALSE(edited.loadProblem()) << edited.loadProblem()->toStdString();
    EXPECT_EQ(edited.boolean(QStringLiteral("vellup_transcriber.autoCopyFinalText")), false);
    edited.setString(microphone, QStringLiteral("granted"));
    EXPECT_EQ(edited.synchronize(), std::nullopt);
    EXPECT_EQ(testing::readFile(path), expected);
}

// Writes the file in place, as last modified at `at`.
void writeAt(const QString &path, const QByteArray &bytes, const QDateTime &at) {
    testing::writeFile(path, bytes);
    const qint64 ms = at.toMSecsSinceEpoch();
    const struct timespec stamp = {time_t(ms / 1000), long(ms % 1000) * 1'000'000};
    const struct timespec times[2] = {stamp, stamp};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A file without a final line end, saved a moment before the start: a
// person's editor may leave it so, or another program may be pausing in
// the middle of its write. However many reads find it unchanged, the start
// does not take it while its writer may still be at it, and no save ever
// replaces it: a writer's pause may last any time. A later start takes it
// once it has been left alone.
TEST_F(IniDefaultsStoreTest,
       AFileWithoutAFinalLineEndIsTakenOnlyByAStartOnceItsWriterCannotBeAtIt) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-100);
    writeAt(path, usersFile.chopped(1), written);
    QDateTime now = written.addSecs(1);
    IniDefaultsStore store(path, {}, [&] { return now; });
    ASSERT_TRUE(store.loadProblem()) << "a file that may still be written";
    store.setString(microphone, QStringLiteral("granted"));

    for (const int seconds : {2, 4, 6, 9, 10, 60}) {
        now = written.addSecs(seconds);
        EXPECT_TRUE(store.synchronize()) << "the same bytes after a writer's pause of " << seconds;
        EXPECT_EQ(testing::readFile(path), usersFile.chopped(1));
    }

    // The writer was not done: its next bytes start the wait again.
    QByteArray longer = usersFile;
    longer += "more=1";
    const QDateTime resumed = written.addSecs(60);
    writeAt(path, longer, resumed);
    now = resumed.addSecs(9);
    IniDefaultsStore early(path, {}, [&] { return now; });
    EXPECT_TRUE(early.loadProblem());
    for (const int seconds : {9, 10, 3600}) {
        now = resumed.addSecs(seconds);
        EXPECT_TRUE(store.synchronize()) << "a save after a pause of " << seconds;
        EXPECT_EQ(testing::readFile(path), longer);
    }

    IniDefaultsStore next(path, {}, [&] { return now; });
    EXPECT_FALSE(next.loadProblem());
    EXPECT_EQ(next.boolean(QStringLiteral("vellup_transcriber.autoCopyFinalText")), false);
    next.setString(microphone, QStringLiteral("granted"));
    EXPECT_EQ(next.synchronize(), std::nullopt);
    QByteArray expected = longer + "\n";
    expected.replace("Permission=denied", "Permission=granted");
    EXPECT_EQ(testing::readFile(path), expected);
}

// Puts `bytes` in place of the file whole, as most programs do: written
// beside it, then renamed over it.
void renameInto(const QString &path, const QByteArray &bytes) {
    const QString beside = path + QStringLiteral(".new");
    testing::writeFile(beside, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()),
              0);
}

// Another program puts a complete settings file in place whose last line
// has no line end (printf, a template tool, an editor set not to add one).
// Renamed in, it is whole at once; made where there was none, once nobody
// has touched it for ten seconds. When its last line is a whole setting,
// the save writes on top of it and keeps its lines; one that stops inside
// a setting is left to its writer.
TEST_F(IniDefaultsStoreTest, AFilePutInPlaceWholeWithoutItsLastLineEndTakesTheSave) {
    const QString path = IniDefaultsStore::standardFilePath();
    struct Case {
        const char *name;
        bool renamed;
        QByteArray bytes;
        // Seconds after it was put there that the first save goes through;
        // -1 for none.
        int savedAfter;
    };
    const QByteArray quotedCut = usersFile + "motto=\"a, b";
    const Case cases[] = {
        {"renamed over the file", true, usersFile.chopped(1), 0},
        {"renamed over the file, ending in data", true, usersFile + "blob=@ByteArray(\\0x)", 0},
        {"made where there was none", false, usersFile.chopped(1), 10},
        {"renamed over the file, inside a quoted value", true, quotedCut, -1},
        {"renamed over the file, inside data", true, usersFile + "blob=@ByteArray(\\0x", -1},
        {"renamed over the file, inside a key", true, usersFile + "vellup_transcriber.keep", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.renamed)
            testing::writeFile(path, "[General]\nvellup_transcriber.keepAudioFiles=true\n");
        QDateTime now = QDateTime::currentDateTimeUtc();
        IniDefaultsStore store(path, {}, [&] { return now; });
        ASSERT_FALSE(store.loadProblem());
        store.setString(microphone, QStringLiteral("granted"));
        if (c.renamed)
            renameInto(path, c.bytes);
        else
            testing::writeFile(path, c.bytes);
        const QDateTime put = QFileInfo(path).lastModified().toUTC();

        for (const int seconds : {0, 9, 10, 3600}) {
            now = put.addSecs(seconds);
            const std::optional<QString> error = store.synchronize();
            if (c.savedAfter == -1 || seconds < c.savedAfter) {
                ASSERT_TRUE(error) << "a save " << seconds << " s after";
                EXPECT_TRUE(error->contains(QStringLiteral("尚未写完"))) << error->toStdString();
                EXPECT_EQ(testing::readFile(path), c.bytes);
                continue;
            }
            ASSERT_EQ(error, std::nullopt) << error->toStdString();
            QByteArray expected = c.bytes + "\n";
            expected.replace("Permission=denied", "Permission=granted");
            EXPECT_EQ(testing::readFile(path), expected) << "the other program's lines";
            EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()),
                      QStringList{QStringLiteral("Tovalit.ini")});
            break;
        }
    }
}

TEST_F(IniDefaultsStoreTest, AFileWrittenBetweenASavesReadAndItsRenameIsNeverReplaced) {
    const QString path = IniDefaultsStore::standardFilePath();
    testing::writeFile(path, usersFile);
    // A restore of the user's file, one line longer, comes in just as the
    // save has read the file.
    QByteArray restored = usersFile;
    restored.insert(restored.indexOf("vellup_transcriber.cachedMicrophone"),
                    "vellup_transcriber.meetingModeEnabled=false\n");
    bool writerComes = false;
    QDateTime now = QDateTime::currentDateTimeUtc();
    IniDefaultsStore store(
        path,
        [&] {
            if (std::exchange(writerComes, false))
                testing::writeFile(path, restored);
        },
        [&] { return now; });
    store.setString(microphone, QStringLiteral("granted"));
    writerComes = true;
    const std::optional<QString> error = store.synchronize();
    ASSERT_TRUE(error) << "a save over a file it never read";
    EXPECT_TRUE(error->contains(QStringLiteral("another program"))) << error->toStdString();
    EXPECT_EQ(testing::readFile(path), restored);
    EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()),
              QStringList{QStringLiteral("Tovalit.ini")})
        << "the save's temporary stays behind";

    // The next save, once the writer has left the file alone, reads what it
    // wrote.
    now = QDateTime::currentDateTimeUtc().addSecs(10);
    EXPECT_EQ(store.synchronize(), std::nullopt) << "the change stayed pending";
    QByteArray expected = restored;
    expected.replace("Permission=denied", "Permission=granted");
    EXPECT_EQ(testing::readFile(path), expected);

    // Another writer of the same length within the same tick is told by
    // the text.
    QByteArray sameLength = expected;
    sameLength.replace("name=someone", "name=someon2");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    IniDefaultsStore racing(path, [&] {
        if (!std::exchange(writerComes, false))
            return;
        testing::writeFile(path, sameLength);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    });
    racing.setString(microphone, QStringLiteral("denied"));
    writerComes = true;
    EXPECT_TRUE(racing.synchronize());
    EXPECT_EQ(testing::readFile(path), sameLength);
}

// Another program rewrites the user's file in place and pauses part-way:
// in the middle of a line, after a whole line with settings still to come,
// or with every setting written and a group of its own still to come. A
// save meanwhile, however long the pause, keeps the change pending and
// leaves the file to its writer; once the writer is done and has left the
// file alone for ten seconds, the change goes into its file.
TEST_F(IniDefaultsStoreTest, ASaveNeverReplacesAFileAnotherProgramIsStillRewritingInPlace) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray rewritten = usersFile + "\n[other]\nwindow=2\n";
    struct Case {
        const char *name;
        qsizetype cut;
        // The longest pause checked: past ten seconds only where what is
        // there tells that more is to come.
        int pauseSeconds;
    };
    const Case cases[] = {
        {"in the middle of a line", usersFile.indexOf("keepAudioFiles") + 10, 3600},
        {"in the middle of a line that reads as a setting", usersFile.indexOf("=someone") + 5,
         3600},
        {"after a whole line", usersFile.indexOf("vellup_transcriber.keepAudioFiles"), 3600},
        {"before the other program's group", usersFile.indexOf("[user]"), 3600},
        {"with every setting written", usersFile.size(), 9},
    };
    const auto modified = [&] { return QFileInfo(path).lastModified().toUTC(); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(path, usersFile);
        QDateTime now = modified().addSecs(60);
        IniDefaultsStore store(path, {}, [&] { return now; });
        ASSERT_FALSE(store.loadProblem());
        store.setString(microphone, QStringLiteral("granted"));

        testing::InPlaceWriterProcess writer(path, rewritten.left(c.cut), rewritten.mid(c.cut));
        ASSERT_TRUE(writer.paused()) << writer.error().toStdString();
        const QDateTime paused = modified();
        for (const int seconds : {0, 9, c.pauseSeconds}) {
            now = paused.addSecs(seconds);
            EXPECT_TRUE(store.synchronize()) << "a save " << seconds << " s into the pause";
            EXPECT_EQ(testing::readFile(path), rewritten.left(c.cut));
        }

        ASSERT_TRUE(writer.finish()) << writer.error().toStdString();
        ASSERT_EQ(testing::readFile(path), rewritten) << "the writer's rest went elsewhere";
        const QDateTime finished = modified();
        now = finished.addSecs(9);
        EXPECT_TRUE(store.synchronize()) << "a file rewritten in place moments ago";
        now = finished.addSecs(10);
        EXPECT_EQ(store.synchronize(), std::nullopt);
        QByteArray expected = rewritten;
        expected.replace("Permission=denied", "Permission=granted");
        EXPECT_EQ(testing::readFile(path), expected);
        EXPECT_EQ(store.string(QStringLiteral("other/window")), QStringLiteral("2"));
        EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()),
                  QStringList{QStringLiteral("Tovalit.ini")});
    }
}

// What a save would leave out of the file (garbage over it, another
// program's file in its place, a line that is no setting) is kept whole beside
// it first, once, and named; the settings it does hold are kept.
TEST_F(IniDefaultsStoreTest, TextTheFileCannotKeepIsCopiedAsideBeforeTheFirstSave) {
    const QString path = IniDefaultsStore::standardFilePath();
    QByteArray garbage;
    for (int index = 0; index < 600; ++index)
        garbage += char((index * 7919 + 13) % 256);
    garbage += '\n';
    struct Case {
        const char *name;
        QByteArray content;
        const char *keptKey;
    };
    const Case cases[] = {
        {"bytes that are no text", garbage, nullptr},
        {"another program's file", "{\n    \"keepAudioFiles\": false\n}\n", nullptr},
        {"a line that is no setting", usersFile + "remember the backup key\n", "user/name"},
        {"UTF-16, little-endian", utf16(usersFile, QSysInfo::LittleEndian), nullptr},
        {"UTF-16, big-endian", utf16(usersFile, QSysInfo::BigEndian), nullptr},
    };
    // Written a while ago: no writer is at it.
    const Clock leftAlone = [] { return QDateTime::currentDateTimeUtc().addSecs(60); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(path).path()).removeRecursively();
        testing::writeFile(path, c.content);
        IniDefaultsStore store(path, {}, leftAlone);
        store.setString(microphone, QStringLiteral("granted"));
        ASSERT_EQ(store.synchronize(), std::nullopt);

        const std::optional<QString> copy = store.takeKeptCopy();
        ASSERT_TRUE(copy) << "the file was replaced without a copy";
        EXPECT_TRUE(
            QFileInfo(*copy).fileName().startsWith(QStringLiteral("Tovalit.ini.unreadable-")))
            << copy->toStdString();
        EXPECT_EQ(testing::readFile(*copy), c.content);
        EXPECT_EQ(IniDefaultsStore(path).string(microphone), QStringLiteral("granted"));
        EXPECT_FALSE(testing::readFile(path).contains('\0'))
            << "the file saved is half another encoding";
        if (c.keptKey) {
            EXPECT_TRUE(IniDefaultsStore(path).contains(QString::fromLatin1(c.keptKey)));
        }

        store.setString(microphone, QStringLiteral("denied"));
        ASSERT_EQ(store.synchronize(), std::nullopt);
        EXPECT_FALSE(store.takeKeptCopy()) << "the file as saved is kept again";
        EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()).size(), 2);
    }

    // Put in place while we run (restored from a backup another tool wrote
    // in UTF-16): once nobody is at it, the next save keeps it aside rather
    // than waiting for a line end that never comes.
    for (const auto order : {QSysInfo::LittleEndian, QSysInfo::BigEndian}) {
        SCOPED_TRACE(order == QSysInfo::LittleEndian ? "little-endian" : "big-endian");
        QDir(QFileInfo(path).path()).removeRecursively();
        testing::writeFile(path, usersFile);
        QDateTime now = QDateTime::currentDateTimeUtc().addSecs(60);
        IniDefaultsStore store(path, {}, [&] { return now; });
        const QByteArray restored = utf16(usersFile, order);
        testing::writeFile(path + QStringLiteral(".new"), restored);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".new"), path));
        store.setString(microphone, QStringLiteral("granted"));
        ASSERT_EQ(store.synchronize(), std::nullopt);
        const std::optional<QString> copy = store.takeKeptCopy();
        ASSERT_TRUE(copy);
        EXPECT_EQ(testing::readFile(*copy), restored);
        EXPECT_EQ(IniDefaultsStore(path).string(microphone), QStringLiteral("granted"));
    }

    // What QSettings writes, comments and all, is no damage.
    QDir(QFileInfo(path).path()).removeRecursively();
    testing::writeFile(path, "; written by hand\n" + usersFile + "\n\n");
    IniDefaultsStore store(path);
    store.setString(microphone, QStringLiteral("granted"));
    ASSERT_EQ(store.synchronize(), std::nullopt);
    EXPECT_FALSE(store.takeKeptCopy());
}

} // namespace
} // namespace tovalit
