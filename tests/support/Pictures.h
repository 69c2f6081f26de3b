#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

// Pictures for the tests, made in memory.

// Detail all over, so that its JPEG is of a realistic size; `seed` makes each one different.
QImage patterned(int width, int height, int seed = 0);
// Noise compresses badly: a JPEG of several megabytes from a picture of a few megapixels.
QImage noise(int width, int height);
// The picture in a file format ("JPG", "PNG", "BMP"); ends the test program when it cannot.
QByteArray encoded(const QImage& image, const char* format, int quality = -1);
// A JPEG of one colour, of the proportions of a staff photo.
QByteArray jpegOf(const QColor& colour, QSize size = {120, 160});
