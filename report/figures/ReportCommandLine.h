#pragma once

#include "Errors.h"
#include "FollowUp.h"
#include "ReportFigures.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The statistics program's command line. With no option (an argument beginning with "--") it
// opens its window: the administration program starts it as "Report /sys". With options it
// makes one report without a window, writes it to a file and ends.
//
// Every option is one row of the table in ReportCommandLine.cpp: its name, its value, the reports
// it goes with, its line of help and what it sets. A new kind of report is a new ReportOutput, a
// row that chooses it, and its case in HeadlessReport.cpp.

enum class ReportOutput { Window, Help, Pdf, Notice, Csv, Cases };
enum class CsvTable { Staff, Jobs, Trends, Counters };

struct ReportRequest {
    ReportOutput output = ReportOutput::Window;
    QString file;                      // where the report is written
    CsvTable table = CsvTable::Staff;  // --table
    QDate from;                        // --from, or the first day of --month
    QDate to;                          // --to, or the last day of --month
    QString job;                       // --job: a job title or number, as typed
    QString staff;                     // --staff: the trend of one staff member
    TrendStep step = TrendStep::Month; // --step
    bool comments = false;             // --comments
    QString caseState;                 // --state: a FollowUp state code; empty for every state
    bool overdueOnly = false;          // --overdue

    ReportFilter filter(const QString& jobNum) const { return {from, to, jobNum}; }
};

// A command line that cannot be run as given; the text says why, in one line.
class CommandLineError : public AppError {
public:
    using AppError::AppError;
};

// The program's exit status.
namespace ExitStatus {
constexpr int Done = 0;
constexpr int Failed = 1;         // the report could not be made: no database, no folder, ...
constexpr int BadCommandLine = 2; // nothing was tried
} // namespace ExitStatus

// Whether `arguments` (without the program's name) open the window: none of them is an option.
bool opensWindow(const QStringList& arguments);

// The request of `arguments` (without the program's name); throws CommandLineError.
ReportRequest parseCommandLine(const QStringList& arguments);

// The text of --help, for the program called `program`.
QString commandLineHelp(const QString& program);
