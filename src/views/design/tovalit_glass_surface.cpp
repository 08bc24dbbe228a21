#include "views/design/tovalit_glass_surface.h"

#include <QGraphicsDropShadowEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

namespace tovalit {

TovalitGlassSurface::TovalitGlassSurface(TovalitGlassLevel level, QWidget *parent)
    : QWidget(parent)
    , m_level(level) {
    setAttribute(Qt::WA_TranslucentBackground);
    applyShadow();
}

void TovalitGlassSurface::setLevel(const TovalitGlassLevel &level) {
    if (level == m_level)
        return;
    m_level = level;
    applyShadow();
    update();
}

void TovalitGlassSurface::setCastsShadow(bool casts) {
    if (casts == m_castsShadow)
        return;
    m_castsShadow = casts;
    applyShadow();
}

QPainterPath TovalitGlassSurface::surfacePath() const {
    return glassSurfacePath(QRectF(rect()), m_level);
}

GlassBackdrop TovalitGlassSurface::backdropFor(const QWidget *widget) {
    const QWidget *window = widget ? widget->window() : nullptr;
    return window && window->property("tovalitOpaqueGlass").toBool() ? GlassBackdrop::opaque
                                                                     : GlassBackdrop::translucent;
}

namespace {

// The surface as drawn at one size. A page's cards are repainted whole at
// every step of a scroll, and each outline drawn afresh is a pass of the
// path rasteriser, which wakes its threads for it; cards of one size share
// one drawing.
QPixmap drawnGlass(const QSize &size, qreal ratio, const TovalitGlassLevel &level,
                   GlassBackdrop backdrop) {
    const QString key = QStringLiteral("tovalit-glass:%1x%2@%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(int(level.kind()))
                            .arg(int(level.isError()))
                            .arg(int(backdrop));
    QPixmap drawn;
    if (QPixmapCache::find(key, &drawn))
        return drawn;
    drawn = QPixmap((QSizeF(size) * ratio).toSize());
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        paintGlassSurface(painter, QRectF(QPointF(0, 0), QSizeF(size)), level, backdrop);
    }
    QPixmapCache::insert(key, drawn);
    return drawn;
}

} // namespace

void TovalitGlassSurface::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QRect part = event->rect();
    const GlassBackdrop backdrop = backdropFor(this);
    // A part clear of the outline is plain colour, and a surface too large
    // to keep a drawing of (a whole panel) is drawn afresh.
    constexpr int largestKept = 1200 * 400;
    if (glassInteriorHolds(QRectF(rect()), m_level, part) || width() * height() > largestKept) {
        paintGlassSurface(painter, QRectF(rect()), m_level, backdrop, part);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(
        part.topLeft(), drawnGlass(size(), ratio, m_level, backdrop),
        QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toRect());
}

void TovalitGlassSurface::applyShadow() {
    castShadow(this, m_level, m_castsShadow);
}

void TovalitGlassSurface::castShadow(QWidget *widget, const TovalitGlassLevel &level, bool casts) {
    const bool wanted = casts && level.shadowColor().alpha() > 0 && level.shadowRadius() > 0;
    if (!wanted) {
        if (widget->graphicsEffect())
            widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(widget);
        widget->setGraphicsEffect(shadow);
    }
    shadow->setColor(level.shadowColor());
    shadow->setBlurRadius(level.shadowRadius());
    shadow->setOffset(0, level.shadowY());
}

} // namespace tovalit
