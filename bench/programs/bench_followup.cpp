// The follow-up of low ratings at ten million ratings, one in a hundred of them low (scores 0 and
// 1), over three years; the low ratings older than a month are closed cases, as a hall that
// follows its cases up has them. Both engines, each commit durable: the embedded store as the
// programs open it, and a PostgreSQL server with its own settings (RATING_BENCH_PG_DURABLE).
//
// Marking a rating invalid: ours, FollowUp::setAside through the query object, which stores the
// mark, adjusts the summary of the ratings (the figures) and writes the trail's line in one
// transaction, each round another staff member's latest rating. Reference: a plain update of one
// row by its key in a transaction of its own, on a table of a thousand rows without triggers, on
// an open connection (libpq, SQLite's own library) to the same database. Goal: at most twice as
// long. Afterwards the summary must equal the grouping of the valid ratings of every staff member
// marked, and every mark must be there: the benchmark fails otherwise. For information beside it:
// the least any mark writes (the mark, the trail's line, a day and a month of the summary) as four
// plain writes in one transaction on the same connection, against the same reference.
//
// The open cases' list shown: ours, the statistics window's tab "差评跟进" (FollowUpPanel) over
// every date, its state filter set to 待处理, until the list is painted: the tables looked for, the
// settings read, the cases and their counts, the rows shown. Reference: the statement that selects
// the same rows, by the index of low ratings, on an open connection, every value read. Goal: at
// most 1.3 times as long. Both must list every open case, as counted directly.
// BENCH_FOLLOWUP_RATINGS sets another number of ratings, to check the benchmark quickly;
// BENCH_FOLLOWUP_ENGINE=embedded or postgresql measures one engine only.

#include "BareClient.h"
#include "BenchData.h"
#include "BenchRun.h"
#include "EngineSql.h"
#include "FollowUpActions.h"
#include "FollowUpCases.h"
#include "FollowUpPanel.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>

namespace {

const int Ratings = Bench::ratingsToLoad("BENCH_FOLLOWUP_RATINGS", 10000000);
constexpr int StaffCount = 2000;
constexpr int JobCount = 50;
constexpr int Days = 3 * 365;
constexpr int PlainRows = 1000;
const QString Manager = QStringLiteral("bench@office");

// The database: the ratings without their summary (as an earlier version's kiosks left them), the
// summary built at once, the low ratings older than 30 days closed, and the reference's table.
void prepare(const BenchData::Target& target) {
    const auto start = Bench::Clock::now();
    BenchData::fillAsEarlierVersion(target, Ratings, StaffCount, JobCount, Days,
                                    BenchData::ScoreSpread::OneInALow);
    Query query;
    query.setConnStr(target.dbConnStr());
    RatingSummary::build(query);
    const bool embedded = target.engine == EngineKind::Embedded;
    const QString monthAgo = embedded ? QStringLiteral("datetime('now', 'localtime', '-30 days')")
                                      : QStringLiteral("localtimestamp - interval '30 days'");
    BenchData::DirectConnection connection(target);
    connection.exec(QStringLiteral("insert into %1(sWkNum, sClIP, dtDateTime, state, note, "
                                   "account, changedAt) select sWkNum, sClIP, dtDateTime, '%2', "
                                   "'已回访', '%3', dtDateTime from Scores where iWkScore <= 1 "
                                   "and dtDateTime < %4")
                        .arg(FollowUp::CasesTable, FollowUp::ClosedState, Manager, monthAgo));
    connection.exec(QStringLiteral("create table BenchPlain(k integer primary key, "
                                   "note varchar(50) not null)"));
    connection.exec(embedded ? QStringLiteral("create table BenchLog(k integer primary key, "
                                              "note varchar(50) not null)")
                             : QStringLiteral("create table BenchLog(k bigserial primary key, "
                                              "note varchar(50) not null)"));
    connection.exec(
        embedded
            ? QStringLiteral("insert into BenchPlain with recursive n(i) as (select 1 union all "
                             "select i + 1 from n where i < %1) select i, 'row' from n")
                  .arg(PlainRows)
            : QStringLiteral("insert into BenchPlain select i, 'row' from generate_series(1, %1) "
                             "as i")
                  .arg(PlainRows));
    if (!embedded)
        connection.exec(QStringLiteral("vacuum analyze"));
    std::fprintf(stderr, "bench: %d ratings (%s) loaded, summed up and followed up in %.1f s\n",
                 Ratings, qPrintable(target.label), Bench::msSince(start) / 1000);
}

// The latest rating of every staff member, in an order that moves from member to member.
QList<FollowUp::RatingKey> ratingsToMark(const BenchData::Target& target, int count) {
    Query query;
    query.setConnStr(target.dbConnStr());
    QList<FollowUp::RatingKey> keys;
    for (int n = 0; n < count; ++n) {
        const QString wkNum = BenchData::staffNumber(n * 37 % StaffCount);
        query.setSql(QStringLiteral("select sWkNum, sClIP, %1 as ratedat from Scores "
                                    "where sWkNum = :wkNum order by dtDateTime desc limit 1")
                         .arg(EngineSql::timeText(target.engine, QStringLiteral("dtDateTime"))));
        query.bind(QStringLiteral(":wkNum"), wkNum);
        query.open();
        Bench::require(!query.eof(), QStringLiteral("no rating of %1").arg(wkNum));
        keys << FollowUp::RatingKey{query.fieldText(QStringLiteral("sWkNum")),
                                    query.fieldText(QStringLiteral("sClIP")),
                                    query.fieldText(QStringLiteral("ratedat"))};
        query.close();
    }
    return keys;
}

// The day rows of the summary of the staff members in `staff` that differ from the grouping of
// their valid ratings, either way; 0 when the summary is exact for them.
int differingDays(const BenchData::Target& target, const QStringList& staff) {
    using namespace RatingSummary;
    QStringList quoted;
    for (const QString& wkNum : staff)
        quoted << QLatin1Char('\'') + wkNum + QLatin1Char('\'');
    const QString members = quoted.join(QLatin1Char(','));
    const QString day = target.engine == EngineKind::Embedded
                            ? QStringLiteral("substr(dtDateTime, 1, 10)")
                            : QStringLiteral("cast(dtDateTime as date)");
    const QString summed =
        QStringLiteral("select %1, sWkNum, sWkJobNum, %2, %3 from %4 where sWkNum in (%5)")
            .arg(DayColumn, RatingsColumn, TotalColumn, DaysTable, members);
    const QString grouped = QStringLiteral("select %1, s.sWkNum, s.sWkJobNum, count(*), "
                                           "sum(s.iWkScore) from Scores as s where s.sWkNum in "
                                           "(%2) and %3 group by 1, 2, 3")
                                .arg(day, members, FollowUp::notSetAside(QStringLiteral("s")));
    return countOnScore(target,
                        QStringLiteral("select (select count(*) from (%1 except %2) as a) + "
                                       "(select count(*) from (%2 except %1) as b)")
                            .arg(summed, grouped));
}

// Updates one row of BenchPlain, another each time.
class PlainUpdate {
public:
    explicit PlainUpdate(const BenchData::Target& target) : client_(target) {}

    double next() {
        ++made_;
        const BareValues values{{QStringLiteral(":k"), QByteArray::number(made_ % PlainRows + 1)},
                                {QStringLiteral(":note"), "round " + QByteArray::number(made_)}};
        int changed = 0;
        const double ms = Bench::timeMs([&] { changed = client_.change(Update, values); });
        Bench::require(changed == 1,
                       QStringLiteral("the plain update changed %1 rows").arg(changed));
        return ms;
    }

private:
    inline static const QString Update =
        QStringLiteral("update BenchPlain set note = :note where k = :k");
    BareClient client_;
    int made_ = 0;
};

// The least a mark writes, bare: two rows added (the mark, the trail's line) and two changed
// (a day and a month of the summary), in one transaction.
class PlainWrites {
public:
    explicit PlainWrites(const BenchData::Target& target) : client_(target) {}

    double next() {
        ++made_;
        const BareValues values{
            {QStringLiteral(":row"), QByteArray::number(made_ % PlainRows + 1)},
            {QStringLiteral(":other"), QByteArray::number((made_ + PlainRows / 2) % PlainRows + 1)},
            {QStringLiteral(":note"), "round " + QByteArray::number(made_)}};
        int changed = 0;
        const double ms = Bench::timeMs([&] { changed = client_.changeAll(Writes, values); });
        Bench::require(changed == 4,
                       QStringLiteral("the four plain writes changed %1 rows").arg(changed));
        return ms;
    }

private:
    inline static const QStringList Writes{
        QStringLiteral("insert into BenchLog(note) values (:note)"),
        QStringLiteral("insert into BenchLog(note) values (:note)"),
        QStringLiteral("update BenchPlain set note = :note where k = :row"),
        QStringLiteral("update BenchPlain set note = :note where k = :other")};
    BareClient client_;
    int made_ = 0;
};

// What a mark cannot do with less, against the reference of the marking figure: the floor of
// that figure, for information.
void leastAMarkWrites(const BenchData::Target& target) {
    PlainWrites writes(target);
    PlainUpdate plain(target);
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(), [&] { return writes.next(); }, [&] { return plain.next(); });
    Bench::printInformation(
        QStringLiteral("four plain writes in one transaction, the least a mark writes (%1)")
            .arg(target.label),
        samples);
}

bool markingARating(const BenchData::Target& target) {
    const int rounds = Bench::warmups() + Bench::runs();
    const QList<FollowUp::RatingKey> keys = ratingsToMark(target, rounds);
    Query query;
    query.setConnStr(target.dbConnStr());
    PlainUpdate plain(target);
    int marked = 0;
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(),
        [&] {
            Bench::require(marked < keys.size(), QStringLiteral("more rounds than ratings"));
            const FollowUp::RatingKey& key = keys[marked++];
            FollowUp::Change change = FollowUp::Change::Unchanged;
            const double ms = Bench::timeMs([&] {
                change = FollowUp::setAside(query, key, QStringLiteral("误触或测试"), Manager);
            });
            Bench::require(change == FollowUp::Change::Done,
                           QStringLiteral("the rating of %1 was not set aside").arg(key.wkNum));
            return ms;
        },
        [&] { return plain.next(); });

    QStringList staff;
    for (int n = 0; n < marked; ++n)
        staff << keys[n].wkNum;
    Bench::require(countOnScore(target, QStringLiteral("select count(*) from %1 where setAside")
                                            .arg(FollowUp::MarksTable)) == marked,
                   QStringLiteral("not every mark is stored"));
    const int differing = differingDays(target, staff);
    Bench::require(differing == 0, QStringLiteral("%1 days of the summary differ from the valid "
                                                  "ratings")
                                       .arg(differing));
    return Bench::printRatio(
        QStringLiteral("marking a rating invalid, figures included (%1)").arg(target.label),
        samples, 2.0);
}

// The statement of the open cases with its values, as the tab runs it.
struct OpenCases {
    QString sql;
    BareValues values;
};

// The plain select of the open cases, with the columns the tab shows and reads: the low ratings
// that count by the index of low ratings, without a case taken up.
OpenCases openCasesStatement(EngineKind engine) {
    const QString sql =
        QStringLiteral("select s.sWkNum, s.sClIP, %1, s.dtDateTime, s.sWkJobNum, s.iWkScore, "
                       "substr(s.sMemo, 1, %2), coalesce(c.note, '') from Scores as s left join "
                       "%3 as c on %4 where s.iWkScore <= %8 and %5 and %6 and "
                       "coalesce(c.state, '%7') = :state order by s.dtDateTime")
            .arg(EngineSql::timeText(engine, QStringLiteral("s.dtDateTime")))
            .arg(CaseMemoLength)
            .arg(FollowUp::CasesTable,
                 FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("c")),
                 FollowUp::lowRatingsCondition(QStringLiteral("s")),
                 FollowUp::notSetAside(QStringLiteral("s")), FollowUp::OpenState)
            .arg(FollowUp::Settings().lowScore);
    return {sql, {{QStringLiteral(":state"), FollowUp::OpenState.toUtf8()}}};
}

bool openCasesShown(const BenchData::Target& target) {
    const int open = countOnScore(
        target, QStringLiteral("select count(*) from Scores as s where s.iWkScore <= 1 and not "
                               "exists (select 1 from %1 as c where %2)")
                    .arg(FollowUp::CasesTable,
                         FollowUp::sameRating(QStringLiteral("s"), QStringLiteral("c"))));
    Query query;
    FollowUpPanel panel(query);
    panel.resize(1200, 800);
    panel.show();
    BenchData::resetPeak();
    const qint64 before = BenchData::residentKb();
    const double loadMs =
        Bench::timeMs([&] { panel.load(target.dbConnStr(), {}, {}, {}, QDate::currentDate()); });
    std::fprintf(stderr,
                 "bench: the tab's first load over every date, its ratings worth a look "
                 "included: %.0f ms, peak memory +%.1f MB (%s)\n",
                 loadMs, double(BenchData::peakKb() - before) / 1024, qPrintable(target.label));
    auto* state = panel.findChild<QComboBox*>(QStringLiteral("caseStateFilter"));
    auto* list = panel.findChild<QWidget*>(QStringLiteral("caseList"));
    Bench::require(state && list, QStringLiteral("the follow-up tab has no state filter or list"));
    const int openIndex = state->findData(FollowUp::OpenState);

    const OpenCases statement = openCasesStatement(target.engine);
    BareClient bare(target);

    const Bench::Samples samples = Bench::interleave(
        Bench::runs(),
        [&] {
            const double ms = Bench::timeMs([&] {
                state->setCurrentIndex(openIndex);
                emit state->activated(openIndex);
                list->repaint();
            });
            Bench::require(panel.cases().size() == open,
                           QStringLiteral("the tab lists %1 open cases of %2")
                               .arg(panel.cases().size())
                               .arg(open));
            return ms;
        },
        [&] {
            int rows = 0;
            const double ms = Bench::timeMs(
                [&] { rows = int(bare.select(statement.sql, statement.values).rows.size()); });
            Bench::require(
                rows == open,
                QStringLiteral("the statement selects %1 open cases of %2").arg(rows).arg(open));
            return ms;
        });
    std::fprintf(stderr, "bench: %d open cases (%s)\n", open, qPrintable(target.label));
    return Bench::printRatio(QStringLiteral("open cases' list shown (%1)").arg(target.label),
                             samples, 1.3);
}

bool followUp(const BenchData::Target& target) {
    prepare(target);
    const bool listed = openCasesShown(target);
    const bool marked = markingARating(target);
    leastAMarkWrites(target);
    return marked && listed;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    const bool met =
        BenchData::onEachEngine("BENCH_FOLLOWUP_ENGINE", "RATING_BENCH_PG_DURABLE",
                                {QStringLiteral("open cases' list shown"),
                                 QStringLiteral("marking a rating invalid, figures included")},
                                followUp);
    return met ? 0 : 1;
}
