// A rating stored by another account of the computer, for the test of the shared store: plays an
// installed program in <program folder> whose shared store is <store folder>, and stores a rating
// of <staff number> from the address 10.9.9.9 as the kiosk does, unless it is a repeat. Writes
// "stored" or "refused".
//
//   rate_as_account <program folder> <store folder> <staff number>

#include "ConnStr.h"
#include "Errors.h"
#include "Installation.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::cerr << "usage: rate_as_account <program folder> <store folder> <staff number>\n";
        return 2;
    }
    Installation::usePlaces({arguments[1], QString(), QString(), QString(), arguments[2]});
    if (!Installation::runsInstalled()) {
        std::cerr << "rate_as_account: the program folder is not an installed program's\n";
        return 1;
    }
    try {
        Query query;
        query.setConnStr(DbConnStr(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QString()));
        const QStringList batch = KioskSql::storeRatingUnlessRecent(query.engine());
        query.bind(QStringLiteral(":wkNum"), arguments[3]);
        query.bind(QStringLiteral(":jobNum"), QStringLiteral("001"));
        query.bind(QStringLiteral(":score"), 4);
        query.bind(QStringLiteral(":clientIp"), QStringLiteral("10.9.9.9"));
        query.bind(QStringLiteral(":memo"), QString());
        RatingSummary::executeRatingsBatch(query, batch);
        std::cout << (query.rowsAffected() > 0 ? "stored" : "refused") << std::endl;
    } catch (const AppError& error) {
        std::cerr << "rate_as_account: " << error.text().toStdString() << "\n";
        return 1;
    }
    return 0;
}
