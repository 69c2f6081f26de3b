#include "Fonts.h"
#include "Installation.h"
#include "ReportWindow.h"
#include "Translations.h"

#include <QApplication>
#include <QTimer>

// Report, the statistics program. The administration program starts it as "Report /sys"; the
// argument, like any other, changes nothing: Setup.ini beside the program is its configuration.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The title of the default error box.
    QApplication::setApplicationName(QStringLiteral("Report"));
    // Names the menu entry (desktop/), so that a Wayland desktop shows its name and icon.
    QApplication::setDesktopFileName(QStringLiteral("internal.staffrating.Report"));
    installFontSubstitutions();
    installQtTranslations();

    ReportWindow window(programSettingsLocation());
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    // Loads once the window is on screen, so that a slow server shows an open window.
    QTimer::singleShot(0, &window, &ReportWindow::startUp);
    return QApplication::exec();
}
