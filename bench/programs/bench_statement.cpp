// Statement cost on PostgreSQL: one reload of the kiosk's job list through the query object, as
// GetJobList runs it (connection string and statement set, opened, every title read by name,
// closed), against the same select on a connection that is already open. The pool behind the
// query object is what makes the two close: a new connection costs a server process each time.

#include "BenchData.h"
#include "BenchRun.h"
#include "Query.h"
#include "SharedSql.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QStringList>

namespace {

constexpr int JobCount = 50;

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const QString figure = QStringLiteral("statement cost on PostgreSQL");
    const auto target = BenchData::postgresTarget();
    if (!target) {
        Bench::printSkipped(figure, QStringLiteral("no server (set RATING_TEST_PG)"));
        return 0;
    }
    BenchData::createFreshScore(*target);
    BenchData::addJobs(*target, JobCount);
    const QString connStr = target->dbConnStr();

    Query qrySql;
    BenchData::DirectConnection open(*target);
    QStringList titles;

    const Bench::Samples samples = Bench::interleave(
        Bench::runs(10),
        [&] {
            titles.clear();
            const double ms = Bench::timeMs([&] {
                qrySql.close();
                qrySql.setConnStr(connStr);
                qrySql.setSql(SharedSql::jobList());
                qrySql.open();
                for (; !qrySql.eof(); qrySql.next())
                    titles << qrySql.fieldText(QStringLiteral("sJobName"));
                qrySql.close();
            });
            Bench::require(titles.size() == JobCount, QStringLiteral("the job list is not whole"));
            return ms;
        },
        [&] {
            titles.clear();
            const double ms = Bench::timeMs([&] {
                QSqlQuery query(open.db());
                query.setForwardOnly(true);
                query.exec(SharedSql::jobList());
                while (query.next())
                    titles << query.value(1).toString();
            });
            Bench::require(titles.size() == JobCount, QStringLiteral("the job list is not whole"));
            return ms;
        });
    return Bench::printRatio(figure, samples, 2.0) ? 0 : 1;
}
