#pragma once

#include "Installation.h"
#include "ReportCommandLine.h"

#include <QByteArray>
#include <QString>

// The statistics program without a window: the reports of the command line (ReportCommandLine.h)
// made from the same Setup.ini as the window and the same figures, for a person at a terminal or a
// timer without a display.

// The program run from its command line when it has options: parses them, makes the report and
// returns the exit status. Needs no display and no environment variable: it makes its own
// application object on Qt's offscreen platform. Help goes to standard output; a failure is one
// line on standard error, "program: reason", and so is the note that the figures were grouped
// from the ratings themselves (the report is made all the same).
int runReportCommandLine(int argc, char* argv[]);

// A report made: the file's bytes, and whether any of its figures were grouped from the ratings
// themselves because the summary of the ratings (RatingSummary.h) is not complete (the same
// figures, only slower; the program then says so on standard error).
struct MadeReport {
    QByteArray bytes;
    bool withoutSummary = false;
};

// The report of `request` from the settings at `settings`; throws AppError with a one-line reason
// for the user. Needs the application object.
MadeReport makeReport(const ReportRequest& request, const SettingsLocation& settings);

// Writes `bytes` to `path` whole or not at all; throws AppError with a one-line reason.
void writeReportFile(const QString& path, const QByteArray& bytes);
// Throws AppError unless a file can be written at `path`: its folder exists and may be written,
// and `path` is no folder. Checked before the work, so that a wrong path fails at once.
void checkReportPath(const QString& path);
