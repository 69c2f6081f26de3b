// A program's icon decoded on use: nothing is read from the file until a picture or its sizes are
// asked for, and then the icon is the file's, as QIcon(file) gives it.

#include "ProgramIcon.h"
#include "TestMain.h"

#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest/QTest>

class tst_ProgramIcon : public QObject {
    Q_OBJECT

private slots:
    void readOnFirstUse();
    void missingFileIsNull();
};

void tst_ProgramIcon::readOnFirstUse() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("icon.png");
    // Made before the file exists: an icon that read its file now would stay empty.
    const QIcon icon = iconDecodedOnUse(file);
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    QVERIFY(picture.save(file));

    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes(), QIcon(file).availableSizes());
    const QImage shown = icon.pixmap(QSize(32, 32)).toImage();
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(shown.pixelColor(16, 16), QColor(10, 200, 30));
    // A copy of the icon, as a window keeps one, shows the same.
    const QIcon copy = icon;
    QCOMPARE(copy.pixmap(QSize(64, 64)).toImage().pixelColor(5, 5), QColor(10, 200, 30));
}

void tst_ProgramIcon::missingFileIsNull() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QIcon icon = iconDecodedOnUse(folder.filePath("none.png"));
    QVERIFY(icon.isNull());
    QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
}

RATING_TEST_MAIN(tst_ProgramIcon)
#include "tst_programicon.moc"
