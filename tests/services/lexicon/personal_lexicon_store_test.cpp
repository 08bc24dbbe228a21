/*
 * Exercises the personal lexicon store against real files in temporary user folders. It covers
 * creating the file on first save, moving a former data folder, setting aside undecodable files,
 * merging a change another writer made since the last load, waiting for a file still being
 * written, lexicons reached through links, unreadable files and folders, and calls queued back to
 * back. Each test builds a store, sometimes with a base folder, a sleeper and a clock, and drives
 * its coroutines to completion with runTask. It then checks the data folder's entry names and
 * bytes. writeAsOtherWriter plays the second program that changes the file between a load and a
 * save.
 */
#include "models/lexicon_decoding_error.h"
#include "services/lexicon/personal_lexicon_store.h"
#include "services/lexicon/personal_lexicon_store_error.h"
#include "support/data_folder.h"
#include "tests/services/lexicon/lexicon_test_entries.h"
#include "tests/support/clock_advancing_sleeper.h"
#include "tests/support/file_contents.h"
#include "tests/support/run_task.h"
#include "tests/support/settling_waits.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::entriesOf;
using testing::hotword;
using testing::readFile;
using testing::replacement;
using testing::runTask;
using testing::waitsForAWriterOfASecond;
using testing::waitsUntilLeftAloneTenSeconds;
using testing::WithTemporaryUserFolders;
using testing::writeFile;

const PersonalLexiconSnapshot &sampleSnapshot() {
    // Built once in a function-local static so every test compares against one value. It fills all
    // three parts of a snapshot (entries, cloud state and history learning state), so a round trip
    // through the file checks each part. The ignored term is non-Latin, which lets the byte checks
    // below see how it is encoded.
    static const PersonalLexiconSnapshot snapshot = [] {
        PersonalLexiconSnapshot sample;
        sample.entries = {hotword("Kovarindel", 3), replacement("Orin AI", "OrinAI")};
        sample.cloudState.syncNamespace = QStringLiteral("team42");
        sample.historyLearningState.ignoredNormalizedTerms = {QStringLiteral("方案")};
        return sample;
    }();
    return snapshot;
}

// Sleeper that returns at once and ignores both the seconds and the token. It is passed where a
// test wants a damaged file set aside without the store's waiting for a writer costing anything.
QCoro::Task<void> noWait(double, CancelToken) {
    co_return;
}

// The two ways another program changes the file while we run: a new file
// renamed over it (editors, sync clients) and a rewrite of the same file.
enum class OtherWriter { rename, inPlace };

// An ASSERT here returns only from this helper, so a failed write is recorded but the calling test
// still runs on.
void writeAsOtherWriter(OtherWriter way, const QString &path, const QByteArray &bytes) {
    // In place: Truncate keeps the same file at the path and replaces its bytes, the way a program
    // rewriting the file would.
    if (way == OtherWriter::inPlace) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        return;
    }
    // The new file sits beside the target so std::rename stays within one folder and replaces the
    // target in one step. The path then names a different file than the store last saw, and the
    // sibling name is gone afterwards.
    const QString fresh = path + ".editor-new";
    writeFile(fresh, bytes);
    ASSERT_EQ(
        std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()), 0);
}

class PersonalLexiconStoreTest : public WithTemporaryUserFolders {
protected:
    // Default location the store reads and writes when it is built without a base folder.
    QString lexiconPath() const { return folders.dataFolder() + "/personal-lexicon.json"; }
};

TEST_F(PersonalLexiconStoreTest, LoadingWithoutAFileCreatesNothingAndTheFirstSaveDoes) {
    // A load with no file must neither fail nor create the data folder: dataHome stays empty.
    PersonalLexiconStore store;
    EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());
    EXPECT_TRUE(entriesOf(folders.dataHome()).isEmpty());

    const PersonalLexiconSnapshot snapshot = sampleSnapshot();
    // saveSnapshot returns the snapshot as stored, which with no other writer is exactly what was
    // passed in.
    EXPECT_EQ(runTask(store.saveSnapshot(snapshot)), snapshot);
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"})
        << "written in place, nothing left over";
    EXPECT_EQ(runTask(store.loadSnapshot()), snapshot);
    EXPECT_EQ(runTask(store.fileURL()), lexiconPath());

    // Pretty-printed, keys sorted, UTF-8 as written.
    const QByteArray bytes = readFile(lexiconPath());
    // Sorted keys put "cloudState" ahead of "entries" and "historyLearningState", so the file
    // opens with it, indented four spaces.
    EXPECT_TRUE(bytes.startsWith("{\n    \"cloudState\": {")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.contains("\"targetText\": \"OrinAI\""));
    // Compared as raw UTF-8 bytes, so writing the term as escape sequences would fail this check.
    EXPECT_TRUE(bytes.contains(QStringLiteral("方案").toUtf8()));
}

TEST_F(PersonalLexiconStoreTest, AFormerDataFolderIsMovedIntoPlaceOnce) {
    const QString quendor = folders.dataHome() + "/Quendor";
    const QString older = folders.dataHome() + "/VellupTranscriber";
    // Two former folders exist; the first holds the sample and the second holds an empty lexicon,
    // so the snapshot a load returns shows which folder was taken.
    writeFile(quendor + "/personal-lexicon.json", sampleSnapshot().toFileBytes());
    writeFile(older + "/personal-lexicon.json", PersonalLexiconSnapshot::empty().toFileBytes());

    PersonalLexiconStore store;
    EXPECT_EQ(runTask(store.loadSnapshot()), sampleSnapshot());
    // The first former folder is gone, so it was moved, not copied, into the data folder. The
    // second is left as it was.
    EXPECT_EQ(entriesOf(folders.dataHome()), (QStringList{"Tovalit", "VellupTranscriber"}));

    // With the product folder in place nothing else moves.
    writeFile(quendor + "/stray", "x");
    runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty()));
    EXPECT_TRUE(QFileInfo::exists(quendor + "/stray"));
    EXPECT_TRUE(QFileInfo::exists(older));
}

TEST_F(PersonalLexiconStoreTest, APlainFileNamedLikeTheDataFolderReadsEmptyAndRefusesSaves) {
    // A plain file occupies the data folder's path, so the lexicon file cannot be created under
    // it.
    writeFile(folders.dataFolder(), "not a folder");
    PersonalLexiconStore store;
    // The load treats this as no lexicon and returns empty rather than failing. The save then
    // throws, and the plain file keeps its bytes.
    EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());
    EXPECT_THROW(runTask(store.saveSnapshot(sampleSnapshot())), PersonalLexiconStoreError);
    EXPECT_EQ(readFile(folders.dataFolder()), "not a folder");
}

TEST_F(PersonalLexiconStoreTest, ABaseFolderIsUsedAsIsAndCreatedOnSave) {
    // A lexicon in a former folder must be ignored when an explicit base folder is given.
    writeFile(folders.dataHome() + "/Quendor/personal-lexicon.json",
              sampleSnapshot().toFileBytes());
    QTemporaryDir root;
    const QString base = root.path() + "/nested/lexicon";
    // The base path does not exist yet and is two levels deep. The load must not create it; the
    // save creates every missing level.
    PersonalLexiconStore store(base);
    EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());
    EXPECT_FALSE(QFileInfo::exists(base));
    runTask(store.saveSnapshot(sampleSnapshot()));
    EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(readFile(base + "/personal-lexicon.json")),
              sampleSnapshot());
    EXPECT_TRUE(QFileInfo::exists(folders.dataHome() + "/Quendor")) << "former folder untouched";
}

TEST_F(PersonalLexiconStoreTest, AnUndecodableFileIsSetAsideByTheLoadAndItsCopyReportedOnce) {
    using SetAside = PersonalLexiconStore::SetAsideFile;
    // Each case is a name for SCOPED_TRACE and the bytes written as the lexicon file.
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    QByteArray newerEnum = sampleSnapshot().toFileBytes();
    // Replaces a known enum string with one the decoder does not accept, so the file is
    // well-formed JSON that still fails to decode.
    newerEnum.replace("\"pending\"", "\"archived\"");
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"truncated", sampleSnapshot().toFileBytes().left(60)},
        {"value from a newer version", newerEnum},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty data folder so copies left by earlier cases do not count.
        QDir(folders.dataFolder()).removeRecursively();
        writeFile(lexiconPath(), c.bytes);
        // std::nullopt selects the default data folder. noWait makes the store's wait for a writer
        // end at once before the file is set aside.
        PersonalLexiconStore store(std::nullopt, noWait);
        EXPECT_THROW(runTask(store.loadSnapshot()), LexiconDecodingError);
        const QStringList files = entriesOf(folders.dataFolder());
        // Exactly one entry remains and it is not the lexicon name, so the load moved the file
        // rather than copying it.
        ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        // The copy's name is the file name, ".unreadable-", then a stamp of eight digits, T, six
        // digits and Z.
        EXPECT_TRUE(QRegularExpression("^personal-lexicon\\.json\\.unreadable-\\d{8}T\\d{6}Z$")
                        .match(files[0])
                        .hasMatch())
            << files[0].toStdString();
        const QString copy = folders.dataFolder() + '/' + files[0];
        EXPECT_EQ(readFile(copy), c.bytes);
        // takeSetAsideFiles hands over the pending reports and clears them, so a second call
        // returns nothing.
        EXPECT_EQ(store.takeSetAsideFiles(), (QList<SetAside>{{SetAside::Why::undecodable, copy}}));
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty()) << "reported once";

        // With the bad file moved aside, the save writes a fresh file beside the copy, adds no
        // report, and the next load reads it back.
        runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty()));
        EXPECT_EQ(entriesOf(folders.dataFolder()),
                  (QStringList{"personal-lexicon.json", files[0]}));
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
        EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());
    }

    // A save that was never preceded by a load checks the file too, so does
    // a save after someone else put another file in its place, and two
    // set-asides in the same second do not collide.
    QDir(folders.dataFolder()).removeRecursively();
    testing::ClockAdvancingSleeper time;
    // Sleeper and clock come from one ClockAdvancingSleeper, so both set-asides below happen at
    // the same clock time.
    PersonalLexiconStore fresh(std::nullopt, time.sleeper(), time.clock());
    // This save follows no load, and the file holds only "{".
    writeFile(lexiconPath(), "{");
    runTask(fresh.saveSnapshot(sampleSnapshot()));
    // The rename puts a different file at the path after the store's own write, so the second save
    // again meets a file it never read.
    writeAsOtherWriter(OtherWriter::rename, lexiconPath(), "[]");
    runTask(fresh.saveSnapshot(sampleSnapshot()));
    const QStringList files = entriesOf(folders.dataFolder());
    // The lexicon plus two set-aside copies, which got distinct names despite sharing a clock
    // second.
    ASSERT_EQ(files.size(), 3) << files.join(", ").toStdString();
    QByteArrayList asides{readFile(folders.dataFolder() + '/' + files[1]),
                          readFile(folders.dataFolder() + '/' + files[2])};
    // The contents are sorted before comparing so the check does not depend on which copy's name
    // sorts first.
    std::sort(asides.begin(), asides.end());
    EXPECT_EQ(asides, (QByteArrayList{"[]", "{"}));
    // unreadableCopies gives native-separator paths; the message records the expected order.
    EXPECT_EQ(runTask(fresh.unreadableCopies()),
              (QStringList{QDir::toNativeSeparators(folders.dataFolder() + '/' + files[1]),
                           QDir::toNativeSeparators(folders.dataFolder() + '/' + files[2])}))
        << "what the lexicon page lists, oldest first";
    const QList<SetAside> reported = fresh.takeSetAsideFiles();
    ASSERT_EQ(reported.size(), 2);
    // Reported as unread, not undecodable: each file was met by a save that had never loaded it.
    EXPECT_EQ(reported[0].why, SetAside::Why::unread);
    EXPECT_EQ(reported[1].why, SetAside::Why::unread);

    // A readable file is simply replaced.
    QDir(folders.dataFolder()).removeRecursively();
    // A decodable file that no load read is replaced without a copy; only the lexicon remains.
    writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
    PersonalLexiconStore other;
    runTask(other.saveSnapshot(PersonalLexiconSnapshot::empty()));
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
}

TEST_F(PersonalLexiconStoreTest, AFileCaughtHalfWrittenAtTheLoadIsKeptWhenItIsWholeAtTheSave) {
    const QByteArray whole = sampleSnapshot().toFileBytes();
    // Only the first half of the bytes is there when the load runs, so the load fails to decode it
    // and, with noWait, moves it aside.
    writeFile(lexiconPath(), whole.left(whole.size() / 2));
    PersonalLexiconStore store(std::nullopt, noWait);
    EXPECT_THROW(runTask(store.loadSnapshot()), LexiconDecodingError);
    // The other writer finishes before our next save.
    writeFile(lexiconPath(), whole);

    PersonalLexiconSnapshot learned = PersonalLexiconSnapshot::empty();
    learned.entries = {hotword("Velmora", 1)};
    // learned shares no entries with the sample, so the sample's entries can only survive as a
    // separate file.
    runTask(store.saveSnapshot(learned));
    QByteArrayList contents;
    for (const QString &name : entriesOf(folders.dataFolder()))
        contents.append(readFile(folders.dataFolder() + '/' + name));
    // Every file in the folder is read and the whole sample must be among them, because the
    // lexicon file itself holds only learned.
    EXPECT_TRUE(contents.contains(whole)) << "the user's entries are neither in the file nor kept";
    EXPECT_EQ(readFile(lexiconPath()), learned.toFileBytes());
}

TEST_F(PersonalLexiconStoreTest, AnotherWritersChangeIsKeptUnderTheSavesOwnEitherWayItWrote) {
    // The merge must come out the same whether the other writer replaced the file or rewrote the
    // same file.
    for (const OtherWriter way : {OtherWriter::rename, OtherWriter::inPlace}) {
        SCOPED_TRACE(way == OtherWriter::rename ? "renamed over" : "rewritten in place");
        QDir(folders.dataFolder()).removeRecursively();
        writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
        PersonalLexiconStore store;
        const PersonalLexiconSnapshot loaded = runTask(store.loadSnapshot());

        // The other writer adds an entry and removes one we left alone.
        PersonalLexiconSnapshot theirs = loaded;
        // They drop the first entry, which our side leaves as loaded, so their removal should win.
        theirs.entries.removeFirst();
        theirs.entries.append(hotword("Brannoch"));
        writeAsOtherWriter(way, lexiconPath(), theirs.toFileBytes());

        // The window adds one, from the lexicon as it was loaded.
        PersonalLexiconSnapshot ours = loaded;
        // Loaded is the common base: our snapshot differs from it only by this added entry.
        ours.entries.prepend(hotword("Velmora"));
        const PersonalLexiconSnapshot saved = runTask(store.saveSnapshot(ours));

        // Expected merge: their removal and addition, plus our addition placed first.
        PersonalLexiconSnapshot expected = theirs;
        expected.entries.prepend(ours.entries.first());
        const PersonalLexiconSnapshot stored =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(saved, stored) << "the caller is given what the file holds";
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
        // No entry was changed on both sides, so nothing is copied aside and nothing is reported.
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty()) << "nothing to tell: nothing conflicted";

        // The next save starts from what it wrote: replaced as usual.
        ours = saved;
        ours.entries.removeFirst();
        EXPECT_EQ(runTask(store.saveSnapshot(ours)), ours);
        EXPECT_EQ(readFile(lexiconPath()), ours.toFileBytes());
    }
}

TEST_F(PersonalLexiconStoreTest, ASaveWaitsForAFileBeingRewrittenInPlaceAndGoesOnTopOfIt) {
    // A sync tool rewrites the file in place with an entry added: a third
    // of it is written when the window saves, the rest a second later,
    // after a pause of nine, or of fifteen: longer than the save waits,
    // which then fails and leaves the file to its writer.
    for (const int finishes : {1, 9, 15}) {
        SCOPED_TRACE(finishes);
        QDir(folders.dataFolder()).removeRecursively();
        testing::ClockAdvancingSleeper time;
        writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
        // The store takes the fake sleeper and clock, so its waits pass on the test's clock
        // instead of in real time.
        PersonalLexiconStore store(std::nullopt, time.sleeper(), time.clock());
        const PersonalLexiconSnapshot loaded = runTask(store.loadSnapshot());

        PersonalLexiconSnapshot theirs = loaded;
        theirs.entries.append(hotword("Brannoch"));
        const QByteArray whole = theirs.toFileBytes();
        // Only the first third of their bytes is in the file when our save runs.
        writeAsOtherWriter(OtherWriter::inPlace, lexiconPath(), whole.left(whole.size() / 3));
        const QDateTime start = time.now();
        // Runs at each of the store's waits. The file is completed once the clock is finishes
        // seconds past start, and not written again after that.
        time.atEachWait([&] {
            if (start.msecsTo(time.now()) >= finishes * 1000 && readFile(lexiconPath()) != whole)
                writeAsOtherWriter(OtherWriter::inPlace, lexiconPath(), whole);
        });
        PersonalLexiconSnapshot ours = loaded;
        ours.entries.prepend(hotword("Velmora"));
        // A save that may not wait (the quit's, a retry) never does, and
        // leaves the file to its writer.
        EXPECT_THROW(runTask(store.saveSnapshot(ours, PersonalLexiconStore::PreviousFile::replace,
                                                PersonalLexiconStore::BusyFile::leave)),
                     PersonalLexiconStoreError);
        EXPECT_EQ(readFile(lexiconPath()), whole.left(whole.size() / 3));
        // No wait was recorded, so the failing save never slept.
        EXPECT_TRUE(time.waits().empty());
        if (finishes > 10) {
            // With finishes 15, the writer is still pausing when the default save stops waiting.
            // That save throws without moving, copying or reporting the partial file.
            EXPECT_THROW(runTask(store.saveSnapshot(ours)), PersonalLexiconStoreError);
            EXPECT_EQ(readFile(lexiconPath()), whole.left(whole.size() / 3))
                << "the writer's file was moved away from under it";
            EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
            EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
            // The writer is finished by hand and the callback cleared with an empty function, so
            // the last save meets a complete file.
            writeAsOtherWriter(OtherWriter::inPlace, lexiconPath(), whole);
            time.atEachWait({});
        }
        // This save merges our added entry on top of their completed file.
        runTask(store.saveSnapshot(ours));

        PersonalLexiconSnapshot expected = theirs;
        expected.entries.prepend(ours.entries.first());
        EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath())), expected);
        // With finishes 1 the recorded waits must be the one-second sequence; with 9 or 15 they
        // must be the ten-second sequence.
        EXPECT_EQ(time.waits(),
                  finishes == 1 ? waitsForAWriterOfASecond : waitsUntilLeftAloneTenSeconds);
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
    }
}

TEST_F(PersonalLexiconStoreTest, AnEntryBothChangedIsSavedAsOursAndTheirFileIsKeptBeside) {
    using SetAside = PersonalLexiconStore::SetAsideFile;
    // Both entries of the sample take part: entry 0 is edited on both sides, entry 1 is edited
    // there and removed here.
    writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
    PersonalLexiconStore store;
    const PersonalLexiconSnapshot loaded = runTask(store.loadSnapshot());

    PersonalLexiconSnapshot theirs = loaded;
    // They edit entry 0, add an entry and change the sync namespace.
    theirs.entries[0].targetText = QStringLiteral("Kovarindel Pro");
    theirs.entries.append(hotword("Brannoch"));
    theirs.cloudState.syncNamespace = QStringLiteral("team43");
    writeAsOtherWriter(OtherWriter::rename, lexiconPath(), theirs.toFileBytes());

    PersonalLexiconSnapshot ours = loaded;
    // We disable entry 0, which they also edited: a both-sides change.
    ours.entries[0].enabled = false;
    // Removed here, edited there: a conflict too.
    theirs.entries[1].targetText = QStringLiteral("Orin A.I.");
    // Their later in-place rewrite carries both of their entry edits, and it is what the save
    // meets.
    writeAsOtherWriter(OtherWriter::inPlace, lexiconPath(), theirs.toFileBytes());
    ours.entries.removeAt(1);
    runTask(store.saveSnapshot(ours));

    const PersonalLexiconSnapshot stored =
        PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
    // Two entries: our version of entry 0, then their addition. Entry 1 stays removed because our
    // removal wins.
    ASSERT_EQ(stored.entries.size(), 2);
    EXPECT_EQ(stored.entries[0], ours.entries[0]);
    EXPECT_EQ(stored.entries[1].targetText, "Brannoch");
    // The namespace changed only on their side, so it is taken from theirs even though the entries
    // conflicted.
    EXPECT_EQ(stored.cloudState.syncNamespace, "team43") << "a change only they made";

    const QStringList files = entriesOf(folders.dataFolder());
    ASSERT_EQ(files.size(), 2) << files.join(", ").toStdString();
    // The copy's name is the file name, ".conflict-", then the same eight digits, T, six digits
    // and Z stamp.
    EXPECT_TRUE(QRegularExpression("^personal-lexicon\\.json\\.conflict-\\d{8}T\\d{6}Z$")
                    .match(files[1])
                    .hasMatch())
        << files[1].toStdString();
    const QString copy = folders.dataFolder() + '/' + files[1];
    EXPECT_EQ(readFile(copy), theirs.toFileBytes()) << "their version of both entries";
    EXPECT_EQ(store.takeSetAsideFiles(), (QList<SetAside>{{SetAside::Why::conflict, copy}}));
    // Conflict copies hold a readable file, so unreadableCopies does not list them.
    EXPECT_TRUE(runTask(store.unreadableCopies()).isEmpty()) << "nothing to recover by hand";
}

TEST_F(PersonalLexiconStoreTest, AnEntryOnlyOneSideChangedIsTakenFromThatSideWithoutAConflict) {
    writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
    PersonalLexiconStore store;
    const PersonalLexiconSnapshot loaded = runTask(store.loadSnapshot());

    // The commonest overlap: each side edits an entry of its own.
    PersonalLexiconSnapshot theirs = loaded;
    // They edit entry 1 only and we edit entry 0 only, so no entry changed on both sides.
    theirs.entries[1].targetText = QStringLiteral("Orin A.I.");
    writeAsOtherWriter(OtherWriter::rename, lexiconPath(), theirs.toFileBytes());
    PersonalLexiconSnapshot ours = loaded;
    ours.entries[0].enabled = false;
    runTask(store.saveSnapshot(ours));

    // Expected merge: the base with each side's edited entry taken from that side, with no copy
    // and no report.
    PersonalLexiconSnapshot expected = loaded;
    expected.entries[0] = ours.entries[0];
    expected.entries[1] = theirs.entries[1];
    EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath())), expected);
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
    EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
}

TEST_F(PersonalLexiconStoreTest, AnEntryRemovedOnOneSideAndEditedOnTheOtherIsAConflict) {
    using SetAside = PersonalLexiconStore::SetAsideFile;
    // Runs once with us removing entry 1 and them editing it, then with the roles swapped.
    for (const bool weRemove : {true, false}) {
        SCOPED_TRACE(weRemove ? "we removed what they edited" : "they removed what we edited");
        QDir(folders.dataFolder()).removeRecursively();
        writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
        PersonalLexiconStore store;
        const PersonalLexiconSnapshot loaded = runTask(store.loadSnapshot());
        PersonalLexiconSnapshot theirs = loaded;
        // The next two statements pick by weRemove which side edits entry 1's target and which
        // side removes it.
        PersonalLexiconSnapshot ours = loaded;
        (weRemove ? theirs : ours).entries[1].targetText = QStringLiteral("Orin A.I.");
        (weRemove ? ours : theirs).entries.removeAt(1);
        writeAsOtherWriter(OtherWriter::rename, lexiconPath(), theirs.toFileBytes());
        runTask(store.saveSnapshot(ours));

        // Ours wins; theirs stays findable whole.
        EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath())).entries,
                  ours.entries);
        // Filtering by ".conflict-" picks out the copy among the folder's entries.
        const QStringList copies = entriesOf(folders.dataFolder()).filter(".conflict-");
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folders.dataFolder() + '/' + copies[0];
        EXPECT_EQ(readFile(copy), theirs.toFileBytes());
        EXPECT_EQ(store.takeSetAsideFiles(), (QList<SetAside>{{SetAside::Why::conflict, copy}}));
    }
}

// Two machines sharing the lexicon through a sync folder: each one's
// learning counts the uses of the same entries and stamps when.
TEST_F(PersonalLexiconStoreTest, UsesCountedOnBothSidesAddUpWithoutAConflict) {
    PersonalLexiconSnapshot shared = sampleSnapshot();
    writeFile(lexiconPath(), shared.toFileBytes());
    PersonalLexiconStore store;
    PersonalLexiconSnapshot ours = runTask(store.loadSnapshot());
    // Records one use of an entry: adds one to hitCount and sets both timestamps to the test epoch
    // plus the given minutes.
    const auto used = [](PersonalLexiconEntry &entry, int minute,
                         PersonalLexiconCloudSyncStatus status) {
        const QDateTime at = testing::lexiconTestEpoch.addSecs(60 * minute);
        entry.hitCount += 1;
        entry.updatedAt = at;
        entry.lastAppliedAt = at;
        entry.cloudSyncStatus = status;
    };
    // The starting count. Each round adds one use per side, so after round r the stored count is
    // hitsBefore + 2r.
    const qint64 hitsBefore = ours.entries[1].hitCount;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // The other machine used it later and has synchronised since; we
        // used it earlier and have not.
        PersonalLexiconSnapshot theirs =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
        // Round 1: they use it at minute 20, synced, and we use it at minute 10, pending. The
        // store should write hitsBefore + 2, their minute-20 stamps, and pending.
        used(theirs.entries[1], 20 * round, PersonalLexiconCloudSyncStatus::synced);
        // Odd rounds replace the file, even rounds rewrite it in place.
        writeAsOtherWriter(round % 2 ? OtherWriter::rename : OtherWriter::inPlace, lexiconPath(),
                           theirs.toFileBytes());
        used(ours.entries[1], 20 * round - 10, PersonalLexiconCloudSyncStatus::pending);
        // ours takes what the save returns, so the next round's base matches the file.
        ours = runTask(store.saveSnapshot(ours));

        const PersonalLexiconEntry entry =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath())).entries[1];
        EXPECT_EQ(entry.hitCount, hitsBefore + 2 * round) << "every use on either side counts";
        // The stored stamps must be theirs, the later of the two uses each round.
        EXPECT_EQ(entry.updatedAt, theirs.entries[1].updatedAt);
        EXPECT_EQ(entry.lastAppliedAt, theirs.entries[1].lastAppliedAt);
        EXPECT_EQ(entry.cloudSyncStatus, PersonalLexiconCloudSyncStatus::pending)
            << "our uses are not synchronised yet";
        EXPECT_EQ(entry.targetText, "OrinAI");
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty()) << "nothing to tell at each save";
    }

    // An entry one side removed and the other only used stays removed, no
    // matter which side removed it.
    for (const bool weRemove : {true, false}) {
        SCOPED_TRACE(weRemove ? "we removed what they used" : "they removed what we used");
        PersonalLexiconSnapshot theirs =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
        // One side only uses entry 0, at minute 90; the other side removes it in the next
        // statement. Unlike an edit, a use against a removal is no conflict.
        used((weRemove ? theirs : ours).entries[0], 90, PersonalLexiconCloudSyncStatus::pending);
        // The id is read before the removal, while ours still holds the entry.
        const QUuid removed = ours.entries[0].id();
        (weRemove ? ours : theirs).entries.removeFirst();
        writeAsOtherWriter(OtherWriter::rename, lexiconPath(), theirs.toFileBytes());
        ours = runTask(store.saveSnapshot(ours));
        const PersonalLexiconSnapshot stored =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
        EXPECT_TRUE(std::none_of(stored.entries.begin(), stored.entries.end(),
                                 [&](const PersonalLexiconEntry &e) { return e.id() == removed; }));
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
        // A fresh entry goes first and is saved, so the second pass acts on it and not on the
        // entry counted above.
        ours.entries.prepend(hotword("Velmora"));
        ours = runTask(store.saveSnapshot(ours));
    }
}

TEST_F(PersonalLexiconStoreTest, OnlyTheNewestConflictCopiesAreKept) {
    writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
    PersonalLexiconStore store;
    PersonalLexiconSnapshot ours = runTask(store.loadSnapshot());
    QByteArrayList theirVersions;
    // Each of the eight rounds edits entry 0 on both sides, so each save makes one conflict copy.
    for (int round = 1; round <= 8; ++round) {
        PersonalLexiconSnapshot theirs =
            PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconPath()));
        // Their text differs each round so every copy's bytes can be told apart below.
        theirs.entries[0].targetText = QStringLiteral("Kovarindel %1").arg(round);
        writeAsOtherWriter(OtherWriter::rename, lexiconPath(), theirs.toFileBytes());
        theirVersions.append(theirs.toFileBytes());
        ours.entries[0].targetText = QStringLiteral("Kovarindel mine %1").arg(round);
        // ours takes the saved result, which keeps our text, so the next round conflicts again.
        ours = runTask(store.saveSnapshot(ours));
    }
    // All made within a second or so: the counter in their names orders
    // them, not the names' text.
    QStringList copies = entriesOf(folders.dataFolder()).filter(".conflict-");
    // Five copies remain and the contents kept must be those of rounds 4 to 8.
    ASSERT_EQ(copies.size(), 5) << copies.join(", ").toStdString();
    QByteArrayList kept;
    for (const QString &copy : copies)
        kept.append(readFile(folders.dataFolder() + '/' + copy));
    for (int round = 4; round <= 8; ++round)
        EXPECT_TRUE(kept.contains(theirVersions[round - 1])) << "round " << round;
    // Eight reports come back although three of the eight copies have since been removed.
    EXPECT_EQ(store.takeSetAsideFiles().size(), 8);
}

TEST_F(PersonalLexiconStoreTest, AFileStillBeingWrittenIsReadAgainBeforeItIsSetAside) {
    const QByteArray whole = sampleSnapshot().toFileBytes();
    // A sync tool that finishes its write a second after the start, or
    // pauses nine.
    for (const int finishes : {1, 9}) {
        SCOPED_TRACE(finishes);
        QDir(folders.dataFolder()).removeRecursively();
        testing::ClockAdvancingSleeper time;
        const QDateTime start = time.now();
        writeFile(lexiconPath(), whole.left(whole.size() / 3));
        // At each of the store's waits, the file is completed once the clock has reached finishes
        // seconds past start.
        time.atEachWait([&] {
            if (start.msecsTo(time.now()) >= finishes * 1000 && readFile(lexiconPath()) != whole)
                writeAsOtherWriter(OtherWriter::inPlace, lexiconPath(), whole);
        });
        PersonalLexiconStore store(std::nullopt, time.sleeper(), time.clock());
        // The load waits, reads the completed file and returns the sample with nothing set aside.
        EXPECT_EQ(runTask(store.loadSnapshot()), sampleSnapshot());
        EXPECT_EQ(time.waits(),
                  finishes == 1 ? waitsForAWriterOfASecond : waitsUntilLeftAloneTenSeconds);
        EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
        EXPECT_TRUE(store.takeSetAsideFiles().isEmpty());
    }

    // One that never finishes goes aside once it has been left alone for
    // ten seconds, even where the file system's clock runs an hour ahead;
    // a damaged file nobody has touched for a while goes at once.
    struct Case {
        const char *name;
        int clockAheadSeconds;
        std::vector<double> waits;
    };
    const Case cases[] = {
        {"modified just now", 0, waitsUntilLeftAloneTenSeconds},
        {"modified an hour ahead of the clock", -3600, waitsUntilLeftAloneTenSeconds},
        {"modified an hour ago", 3600, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folders.dataFolder()).removeRecursively();
        // Forty bytes of the sample that no writer ever completes.
        writeFile(lexiconPath(), whole.left(40));
        // The sleeper's clock starts offset from real time while the file's modification time is
        // real. A negative offset makes the file look modified in the future; a positive one makes
        // it look an hour old.
        testing::ClockAdvancingSleeper time(
            QDateTime::currentDateTimeUtc().addSecs(c.clockAheadSeconds));
        PersonalLexiconStore store(std::nullopt, time.sleeper(), time.clock());
        EXPECT_THROW(runTask(store.loadSnapshot()), LexiconDecodingError);
        // The fresh and future-stamped files get the full ten-second wait; the hour-old file gets
        // no wait at all.
        EXPECT_EQ(time.waits(), c.waits);
        ASSERT_EQ(store.takeSetAsideFiles().size(), 1);
        // The damaged file is moved aside, so nothing remains at the lexicon path.
        EXPECT_FALSE(QFileInfo::exists(lexiconPath()));
    }
}

TEST_F(PersonalLexiconStoreTest, ALexiconKeptElsewhereThroughALinkStaysThere) {
    const QString synced = folders.dataHome() + "/synced";
    // The real file lives in another folder and holds "{"; the data folder reaches it through a
    // symbolic link.
    writeFile(synced + "/personal-lexicon.json", "{");
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder()));
    ASSERT_TRUE(QFile::link(synced + "/personal-lexicon.json", lexiconPath()));
    // noWait makes the failing load set the file aside at once.
    PersonalLexiconStore store(std::nullopt, noWait);
    EXPECT_THROW(runTask(store.loadSnapshot()), LexiconDecodingError);

    runTask(store.saveSnapshot(sampleSnapshot()));
    // The save writes through the link: the link stays a link and the data folder gains nothing
    // else.
    EXPECT_TRUE(QFileInfo(lexiconPath()).isSymLink());
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
    const QStringList kept = entriesOf(synced);
    // The new lexicon plus the undecodable copy, both in the linked-to folder.
    ASSERT_EQ(kept.size(), 2) << kept.join(", ").toStdString();
    EXPECT_EQ(readFile(synced + "/personal-lexicon.json"), sampleSnapshot().toFileBytes());
    EXPECT_EQ(readFile(synced + '/' + kept[1]), "{") << "the unreadable file is kept beside itself";
    // Named with its folder, which is not the data folder, and listed
    // where it is.
    EXPECT_EQ(store.takeSetAsideFiles(), (QList<PersonalLexiconStore::SetAsideFile>{
                                             {PersonalLexiconStore::SetAsideFile::Why::undecodable,
                                              synced + '/' + kept[1], synced}}));
    EXPECT_EQ(runTask(store.unreadableCopies()), QStringList{synced + '/' + kept[1]});

    // A copy kept of the file a save replaces goes there too.
    runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty(),
                               PersonalLexiconStore::PreviousFile::keepCopy));
    const QStringList copies = entriesOf(synced).filter("before-cleanup");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(synced + '/' + copies[0]), sampleSnapshot().toFileBytes());
    EXPECT_EQ(readFile(synced + "/personal-lexicon.json"),
              PersonalLexiconSnapshot::empty().toFileBytes());
    // A kept copy is reported with Why::kept and the same folder.
    EXPECT_EQ(store.takeSetAsideFiles(), (QList<PersonalLexiconStore::SetAsideFile>{
                                             {PersonalLexiconStore::SetAsideFile::Why::kept,
                                              synced + '/' + copies[0], synced}}));
    EXPECT_EQ(entriesOf(folders.dataFolder()), QStringList{"personal-lexicon.json"});
}

TEST_F(PersonalLexiconStoreTest, ALinkWhoseFileWasRemovedElsewhereIsSavedThroughAgain) {
    // The synced copy was deleted on another machine; the link stays here.
    const QString synced = folders.dataHome() + "/synced";
    const QString target = synced + "/personal-lexicon.json";
    ASSERT_TRUE(QDir().mkpath(synced));
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder()));
    // The link points at a file that does not exist, inside a folder that does.
    ASSERT_TRUE(QFile::link(target, lexiconPath()));
    PersonalLexiconStore store;
    // A dangling link loads as an empty lexicon.
    EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());

    // upsert adds the entry and saves. It returns the saved snapshot, which the target file holds
    // byte for byte.
    const PersonalLexiconSnapshot added = runTask(store.upsert(hotword("Velmora", 1)));
    EXPECT_TRUE(QFileInfo(lexiconPath()).isSymLink());
    EXPECT_EQ(readFile(target), added.toFileBytes());
    EXPECT_EQ(entriesOf(synced), QStringList{"personal-lexicon.json"});
    EXPECT_EQ(runTask(store.loadSnapshot()), added);

    // With the synced folder gone too, nothing is made up in its place and
    // the failure says where the link leads.
    ASSERT_TRUE(QDir(synced).removeRecursively());
    try {
        runTask(store.upsert(hotword("Orin", 1)));
        ADD_FAILURE() << "saved through a link into a folder that is not there";
    } catch (const PersonalLexiconStoreError &error) {
        // WriteFailed, and the description includes the link's target so the user can see where
        // the write was aimed.
        EXPECT_EQ(error.kind(), PersonalLexiconStoreError::Kind::WriteFailed);
        EXPECT_TRUE(error.localizedDescription().contains(target))
            << error.localizedDescription().toStdString();
    }
    // The store created no folder and left the link as it was.
    EXPECT_FALSE(QFileInfo::exists(synced));
    EXPECT_TRUE(QFileInfo(lexiconPath()).isSymLink());
}

TEST_F(PersonalLexiconStoreTest, AFileThatCouldNotBeReadIsKeptFromEverySaveUntilItReads) {
    // A folder in the file's place cannot be read, as a file behind a
    // permission or on a network folder that is away cannot.
    QDir().mkpath(lexiconPath());
    PersonalLexiconStore store;
    EXPECT_THROW(runTask(store.loadSnapshot()), PersonalLexiconStoreError);

    // Readable again by the next save, which still never saw what it holds.
    QDir(lexiconPath()).removeRecursively();
    writeFile(lexiconPath(), sampleSnapshot().toFileBytes());
    try {
        runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty()));
        ADD_FAILURE() << "saved over a file it could not read";
    } catch (const PersonalLexiconStoreError &error) {
        // NotRead: a save refuses to replace a file whose last read failed, and the file keeps its
        // bytes.
        EXPECT_EQ(error.kind(), PersonalLexiconStoreError::Kind::NotRead);
    }
    EXPECT_EQ(readFile(lexiconPath()), sampleSnapshot().toFileBytes());

    // A successful load clears the refusal, and the save after it goes through.
    EXPECT_EQ(runTask(store.loadSnapshot()), sampleSnapshot());
    runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty()));
    EXPECT_EQ(runTask(store.loadSnapshot()), PersonalLexiconSnapshot::empty());
}

TEST_F(PersonalLexiconStoreTest, AFolderThatCannotBeLookedIntoIsNoFolderWithoutALexicon) {
    // The data folder, not the file, cannot be searched for a while, as
    // behind a permission or a network home refusing access: here a loop
    // of links, which refuses root too.
    const QString kept = folders.dataHome() + "/kept";
    writeFile(kept + "/personal-lexicon.json", sampleSnapshot().toFileBytes());
    // The data folder path is made a link to itself, so looking into it fails.
    ASSERT_TRUE(QFile::link(folders.dataFolder(), folders.dataFolder()));
    PersonalLexiconStore store;
    try {
        runTask(store.loadSnapshot());
        ADD_FAILURE() << "a folder that could not be looked into read as one without a lexicon";
    } catch (const PersonalLexiconStoreError &error) {
        // ReadFailed, not an empty lexicon: a folder that cannot be listed must not pass for one
        // without a file.
        EXPECT_EQ(error.kind(), PersonalLexiconStoreError::Kind::ReadFailed);
    }

    // Reachable again: no save replaces what it was never seen to hold.
    ASSERT_TRUE(QFile::remove(folders.dataFolder()));
    // The path now leads to a folder holding the sample, which no load of this store has read.
    ASSERT_TRUE(QFile::link(kept, folders.dataFolder()));
    // The save still refuses, and the sample file keeps its bytes until a load reads it.
    EXPECT_THROW(runTask(store.saveSnapshot(PersonalLexiconSnapshot::empty())),
                 PersonalLexiconStoreError);
    EXPECT_EQ(readFile(kept + "/personal-lexicon.json"), sampleSnapshot().toFileBytes());
    EXPECT_EQ(runTask(store.loadSnapshot()), sampleSnapshot());
}

TEST_F(PersonalLexiconStoreTest, CallsRunOneAtATimeInOrderAndMutationsKeepTheRest) {
    PersonalLexiconStore store;
    PersonalLexiconSnapshot first = sampleSnapshot();
    PersonalLexiconSnapshot second = sampleSnapshot();
    second.entries.append(hotword("Terraform"));
    // Started back to back without waiting: each call sees the one before.
    auto save1 = store.saveSnapshot(first);
    auto load1 = store.loadSnapshot();
    auto save2 = store.saveSnapshot(second);
    auto load2 = store.loadSnapshot();
    // The tasks are awaited out of order, yet each load returns what the save created just before
    // it returned.
    EXPECT_EQ(runTask(std::move(load2)), second);
    EXPECT_EQ(runTask(std::move(load1)), first);
    runTask(std::move(save1));
    runTask(std::move(save2));

    const PersonalLexiconEntry added = hotword("Helm");
    auto snapshot = runTask(store.upsert(added));
    // Four entries: the sample's two, Terraform and the added entry.
    EXPECT_EQ(snapshot.entries.size(), 4);
    PersonalLexiconEntry changed = added;
    changed.hitCount = 9;
    // Same id, so upsert replaces the entry in place: the count stays four and the last entry has
    // the new hitCount.
    snapshot = runTask(store.upsert(changed));
    EXPECT_EQ(snapshot.entries.size(), 4);
    EXPECT_EQ(snapshot.entries.last().hitCount, 9);
    const QDateTime now = QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);
    // setEntryEnabled stamps updatedAt with the time passed in, not with a clock.
    snapshot = runTask(store.setEntryEnabled(added.id(), false, now));
    EXPECT_FALSE(snapshot.entries.last().enabled);
    EXPECT_EQ(snapshot.entries.last().updatedAt, now);
    // Deleting the added entry brings the lexicon back to exactly second, both in the returned
    // snapshot and on disk.
    snapshot = runTask(store.deleteEntry(added.id()));
    EXPECT_EQ(snapshot, second);
    EXPECT_EQ(runTask(store.loadSnapshot()), second);
}

} // namespace
} // namespace tovalit
