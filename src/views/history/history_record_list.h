#pragma once

#include "models/transcript_record.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <optional>

namespace tovalit {

class HistoryRecordCard;

// The column of record cards on the history page. A history may hold tens
// of thousands of records while the window shows a handful, so the list
// keeps cards only for the records in and near view and places them by
// hand: a card scrolled out of view takes the record scrolling in. The
// column's height is the sum of the records' heights, each measured on a
// card that is never shown as its record is first reached and kept, so
// that no record needs a card of its own to take its room. What the list
// spans grows by a batch as it is scrolled near its end.
class HistoryRecordList : public QScrollArea {
    Q_OBJECT
public:
    explicit HistoryRecordList(QWidget *parent = nullptr);
    ~HistoryRecordList() override;

    // How many records the list spans at first, and how many more each
    // time it is scrolled near its end.
    static constexpr int batchSize = 40;

    enum class Start {
        // Other records altogether (a new search): listed from the top.
        fromTop,
        // The same records changed (a filing, a correction, a deletion):
        // every record listed stays listed, and the records in view stay
        // where the user sees them unless the list is at its top, where a
        // new record shows.
        whereSeen,
    };
    void setRecords(QList<TranscriptRecord> records, Start start);

    void toggleExpanded(const QUuid &recordID);
    const QSet<QUuid> &expandedRecordIDs() const { return m_expanded; }

    // The cards of the records in and near view, in the records' order:
    // every card made takes a record there while enough are listed.
    const QList<HistoryRecordCard *> &cards() const { return m_cards; }
    HistoryRecordCard *cardFor(const QUuid &recordID) const { return m_cardOf.value(recordID); }
    // The records the list spans so far, with a card or not.
    QList<TranscriptRecord> listedRecords() const { return m_records.first(m_listed); }

Q_SIGNALS:
    // A card was made, to be given the page's actions: they act on the
    // card's record as it is when the user acts, since a card goes from
    // record to record as the list scrolls.
    void cardMade(HistoryRecordCard *card);

protected:
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Measured {
        TranscriptRecord record;
        bool expanded = false;
        int width = -1;
        int height = 0;
    };
    // A record in view, and how far below the view's top it starts.
    struct SeenRow {
        QUuid id;
        int offset = 0;
    };

    // Rows: heights and places.
    int heightOf(const TranscriptRecord &record, QHash<QUuid, Measured> &measured) const;
    void measureAllRows();
    void measureRowsFrom(int first);
    void placeRowsFrom(int first);
    int listedCountKeeping(const std::optional<QUuid> &lastListed) const;
    int rowOf(const QUuid &recordID) const;
    int contentHeight() const;
    void fitContent();
    void widthChanged();

    // What is seen, and keeping it seen.
    QList<SeenRow> rowsInView() const;
    void keepInView(const QList<SeenRow> &seen);

    // Cards.
    void placeCards();
    std::pair<int, int> rowsNearView() const;
    std::optional<int> focusedRow() const;
    QList<int> rowsToCard() const;
    HistoryRecordCard *freeCard(QList<HistoryRecordCard *> &freed);
    HistoryRecordCard *makeCard();
    void bind(HistoryRecordCard *card, int row);
    void chainTabOrder();

    // Growth.
    void growIfNearEnd();
    void grow();

    QWidget *m_content;
    // Never shown: each record's height is measured on it.
    HistoryRecordCard *m_sizingCard;
    QSet<QUuid> m_expanded;
    // The records the search lets through; the first m_listed are listed.
    QList<TranscriptRecord> m_records;
    int m_listed = 0;
    // Of each listed record: where its card starts and how tall it is.
    QList<int> m_tops;
    QList<int> m_heights;
    // The width the rows were measured at.
    int m_width = -1;
    // The heights measured of the listed records, kept while their record,
    // unfolding and the list's width stay as they were.
    QHash<QUuid, Measured> m_measured;
    QList<HistoryRecordCard *> m_cards;
    QHash<QUuid, HistoryRecordCard *> m_cardOf;
    // Cards the records listed leave over, hidden for the next record
    // coming in.
    QList<HistoryRecordCard *> m_spare;
    bool m_growPending = false;
};

} // namespace tovalit
