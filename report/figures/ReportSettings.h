#pragma once

#include "Settings.h"

#include <QString>

class IniFile;
class Query;

// What the statistics program takes from Setup.ini: the connection and the skin as the other
// programs read them, and from its own section [Report]:
//   SilentWorkingDays  after how many working days without a rating a counter stands out
//                      (a whole number from 1; 1 when missing or anything else)
struct ReportSettings {
    static constexpr int DefaultSilentWorkingDays = 1;

    StoredSettings stored;
    int silentWorkingDays = DefaultSilentWorkingDays;

    QString dbConnStr() const;
    QString serverConnStr() const;
};

// Step by step as readStoredSettings, which throws as it does; the section [Report] last.
void readReportSettings(const IniFile& file, ReportSettings& settings);

// Why the figures could not be read, told apart by probing the server for the database score.
enum class LoadFailure {
    ServerUnreachable,  // the server cannot be reached, or refuses the login
    NoDatabase,         // the server has no database score
    DatabaseUnreadable, // score is there, but its ratings cannot be read
};

struct LoadFailureReason {
    LoadFailure failure = LoadFailure::DatabaseUnreadable;
    QString serverText; // the server's own words when it could not be reached
};

// Probes the server of `settings` through `query` (left closed); a probe that must wait for an
// unreachable server waits here.
LoadFailureReason diagnoseLoadFailure(Query& query, const ReportSettings& settings);
