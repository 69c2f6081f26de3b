#pragma once

#include <QSizeF>

// A window that fills a whole screen (a rating station): its designed form as large as the screen
// allows with its proportions kept, drawn by Qt as on a high-density screen, so that text and
// lines are drawn sharp at the larger size rather than a picture stretched.

// The factor that makes a form of `designed` size as large as a screen of `screen` size allows
// (both in the device-independent pixels of the moment): the smaller of the two ratios.
qreal fillingFactor(QSizeF screen, QSizeF designed);

// Scales every window of the program, message boxes included, by `factor` on top of what the
// platform asks for, as Qt scales for a high-density screen. Called before the first window is
// made: a window that exists keeps the scale it was made with.
void scaleEveryWindow(qreal factor);
