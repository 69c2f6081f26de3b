#include "WholeScreen.h"

// Qt reads its global scale factor (QT_SCALE_FACTOR) once, as the application starts; the factor
// of a whole-screen window is known only once the screen is. This is the call Qt's own tests use
// to set it afterwards.
#include <QtGui/private/qhighdpiscaling_p.h>

#include <algorithm>

qreal fillingFactor(QSizeF screen, QSizeF designed) {
    if (designed.isEmpty() || screen.isEmpty())
        return 1;
    return std::min(screen.width() / designed.width(), screen.height() / designed.height());
}

void scaleEveryWindow(qreal factor) {
    QHighDpiScaling::setGlobalFactor(factor);
}
