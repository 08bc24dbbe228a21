/*
 * Works out how each kind of glass surface looks (material, tint, border, corner radius, shadow)
 * and paints a surface from those values. The four factories build the kinds, and every accessor
 * switches on the kind, so a new kind needs a case in each switch. paintGlassSurface fills the
 * material colour, then the overlay tint, over the rounded outline and strokes a hairline border
 * inside it. When the exposed part lies clear of the corners and border, it fills only that
 * rectangle and does no path work. The shadow values are returned here but not painted.
 */
#include "views/design/tovalit_glass_level.h"

#include "views/design/tovalit_palette.h"
#include "views/design/tovalit_tokens.h"

#include <QPainter>

namespace tovalit {

// Only toast takes the error flag; the other factories pass false, and the defaulted equality
// compares both kind and flag.
TovalitGlassLevel TovalitGlassLevel::toast(bool isError) {
    return {Kind::toast, isError};
}

TovalitGlassLevel TovalitGlassLevel::card() {
    return {Kind::card, false};
}

TovalitGlassLevel TovalitGlassLevel::prominentCard() {
    return {Kind::prominentCard, false};
}

TovalitGlassLevel TovalitGlassLevel::hud() {
    return {Kind::hud, false};
}

// Toast and prominent card share the thin material, so they differ only in tint, border, radius
// and shadow.
TovalitMaterial TovalitGlassLevel::material() const {
    switch (m_kind) {
    case Kind::toast:
    case Kind::prominentCard:
        return TovalitMaterial::thin;
    case Kind::card:
        return TovalitMaterial::ultraThin;
    case Kind::hud:
        return TovalitMaterial::regular;
    }
    Q_UNREACHABLE();
}

QColor TovalitGlassLevel::overlayTint() const {
    switch (m_kind) {
    case Kind::toast:
        return TovalitPalette::white(0.18);
    case Kind::card:
        return TovalitPalette::white(0.14);
    case Kind::prominentCard:
        return TovalitPalette::white(0.22);
    case Kind::hud:
        return TovalitPalette::white(0.08);
    }
    Q_UNREACHABLE();
}

QColor TovalitGlassLevel::strokeColor() const {
    switch (m_kind) {
    case Kind::toast:
        // Only this case reads the error flag: an error toast gets a faint red border (red at 0.24
        // opacity) in place of the white one.
        return m_isError ? withOpacity(TovalitPalette::red(), 0.24) : TovalitPalette::white(0.36);
    case Kind::card:
        return TovalitPalette::glassBorderSoft();
    case Kind::prominentCard:
        return TovalitPalette::glassBorder();
    case Kind::hud:
        return TovalitPalette::white(0.48);
    }
    Q_UNREACHABLE();
}

qreal TovalitGlassLevel::cornerRadius() const {
    switch (m_kind) {
    case Kind::toast:
        return TovalitTokens::Radius::toast;
    case Kind::card:
        return TovalitTokens::Radius::card;
    case Kind::prominentCard:
        return TovalitTokens::Radius::largeCard;
    case Kind::hud:
        return TovalitTokens::Radius::hud;
    }
    Q_UNREACHABLE();
}

QColor TovalitGlassLevel::shadowColor() const {
    // A card returns a transparent colour and a zero radius and offset, so castShadow removes any
    // effect rather than casting an invisible one.
    switch (m_kind) {
    case Kind::toast:
        return TovalitPalette::black(0.08);
    case Kind::card:
        return Qt::transparent;
    case Kind::prominentCard:
        return TovalitPalette::black(0.06);
    case Kind::hud:
        return TovalitPalette::black(0.12);
    }
    Q_UNREACHABLE();
}

qreal TovalitGlassLevel::shadowRadius() const {
    switch (m_kind) {
    case Kind::toast:
        return 12;
    case Kind::card:
        return 0;
    case Kind::prominentCard:
        return 14;
    case Kind::hud:
        return 24;
    }
    Q_UNREACHABLE();
}

qreal TovalitGlassLevel::shadowY() const {
    switch (m_kind) {
    case Kind::toast:
        return 4;
    case Kind::card:
        return 0;
    case Kind::prominentCard:
    case Kind::hud:
        return 8;
    }
    Q_UNREACHABLE();
}

QColor materialColor(TovalitMaterial material) {
    switch (material) {
    case TovalitMaterial::ultraThin:
        return QColor(248, 250, 251, 140);
    case TovalitMaterial::thin:
        return QColor(247, 249, 250, 184);
    case TovalitMaterial::regular:
        return QColor(245, 247, 248, 222);
    }
    Q_UNREACHABLE();
}

QPainterPath glassSurfacePath(const QRectF &rect, const TovalitGlassLevel &level) {
    QPainterPath path;
    // The radius is capped at half the shorter side. A radius of 16 on a 300×20 rect becomes 10,
    // so the ends are whole semicircles instead of overlapping arcs.
    const qreal radius = qMin(level.cornerRadius(), qMin(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

bool glassInteriorHolds(const QRectF &rect, const TovalitGlassLevel &level, const QRect &exposed) {
    // Inside the outline, away from the rounded corners and the border,
    // every pixel is covered in full: a repaint there (a line of text that
    // changed on a large panel) needs no outline at all.
    const qreal corner = qMin(level.cornerRadius(), qMin(rect.width(), rect.height()) / 2);
    constexpr qreal edge = 2;
    // across runs between the corner columns and is shrunk 2 px top and bottom to clear the
    // border; down runs between the corner rows and is shrunk 2 px left and right. For a 400×100
    // rect with corner 12, across is x 12–388, y 2–98 and down is x 2–398, y 12–88.
    const QRectF across = rect.adjusted(corner, edge, -corner, -edge);
    const QRectF down = rect.adjusted(edge, corner, -edge, -corner);
    // A default QRect() is invalid, so with no exposed part this returns false and the whole
    // outline is painted.
    return exposed.isValid() && (across.contains(exposed) || down.contains(exposed));
}

void paintGlassSurface(QPainter &painter, const QRectF &rect, const TovalitGlassLevel &level,
                       GlassBackdrop backdrop, const QRect &exposed) {
    if (rect.isEmpty())
        return;
    QColor material = materialColor(level.material());
    // Full alpha here makes both the interior fill and the outline fill hide whatever the window
    // shows behind it.
    if (backdrop == GlassBackdrop::opaque)
        material.setAlpha(255);
    // This branch is only plain rectangle fills, with no antialiasing and no save/restore, because
    // nothing in it touches a curve.
    if (glassInteriorHolds(rect, level, exposed)) {
        painter.fillRect(exposed, material);
        painter.fillRect(exposed, level.overlayTint());
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = glassSurfacePath(rect, level);
    if (backdrop == GlassBackdrop::opaque) {
        // Without translucency a panel window is cut to this outline pixel
        // by pixel (the same pixels as here): each of them is covered in
        // full first, so the soft edge does not show the black behind it.
        painter.save();
        painter.setClipRegion(QRegion(shape.toFillPolygon().toPolygon()), Qt::IntersectClip);
        painter.fillRect(rect, material);
        painter.restore();
    }
    // The antialiased fills draw over the aliased clip fill, so in the opaque case only the soft
    // edge pixels blend; in the translucent case they are the only fills.
    painter.fillPath(shape, material);
    painter.fillPath(shape, level.overlayTint());
    // A 1-pixel border centred half a pixel inside stays crisp and is not
    // cut by the widget's edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(level.strokeColor(), 1.0));
    painter.setBrush(Qt::NoBrush);
    // The border path is rebuilt for the inner rect, so its radius is re-clamped to the smaller
    // size and follows the fill's curve.
    painter.drawPath(glassSurfacePath(inner, level));
    // This undoes the antialiasing hint, pen and brush, so the caller's painter comes back
    // unchanged.
    painter.restore();
}

} // namespace tovalit
