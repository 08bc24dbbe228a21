#include "tests/views/history/history_test_records.h"
#include "views/design/tovalit_button.h"
#include "views/design/tovalit_menu_button.h"
#include "views/design/tovalit_selectable_text.h"
#include "views/design/tovalit_text_layouts.h"
#include "views/history/history_record_card.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using testing::record;

QString longText() {
    return QStringLiteral("关于第二季度的发布计划，我们先确认三个里程碑：四月中旬完成内测，五月初开"
                          "放公测，六月底正式上线。每个里程碑之前一周冻结需求，测试同学提前介入；"
                          "如果内测反馈的问题超过二十个，就把公测顺延一周，同时在周会上说明原因和"
                          "新的时间点。\nA second paragraph in English, long enough to wrap.");
}

// The cards of a page's list, beside the card that sizes those not built;
// given a width, the list has been laid out at it.
class CardHost {
public:
    explicit CardHost(std::optional<int> listWidth = std::nullopt) {
        if (listWidth)
            m_host.resize(*listWidth, 400);
        m_sizing = new HistoryRecordCard(TranscriptRecord(), false, &m_host);
        m_sizing->hide();
        m_sizing->build();
    }
    const HistoryRecordCard &sizing() const { return *m_sizing; }
    HistoryRecordCard &sizingCard() { return *m_sizing; }
    QWidget &window() { return m_host; }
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
// would jump under the user's eyes as cards are built. So must a record
// measured for a list, where the card that shows it comes later.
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
    // Outside a list, and in one laid out: there a card would take the
    // list's width, however wide its text unwrapped, or the list would ask
    // every card's height at the widest text's width too.
    for (const std::optional<int> listWidth : {std::optional<int>(), std::optional<int>(620)}) {
        CardHost host(listWidth);
        for (const auto &each : cases) {
            SCOPED_TRACE(each.what);
            SCOPED_TRACE(listWidth ? "in a list" : "outside a list");
            HistoryRecordCard *card = host.card(each.shown, each.expanded);
            const Sizes unbuilt = sizesOf(*card);
            ASSERT_FALSE(card->isBuilt()) << "sizing a card does not build it";
            if (listWidth) {
                EXPECT_EQ(unbuilt.hint, QSize(*listWidth, card->heightForWidth(*listWidth)));
            }
            card->build();
            EXPECT_EQ(unbuilt, sizesOf(*card));
            // A list measures its records on the sizing card alone.
            for (int width : {360, 620, 1000}) {
                EXPECT_EQ(host.sizingCard().heightFor(each.shown, each.expanded, width),
                          card->heightForWidth(width))
                    << "measured for a list at " << width;
            }
        }
    }
    CardHost host;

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

// A long history's list asks each card its size again and again as it
// grows: a card not built measures its record's text once at each width,
// and again only when the record changes.
TEST(HistoryRecordCardTest, ACardNotBuiltMeasuresItsRecordOnceAtEachWidth) {
    CardHost host(620);
    HistoryRecordCard *card = host.card(record(longText()), false);
    HistoryRecordCard *other = host.card(record(QStringLiteral("另一条")), false);
    const Sizes first = sizesOf(*card);
    sizesOf(*other);
    ASSERT_EQ(host.sizing().record(), other->record());
    EXPECT_EQ(sizesOf(*card), first);
    EXPECT_EQ(host.sizing().record(), other->record()) << "the card measured its record again";

    TranscriptRecord edited = card->record();
    edited.transcript += QStringLiteral("补充一句。");
    card->setRecord(edited, false);
    card->heightForWidth(620);
    EXPECT_EQ(host.sizing().record(), edited) << "a changed text is measured anew";
}

// A long history's list measures each record as it is reached, and shows
// it later on a card of its own: the record's text, laid out to measure
// it, is what the card lays out, measures and draws, not shaped again, nor
// unwrapped for a size hint the list has no use for.
TEST(HistoryRecordCardTest, ARecordMeasuredForTheListIsNotLaidOutAgainWhenShown) {
    CardHost host(620);
    // As the list has it: a card built once, at the list's width, given
    // record after record.
    HistoryRecordCard *card = host.card(TranscriptRecord(), false);
    card->setGeometry(0, 0, 620, 200);
    card->build();
    host.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        // A text no other test lays out, in part and whole; the rest of
        // the card measured on another record, as a list has done before.
        const TranscriptRecord shown = record(QUuid::createUuid().toString() + longText());
        host.sizingCard().heightFor(record(longText()), expanded, 620);
        const int height = host.sizingCard().heightFor(shown, expanded, 620);
        const TovalitTextLayouts::Made laidOut = TovalitTextLayouts::made();

        card->setRecord(shown, expanded);
        card->setGeometry(0, 0, 620, height);
        // Its rows laid out, as the event loop does before it is drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        card->grab();
        EXPECT_EQ(card->heightForWidth(620), height);
        EXPECT_EQ(TovalitTextLayouts::made().wrapped, laidOut.wrapped);
        EXPECT_EQ(TovalitTextLayouts::made().unwrapped, laidOut.unwrapped);
    }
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
