#pragma once

#include <QHash>
#include <QPalette>
#include <QPixmap>
#include <QSize>

namespace Pemberlo {

// The faces of the on-screen keyboard's keys: a rounded key in the palette's colours, up, held
// down or not answering. Each size and look is drawn once and then copied, for an antialiased
// rounded face costs many times more to draw than to copy, and a key press repaints its key.
class KeyFaces {
public:
    enum class Look { Up, Held, Disabled };

    // The face of a key of `size` in `look`, in the colours of `palette`, for a screen of
    // `pixelRatio`; drawn afresh when the palette or the ratio changed since the last.
    const QPixmap& face(const QSize& size, Look look, const QPalette& palette, qreal pixelRatio);

private:
    static QPixmap draw(const QSize& size, Look look, const QPalette& palette, qreal pixelRatio);

    QHash<qint64, QPixmap> faces_;
    QPalette palette_;
    qreal pixelRatio_ = 0;
};

} // namespace Pemberlo
