// A counter computer that rates in a loop, for the tests of the summary of the ratings: reads the
// database's settings from <Setup.ini>, says "ready" on its output, waits for a line on its input,
// then submits <count> ratings of <staff number> under job <job number> as the kiosk submits them,
// each from an address of its own, "<address prefix>.<n>", and writes
// "stored <s> refused <r> failed <f>". The first failure's text goes to its error output.
//
//   rating_writer <Setup.ini> <staff number> <job number> <address prefix> <count>

#include "ConnStr.h"
#include "Errors.h"
#include "IniFile.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "Settings.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 6) {
        std::cerr << "usage: rating_writer <Setup.ini> <staff number> <job number> "
                     "<address prefix> <count>\n";
        return 2;
    }
    StoredSettings settings;
    try {
        readStoredSettings(IniFile(arguments[1]), settings);
    } catch (const AppError& error) {
        std::cerr << "rating_writer: " << error.text().toStdString() << "\n";
        return 1;
    }
    Query query;
    query.setConnStr(DbConnStr(settings.serverIP, settings.loginUser, settings.loginPassword));
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);

    int stored = 0;
    int refused = 0;
    int failed = 0;
    const int count = arguments[5].toInt();
    for (int n = 0; n < count; ++n) {
        try {
            const QStringList batch = KioskSql::storeRatingUnlessRecent(query.engine());
            query.bind(QStringLiteral(":wkNum"), arguments[2]);
            query.bind(QStringLiteral(":jobNum"), arguments[3]);
            query.bind(QStringLiteral(":score"), n % 6);
            query.bind(QStringLiteral(":clientIp"), arguments[4] + QStringLiteral(".%1").arg(n));
            query.bind(QStringLiteral(":memo"), QStringLiteral("好"));
            RatingSummary::executeRatingsBatch(query, batch);
            ++(query.rowsAffected() > 0 ? stored : refused);
        } catch (const AppError& error) {
            if (failed++ == 0)
                std::cerr << "rating_writer: " << error.text().toStdString() << "\n";
        }
    }
    std::cout << "stored " << stored << " refused " << refused << " failed " << failed << std::endl;
    return 0;
}
