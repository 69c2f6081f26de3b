#include "Photo.h"

#include "Errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

Photo Photo::fromFile(const QString& path, QSize shownSize) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImageError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return fromBytes(bytes, shownSize);
}

Photo Photo::fromBytes(const QByteArray& bytes, QSize shownSize) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "jpeg")
        throw ImageError(QStringLiteral("The picture is not a JPEG image"));
    // Decoding at the shown size keeps a camera photo of any size fast and within Qt's
    // allocation limit; the picture is stretched to the frame, as the windows show it.
    if (!shownSize.isEmpty())
        reader.setScaledSize(shownSize);
    const QImage image = reader.read();
    if (image.isNull())
        throw ImageError(
            QStringLiteral("The JPEG image cannot be read: %1").arg(reader.errorString()));

    Photo photo;
    photo.bytes_ = bytes;
    photo.pixmap_ = QPixmap::fromImage(image);
    return photo;
}
