// Staff photos: a JPEG taken by its content, kept byte for byte, shown stretched to its frame;
// anything else refused with a readable reason.

#include "Errors.h"
#include "Photo.h"
#include "Pictures.h"
#include "TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

const QSize shown(74, 98); // the administration window's photo frame

// Left half red, right half blue: shows whether the picture was stretched or cropped.
QImage redBlue(int width, int height) {
    // Format_RGB32 keeps one 32-bit QRgb per pixel, so a scan line can be filled through a QRgb
    // pointer. The whole picture is made blue first, then columns 0 to width / 2 - 1 of each row
    // are overwritten: at width 800, columns 0 to 399 are red.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width / 2, qRgb(255, 0, 0));
    }
    return image;
}

// JPEG coding and scaling shift colours slightly, so these tests accept a range around the pure
// colour instead of an exact value.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}
bool isBlue(QRgb pixel) {
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

} // namespace

// The picture files are written once by initTestCase() and the tests find them by name in dir_,
// which removes the folder when the object goes. A new case needs its file written there and a row
// in the matching _data function.
class tst_photo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void takesJpegByContent_data();
    void takesJpegByContent();
    void stretchesToTheFrame();
    void bytesGiveTheSamePhoto();
    void refusesWhatIsNotJpeg_data();
    void refusesWhatIsNotJpeg();
    void refusesWhatCannotBeOpened_data();
    void refusesWhatCannotBeOpened();
    void truncatedDataShowsWhatWasRead();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir dir_;
};

void tst_photo::initTestCase() {
    QVERIFY(dir_.isValid());
    write("small.jpg", encoded(patterned(640, 480), "JPG"));
    write("tall.jpeg", encoded(patterned(300, 2000), "JPG"));
    write("jpeg-named.png", encoded(patterned(120, 90), "JPG"));
    // A 48-megapixel camera photo: decoded whole it needs 192 MB, above Qt's 128 MB limit.
    write("camera.jpg", encoded(patterned(8000, 6000), "JPG"));
    write("png-named.jpg", encoded(patterned(120, 90), "PNG"));
    write("bmp-named.jpg", encoded(patterned(120, 90), "BMP"));
    // The fixed seed 7 gives the same bytes on every run. fillRange() counts 32-bit values, not
    // bytes: 4096 / 4 = 1024.
    QByteArray noise(4096, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    write("random.jpg", noise);
    write("empty.jpg", {});
    // A JPEG whose header reads but whose coded data holds a marker no JPEG has.
    QByteArray broken = encoded(patterned(640, 480), "JPG");
    // FF DA is the marker that starts a JPEG's scan. A hundred bytes further on lies past the
    // short scan header, inside the coded data, so the headers stay whole and the failure comes
    // only while decoding.
    const qsizetype data = broken.indexOf(QByteArray::fromHex("ffda")) + 100;
    broken[data] = char(0xff);
    broken[data + 1] = char(0x45);
    write("corrupt.jpg", broken);
}

// Ends the whole run with qFatal() on failure: QVERIFY returns without a value, so it cannot be
// used in a function that returns a QString. The file is closed as `file` goes out of scope,
// before any test reads it.
QString tst_photo::write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void tst_photo::takesJpegByContent_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("small") << "small.jpg";
    QTest::newRow("tall, other extension") << "tall.jpeg";
    QTest::newRow("JPEG content under a .png name") << "jpeg-named.png";
    QTest::newRow("48 megapixels") << "camera.jpg";
}

// The expected bytes are read here with a plain QFile, so a Photo that re-encoded the picture
// would fail even though its pixmap looked right.
void tst_photo::takesJpegByContent() {
    QFETCH(QString, name);
    const QString path = dir_.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();

    const Photo photo = Photo::fromFile(path, shown);
    QVERIFY(!photo.isEmpty());
    QCOMPARE(photo.bytes(), original);
    QCOMPARE(photo.pixmap().size(), shown);
}

void tst_photo::stretchesToTheFrame() {
    // Wide and short: kept proportions would leave bands or crop a colour away.
    const Photo photo = Photo::fromBytes(encoded(redBlue(800, 100), "JPG"), shown);
    const QImage image = photo.pixmap().toImage();
    QCOMPARE(image.size(), shown);
    // In the 74 by 98 frame this looks at rows 2, 49 and 95, in columns 3 and 70, well away from
    // the colour border near column 37. With proportions kept, 800 by 100 would be only about 9
    // rows high, and rows 2 and 95 would miss it.
    for (int y : {2, shown.height() / 2, shown.height() - 3}) {
        QVERIFY2(isRed(image.pixel(3, y)), qPrintable(QString("row %1").arg(y)));
        QVERIFY2(isBlue(image.pixel(shown.width() - 4, y)), qPrintable(QString("row %1").arg(y)));
    }
}

void tst_photo::bytesGiveTheSamePhoto() {
    // A photo read back from the database is the file that was chosen.
    const Photo fromFile = Photo::fromFile(dir_.filePath("small.jpg"), shown);
    const Photo fromBytes = Photo::fromBytes(fromFile.bytes(), shown);
    QCOMPARE(fromBytes.bytes(), fromFile.bytes());
    QCOMPARE(fromBytes.pixmap().toImage(), fromFile.pixmap().toImage());
    QVERIFY(Photo().isEmpty());
}

void tst_photo::refusesWhatIsNotJpeg_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");
    const QString notJpeg = "The picture is not a JPEG image";
    QTest::newRow("PNG named .jpg") << "png-named.jpg" << notJpeg;
    QTest::newRow("BMP named .jpg") << "bmp-named.jpg" << notJpeg;
    QTest::newRow("random bytes") << "random.jpg" << notJpeg;
    QTest::newRow("empty file") << "empty.jpg" << notJpeg;
    QTest::newRow("corrupt data") << "corrupt.jpg"
                                  << "The JPEG image cannot be read: Unable to read image data";
}

// Both ways in are tried with the same content. The text is compared only for fromFile(); for
// fromBytes() it is enough that ImageError is thrown.
void tst_photo::refusesWhatIsNotJpeg() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString path = dir_.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    try {
        Photo::fromFile(path, shown);
        // Reached only when fromFile() returned normally, so a missing exception fails the test
        // instead of passing unnoticed.
        QFAIL("a file that is not a JPEG image was taken");
    } catch (const ImageError& e) {
        QCOMPARE(e.text(), error);
    }
    QVERIFY_THROWS_EXCEPTION(ImageError, Photo::fromBytes(bytes, shown));
}

// The paths depend on the temporary folder, so the expected texts are put together at run time. No
// file named missing.jpg may be added to initTestCase(), or the first row loses its meaning.
void tst_photo::refusesWhatCannotBeOpened_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    const QString missing = dir_.filePath("missing.jpg");
    QTest::newRow("missing") << missing
                             << "Cannot open file \"" + missing + "\". No such file or directory";
    QTest::newRow("a folder") << dir_.path()
                              << "Cannot open file \"" + dir_.path() +
                                     "\". file to open is a directory";
}

void tst_photo::refusesWhatCannotBeOpened() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    try {
        Photo::fromFile(path, shown);
        QFAIL("a file that cannot be opened was taken");
    } catch (const ImageError& e) {
        QCOMPARE(e.text(), error);
    }
}

void tst_photo::truncatedDataShowsWhatWasRead() {
    // Like a photo cut short in copying: the reader shows the part it has, so it is taken as
    // chosen.
    QImage image = redBlue(640, 480);
    const QByteArray whole = encoded(image, "JPG");
    // Multiplying before dividing matters with integers: 1000 bytes give 6000 / 10 = 600, while 6
    // / 10 on its own would be 0.
    const QByteArray cut = whole.left(whole.size() * 6 / 10);
    const Photo photo = Photo::fromBytes(cut, shown);
    QCOMPARE(photo.bytes(), cut);
    QCOMPARE(photo.pixmap().size(), shown);
    // Only a pixel near the top left is checked. A sequential JPEG is coded from the top row down,
    // so the lost tail costs the lower part of the picture.
    QVERIFY(isRed(photo.pixmap().toImage().pixel(3, 3)));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would not be built in.
RATING_TEST_MAIN(tst_photo)
#include "tst_photo.moc"
