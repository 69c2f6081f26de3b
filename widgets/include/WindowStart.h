#pragma once

class QWidget;

// What the windows of the system do alike as they start.

// Applies the stored skin position when it is one of the Skin list's, otherwise the system look
// (position 0); the settings file keeps its value either way. Returns the position applied.
int applyStoredSkin(int storedIndex);

// A fixed single border with the system menu and the minimise button only: the window cannot be
// resized or maximised. The window keeps its present size.
void setFixedSingleBorder(QWidget* window);
