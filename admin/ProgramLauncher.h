#pragma once

#include <QString>
#include <QStringList>

// Starts another program of the system, the way the administration program starts the statistics
// program: the name without a folder is looked for in the running program's own folder first, then
// on PATH (never in the current folder); the program is started detached, inheriting the current
// folder, and is neither waited for nor examined.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // Starts `programName` with `arguments` and returns at once. A program that cannot be found
    // or started is passed over silently (noted in the log only).
    virtual void startDetached(const QString& programName, const QStringList& arguments) = 0;

    // The one in force; the system's own unless a test installed another.
    static ProgramLauncher& current();
    // Installs `launcher` (not owned); nullptr goes back to the system's own.
    static void install(ProgramLauncher* launcher);
};

// The real launcher. `firstFolder` is searched before PATH; empty means the running program's own
// folder. Tests give a folder of their own, so that they never start the real programs.
class SystemProgramLauncher : public ProgramLauncher {
public:
    explicit SystemProgramLauncher(QString firstFolder = {});

    // The full path of `programName` (".exe" and the like added where the system needs them),
    // or the empty text when it is in neither place.
    QString find(const QString& programName) const;

    void startDetached(const QString& programName, const QStringList& arguments) override;

private:
    QString firstFolder() const;

    QString firstFolder_;
};
