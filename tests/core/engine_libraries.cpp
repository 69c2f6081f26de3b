// For the test of what a program loads for its database: runs the kiosk's first statement (the
// job list) and its submission on the database score that the arguments lead to, as a program
// linked to the core library alone, and lists the database libraries mapped into the process
// before and after:
//   "at start <file>" and "after <file>" for every mapped libpq and SQLite library, then
//   "stored" or "refused".
//
//   engine_libraries <server address> <login> <password>

#include "ConnStr.h"
#include "Errors.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "SharedSql.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <iostream>

namespace {

void printDatabaseLibraries(const char* when) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QSet<QString> seen;
    for (QByteArray line; !(line = maps.readLine()).isEmpty();) {
        const qsizetype path = line.indexOf('/');
        if (path < 0)
            continue;
        const QString file = QFileInfo(QFile::decodeName(line.mid(path).trimmed())).fileName();
        if ((file.startsWith(u"libpq.") || file.startsWith(u"libsqlite3.")) &&
            !seen.contains(file)) {
            seen.insert(file);
            std::cout << when << ' ' << file.toStdString() << '\n';
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::cerr << "usage: engine_libraries <server address> <login> <password>\n";
        return 2;
    }
    printDatabaseLibraries("at start");
    try {
        Query query;
        query.setConnStr(DbConnStr(arguments[1], arguments[2], arguments[3]));
        query.setSql(SharedSql::jobList());
        query.open();
        if (query.eof())
            throw AppError(QStringLiteral("no jobs"));
        query.close();
        query.bind(QStringLiteral(":wkNum"), QStringLiteral("101"));
        query.bind(QStringLiteral(":jobNum"), QStringLiteral("001"));
        query.bind(QStringLiteral(":score"), 5);
        query.bind(QStringLiteral(":clientIp"), QStringLiteral("10.7.7.7"));
        query.bind(QStringLiteral(":memo"), QStringLiteral("好"));
        RatingSummary::executeRatingsBatch(query,
                                           KioskSql::storeRatingUnlessRecent(query.engine()));
        printDatabaseLibraries("after");
        std::cout << (query.rowsAffected() == 1 ? "stored" : "refused") << std::endl;
    } catch (const AppError& error) {
        std::cerr << "engine_libraries: " << error.text().toStdString() << "\n";
        return 1;
    }
    return 0;
}
