/*
 * Decides which settings file the program uses: the one beside the program or, when it runs
 * installed, one in the user's or the system's settings folder. programSettingsLocation asks
 * runsInstalled, and both read the one set of folders that placesInForce holds. places() computes
 * that set on its first call unless usePlaces has put one in before.
 */
#include "Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <unistd.h>

namespace {

const QString SettingsFileName = QStringLiteral("Setup.ini");

std::optional<Installation::Places>& placesInForce() {
    static std::optional<Installation::Places> places;
    return places;
}

Installation::Places computedPlaces() {
    return {
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(),
        QStringLiteral(RATING_PROGRAM_DIR),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/staff-rating"),
        QStringLiteral(RATING_SYSTEM_SETTINGS_DIR),
        QStringLiteral(RATING_SHARED_STORE_DIR),
    };
}

// A folder without any write bit counts as read-only for root as well, as for the settings file.
bool userMayWriteFolder(const QString& folder) {
    const auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // The bits do not say whom they serve, so access() asks for this user; it also refuses on a
    // read-only file system.
    return (QFileInfo(folder).permissions() & anyWrite) &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool sameFolder(const QString& a, const QString& b) {
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

QString inFolder(const QString& folder) {
    return QDir(folder).filePath(SettingsFileName);
}

} // namespace

namespace Installation {

const Places& places() {
    // Computed once and kept: a first call made before the application object exists leaves the
    // program folder empty until usePlaces replaces the set.
    if (!placesInForce())
        placesInForce() = computedPlaces();
    return *placesInForce();
}

void usePlaces(const Places& places) {
    placesInForce() = places;
}

bool runsInstalled() {
    const Places& where = places();
    const QString folder = where.programFolder;
    // No program folder: code running without an application object, never an installed program.
    if (folder.isEmpty() || QFileInfo::exists(inFolder(folder)))
        return false;
    // The second test is for a user such as root, who can write to the installed folder and would
    // otherwise count as running uninstalled.
    return !userMayWriteFolder(folder) || sameFolder(folder, where.installedProgramFolder);
}

} // namespace Installation

SettingsLocation programSettingsLocation() {
    const Installation::Places& places = Installation::places();
    if (!Installation::runsInstalled())
        return SettingsLocation(inFolder(places.programFolder));

    const QString personal = inFolder(places.userSettingsFolder);
    // The personal file wins once it exists; until then the system path is given, whether or not a
    // file is there.
    SettingsLocation location(QFileInfo::exists(personal) ? personal
                                                          : inFolder(places.systemSettingsFolder));
    location.personalPath = personal;
    location.besideProgram = false;
    return location;
}
