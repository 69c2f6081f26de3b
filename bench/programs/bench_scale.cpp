// The database at scale, on the embedded store and on PostgreSQL.
//
// Report at scale: the statistics program's window reloaded over 1,000,000 ratings of 500 staff
// members (every statement of the reload run, the figures shown in the tables and charts, the
// comments of the member selected listed), against the very statements of the reload, taken from
// the statistics program's statements (ReportSql), run by a bare client of the engine's own
// library (sqlite3, libpq) on a connection it keeps open: each statement prepared once, every value
// of every row read. On the embedded store a trace of SQLite's checks that the window's reload runs
// these statements and, besides them, only the looks into the catalogue for the summary and for
// the ratings set aside. For
// information, the same reload against the grouping of every rating run directly, as the
// statistics program read its figures before the database kept a summary of them.
//
// Repeat check at scale: a rating submission in the kiosk (the press of the submit button: the
// repeat check and the insert) with 1,000,000 ratings in Scores, against the same with Scores
// empty. Each side has its own database (on PostgreSQL its own server, RATING_BENCH_PG2), and each
// round rates another staff member, so that every press checks and stores.

#include "BareClient.h"
#include "BareRows.h"
#include "BenchData.h"
#include "BenchRun.h"
#include "Fonts.h"
#include "LocalIp.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportFigures.h"
#include "ReportSql.h"
#include "ReportTables.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

// BENCH_SCALE_RATINGS sets another number, to check the benchmark or look into it quickly on
// little data; the figures' names say how many when it is not a million.
const int RatingCount = Bench::ratingsToLoad("BENCH_SCALE_RATINGS", 1000000);

// What a figure's name says in brackets: the engine, and the number of ratings when it is not a
// million.
QString labelOf(const BenchData::Target& target) {
    return RatingCount == 1000000
               ? target.label
               : QStringLiteral("%1, %2 ratings").arg(target.label).arg(RatingCount);
}
constexpr int StaffCount = 500;
constexpr int JobCount = 50;
const QString Thanks = QStringLiteral("感谢您对我们工作人员的评价！");

struct PreparedScore {
    BenchData::Target target;
    QString settings; // a Setup.ini leading to it
};

// A database with its summary of the ratings; the ratings are loaded without it and summed up
// afterwards in one go (nobody rates meanwhile), which is far quicker than passing a million
// ratings through the triggers one by one.
PreparedScore prepare(const BenchData::Target& target, const QString& settings, int ratings) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, StaffCount, JobCount);
    if (ratings > 0) {
        removeRatingSummary(target);
        BenchData::addRatings(target, ratings, StaffCount, JobCount, GetLocalIP());
        Query query;
        query.setConnStr(target.dbConnStr());
        RatingSummary::build(query);
    }
    BenchData::writeSetupIni(settings, target);
    return {target, settings};
}

// --- Report at scale ----------------------------------------------------------------------------

// A statement with the values bound to its placeholders.
struct BoundStatement {
    QString sql;
    BareValues values;
};

// The statements a reload of the window runs over all dates, in the order it runs them (reading
// the figures, then the comments of the member selected, each with the reason it was set aside),
// but the looks into the catalogue, which a client that knows the database has the summary and
// keeps ratings set aside can leave out.
QList<BoundStatement> reloadStatements(EngineKind engine, const QString& selectedMember) {
    ReportSql::SummaryParts allDates;
    allDates.months = true;
    ReportSql::Conditions ofMember;
    ofMember.staff = true;
    ofMember.setAsideKnown = true;
    return {{ReportSql::jobTitles(), {}},
            {ReportSql::staffMembers(), {}},
            {ReportSql::summedRatingGroups(engine, allDates), {}},
            {ReportSql::comments(engine, ofMember, CommentLimit, MemoLength + 1),
             {{QStringLiteral(":wkNum"), selectedMember.toUtf8()}}}};
}

// The statements that the embedded store's connections of this thread (the pool's, outside the
// benchmark's own clients) prepare and run while it lives, as SQLite reports them; the statements
// of triggers are not counted.
class EmbeddedStatementTrace {
public:
    EmbeddedStatementTrace() {
        for (const QString& name : QSqlDatabase::connectionNames()) {
            const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
            if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
                continue;
            sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
            sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &EmbeddedStatementTrace::record, this);
            connections_ << connection;
        }
        Bench::require(!connections_.isEmpty(),
                       QStringLiteral("no connection of the pool to trace"));
    }
    ~EmbeddedStatementTrace() {
        for (sqlite3* connection : std::as_const(connections_))
            sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    }
    EmbeddedStatementTrace(const EmbeddedStatementTrace&) = delete;
    EmbeddedStatementTrace& operator=(const EmbeddedStatementTrace&) = delete;

    const QStringList& statements() const { return statements_; }

private:
    static int record(unsigned, void* trace, void*, void* text) {
        const QString sql = QString::fromUtf8(static_cast<const char*>(text));
        if (!sql.startsWith(QLatin1String("--")))
            static_cast<EmbeddedStatementTrace*>(trace)->statements_ << sql;
        return 0;
    }

    QList<sqlite3*> connections_;
    QStringList statements_;
};

// The window's reload on the embedded store runs the reference's statements, in their order, and
// nothing else but its two looks into the catalogue (is the summary complete, are ratings set
// aside): otherwise the reference would leave out work the window does, or do work the window
// does not.
void requireSameStatements(ReportWindow& window, const QList<BoundStatement>& reference) {
    EmbeddedStatementTrace trace;
    window.reload();
    QCoreApplication::processEvents();
    QStringList ran = trace.statements();
    const qsizetype catalogueLooks = ran.removeIf(
        [](const QString& sql) { return sql.contains(QLatin1String("sqlite_master")); });
    QStringList expected;
    for (const BoundStatement& statement : reference)
        expected << statement.sql;
    if (ran != expected || catalogueLooks != 2)
        Bench::fail(
            QStringLiteral("the window's reload ran other statements than the "
                           "reference:\n%1\nwith %2 looks into the catalogue; the reference "
                           "runs:\n%3")
                .arg(ran.join(u'\n'))
                .arg(catalogueLooks)
                .arg(expected.join(u'\n')));
}

// The staff number of the member selected in the window's staff table.
QString selectedMember(const ReportWindow& window) {
    const auto* table = window.findChild<QTableView*>(QStringLiteral("staffTable"));
    return table->currentIndex().siblingAtColumn(StaffColumn::Number).data().toString();
}

int listedComments(const ReportWindow& window) {
    return window.findChild<QTreeWidget*>(QStringLiteral("commentList"))->topLevelItemCount();
}

// The window reloaded, every rating shown and the selected member's comments listed.
double reloadWindow(ReportWindow& window) {
    const double ms = Bench::timeMs([&] {
        window.reload();
        QCoreApplication::processEvents();
    });
    Bench::require(window.figures().totalRatings == RatingCount &&
                       window.figures().staff.size() == StaffCount && listedComments(window) > 0,
                   QStringLiteral("the Report window shows %1 ratings of %2 staff members and %3 "
                                  "comments")
                       .arg(window.figures().totalRatings)
                       .arg(window.figures().staff.size())
                       .arg(listedComments(window)));
    return ms;
}

bool reportAtScale(const PreparedScore& big) {
    ReportWindow window(big.settings);
    window.show();
    QCoreApplication::processEvents();
    reloadWindow(window);
    const QString member = selectedMember(window);
    const int comments = listedComments(window);
    const QList<BoundStatement> statements = reloadStatements(big.target.engine, member);
    if (big.target.engine == EngineKind::Embedded)
        requireSameStatements(window, statements);

    BareClient bare(big.target);
    const auto bareReload = [&] {
        QList<BareRows> results;
        const double ms = Bench::timeMs([&] {
            for (const BoundStatement& statement : statements)
                results << bare.select(statement.sql, statement.values);
        });
        // Jobs, staff, the figures of every member and the same comments as the window's.
        Bench::require(results[0].rows.size() == JobCount && results[1].rows.size() == StaffCount &&
                           results[2].rows.size() == StaffCount &&
                           results[2].sum("ratings") == RatingCount &&
                           results[3].rows.size() == comments,
                       QStringLiteral("the bare statements did not read what the window shows"));
        return ms;
    };
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(), [&] { return reloadWindow(window); }, bareReload);
    bool met = Bench::printRatio(QStringLiteral("report at scale (%1)").arg(labelOf(big.target)),
                                 samples, 1.3);

    // Where the window's time goes: the same reads through the statistics program's own functions
    // (the query object and the figures made of its rows), without showing them.
    Query query;
    const QString connStr = big.target.dbConnStr();
    const Bench::Samples read = Bench::interleave(
        Bench::runs(),
        [&] {
            int ratings = 0;
            qsizetype listed = 0;
            const double ms = Bench::timeMs([&] {
                ratings = loadReportFigures(query, connStr, {}).totalRatings;
                listed = loadComments(query, connStr, member, {}).size();
            });
            Bench::require(ratings == RatingCount && listed == comments,
                           QStringLiteral("the figures read are not the window's"));
            return ms;
        },
        bareReload);
    met &= Bench::printInformation(
        QStringLiteral("report at scale, figures read only (%1)").arg(labelOf(big.target)), read);

    // The grouping of every rating, as the figures were read before the summary.
    BenchData::DirectConnection open(big.target);
    const QString grouping = ReportSql::ratingGroups(big.target.engine, {});
    const Bench::Samples grouped = Bench::interleave(
        Bench::runs(), [&] { return reloadWindow(window); },
        [&] {
            int groups = 0;
            const double ms = Bench::timeMs([&] {
                QSqlQuery query(open.db());
                query.setForwardOnly(true);
                query.exec(grouping);
                const int columns = query.record().count();
                while (query.next()) {
                    for (int column = 0; column < columns; ++column)
                        query.value(column);
                    ++groups;
                }
            });
            Bench::require(groups == StaffCount, QStringLiteral("the grouping lost staff"));
            return ms;
        });
    met &= Bench::printInformation(
        QStringLiteral("report at scale, every rating grouped (%1)").arg(labelOf(big.target)),
        grouped);
    return met;
}

// --- Repeat check at scale ----------------------------------------------------------------------

// A kiosk on one database, driven as a customer drives it.
class Kiosk {
public:
    explicit Kiosk(const QString& settings) : window_(settings) {
        jobs_ = window_.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        staff_ = window_.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        scores_ = window_.findChild<QComboBox*>(QStringLiteral("ComboBox3"));
        submit_ = window_.findChild<QPushButton*>(QStringLiteral("Button1"));
        Bench::require(jobs_ && staff_ && scores_ && submit_ && jobs_->count() == JobCount,
                       QStringLiteral("the kiosk did not start with its job list"));
    }

    // Chooses the staff member's job, the member and a score (not timed), then times the press.
    double rate(int staffIndex, ScriptedDialogs& dialogs) {
        choose(jobs_, BenchData::jobTitle(BenchData::jobOfStaff(staffIndex, JobCount)));
        choose(staff_, BenchData::staffNumber(staffIndex));
        scores_->setCurrentIndex(3);
        dialogs.clear();
        const double ms = Bench::timeMs([&] { submit_->click(); });
        Bench::require(dialogs.lastBox().text == Thanks && dialogs.endProgramCalls() == 1,
                       QStringLiteral("the kiosk did not store the rating: ") +
                           dialogs.lastBox().text);
        return ms;
    }

private:
    // As the customer picks an entry: the list's own change event runs.
    static void choose(QComboBox* list, const QString& entry) {
        const int index = list->findText(entry);
        Bench::require(index >= 0, QStringLiteral("no entry ") + entry);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    Pemberlo::TForm1 window_;
    QComboBox* jobs_ = nullptr;
    QComboBox* staff_ = nullptr;
    QComboBox* scores_ = nullptr;
    QPushButton* submit_ = nullptr;
};

bool repeatCheckAtScale(const PreparedScore& big, const PreparedScore& empty,
                        ScriptedDialogs& dialogs) {
    Bench::require(Bench::runs() + Bench::warmups() <= StaffCount,
                   QStringLiteral("more rounds than staff members to rate"));
    Kiosk ours(big.settings);
    Kiosk reference(empty.settings);
    int oursNext = 0;
    int referenceNext = 0;
    const Bench::Samples samples = Bench::interleave(
        Bench::runs(), [&] { return ours.rate(oursNext++, dialogs); },
        [&] { return reference.rate(referenceNext++, dialogs); });
    return Bench::printRatio(QStringLiteral("repeat check at scale (%1)").arg(labelOf(big.target)),
                             samples, 1.5);
}

bool runEngine(const BenchData::Target& target, const std::optional<BenchData::Target>& second,
               const QTemporaryDir& folder, ScriptedDialogs& dialogs) {
    const QString name = target.engine == EngineKind::Embedded ? QStringLiteral("embedded")
                                                               : QStringLiteral("postgres");
    const PreparedScore big =
        prepare(target, folder.filePath(name + QStringLiteral("-big.ini")), RatingCount);
    bool met = reportAtScale(big);
    if (!second) {
        Bench::printSkipped(QStringLiteral("repeat check at scale (%1)").arg(labelOf(target)),
                            QStringLiteral("no second server (set RATING_BENCH_PG2)"));
        return met;
    }
    const PreparedScore empty =
        prepare(*second, folder.filePath(name + QStringLiteral("-empty.ini")), 0);
    met &= repeatCheckAtScale(big, empty, dialogs);
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    installFontSubstitutions();
    ScriptedDialogs dialogs;
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));

    const QString bigStore = folder.filePath(QStringLiteral("big"));
    const QString emptyStore = folder.filePath(QStringLiteral("empty"));
    QDir().mkpath(bigStore);
    QDir().mkpath(emptyStore);
    bool met = runEngine(BenchData::embeddedTarget(bigStore), BenchData::embeddedTarget(emptyStore),
                         folder, dialogs);

    if (const auto postgres = BenchData::postgresTarget()) {
        met &= runEngine(*postgres, BenchData::postgresTarget("RATING_BENCH_PG2"), folder, dialogs);
    } else {
        Bench::printSkipped(QStringLiteral("report at scale (PostgreSQL)"),
                            QStringLiteral("no server (set RATING_TEST_PG)"));
        Bench::printSkipped(QStringLiteral("repeat check at scale (PostgreSQL)"),
                            QStringLiteral("no server (set RATING_TEST_PG)"));
    }
    return met ? 0 : 1;
}
