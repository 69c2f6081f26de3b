/*
 * Keeps drawn key faces in a hash by size and look, for one palette and pixel ratio at a time. A
 * call to face first drops them all if either changed, then draws the face if it is not there. The
 * reference returned points into the hash, so use it before the next call, which may clear or grow
 * it.
 */
#include "KeyFaces.h"

#include <QPainter>

namespace Pemberlo {

namespace {

constexpr qreal Radius = 4;

// Look takes the low 8 bits, height starts at bit 8 and width at bit 32, so different key sizes
// don't collide.
qint64 keyOf(const QSize& size, KeyFaces::Look look) {
    return (qint64(size.width()) << 32) | (qint64(size.height()) << 8) | qint64(look);
}

} // namespace

const QPixmap& KeyFaces::face(const QSize& size, Look look, const QPalette& palette,
                              qreal pixelRatio) {
    if (pixelRatio != pixelRatio_ || !palette.isCopyOf(palette_)) {
        faces_.clear();
        palette_ = palette;
        pixelRatio_ = pixelRatio;
    }
    const qint64 key = keyOf(size, look);
    auto known = faces_.find(key);
    if (known == faces_.end())
        known = faces_.insert(key, draw(size, look, palette, pixelRatio));
    return *known;
}

// On the keyboard's own background, so that the face is opaque and copied as it is.
QPixmap KeyFaces::draw(const QSize& size, Look look, const QPalette& palette, qreal pixelRatio) {
    QPixmap face(size * pixelRatio);
    face.setDevicePixelRatio(pixelRatio);
    face.fill(palette.color(QPalette::Window));
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette.color(QPalette::Mid));
    switch (look) {
    case Look::Up:
        painter.setBrush(palette.button());
        break;
    case Look::Held:
        painter.setBrush(palette.highlight());
        break;
    case Look::Disabled:
        painter.setBrush(palette.window());
        break;
    }
    // Inset by half the pen's width: at width 48 the outline's centre runs from 0.5 to 47.5, so
    // its stroke stays within the face.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), Radius, Radius);
    return face;
}

} // namespace Pemberlo
