/*
 * Two backdrop widgets. TovalitVisualEffectBackground fills itself with the flat colour of its
 * material. TovalitWindowBackground draws the window backdrop in three steps: that same colour, a
 * pale diagonal wash, and three radial glows placed relative to the box's centre. It draws the
 * backdrop once into a pixmap for each size and device pixel ratio, and each paint event copies
 * only the exposed part of that pixmap. paintBackdrop is static, so other code can draw the same
 * backdrop over any box.
 */
#include "views/design/tovalit_window_background.h"

#include "views/design/tovalit_palette.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

namespace tovalit {

TovalitVisualEffectBackground::TovalitVisualEffectBackground(TovalitVisualEffectMaterial material,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_material(material) {}

void TovalitVisualEffectBackground::setMaterial(TovalitVisualEffectMaterial material) {
    m_material = material;
    // The material is read only in paintEvent, so without this repaint the old colour would stay
    // until something else exposed the widget.
    update();
}

void TovalitVisualEffectBackground::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    switch (m_material) {
    case TovalitVisualEffectMaterial::underWindowBackground:
        painter.fillRect(rect(), QColor(0xEE, 0xF1, 0xF3));
        break;
    }
}

TovalitWindowBackground::TovalitWindowBackground(QWidget *parent)
    : QWidget(parent) {
    // Each paint event covers its whole exposed rectangle from a fully filled pixmap, so Qt need
    // not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const std::array<TovalitWindowBackground::Glow, 3> &TovalitWindowBackground::glows() {
    // Built once, on the first call; the palette colours are read at that moment and kept for the
    // rest of the process.
    static const std::array<Glow, 3> list{
        Glow{withOpacity(TovalitPalette::windowGlow(), 0.4), 420, 78, {-220, -180}},
        Glow{withOpacity(TovalitPalette::windowGlowSecondary(), 0.38), 360, 82, {280, -220}},
        Glow{withOpacity(TovalitPalette::brand(), 0.08), 320, 92, {220, 240}},
    };
    return list;
}

void TovalitWindowBackground::paintEvent(QPaintEvent *event) {
    // Every scroll of a page over the backdrop repaints what lies beneath:
    // the gradients and the glows are drawn once for each size, and each
    // repaint copies its part.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // For example, an 800×600 widget at ratio 2 needs a 1600×1200 pixmap; moving to a screen with
    // another scale redraws it.
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(ratio);
        QPainter painter(&m_drawn);
        // The painter gets logical coordinates; the pixmap's device pixel ratio scales them to its
        // pixels.
        paintBackdrop(painter, QRectF(rect()));
    }
    QPainter painter(this);
    const QRect part = event->rect();
    // The source rectangle is in device pixels: an exposed part (10,20 100×50) at ratio 1.5 is
    // read from (15,30 150×75).
    painter.drawPixmap(
        part.topLeft(), m_drawn,
        QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toRect());
}

void TovalitWindowBackground::paintBackdrop(QPainter &painter, const QRectF &box) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, QColor(0xEE, 0xF1, 0xF3));

    QLinearGradient wash(box.topLeft(), box.bottomRight());
    wash.setColorAt(0.0, TovalitPalette::white(0.82));
    wash.setColorAt(0.5, QColor::fromRgbF(0.97f, 0.985f, 1.0f));
    wash.setColorAt(1.0, QColor::fromRgbF(0.96f, 0.99f, 0.985f));
    painter.fillRect(box, wash);

    // A blurred disc: full colour well inside the circle, fading out over
    // the blur radius on both sides of its edge.
    for (const Glow &glow : glows()) {
        const QPointF centre = box.center() + glow.offset;
        const qreal radius = glow.diameter / 2;
        const qreal outer = radius + glow.blurRadius;
        QRadialGradient disc(centre, outer);
        // First glow: radius 210, blur 78, outer 288, so full colour reaches 132/288 ≈ 0.46 of the
        // radius before fading. When the blur exceeds the radius, the solid core shrinks to 0.
        const qreal inner = qMax<qreal>(0, radius - glow.blurRadius) / outer;
        QColor clear = glow.color;
        // The outer stop keeps the glow's RGB, so only alpha changes across the fade instead of
        // greying towards transparent black.
        clear.setAlpha(0);
        disc.setColorAt(0, glow.color);
        disc.setColorAt(inner, glow.color);
        disc.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(centre, outer, outer);
    }
}

} // namespace tovalit
