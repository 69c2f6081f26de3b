// Qt's own boxes and dialogs speak Chinese, as the rest of the programs do: the buttons of a real
// message box and the labels of the photo dialog.

#include "TestMain.h"
#include "Translations.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

class tst_translations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Whatever the user's locale, the programs speak Chinese; this test runs in English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        installQtTranslations();
    }

    void messageBoxButtons_data() {
        QTest::addColumn<QMessageBox::StandardButton>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("OK") << QMessageBox::Ok << QStringLiteral("确定");
        QTest::newRow("Yes") << QMessageBox::Yes << QStringLiteral("是(Y)");
        QTest::newRow("No") << QMessageBox::No << QStringLiteral("否(N)");
        QTest::newRow("Cancel") << QMessageBox::Cancel << QStringLiteral("取消");
    }
    void messageBoxButtons() {
        QFETCH(QMessageBox::StandardButton, button);
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("确定吗？"),
                        QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.button(button)->text().remove(u'&'), text);
    }

    // The open-file dialog as the photo choice shows it (Qt's own, as on any platform without
    // a native one).
    void photoDialogLabels() {
        QFileDialog dialog(nullptr,
                           QStringLiteral("选择一张Jpg图片，本程序目前只支持JPG格式的图片"),
                           QString(), QStringLiteral("Jpg图片(*.jpg;*.jpeg) (*.jpg *.jpeg)"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.findChild<QLabel*>("lookInLabel")->text(), QStringLiteral("查找范围："));
        QCOMPARE(dialog.findChild<QLabel*>("fileNameLabel")->text().remove(u'&'),
                 QStringLiteral("文件名称(N)："));
        QCOMPARE(dialog.findChild<QLabel*>("fileTypeLabel")->text(), QStringLiteral("文件类型："));
        const auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(u'&'),
                 QStringLiteral("打开(O)"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'),
                 QStringLiteral("取消"));
    }
};

RATING_TEST_MAIN(tst_translations)
#include "tst_translations.moc"
