// One counter for the benchmark of many counters at once: either a kiosk submitting ratings as
// Pemberlo does (the repeat check and the insert as one step, through the query object), or a
// plain client inserting the same rows on a connection of its own. It says "ready", then for each
// line "go ADDRESS" on its input rates its staff member from that address and answers "stored",
// "repeat" or "error TEXT"; it ends at the end of its input.
//   bench_counter kiosk|plain SETTINGS_FILE STAFF_NUMBER JOB_NUMBER

#include "BenchData.h"
#include "Errors.h"
#include "IniFile.h"
#include "KioskSql.h"
#include "Query.h"
#include "RatingSummary.h"
#include "Settings.h"
#include "SharedSql.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace {

const QString Memo = QStringLiteral("该同志是个好同志\r\n");
constexpr int Score = 4;

void bindRating(const std::function<void(const QString&, const QVariant&)>& bind,
                const QString& wkNum, const QString& jobNum, const QString& clientIp) {
    bind(QStringLiteral(":wkNum"), wkNum);
    bind(QStringLiteral(":jobNum"), jobNum);
    bind(QStringLiteral(":score"), Score);
    bind(QStringLiteral(":clientIp"), clientIp);
    bind(QStringLiteral(":memo"), Memo);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: bench_counter kiosk|plain SETTINGS_FILE STAFF JOB\n");
        return 2;
    }
    const bool kiosk = arguments[1] == QLatin1String("kiosk");
    const QString wkNum = arguments[3];
    const QString jobNum = arguments[4];
    StoredSettings settings;
    readStoredSettings(IniFile(arguments[2]), settings);
    const QString connStr =
        DbConnStr(settings.serverIP, settings.loginUser, settings.loginPassword);
    const ConnectionTarget where = parseConnStr(connStr);

    Query query;
    query.setConnStr(connStr);
    std::unique_ptr<BenchData::DirectConnection> direct;
    std::unique_ptr<QSqlQuery> insert;
    if (!kiosk) {
        BenchData::Target target;
        target.engine = where.engine;
        target.serverIP = settings.serverIP;
        target.user = settings.loginUser;
        target.password = settings.loginPassword;
        direct = std::make_unique<BenchData::DirectConnection>(target);
        insert = std::make_unique<QSqlQuery>(direct->db());
        if (!insert->prepare(QStringLiteral("insert into Scores(sWkNum,sWkJobNum,iWkScore,sClIP,"
                                            "sMemo,dtDateTime) values(:wkNum,:jobNum,:score,"
                                            ":clientIp,:memo,%1)")
                                 .arg(SharedSql::serverNow(where.engine)))) {
            std::fprintf(stderr, "bench_counter: %s\n", qPrintable(insert->lastError().text()));
            return 1;
        }
    }

    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        const QString clientIp = QString::fromStdString(line).section(u' ', 1);
        QString answer;
        if (kiosk) {
            try {
                bindRating(
                    [&](const QString& name, const QVariant& value) { query.bind(name, value); },
                    wkNum, jobNum, clientIp);
                RatingSummary::executeRatingsBatch(query,
                                                   KioskSql::storeRatingUnlessRecent(where.engine));
                answer =
                    query.rowsAffected() == 1 ? QStringLiteral("stored") : QStringLiteral("repeat");
            } catch (const DatabaseError& error) {
                answer = QStringLiteral("error ") + error.text();
            }
        } else {
            bindRating(
                [&](const QString& name, const QVariant& value) { insert->bindValue(name, value); },
                wkNum, jobNum, clientIp);
            answer = insert->exec() ? QStringLiteral("stored")
                                    : QStringLiteral("error ") + insert->lastError().text();
        }
        std::cout << answer.simplified().toStdString() << std::endl;
    }
    return 0;
}
