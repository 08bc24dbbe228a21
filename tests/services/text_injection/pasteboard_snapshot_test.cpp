/*
 * Tests how a pasteboard snapshot keeps the user's copy and writes it back over dictated text. The
 * first two tests build items by hand: a snapshot keeps each item's readable forms in their order
 * and drops items left with none, and setting a form an item already has replaces it. The
 * fixture's SetUp copies a string into an in-memory pasteboard, snapshots it, then writes a
 * dictation over it. Restores are judged by the clipboard's string and by the lines logged under
 * insert.restore.
 */
#include "platform/fake/in_memory_pasteboard.h"
#include "services/text_injection/pasteboard_snapshot.h"
#include "tests/support/capture_log.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

TEST(PasteboardSnapshotTest, KeepsReadableFormsInOrderAndDropsItemsWithNone) {
    PasteboardItem rich;
    rich.representations = {{QStringLiteral("text/html"), QByteArray("<b>x</b>")},
                            {QStringLiteral("image/png"), std::nullopt},
                            {QStringLiteral("text/plain"), QByteArray("x")}};
    PasteboardItem unreadable;
    unreadable.representations = {{QStringLiteral("application/x-secret"), std::nullopt}};

    // image/png carries no data, so rich keeps only html and plain, and unreadable, left with
    // nothing, is dropped: two items in, one out.
    const PasteboardSnapshot snapshot({rich, unreadable});
    ASSERT_EQ(snapshot.items.size(), 1);
    const QList<PasteboardItem> rebuilt = snapshot.makePasteboardItems();
    ASSERT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(rebuilt[0].representations, (QList<PasteboardRepresentation>{
                                              {QStringLiteral("text/html"), QByteArray("<b>x</b>")},
                                              {QStringLiteral("text/plain"), QByteArray("x")}}));
    EXPECT_TRUE(PasteboardSnapshot(QList<PasteboardItem>()).makePasteboardItems().isEmpty());
}

TEST(PasteboardSnapshotTest, ItemReplacesAFormItAlreadyHas) {
    PasteboardItem item;
    item.setString(QStringLiteral("一"));
    item.setData(QStringLiteral("text/html"), QByteArray("<i>一</i>"));
    item.setString(QStringLiteral("二"));
    // Two forms, not three: the second setString overwrites the string form in place, and the html
    // stays.
    EXPECT_EQ(item.representations.size(), 2);
    EXPECT_EQ(item.data(Pasteboard::stringType), QStringLiteral("二").toUtf8());
}

// The user's copy, kept before the dictation was written over it.
class PasteboardSnapshotRestoreTest : public testing::WithDiagnosticsLog {
protected:
    void SetUp() override {
        pasteboard->copyFromElsewhere(QStringLiteral("用户的"));
        // The snapshot is taken before the dictation write below, so it holds the user's copy.
        users = PasteboardSnapshot(testing::runTask(pasteboard->pasteboardItems()));
        PasteboardItem dictation;
        dictation.setString(QStringLiteral("听写的"));
        ASSERT_TRUE(pasteboard->writeObjects({dictation}));
    }

    QStringList restoreLines() const { return logLines(QStringLiteral("insert.restore")); }

    std::shared_ptr<InMemoryPasteboard> pasteboard = std::make_shared<InMemoryPasteboard>();
    PasteboardSnapshot users;
};

// Whenever the user's clipboard does not come back, the log says why.
TEST_F(PasteboardSnapshotRestoreTest, ARestoreThatLeavesTheClipboardAsItIsSaysWhy) {
    // The count after the dictation; the later copy from elsewhere changes it, so
    // writeBackUnlessChanged keeps the clipboard.
    const qint64 written = pasteboard->changeCount();
    // Refusing as many writes as the snapshot attempts makes the restore give up and log
    // write-refused.
    pasteboard->refuseNextWrites(PasteboardSnapshot::writeAttempts);
    users.writeBack(pasteboard);
    // The retries run later from the event loop, so the test waits for the line before the next
    // restores, keeping the three log lines in this order.
    ASSERT_TRUE(testing::waitUntil([this] { return !restoreLines().isEmpty(); }, "the retry"));
    PasteboardSnapshot unreadable;
    // An unreadable snapshot writes nothing and names the clipboard it was given, primary, in its
    // line.
    unreadable.unreadable = true;
    unreadable.writeBack(pasteboard, QStringLiteral("primary"));
    pasteboard->copyFromElsewhere(QStringLiteral("后来复制的"));
    users.writeBackUnlessChanged(pasteboard, written);

    EXPECT_EQ(restoreLines(),
              (QStringList{QStringLiteral("clipboard not restored | reason=write-refused"),
                           QStringLiteral("primary kept | reason=unreadable-before"),
                           QStringLiteral("clipboard kept | reason=changed-since")}));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("后来复制的"));
}

// A write refused once is asked again once the GUI thread has been back
// to its events, never over what somebody wrote meanwhile.
TEST_F(PasteboardSnapshotRestoreTest, AWriteRefusedOnceIsAskedAgainFromTheEventLoop) {
    pasteboard->refuseNextWrites(1);
    users.writeBack(pasteboard);
    EXPECT_EQ(pasteboard->string(), std::nullopt) << "asked again before the events ran";
    EXPECT_TRUE(testing::waitUntil(
        [this] { return pasteboard->string() == QStringLiteral("用户的"); }, "the retry"));
    EXPECT_TRUE(restoreLines().isEmpty());

    pasteboard->refuseNextWrites(1);
    users.writeBack(pasteboard);
    // This copy lands before the retry runs, so the retry keeps it and logs changed-since.
    pasteboard->copyFromElsewhere(QStringLiteral("刚复制的"));
    EXPECT_TRUE(testing::waitUntil([this] { return !restoreLines().isEmpty(); }, "the retry"));
    EXPECT_EQ(restoreLines(), QStringList{QStringLiteral("clipboard kept | reason=changed-since")});
    EXPECT_EQ(pasteboard->string(), QStringLiteral("刚复制的"));
}

} // namespace
} // namespace tovalit
