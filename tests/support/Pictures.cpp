/*
 * Makes pictures in memory, from a formula, a random generator or one colour, and encodes them to
 * bytes without touching the disk. The pixels depend on nothing but the arguments, so the same
 * call gives the same picture again.
 */
#include "Pictures.h"

#include <QBuffer>
#include <QRandomGenerator>

QImage patterned(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The mask keeps a channel within one byte: at x = 40, y = 10, seed 0, red is 290 & 255 =
        // 34, green is 30 + 8 = 38 and blue is 40 ^ 10 = 34.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 7 + y + seed) & 255, (y * 3 + x / 5) & 255, (x ^ y ^ seed) & 255);
    }
    return image;
}

QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed repeats the same noise in each run.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Format_RGB32 expects 0xff in the top byte, which the random value would not give.
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    // The buffer writes into bytes directly, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qFatal("cannot encode the test picture as %s", format);
    return bytes;
}

QByteArray jpegOf(const QColor& colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, "JPEG", 90);
}
