// Statement cost on PostgreSQL: one reload of the kiosk's job list through the query object, as
// GetJobList runs it (connection string and statement set, opened, every title read by name,
// closed), against a plain libpq program running the same select on a connection it keeps open
// (prepared once, rows read in binary, each title made a string). The pool behind the query object
// is what makes the two close: a new connection costs a server process each time. For
// information, the same against the select through Qt's driver on an open connection, which is
// slower than libpq and so a weak reference.

#include "BenchData.h"
#include "BenchRun.h"
#include "LibpqClient.h"
#include "Query.h"
#include "SharedSql.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>

namespace {

constexpr int JobCount = 50;
// sJobName in the rows of "select * from Jobs".
constexpr int TitleColumn = 1;

// The job list read whole: every job, each title as stored.
void requireWholeList(const QStringList& titles) {
    Bench::require(titles.size() == JobCount && titles.contains(BenchData::jobTitle(JobCount)),
                   QStringLiteral("the job list is not whole"));
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const QString figure = QStringLiteral("statement cost on PostgreSQL");
    const auto target = BenchData::postgresTarget();
    if (!target) {
        Bench::printSkipped(figure, QStringLiteral("no server (set RATING_TEST_PG)"));
        Bench::printSkipped(QStringLiteral("statement cost against Qt's driver"),
                            QStringLiteral("no server"));
        return 0;
    }
    BenchData::createFreshScore(*target);
    BenchData::addJobs(*target, JobCount);
    const QString connStr = target->dbConnStr();

    Query qrySql;
    const auto reloadThroughQuery = [&] {
        QStringList titles;
        const double ms = Bench::timeMs([&] {
            qrySql.close();
            qrySql.setConnStr(connStr);
            qrySql.setSql(SharedSql::jobList());
            qrySql.open();
            for (; !qrySql.eof(); qrySql.next())
                titles << qrySql.fieldText(QStringLiteral("sJobName"));
            qrySql.close();
        });
        requireWholeList(titles);
        return ms;
    };

    LibpqClient plain(*target);
    const QByteArray jobList = SharedSql::jobList().toUtf8();
    const Bench::Samples samples = Bench::interleave(Bench::runs(10), reloadThroughQuery, [&] {
        QStringList titles;
        const double ms = Bench::timeMs([&] {
            for (const QByteArray& title : plain.selectColumn(jobList, TitleColumn))
                titles << QString::fromUtf8(title);
        });
        requireWholeList(titles);
        return ms;
    });
    bool met = Bench::printRatio(figure, samples, 2.0);

    BenchData::DirectConnection open(*target);
    const Bench::Samples throughQt = Bench::interleave(Bench::runs(10), reloadThroughQuery, [&] {
        QStringList titles;
        const double ms = Bench::timeMs([&] {
            QSqlQuery query(open.db());
            query.setForwardOnly(true);
            query.exec(SharedSql::jobList());
            while (query.next())
                titles << query.value(TitleColumn).toString();
        });
        requireWholeList(titles);
        return ms;
    });
    met &= Bench::printInformation(QStringLiteral("statement cost against Qt's driver"), throughQt);
    return met ? 0 : 1;
}
