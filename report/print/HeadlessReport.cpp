/*
 * Carries out one report request from the command line and writes the result to a file, without a
 * window. Arguments are parsed before Qt is set up, so help and a bad command line end early;
 * after that the target path is checked, the settings are read, the report is built in memory and
 * the file is written last. One ReportMaker serves one request: it looks up the job first, because
 * the filter of the later loads needs it, and notes on the way whether figures had to be counted
 * without the summary. Failures travel up as AppError and become one line on standard error and an
 * exit status.
 */
#include "HeadlessReport.h"

#include "CsvExport.h"
#include "Errors.h"
#include "FollowUpCases.h"
#include "IniFile.h"
#include "Query.h"
#include "ReportCounters.h"
#include "ReportNotice.h"
#include "ReportPrint.h"
#include "ReportSettings.h"
#include "ReportTables.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <vector>

namespace {

// Said on standard error when the summary of the ratings is not complete: the report is exact, and
// the window builds the summary.
const QString WithoutSummaryNote =
    QStringLiteral("评分汇总不完整，本次统计直接从评分记录计算，数字相同，只是慢一些；"
                   "打开统计程序的窗口即可在后台重建评分汇总");

// Qt's own warnings (no runtime folder, fonts) are no concern of a report that was made; a
// failure is told in the one line of its own.
void dropQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Whatever is not fatal is dropped, critical messages included, so a qCritical() leaves no
    // trace in this mode.
    if (type == QtFatalMsg)
        qt_message_output(type, context, message); // aborts
}

// Adds no line break, so callers supply their own. The text is converted to the local encoding and
// flushed at once, so that it is out even when the stream is redirected to a file.
void printLine(FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString oneLine(const QString& text) {
    return text.simplified();
}

// Why the figures could not be read, in one line.
[[noreturn]] void failLoading(Query& query, const ReportSettings& settings,
                              const DatabaseError& error) {
    // Asks again after the failure, to tell an unreachable server and a missing database from
    // other errors.
    const LoadFailureReason reason = diagnoseLoadFailure(query, settings);
    switch (reason.failure) {
    case LoadFailure::ServerUnreachable:
        // Both texts go into one arg() call, so a “%2” inside the server name is not taken for a
        // placeholder.
        throw AppError(QStringLiteral("无法连接数据库服务器“%1”：%2")
                           .arg(settings.stored.serverIP, oneLine(reason.serverText)));
    case LoadFailure::NoDatabase:
        throw AppError(
            QStringLiteral("服务器“%1”上还没有评分数据库，请先在管理程序中建立数据库并初始化")
                .arg(settings.stored.serverIP));
    // The server was reached and the database is there, so the error that stopped the load is the
    // one to tell.
    default:
        throw AppError(
            QStringLiteral("评分数据库存在，但无法读取评分数据：%1").arg(oneLine(error.text())));
    }
}

ReportSettings readSettings(const SettingsLocation& location) {
    ReportSettings settings;
    try {
        readReportSettings(IniFile(location.path), settings);
    } catch (const SettingsReadError& error) {
        // Names the file and the reason already.
        throw AppError(oneLine(error.text()));
    } catch (const AppError& error) {
        // Adds the path, which other errors need not mention.
        throw AppError(QStringLiteral("设置文件“%1”无法读取：%2")
                           .arg(QDir::toNativeSeparators(location.path), oneLine(error.text())));
    }
    return settings;
}

// The work of one request on the database, with what it found on the way.
class ReportMaker {
public:
    ReportMaker(const ReportRequest& request, const ReportSettings& settings)
        : request_(request), settings_(settings), dbConnStr_(settings.dbConnStr()) {}

    MadeReport make() {
        try {
            // Must come before bytes(): filter() takes the job number from job_, and without it
            // the report would cover every job.
            resolveJob();
            MadeReport made;
            made.bytes = bytes();
            // Read after bytes(), because the loads made there set the flag.
            made.withoutSummary = withoutSummary_;
            return made;
        } catch (const DatabaseError& error) {
            // Only database errors are diagnosed. An AppError thrown on the way, such as the one
            // for an unknown staff number, already has its text. failLoading never returns, so no
            // value is needed here.
            failLoading(query_, settings_, error);
        }
    }

private:
    // When no job was requested, job_ stays as constructed and its empty number is passed on.
    ReportFilter filter() const { return request_.filter(job_.jobNum); }

    QByteArray bytes() {
        switch (request_.output) {
        case ReportOutput::Pdf:
            return pdf();
        case ReportOutput::Notice:
            return noticePdf(notice(), QDateTime::currentDateTime());
        case ReportOutput::Cases:
            return tableCsv(casesTable());
        // Stands for the CSV tables. Help does not get this far, as runReportCommandLine answers
        // it before a report is made.
        default:
            return tableCsv(csvTable());
        }
    }

    // Each load notes whether it read the summary.
    ReportFigures figures() {
        ReportFigures loaded = loadReportFigures(query_, dbConnStr_, filter());
        // Once set, the flag stays set: one load without the summary is enough for the note, even
        // if later loads read it.
        withoutSummary_ = withoutSummary_ || !loaded.fromSummary;
        return loaded;
    }

    QList<NoticeMonth> notice() {
        const QList<NoticeMonth> months = loadNotice(query_, dbConnStr_, filter());
        // Months are loaded with a flag each, and a single one without the summary counts for the
        // whole notice.
        for (const NoticeMonth& month : months)
            withoutSummary_ = withoutSummary_ || !month.fromSummary;
        return months;
    }

    void resolveJob() {
        if (!request_.job.isEmpty())
            job_ = findJob(loadJobTitles(query_, dbConnStr_), request_.job);
    }

    QString jobText() const {
        return job_.jobNum.isEmpty() ? QString() : jobDescription(job_.jobName, job_.jobNum);
    }

    // An empty `wkNum` gives the trend without a single member, and then no name is looked up.
    // `subject` is filled for the caller as a second result.
    TrendFigures trend(const QString& wkNum, QString& subject) {
        TrendFigures figures = loadTrend(query_, dbConnStr_, filter(), request_.step, wkNum);
        withoutSummary_ = withoutSummary_ || !figures.fromSummary;
        QString name;
        if (!wkNum.isEmpty()) {
            const std::optional<QString> found = staffMemberName(query_, dbConnStr_, wkNum);
            const bool rated = std::any_of(figures.points.cbegin(), figures.points.cend(),
                                           [](const TrendPoint& point) { return point.rated(); });
            // A number is refused only if it has neither a staff record nor a rating in the loaded
            // points. A deleted member with ratings keeps a trend under DeletedStaffName, and a
            // member on record without ratings gets an empty one.
            if (!found && !rated)
                throw AppError(QStringLiteral("没有工号为“%1”的员工").arg(wkNum));
            name = found.value_or(DeletedStaffName);
        }
        subject = trendSubject(job_.jobName, job_.jobNum, name, wkNum);
        return figures;
    }

    QByteArray pdf() {
        const ReportFigures staff = figures();
        QString subject;
        // Has to run before reportPrint, which needs the `subject` set here.
        const TrendFigures trendFigures = trend({}, subject);
        ReportPrint report = reportPrint(staff, filter(), jobText(), trendFigures, subject);
        // Comments are loaded only on request, for the same filter as the figures.
        if (request_.comments) {
            report.withComments = true;
            report.comments = loadComments(query_, dbConnStr_, {}, filter());
        }
        return reportPdf(report);
    }

    TextTable csvTable() {
        switch (request_.table) {
        case CsvTable::Jobs:
            return jobTable(jobsByNumber(figures().jobs));
        case CsvTable::Trends: {
            QString subject;
            return trendTable(trend(request_.staff, subject));
        }
        // This table leaves withoutSummary_ alone, so no note about the summary follows it.
        case CsvTable::Counters:
            return counterTable(
                loadCounters(query_, dbConnStr_, filter(), settings_.silentWorkingDays).counters);
        default: {
            // Kept in a variable because it is used twice: the columns shown depend on the figures
            // loaded.
            const ReportFigures staff = figures();
            return staffTable(staff.staff, shownStaffColumns(staff));
        }
        }
    }

    // The cases as the follow-up tab exports them, on the server's day.
    TextTable casesTable() {
        CaseFilter caseFilter;
        caseFilter.from = request_.from;
        caseFilter.to = request_.to;
        caseFilter.jobNum = job_.jobNum;
        caseFilter.wkNum = request_.staff;
        caseFilter.overdueOnly = request_.overdueOnly;
        // Ratings set aside come from a loader of their own, so this state selects the loader
        // below and is not put into the filter.
        const bool setAside = request_.caseState == FollowUp::SetAsideState;
        if (!request_.caseState.isEmpty() && !setAside)
            caseFilter.state = request_.caseState;
        const QDate today = loadServerToday(query_, dbConnStr_);
        // Checked before the cases are loaded, so that the user reads how to add the tables
        // instead of a database error.
        const QStringList missing = missingFollowUpTables(query_, dbConnStr_);
        if (!missing.isEmpty())
            throw AppError(QStringLiteral("数据库中没有差评跟进所需的数据表（%1）：在管理程序中点"
                                          "“统计员工评分”即可补建")
                               .arg(missing.join(QStringLiteral("、"))));
        const CaseList list = setAside ? loadSetAsideRatings(query_, dbConnStr_, caseFilter, today)
                                       : loadCases(query_, dbConnStr_, caseFilter, today);
        const QList<JobTitle> titles = loadJobTitles(query_, dbConnStr_);
        QHash<QString, QString> names;
        // Looks up each member once, however many cases they have. The key is case-folded, so
        // “a01” and “A01” share an entry; deleted members are remembered as well.
        const auto staffName = [&](const QString& wkNum) {
            const QString key = wkNum.toCaseFolded();
            if (!names.contains(key))
                names[key] = staffMemberName(query_, dbConnStr_, wkNum).value_or(DeletedStaffName);
            return names[key];
        };
        // Compares without regard to case, as staffName does. A job no longer in the list gets
        // DeletedJobName.
        const auto jobName = [&](const QString& jobNum) {
            for (const JobTitle& title : titles)
                if (title.jobNum.toCaseFolded() == jobNum.toCaseFolded())
                    return title.jobName;
            return DeletedJobName;
        };
        return caseTable(list.cases, staffName, jobName);
    }

    // Only references are kept, so the request and the settings must outlive the maker. makeReport
    // sees to that by holding the settings in a local variable until make() returns.
    const ReportRequest& request_;
    const ReportSettings& settings_;
    const QString dbConnStr_;
    Query query_;
    JobTitle job_;
    bool withoutSummary_ = false;
};

} // namespace

// Called before any loading, so that an unusable path is reported without waiting for the
// database. A bare file name is resolved against the current folder, and an existing file passes.
void checkReportPath(const QString& path) {
    const QFileInfo file(path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QFileInfo folderInfo(file.absolutePath());
    if (file.isDir())
        throw AppError(
            QStringLiteral("“%1”是一个文件夹，不能写成文件").arg(QDir::toNativeSeparators(path)));
    if (!folderInfo.exists())
        throw AppError(QStringLiteral("文件夹“%1”不存在").arg(folder));
    if (!folderInfo.isDir())
        throw AppError(QStringLiteral("“%1”不是文件夹").arg(folder));
    if (!folderInfo.isWritable())
        throw AppError(QStringLiteral("文件夹“%1”不可写入").arg(folder));
}

void writeReportFile(const QString& path, const QByteArray& bytes) {
    try {
        saveReportFile(path, bytes);
    } catch (const AppError& error) {
        throw AppError(oneLine(error.text()));
    }
}

MadeReport makeReport(const ReportRequest& request, const SettingsLocation& settings) {
    const ReportSettings read = readSettings(settings);
    return ReportMaker(request, read).make();
}

int runReportCommandLine(int argc, char* argv[]) {
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Returns the status it is given, so that a caller can print the reason and leave in one
    // statement.
    const auto fail = [&program](const QString& reason, int status) {
        printLine(stderr, program + QStringLiteral(": ") + oneLine(reason) + QLatin1Char('\n'));
        return status;
    };

    ReportRequest request;
    try {
        request = parseCommandLine(arguments);
    } catch (const CommandLineError& error) {
        return fail(error.text(), ExitStatus::BadCommandLine);
    }
    if (request.output == ReportOutput::Help) {
        printLine(stdout, commandLineHelp(program));
        return ExitStatus::Done;
    }

    // The offscreen platform, chosen here rather than by the environment: a timer has no display.
    qInstallMessageHandler(dropQtMessages);
    // Qt gets only these arguments, not the user's, and so cannot take a report option for one of
    // its own. QApplication refers to the count and the array for as long as it lives, so both are
    // declared before it and go after it.
    std::vector<char*> qtArguments{argv[0], const_cast<char*>("-platform"),
                                   const_cast<char*>("offscreen")};
    int qtArgumentCount = int(qtArguments.size());
    QApplication app(qtArgumentCount, qtArguments.data());
    QApplication::setApplicationName(QStringLiteral("Report"));
    try {
        checkReportPath(request.file);
        // The report is complete in memory before the file is opened for writing, so a failed load
        // leaves an earlier report at that path as it was.
        const MadeReport made = makeReport(request, programSettingsLocation());
        writeReportFile(request.file, made.bytes);
        // Only a note: the file has been written, and the exit status remains Done.
        if (made.withoutSummary)
            printLine(stderr,
                      program + QStringLiteral(": ") + WithoutSummaryNote + QLatin1Char('\n'));
    } catch (const AppError& error) {
        return fail(error.text(), ExitStatus::Failed);
    }
    return ExitStatus::Done;
}
