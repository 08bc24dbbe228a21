/*
 * Builds the history page: a search field, refresh and clear-all buttons, two empty-state cards
 * and a HistoryRecordList under a notice card. refresh is the single path from data to screen. It
 * reads the view model's records, filters them by the search text, decides which empty state or
 * list is visible, and hands the filtered records to the list with a starting scroll position. A
 * search starts the list from the top. A change in the view model's records keeps the list where
 * the user was looking. The list announces each card it makes, and the page wires that card's
 * buttons to view-model calls once, looking up the card's current record at click time.
 */
#include "views/history/history_list_view.h"

#include "state/transcriber_view_model.h"
#include "support/spawn.h"
#include "views/design/tovalit_button.h"
#include "views/design/tovalit_empty_state_card.h"
#include "views/design/tovalit_notice_card.h"
#include "views/design/tovalit_page_layout.h"
#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_search_field.h"
#include "views/design/tovalit_tokens.h"
#include "views/history/history_record_card.h"
#include "views/history/history_record_presentation.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tovalit {

HistoryListView::HistoryListView(TranscriberViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_searchField(new TovalitSearchField(QStringLiteral("搜索转写内容"), this))
    , m_refreshButton(
          new TovalitButton(QStringLiteral("刷新"), TovalitButton::Style::bordered, this))
    , m_clearAllButton(
          new TovalitButton(QStringLiteral("清空全部"), TovalitButton::Style::bordered, this))
    , m_noRecordsCard(new TovalitEmptyStateCard(
          QStringLiteral("还没有历史记录"), QStringLiteral("clock.arrow.circlepath"),
          QStringLiteral("完成一次转写后，这里会保留时间、文本和必要操作。"), std::nullopt, {},
          this))
    , m_noMatchesCard(new TovalitEmptyStateCard(
          QStringLiteral("没有匹配结果"), QStringLiteral("magnifyingglass"),
          QStringLiteral("换个关键词试试，或者清空搜索。"), std::nullopt, {}, this))
    , m_list(new HistoryRecordList(this)) {
    using namespace TovalitTokens;
    setObjectName(QStringLiteral("HistoryListView"));
    m_searchField->setObjectName(QStringLiteral("HistorySearchField"));
    m_refreshButton->setObjectName(QStringLiteral("HistoryRefreshButton"));
    m_clearAllButton->setObjectName(QStringLiteral("HistoryClearAllButton"));
    m_clearAllButton->setTint(TovalitPalette::red());
    m_noRecordsCard->setObjectName(QStringLiteral("HistoryNoRecordsCard"));
    m_noMatchesCard->setObjectName(QStringLiteral("HistoryNoMatchesCard"));

    const int padding = int(Layout::pagePadding);
    auto *notice = new TovalitNoticeCard(
        QStringLiteral(
            "这里保留最近的转写结果和必要操作。默认展示结果摘要，需要时再展开全文或定位原"
            "始文件。"),
        QStringLiteral("clock.arrow.circlepath"), TovalitBadgeTone::neutral, this);
    notice->setObjectName(QStringLiteral("HistoryNoticeCard"));

    m_list->setObjectName(QStringLiteral("HistoryRecordsList"));
    // Connected before the first refresh below, so cards the list makes during that refresh are
    // wired as well.
    connect(m_list, &HistoryRecordList::cardMade, this, &HistoryListView::connectActions);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(Layout::contentSpacing));
    column->addWidget(notice);
    // All three take stretch 1, so whichever refresh leaves visible fills the room under the
    // notice.
    column->addWidget(m_noRecordsCard, 1);
    column->addWidget(m_noMatchesCard, 1);
    column->addWidget(m_list, 1);

    makePageColumn(this, {m_searchField, m_refreshButton, m_clearAllButton})->addLayout(column, 1);

    // A new search gives a different filtered list, so the old scroll position means nothing and
    // the list starts from the top.
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this] { refresh(HistoryRecordList::Start::fromTop); });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        // The lambda captures only the view model's address; loadHistory's result is handed to
        // spawn, labelled for the reload.
        spawn(
            this, [viewModel = &m_viewModel] { return viewModel->loadHistory(); },
            QStringLiteral("reload history"));
    });
    connect(m_clearAllButton, &QPushButton::clicked, this, [this] { m_viewModel.clearHistory(); });
    // A filing, a correction or a deletion changes the records under the
    // cards the user is looking at, which stay where they are.
    connect(&m_viewModel, &TranscriberViewModel::recordsChanged, this,
            [this] { refresh(HistoryRecordList::Start::whereSeen); });
    // Fills the page with the records the view model already holds when the page is made.
    refresh(HistoryRecordList::Start::fromTop);
}

HistoryListView::~HistoryListView() = default;

const QSet<QUuid> &HistoryListView::expandedRecordIDs() const {
    return m_list->expandedRecordIDs();
}

QString HistoryListView::searchText() const {
    return m_searchField->text();
}

QList<HistoryRecordCard *> HistoryListView::shownCards() const {
    return m_list->cards();
}

HistoryRecordCard *HistoryListView::cardFor(const QUuid &recordID) const {
    return m_list->cardFor(recordID);
}

QList<TranscriptRecord> HistoryListView::listedRecords() const {
    return m_list->listedRecords();
}

void HistoryListView::refresh(HistoryRecordList::Start start) {
    // Each refresh starts from the whole record list, so clearing the search restores every
    // record.
    const QList<TranscriptRecord> records = m_viewModel.records();
    QList<TranscriptRecord> filtered =
        HistoryRecordPresentation::filteredRecords(records, searchText());

    // Example: 5 records with no match → clear-all shown, no-records hidden, no-matches shown,
    // list hidden; 0 records → only the no-records card among the four.
    m_clearAllButton->setVisible(!records.isEmpty());
    m_noRecordsCard->setVisible(records.isEmpty());
    m_noMatchesCard->setVisible(!records.isEmpty() && filtered.isEmpty());
    m_list->setVisible(!filtered.isEmpty());
    // filtered is moved in last, after every visibility test above has read it.
    m_list->setRecords(std::move(filtered), start);
}

void HistoryListView::connectActions(HistoryRecordCard *card) {
    // The card's record is read when the user acts: the card has taken
    // other records since it was made.
    connect(card, &HistoryRecordCard::expandClicked, this,
            [this, card] { m_list->toggleExpanded(card->record().id); });
    connect(card, &HistoryRecordCard::copyClicked, this,
            [this, card] { m_viewModel.copyTranscript(card->record().transcript); });
    // retry, reveal and delete all pass the whole record as it is at the time of the click.
    connect(card, &HistoryRecordCard::retryClicked, this,
            [this, card] { m_viewModel.retryRecord(card->record()); });
    connect(card, &HistoryRecordCard::revealTranscriptClicked, this,
            [this, card] { m_viewModel.revealTranscriptFile(card->record()); });
    connect(card, &HistoryRecordCard::revealAudioClicked, this,
            [this, card] { m_viewModel.revealAudioFile(card->record()); });
    connect(card, &HistoryRecordCard::deleteClicked, this,
            [this, card] { m_viewModel.deleteRecord(card->record()); });
}

} // namespace tovalit
