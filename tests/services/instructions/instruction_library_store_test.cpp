/*
 * Tests the store that loads and saves the instruction library, a snapshot of built-in and custom
 * entries held as one JSON file in the data folder. A save merges changes another program made
 * since the load entry by entry, and when both sides changed the same entry it keeps ours in the
 * file and theirs in a dated copy beside it, reported through takeSetAsideFiles. Loads and saves
 * that find the file being rewritten wait for the writer on a test clock that advances without
 * sleeping, and give up after it has been left alone for ten seconds. Unreadable files, older
 * files, symbolic links, base folders, former data folders and the order of queued calls are
 * covered too.
 */
#include "models/instruction_library_catalog.h"
#include "models/instruction_library_decoding_error.h"
#include "services/instructions/instruction_library_store.h"
#include "services/instructions/instruction_library_store_error.h"
#include "support/data_folder.h"
#include "support/json_text.h"
#include "tests/models/instruction_test_entries.h"
#include "tests/support/clock_advancing_sleeper.h"
#include "tests/support/file_contents.h"
#include "tests/support/run_task.h"
#include "tests/support/settling_waits.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::entriesOf;
using testing::readFile;
using testing::writeFile;
using namespace Qt::StringLiterals;
using testing::instruction;
using testing::runTask;
using testing::waitsForAWriterOfASecond;
using testing::waitsUntilLeftAloneTenSeconds;
using testing::WithTemporaryUserFolders;

// Built once and shared: two custom entries, the second with a phrase and disabled, also used to
// build olderFile.
const QList<InstructionLibraryEntry> &customEntries() {
    static const QList<InstructionLibraryEntry> entries{
        instruction({.title = u"周报整理"_s, .updatedMinute = 5}),
        instruction({.title = u"发布说明"_s, .phrases = {u"写发布说明"_s}, .enabled = false})};
    return entries;
}

// A library as an older release wrote it: its own built-ins, version 1.
const QByteArray &olderFile() {
    // Template version 1 with a built-in of its own, so a load must replace the built-ins with the
    // current ones and keep the custom entries.
    static const QByteArray bytes = [] {
        QJsonArray builtins{
            instruction({.title = u"旧内置"_s, .source = InstructionLibraryEntrySource::builtin})
                .toJson()};
        QJsonArray custom;
        for (const InstructionLibraryEntry &entry : customEntries())
            custom.append(entry.toJson());
        return json::pretty(QJsonObject{{u"builtinTemplateVersion"_s, 1},
                                        {u"builtinEntries"_s, builtins},
                                        {u"customEntries"_s, custom}});
    }();
    return bytes;
}

class InstructionLibraryStoreTest : public WithTemporaryUserFolders {
protected:
    QString libraryPath() const { return folders.dataFolder() + u"/instruction-library.json"_s; }
};

// A hand edit while we run: saved as a new file renamed over the library,
// or written into it.
void editByHand(bool byRename, const QString &path, const QByteArray &bytes) {
    // In place: the same file is truncated and written again.
    if (!byRename) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        return;
    }
    // By rename: a new file takes the path, as editors save, and the file the store last saw is no
    // longer there.
    writeFile(path + u".swp"_s, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(path + u".swp"_s).constData(),
                          QFile::encodeName(path).constData()),
              0);
}

TEST_F(InstructionLibraryStoreTest, AHandEditIsKeptUnderTheNextSaveAndOneBothChangedIsKeptBeside) {
    using SetAside = InstructionLibraryStore::SetAsideFile;
    // The store must notice an edit made either way.
    for (const bool byRename : {true, false}) {
        SCOPED_TRACE(byRename ? "renamed over" : "written in place");
        QDir(folders.dataFolder()).removeRecursively();
        writeFile(libraryPath(),
                  InstructionLibraryCatalog::defaultSnapshot(customEntries()).toFileBytes());
        InstructionLibraryStore store;
        const InstructionLibrarySnapshot loaded = runTask(store.loadSnapshot());

        // Summaries edited by hand, of a custom entry and of a built-in.
        InstructionLibrarySnapshot theirs = loaded;
        // Both edits touch entries the window leaves alone, so the merge keeps them without
        // conflict.
        theirs.customEntries[0].summary = u"手改的说明。"_s;
        theirs.builtinEntries[2].summary = u"手改的内置说明。"_s;
        editByHand(byRename, libraryPath(), theirs.toFileBytes());

        // The window adds an instruction to the library it loaded.
        InstructionLibrarySnapshot ours = loaded;
        ours.customEntries.append(instruction({.title = u"会议纪要"_s}));
        const InstructionLibrarySnapshot saved = runTask(store.saveSnapshot(ours));

        // The merge is their file with our added entry at the end.
        InstructionLibrarySnapshot expected = theirs;
        expected.customEntries.append(ours.customEntries.last());
        EXPECT_EQ(InstructionLibrarySnapshot::fromFileBytes(readFile(libraryPath())), expected);
        EXPECT_EQ(saved, expected) << "the caller is given what the file holds";
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());

        // Both change the same entry: ours is saved, theirs kept beside.
        theirs = saved;
        // Index 1 is the disabled entry: they change its summary, we change its title. A change to
        // the same entry counts as a conflict even when the fields differ.
        theirs.customEntries[1].summary = u"又手改了。"_s;
        editByHand(byRename, libraryPath(), theirs.toFileBytes());
        ours = saved;
        ours.customEntries[1].title = u"发布公告"_s;
        runTask(store.saveSnapshot(ours));
        EXPECT_EQ(InstructionLibrarySnapshot::fromFileBytes(readFile(libraryPath())), ours);
        const QStringList files = entriesOf(folders.dataFolder());
        // The library file sorts first, since its name is a prefix of the copy's name, so files[1]
        // is the copy.
        ASSERT_EQ(files.size(), 2) << files.join(u", "_s).toStdString();
        // The copy is named after the file plus ".conflict-" and a UTC stamp of eight digits, T,
        // six digits and Z.
        EXPECT_TRUE(QRegularExpression(u"^instruction-library\\.json\\.conflict-\\d{8}T\\d{6}Z$"_s)
                        .match(files[1])
                        .hasMatch())
            << files[1].toStdString();
        const QString copy = folders.dataFolder() + u'/' + files[1];
        EXPECT_EQ(readFile(copy), theirs.toFileBytes());
        EXPECT_EQ(store.takeSetAsideFiles(), (QList<SetAside>{{SetAside::Why::conflict, copy}}));
    }
}

// Each round starts from a clean folder and its own test clock, so recorded waits cover only that
// round.
TEST_F(InstructionLibraryStoreTest, ASaveWaitsForAFileBeingRewrittenInPlaceAndGoesOnTopOfIt) {
    // Another program rewrites the file in place with a summary edited: a
    // third of it is written when the window saves, the rest a second
    // later, after a pause of nine, or of fifteen: longer than the save
    // waits, which then fails and leaves the file to its writer.
    for (const int finishes : {1, 9, 15}) {
        SCOPED_TRACE(finishes);
        QDir(folders.dataFolder()).removeRecursively();
        testing::ClockAdvancingSleeper time;
        writeFile(libraryPath(),
                  InstructionLibraryCatalog::defaultSnapshot(customEntries()).toFileBytes());
        InstructionLibraryStore store(std::nullopt, time.sleeper(), time.clock());
        const InstructionLibrarySnapshot loaded = runTask(store.loadSnapshot());

        InstructionLibrarySnapshot theirs = loaded;
        theirs.customEntries[0].summary = u"手改的说明。"_s;
        const QByteArray whole = theirs.toFileBytes();
        // A third of the file, as left by a writer still at work.
        editByHand(false, libraryPath(), whole.left(whole.size() / 3));
        const QDateTime start = time.now();
        time.atEachWait([&] {
            // Runs at each wait of the store; once test time has passed `finishes` seconds, the
            // writer writes the whole file, once.
            if (start.msecsTo(time.now()) >= finishes * 1000 && readFile(libraryPath()) != whole)
                editByHand(false, libraryPath(), whole);
        });
        InstructionLibrarySnapshot ours = loaded;
        ours.customEntries.append(instruction({.title = u"会议纪要"_s}));
        // A save that may not wait (the quit's, a retry) never does, and
        // leaves the file to its writer.
        EXPECT_THROW(runTask(store.saveSnapshot(ours, settlingfile::BusyFile::leave)),
                     InstructionLibraryStoreError);
        EXPECT_EQ(readFile(libraryPath()), whole.left(whole.size() / 3));
        EXPECT_TRUE(time.waits().empty());
        // 15 seconds is past the ten the save waits, so the waiting save throws too and leaves the
        // writer's partial file in place. The test then finishes the file itself and clears the
        // callback so the next save finds it whole.
        if (finishes > 10) {
            EXPECT_THROW(runTask(store.saveSnapshot(ours)), InstructionLibraryStoreError);
            EXPECT_EQ(readFile(libraryPath()), whole.left(whole.size() / 3))
                << "the writer's file was moved away from under it";
            EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
            editByHand(false, libraryPath(), whole);
            time.atEachWait({});
        }
        // For 1 and 9 this save waits until the writer is done and then merges on top of its file.
        runTask(store.saveSnapshot(ours));

        InstructionLibrarySnapshot expected = theirs;
        expected.customEntries.append(ours.customEntries.last());
        EXPECT_EQ(InstructionLibrarySnapshot::fromFileBytes(readFile(libraryPath())), expected);
        // One second matches the short wait pattern; 9 and 15 match the one that waits until the
        // file has been left alone for ten seconds.
        EXPECT_EQ(time.waits(),
                  finishes == 1 ? waitsForAWriterOfASecond : waitsUntilLeftAloneTenSeconds);
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
    }
}

// The start's load finds the file half-way through another program's
// rewrite in place (a sync tool, a restore): it reads the file again once
// the writer is done, so the list is not empty for the run and the next
// save sets nothing aside. One the writer never finishes is reported once
// it has been left alone for ten seconds, and left as it is.
TEST_F(InstructionLibraryStoreTest, ALoadWaitsForAFileBeingRewrittenInPlace) {
    const InstructionLibrarySnapshot stored =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    const QByteArray whole = stored.toFileBytes();
    // 0 stands for a writer that never finishes; the callback then never rewrites.
    for (const int finishes : {1, 9, 0}) {
        SCOPED_TRACE(finishes);
        QDir(folders.dataFolder()).removeRecursively();
        testing::ClockAdvancingSleeper time;
        const QDateTime start = time.now();
        writeFile(libraryPath(), whole.left(whole.size() / 3));
        time.atEachWait([&] {
            if (finishes > 0 && start.msecsTo(time.now()) >= finishes * 1000 &&
                readFile(libraryPath()) != whole)
                editByHand(false, libraryPath(), whole);
        });
        InstructionLibraryStore store(std::nullopt, time.sleeper(), time.clock());
        if (finishes == 0) {
            // The third left alone for ten test seconds is reported as a decoding error and left
            // as it is.
            EXPECT_THROW(runTask(store.loadSnapshot()), InstructionLibraryDecodingError);
            EXPECT_EQ(time.waits(), waitsUntilLeftAloneTenSeconds);
            EXPECT_EQ(readFile(libraryPath()), whole.left(whole.size() / 3));
            continue;
        }
        EXPECT_EQ(runTask(store.loadSnapshot()), stored);
        EXPECT_EQ(time.waits(),
                  finishes == 1 ? waitsForAWriterOfASecond : waitsUntilLeftAloneTenSeconds);

        // Cleared so the save's own waits cannot rewrite the file.
        time.atEachWait({});
        InstructionLibrarySnapshot edited = stored;
        edited.customEntries.append(instruction({.title = u"会议纪要"_s}));
        runTask(store.saveSnapshot(edited));
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
        // The load read the finished file, so the save finds neither an unreadable file nor a hand
        // edit to set aside.
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
        EXPECT_EQ(InstructionLibrarySnapshot::fromFileBytes(readFile(libraryPath())).customEntries,
                  edited.customEntries);
    }
}

TEST_F(InstructionLibraryStoreTest, WithoutAFileTheBuiltinsLoadAndNothingIsWritten) {
    InstructionLibraryStore store;
    const InstructionLibrarySnapshot loaded = runTask(store.loadSnapshot());
    // With no file the load gives the catalog's default built-ins (template version 3, 14 entries)
    // and no custom entries, and creates no file.
    EXPECT_EQ(loaded, InstructionLibraryCatalog::defaultSnapshot({}));
    EXPECT_EQ(loaded.builtinTemplateVersion, 3);
    EXPECT_EQ(loaded.builtinEntries.size(), 14);
    EXPECT_TRUE(loaded.customEntries.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(libraryPath()));

    const InstructionLibrarySnapshot snapshot =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    EXPECT_EQ(runTask(store.saveSnapshot(snapshot)), snapshot);
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s})
        << "written in place, nothing left over";
    EXPECT_EQ(readFile(libraryPath()), snapshot.toFileBytes());
    // Keys come out sorted: "builtinEntries" precedes "builtinTemplateVersion" since 'E' sorts
    // before 'T', with four-space indentation.
    EXPECT_TRUE(readFile(libraryPath()).startsWith("{\n    \"builtinEntries\": [\n"));
    EXPECT_EQ(runTask(store.loadSnapshot()), snapshot);
}

TEST_F(InstructionLibraryStoreTest, OldLibrariesLoadWithCurrentBuiltinsAndAreSavedSo) {
    writeFile(libraryPath(), olderFile());
    InstructionLibraryStore store;
    const InstructionLibrarySnapshot loaded = runTask(store.loadSnapshot());
    EXPECT_EQ(loaded, InstructionLibraryCatalog::defaultSnapshot(customEntries()));
    // Upgrading happens only in memory until a save.
    EXPECT_EQ(readFile(libraryPath()), olderFile()) << "a load never writes";

    runTask(store.saveSnapshot(loaded));
    const QJsonObject saved = json::parseObject(readFile(libraryPath())).value();
    EXPECT_EQ(saved[u"builtinTemplateVersion"_s], 3);
    EXPECT_EQ(saved[u"builtinEntries"_s].toArray().size(), 14);

    // A snapshot without built-ins is saved, and returned, with the pack's.
    const InstructionLibrarySnapshot bare{3, {}, customEntries()};
    EXPECT_EQ(runTask(store.saveSnapshot(bare)),
              InstructionLibraryCatalog::defaultSnapshot(customEntries()));
    EXPECT_EQ(readFile(libraryPath()),
              InstructionLibraryCatalog::defaultSnapshot(customEntries()).toFileBytes());
}

TEST_F(InstructionLibraryStoreTest, AnUnreadableFileIsReportedLeftAloneAndSetAsideBeforeASave) {
    // A custom entry given a category this build does not know, as a newer version might write it.
    QJsonObject newer = InstructionLibraryCatalog::defaultSnapshot(customEntries()).toJson();
    QJsonArray newerCustom = newer[u"customEntries"_s].toArray();
    QJsonObject research = newerCustom[0].toObject();
    research.insert(u"category"_s, u"research"_s);
    newerCustom.replace(0, research);
    newer.insert(u"customEntries"_s, newerCustom);
    const QByteArray newerCategory = json::pretty(newer);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each case is a file the load must refuse: not JSON, empty, cut off after 120 bytes, or
    // holding an unknown value.
    const Case cases[] = {
        {"not JSON", "instructions: none"},
        {"empty file", QByteArray()},
        {"truncated", olderFile().left(120)},
        {"category from a newer version", newerCategory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folders.dataFolder()).removeRecursively();
        writeFile(libraryPath(), c.bytes);
        // Its writer may still be at the file: the waits pass in the test's
        // own time.
        testing::ClockAdvancingSleeper time;
        InstructionLibraryStore store(std::nullopt, time.sleeper(), time.clock());
        // Only an AppError is required here, whatever its concrete type.
        EXPECT_THROW(runTask(store.loadSnapshot()), AppError);
        EXPECT_EQ(readFile(libraryPath()), c.bytes) << "a failed load changes nothing";

        const InstructionLibrarySnapshot snapshot =
            InstructionLibraryCatalog::defaultSnapshot(customEntries());
        // The save after the failed load moves the unreadable bytes aside before writing, so
        // nothing the user had is lost.
        runTask(store.saveSnapshot(snapshot));
        const QStringList files = entriesOf(folders.dataFolder());
        ASSERT_EQ(files.size(), 2) << files.join(u", "_s).toStdString();
        EXPECT_EQ(files[0], u"instruction-library.json"_s);
        // The set-aside copy is named ".unreadable-" plus a UTC stamp, in the same form as a
        // conflict copy.
        EXPECT_TRUE(
            QRegularExpression(u"^instruction-library\\.json\\.unreadable-\\d{8}T\\d{6}Z$"_s)
                .match(files[1])
                .hasMatch())
            << files[1].toStdString();
        EXPECT_EQ(readFile(folders.dataFolder() + u'/' + files[1]), c.bytes);
        EXPECT_EQ(runTask(store.loadSnapshot()), snapshot);
    }

    // The category is named in what the user is told.
    QDir(folders.dataFolder()).removeRecursively();
    writeFile(libraryPath(), newerCategory);
    testing::ClockAdvancingSleeper time;
    InstructionLibraryStore store(std::nullopt, time.sleeper(), time.clock());
    try {
        runTask(store.loadSnapshot());
        ADD_FAILURE() << "loaded";
    } catch (const InstructionLibraryDecodingError &error) {
        // The message names the field by its path and quotes the value it could not read.
        EXPECT_EQ(
            error.localizedDescription(),
            u"指令库文件格式不正确：字段 customEntries[0].category 的取值“research”无法识别"_s);
    }

    // A file someone else put in place after this store wrote it is
    // checked again; a readable one is simply replaced.
    runTask(store.saveSnapshot(InstructionLibraryCatalog::defaultSnapshot({})));
    writeFile(libraryPath() + u".new"_s, "[]");
    ASSERT_EQ(std::rename(QFile::encodeName(libraryPath() + u".new"_s).constData(),
                          QFile::encodeName(libraryPath()).constData()),
              0);
    runTask(store.saveSnapshot(InstructionLibraryCatalog::defaultSnapshot({})));
    EXPECT_EQ(entriesOf(folders.dataFolder()).size(), 3);
    runTask(store.saveSnapshot(InstructionLibraryCatalog::defaultSnapshot(customEntries())));
    EXPECT_EQ(entriesOf(folders.dataFolder()).size(), 3);
}

TEST_F(InstructionLibraryStoreTest, ASaveReplacesTheFileWholeSoReadersSeeOldOrNew) {
    InstructionLibraryStore store;
    const InstructionLibrarySnapshot first = InstructionLibraryCatalog::defaultSnapshot({});
    const InstructionLibrarySnapshot second =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    runTask(store.saveSnapshot(first));

    QFile reader(libraryPath());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Saved while the reader still has the old file open.
    runTask(store.saveSnapshot(second));
    // The open file is the old one, untouched; the path names the new one.
    EXPECT_EQ(reader.readAll(), first.toFileBytes());
    EXPECT_EQ(readFile(libraryPath()), second.toFileBytes());
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
}

TEST_F(InstructionLibraryStoreTest, ALinkWhoseFileWasRemovedElsewhereLoadsTheBuiltinsAndSaves) {
    const QString synced = folders.dataHome() + u"/synced"_s;
    const QString target = synced + u"/instruction-library.json"_s;
    ASSERT_TRUE(QDir().mkpath(synced));
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder()));
    // A link to a file that does not exist yet, as left when the file was removed on another
    // machine.
    ASSERT_TRUE(QFile::link(target, libraryPath()));
    InstructionLibraryStore store;
    EXPECT_EQ(runTask(store.loadSnapshot()), InstructionLibraryCatalog::defaultSnapshot({}));

    const InstructionLibrarySnapshot snapshot =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    // The save writes through the link: the link stays, the target gets the bytes, and no
    // temporary is left in the target's folder.
    runTask(store.saveSnapshot(snapshot));
    EXPECT_TRUE(QFileInfo(libraryPath()).isSymLink());
    EXPECT_EQ(readFile(target), snapshot.toFileBytes());
    EXPECT_EQ(entriesOf(synced), QStringList{u"instruction-library.json"_s});

    // Edited on another machine while we run, the same instruction as
    // here: the other version is kept beside the file itself, and named
    // with that folder, which is not the data folder.
    InstructionLibrarySnapshot theirs = snapshot;
    theirs.customEntries[0].summary = u"另一台电脑上改的说明。"_s;
    editByHand(true, target, theirs.toFileBytes());
    InstructionLibrarySnapshot ours = snapshot;
    ours.customEntries[0].title = u"周报汇总"_s;
    runTask(store.saveSnapshot(ours));
    const QStringList copies = entriesOf(synced).filter(u".conflict-"_s);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(synced + u'/' + copies[0]), theirs.toFileBytes());
    // The third member names the folder the copy was put in, here the target's folder.
    EXPECT_EQ(store.takeSetAsideFiles(), (QList<InstructionLibraryStore::SetAsideFile>{
                                             {InstructionLibraryStore::SetAsideWhy::conflict,
                                              synced + u'/' + copies[0], synced}}));
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{u"instruction-library.json"_s});
}

TEST_F(InstructionLibraryStoreTest, ABaseFolderIsUsedAsIsAndCreatedOnlyBySaving) {
    // A file in a former data folder, which a store given its own base folder must not read or
    // move.
    writeFile(folders.dataHome() + u"/Quendor/instruction-library.json"_s, olderFile());
    QTemporaryDir root;
    const QString base = root.path() + u"/nested/library"_s;
    InstructionLibraryStore store(base);
    EXPECT_EQ(runTask(store.loadSnapshot()), InstructionLibraryCatalog::defaultSnapshot({}));
    // Loading leaves the base folder uncreated; only the save below creates it, nested levels
    // included.
    EXPECT_FALSE(QFileInfo::exists(base));

    const InstructionLibrarySnapshot snapshot =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    runTask(store.saveSnapshot(snapshot));
    EXPECT_EQ(readFile(base + u"/instruction-library.json"_s), snapshot.toFileBytes());
    EXPECT_EQ(entriesOf(folders.dataHome()), QStringList{u"Quendor"_s}) << "data folder untouched";
}

TEST_F(InstructionLibraryStoreTest, TheFirstFormerDataFolderIsMovedIntoPlace) {
    // Two former data folders: the first holds an older library, the second an empty object.
    writeFile(folders.dataHome() + u"/Quendor/instruction-library.json"_s, olderFile());
    writeFile(folders.dataHome() + u"/VellupTranscriber/instruction-library.json"_s, "{}");

    InstructionLibraryStore store;
    EXPECT_EQ(runTask(store.loadSnapshot()),
              InstructionLibraryCatalog::defaultSnapshot(customEntries()));
    // The first former folder is gone, moved into the product folder; the second stays where it
    // was.
    EXPECT_EQ(entriesOf(folders.dataHome()), (QStringList{u"Tovalit"_s, u"VellupTranscriber"_s}));
    EXPECT_EQ(readFile(libraryPath()), olderFile());

    // With the product folder in place nothing else moves.
    runTask(store.saveSnapshot(InstructionLibraryCatalog::defaultSnapshot({})));
    // Even after a save the second former folder keeps its own file.
    EXPECT_EQ(readFile(folders.dataHome() + u"/VellupTranscriber/instruction-library.json"_s),
              "{}");
}

TEST_F(InstructionLibraryStoreTest, WithoutAnyDataFolderTheFolderIsCreated) {
    InstructionLibraryStore store;
    runTask(store.loadSnapshot());
    // The load creates the data folder, and leaves it empty.
    EXPECT_TRUE(QFileInfo(folders.dataFolder()).isDir());
    EXPECT_TRUE(entriesOf(folders.dataFolder()).isEmpty());

    // A plain file where the folder belongs fails both ways and survives.
    QDir(folders.dataFolder()).removeRecursively();
    // A plain file where the folder belongs: both calls throw DataFolderError and the file keeps
    // its bytes.
    writeFile(folders.dataFolder(), "not a folder");
    EXPECT_THROW(runTask(store.loadSnapshot()), DataFolderError);
    EXPECT_THROW(runTask(store.saveSnapshot(InstructionLibraryCatalog::defaultSnapshot({}))),
                 DataFolderError);
    EXPECT_EQ(readFile(folders.dataFolder()), "not a folder");
}

TEST_F(InstructionLibraryStoreTest, CallsRunOneAtATimeInOrderAndUpdatesSeeEachOther) {
    InstructionLibraryStore store;
    const InstructionLibrarySnapshot first = InstructionLibraryCatalog::defaultSnapshot({});
    const InstructionLibrarySnapshot second =
        InstructionLibraryCatalog::defaultSnapshot(customEntries());
    // Started back to back without waiting: each call sees the one before.
    auto save1 = store.saveSnapshot(first);
    auto load1 = store.loadSnapshot();
    auto save2 = store.saveSnapshot(second);
    auto load2 = store.loadSnapshot();
    // Awaited out of order: load2 still sees the second save and load1 the first.
    EXPECT_EQ(runTask(std::move(load2)), second);
    EXPECT_EQ(runTask(std::move(load1)), first);
    runTask(std::move(save1));
    runTask(std::move(save2));

    const InstructionLibraryEntry added = instruction({.title = u"新指令"_s});
    // Each update changes the snapshot the one before left: the second two custom entries plus
    // `added` makes three.
    auto append = store.update(
        [added](InstructionLibrarySnapshot &snapshot) { snapshot.customEntries.append(added); });
    auto drop = store.update([](InstructionLibrarySnapshot &snapshot) {
        snapshot.customEntries.removeFirst();
        snapshot.builtinEntries.clear();
    });
    EXPECT_EQ(runTask(std::move(append)).customEntries.size(), 3);
    // drop removes the first custom entry and clears the built-ins; the save fills the built-ins
    // back from the catalog, as for a bare snapshot.
    const InstructionLibrarySnapshot last = runTask(std::move(drop));
    EXPECT_EQ(last.customEntries, (QList<InstructionLibraryEntry>{customEntries()[1], added}));
    EXPECT_EQ(last.builtinEntries, InstructionLibraryCatalog::builtinEntries());
    EXPECT_EQ(runTask(store.loadSnapshot()), last);
}

} // namespace
} // namespace tovalit
