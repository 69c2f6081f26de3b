#include "EventGuard.h"
#include "Fonts.h"
#include "Skins.h"
#include "Translations.h"
#include "Unit1.h"

#include <QApplication>

// Zandrel, the administration program of the staff-rating system. It takes no arguments.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    // Names the menu entry (desktop/), so that a Wayland desktop shows its name and icon.
    QApplication::setDesktopFileName(QStringLiteral("internal.staffrating.Zandrel"));
    installFontSubstitutions();
    installQtTranslations();
    // The window's creation replaces this skin with the stored one.
    runGuarded([] { applySkin(QStringLiteral("Smokey Quartz Kamri")); });

    Zandrel::TForm1 Form1;
    QApplication::setWindowIcon(Form1.windowIcon());
    Form1.show();
    QApplication::exec();
    return 0;
}
