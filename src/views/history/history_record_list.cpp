#include "views/history/history_record_list.h"

#include "views/design/tovalit_button.h"
#include "views/design/tovalit_menu_button.h"
#include "views/history/history_record_card.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace tovalit {

namespace {

// The room between two cards.
constexpr int rowSpacing = 12;

// The card `widget` is part of, among the list's cards.
HistoryRecordCard *cardHolding(QWidget *widget, const QWidget *content) {
    for (; widget && widget != content; widget = widget->parentWidget()) {
        if (widget->parentWidget() == content)
            return qobject_cast<HistoryRecordCard *>(widget);
    }
    return nullptr;
}

} // namespace

HistoryRecordList::HistoryRecordList(QWidget *parent)
    : QScrollArea(parent)
    , m_content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    // The list sizes its column itself, from the records' heights.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
    m_content->setAutoFillBackground(false);
    m_sizingCard = new HistoryRecordCard(TranscriptRecord(), false, m_content);
    m_sizingCard->setObjectName(QStringLiteral("HistorySizingCard"));
    m_sizingCard->hide();
    m_sizingCard->build();
    m_width = viewport()->width();

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeCards();
        growIfNearEnd();
    });
    // Queued: the range changes while the list is being laid out, which is
    // no moment to add records to it.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &HistoryRecordList::growIfNearEnd,
            Qt::QueuedConnection);
}

HistoryRecordList::~HistoryRecordList() = default;

void HistoryRecordList::setRecords(QList<TranscriptRecord> records, Start start) {
    const bool keep = start == Start::whereSeen;
    // At the top the user looks out for what is new; further down, at
    // what they were reading, which a record filed above must not push.
    const QList<SeenRow> seen =
        keep && verticalScrollBar()->value() > 0 ? rowsInView() : QList<SeenRow>();
    const std::optional<QUuid> lastListed =
        keep && m_listed > 0 ? std::optional(m_records[m_listed - 1].id) : std::nullopt;
    if (!keep)
        m_listed = 0;
    m_records = std::move(records);
    m_listed = listedCountKeeping(lastListed);
    measureAllRows();
    fitContent();
    if (keep)
        keepInView(seen);
    else
        verticalScrollBar()->setValue(0);
    placeCards();
}

void HistoryRecordList::toggleExpanded(const QUuid &recordID) {
    if (!m_expanded.remove(recordID))
        m_expanded.insert(recordID);
    const int row = rowOf(recordID);
    if (row < 0)
        return;
    m_heights[row] = heightOf(m_records[row], m_measured);
    placeRowsFrom(row);
    fitContent();
    placeCards();
}

// --- Rows -------------------------------------------------------------------

int HistoryRecordList::heightOf(const TranscriptRecord &record,
                                QHash<QUuid, Measured> &measured) const {
    const bool expanded = m_expanded.contains(record.id);
    const auto known = m_measured.constFind(record.id);
    if (known != m_measured.cend() && known->width == m_width && known->expanded == expanded &&
        known->record == record) {
        if (&measured != &m_measured)
            measured.insert(record.id, *known);
        return known->height;
    }
    // Shaping a record's text is the dear part of listing it: it is done
    // once for each record, unfolding and width, and the card that shows
    // the record takes the text as laid out here.
    const int height = m_sizingCard->heightFor(record, expanded, m_width);
    measured.insert(record.id, Measured{record, expanded, m_width, height});
    return height;
}

void HistoryRecordList::measureAllRows() {
    // Only the listed records' heights are kept: those of records gone, or
    // no longer listed, would pile up over a long session.
    QHash<QUuid, Measured> measured;
    measured.reserve(m_listed);
    m_heights.resize(m_listed);
    for (int row = 0; row < m_listed; ++row)
        m_heights[row] = heightOf(m_records[row], measured);
    m_measured = std::move(measured);
    placeRowsFrom(0);
}

void HistoryRecordList::measureRowsFrom(int first) {
    m_heights.resize(m_listed);
    for (int row = first; row < m_listed; ++row)
        m_heights[row] = heightOf(m_records[row], m_measured);
    placeRowsFrom(first);
}

void HistoryRecordList::placeRowsFrom(int first) {
    m_tops.resize(m_listed);
    for (int row = first; row < m_listed; ++row)
        m_tops[row] = row == 0 ? 0 : m_tops[row - 1] + m_heights[row - 1] + rowSpacing;
}

int HistoryRecordList::listedCountKeeping(const std::optional<QUuid> &lastListed) const {
    // Every record listed before stays listed: a record filed above them
    // adds itself rather than pushing the last one out.
    int count = std::max(m_listed, int(batchSize));
    if (lastListed) {
        const auto last =
            std::find_if(m_records.cbegin(), m_records.cend(),
                         [&](const auto &record) { return record.id == *lastListed; });
        if (last != m_records.cend())
            count = std::max(int(last - m_records.cbegin()) + 1, int(batchSize));
    }
    return std::min(count, int(m_records.size()));
}

int HistoryRecordList::rowOf(const QUuid &recordID) const {
    for (int row = 0; row < m_listed; ++row) {
        if (m_records[row].id == recordID)
            return row;
    }
    return -1;
}

int HistoryRecordList::contentHeight() const {
    return m_listed == 0 ? 0 : m_tops.last() + m_heights.last();
}

void HistoryRecordList::fitContent() {
    m_content->resize(viewport()->width(), contentHeight());
}

void HistoryRecordList::widthChanged() {
    const QList<SeenRow> seen = verticalScrollBar()->value() > 0 ? rowsInView() : QList<SeenRow>();
    m_width = viewport()->width();
    measureAllRows();
    fitContent();
    keepInView(seen);
    placeCards();
}

// --- What is seen -------------------------------------------------------------

QList<HistoryRecordList::SeenRow> HistoryRecordList::rowsInView() const {
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    QList<SeenRow> seen;
    auto row = std::partition_point(m_tops.cbegin(), m_tops.cend(),
                                    [&](int rowTop) { return rowTop <= top; });
    if (row != m_tops.cbegin())
        --row;
    for (; row != m_tops.cend() && *row < bottom; ++row) {
        const auto index = row - m_tops.cbegin();
        seen << SeenRow{m_records[index].id, *row - top};
    }
    return seen;
}

void HistoryRecordList::keepInView(const QList<SeenRow> &seen) {
    // The first of the records seen that is still listed stays where it
    // was: one deleted gives its place to the next.
    for (const SeenRow &row : seen) {
        const int now = rowOf(row.id);
        if (now >= 0) {
            verticalScrollBar()->setValue(m_tops[now] - row.offset);
            return;
        }
    }
}

// --- Cards --------------------------------------------------------------------

std::pair<int, int> HistoryRecordList::rowsNearView() const {
    // What is seen, and a quarter as much again above and below, so that a
    // card is in place before it scrolls into view.
    const int height = viewport()->height();
    const int top = verticalScrollBar()->value() - height / 4;
    const int bottom = verticalScrollBar()->value() + height + height / 4;
    auto row = std::partition_point(m_tops.cbegin(), m_tops.cend(),
                                    [&](int rowTop) { return rowTop <= top; });
    if (row != m_tops.cbegin())
        --row;
    const int first = int(row - m_tops.cbegin());
    const int end = int(std::partition_point(row, m_tops.cend(),
                                             [&](int rowTop) { return rowTop < bottom; }) -
                        m_tops.cbegin());
    return {first, end};
}

std::optional<int> HistoryRecordList::focusedRow() const {
    const HistoryRecordCard *focused = cardHolding(window()->focusWidget(), m_content);
    if (!focused)
        return std::nullopt;
    const int row = rowOf(focused->record().id);
    return row >= 0 ? std::optional(row) : std::nullopt;
}

QList<int> HistoryRecordList::rowsToCard() const {
    auto [first, end] = rowsNearView();
    // A card holding the focus stays with its record wherever it is
    // scrolled: given to another record, a key pressed would act on that.
    const std::optional<int> focused = focusedRow();
    const bool focusedApart = focused && (*focused < first || *focused >= end);
    // Every card made takes a record, those beyond what is near view the
    // records next to it, below first: a card hidden and shown again as
    // fewer or more records fit in view (at the end of what is listed, and
    // each time a batch is added there) tells the accessibility bus each
    // time, its parts one by one, and asks the X server where the pointer
    // is. A card hidden is one the list has no record for.
    const qsizetype pool = m_cards.size() + m_spare.size();
    int room = int(pool) - (end - first) - (focusedApart ? 1 : 0);
    if (room > 0) {
        const int below = std::min(room, m_listed - end);
        end += below;
        room -= below;
        first -= std::min(room, first);
    }
    QList<int> rows;
    rows.reserve(end - first + 1);
    for (int row = first; row < end; ++row)
        rows << row;
    if (focused && !rows.contains(*focused))
        rows.insert(std::lower_bound(rows.begin(), rows.end(), *focused), *focused);
    return rows;
}

void HistoryRecordList::placeCards() {
    // The cards of records still to be carded stay with them; those of
    // records scrolled away (or gone) take the records coming in. A card
    // keeps what it shows when its record is unchanged, and is only moved.
    const QList<int> rows = rowsToCard();
    QHash<QUuid, HistoryRecordCard *> bound = std::exchange(m_cardOf, {});
    QList<HistoryRecordCard *> cards(rows.size(), nullptr);
    for (qsizetype index = 0; index < rows.size(); ++index)
        cards[index] = bound.take(m_records[rows[index]].id);
    QList<HistoryRecordCard *> freed = bound.values();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (!cards[index])
            cards[index] = freeCard(freed);
        bind(cards[index], rows[index]);
    }
    // Only when fewer records are listed than the list has cards: hidden
    // rather than thrown away, for the next record to come in.
    for (HistoryRecordCard *card : std::as_const(freed)) {
        card->hide();
        m_spare << card;
    }
    const bool reordered = cards != m_cards;
    m_cards = cards;
    if (reordered)
        chainTabOrder();
}

HistoryRecordCard *HistoryRecordList::freeCard(QList<HistoryRecordCard *> &freed) {
    if (!freed.isEmpty())
        return freed.takeLast();
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    return makeCard();
}

HistoryRecordCard *HistoryRecordList::makeCard() {
    auto *card = new HistoryRecordCard(TranscriptRecord(), false, m_content);
    // A card goes from record to record: it is built once, and each record
    // it takes only changes its parts' texts.
    card->build();
    Q_EMIT cardMade(card);
    return card;
}

void HistoryRecordList::bind(HistoryRecordCard *card, int row) {
    const TranscriptRecord &record = m_records[row];
    card->setRecord(record, m_expanded.contains(record.id));
    card->setGeometry(0, m_tops[row], m_width, m_heights[row]);
    if (card->isHidden())
        card->show();
    m_cardOf.insert(record.id, card);
}

void HistoryRecordList::chainTabOrder() {
    // Tab goes through the cards as the records are listed, whichever card
    // took which record. Only the buttons are chained: a card moved in the
    // chain takes its other parts along in ways that differ between Qt's
    // versions, and only the buttons take the focus. Every pair is chained
    // again, also those that kept their places: moving one card's buttons
    // can take them from between two others.
    for (qsizetype index = 1; index < m_cards.size(); ++index) {
        const HistoryRecordCard *card = m_cards[index];
        QWidget *before = m_cards[index - 1]->moreButton();
        for (QWidget *part : {static_cast<QWidget *>(card->expandButton()),
                              static_cast<QWidget *>(card->copyButton()),
                              static_cast<QWidget *>(card->retryButton()),
                              static_cast<QWidget *>(card->moreButton())}) {
            QWidget::setTabOrder(before, part);
            before = part;
        }
    }
}

// --- Growth -------------------------------------------------------------------

void HistoryRecordList::growIfNearEnd() {
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() - bar->value() > viewport()->height())
        return;
    if (m_listed >= m_records.size() || m_growPending)
        return;
    // On a turn of its own: the scrolling that brought the end near is
    // drawn first, with the cards it brought into view.
    m_growPending = true;
    QTimer::singleShot(0, this, [this] {
        m_growPending = false;
        grow();
    });
}

void HistoryRecordList::grow() {
    const int first = m_listed;
    m_listed = std::min(int(m_records.size()), m_listed + int(batchSize));
    if (m_listed == first)
        return;
    measureRowsFrom(first);
    fitContent();
    placeCards();
}

// --- Events -------------------------------------------------------------------

bool HistoryRecordList::viewportEvent(QEvent *event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) {
        if (viewport()->width() != m_width) {
            widthChanged();
        } else {
            placeCards();
            growIfNearEnd();
        }
    }
    return handled;
}

void HistoryRecordList::changeEvent(QEvent *event) {
    QScrollArea::changeEvent(event);
    // Another font or style measures every record anew, once the cards
    // have taken it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measured.clear();
        QMetaObject::invokeMethod(this, &HistoryRecordList::widthChanged, Qt::QueuedConnection);
    }
}

} // namespace tovalit
