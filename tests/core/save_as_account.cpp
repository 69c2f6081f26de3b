// A save of Setup.ini by another account of the computer, for the test of a shared settings file:
// writes <value> under <key> of section Setup into <Setup.ini>, as Zandrel's save does. Writes
// "saved".
//
//   save_as_account <Setup.ini> <key> <value>

#include "Errors.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::cerr << "usage: save_as_account <Setup.ini> <key> <value>\n";
        return 2;
    }
    try {
        IniFile(arguments[1]).writeString(QStringLiteral("Setup"), arguments[2], arguments[3]);
        std::cout << "saved" << std::endl;
    } catch (const AppError& error) {
        std::cerr << "save_as_account: " << error.text().toStdString() << "\n";
        return 1;
    }
    return 0;
}
