/*
 * Builds an icon whose picture file is not decoded until Qt first paints it or asks for a pixmap
 * or size. Until then the engine holds just the file name; decoded() then makes the real QIcon,
 * which answers from there on.
 */
#include "ProgramIcon.h"

#include <QFile>
#include <QIconEngine>
#include <optional>

namespace {

// Every question goes to the icon of the file, made on the first one.
class DecodedOnUse : public QIconEngine {
public:
    explicit DecodedOnUse(QString file) : file_(std::move(file)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return decoded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return decoded().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return decoded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return decoded().availableSizes(mode, state);
    }
    // Without decoding: whether there is a file to decode.
    bool isNull() override { return icon_ ? icon_->isNull() : !QFile::exists(file_); }
    QString key() const override { return QStringLiteral("DecodedOnUse"); }
    // The copy takes the file name without the decoded icon, so it decodes again on its own first
    // use.
    QIconEngine* clone() const override { return new DecodedOnUse(file_); }

private:
    // Once this has filled icon_, isNull() answers from that icon instead of checking that the
    // file exists.
    const QIcon& decoded() {
        if (!icon_)
            icon_.emplace(file_);
        return *icon_;
    }

    QString file_;
    std::optional<QIcon> icon_;
};

} // namespace

QIcon iconDecodedOnUse(const QString& file) {
    // QIcon takes ownership of the engine.
    return QIcon(new DecodedOnUse(file));
}
