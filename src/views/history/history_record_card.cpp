#include "views/history/history_record_card.h"

#include "support/textkit.h"
#include "views/design/tovalit_badge.h"
#include "views/design/tovalit_button.h"
#include "views/design/tovalit_fonts.h"
#include "views/design/tovalit_menu_button.h"
#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_selectable_text.h"
#include "views/design/tovalit_symbol.h"
#include "views/design/tovalit_text_label.h"
#include "views/design/tovalit_tokens.h"
#include "views/history/history_record_presentation.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tovalit {

namespace {

constexpr int collapsedLineLimit = 4;

// The small dot between the time and the duration.
class SeparatorDot : public QWidget {
public:
    explicit SeparatorDot(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(4, 4);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(TovalitPalette::secondary(), 0.5));
        painter.drawEllipse(QRectF(rect()));
    }
};

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QString bodyTextOf(const TranscriptRecord &record, bool expanded) {
    return expanded ? HistoryRecordPresentation::displayText(record)
                    : HistoryRecordPresentation::previewText(record);
}

int lineLimitOf(bool expanded) {
    return expanded ? 0 : collapsedLineLimit;
}

// Enough for every width a window goes through while the user drags its
// edge, with every set of parts the records show.
constexpr qsizetype keptChromes = 64;

} // namespace

struct HistoryRecordCard::Parts {
    QWidget *sheet;
    TovalitTextLabel *createdAt;
    TovalitTextLabel *duration;
    TovalitBadge *badge;
    TovalitSelectableText *body;
    QWidget *secondaryLine;
    TovalitSymbolView *secondaryIcon;
    TovalitTextLabel *secondaryText;
    TovalitButton *expandButton;
    TovalitButton *copyButton;
    TovalitButton *retryButton;
    TovalitMenuButton *moreButton;
};

HistoryRecordCard::HistoryRecordCard(const TranscriptRecord &record, bool expanded, QWidget *parent)
    : TovalitGlassSurface(TovalitGlassLevel::card(), parent)
    , m_record(record)
    , m_expanded(expanded)
    , m_createdAtText(record.formattedCreatedAt()) {
    setObjectName(QStringLiteral("HistoryRecordCard"));
    // Tab reaches a card not built yet, which builds and hands the focus
    // on to its buttons.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

HistoryRecordCard::~HistoryRecordCard() = default;

void HistoryRecordCard::build() {
    if (m_parts)
        return;
    // The parts are laid out on a sheet that fills the card, shown once
    // they are all there: parts shown one by one inside a card already
    // shown would each lay the card out again. The card has no layout of
    // its own, so that building it, which changes nothing of its size,
    // does not lay the whole list out again.
    auto *sheet = new QWidget(this);
    sheet->setAttribute(Qt::WA_TranslucentBackground);
    makeParts(sheet);
    m_parts->sheet = sheet;
    refresh();
    sheet->setGeometry(rect());
    sheet->show();
    // Parts made now would come last in the window's tab order: they are
    // put right after the card, whose own place they take.
    QWidget *previous = this;
    for (QWidget *part :
         {static_cast<QWidget *>(m_parts->expandButton),
          static_cast<QWidget *>(m_parts->copyButton), static_cast<QWidget *>(m_parts->retryButton),
          static_cast<QWidget *>(m_parts->moreButton)}) {
        setTabOrder(previous, part);
        previous = part;
    }
    setFocusPolicy(Qt::NoFocus);
}

void HistoryRecordCard::focusInEvent(QFocusEvent *event) {
    TovalitGlassSurface::focusInEvent(event);
    build();
    if (event->reason() == Qt::BacktabFocusReason)
        m_parts->moreButton->setFocus(Qt::BacktabFocusReason);
    else
        focusNextPrevChild(true);
}

void HistoryRecordCard::makeParts(QWidget *sheet) {
    auto parts = std::make_unique<Parts>();
    parts->createdAt = new TovalitTextLabel(QString(), semibold(TovalitTextStyle::subheadline()),
                                            TovalitPalette::primary(), sheet);
    parts->duration = new TovalitTextLabel(QString(), TovalitTextStyle::caption(),
                                           TovalitPalette::secondary(), sheet);
    parts->badge = new TovalitBadge(QString(), TovalitBadgeTone::neutral, sheet);
    parts->body = new TovalitSelectableText(QString(), TovalitTokens::FontStyle::body(),
                                            TovalitPalette::primary(), sheet);
    parts->secondaryLine = new QWidget(sheet);
    parts->secondaryIcon =
        new TovalitSymbolView(QString(), 10, TovalitPalette::secondary(), parts->secondaryLine);
    parts->secondaryText = new TovalitTextLabel(QString(), TovalitTextStyle::caption(),
                                                TovalitPalette::secondary(), parts->secondaryLine);
    parts->expandButton = new TovalitButton(QString(), TovalitButton::Style::bordered, sheet);
    parts->copyButton =
        new TovalitButton(QStringLiteral("复制"), TovalitButton::Style::bordered, sheet);
    parts->retryButton =
        new TovalitButton(QStringLiteral("重试"), TovalitButton::Style::bordered, sheet);
    parts->moreButton = new TovalitMenuButton(sheet);

    parts->createdAt->setWraps(false);
    parts->duration->setWraps(false);
    parts->body->setObjectName(QStringLiteral("HistoryRecordText"));
    parts->body->setLineSpacing(2);
    parts->expandButton->setObjectName(QStringLiteral("HistoryExpandButton"));
    parts->copyButton->setObjectName(QStringLiteral("HistoryCopyButton"));
    parts->retryButton->setObjectName(QStringLiteral("HistoryRetryButton"));
    parts->moreButton->setObjectName(QStringLiteral("HistoryMoreButton"));

    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(parts->createdAt, 0, Qt::AlignVCenter);
    header->addWidget(new SeparatorDot(sheet), 0, Qt::AlignVCenter);
    header->addWidget(parts->duration, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(parts->badge, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(parts->body);

    auto *secondary = new QHBoxLayout(parts->secondaryLine);
    secondary->setContentsMargins(0, 0, 0, 0);
    secondary->setSpacing(4);
    secondary->addWidget(parts->secondaryIcon, 0, Qt::AlignTop);
    secondary->addWidget(parts->secondaryText, 1);
    column->addWidget(parts->secondaryLine);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(parts->expandButton, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    actions->addWidget(parts->copyButton, 0, Qt::AlignVCenter);
    actions->addWidget(parts->retryButton, 0, Qt::AlignVCenter);
    actions->addWidget(parts->moreButton, 0, Qt::AlignVCenter);
    column->addLayout(actions);

    connect(parts->expandButton, &QPushButton::clicked, this, &HistoryRecordCard::expandClicked);
    connect(parts->copyButton, &QPushButton::clicked, this, &HistoryRecordCard::copyClicked);
    connect(parts->retryButton, &QPushButton::clicked, this, &HistoryRecordCard::retryClicked);
    connect(parts->moreButton->itemMenu(), &QMenu::aboutToShow, this, &HistoryRecordCard::fillMenu);
    m_parts = std::move(parts);
}

const HistoryRecordCard::Parts &HistoryRecordCard::parts() const {
    // Asking for a part is the one reason but coming into view to build.
    if (!m_parts)
        const_cast<HistoryRecordCard *>(this)->build();
    return *m_parts;
}

TovalitTextLabel *HistoryRecordCard::createdAtLabel() const {
    return parts().createdAt;
}
TovalitTextLabel *HistoryRecordCard::durationLabel() const {
    return parts().duration;
}
TovalitBadge *HistoryRecordCard::statusBadge() const {
    return parts().badge;
}
TovalitSelectableText *HistoryRecordCard::bodyText() const {
    return parts().body;
}
QWidget *HistoryRecordCard::secondaryLine() const {
    return parts().secondaryLine;
}
TovalitSymbolView *HistoryRecordCard::secondaryIcon() const {
    return parts().secondaryIcon;
}
TovalitTextLabel *HistoryRecordCard::secondaryText() const {
    return parts().secondaryText;
}
TovalitButton *HistoryRecordCard::expandButton() const {
    return parts().expandButton;
}
TovalitButton *HistoryRecordCard::copyButton() const {
    return parts().copyButton;
}
TovalitButton *HistoryRecordCard::retryButton() const {
    return parts().retryButton;
}
TovalitMenuButton *HistoryRecordCard::moreButton() const {
    return parts().moreButton;
}

void HistoryRecordCard::setSizingCard(HistoryRecordCard *sizingCard) {
    m_sizingCard = sizingCard;
    forgetSizes();
}

void HistoryRecordCard::setRecord(const TranscriptRecord &record, bool expanded) {
    if (record == m_record && expanded == m_expanded)
        return;
    if (record.createdAt != m_record.createdAt)
        m_createdAtText = record.formattedCreatedAt();
    m_record = record;
    m_expanded = expanded;
    refresh();
}

void HistoryRecordCard::holdForSizing(const HistoryRecordCard &sized) {
    if (sized.m_record == m_record && sized.m_expanded == m_expanded)
        return;
    m_record = sized.m_record;
    m_expanded = sized.m_expanded;
    m_createdAtText = sized.m_createdAtText;
    refresh();
}

void HistoryRecordCard::refresh() {
    using namespace HistoryRecordPresentation;
    const TranscriptRecordStatus shown = m_record.presentationStatus();
    setAccessibleName(m_createdAtText + u' ' + statusBadgeTitle(shown));
    if (!m_parts) {
        forgetSizes();
        return;
    }
    const Parts &parts = *m_parts;

    parts.createdAt->setText(m_createdAtText);
    parts.duration->setText(m_record.formattedDuration());
    parts.badge->setTitle(statusBadgeTitle(shown));
    parts.badge->setTone(statusBadgeTone(shown));

    parts.body->setText(bodyTextOf(m_record, m_expanded));
    parts.body->setMaximumLineCount(lineLimitOf(m_expanded));
    hintBodyWidth();

    const std::optional<QString> secondary = secondaryMessage(m_record);
    parts.secondaryLine->setVisible(secondary.has_value());
    if (secondary) {
        const QColor color = secondaryMessageColor(shown);
        parts.secondaryIcon->setSymbol(secondaryMessageIcon(shown), color);
        parts.secondaryText->setText(*secondary);
        parts.secondaryText->setColor(color);
    }

    parts.expandButton->setVisible(canExpand(m_record));
    parts.expandButton->setText(m_expanded ? QStringLiteral("收起") : QStringLiteral("全文"));
    parts.copyButton->setEnabled(!textkit::isBlank(m_record.transcript));
    parts.retryButton->setVisible(m_record.canRetry());
    // Filled again for the record as it is when next opened.
    parts.moreButton->itemMenu()->clear();
    forgetRowSizes(parts.sheet->layout());
}

void HistoryRecordCard::forgetRowSizes(QLayout *layout) {
    // A part that changes tells the sheet's layout, not the row it is in;
    // the rows learn it when the layout is next activated, which a card
    // never shown (the sizing card) never is.
    if (!layout)
        return;
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem *item = layout->itemAt(index);
        if (QLayout *row = item->layout()) {
            row->invalidate();
            forgetRowSizes(row);
        } else if (QWidget *line = item->widget(); line && line->layout()) {
            forgetRowSizes(line->layout());
            line->layout()->invalidate();
            line->updateGeometry();
        }
    }
}

void HistoryRecordCard::fillMenu() {
    QMenu *menu = m_parts->moreButton->itemMenu();
    if (!menu->isEmpty())
        return;
    if (m_record.transcriptFileName) {
        menu->addAction(QStringLiteral("打开转写文件"), this,
                        &HistoryRecordCard::revealTranscriptClicked);
    }
    if (m_record.audioFileName)
        menu->addAction(QStringLiteral("打开录音文件"), this,
                        &HistoryRecordCard::revealAudioClicked);
    menu->addSeparator();
    QAction *remove =
        menu->addAction(QStringLiteral("删除记录"), this, &HistoryRecordCard::deleteClicked);
    remove->setObjectName(QStringLiteral("HistoryDeleteAction"));
}

// Until it is built, the card takes the room the sizing card takes for
// its record, so that building it moves nothing.

bool HistoryRecordCard::answersForItsSize() const {
    // Without a sizing card to ask, the card builds at once.
    if (!m_parts && !m_sizingCard)
        parts();
    return m_parts != nullptr;
}

bool HistoryRecordCard::hasHeightForWidth() const {
    return true;
}

int HistoryRecordCard::heightForWidth(int width) const {
    if (answersForItsSize())
        return m_parts->sheet->heightForWidth(width);
    for (const SizeAtWidth &known : m_heights) {
        if (known.width == width)
            return known.height;
    }
    m_sizingCard->holdForSizing(*this);
    return measuredHeight(width);
}

int HistoryRecordCard::measuredHeight(int width) const {
    const int height = m_sizingCard->heightForWidth(width);
    m_heights[size_t(m_nextHeight)] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % int(m_heights.size());
    return height;
}

// A list measures every record it reaches on its sizing card. Shown a
// record, the card would lay out each of its texts, the time's and the
// duration's as well, and its rows would ask each the width it takes
// unwrapped; but a card's column stacks its rows, so that its height is
// that of its text plus that of the rest, which is the same for every
// record that shows the same parts.

int HistoryRecordCard::heightFor(const TranscriptRecord &record, bool expanded, int width) {
    build();
    const int chrome = chromeHeight(record, expanded, width);
    return chrome + m_parts->body->heightForText(bodyTextOf(record, expanded),
                                                 lineLimitOf(expanded), bodyWidthAt(width));
}

HistoryRecordCard::Chrome HistoryRecordCard::chromeOf(const TranscriptRecord &record, bool expanded,
                                                      int width) {
    using namespace HistoryRecordPresentation;
    return Chrome{
        width,    record.presentationStatus(), canExpand(record),
        expanded, record.canRetry(),           secondaryMessage(record).value_or(QString())};
}

int HistoryRecordCard::chromeHeight(const TranscriptRecord &record, bool expanded, int width) {
    const Chrome chrome = chromeOf(record, expanded, width);
    if (const auto known = m_chromeHeights.constFind(chrome); known != m_chromeHeights.cend())
        return *known;
    // Measured whole, once: the card shows the record, and its text's
    // share is taken away. At the width measured: laid out whenever Qt
    // sees fit, it finds the record's text laid out at it already.
    if (this->width() != width)
        resize(width, height());
    setRecord(record, expanded);
    const int height =
        m_parts->sheet->heightForWidth(width) - m_parts->body->heightForWidth(bodyWidthAt(width));
    if (m_chromeHeights.size() >= keptChromes)
        m_chromeHeights.clear();
    m_chromeHeights.insert(chrome, height);
    return height;
}

int HistoryRecordCard::bodyWidthAt(int width) const {
    // The column gives its text the sheet's whole width within margins.
    const QMargins sheet = m_parts->sheet->contentsMargins();
    const QMargins column = m_parts->sheet->layout()->contentsMargins();
    return width - sheet.left() - sheet.right() - column.left() - column.right();
}

int HistoryRecordCard::listWidth() const {
    // The list gives every card its own width, once it has one itself.
    const QWidget *list = parentWidget();
    return list && list->testAttribute(Qt::WA_Resized) ? list->width() : 0;
}

void HistoryRecordCard::hintBodyWidth() {
    // In a list the text is given the list's width within the card's
    // margins, where it was measured: its width unwrapped would shape it
    // once more for each record the card takes, only for the rows' size
    // hints, which set no card's size there.
    const int width = listWidth();
    m_parts->body->setWidthHint(width > 0 ? bodyWidthAt(width) : 0);
}

QSize HistoryRecordCard::sizeHint() const {
    // A card would take the list's width, its text wrapped to it. The
    // width of its text unwrapped tells the list nothing, and the list's
    // own size hint asks every card's height at the widest card's width:
    // every card shown was measured again each time a longer text came.
    const int width = listWidth();
    if (answersForItsSize()) {
        const QWidget *sheet = m_parts->sheet;
        m_sizeHint = width > 0 ? QSize(width, sheet->heightForWidth(width)) : sheet->sizeHint();
        m_minimumSize = sheet->minimumSizeHint();
        return m_sizeHint;
    }
    if (!m_minimumSize.isValid() || (width <= 0 && !m_sizeHint.isValid())) {
        m_sizingCard->holdForSizing(*this);
        m_minimumSize = m_sizingCard->minimumSizeHint();
        if (width <= 0)
            m_sizeHint = m_sizingCard->sizeHint();
    }
    if (width > 0)
        m_sizeHint = QSize(width, heightForWidth(width));
    return m_sizeHint;
}

QSize HistoryRecordCard::minimumSizeHint() const {
    sizeHint();
    return m_minimumSize;
}

void HistoryRecordCard::resizeEvent(QResizeEvent *event) {
    TovalitGlassSurface::resizeEvent(event);
    if (m_parts) {
        m_parts->sheet->setGeometry(rect());
        hintBodyWidth();
    }
}

bool HistoryRecordCard::event(QEvent *event) {
    // The sheet's layout asks for a new size when a part changes: the list
    // is told only when the card has to change with it, which building it
    // never needs.
    if (event->type() == QEvent::LayoutRequest && m_parts) {
        const QWidget *sheet = m_parts->sheet;
        if (sheet->minimumSizeHint() != m_minimumSize ||
            sheet->heightForWidth(width()) != height() ||
            (listWidth() <= 0 && sheet->sizeHint() != m_sizeHint))
            updateGeometry();
    }
    return TovalitGlassSurface::event(event);
}

void HistoryRecordCard::forgetSizes() {
    m_sizeHint = m_minimumSize = QSize();
    m_heights = {};
    updateGeometry();
}

void HistoryRecordCard::changeEvent(QEvent *event) {
    TovalitGlassSurface::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::StyleChange)
        return;
    m_chromeHeights.clear();
    if (!m_parts)
        forgetSizes();
}

} // namespace tovalit
