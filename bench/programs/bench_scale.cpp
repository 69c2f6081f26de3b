// The database at scale, on the embedded store and on PostgreSQL.
//
// Report at scale: the statistics program's staff table over 1,000,000 ratings of 500 staff
// members (a reload of the Report window, figures loaded and shown), against the same grouping
// statement run directly on an open connection.
//
// Repeat check at scale: a rating submission in the kiosk (the press of the submit button: the
// repeat check and the insert) with 1,000,000 ratings in Scores, against the same with Scores
// empty. Each side has its own database (on PostgreSQL its own server, RATING_BENCH_PG2), and each
// round rates another staff member, so that every press checks and stores.

#include "BenchData.h"
#include "BenchRun.h"
#include "Fonts.h"
#include "LocalIp.h"
#include "Query.h"
#include "RatingSummary.h"
#include "ReportSql.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

constexpr int RatingCount = 1000000;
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

bool reportAtScale(const PreparedScore& big) {
    ReportWindow window(big.settings);
    window.show();
    QCoreApplication::processEvents();
    BenchData::DirectConnection open(big.target);
    const QString grouping = ReportSql::ratingGroups(big.target.engine, {});

    const Bench::Samples samples = Bench::interleave(
        Bench::runs(),
        [&] {
            const double ms = Bench::timeMs([&] {
                window.reload();
                QCoreApplication::processEvents();
            });
            Bench::require(window.figures().totalRatings == RatingCount &&
                               window.figures().staff.size() == StaffCount,
                           QStringLiteral("the Report window does not show every rating"));
            return ms;
        },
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
    return Bench::printRatio(QStringLiteral("report at scale (%1)").arg(big.target.label), samples,
                             1.3);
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
    return Bench::printRatio(QStringLiteral("repeat check at scale (%1)").arg(big.target.label),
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
        Bench::printSkipped(QStringLiteral("repeat check at scale (%1)").arg(target.label),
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
