#include "Fonts.h"
#include "KioskMode.h"
#include "Translations.h"
#include "Unit1.h"
#include "WholeScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QInputDevice>
#include <QScreen>

#include <algorithm>

namespace {

using Pemberlo::KioskMode;

bool hasTouchScreen() {
    const auto devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(), [](const QInputDevice* device) {
        return device->type() == QInputDevice::DeviceType::TouchScreen;
    });
}

// Started plainly the kiosk is its designed window; the rating station's launcher passes
// --station, and --keyboard when the station is set up for one. Setup.ini stays the only
// configuration of what the kiosk rates.
KioskMode readMode(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The rating kiosk of the staff-rating system."));
    parser.addHelpOption();
    const QCommandLineOption station(
        QStringLiteral("station"),
        QStringLiteral("Fill the screen, as a rating station does (pemberlo-station passes it)."));
    const QCommandLineOption keyboard(
        QStringLiteral("keyboard"),
        QStringLiteral("Show the on-screen keyboard below the form throughout. Without it the "
                       "keyboard comes when the comment box is touched on a touch screen."));
    parser.addOptions({station, keyboard});
    parser.process(app);

    KioskMode mode{.station = parser.isSet(station)};
    if (parser.isSet(keyboard))
        mode.keyboard = KioskMode::Keyboard::Always;
    else if (hasTouchScreen())
        mode.keyboard = KioskMode::Keyboard::OnTouch;
    return mode;
}

} // namespace

// Pemberlo, the rating kiosk. No skin is set before the window exists; the window applies the
// stored one as it is created.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The title of the default error box.
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    // Names the menu entry (desktop/), so that a Wayland desktop shows its name and icon.
    QApplication::setDesktopFileName(QStringLiteral("internal.staffrating.Pemberlo"));
    QApplication::setWindowIcon(Pemberlo::TForm1::programIcon());
    const KioskMode mode = readMode(app);
    // In a station every window, the message boxes too, is drawn as large as the form's place on
    // the screen allows, before the first of them exists.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && mode.station)
        scaleEveryWindow(
            fillingFactor(screen->geometry().size(), Pemberlo::TForm1::designedSize(mode)));
    installFontSubstitutions();
    installQtTranslations();

    Pemberlo::TForm1 window(programSettingsLocation(), mode);
    window.showForCustomers();
    return QApplication::exec();
}
