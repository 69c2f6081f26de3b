#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSize>

// A staff photo: the exact bytes of a JPEG file, kept as read, and the picture decoded at the size
// it is shown (decoding at the shown size stays fast and within Qt's image allocation limit,
// whatever the photo's size).
class Photo {
public:
    Photo() = default;

    // Throw ImageError with the reader's text when the content is not a JPEG image.
    static Photo fromFile(const QString& path, QSize shownSize);
    static Photo fromBytes(const QByteArray& bytes, QSize shownSize);

    bool isEmpty() const { return bytes_.isEmpty(); }
    const QByteArray& bytes() const { return bytes_; }
    // Scaled to fill the shown size exactly, without keeping proportions.
    const QPixmap& pixmap() const { return pixmap_; }

private:
    QByteArray bytes_;
    QPixmap pixmap_;
};
