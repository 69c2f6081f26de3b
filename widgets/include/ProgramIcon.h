#pragma once

#include <QIcon>
#include <QString>

// A program's icon from a picture file, decoded when it is first asked for a picture or its sizes
// rather than when it is made. A window's icon goes to the window system as the window is shown,
// and a display that takes no window icons (Qt's Wayland platform, the offscreen one) never asks:
// the picture is then never decoded. QIcon(file) decodes every picture of the file at once.
QIcon iconDecodedOnUse(const QString& file);
