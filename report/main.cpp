#include "Fonts.h"
#include "HeadlessReport.h"
#include "Installation.h"
#include "ReportCommandLine.h"
#include "ReportWindow.h"
#include "Translations.h"

#include <QApplication>
#include <QTimer>

// Report, the statistics program. The administration program starts it as "Report /sys"; that
// argument, like any that is no option, opens the window with Setup.ini as its configuration.
// Options ("--pdf FILE", "--help", ...) make a report without a window (HeadlessReport.h).
int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!opensWindow(arguments))
        return runReportCommandLine(argc, argv);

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
