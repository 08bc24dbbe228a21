/*
 * Shows selectable, wrapped text built on one kept layout. laidoutFor wraps the text at a width
 * and keeps the result until the width changes or invalidate drops it. Painting, hit-testing and
 * selection all read that layout at the widget's current width, so selection offsets index the
 * shown text, line separators included, and not m_text. Height queries go through a four-slot ring
 * of width/height pairs and a cached size hint. Every setter that changes shaping calls
 * invalidate, which clears all of these and resets the selection.
 */
#include "views/design/tovalit_selectable_text.h"

#include "views/design/tovalit_palette.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace tovalit {

TovalitSelectableText::TovalitSelectableText(const QString &text, const QFont &font,
                                             const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color) {
    setFont(font);
    setText(text);
    setCursor(Qt::IBeamCursor);
    // Click focus lets a click give the widget the keyboard, so Ctrl+C and Ctrl+A reach
    // keyPressEvent; losing focus other than to a popup clears the selection.
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TovalitSelectableText::~TovalitSelectableText() = default;

void TovalitSelectableText::setText(const QString &text) {
    // The same text skips invalidate, so the kept layout, the heights and the current selection
    // all survive.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    invalidate();
}

void TovalitSelectableText::setColor(const QColor &color) {
    // Colour plays no part in shaping, so the layout and size caches stay and only a repaint is
    // needed.
    m_color = color;
    update();
}

void TovalitSelectableText::setLineSpacing(qreal spacing) {
    m_lineSpacing = spacing;
    invalidate();
}

void TovalitSelectableText::setMaximumLineCount(int count) {
    // A negative count becomes 0, which means no limit.
    m_maximumLineCount = qMax(0, count);
    invalidate();
}

void TovalitSelectableText::setWidthHint(int width) {
    width = qMax(0, width);
    if (width == m_widthHint)
        return;
    m_widthHint = width;
    // Only the size hint depends on the width hint; the kept layout and the height ring stay
    // valid.
    m_sizeHint = QSize();
    updateGeometry();
}

void TovalitSelectableText::invalidate() {
    m_laidoutWidth = -1;
    m_laidout.reset();
    // Value-initialised slots go back to width -1 so no stale height is found. The selection is
    // reset because its offsets point into the old shown text.
    m_heights = {};
    m_sizeHint = QSize();
    m_anchor = m_position = 0;
    updateGeometry();
    update();
}

const TovalitTextLayouts::Wrapped &TovalitSelectableText::laidoutFor(qreal width) const {
    // A query at a new width replaces the kept layout: heightForWidth(300) followed by a paint at
    // 280 shapes twice, and the next query at 300 asks wrapped() again.
    if (m_laidoutWidth != width || !m_laidout) {
        m_laidout =
            TovalitTextLayouts::wrapped(m_text, font(), width, m_lineSpacing, m_maximumLineCount);
        m_laidoutWidth = width;
    }
    return *m_laidout;
}

QString TovalitSelectableText::shownText(int width) const {
    QString shown = laidoutFor(width).shown;
    // Paragraphs in the shown text are separated by U+2028; callers get ordinary newlines instead.
    shown.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return shown;
}

int TovalitSelectableText::lineCountForWidth(int width) const {
    return laidoutFor(width).lines;
}

bool TovalitSelectableText::hasHeightForWidth() const {
    return true;
}

int TovalitSelectableText::heightForWidth(int width) const {
    // The ring is checked before the layout. A miss lays out at that width, which also replaces
    // the layout paint and selection use.
    for (const MeasuredHeight &measured : m_heights) {
        if (measured.width == width)
            return measured.height;
    }
    // The height is rounded up, so a layout height of 40.3 records 41.
    return rememberHeight(width, int(std::ceil(laidoutFor(width).height)));
}

int TovalitSelectableText::heightForText(const QString &text, int limit, int width) const {
    // Skips both the kept layout and the ring: every call asks wrapped() for a layout of `text`,
    // whatever m_text is.
    return int(
        std::ceil(TovalitTextLayouts::wrapped(text, font(), width, m_lineSpacing, limit)->height));
}

int TovalitSelectableText::rememberHeight(int width, int height) const {
    // The slot index wraps after the fourth write (3 becomes 0), so the fifth distinct width
    // overwrites the first.
    m_heights[size_t(m_nextHeight)] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % measuredWidths;
    return height;
}

QSize TovalitSelectableText::sizeHint() const {
    // Layouts ask again after every change of the text's neighbours.
    if (m_sizeHint.isValid())
        return m_sizeHint;
    if (m_widthHint > 0) {
        m_sizeHint = QSize(m_widthHint, heightForWidth(m_widthHint));
        return m_sizeHint;
    }
    // One shaping of the text gives both its widest paragraph and, as
    // each paragraph takes one line at that width, its height there;
    // only lines cut at the limit need a layout of their own.
    const TovalitTextLayouts::Unwrapped unwrapped =
        TovalitTextLayouts::unwrapped(m_text, font(), m_lineSpacing);
    // The widest paragraph is rounded up plus one pixel: 123.2 gives 125.
    const int width = int(std::ceil(unwrapped.widest)) + 1;
    // With no limit, or one the paragraphs stay within, each paragraph is one line at this width,
    // so the unwrapped height is exact and is recorded. Otherwise, for example three paragraphs
    // under a limit of two, heightForWidth below lays out at that width.
    if (m_maximumLineCount == 0 || unwrapped.lines <= m_maximumLineCount)
        rememberHeight(width, int(std::ceil(unwrapped.height)));
    m_sizeHint = QSize(width, heightForWidth(width));
    return m_sizeHint;
}

QSize TovalitSelectableText::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // Two line heights wide and one line high, whatever the text.
    return {int(std::ceil(metrics.height() * 2)), int(std::ceil(metrics.height()))};
}

QString TovalitSelectableText::selectedText() const {
    const int start = qMin(m_anchor, m_position);
    const int end = qMax(m_anchor, m_position);
    // The same offsets index the layout at the widget's current width, the one the selection was
    // drawn on.
    QString selected = laidoutFor(width()).shown.mid(start, end - start);
    selected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return selected;
}

void TovalitSelectableText::selectAll() {
    m_anchor = 0;
    m_position = int(laidoutFor(width()).shown.size());
    update();
}

void TovalitSelectableText::clearSelection() {
    if (m_anchor == m_position)
        return;
    m_anchor = m_position;
    update();
}

int TovalitSelectableText::cursorAt(const QPointF &point) const {
    const TovalitTextLayouts::Wrapped &laidout = laidoutFor(width());
    QTextLayout &layout = *laidout.layout;
    // An empty layout has no lines to hit, so every point maps to offset 0.
    if (layout.lineCount() == 0)
        return 0;
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine line = layout.lineAt(index);
        if (point.y() < line.y() + line.height() + m_lineSpacing / 2 ||
            index == layout.lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

void TovalitSelectableText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const TovalitTextLayouts::Wrapped &laidout = laidoutFor(width());
    QList<QTextLayout::FormatRange> selections;
    // A range is built only for a non-empty selection, with a brand background at 32% opacity.
    if (m_anchor != m_position) {
        QTextLayout::FormatRange range;
        range.start = qMin(m_anchor, m_position);
        range.length = qAbs(m_position - m_anchor);
        range.format.setBackground(withOpacity(TovalitPalette::brand(), 0.32));
        selections << range;
    }
    // Drawn at the widget's origin with no contents margins, matching the coordinates cursorAt
    // tests.
    laidout.layout->draw(&painter, QPointF(0, 0), selections);
}

void TovalitSelectableText::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int position = cursorAt(event->position());
    // With Shift held, the old anchor stays and the press extends the selection to the new
    // position.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = position;
    m_position = position;
    update();
}

void TovalitSelectableText::mouseMoveEvent(QMouseEvent *event) {
    // Dragging extends the selection only while the left button is held; hover alone changes
    // nothing.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_position = cursorAt(event->position());
    update();
}

void TovalitSelectableText::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QString &shown = laidoutFor(width()).shown;
    const int position = cursorAt(event->position());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, shown);
    finder.setPosition(position);
    // When no earlier boundary exists, -1 is clamped to 0, and a missing next boundary becomes the
    // end of the text. In "hello world", a double-click at 2 selects 0–5; one at 5, already a
    // boundary, selects 5–6, the space.
    const int start = finder.isAtBoundary() ? position : qMax(0, int(finder.toPreviousBoundary()));
    finder.setPosition(position);
    const int end = int(finder.toNextBoundary());
    m_anchor = start;
    m_position = end < 0 ? int(shown.size()) : end;
    update();
}

void TovalitSelectableText::keyPressEvent(QKeyEvent *event) {
    // Only copy and select-all are handled; every other key goes to the base class.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TovalitSelectableText::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu(this);
    // exec runs the menu modally, so the lambdas run while this widget and its selection are still
    // in place. Copy is enabled only when something is selected.
    QAction *copy = menu.addAction(QStringLiteral("复制"), this, [this] { copySelection(); });
    copy->setEnabled(m_anchor != m_position);
    menu.addAction(QStringLiteral("全选"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void TovalitSelectableText::focusOutEvent(QFocusEvent *event) {
    // The context menu takes the focus while it is open; the selection it
    // acts on must survive that.
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
    QWidget::focusOutEvent(event);
}

void TovalitSelectableText::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The base class handles the change first; then the layouts, the heights and the selection are
    // dropped for the new font.
    if (event->type() == QEvent::FontChange)
        invalidate();
}

void TovalitSelectableText::copySelection() const {
    const QString selected = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

} // namespace tovalit
