#pragma once

#include <QStringList>

// The skins both programs offer, in their fixed order: position 0 is the system look ("Windows",
// Qt's own default), positions 1 to 7 the built-in looks.
QStringList skinNames();

// Applies the skin named `name` to the whole application at once.
// An unknown name throws AppError("Style '<name>' not found").
void applySkin(const QString& name);
