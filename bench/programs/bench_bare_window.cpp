// The reference of the kiosk's start: the same window from the same form (kiosk/Unit1.ui), with
// its Chinese text, the default comment and the kiosk's fonts, and nothing else: it reads no
// settings, applies no skin, loads no translations and opens no database. It links Qt Widgets and
// the fonts' mapping alone (bench_kiosk_start checks what it loads); the start-up probe, preloaded,
// ends it once the window has been painted.

#include "Fonts.h"
#include "ui_Unit1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {

QFont pixelFont(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The fonts the kiosk's window shows: Tahoma for the window, 宋体 for the labels, the comment and
// the button, and for the blanks of Label7 (under the score list) the system's fixed-pitch font
// where the stand-in for 宋体 has narrower blanks than 宋体's.
void applyDesignedFonts(QWidget& window, Pemberlo::Ui::TForm1& form) {
    window.setFont(pixelFont(QStringLiteral("Tahoma"), 11, false));
    const QList<QLabel*> labels{form.Label1, form.Label2, form.Label3, form.Label4,
                                form.Label5, form.Label6, form.Label7, form.Label8};
    for (QLabel* label : labels) {
        label->setFont(pixelFont(QStringLiteral("宋体"), 16, true));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(palette);
    }
    QFont caption = form.Label7->font();
    if (QFontMetrics(caption).horizontalAdvance(u' ') < caption.pixelSize() / 2) {
        caption.setFamilies(
            {QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
             caption.family()});
        form.Label7->setFont(caption);
    }
    for (QLabel* label : labels)
        label->adjustSize();
    form.Memo1->setFont(pixelFont(QStringLiteral("宋体"), 16, false));
    QPalette palette = form.Memo1->palette();
    palette.setColor(QPalette::Text, Qt::blue);
    form.Memo1->setPalette(palette);
    form.Button1->setFont(pixelFont(QStringLiteral("宋体"), 16, true));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    installFontSubstitutions();

    QWidget window;
    Pemberlo::Ui::TForm1 form;
    form.setupUi(&window);
    applyDesignedFonts(window, form);
    window.setFixedSize(634, 455);
    // What the kiosk's first screen shows besides its form: the default comment.
    form.Memo1->setPlainText(QStringLiteral("该同志是个好同志\n"));

    window.show();
    return QApplication::exec();
}
