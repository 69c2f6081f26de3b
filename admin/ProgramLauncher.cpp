/*
 * Resolves a bare program name to a full path and starts it as a detached process. Callers go
 * through current(), which returns the installed launcher or else a system one built on first use.
 * A failed lookup and a failed start both end in a log warning, so the caller gets no result.
 */
#include "ProgramLauncher.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

Q_LOGGING_CATEGORY(lcLaunch, "rating.launch")

namespace {

ProgramLauncher* installedLauncher = nullptr;

} // namespace

ProgramLauncher& ProgramLauncher::current() {
    static SystemProgramLauncher systemLauncher;
    return installedLauncher ? *installedLauncher : systemLauncher;
}

void ProgramLauncher::install(ProgramLauncher* launcher) {
    installedLauncher = launcher;
}

SystemProgramLauncher::SystemProgramLauncher(QString firstFolder)
    : firstFolder_(std::move(firstFolder)) {}

QString SystemProgramLauncher::firstFolder() const {
    // Worked out at each lookup, not in the constructor, because applicationDirPath() needs the
    // QCoreApplication to exist.
    return firstFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : firstFolder_;
}

QString SystemProgramLauncher::find(const QString& programName) const {
    // Only a bare name is looked up; anything with a folder in it is not ours to start.
    if (programName.isEmpty() || programName.contains(QLatin1Char('/')) ||
        programName.contains(QLatin1Char('\\')))
        return {};
    // Given a folder list, findExecutable searches only there; PATH is left to the second call.
    const QString besideUs = QStandardPaths::findExecutable(programName, {firstFolder()});
    if (!besideUs.isEmpty())
        return besideUs;
    return QStandardPaths::findExecutable(programName);
}

void SystemProgramLauncher::startDetached(const QString& programName,
                                          const QStringList& arguments) {
    const QString path = find(programName);
    if (path.isEmpty()) {
        qCWarning(lcLaunch) << "Program not found:" << programName;
        return;
    }
    // An empty working folder: the new program inherits ours.
    if (!QProcess::startDetached(path, arguments))
        qCWarning(lcLaunch) << "Program could not be started:" << path;
}
