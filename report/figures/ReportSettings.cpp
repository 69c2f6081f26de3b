/*
 * Fills the report's settings from an ini file, builds both connection strings from the same
 * stored server and login, and probes the server to sort a failed load into one of three reasons.
 */
#include "ReportSettings.h"

#include "ConnStr.h"
#include "Database.h"
#include "Errors.h"
#include "IniFile.h"
#include "Query.h"

namespace {

const QString ReportSection = QStringLiteral("Report");
const QString SilentWorkingDaysKey = QStringLiteral("SilentWorkingDays");

} // namespace

QString ReportSettings::dbConnStr() const {
    return DbConnStr(stored.serverIP, stored.loginUser, stored.loginPassword);
}

QString ReportSettings::serverConnStr() const {
    return ServerConnStr(stored.serverIP, stored.loginUser, stored.loginPassword);
}

void readReportSettings(const IniFile& file, ReportSettings& settings) {
    // Starting from defaults keeps values of an earlier read from surviving, even when
    // readStoredSettings throws.
    settings = ReportSettings();
    readStoredSettings(file, settings.stored);
    const int days = file.readInteger(ReportSection, SilentWorkingDaysKey,
                                      ReportSettings::DefaultSilentWorkingDays);
    // 0 or -3 becomes 1, while 5 stays 5.
    settings.silentWorkingDays = days >= 1 ? days : ReportSettings::DefaultSilentWorkingDays;
}

LoadFailureReason diagnoseLoadFailure(Query& query, const ReportSettings& settings) {
    // Uses the server's connection string, since score itself may be what is missing.
    query.setConnStr(settings.serverConnStr());
    try {
        const bool exists = Database::probeScore(query);
        query.close();
        return {exists ? LoadFailure::DatabaseUnreadable : LoadFailure::NoDatabase, {}};
    } catch (const DatabaseError& error) {
        query.close();
        return {LoadFailure::ServerUnreachable, error.text()};
    }
}
