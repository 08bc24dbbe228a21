#pragma once

#include "models/transcript_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tovalit {

class HistoryRecordCard;
class TovalitButton;
class TovalitEmptyStateCard;
class TovalitSearchField;
class TranscriberViewModel;

// The history page of the main window: every dictation the view model
// holds, newest first, as a card with its actions, searchable by text and
// note. The page keeps only the search text and the expanded cards; every
// action is a call on the view model, whose published records it follows.
class HistoryListView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryListView(TranscriberViewModel &viewModel, QWidget *parent = nullptr);
    ~HistoryListView() override;

    // --- View state -------------------------------------------------------
    const QSet<QUuid> &expandedRecordIDs() const { return m_expandedRecordIDs; }
    QString searchText() const;

    // --- Parts (for the window's toolbar and for tests) --------------------
    TovalitSearchField *searchField() const { return m_searchField; }
    TovalitButton *refreshButton() const { return m_refreshButton; }
    // Hidden while there are no records.
    TovalitButton *clearAllButton() const { return m_clearAllButton; }
    TovalitEmptyStateCard *noRecordsCard() const { return m_noRecordsCard; }
    TovalitEmptyStateCard *noMatchesCard() const { return m_noMatchesCard; }
    // The cards in the list, in order; more are made as the list is
    // scrolled towards its end.
    QList<HistoryRecordCard *> shownCards() const;
    // The card of a record, when it is made.
    HistoryRecordCard *cardFor(const QUuid &recordID) const;

    // How many cards are made at once, and again each time the list nears
    // its end.
    static constexpr int cardBatchSize = 40;

private:
    void recordsChanged();
    void refresh();
    void dropCardsOfRecordsGone(const QList<TranscriptRecord> &records);
    // Makes, updates and orders the cards of the first m_cardLimit
    // records of `filtered`, touching no card whose record is unchanged.
    void placeCards(const QList<TranscriptRecord> &filtered);
    void toggleExpanded(const QUuid &recordID);
    HistoryRecordCard *makeCard(const TranscriptRecord &record);
    void showMoreIfNearEnd();
    void buildCardsInView();
    bool eventFilter(QObject *watched, QEvent *event) override;

    TranscriberViewModel &m_viewModel;
    QSet<QUuid> m_expandedRecordIDs;

    TovalitSearchField *m_searchField;
    TovalitButton *m_refreshButton;
    TovalitButton *m_clearAllButton;
    TovalitEmptyStateCard *m_noRecordsCard;
    TovalitEmptyStateCard *m_noMatchesCard;
    QScrollArea *m_list;
    QVBoxLayout *m_listColumn;
    // Never shown: it tells the cards not yet built their size.
    HistoryRecordCard *m_sizingCard = nullptr;
    QHash<QUuid, HistoryRecordCard *> m_cards;
    QList<HistoryRecordCard *> m_shownCards;
    int m_cardLimit = cardBatchSize;
    // While the records change: the record whose card was shown last, so
    // that every card shown before stays.
    std::optional<QUuid> m_keepShownThrough;
    // The records the search lets through, made into cards or not.
    QList<TranscriptRecord> m_filtered;
    bool m_batchPending = false;
};

} // namespace tovalit
