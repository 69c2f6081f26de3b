#include "Dialogs.h"
#include "Fonts.h"
#include "Unit1.h"

#include <QApplication>
#include <QIcon>

// Pemberlo, the rating kiosk. It reads no command-line options: Setup.ini beside the program is
// its only configuration. No skin is set before the window exists; the window applies the stored
// one as it is created.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The title of the default error box.
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    installFontSubstitutions();

    TForm1 window;
    QApplication::setWindowIcon(window.windowIcon());
    Dialogs::setOwner(&window);
    window.show();
    return QApplication::exec();
}
