// The statistics program's day and the kiosk's rating, from a process whose time zone may differ
// from the database server's (the test sets TZ): reads the database's settings from <Setup.ini>,
// stores a rating of <staff number> from 10.1.1.1 as the kiosk does, and writes
// "today <server's today> local <this process's date> ratings <of today for that member>
// trend <ratings in today's week of the weekly trend of today> counter <the counters' "today" of
// 10.1.1.1>".
//
//   report_today <Setup.ini> <staff number>

#include "ConnStr.h"
#include "Errors.h"
#include "IniFile.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportCounters.h"
#include "ReportFigures.h"
#include "Settings.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::cerr << "usage: report_today <Setup.ini> <staff number>\n";
        return 2;
    }
    try {
        StoredSettings settings;
        readStoredSettings(IniFile(arguments[1]), settings);
        const QString dbConnStr =
            DbConnStr(settings.serverIP, settings.loginUser, settings.loginPassword);
        Query query;
        query.setConnStr(dbConnStr);
        query.bind(QStringLiteral(":wkNum"), arguments[2]);
        query.bind(QStringLiteral(":jobNum"), QStringLiteral("001"));
        query.bind(QStringLiteral(":score"), 4);
        query.bind(QStringLiteral(":clientIp"), QStringLiteral("10.1.1.1"));
        query.bind(QStringLiteral(":memo"), QString());
        RatingSummary::executeRatingsBatch(query,
                                           KioskSql::storeRatingUnlessRecent(query.engine()));

        const QDate today = loadServerToday(query, dbConnStr);
        int ratings = 0;
        for (const StaffFigures& member :
             loadReportFigures(query, dbConnStr, {today, today, {}}).staff) {
            if (member.wkNum.compare(arguments[2], Qt::CaseInsensitive) == 0)
                ratings = member.ratings;
        }
        const TrendFigures trend =
            loadTrend(query, dbConnStr, {today, today, {}}, TrendStep::Week, arguments[2]);
        const int trendRatings = trend.points.isEmpty() ? 0 : trend.points.first().ratings;
        int counterToday = 0;
        for (const CounterFigures& counter : loadCounters(query, dbConnStr, {}, 3).counters) {
            if (counter.address == QStringLiteral("10.1.1.1"))
                counterToday = counter.today;
        }
        std::cout << "today " << today.toString(Qt::ISODate).toStdString() << " local "
                  << QDate::currentDate().toString(Qt::ISODate).toStdString() << " ratings "
                  << ratings << " trend " << trendRatings << " counter " << counterToday
                  << std::endl;
    } catch (const AppError& error) {
        std::cerr << "report_today: " << error.text().toStdString() << "\n";
        return 1;
    }
    return 0;
}
