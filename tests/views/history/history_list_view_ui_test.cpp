#include "tests/state/transcriber_view_model_lexicon_harness.h"
#include "views/design/tovalit_badge.h"
#include "views/design/tovalit_button.h"
#include "views/design/tovalit_empty_state_card.h"
#include "views/design/tovalit_menu_button.h"
#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_search_field.h"
#include "views/design/tovalit_selectable_text.h"
#include "views/design/tovalit_symbol.h"
#include "views/design/tovalit_text_label.h"
#include "views/history/history_list_view.h"
#include "views/history/history_record_card.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tovalit {
namespace {

using namespace testing;

// The card's menu as it is filled when the user opens it.
QMenu *openedMenu(HistoryRecordCard *card) {
    QMenu *menu = card->moreButton()->itemMenu();
    Q_EMIT menu->aboutToShow();
    return menu;
}

QAction *menuAction(HistoryRecordCard *card, const QString &text) {
    for (QAction *action : openedMenu(card)->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList menuTexts(HistoryRecordCard *card) {
    QStringList texts;
    for (QAction *action : openedMenu(card)->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// The page over the real controller and history files. Tests wait for the
// end of every piece of work they start: the controller's tasks must not
// outlive it.
class HistoryPageTest : public LexiconTest {
protected:
    void SetUp() override {
        makeStore(true);
        gateway->defaultSpeech = gatewaySpeech();
        gateway->defaultFormatter = gatewayFormatter();
    }

    TranscriptRecord stored(QString transcript, TranscriptRecordStatus status,
                            std::optional<QString> note = std::nullopt, bool withAudio = false) {
        TranscriptRecord record;
        record.id = QUuid::createUuid();
        record.createdAt = time.now().addSecs(-3600 + 60 * m_made++);
        record.duration = 75.4;
        record.transcript = std::move(transcript);
        record.status = status;
        record.note = std::move(note);
        if (withAudio) {
            record.audioFileName = record.id.toString(QUuid::WithoutBraces).toUpper() + ".m4a";
            QFile file(history.recordingsDirectoryNow() + u'/' + *record.audioFileName);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("m4a");
        }
        const QList<TranscriptRecord> all = runTask(history.append(record));
        return all.first();
    }

    // The page over a view model that has loaded the history file.
    HistoryListView &openPage() {
        makeViewModel();
        runTask(viewModel->loadHistory());
        page = std::make_unique<HistoryListView>(*viewModel);
        page->resize(900, 700);
        page->show();
        settle();
        return *page;
    }

    HistoryRecordCard *onlyCard() {
        EXPECT_EQ(page->shownCards().size(), 1);
        return page->shownCards().value(0);
    }

    void TearDown() override { page.reset(); }

    std::unique_ptr<HistoryListView> page;

private:
    int m_made = 0;
};

TEST_F(HistoryPageTest, EmptyHistoryThenRefreshShowsTheNewestFirst) {
    HistoryListView &view = openPage();
    EXPECT_EQ(view.objectName(), QStringLiteral("HistoryListView"));
    EXPECT_TRUE(view.noRecordsCard()->isVisible());
    EXPECT_FALSE(view.noMatchesCard()->isVisible());
    EXPECT_TRUE(view.refreshButton()->isVisible());
    EXPECT_FALSE(view.clearAllButton()->isVisible()) << "nothing to clear";

    // Dictations finished elsewhere; "刷新" reloads the file.
    stored(QStringLiteral("第一条"), TranscriptRecordStatus::completed);
    stored(QStringLiteral("第二条"), TranscriptRecordStatus::completed);
    view.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 2; }, "the reload"));
    EXPECT_EQ(view.shownCards()[0]->bodyText()->text(), QStringLiteral("第二条"));
    EXPECT_EQ(view.shownCards()[1]->bodyText()->text(), QStringLiteral("第一条"));
    EXPECT_FALSE(view.noRecordsCard()->isVisible());
    EXPECT_TRUE(view.clearAllButton()->isVisible());
    EXPECT_EQ(view.shownCards()[0]->durationLabel()->text(), QStringLiteral("01:15"));
}

TEST_F(HistoryPageTest, SearchNarrowsTheListAndSaysWhenNothingMatches) {
    const TranscriptRecord meeting =
        stored(QStringLiteral("和 Kovarindel 团队对齐发布计划"), TranscriptRecordStatus::completed);
    const TranscriptRecord mail =
        stored(QStringLiteral("给张三回邮件"), TranscriptRecordStatus::warning,
               QStringLiteral("插入失败，已复制到剪贴板"));
    HistoryListView &view = openPage();
    ASSERT_EQ(view.shownCards().size(), 2);

    view.searchField()->setText(QStringLiteral("  KOVARINDEL "));
    ASSERT_EQ(view.shownCards().size(), 1);
    EXPECT_EQ(view.shownCards()[0]->record().id, meeting.id);

    view.searchField()->setText(QStringLiteral("剪贴板"));
    ASSERT_EQ(view.shownCards().size(), 1);
    EXPECT_EQ(view.shownCards()[0]->record().id, mail.id);

    view.searchField()->setText(QStringLiteral("不存在的词"));
    EXPECT_TRUE(view.shownCards().isEmpty());
    EXPECT_TRUE(view.noMatchesCard()->isVisible());
    EXPECT_FALSE(view.noRecordsCard()->isVisible());
    EXPECT_TRUE(view.clearAllButton()->isVisible()) << "records exist, only hidden";

    view.searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(view.shownCards().size(), 2);
    EXPECT_FALSE(view.noMatchesCard()->isVisible());
}

TEST_F(HistoryPageTest, LongTextsExpandAndCollapse) {
    const QString text = QStringLiteral("长").repeated(121);
    const TranscriptRecord longOne = stored(text, TranscriptRecordStatus::completed);
    stored(QStringLiteral("短").repeated(120), TranscriptRecordStatus::completed);
    HistoryListView &view = openPage();

    HistoryRecordCard *shortCard = view.shownCards()[0];
    EXPECT_FALSE(shortCard->expandButton()->isVisible()) << "exactly 120 characters";
    EXPECT_EQ(shortCard->bodyText()->text(), QStringLiteral("短").repeated(120));

    HistoryRecordCard *card = view.cardFor(longOne.id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->expandButton()->isVisible());
    EXPECT_EQ(card->expandButton()->text(), QStringLiteral("全文"));
    EXPECT_EQ(card->bodyText()->text(), QStringLiteral("长").repeated(120) + QChar(0x2026));
    EXPECT_EQ(card->bodyText()->maximumLineCount(), 4);

    card->expandButton()->click();
    EXPECT_EQ(card->expandButton()->text(), QStringLiteral("收起"));
    EXPECT_EQ(card->bodyText()->text(), text);
    EXPECT_EQ(card->bodyText()->maximumLineCount(), 0) << "no line limit once expanded";
    EXPECT_TRUE(view.expandedRecordIDs().contains(longOne.id));

    // The expansion survives a search that hides the card and one that
    // shows it again.
    view.searchField()->setText(QStringLiteral("短"));
    view.searchField()->clear();
    EXPECT_EQ(view.cardFor(longOne.id)->bodyText()->text(), text);

    view.cardFor(longOne.id)->expandButton()->click();
    EXPECT_EQ(view.cardFor(longOne.id)->expandButton()->text(), QStringLiteral("全文"));
    EXPECT_FALSE(view.expandedRecordIDs().contains(longOne.id));
}

TEST_F(HistoryPageTest, CopyPutsTheTrimmedTextOnThePasteboardWithAToast) {
    stored(QStringLiteral("  今天下午三点开会\n"), TranscriptRecordStatus::completed);
    openPage();
    HistoryRecordCard *card = onlyCard();
    ASSERT_TRUE(card->copyButton()->isEnabled());
    card->copyButton()->click();
    EXPECT_EQ(pasteboard->string(), QStringLiteral("今天下午三点开会"));
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_EQ(viewModel->appToast()->message, QStringLiteral("已复制到剪贴板"));
    EXPECT_FALSE(viewModel->appToast()->isError);
    EXPECT_FALSE(card->retryButton()->isVisible()) << "a completed record is never retried";
}

TEST_F(HistoryPageTest, AFailedRecordWithoutTextExplainsItselfAndCannotBeCopied) {
    stored(QString(), TranscriptRecordStatus::failed);
    openPage();
    HistoryRecordCard *card = onlyCard();
    EXPECT_EQ(card->bodyText()->text(),
              QStringLiteral("本次未产出可用文本，可查看备注或用归档录音重试。"));
    EXPECT_EQ(card->statusBadge()->title(), QStringLiteral("失败"));
    EXPECT_EQ(card->statusBadge()->tone(), TovalitBadgeTone::danger);
    ASSERT_TRUE(card->secondaryLine()->isVisible());
    EXPECT_EQ(card->secondaryText()->text(), QStringLiteral("本次转写失败，可稍后重试。"));
    EXPECT_EQ(card->secondaryIcon()->symbolName(), QStringLiteral("xmark.octagon"));
    EXPECT_EQ(card->secondaryText()->color(), TovalitPalette::red());
    EXPECT_FALSE(card->copyButton()->isEnabled());
    EXPECT_FALSE(card->retryButton()->isVisible()) << "no recording to retry from";
    EXPECT_EQ(menuTexts(card), (QStringList{QStringLiteral("—"), QStringLiteral("删除记录")}));
    card->copyButton()->click();
    EXPECT_FALSE(viewModel->appToast().has_value());
}

TEST_F(HistoryPageTest, RetryRecognisesTheArchivedRecordingAgain) {
    const TranscriptRecord failed =
        stored(QStringLiteral("旧的文本"), TranscriptRecordStatus::failed,
               QStringLiteral("流式识别中断"), true);
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");
    HistoryListView &view = openPage();
    HistoryRecordCard *card = onlyCard();
    EXPECT_EQ(card->secondaryText()->text(), QStringLiteral("流式识别中断"));
    EXPECT_EQ(card->secondaryText()->color(), TovalitPalette::red());
    ASSERT_TRUE(card->retryButton()->isVisible());

    card->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 2; }, "the retried record"));
    ASSERT_TRUE(
        waitUntil([&] { return panel->last().startsWith(u"completion"); }, "the end of the retry"));
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].audioFile,
              history.recordingsDirectoryNow() + u'/' + *failed.audioFileName);
    EXPECT_EQ(view.shownCards()[0]->bodyText()->text(), QStringLiteral("重新识别的文本。"));
    EXPECT_EQ(view.shownCards()[1]->record().id, failed.id) << "the retried one stays";
}

TEST_F(HistoryPageTest, MenuRevealsTheFilesAndDeletesAtOnce) {
    const TranscriptRecord record =
        stored(QStringLiteral("带文件的记录"), TranscriptRecordStatus::warning, {}, true);
    stored(QStringLiteral("另一条"), TranscriptRecordStatus::completed);
    HistoryListView &view = openPage();
    HistoryRecordCard *card = view.cardFor(record.id);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->record().transcriptFileName.has_value()) << "the store writes one";
    EXPECT_EQ(menuTexts(card),
              (QStringList{QStringLiteral("打开转写文件"), QStringLiteral("打开录音文件"),
                           QStringLiteral("—"), QStringLiteral("删除记录")}));

    menuAction(card, QStringLiteral("打开转写文件"))->trigger();
    menuAction(card, QStringLiteral("打开录音文件"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return fileViewer->revealed().size() == 2; }, "both reveals"));
    EXPECT_EQ(fileViewer->revealed()[0], QStringList{runTask(history.transcriptsDirectoryURL()) +
                                                     u'/' + *card->record().transcriptFileName});
    EXPECT_EQ(fileViewer->revealed()[1],
              QStringList{history.recordingsDirectoryNow() + u'/' + *record.audioFileName});

    menuAction(card, QStringLiteral("删除记录"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 1; }, "the deletion"));
    EXPECT_EQ(view.cardFor(record.id), nullptr);
    EXPECT_FALSE(QFile::exists(history.recordingsDirectoryNow() + u'/' + *record.audioFileName));
    EXPECT_EQ(viewModel->records().size(), 1);
}

TEST_F(HistoryPageTest, ClearingEverythingActsAtOnce) {
    stored(QStringLiteral("第一条"), TranscriptRecordStatus::completed, {}, true);
    stored(QStringLiteral("第二条"), TranscriptRecordStatus::completed);
    HistoryListView &view = openPage();

    // Loading ran the day's learning batch, so clearing also resets its
    // bookkeeping and saves the lexicon.
    ASSERT_TRUE(viewModel->personalLexiconHistoryLearningState().lastDailyBatchAt.has_value());
    const qsizetype saves = actions().count(QStringLiteral("persist_local_only"));
    view.clearAllButton()->click();
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible() && qobject_cast<QDialog *>(window))
            << "no question asked: " << window->objectName().toStdString();
    ASSERT_TRUE(waitUntil([&] { return view.noRecordsCard()->isVisible(); }, "the clearing"));
    ASSERT_TRUE(waitForAction(QStringLiteral("persist_local_only"), saves + 1));
    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_TRUE(runTask(history.loadRecords()).isEmpty());
    EXPECT_TRUE(QDir(history.recordingsDirectoryNow()).isEmpty(QDir::Files))
        << "the recordings went with their records";
    EXPECT_FALSE(view.clearAllButton()->isVisible());
}

// Which cards are built: those the user sees are, those a viewport or
// more away from what is seen are not.
// A card is built when it has its parts.
bool isBuilt(const HistoryRecordCard *card) {
    return !card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

// `before`: cards built earlier, which stay so.
struct BuiltCards {
    int seenNotBuilt = 0;
    int farBuilt = 0;
    int far = 0;
    QSet<const HistoryRecordCard *> built;
};

BuiltCards builtCards(const HistoryListView &view, const QScrollArea &list,
                      const QSet<const HistoryRecordCard *> &before = {}) {
    const QRect seen(-list.widget()->pos(), list.viewport()->size());
    const QRect near = seen.adjusted(0, -seen.height(), 0, seen.height());
    BuiltCards cards;
    for (const HistoryRecordCard *card : view.shownCards()) {
        if (isBuilt(card))
            cards.built.insert(card);
        if (card->geometry().intersects(seen) && !isBuilt(card))
            ++cards.seenNotBuilt;
        if (!card->geometry().intersects(near) && !before.contains(card)) {
            ++cards.far;
            cards.farBuilt += isBuilt(card);
        }
    }
    return cards;
}

// A long history is made in batches as it is scrolled; of the cards made,
// only those that come into view are built, so that a deep list costs
// what it shows rather than what it holds.
TEST_F(HistoryPageTest, ALongHistoryIsMadeInBatchesAsItIsScrolled) {
    for (int index = 0; index < HistoryListView::cardBatchSize + 15; ++index)
        stored(QStringLiteral("记录 %1").arg(index), TranscriptRecordStatus::completed);
    HistoryListView &view = openPage();
    ASSERT_EQ(view.shownCards().size(), HistoryListView::cardBatchSize);

    auto *list = view.findChild<QScrollArea *>(QStringLiteral("HistoryRecordsList"));
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "a scrollable list"));
    BuiltCards built = builtCards(view, *list);
    EXPECT_EQ(built.seenNotBuilt, 0);
    EXPECT_GT(built.far, 0);
    EXPECT_EQ(built.farBuilt, 0) << "at the top";

    bar->setValue(bar->maximum());
    EXPECT_EQ(view.shownCards().size(), HistoryListView::cardBatchSize)
        << "the next batch is made on a turn of its own, after the scrolling is drawn";
    ASSERT_TRUE(
        waitUntil([&] { return view.shownCards().size() == HistoryListView::cardBatchSize + 15; },
                  "the rest of the history"));
    settle();
    // Where the scrolling stopped, on its way to the end.
    QSet<const HistoryRecordCard *> passed = built.built + builtCards(view, *list).built;
    // Stopped midway, far from both ends: the cards seen there are found
    // among all those made, and built.
    bar->setValue(bar->maximum() / 2);
    settle();
    built = builtCards(view, *list, passed);
    EXPECT_EQ(built.seenNotBuilt, 0) << "midway";
    EXPECT_EQ(built.farBuilt, 0) << "midway";
    passed += built.built;
    bar->setValue(bar->maximum());
    settle();
    built = builtCards(view, *list, passed);
    EXPECT_EQ(built.seenNotBuilt, 0);
    EXPECT_GT(built.far, 0);
    EXPECT_EQ(built.farBuilt, 0) << "at the end: those passed over stay unbuilt";
    EXPECT_EQ(view.shownCards().last()->bodyText()->text(), QStringLiteral("记录 0"));
}

// A shown card as it was: the widget, its place in the list and its menu.
struct SeenCard {
    TranscriptRecord record;
    QPointer<HistoryRecordCard> card;
    const QLayoutItem *place = nullptr;
    QPointer<QAction> deleteAction;
};

class CardWatch {
public:
    explicit CardWatch(HistoryListView &view)
        : m_view(view)
        , m_column(view.findChild<QScrollArea *>(QStringLiteral("HistoryRecordsList"))
                       ->widget()
                       ->layout()) {}

    QList<SeenCard> look() const {
        QList<SeenCard> seen;
        for (HistoryRecordCard *card : m_view.shownCards())
            seen << SeenCard{card->record(), card, placeOf(card),
                             menuAction(card, QStringLiteral("删除记录"))};
        return seen;
    }
    // The records of `before` whose card was touched since: made anew,
    // taken out of the list and put back, or redrawn (its menu made again).
    QSet<QUuid> touched(const QList<SeenCard> &before) const {
        QSet<QUuid> ids;
        for (const SeenCard &seen : before) {
            if (!seen.card || m_view.cardFor(seen.record.id) != seen.card ||
                placeOf(seen.card) != seen.place || !seen.deleteAction ||
                menuAction(seen.card, QStringLiteral("删除记录")) != seen.deleteAction)
                ids.insert(seen.record.id);
        }
        return ids;
    }

private:
    const QLayoutItem *placeOf(HistoryRecordCard *card) const {
        const int index = m_column->indexOf(card);
        return index == -1 ? nullptr : m_column->itemAt(index);
    }

    HistoryListView &m_view;
    QLayout *m_column;
};

// The records of `before` that changed or went since.
QSet<QUuid> changedSince(const QList<SeenCard> &before, const QList<TranscriptRecord> &now) {
    QHash<QUuid, TranscriptRecord> current;
    for (const TranscriptRecord &record : now)
        current.insert(record.id, record);
    QSet<QUuid> ids;
    for (const SeenCard &seen : before) {
        if (current.value(seen.record.id) != seen.record)
            ids.insert(seen.record.id);
    }
    return ids;
}

// A long history scrolled deep: the next batch makes only its own cards,
// and a filing, a correction or a deletion touches only the cards of the
// records it changed. Every other card stays as it was, in its place in
// the list, with its menu, and the cards keep the records' order.
TEST_F(HistoryPageTest, ScrollingAndChangesTouchOnlyTheCardsOfTheRecordsConcerned) {
    constexpr int batch = HistoryListView::cardBatchSize;
    for (int index = 0; index < 2 * batch; ++index)
        stored(QStringLiteral("记录 %1").arg(index), TranscriptRecordStatus::completed);
    const TranscriptRecord failed =
        stored(QStringLiteral("旧的文本"), TranscriptRecordStatus::failed,
               QStringLiteral("流式识别中断"), true);
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");
    HistoryListView &view = openPage();
    ASSERT_EQ(view.shownCards().size(), batch);
    const CardWatch watch(view);
    const auto inRecordsOrder = [&] {
        const QList<TranscriptRecord> records = viewModel->records();
        for (qsizetype index = 0; index < view.shownCards().size(); ++index) {
            if (view.shownCards()[index]->record() != records.value(index))
                return false;
        }
        return true;
    };

    QList<SeenCard> before = watch.look();
    QScrollBar *bar =
        view.findChild<QScrollArea *>(QStringLiteral("HistoryRecordsList"))->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "a scrollable list"));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 2 * batch; }, "a batch"));
    EXPECT_EQ(watch.touched(before), QSet<QUuid>()) << "a batch while scrolling";
    EXPECT_TRUE(inRecordsOrder());

    // A filing while deep: the retry files a new record near the top.
    before = watch.look();
    view.cardFor(failed.id)->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return viewModel->records().size() == 2 * batch + 2; },
                          "the retry's record"));
    ASSERT_TRUE(
        waitUntil([&] { return panel->last().startsWith(u"completion"); }, "the end of the retry"));
    settle();
    EXPECT_EQ(view.shownCards().size(), 2 * batch + 1) << "the cards scrolled to stay";
    const QList<TranscriptRecord> records = viewModel->records();
    const auto filed = std::find_if(records.cbegin(), records.cend(), [](const auto &record) {
        return record.transcript.contains(u"重新识别");
    });
    ASSERT_NE(filed, records.cend());
    ASSERT_NE(view.cardFor(filed->id), nullptr);
    EXPECT_EQ(view.cardFor(filed->id)->bodyText()->text(), QStringLiteral("重新识别的文本。"));
    EXPECT_EQ(watch.touched(before), changedSince(before, viewModel->records())) << "a filing";
    EXPECT_TRUE(inRecordsOrder());

    // A correction of a record deep in the list.
    before = watch.look();
    TranscriptRecord corrected = view.shownCards()[batch + 5]->record();
    corrected.status = TranscriptRecordStatus::warning;
    corrected.note = QStringLiteral("粘贴后未能确认");
    runTask(history.restate(corrected));
    runTask(viewModel->loadHistory());
    settle();
    EXPECT_EQ(watch.touched(before), QSet<QUuid>{corrected.id}) << "a correction";
    EXPECT_EQ(view.cardFor(corrected.id)->statusBadge()->title(), QStringLiteral("需留意"));
    EXPECT_EQ(view.cardFor(corrected.id)->secondaryText()->text(), *corrected.note);
    EXPECT_TRUE(inRecordsOrder());

    // A deletion deep in the list.
    before = watch.look();
    const TranscriptRecord deleted = view.shownCards()[batch + 10]->record();
    menuAction(view.cardFor(deleted.id), QStringLiteral("删除记录"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.cardFor(deleted.id) == nullptr; }, "the deletion"));
    settle();
    EXPECT_EQ(watch.touched(before), QSet<QUuid>{deleted.id}) << "a deletion";
    EXPECT_EQ(view.shownCards().size(), 2 * batch);
    EXPECT_TRUE(inRecordsOrder());
}

} // namespace
} // namespace tovalit
