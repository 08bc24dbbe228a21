#pragma once

#include "models/transcript_record.h"
#include "views/history/history_record_list.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

namespace tovalit {

class HistoryRecordCard;
class TovalitButton;
class TovalitEmptyStateCard;
class TovalitSearchField;
class TranscriberViewModel;

// The history page of the main window: every dictation the view model
// holds, newest first, as a card with its actions, searchable by text and
// note. The page keeps only the search text and the expanded cards (its
// list keeps those); every action is a call on the view model, whose
// published records it follows.
class HistoryListView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryListView(TranscriberViewModel &viewModel, QWidget *parent = nullptr);
    ~HistoryListView() override;

    // --- View state -------------------------------------------------------
    const QSet<QUuid> &expandedRecordIDs() const;
    QString searchText() const;

    // --- Parts (for the window's toolbar and for tests) --------------------
    TovalitSearchField *searchField() const { return m_searchField; }
    TovalitButton *refreshButton() const { return m_refreshButton; }
    // Hidden while there are no records.
    TovalitButton *clearAllButton() const { return m_clearAllButton; }
    TovalitEmptyStateCard *noRecordsCard() const { return m_noRecordsCard; }
    TovalitEmptyStateCard *noMatchesCard() const { return m_noMatchesCard; }
    // The cards of the records in and near view, in order: a card scrolled
    // out of view takes the record scrolling in.
    QList<HistoryRecordCard *> shownCards() const;
    // The card of a record, while it is in or near view.
    HistoryRecordCard *cardFor(const QUuid &recordID) const;
    // The records the list spans so far, newest first, with a card or not:
    // more are listed as the list is scrolled towards its end.
    QList<TranscriptRecord> listedRecords() const;

    // How many records are listed at once, and again each time the list
    // nears its end.
    static constexpr int cardBatchSize = HistoryRecordList::batchSize;

private:
    void refresh(HistoryRecordList::Start start);
    void connectActions(HistoryRecordCard *card);

    TranscriberViewModel &m_viewModel;

    TovalitSearchField *m_searchField;
    TovalitButton *m_refreshButton;
    TovalitButton *m_clearAllButton;
    TovalitEmptyStateCard *m_noRecordsCard;
    TovalitEmptyStateCard *m_noMatchesCard;
    HistoryRecordList *m_list;
};

} // namespace tovalit
