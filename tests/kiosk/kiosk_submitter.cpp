// A kiosk for the race test: starts the kiosk window on the Setup.ini given, chooses a job, a
// staff number and a score as a customer would, says "ready" on its output and waits for a line
// on its input; then presses the submit button and writes the title of the box the kiosk showed.
//
//   kiosk_submitter <Setup.ini> <job title> <staff number> <score>

#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <iostream>
#include <string>

using Pemberlo::TForm1;

namespace {

bool choose(QWidget& window, const char* listName, const QString& text) {
    auto* list = window.findChild<QComboBox*>(QString::fromLatin1(listName));
    const int index = list ? list->findText(text, Qt::MatchExactly) : -1;
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index); // as a customer's choice raises it
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 5) {
        std::cerr << "usage: kiosk_submitter <Setup.ini> <job title> <staff number> <score>\n";
        return 2;
    }

    ScriptedDialogs dialogs;
    TForm1 window(arguments[1]);
    if (!choose(window, "ComboBox1", arguments[2]) || !choose(window, "ComboBox2", arguments[3]) ||
        !choose(window, "ComboBox3", QStringLiteral("  %1 分").arg(arguments[4])) ||
        !dialogs.boxes().isEmpty()) {
        std::cerr << "kiosk_submitter: the choices could not be made\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    window.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    if (dialogs.boxes().size() != 1) {
        std::cerr << "kiosk_submitter: " << dialogs.boxes().size() << " boxes shown\n";
        return 1;
    }
    std::cout << dialogs.boxes().first().title.toStdString() << std::endl;
    return 0;
}
