/*
 * Tests the journal that keeps an unfinished recording's entry in a JSON note named after the
 * audio file in a given folder. After the first write, each later write adds only what changed, so
 * a long transcript is not written again. A read from a fresh journal rebuilds the entry from
 * these additions and passes over a cut-short last line. A note removed behind the journal's back
 * is written whole again, and a note in the older single-object form is still read.
 */
#include "services/history/unfinished_recording_journal.h"
#include "tests/support/file_contents.h"
#include "tests/support/qt_printers.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Entry = UnfinishedRecordingJournal::Entry;

// Audio file name used as the journal key; its note sits in the folder as this name plus ".json",
// as notePath builds it.
const QString recording = QStringLiteral("6F1C2A7E-0B3D-4C5E-9F10-A1B2C3D4E5F6.m4a");

class UnfinishedRecordingJournalTest : public ::testing::Test {
protected:
    QString notePath() const { return folder.path() + u'/' + recording + QStringLiteral(".json"); }

    QTemporaryDir folder;
    // Fixed UTC start time, so the value read back can be compared exactly; the test then changes
    // transcript and meeting on this copy.
    Entry entry{recording, QDateTime(QDate(2026, 12, 7), QTime(8, 0, 0), Qt::UTC), false, {}};
};

TEST_F(UnfinishedRecordingJournalTest, TheWordsAreAppendedAsTheyGrowNotWrittenAgain) {
    UnfinishedRecordingJournal journal(folder.path());
    ASSERT_FALSE(journal.write(entry));
    // 2000 characters take several thousand bytes however they are encoded, so any rewrite of them
    // would break the 400-byte bound checked below.
    entry.transcript = QString(2000, u'字');
    ASSERT_FALSE(journal.write(entry));
    // Taken after the long text is stored, so every later note can be checked as a pure addition
    // to these bytes.
    const QByteArray afterLongText = testing::readFile(notePath());

    // Each note says what changed: a word more, the recogniser's revision
    // of its last words, a character beyond the basic plane, the meeting.
    entry.transcript += QStringLiteral("明天上午");
    ASSERT_FALSE(journal.write(entry));
    // chop counts UTF-16 units: these two are the last two of the four characters just added, so
    // the change starts inside the previous addition.
    entry.transcript.chop(2);
    entry.transcript += QStringLiteral("下午三点");
    ASSERT_FALSE(journal.write(entry));
    entry.transcript += QStringLiteral("𠮷野家");
    ASSERT_FALSE(journal.write(entry));
    // 𠮷 is a surrogate pair, two units, plus two more characters: chop(4) removes exactly 𠮷野家. 𠮷
    // and 𠮸 are neighbouring code points and share their first UTF-16 unit, so a change counted in
    // units would start in the middle of a pair.
    entry.transcript.chop(4);
    entry.transcript += QStringLiteral("𠮸");
    ASSERT_FALSE(journal.write(entry));
    entry.meeting = true;
    ASSERT_FALSE(journal.write(entry));
    // An identical entry must add no note at all, which the size bound below also relies on.
    ASSERT_FALSE(journal.write(entry)) << "nothing changed: nothing written";
    const QByteArray written = testing::readFile(notePath());
    EXPECT_TRUE(written.startsWith(afterLongText)) << "appended to, never written again";
    // Six short notes fit well under 400 bytes; one copy of the 2000-character text would not.
    EXPECT_LT(written.size() - afterLongText.size(), 400) << "the long text is never repeated";

    // A fresh journal reads only the file, so nothing held in `journal` can supply the answer.
    const std::optional<Entry> back = UnfinishedRecordingJournal(folder.path()).read(recording);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->transcript, entry.transcript);
    EXPECT_TRUE(back->meeting);
    EXPECT_EQ(back->startedAt, entry.startedAt);

    // A last line cut short (a full disk, a kill) is passed over.
    QFile file(notePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // A newline and then an unclosed object, as a write stopped part-way would leave it.
    file.write("\n{\"keep\":3,\"wor");
    file.close();
    EXPECT_EQ(UnfinishedRecordingJournal(folder.path()).read(recording)->transcript,
              entry.transcript);

    // Gone meanwhile: written whole again.
    journal.remove(recording);
    entry.transcript = QStringLiteral("重新开始");
    ASSERT_FALSE(journal.write(entry));
    // Deleted behind the journal, which still takes the note to exist; if it only appended, the
    // note would hold just the last two characters.
    QFile::remove(notePath());
    entry.transcript += QStringLiteral("之后");
    ASSERT_FALSE(journal.write(entry));
    EXPECT_EQ(UnfinishedRecordingJournal(folder.path()).read(recording)->transcript,
              QStringLiteral("重新开始之后"));
}

TEST_F(UnfinishedRecordingJournalTest, ANoteOfAnEarlierVersionIsRead) {
    // The older form is one JSON object holding the whole entry, not a series of changes.
    testing::writeFile(notePath(), "{\"audioFileName\":\"" + recording.toUtf8() +
                                       "\",\"meeting\":true,\"startedAt\":\"2026-12-07T08:00:00Z\","
                                       "\"transcript\":\"第一项议程\"}");
    const std::optional<Entry> back = UnfinishedRecordingJournal(folder.path()).read(recording);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->transcript, QStringLiteral("第一项议程"));
    EXPECT_TRUE(back->meeting);
    EXPECT_EQ(back->startedAt, entry.startedAt);
}

} // namespace
} // namespace tovalit
