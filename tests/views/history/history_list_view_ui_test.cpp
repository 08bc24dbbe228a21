/*
 * Drives the history page over the real view model and history store through the lexicon test
 * harness. Records are written with stored(), the page is opened over the loaded history, and each
 * test clicks, types or scrolls and then waits for the asynchronous work to show. Menu helpers
 * read a card's menu after firing aboutToShow, which fills it. Scroll helpers check which cards
 * are in view, whether they cover the viewport without gaps, and which cards were rebuilt or
 * moved. Tests cover the empty state, search, expand, copy, retry, reveal, delete, clearing,
 * batched listing, card reuse over deep histories and show/hide churn while scrolling.
 */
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
    // Emitting aboutToShow by hand fills the menu as opening it would, without showing a popup, so
    // callers get the actions a user would see.
    QMenu *menu = card->moreButton()->itemMenu();
    Q_EMIT menu->aboutToShow();
    return menu;
}

// Returns null when no action has that text. Each call fires aboutToShow again, so it returns the
// action the menu holds at that moment.
QAction *menuAction(HistoryRecordCard *card, const QString &text) {
    for (QAction *action : openedMenu(card)->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QStringList menuTexts(HistoryRecordCard *card) {
    QStringList texts;
    // Separators read as a dash, so a test can compare the whole menu as one list of strings.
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
        // Each record is a minute later than the one before, starting an hour before now, so the
        // second stored record is newer and listed first.
        record.createdAt = time.now().addSecs(-3600 + 60 * m_made++);
        // 75.4 seconds, which the card shows as 01:15.
        record.duration = 75.4;
        record.transcript = std::move(transcript);
        record.status = status;
        record.note = std::move(note);
        if (withAudio) {
            // The audio name is the upper-case id without braces plus .m4a. A small file of that
            // name is written so a recording exists for retry, reveal and delete.
            record.audioFileName = record.id.toString(QUuid::WithoutBraces).toUpper() + ".m4a";
            QFile file(history.recordingsDirectoryNow() + u'/' + *record.audioFileName);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("m4a");
        }
        // The first entry of the list append returns is taken as the new record, so the caller
        // gets any fields the store filled in.
        const QList<TranscriptRecord> all = runTask(history.append(record));
        return all.first();
    }

    // The page over a view model that has loaded the history file.
    HistoryListView &openPage() {
        // The view model is made only here, after the test has stored its records, so loadHistory
        // reads them.
        makeViewModel();
        runTask(viewModel->loadHistory());
        page = std::make_unique<HistoryListView>(*viewModel);
        page->resize(900, 700);
        page->show();
        settle();
        return *page;
    }

    HistoryRecordCard *onlyCard() {
        // On a wrong count this fails without dereferencing past the list: value(0) gives null on
        // an empty list.
        EXPECT_EQ(page->shownCards().size(), 1);
        return page->shownCards().value(0);
    }

    // The page refers to the view model, so it is destroyed in teardown rather than left to
    // outlive it.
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
    // The page does not watch the file. The refresh button reloads it and the cards arrive
    // asynchronously, hence the wait.
    view.refreshButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 2; }, "the reload"));
    // Newest first: the second record was made a minute after the first.
    EXPECT_EQ(view.shownCards()[0]->bodyText()->text(), QStringLiteral("第二条"));
    EXPECT_EQ(view.shownCards()[1]->bodyText()->text(), QStringLiteral("第一条"));
    EXPECT_FALSE(view.noRecordsCard()->isVisible());
    EXPECT_TRUE(view.clearAllButton()->isVisible());
    // 75.4 seconds shown as minutes and seconds, with the fraction dropped.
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

    // The query is trimmed and matched without regard to case, so padded upper-case text still
    // finds the mixed-case word in the first record.
    view.searchField()->setText(QStringLiteral("  KOVARINDEL "));
    ASSERT_EQ(view.shownCards().size(), 1);
    EXPECT_EQ(view.shownCards()[0]->record().id, meeting.id);

    // Notes are searched too: this word appears only in the second record's note.
    view.searchField()->setText(QStringLiteral("剪贴板"));
    ASSERT_EQ(view.shownCards().size(), 1);
    EXPECT_EQ(view.shownCards()[0]->record().id, mail.id);

    view.searchField()->setText(QStringLiteral("不存在的词"));
    EXPECT_TRUE(view.shownCards().isEmpty());
    EXPECT_TRUE(view.noMatchesCard()->isVisible());
    EXPECT_FALSE(view.noRecordsCard()->isVisible());
    EXPECT_TRUE(view.clearAllButton()->isVisible()) << "records exist, only hidden";

    // A query of spaces only counts as empty and shows every record again.
    view.searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(view.shownCards().size(), 2);
    EXPECT_FALSE(view.noMatchesCard()->isVisible());
}

TEST_F(HistoryPageTest, LongTextsExpandAndCollapse) {
    // 121 characters is one past the 120 a card shows before cutting; the other record has exactly
    // 120.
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
    // A cut text is its first 120 characters plus an ellipsis, capped at four lines.
    EXPECT_EQ(card->bodyText()->text(), QStringLiteral("长").repeated(120) + QChar(0x2026));
    EXPECT_EQ(card->bodyText()->maximumLineCount(), 4);

    card->expandButton()->click();
    EXPECT_EQ(card->expandButton()->text(), QStringLiteral("收起"));
    EXPECT_EQ(card->bodyText()->text(), text);
    EXPECT_EQ(card->bodyText()->maximumLineCount(), 0) << "no line limit once expanded";
    // Expansion is recorded on the page by record id, which lets it outlive the card being hidden
    // and shown again below.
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
    // The leading spaces and the trailing newline are trimmed before copying.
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
    // An empty transcript gives a fixed explanation in the body, a red line with the octagon
    // symbol, a disabled copy button, and a menu with only deletion after the separator, since
    // there are no files to open.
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
    // Clicking a disabled button does nothing, so no toast appears.
    card->copyButton()->click();
    EXPECT_FALSE(viewModel->appToast().has_value());
}

TEST_F(HistoryPageTest, RetryRecognisesTheArchivedRecordingAgain) {
    const TranscriptRecord failed =
        stored(QStringLiteral("旧的文本"), TranscriptRecordStatus::failed,
               QStringLiteral("流式识别中断"), true);
    // The stubs answer any request with these texts, so the retried record's body is the
    // formatter's answer.
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");
    HistoryListView &view = openPage();
    HistoryRecordCard *card = onlyCard();
    // With a note, the secondary line shows the note in place of the generic failure text, still
    // in red.
    EXPECT_EQ(card->secondaryText()->text(), QStringLiteral("流式识别中断"));
    EXPECT_EQ(card->secondaryText()->color(), TovalitPalette::red());
    ASSERT_TRUE(card->retryButton()->isVisible());

    card->retryButton()->click();
    // A retry files a new record rather than replacing the failed one. A last panel entry
    // beginning with completion marks the end of the retry's work, and the test waits for it so no
    // task outlives the controller.
    ASSERT_TRUE(waitUntil([&] { return view.shownCards().size() == 2; }, "the retried record"));
    ASSERT_TRUE(
        waitUntil([&] { return panel->last().startsWith(u"completion"); }, "the end of the retry"));
    // Recognition was asked for exactly once, on the archived recording of the failed record.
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

    // Both reveals run asynchronously; the file viewer stub keeps each path list in the order
    // asked.
    menuAction(card, QStringLiteral("打开转写文件"))->trigger();
    menuAction(card, QStringLiteral("打开录音文件"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return fileViewer->revealed().size() == 2; }, "both reveals"));
    EXPECT_EQ(fileViewer->revealed()[0], QStringList{runTask(history.transcriptsDirectoryURL()) +
                                                     u'/' + *card->record().transcriptFileName});
    EXPECT_EQ(fileViewer->revealed()[1],
              QStringList{history.recordingsDirectoryNow() + u'/' + *record.audioFileName});

    // Deletion acts without confirmation and removes the recording file with its record.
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
    // Saves are counted before clearing, so the wait below needs exactly one more.
    const qsizetype saves = actions().count(QStringLiteral("persist_local_only"));
    view.clearAllButton()->click();
    // Every top-level widget is checked, since clearing must act without opening any dialog.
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

QScrollArea *recordsList(const HistoryListView &view) {
    // Found by object name; null if no child of the page carries that name.
    return view.findChild<QScrollArea *>(QStringLiteral("HistoryRecordsList"));
}

QRect seenOf(const QScrollArea &list) {
    // The content widget moves up as the list scrolls, so its negated position is the top-left of
    // what is seen, in content coordinates. For example, content at (0, -300) over a viewport 600
    // high gives the rectangle from y 300 to 899.
    return QRect(-list.widget()->pos(), list.viewport()->size());
}

// Every card widget the list holds, shown or waiting for a record: what a
// long history costs the page in widgets.
qsizetype cardWidgets(const HistoryListView &view) {
    // Counts every card under the content widget, hidden ones included, since findChildren ignores
    // visibility.
    return recordsList(view)
        ->widget()
        ->findChildren<HistoryRecordCard *>(QStringLiteral("HistoryRecordCard"))
        .size();
}

// The cards the user sees, top to bottom.
QList<HistoryRecordCard *> cardsInView(const HistoryListView &view) {
    const QRect seen = seenOf(*recordsList(view));
    QList<HistoryRecordCard *> cards;
    for (HistoryRecordCard *card : view.shownCards()) {
        // Only cards that are shown and overlap the seen rectangle count.
        if (card->isVisible() && card->geometry().intersects(seen))
            cards << card;
    }
    // Sorted by y, so the order is the one the user sees, whatever order shownCards returns.
    std::sort(cards.begin(), cards.end(),
              [](const auto *a, const auto *b) { return a->y() < b->y(); });
    return cards;
}

// What the user sees of the list is the records, in order, one card each,
// built, with no gap: the first card reaches the top of the view (or is the
// newest record), the last its bottom (or ends the list), but for the room
// between two cards.
void expectViewCovered(const HistoryListView &view, const QList<TranscriptRecord> &records,
                       const char *where) {
    SCOPED_TRACE(where);
    const QScrollArea &list = *recordsList(view);
    const QRect seen = seenOf(list);
    const QList<HistoryRecordCard *> cards = cardsInView(view);
    ASSERT_FALSE(cards.isEmpty());
    // The position of a card's record in the full list; a record not found gives records.size().
    const auto indexOf = [&](const HistoryRecordCard *card) {
        return std::find_if(records.cbegin(), records.cend(),
                            [&](const auto &record) { return record == card->record(); }) -
               records.cbegin();
    };
    // 12 is the room between two cards. The first card may start up to that far below the top only
    // where such a gap sits, unless it is the newest record.
    EXPECT_TRUE(cards.first()->y() <= seen.top() + 12 || indexOf(cards.first()) == 0);
    // Likewise at the bottom, unless the last card ends the content widget and so the list.
    EXPECT_TRUE(cards.last()->geometry().bottom() >= seen.bottom() - 12 ||
                cards.last()->geometry().bottom() == list.widget()->height() - 1);
    for (qsizetype index = 0; index < cards.size(); ++index) {
        EXPECT_TRUE(cards[index]->isBuilt());
        // Each card spans the viewport and takes the height measured for its record, so heights
        // computed before a card is built match the built card.
        EXPECT_EQ(cards[index]->width(), list.viewport()->width());
        EXPECT_EQ(cards[index]->height(), cards[index]->heightForWidth(cards[index]->width()))
            << "a card takes the room measured for its record";
        if (index == 0)
            continue;
        EXPECT_EQ(indexOf(cards[index]), indexOf(cards[index - 1]) + 1);
        // Adjacent cards show consecutive records 12 pixels apart. A card from y 0 to 99 puts the
        // next at 112.
        EXPECT_EQ(cards[index]->y(), cards[index - 1]->geometry().bottom() + 1 + 12);
    }
}

// A long history is listed in batches as it is scrolled, and carded only
// where the user looks: the cards in view are the records', in order, and
// the list holds only about as many cards as a view shows.
TEST_F(HistoryPageTest, ALongHistoryIsListedInBatchesAndCardedWhereSeen) {
    // Fifteen records more than a batch, so opening lists one batch and scrolling to the end lists
    // the rest.
    for (int index = 0; index < HistoryListView::cardBatchSize + 15; ++index)
        stored(QStringLiteral("记录 %1").arg(index), TranscriptRecordStatus::completed);
    HistoryListView &view = openPage();
    const QList<TranscriptRecord> records = viewModel->records();
    ASSERT_EQ(view.listedRecords().size(), HistoryListView::cardBatchSize);
    EXPECT_EQ(view.listedRecords(), records.first(HistoryListView::cardBatchSize));

    QScrollBar *bar = recordsList(view)->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "a scrollable list"));
    expectViewCovered(view, records, "at the top");
    // The number of cards seen at the top is the yardstick for how many card widgets the list may
    // hold.
    const qsizetype seenAtTop = cardsInView(view).size();
    // Fewer cards exist than listed records, because cards are made only near the view.
    EXPECT_LT(view.shownCards().size(), HistoryListView::cardBatchSize);

    bar->setValue(bar->maximum());
    // Checked right after setValue, before the event loop has run.
    EXPECT_EQ(view.listedRecords().size(), HistoryListView::cardBatchSize)
        << "the next batch is listed on a turn of its own, after the scrolling is drawn";
    ASSERT_TRUE(waitUntil(
        [&] { return view.listedRecords().size() == HistoryListView::cardBatchSize + 15; },
        "the rest of the history"));
    settle();
    bar->setValue(bar->maximum() / 2);
    settle();
    expectViewCovered(view, records, "midway");
    bar->setValue(bar->maximum());
    settle();
    expectViewCovered(view, records, "at the end");
    // The oldest record, stored first with index 0, ends the list.
    EXPECT_EQ(cardsInView(view).last()->bodyText()->text(), QStringLiteral("记录 0"));
    // At most two views' worth of cards plus two, however many records are listed.
    EXPECT_LE(cardWidgets(view), 2 * seenAtTop + 2);

    // Tab goes through the cards as the records are listed, whichever card
    // took which record on the way.
    const auto nextTabStop = [](QWidget *from) {
        // Walks the focus chain to the next widget Tab would stop at: visible, enabled and
        // accepting tab focus. It returns `from` itself if the chain has none.
        QWidget *next = from->nextInFocusChain();
        while (next != from &&
               !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        return next;
    };
    const QList<HistoryRecordCard *> cards = view.shownCards();
    for (qsizetype index = 1; index < cards.size(); ++index) {
        // A card's first tab stop is its expand button when shown, otherwise its copy button. The
        // previous card's more button must lead there, so the focus chain follows record order
        // even though cards were handed to other records.
        QWidget *first = cards[index]->expandButton()->isVisible()
                             ? static_cast<QWidget *>(cards[index]->expandButton())
                             : cards[index]->copyButton();
        EXPECT_EQ(nextTabStop(cards[index - 1]->moreButton()), first);
    }
}

// A shown card as it was: the widget, where the user saw it and its menu.
struct SeenCard {
    // The record the card showed when looked at, kept by value so it can be compared after the
    // card changes.
    TranscriptRecord record;
    // Held by QPointer so a deleted card reads as null instead of dangling; the action below
    // likewise.
    QPointer<HistoryRecordCard> card;
    QPoint onScreen;
    QPointer<QAction> deleteAction;
};

QList<SeenCard> lookAtCardsInView(const HistoryListView &view) {
    QList<SeenCard> seen;
    for (HistoryRecordCard *card : cardsInView(view))
        seen << SeenCard{card->record(), card, card->mapTo(view.window(), QPoint()),
                         menuAction(card, QStringLiteral("删除记录"))};
    return seen;
}

// The records of `before` whose card was touched since: another card now,
// or the same one redrawn (its menu made again).
QSet<QUuid> touched(const HistoryListView &view, const QList<SeenCard> &before) {
    QSet<QUuid> ids;
    for (const SeenCard &seen : before) {
        // A record counts as touched when its old card is gone, when cardFor now gives another
        // card, or when the delete action is gone or differs, meaning the menu was made again.
        if (!seen.card || view.cardFor(seen.record.id) != seen.card || !seen.deleteAction ||
            menuAction(seen.card, QStringLiteral("删除记录")) != seen.deleteAction)
            ids.insert(seen.record.id);
    }
    return ids;
}

// The records of `before` whose card the user sees elsewhere now.
QSet<QUuid> moved(const HistoryListView &view, const QList<SeenCard> &before) {
    QSet<QUuid> ids;
    for (const SeenCard &seen : before) {
        const HistoryRecordCard *card = view.cardFor(seen.record.id);
        // Compared in window coordinates, so any shift on screen counts, including one from the
        // content scrolling; a record with no card counts as moved.
        if (!card || card->mapTo(view.window(), QPoint()) != seen.onScreen)
            ids.insert(seen.record.id);
    }
    return ids;
}

// `count` records from `newest` back, a minute apart: cards of three
// heights, a line, a wrapped paragraph, and a long text cut to four lines.
QList<TranscriptRecord> manyRecords(int count, const QDateTime &newest) {
    QList<TranscriptRecord> many;
    for (int index = 0; index < count; ++index) {
        TranscriptRecord made;
        made.id = QUuid::createUuid();
        made.createdAt = newest.addSecs(-60 * index);
        made.duration = 12.5;
        // index % 3 * 8 repeats the phrase 0, 8 or 16 times, giving the three heights. The number
        // counts down, so the newest is `count` and the oldest is 1.
        made.transcript = QStringLiteral("记录 %1 ").arg(count - index) +
                          QStringLiteral("今天下午三点开会，").repeated(index % 3 * 8);
        made.status = TranscriptRecordStatus::completed;
        many << made;
    }
    return many;
}

// A history of thousands scrolled to its end: the page holds cards only
// for what is seen, however deep, and a filing, a correction or a deletion
// there touches only the cards of the records it changed; a record filed
// above leaves what the user reads where it is.
TEST_F(HistoryPageTest, ADeepHistoryHoldsCardsOnlyForWhatIsSeen) {
    constexpr int count = 2000;
    // The bulk history ends two hours back, so the failed record stored next, an hour back, is the
    // newest.
    runTask(history.saveRecords(manyRecords(count, time.now().addSecs(-7200))));
    const TranscriptRecord failed =
        stored(QStringLiteral("旧的文本"), TranscriptRecordStatus::failed,
               QStringLiteral("流式识别中断"), true);
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");
    HistoryListView &view = openPage();
    QScrollBar *bar = recordsList(view)->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "a scrollable list"));
    const qsizetype seenAtTop = cardsInView(view).size();

    const TranscriptRecord oldest = viewModel->records().last();
    // Reaching the end may list another batch, which lengthens the list, so the scroll is repeated
    // on each poll until the oldest record is the last card seen. The 60 seconds allow for listing
    // all 2000 records.
    ASSERT_TRUE(waitUntil(
        [&] {
            bar->setValue(bar->maximum());
            const QList<HistoryRecordCard *> seen = cardsInView(view);
            return !seen.isEmpty() && seen.last()->record().id == oldest.id;
        },
        "the end of the history", std::chrono::seconds(60)));
    settle();
    expectViewCovered(view, viewModel->records(), "at the end");
    EXPECT_LE(cardWidgets(view), 2 * seenAtTop + 2) << "cards only for what is seen";
    // Deep, short of the end, where the records below fill in for one gone.
    bar->setValue(bar->value() - recordsList(view)->viewport()->height());
    settle();

    // A filing while deep: the retry files a new record at the top.
    QList<SeenCard> before = lookAtCardsInView(view);
    qsizetype widgets = cardWidgets(view);
    // The retry files a new newest record, above the current view.
    viewModel->retryRecord(failed);
    ASSERT_TRUE(
        waitUntil([&] { return viewModel->records().size() == count + 2; }, "the retry's record"));
    ASSERT_TRUE(
        waitUntil([&] { return panel->last().startsWith(u"completion"); }, "the end of the retry"));
    settle();
    EXPECT_EQ(touched(view, before), QSet<QUuid>()) << "a filing";
    // Checked in window coordinates, so the scroll position must take up the new height added
    // above.
    EXPECT_EQ(moved(view, before), QSet<QUuid>()) << "a filing above what the user reads";
    EXPECT_EQ(cardWidgets(view), widgets) << "a filing out of view makes no card";
    // 2000 saved records, the failed one and the retry's new one.
    EXPECT_EQ(view.listedRecords().size(), count + 2) << "the records scrolled to stay listed";

    // A correction of a record in view.
    before = lookAtCardsInView(view);
    // The middle card in view is changed in the store and the history reloaded, the way a change
    // to the file would arrive.
    TranscriptRecord corrected = before[before.size() / 2].record;
    corrected.status = TranscriptRecordStatus::warning;
    corrected.note = QStringLiteral("粘贴后未能确认");
    runTask(history.restate(corrected));
    runTask(viewModel->loadHistory());
    settle();
    // Only that record's card is remade; the reload leaves the other cards as they were.
    EXPECT_EQ(touched(view, before), QSet<QUuid>{corrected.id}) << "a correction";
    EXPECT_EQ(view.cardFor(corrected.id)->statusBadge()->title(), QStringLiteral("需留意"));
    EXPECT_EQ(view.cardFor(corrected.id)->secondaryText()->text(), *corrected.note);
    expectViewCovered(view, viewModel->records(), "after a correction");

    // A deletion of a record in view.
    before = lookAtCardsInView(view);
    widgets = cardWidgets(view);
    // The second card in view, so the first card, above it, must stay put while those below close
    // up.
    const TranscriptRecord deleted = before[1].record;
    menuAction(view.cardFor(deleted.id), QStringLiteral("删除记录"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.cardFor(deleted.id) == nullptr; }, "the deletion"));
    settle();
    EXPECT_EQ(touched(view, before), QSet<QUuid>{deleted.id}) << "a deletion";
    EXPECT_EQ(moved(view, before.first(1)), QSet<QUuid>()) << "the card above the deleted one";
    EXPECT_LE(cardWidgets(view), widgets);
    expectViewCovered(view, viewModel->records(), "after a deletion");

    // A card holding the focus stays with its record, scrolled out of view.
    HistoryRecordCard *focused = cardsInView(view).first();
    const TranscriptRecord focusedRecord = focused->record();
    focused->copyButton()->setFocus();
    bar->setValue(0);
    settle();
    // The focused card is not handed to another record even though it is out of view.
    EXPECT_EQ(view.cardFor(focusedRecord.id), focused);
    EXPECT_EQ(focused->record(), focusedRecord);
    expectViewCovered(view, viewModel->records(), "back at the top");
}

// The cards a list holds that were shown or hidden, as the user scrolls.
class ShowingsOfCards : public QObject {
public:
    // Installed on the application, so it sees Show and Hide for every widget; Qt drops the filter
    // when this object is destroyed.
    ShowingsOfCards() { qApp->installEventFilter(this); }
    QSet<const QObject *> cards;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only cards are noted, by object name; returning false lets every event through.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            watched->objectName() == u"HistoryRecordCard")
            cards.insert(watched);
        return false;
    }
};

// Scrolled on to each new batch, the list gives the records coming near
// view the cards it holds: none of them is hidden for want of a record
// while enough are listed, nor shown again, which costs the accessibility
// bus a message for each part and the X server a question.
TEST_F(HistoryPageTest, ScrollingOnToNewBatchesShowsAndHidesNoCardHeld) {
    // Eight batches, so each of the five steps lists a new batch with more still waiting.
    runTask(history.saveRecords(manyRecords(8 * HistoryListView::cardBatchSize, time.now())));
    HistoryListView &view = openPage();
    QScrollBar *bar = recordsList(view)->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }, "a scrollable list"));
    ShowingsOfCards showings;
    for (int step = 1; step < 6; ++step) {
        SCOPED_TRACE(step);
        // The cards held before this step; none of them may get a Show or Hide while the next
        // batch is listed.
        const QList<HistoryRecordCard *> held =
            recordsList(view)->widget()->findChildren<HistoryRecordCard *>(
                QStringLiteral("HistoryRecordCard"));
        // Cleared each step, so only events caused by this step's scrolling count.
        showings.cards.clear();
        const qsizetype listed = view.listedRecords().size();
        bar->setValue(bar->maximum());
        ASSERT_TRUE(
            waitUntil([&] { return view.listedRecords().size() > listed; }, "the next batch"));
        settle();
        for (const HistoryRecordCard *card : held)
            EXPECT_FALSE(showings.cards.contains(card)) << "a card held was shown or hidden";
        // No card is kept hidden in reserve: every card widget shows a record.
        EXPECT_EQ(view.shownCards().size(), cardWidgets(view)) << "every card shows a record";
        expectViewCovered(view, viewModel->records(), "a batch further");
    }
}

} // namespace
} // namespace tovalit
