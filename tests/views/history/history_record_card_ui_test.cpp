#include "views/design/tovalit_button.h"
#include "views/design/tovalit_menu_button.h"
#include "views/history/history_record_card.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

TranscriptRecord record(QString transcript, TranscriptRecordStatus status = {},
                        std::optional<QString> note = std::nullopt, bool files = false) {
    TranscriptRecord made;
    made.id = QUuid::createUuid();
    made.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    made.duration = 75.4;
    made.transcript = std::move(transcript);
    made.status = status;
    made.note = std::move(note);
    if (files) {
        made.audioFileName = made.id.toString(QUuid::WithoutBraces) + QStringLiteral(".m4a");
        made.transcriptFileName = made.id.toString(QUuid::WithoutBraces) + QStringLiteral(".txt");
    }
    return made;
}

QString longText() {
    return QStringLiteral("关于第二季度的发布计划，我们先确认三个里程碑：四月中旬完成内测，五月初开"
                          "放公测，六月底正式上线。每个里程碑之前一周冻结需求，测试同学提前介入；"
                          "如果内测反馈的问题超过二十个，就把公测顺延一周，同时在周会上说明原因和"
                          "新的时间点。\nA second paragraph in English, long enough to wrap.");
}

// The cards of a page's list, beside the card that sizes those not built.
class CardHost {
public:
    CardHost() {
        m_sizing = new HistoryRecordCard(TranscriptRecord(), false, &m_host);
        m_sizing->hide();
        m_sizing->build();
    }
    HistoryRecordCard *card(const TranscriptRecord &shown, bool expanded) {
        auto *made = new HistoryRecordCard(shown, expanded, &m_host);
        made->setSizingCard(m_sizing);
        return made;
    }

private:
    QWidget m_host;
    HistoryRecordCard *m_sizing;
};

struct Sizes {
    QSize hint;
    QSize minimum;
    QList<int> heights;
    bool operator==(const Sizes &) const = default;
};

void PrintTo(const Sizes &sizes, std::ostream *out) {
    *out << "hint " << sizes.hint.width() << 'x' << sizes.hint.height() << ", minimum "
         << sizes.minimum.width() << 'x' << sizes.minimum.height() << ", heights";
    for (int height : sizes.heights)
        *out << ' ' << height;
}

Sizes sizesOf(const HistoryRecordCard &card) {
    Sizes sizes{card.sizeHint(), card.minimumSizeHint(), {}};
    // The window's narrowest page, a common one, and a wide one.
    for (int width : {360, 620, 1000})
        sizes.heights << card.heightForWidth(width);
    return sizes;
}

// A card is made as its glass alone and built when it comes into view: it
// must take, unbuilt, exactly the room it takes once built, or the list
// would jump under the user's eyes as cards are built.
TEST(HistoryRecordCardTest, ACardNotBuiltTakesTheRoomItWillTakeBuilt) {
    const struct {
        const char *what;
        TranscriptRecord shown;
        bool expanded;
    } cases[] = {
        {"a short text", record(QStringLiteral("明天上午十点开会。")), false},
        {"a long text, collapsed", record(longText()), false},
        {"a long text, expanded", record(longText()), true},
        {"a warning with a note and files",
         record(QStringLiteral("给张三回个邮件。"), TranscriptRecordStatus::warning,
                QStringLiteral("插入失败，请检查目标程序是否接受粘贴，然后再试一次，或者手动粘贴"),
                true),
         false},
        {"a failure without text",
         record(QString(), TranscriptRecordStatus::failed, QStringLiteral("流式识别中断"), true),
         false},
    };
    CardHost host;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        HistoryRecordCard *card = host.card(each.shown, each.expanded);
        const Sizes unbuilt = sizesOf(*card);
        ASSERT_FALSE(card->isBuilt()) << "sizing a card does not build it";
        card->build();
        EXPECT_EQ(unbuilt, sizesOf(*card));
    }

    // A card not built follows its record: what it said of the collapsed
    // text is forgotten when the text is expanded.
    HistoryRecordCard *changed = host.card(record(longText()), false);
    const Sizes collapsed = sizesOf(*changed);
    changed->setRecord(changed->record(), true);
    const Sizes expanded = sizesOf(*changed);
    EXPECT_GT(expanded.heights[0], collapsed.heights[0]);
    changed->build();
    EXPECT_EQ(expanded, sizesOf(*changed));
}

QStringList menuTexts(QMenu *menu) {
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The menu is filled as the user opens it, for the record as it is then.
TEST(HistoryRecordCardTest, TheMenuIsFilledWhenOpenedForTheRecordAsItIsThen) {
    CardHost host;
    const TranscriptRecord withFiles =
        record(QStringLiteral("带文件的记录"), TranscriptRecordStatus::completed, {}, true);
    HistoryRecordCard *card = host.card(withFiles, false);
    QMenu *menu = card->moreButton()->itemMenu();
    EXPECT_TRUE(menu->isEmpty()) << "nothing is made for a menu nobody opened";

    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menuTexts(menu),
              (QStringList{QStringLiteral("打开转写文件"), QStringLiteral("打开录音文件"),
                           QStringLiteral("—"), QStringLiteral("删除记录")}));
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 4) << "opened again, it is not filled twice";

    TranscriptRecord withoutFiles = withFiles;
    withoutFiles.audioFileName.reset();
    withoutFiles.transcriptFileName.reset();
    card->setRecord(withoutFiles, false);
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("—"), QStringLiteral("删除记录")}));
}

// Tab walks through the cards as they are listed, built or not: a card not
// built takes the focus, builds, and its buttons follow it in the tab
// order rather than after everything else in the window.
TEST(HistoryRecordCardTest, TabReachesTheButtonsOfACardNotBuilt) {
    CardHost host;
    HistoryRecordCard *card = host.card(
        record(longText(), TranscriptRecordStatus::failed, QStringLiteral("流式识别中断"), true),
        false);
    HistoryRecordCard *after = host.card(record(QStringLiteral("下一条")), false);
    EXPECT_EQ(card->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(card->nextInFocusChain(), after);

    QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(card, &tabbedIn);
    ASSERT_TRUE(card->isBuilt());
    EXPECT_EQ(card->focusPolicy(), Qt::NoFocus) << "the card is no stop of its own once built";
    QList<QWidget *> order;
    for (QWidget *next = card->nextInFocusChain(); next != after && order.size() < 20;
         next = next->nextInFocusChain())
        order << next;
    EXPECT_EQ(order, (QList<QWidget *>{card->expandButton(), card->copyButton(),
                                       card->retryButton(), card->moreButton()}));
}

} // namespace
} // namespace tovalit
