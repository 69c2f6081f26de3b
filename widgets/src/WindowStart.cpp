/*
 * Start-up steps for windows: applying the stored skin and fixing the border and size.
 */
#include "WindowStart.h"

#include "Skins.h"

#include <QWidget>

int applyStoredSkin(int storedIndex) {
    const QStringList names = skinNames();
    // With eight names, 7 stays 7, while -1 and 8 become 0.
    const int position = storedIndex < 0 || storedIndex >= names.size() ? 0 : storedIndex;
    applySkin(names.at(position));
    return position;
}

void setFixedSingleBorder(QWidget* window) {
    // Changing the flags hides a window already shown, so this belongs before show().
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(window->size());
}
