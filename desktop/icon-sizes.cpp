// Writes a program's icons for the hicolor icon theme, each size scaled from the one picture the
// program shows in its window, so that the menu, the dock and the window show the same icon:
//
//   icon-sizes SOURCE.png NAME FOLDER SIZE...
//
// writes FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each SIZE.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: icon-sizes SOURCE.png NAME FOLDER SIZE...\n");
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QDir folder(QString::fromLocal8Bit(argv[3]));

    // Eight bits a channel is what icon themes use; the sources differ (16-bit, palette).
    const QImage source = QImage(sourcePath).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) {
        std::fprintf(stderr, "icon-sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "icon-sizes: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString subfolder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = folder.filePath(subfolder + QLatin1Char('/') + name + ".png");
        // Smooth scaling averages the source pixels under each target pixel, which keeps the
        // small sizes legible.
        const QImage icon =
            source.size() == QSize(size, size)
                ? source
                : source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!folder.mkpath(subfolder) || !icon.save(path, "PNG")) {
            std::fprintf(stderr, "icon-sizes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
