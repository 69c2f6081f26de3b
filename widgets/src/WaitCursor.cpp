/*
 * Shows the wait cursor until release() or the end of the object.
 */
#include "WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
    release();
}

void WaitCursor::release() {
    if (!shown_)
        return;
    // Override cursors stack, so a second restore would remove someone else's.
    shown_ = false;
    QGuiApplication::restoreOverrideCursor();
}
