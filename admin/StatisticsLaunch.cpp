#include "Unit1.h"
#include "ui_Unit1.h"

#include "ConnStr.h"
#include "Database.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "ProgramLauncher.h"
#include "Query.h"
#include "RatingSummary.h"

namespace Zandrel {

// The statistics check (Button25Click): tells the operator in which state the database score is
// on the server and, when it is complete, starts the statistics program.

namespace {

const QString ReportProgram = QStringLiteral("Report");
const QString ReportArgument = QStringLiteral("/sys");

const QString NoDatabaseText = QStringLiteral("服务器上还没有评分数据库，请先建立数据库并初始化！");
const QString NoTablesText =
    QStringLiteral("评分数据库存在，但是相关的表不存在，请初始化数据库！\r\n\r\n"
                   "同时数据库中所有数据将丢失！\r\n\r\n"
                   "如果初始化失败则请删除数据库再重建和初始化数据库！");
const QString CompleteText = QStringLiteral(
    "数据库信息完整，如果在使用查询的过程当中出现报错，请删除数据库并重建及初始化以便于使用！"
    "\r\n\r\n点击“确定”运行统计程序！");
const QString IncompleteText =
    QStringLiteral("评分数据库存在，但相关的表不全，请删除数据库再重建及初始化以便于使用！");

constexpr int RatingTableCount = 3; // Jobs, Scores, WkInfo

} // namespace

void TForm1::connectStatisticsLaunch() {
    connect(ui->Button25, &QPushButton::clicked, this, guarded(this, &TForm1::Button25Click));
}

// Reads only the catalogue, in the server form, with the connection values as they stand (from
// Setup.ini, or from the last connect attempt). Catches nothing: an unreachable server or a
// refused login ends in the default error box, and nothing is started.
void TForm1::Button25Click() {
    ConnStr = ServerConnStr(ServerIP, LoginUser, LoginPassword);
    qrySql.setConnStr(ConnStr);

    if (!Database::probeScore(qrySql)) {
        Dialogs::current().message(MessageIcon::Error, QStringLiteral("错误"), NoDatabaseText);
        qrySql.close();
        return;
    }

    qrySql.close();
    qrySql.setConnStr(ConnStr);
    const int tables = Database::countRatingTables(qrySql);

    if (tables == 0) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("运行错误"), NoTablesText);
        qrySql.close();
        return;
    }
    if (tables != RatingTableCount) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("错误提示"),
                                   IncompleteText);
        qrySql.close();
        return;
    }

    Dialogs::current().message(MessageIcon::Information, QStringLiteral("提示信息"), CompleteText);
    qrySql.close();
    repairRatingSummary();
    // Not waited for and not examined: a statistics program that is missing or does not start
    // leaves nothing to report.
    ProgramLauncher::current().startDetached(ReportProgram, {ReportArgument});
}

// A summary of the ratings that lost a part (a table dropped with a query tool, a partial restore)
// is taken out and its build started afresh, in a moment; the statistics program builds the rest
// beside the kiosks and says so. Where that cannot be done (the login may not), the statistics
// program finds the summary damaged and says so itself.
void TForm1::repairRatingSummary() const {
    try {
        Query summary;
        summary.setConnStr(DbConnStr(ServerIP, LoginUser, LoginPassword));
        if (RatingSummary::state(summary) == RatingSummary::State::Damaged) {
            RatingSummary::remove(summary);
            RatingSummary::startBuild(summary);
        }
    } catch (const DatabaseError&) {
    }
}

} // namespace Zandrel
