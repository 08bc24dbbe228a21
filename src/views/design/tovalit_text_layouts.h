#pragma once

#include <QFont>
#include <QString>

#include <memory>

class QTextLayout;

namespace tovalit {

// Wrapped and unwrapped layouts of plain text, kept for the whole process
// and shared by the widgets that show the same text in the same font. A
// list that measures each row on a hidden card before a card shows it
// shapes the row's text once, not once on each card and again at every
// paint. GUI thread only; the oldest layouts are dropped past a bound.
namespace TovalitTextLayouts {

// `text` wrapped at word boundaries or between any two Chinese
// characters, '\n' breaking lines, with `spacing` extra pixels between
// lines; after `limit` lines (0: no limit) the rest of the text goes on
// the last one, ended with "…".
struct Wrapped {
    // The text as laid out: '\n' as the line separator, and cut where the
    // limit cuts it, so that drawing, hit testing and selection all work
    // on what is seen.
    QString shown;
    std::shared_ptr<QTextLayout> layout;
    int lines = 0;
    qreal height = 0;
};
std::shared_ptr<const Wrapped> wrapped(const QString &text, const QFont &font, qreal width,
                                       qreal spacing, int limit);

// `text` with one line to each paragraph: the widest line, and the lines'
// height as `wrapped` gives it.
struct Unwrapped {
    qreal widest = 0;
    int lines = 0;
    qreal height = 0;
};
Unwrapped unwrapped(const QString &text, const QFont &font, qreal spacing);

// Another font database or screen shapes the same text differently.
void clear();

// How many layouts were made to answer the two above since the process
// started (a text cut at its line limit counts once): what tests count.
struct Made {
    quint64 wrapped = 0;
    quint64 unwrapped = 0;
};
Made made();

} // namespace TovalitTextLayouts

} // namespace tovalit
