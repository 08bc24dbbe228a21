#pragma once

#include "views/design/tovalit_text_layouts.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <array>
#include <memory>

namespace tovalit {

// Plain text the user can select and copy (mouse, double-click for a word,
// Ctrl+A, Ctrl+C, context menu), wrapped like TovalitTextLabel: at word
// boundaries or between any two Chinese characters, with optional extra
// line spacing and an optional line limit whose last line ends in "…".
// What is cut off by the limit cannot be selected: selection works on the
// text as drawn.
class TovalitSelectableText : public QWidget {
    Q_OBJECT
public:
    TovalitSelectableText(const QString &text, const QFont &font, const QColor &color,
                          QWidget *parent = nullptr);
    ~TovalitSelectableText() override;

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);
    // Extra space between lines, in pixels.
    void setLineSpacing(qreal spacing);
    qreal lineSpacing() const { return m_lineSpacing; }
    // 0: no limit.
    void setMaximumLineCount(int count);
    int maximumLineCount() const { return m_maximumLineCount; }
    // The width the text is given where it is shown, when whoever holds it
    // knows it (0: not known). Its size hint is then the text wrapped to
    // that width, laid out there anyway, rather than the text unwrapped,
    // which takes a shaping of its own for a width no layout gives it.
    void setWidthHint(int width);
    int widthHint() const { return m_widthHint; }

    // The text as drawn at `width`: the whole text, or the part that fits
    // the line limit ended with "…".
    QString shownText(int width) const;
    int lineCountForWidth(int width) const;

    QString selectedText() const;
    void selectAll();
    void clearSelection();

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // The height `text` would take here at `width` under `limit` lines,
    // whatever is shown now: a list sizes its rows on one hidden text,
    // and the text laid out for it is the one a shown text then uses.
    int heightForText(const QString &text, int limit, int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Layouts ask for the same width many times over; the last layout is
    // kept until the text, the font or a setting changes. Layouts are
    // shared with every other text showing the same: a row measured on a
    // hidden card is not shaped again when its own card shows it.
    const TovalitTextLayouts::Wrapped &laidoutFor(qreal width) const;
    // A list's layout asks each of its items for its height at two or
    // three widths in turn (the natural width, the column's, the
    // minimum), which the one kept layout alone would shape again each
    // time; the heights of the last few widths are kept apart from it.
    struct MeasuredHeight {
        int width = -1;
        int height = 0;
    };
    static constexpr int measuredWidths = 4;
    int rememberHeight(int width, int height) const;
    void invalidate();
    int cursorAt(const QPointF &point) const;
    void copySelection() const;

    QString m_text;
    QColor m_color;
    qreal m_lineSpacing = 0;
    int m_maximumLineCount = 0;
    int m_widthHint = 0;
    mutable qreal m_laidoutWidth = -1;
    mutable std::shared_ptr<const TovalitTextLayouts::Wrapped> m_laidout;
    mutable std::array<MeasuredHeight, measuredWidths> m_heights;
    mutable int m_nextHeight = 0;
    mutable QSize m_sizeHint;
    // Selection bounds in the shown text; equal when nothing is selected.
    int m_anchor = 0;
    int m_position = 0;
};

} // namespace tovalit
