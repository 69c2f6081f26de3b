// The kiosk's submission on a durable PostgreSQL server: PostgreSQL's own settings, so that each
// commit waits until its log is on the disk (the other PostgreSQL figures run on servers with
// fsync, synchronous commit and full-page writes off, which a real server never has).
//
// Ours: the repeat check and the insert as one step, as the kiosk runs it (the query object, its
// pooled connection, the kiosk's statements). Reference: a plain libpq program on a connection
// it keeps open, sending the very same statements as one transaction in one exchange (a
// pipeline of prepared statements). Both rate the same staff member, each time from a new
// address, so that every submission stores; the rows are counted afterwards.
//
// For information: the same submission of ours on the durable server against the server without
// durability, which shows what the durability of a commit costs.

#include "BenchData.h"
#include "BenchRun.h"
#include "KioskSql.h"
#include "LibpqClient.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QCoreApplication>

namespace {

constexpr int JobCount = 5;
constexpr int StaffCount = 5;
const QString Memo = QStringLiteral("该同志是个好同志\r\n");
constexpr int Score = 4;

// One side's submissions: each from an address of its own, under `prefix`.
class Submissions {
public:
    explicit Submissions(QString prefix) : prefix_(std::move(prefix)) {}

    QString nextAddress() {
        ++made_;
        return QStringLiteral("%1.%2.%3").arg(prefix_).arg(made_ / 250).arg(made_ % 250);
    }
    int made() const { return made_; }
    const QString& prefix() const { return prefix_; }

private:
    QString prefix_;
    int made_ = 0;
};

// The kiosk's submission through the query object; fails the benchmark unless it stored.
double submitAsKiosk(Query& query, Submissions& side) {
    const QString address = side.nextAddress();
    const QString staff = BenchData::staffNumber(0);
    bool stored = false;
    const double ms = Bench::timeMs([&] {
        query.bind(QStringLiteral(":wkNum"), staff);
        query.bind(QStringLiteral(":jobNum"),
                   BenchData::jobNumber(BenchData::jobOfStaff(0, JobCount)));
        query.bind(QStringLiteral(":score"), Score);
        query.bind(QStringLiteral(":clientIp"), address);
        query.bind(QStringLiteral(":memo"), Memo);
        RatingSummary::executeRatingsBatch(
            query, KioskSql::storeRatingUnlessRecent(EngineKind::PostgreSql));
        stored = query.rowsAffected() == 1;
    });
    Bench::require(stored, QStringLiteral("the kiosk's rating was not stored"));
    return ms;
}

double submitWithLibpq(LibpqClient& client, Submissions& side) {
    const LibpqClient::Values values{
        {QStringLiteral(":wkNum"), BenchData::staffNumber(0).toUtf8()},
        {QStringLiteral(":jobNum"),
         BenchData::jobNumber(BenchData::jobOfStaff(0, JobCount)).toUtf8()},
        {QStringLiteral(":score"), QByteArray::number(Score)},
        {QStringLiteral(":clientIp"), side.nextAddress().toUtf8()},
        {QStringLiteral(":memo"), Memo.toUtf8()},
    };
    const QStringList statements = KioskSql::storeRatingUnlessRecent(EngineKind::PostgreSql);
    int affected = 0;
    const double ms = Bench::timeMs([&] { affected = client.runTransaction(statements, values); });
    // The time limits' and the lock's selects change no row; the insert one.
    Bench::require(affected == 1, QStringLiteral("the plain client's rating was not stored"));
    return ms;
}

// Every submission of every side stored exactly once.
void requireStored(const BenchData::Target& target, const QList<const Submissions*>& sides) {
    for (const Submissions* side : sides) {
        // A prefix of the address, compared as text: LIKE takes no case-insensitive collation.
        const QString prefix = side->prefix() + u'.';
        const int stored = countOnScore(
            target,
            QStringLiteral("select count(*) from Scores where substr(sClIP, 1, %1) = :prefix")
                .arg(prefix.size()),
            {{QStringLiteral(":prefix"), prefix}});
        Bench::require(stored == side->made(), QStringLiteral("%1 ratings stored of %2 (%3)")
                                                   .arg(stored)
                                                   .arg(side->made())
                                                   .arg(side->prefix()));
    }
}

void prepare(const BenchData::Target& target) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, StaffCount, JobCount);
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const auto durable = BenchData::postgresTarget("RATING_BENCH_PG_DURABLE");
    const auto fast = BenchData::postgresTarget();
    if (!durable || !fast) {
        Bench::printSkipped(QStringLiteral("kiosk submission, durable server (PostgreSQL)"),
                            QStringLiteral("no servers (set RATING_BENCH_PG_DURABLE and "
                                           "RATING_TEST_PG)"));
        Bench::printSkipped(QStringLiteral("the same, durable against fsync off (PostgreSQL)"),
                            QStringLiteral("no servers"));
        return 0;
    }
    prepare(*durable);
    prepare(*fast);

    Query oursOnDurable;
    oursOnDurable.setConnStr(durable->dbConnStr());
    LibpqClient plain(*durable);
    Submissions kiosk(QStringLiteral("10.4")), libpq(QStringLiteral("10.5"));
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(2), [&] { return submitAsKiosk(oursOnDurable, kiosk); },
        [&] { return submitWithLibpq(plain, libpq); });
    requireStored(*durable, {&kiosk, &libpq});
    bool met = Bench::printRatio(QStringLiteral("kiosk submission, durable server (PostgreSQL)"),
                                 samples, 1.3);

    Query oursOnFast;
    oursOnFast.setConnStr(fast->dbConnStr());
    Submissions onDurable(QStringLiteral("10.6")), onFast(QStringLiteral("10.7"));
    const Bench::Samples durability = Bench::interleave(
        Bench::runs(2), [&] { return submitAsKiosk(oursOnDurable, onDurable); },
        [&] { return submitAsKiosk(oursOnFast, onFast); });
    requireStored(*durable, {&onDurable});
    requireStored(*fast, {&onFast});
    met &= Bench::printInformation(
        QStringLiteral("the same, durable against fsync off (PostgreSQL)"), durability);
    return met ? 0 : 1;
}
