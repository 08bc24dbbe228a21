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
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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
    , m_list(new QScrollArea(this)) {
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
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    auto *listContent = new QWidget;
    m_listColumn = new QVBoxLayout(listContent);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(12);
    m_listColumn->addStretch(1);
    m_list->setWidget(listContent);
    listContent->setAutoFillBackground(false);
    // Cards are built as they come into view: once the list has placed
    // them, and whenever more of it is seen.
    listContent->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_sizingCard = new HistoryRecordCard(TranscriptRecord(), false, listContent);
    m_sizingCard->setObjectName(QStringLiteral("HistorySizingCard"));
    m_sizingCard->hide();
    m_sizingCard->build();

    auto *column = new QVBoxLayout;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(Layout::contentSpacing));
    column->addWidget(notice);
    column->addWidget(m_noRecordsCard, 1);
    column->addWidget(m_noMatchesCard, 1);
    column->addWidget(m_list, 1);

    makePageColumn(this, {m_searchField, m_refreshButton, m_clearAllButton})->addLayout(column, 1);

    connect(m_searchField, &QLineEdit::textChanged, this, [this] {
        m_cardLimit = cardBatchSize;
        m_list->verticalScrollBar()->setValue(0);
        refresh();
    });
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        spawn(
            this, [viewModel = &m_viewModel] { return viewModel->loadHistory(); },
            QStringLiteral("reload history"));
    });
    connect(m_clearAllButton, &QPushButton::clicked, this, [this] { m_viewModel.clearHistory(); });
    connect(&m_viewModel, &TranscriberViewModel::recordsChanged, this,
            &HistoryListView::recordsChanged);
    // Queued: the range changes while the list is being laid out, which is
    // no moment to add cards to it.
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &HistoryListView::showMoreIfNearEnd, Qt::QueuedConnection);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        buildCardsInView();
        showMoreIfNearEnd();
    });
    refresh();
}

HistoryListView::~HistoryListView() = default;

QString HistoryListView::searchText() const {
    return m_searchField->text();
}

QList<HistoryRecordCard *> HistoryListView::shownCards() const {
    return m_shownCards;
}

HistoryRecordCard *HistoryListView::cardFor(const QUuid &recordID) const {
    return m_cards.value(recordID);
}

void HistoryListView::recordsChanged() {
    // The cards shown stay shown: a record filed above them adds its card
    // rather than pushing the last one out, and a deletion takes only its
    // own. The list then changes where the records did, and nowhere else.
    m_keepShownThrough =
        m_shownCards.isEmpty() ? std::nullopt : std::optional(m_shownCards.last()->record().id);
    refresh();
    m_keepShownThrough.reset();
}

void HistoryListView::refresh() {
    const QList<TranscriptRecord> records = m_viewModel.records();
    const QList<TranscriptRecord> filtered =
        HistoryRecordPresentation::filteredRecords(records, searchText());

    m_clearAllButton->setVisible(!records.isEmpty());
    m_noRecordsCard->setVisible(records.isEmpty());
    m_noMatchesCard->setVisible(!records.isEmpty() && filtered.isEmpty());
    m_list->setVisible(!filtered.isEmpty());

    dropCardsOfRecordsGone(records);
    if (m_keepShownThrough) {
        const auto last = std::find_if(filtered.cbegin(), filtered.cend(), [&](const auto &record) {
            return record.id == *m_keepShownThrough;
        });
        if (last != filtered.cend())
            m_cardLimit = std::max(int(last - filtered.cbegin()) + 1, int(cardBatchSize));
    }
    placeCards(filtered);
    m_filtered = filtered;
}

void HistoryListView::dropCardsOfRecordsGone(const QList<TranscriptRecord> &records) {
    if (m_cards.isEmpty())
        return;
    QSet<QUuid> held;
    held.reserve(records.size());
    for (const TranscriptRecord &record : records)
        held.insert(record.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (held.contains(it.key())) {
            ++it;
            continue;
        }
        m_listColumn->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
}

void HistoryListView::placeCards(const QList<TranscriptRecord> &filtered) {
    // Each card is redrawn only when its record or its unfolding changed,
    // and moved only when it is out of place: a card taken out of the list
    // and put back costs the whole list a new layout.
    QList<HistoryRecordCard *> shown;
    QSet<QUuid> placed;
    // Showing a card lays out the whole list at once, as long as the list
    // is not being laid out anyway: a batch of cards shown one by one laid
    // out every card of a deep list forty times over. The list is laid
    // out once, when its turn comes, after all are placed.
    m_listColumn->setEnabled(false);
    for (const TranscriptRecord &record : filtered) {
        if (shown.size() >= m_cardLimit)
            break;
        if (placed.contains(record.id))
            continue;
        placed.insert(record.id);
        const bool expanded = m_expandedRecordIDs.contains(record.id);
        HistoryRecordCard *card = m_cards.value(record.id);
        // A card just made is in no list yet: looking for it there would
        // walk every card shown, for each of a batch.
        const bool made = !card;
        if (made)
            card = makeCard(record);
        else if (card->record() != record || card->isExpanded() != expanded)
            card->setRecord(record, expanded);
        const int index = int(shown.size());
        const QLayoutItem *here = m_listColumn->itemAt(index);
        if (!here || here->widget() != card) {
            if (!made)
                m_listColumn->removeWidget(card);
            m_listColumn->insertWidget(index, card);
        }
        if (card->isHidden())
            card->show();
        shown << card;
    }
    // What follows the shown cards (but the closing stretch) is shown no
    // more: it stays made, out of the list, for when it is again.
    while (m_listColumn->count() > shown.size() + 1) {
        QLayoutItem *item = m_listColumn->itemAt(int(shown.size()));
        QWidget *card = item->widget();
        if (!card)
            break;
        m_listColumn->removeWidget(card);
        card->hide();
    }
    m_listColumn->setEnabled(true);
    m_listColumn->invalidate();
    m_shownCards = shown;
}

HistoryRecordCard *HistoryListView::makeCard(const TranscriptRecord &record) {
    auto *card = new HistoryRecordCard(record, m_expandedRecordIDs.contains(record.id));
    card->setSizingCard(m_sizingCard);
    m_cards.insert(record.id, card);
    connect(card, &HistoryRecordCard::expandClicked, this,
            [this, card] { toggleExpanded(card->record().id); });
    connect(card, &HistoryRecordCard::copyClicked, this,
            [this, card] { m_viewModel.copyTranscript(card->record().transcript); });
    connect(card, &HistoryRecordCard::retryClicked, this,
            [this, card] { m_viewModel.retryRecord(card->record()); });
    connect(card, &HistoryRecordCard::revealTranscriptClicked, this,
            [this, card] { m_viewModel.revealTranscriptFile(card->record()); });
    connect(card, &HistoryRecordCard::revealAudioClicked, this,
            [this, card] { m_viewModel.revealAudioFile(card->record()); });
    connect(card, &HistoryRecordCard::deleteClicked, this,
            [this, card] { m_viewModel.deleteRecord(card->record()); });
    return card;
}

void HistoryListView::toggleExpanded(const QUuid &recordID) {
    if (!m_expandedRecordIDs.remove(recordID))
        m_expandedRecordIDs.insert(recordID);
    if (HistoryRecordCard *card = m_cards.value(recordID))
        card->setRecord(card->record(), m_expandedRecordIDs.contains(recordID));
}

bool HistoryListView::eventFilter(QObject *watched, QEvent *event) {
    // A card would take the list's width: the list is told the cards'
    // size hints changed with it, or it would go on asking every card's
    // height at the width it had before. The list grows taller with each
    // batch; only a new width changes what the cards say.
    if (event->type() == QEvent::Resize && watched == m_list->widget() &&
        static_cast<QResizeEvent *>(event)->oldSize().width() !=
            static_cast<QResizeEvent *>(event)->size().width()) {
        for (HistoryRecordCard *card : std::as_const(m_shownCards))
            card->updateGeometry();
    }
    // The list's own layout has handled these by now.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        buildCardsInView();
    return QWidget::eventFilter(watched, event);
}

void HistoryListView::buildCardsInView() {
    // What is seen of the list, and a quarter as much again above and
    // below, so that a card is built before it scrolls into view.
    const QWidget *content = m_list->widget();
    QRect seen(-content->pos(), m_list->viewport()->size());
    seen.adjust(0, -seen.height() / 4, 0, seen.height() / 4);
    // Only the cards near what is seen are looked at: a deep list holds
    // hundreds, and this runs on every step of the scrolling. The list
    // places them top to bottom; those it has not placed yet (the newest
    // batch, at the end) are built once it has.
    auto placed = m_shownCards.cend();
    while (placed != m_shownCards.cbegin() && !(*(placed - 1))->testAttribute(Qt::WA_Resized))
        --placed;
    auto card = std::partition_point(m_shownCards.cbegin(), placed, [&](const auto *above) {
        return above->geometry().bottom() < seen.top();
    });
    for (; card != placed && (*card)->geometry().top() <= seen.bottom(); ++card) {
        if (!(*card)->isBuilt() && (*card)->testAttribute(Qt::WA_Resized))
            (*card)->build();
    }
}

void HistoryListView::showMoreIfNearEnd() {
    const QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->maximum() - bar->value() > m_list->viewport()->height())
        return;
    if (m_shownCards.size() >= m_filtered.size() || m_shownCards.size() < m_cardLimit)
        return;
    m_cardLimit += cardBatchSize;
    // On a turn of its own: the scrolling that brought the end near is
    // drawn first, with the cards it brought into view.
    if (m_batchPending)
        return;
    m_batchPending = true;
    QTimer::singleShot(0, this, [this] {
        m_batchPending = false;
        // The records are as they were when the list was last placed
        // (each change is told, and places it again): a batch only adds
        // cards, without sifting the whole history again.
        placeCards(m_filtered);
    });
}

} // namespace tovalit
