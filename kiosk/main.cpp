#include "Fonts.h"
#include "Translations.h"
#include "Unit1.h"

#include <QApplication>

// Pemberlo, the rating kiosk. It reads no command-line options: Setup.ini beside the program is
// its only configuration. No skin is set before the window exists; the window applies the stored
// one as it is created.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The title of the default error box.
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    // Names the menu entry (desktop/), so that a Wayland desktop shows its name and icon.
    QApplication::setDesktopFileName(QStringLiteral("internal.staffrating.Pemberlo"));
    QApplication::setWindowIcon(Pemberlo::TForm1::programIcon());
    installFontSubstitutions();
    installQtTranslations();

    Pemberlo::TForm1 window;
    window.show();
    return QApplication::exec();
}
