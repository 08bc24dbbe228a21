/*
 * Checks the presentation rules for a single history record. These cover how its text is previewed
 * and cut, what stands in for an empty transcript, which secondary line, icon, colour and badge
 * follow from its note and status, and how a query filters a list of records. Records come from
 * the shared record helper, so only the transcript, status and note vary between cases.
 */
#include "tests/views/history/history_test_records.h"
#include "views/design/tovalit_palette.h"
#include "views/history/history_record_presentation.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using namespace HistoryRecordPresentation;

using testing::record;

TEST(HistoryRecordPresentationTest, PreviewCutsAfter120CharactersNotCodeUnits) {
    // 120 characters, each a family emoji of several code points: shown
    // whole, nothing to expand.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // Leading spaces and a trailing newline are trimmed, leaving exactly 120 user-perceived
    // characters. Each emoji joins several code points, so the length in code units is far over
    // 120, and a cut by code units would split an emoji.
    const auto exact = record(QStringLiteral("  ") + family.repeated(120) + QStringLiteral("\n"),
                              TranscriptRecordStatus::completed);
    // Preview and display text are the same trimmed string, since nothing was cut.
    EXPECT_EQ(previewText(exact), family.repeated(120));
    EXPECT_EQ(displayText(exact), family.repeated(120));
    EXPECT_FALSE(canExpand(exact));

    // 121 characters is one over the limit, so the preview keeps 120 and appends an ellipsis,
    // U+2026.
    const auto longer =
        record(QStringLiteral("字").repeated(121), TranscriptRecordStatus::completed);
    EXPECT_EQ(previewText(longer), QStringLiteral("字").repeated(120) + QChar(0x2026));
    // The display text keeps all 121 characters untouched; only the preview is cut, which is why
    // the record can expand.
    EXPECT_EQ(displayText(longer), QStringLiteral("字").repeated(121));
    EXPECT_TRUE(canExpand(longer));
}

// A transcript that is blank after trimming is replaced by a message chosen by the stored status:
// failed gets the longer message pointing to the note and a retry, and warning gets the shorter
// one.
TEST(HistoryRecordPresentationTest, EmptyTranscriptsSayWhyByTheStoredStatus) {
    EXPECT_EQ(displayText(record(QStringLiteral(" \n"), TranscriptRecordStatus::failed)),
              QStringLiteral("本次未产出可用文本，可查看备注或用归档录音重试。"));
    EXPECT_EQ(displayText(record(QString(), TranscriptRecordStatus::warning)),
              QStringLiteral("本次未产出可用文本。"));
    // An empty record has nothing more to show, so it never expands.
    EXPECT_FALSE(canExpand(record(QString(), TranscriptRecordStatus::failed)));
}

TEST(HistoryRecordPresentationTest, SecondaryLineFollowsTheNoteAndTheShownStatus) {
    using Status = TranscriptRecordStatus;
    // With no note, a failed record still gets a default failure line.
    EXPECT_EQ(secondaryMessage(record(QString(), Status::failed)),
              QStringLiteral("本次转写失败，可稍后重试。"));
    EXPECT_EQ(secondaryMessage(record(QString(), Status::failed, QStringLiteral("  "))),
              QStringLiteral("本次转写失败，可稍后重试。"))
        << "a blank note counts as none";
    // A warning with text and no note has no secondary line at all.
    EXPECT_EQ(secondaryMessage(record(QStringLiteral("好"), Status::warning)), std::nullopt);

    // The two key phrases win over every status, also completed.
    EXPECT_EQ(secondaryMessage(record(QStringLiteral("好"), Status::completed,
                                      QStringLiteral("插入失败，已复制到剪贴板"))),
              QStringLiteral("未自动插入，结果已复制。"));
    // This phrase replaces even the default line of a failed record with no text.
    EXPECT_EQ(secondaryMessage(
                  record(QString(), Status::failed, QStringLiteral("流式识别未产出可用文本"))),
              QStringLiteral("本次没有得到可用文本。"));
    // Any other note shows, trimmed, except on a completed record.
    EXPECT_EQ(secondaryMessage(record(QStringLiteral("好"), Status::warning,
                                      QStringLiteral("  网络抖动，已自动重连\n"))),
              QStringLiteral("网络抖动，已自动重连"));
    // On a completed record, a note that matches neither key phrase is hidden.
    EXPECT_EQ(secondaryMessage(record(QStringLiteral("好"), Status::completed,
                                      QStringLiteral("网络抖动，已自动重连"))),
              std::nullopt);

    // A warning that is only about reading the insertion back shows as
    // completed: no line, the success badge.
    const auto pasteOnly =
        record(QStringLiteral("好"), Status::warning, QStringLiteral("目标应用不支持回读确认"));
    // presentationStatus can differ from the stored status. This note turns a warning into
    // completed, and the badge title, badge tone and secondary line all follow the presented
    // status rather than the stored one.
    EXPECT_EQ(pasteOnly.presentationStatus(), Status::completed);
    EXPECT_EQ(secondaryMessage(pasteOnly), std::nullopt);
    EXPECT_EQ(statusBadgeTitle(pasteOnly.presentationStatus()), QStringLiteral("完成"));
    EXPECT_EQ(statusBadgeTone(pasteOnly.presentationStatus()), TovalitBadgeTone::success);

    // Icon and colour are chosen from a status alone; no record is needed.
    EXPECT_EQ(secondaryMessageIcon(Status::failed), QStringLiteral("xmark.octagon"));
    EXPECT_EQ(secondaryMessageColor(Status::failed), TovalitPalette::red());
    EXPECT_EQ(secondaryMessageColor(Status::warning), TovalitPalette::orange());
    EXPECT_EQ(statusBadgeTone(Status::warning), TovalitBadgeTone::warning);
}

TEST(HistoryRecordPresentationTest, SearchFindsTextAndNoteOnlyIgnoringCase) {
    // Only the raw transcript differs from the shown one here, which lets the test prove that the
    // raw text is never searched.
    auto first = record(QStringLiteral("明天和 Kovarindel 团队对齐发布计划"),
                        TranscriptRecordStatus::completed);
    first.rawTranscript = QStringLiteral("明天和酷伯内特斯团队对齐发布计划");
    auto second = record(QStringLiteral("给张三回个邮件"), TranscriptRecordStatus::warning,
                         QStringLiteral("插入失败，已复制到剪贴板"));
    auto third = record(QStringLiteral("STRASSE 的拼写"), TranscriptRecordStatus::completed);
    const QList<TranscriptRecord> all{first, second, third};

    // A query of only whitespace counts as empty and returns every record, in order. Other queries
    // are trimmed before matching, as the padded lower-case query shows.
    EXPECT_EQ(filteredRecords(all, QStringLiteral("  \n")), all);
    EXPECT_EQ(filteredRecords(all, QStringLiteral("  kovarindel ")), QList{first});
    EXPECT_EQ(filteredRecords(all, QStringLiteral("剪贴板")), QList{second}) << "the note";
    EXPECT_EQ(filteredRecords(all, QStringLiteral("酷伯内特斯")), QList<TranscriptRecord>{})
        << "the raw transcript is not searched";
    // Full case folding maps ß to ss, so the lower-case query matches the upper-case word.
    EXPECT_EQ(filteredRecords(all, QStringLiteral("straße")), QList{third}) << "full case folding";
    EXPECT_EQ(filteredRecords(all, QStringLiteral("完成")), QList<TranscriptRecord>{})
        << "status words are not searched";
}

} // namespace
} // namespace tovalit
