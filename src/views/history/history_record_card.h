#pragma once

#include "models/transcript_record.h"
#include "views/design/tovalit_glass_surface.h"

#include <QHash>
#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QLayout;

namespace tovalit {

class TovalitBadge;
class TovalitButton;
class TovalitMenuButton;
class TovalitSelectableText;
class TovalitSymbolView;
class TovalitTextLabel;

// One dictation on the history page: time, duration and status, the text
// (collapsed to a preview or in full), a line on what went wrong, and the
// record's actions. The card only reports the user's actions; the page
// decides what they do.
//
// A long history holds far more cards than the window shows, so a card is
// first made as its glass alone, at the size it will have: its parts
// (texts, buttons, menu) are made when the page sees it come into view, or
// when one of them is asked for. Its menu is filled when it is opened.
class HistoryRecordCard : public TovalitGlassSurface {
    Q_OBJECT
public:
    HistoryRecordCard(const TranscriptRecord &record, bool expanded, QWidget *parent = nullptr);
    ~HistoryRecordCard() override;

    // Redraws the card for a changed record or expansion; nothing happens
    // when both are as shown.
    void setRecord(const TranscriptRecord &record, bool expanded);
    const TranscriptRecord &record() const { return m_record; }
    bool isExpanded() const { return m_expanded; }

    // Makes the card's parts, once.
    void build();
    bool isBuilt() const { return m_parts != nullptr; }
    // A built card that is never shown, whose size for each record tells
    // the cards not yet built theirs. Without one, a card asked for its
    // size builds itself.
    void setSizingCard(HistoryRecordCard *sizingCard);
    // On such a card: the height a card takes for `record` at `width`, as
    // heightForWidth gives it once the card shows the record. Only the
    // record's text is laid out, and that layout is the one its card will
    // show; the rest of the card is measured once for each width and each
    // set of parts shown.
    int heightFor(const TranscriptRecord &record, bool expanded, int width);

    // The parts; asking for one builds the card.
    TovalitTextLabel *createdAtLabel() const;
    TovalitTextLabel *durationLabel() const;
    TovalitBadge *statusBadge() const;
    TovalitSelectableText *bodyText() const;
    // Hidden when the record has no secondary line.
    QWidget *secondaryLine() const;
    TovalitSymbolView *secondaryIcon() const;
    TovalitTextLabel *secondaryText() const;
    TovalitButton *expandButton() const;
    TovalitButton *copyButton() const;
    TovalitButton *retryButton() const;
    TovalitMenuButton *moreButton() const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void expandClicked();
    void copyClicked();
    void retryClicked();
    void revealTranscriptClicked();
    void revealAudioClicked();
    void deleteClicked();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Parts;
    const Parts &parts() const;
    void makeParts(QWidget *sheet);
    void refresh();
    void fillMenu();
    void forgetSizes();
    bool answersForItsSize() const;
    int measuredHeight(int width) const;
    void holdForSizing(const HistoryRecordCard &sized);
    int listWidth() const;
    void hintBodyWidth();
    static void forgetRowSizes(QLayout *layout);
    // Sizing by parts: what sets the height of the card's other parts.
    struct Chrome {
        int width = -1;
        TranscriptRecordStatus status = TranscriptRecordStatus::completed;
        bool expandable = false;
        bool expanded = false;
        bool retryable = false;
        // Empty when the record has no secondary line.
        QString secondary;
        bool operator==(const Chrome &) const = default;
        friend size_t qHash(const Chrome &chrome, size_t seed = 0) {
            return qHashMulti(seed, chrome.width, int(chrome.status), chrome.expandable,
                              chrome.expanded, chrome.retryable, chrome.secondary);
        }
    };
    static Chrome chromeOf(const TranscriptRecord &record, bool expanded, int width);
    int chromeHeight(const TranscriptRecord &record, bool expanded, int width);
    int bodyWidthAt(int width) const;

    TranscriptRecord m_record;
    bool m_expanded;
    // Its record's time as shown: each reading of it asks the system's
    // time zone again.
    QString m_createdAtText;
    std::unique_ptr<Parts> m_parts;
    QPointer<HistoryRecordCard> m_sizingCard;
    // The size the card last gave, from the sizing card for its record
    // or from its own parts: a list's layout asks every card again each
    // time it changes. Its heights are kept for the last few widths, so
    // that a record's text is laid out once at each.
    struct SizeAtWidth {
        int width = -1;
        int height = 0;
    };
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSize;
    mutable std::array<SizeAtWidth, 3> m_heights;
    mutable int m_nextHeight = 0;
    // What the card takes besides its text, for each width and each set
    // of parts a record shows: the same for every record alike.
    QHash<Chrome, int> m_chromeHeights;
};

} // namespace tovalit
