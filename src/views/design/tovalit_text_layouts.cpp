#include "views/design/tovalit_text_layouts.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextLayout>
#include <QWidget>

namespace tovalit::TovalitTextLayouts {

namespace {

// A list scrolled far measures a batch of rows ahead of the cards that
// show them; a few batches are kept, and the cards hold on to their own
// layouts whatever is dropped.
constexpr qsizetype keptLayouts = 256;

struct Key {
    QString text;
    QFont font;
    qreal width;
    qreal spacing;
    int limit;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, key.spacing, key.limit);
}

struct Kept {
    QCache<Key, std::shared_ptr<const Wrapped>> wrapped{keptLayouts};
    QCache<Key, Unwrapped> unwrapped{keptLayouts};
    Made made;
};

Kept &kept() {
    static Kept *instance = [] {
        auto *created = new Kept;
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { clear(); });
        return created;
    }();
    return *instance;
}

QTextOption wrappingOption() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(Qt::AlignLeft);
    return option;
}

// QTextLayout breaks lines only at the Unicode line separator.
QString withLineSeparators(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays `text` out at `width`, stopping after `limit` lines (0: no limit);
// `cutAt` is where the last allowed line begins when the text goes on past
// it, else -1.
std::shared_ptr<QTextLayout> layOut(const QString &text, const QFont &font, qreal width,
                                    qreal spacing, int limit, int *lines, qreal *height,
                                    int *cutAt) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setTextOption(wrappingOption());
    // Kept shaped: the layout is drawn many times over, by every card
    // that shows the text.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    int count = 0;
    *cutAt = -1;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(qMax<qreal>(width, 1));
        if (count > 0)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++count;
        if (limit > 0 && count == limit) {
            if (line.textStart() + line.textLength() < text.size())
                *cutAt = line.textStart();
            break;
        }
    }
    layout->endLayout();
    *lines = count;
    *height = count > 0 ? y : QFontMetricsF(font).height();
    return layout;
}

Wrapped wrap(const QString &text, const QFont &font, qreal width, qreal spacing, int limit) {
    ++kept().made.wrapped;
    QString laidOut = withLineSeparators(text);
    Wrapped result;
    int cutAt = -1;
    result.layout =
        layOut(laidOut, font, width, spacing, limit, &result.lines, &result.height, &cutAt);
    if (cutAt >= 0) {
        // The rest of the text goes on the last line, ended with an
        // ellipsis; the shortened text is laid out again so that drawing,
        // hit testing and selection all work on what is seen.
        QString rest = laidOut.mid(cutAt);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        const QString elided = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
        laidOut = laidOut.left(cutAt) + elided;
        int ignored = -1;
        result.layout =
            layOut(laidOut, font, width, spacing, 0, &result.lines, &result.height, &ignored);
    }
    result.shown = laidOut;
    return result;
}

Unwrapped layOutUnwrapped(const QString &text, const QFont &font, qreal spacing) {
    ++kept().made.unwrapped;
    QTextLayout layout(withLineSeparators(text), font);
    QTextOption option = wrappingOption();
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    Unwrapped result;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(QWIDGETSIZE_MAX);
        if (result.lines > 0)
            result.height += spacing;
        result.height += line.height();
        result.widest = qMax(result.widest, line.naturalTextWidth());
        ++result.lines;
    }
    layout.endLayout();
    if (result.lines == 0)
        result.height = QFontMetricsF(font).height();
    return result;
}

} // namespace

std::shared_ptr<const Wrapped> wrapped(const QString &text, const QFont &font, qreal width,
                                       qreal spacing, int limit) {
    Kept &cache = kept();
    Key key{text, font, width, spacing, limit};
    if (const auto *known = cache.wrapped.object(key))
        return *known;

    auto fresh = std::make_shared<const Wrapped>(wrap(text, font, width, spacing, limit));
    cache.wrapped.insert(std::move(key), new std::shared_ptr<const Wrapped>(fresh));
    return fresh;
}

Unwrapped unwrapped(const QString &text, const QFont &font, qreal spacing) {
    Kept &cache = kept();
    Key key{text, font, 0, spacing, 0};
    if (const Unwrapped *known = cache.unwrapped.object(key))
        return *known;
    const Unwrapped fresh = layOutUnwrapped(text, font, spacing);
    cache.unwrapped.insert(std::move(key), new Unwrapped(fresh));
    return fresh;
}

void clear() {
    Kept &cache = kept();
    cache.wrapped.clear();
    cache.unwrapped.clear();
}

Made made() {
    return kept().made;
}

} // namespace tovalit::TovalitTextLayouts
