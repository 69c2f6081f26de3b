#pragma once

#include <QByteArray>

// Asks the window `window` on the X display `display` to close, as a window manager does when a
// person presses the window's close button (WM_DELETE_WINDOW). False when the display could not
// be opened. Kept apart from the tests' Qt code: Xlib's headers define names Qt uses.
bool askWindowToClose(const QByteArray& display, unsigned long window);
