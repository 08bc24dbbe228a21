/*
 * A label that does its own wrapping and painting with QTextLayout, adding line spacing and a line
 * limit whose last line ends in an ellipsis. measure lays the text out line by line and caches
 * lines, height and truncation for one width, text and font. naturalWidth caches the widest
 * paragraph, and the size hints are built from both. paintEvent repeats the same line loop, so
 * drawn lines match measured ones. When wrapping is off, the text is drawn as one elided line.
 */
#include "views/design/tovalit_text_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tovalit {

namespace {

QTextOption wrappingOption(Qt::Alignment alignment, bool wraps) {
    QTextOption option;
    // The text breaks at word boundaries, or anywhere when a word is wider than the line. Only the
    // horizontal alignment is passed on; lines are placed vertically by their positions.
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    return option;
}

} // namespace

TovalitTextLabel::TovalitTextLabel(const QString &text, const QFont &font, const QColor &color,
                                   QWidget *parent)
    : QLabel(parent)
    , m_color(color) {
    // Plain text means markup is shown literally, so text() is exactly what gets laid out.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TovalitTextLabel::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TovalitTextLabel::setLineSpacing(qreal spacing) {
    // The cache key holds text and font but not spacing or limit, so its width is reset to make
    // the next measure lay out again.
    m_cache.width = -1;
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

void TovalitTextLabel::setMaximumLineCount(int count) {
    m_cache.width = -1;
    m_maximumLineCount = qMax(0, count);
    updateGeometry();
    update();
}

void TovalitTextLabel::setWraps(bool wraps) {
    m_cache.width = -1;
    m_wraps = wraps;
    QSizePolicy policy = sizePolicy();
    // A single line has a fixed height, so height-for-width is asked of layouts only while
    // wrapping.
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QString TovalitTextLabel::layoutText() const {
    QString laidOut = text();
    // QTextLayout breaks lines only at the Unicode line separator.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laidOut;
}

TovalitTextLabel::Measure TovalitTextLabel::measure(qreal width) const {
    if (m_cache.width == width && m_cache.text == text() && m_cache.font == font())
        return m_cache.measure;
    const QFontMetricsF metrics(font());
    Measure result;
    // One line whose height is the font's, truncated when wider than `width` plus a 0.01
    // tolerance; this result is returned without filling m_cache.
    if (!m_wraps) {
        result.lines = 1;
        result.height = metrics.height();
        result.truncated = metrics.horizontalAdvance(text()) > width + 0.01;
        return result;
    }
    const QString laidOut = layoutText();
    QTextLayout layout(laidOut, font());
    layout.setTextOption(wrappingOption(alignment(), true));
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is at least 1, so a zero or negative width still produces lines.
        line.setLineWidth(qMax<qreal>(width, 1));
        // Spacing goes only between lines, never above the first.
        if (result.lines > 0)
            y += m_lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++result.lines;
        // The loop stops at the limit. With text that needs three lines and a limit of two, the
        // second line ends before laidOut does, so the result is truncated.
        if (m_maximumLineCount > 0 && result.lines == m_maximumLineCount) {
            result.truncated = line.textStart() + line.textLength() < laidOut.size();
            break;
        }
    }
    layout.endLayout();
    // Empty text creates no lines but still reports one font line of height.
    result.height = result.lines > 0 ? y : metrics.height();
    m_cache = {width, text(), font(), result};
    return result;
}

int TovalitTextLabel::lineCountForWidth(int width) const {
    return measure(width).lines;
}

bool TovalitTextLabel::isTruncatedAtWidth(int width) const {
    return measure(width).truncated;
}

qreal TovalitTextLabel::naturalWidth() const {
    if (m_natural.width >= 0 && m_natural.text == text() && m_natural.font == font())
        return m_natural.width;
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &line : text().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // Rounded up plus one pixel: a widest paragraph of 99.4 gives 101.
    m_natural = {text(), font(), std::ceil(widest) + 1};
    return m_natural.width;
}

bool TovalitTextLabel::hasHeightForWidth() const {
    return m_wraps;
}

int TovalitTextLabel::heightForWidth(int width) const {
    return int(std::ceil(measure(width).height));
}

QSize TovalitTextLabel::sizeHint() const {
    const int width = int(naturalWidth());
    return {width, heightForWidth(width)};
}

QSize TovalitTextLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // The minimum width is two line heights when wrapping, 1.5 otherwise, but never more than the
    // natural width. A font 20 high that wraps asks for 40, or 25 if the text is only 25 wide.
    const int narrowest = int(std::ceil(metrics.height() * (m_wraps ? 2 : 1.5)));
    const int width = qMin(int(naturalWidth()), narrowest);
    return {width, int(std::ceil(metrics.height()))};
}

void TovalitTextLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const qreal width = contentsRect().width();
    const QPointF origin = contentsRect().topLeft();
    const QFontMetricsF metrics(font());

    if (!m_wraps) {
        // Eliding a line that fits returns it whole, after shaping it once
        // more to find that out.
        const QString &whole = text();
        // The minus one undoes the pixel naturalWidth adds. Text with a newline or a U+009C
        // character always goes through elidedText.
        const bool fits = !whole.contains(QLatin1Char('\n')) && !whole.contains(QChar(0x9c)) &&
                          naturalWidth() - 1 <= width;
        const QString shown = fits ? whole : metrics.elidedText(whole, Qt::ElideRight, width);
        painter.drawText(QRectF(origin, QSizeF(width, metrics.height())),
                         int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, shown);
        return;
    }

    const QString laidOut = layoutText();
    QTextLayout layout(laidOut, font());
    layout.setTextOption(wrappingOption(alignment(), true));
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(width, 1));
        if (lines > 0)
            y += m_lineSpacing;
        line.setPosition(QPointF(0, y));
        ++lines;
        const bool last = m_maximumLineCount > 0 && lines == m_maximumLineCount;
        // The line that reaches the limit but not the end of the text is replaced. Everything from
        // its start is joined with spaces and elided to one line.
        if (last && line.textStart() + line.textLength() < laidOut.size()) {
            // The limit cuts the text: the rest of it goes on this line,
            // ended with an ellipsis.
            QString rest = laidOut.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            const QRectF lineBox(origin.x(), origin.y() + y, width, line.height());
            // Layout is ended before drawing, and every line except the last one created, the cut
            // one, is drawn as laid out.
            layout.endLayout();
            // The lines above the cut are drawn as laid out; only this one
            // is replaced by the elided rest.
            for (int index = 0; index + 1 < layout.lineCount(); ++index)
                layout.lineAt(index).draw(&painter, origin);
            painter.drawText(
                lineBox, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, elided);
            return;
        }
        y += line.height();
        // A last line that ends the text exactly is drawn normally; no ellipsis is needed.
        if (last)
            break;
    }
    layout.endLayout();
    layout.draw(&painter, origin);
}

void TovalitTextLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // measure and naturalWidth compare the font themselves, so asking layouts for new hints is all
    // a font change needs.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

} // namespace tovalit
