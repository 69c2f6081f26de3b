#pragma once

#include <QString>

// Where the programs keep their settings file and the embedded store.
//
// A program in a folder of its own (a build tree, a copied folder: the folder holds a Setup.ini
// or the user may write to it) keeps Setup.ini beside itself, and this user's embedded store in
// the user's data folder.
//
// An installed program (its folder neither) reads the user's own ~/.config/staff-rating/Setup.ini
// when there is one, else the computer's /etc/staff-rating/Setup.ini, else the defaults apply. A
// save writes the file it read when the user may write it, else the user's own file. Its embedded
// store is the computer's, shared by all its accounts as a local database server is:
// /var/lib/staff-rating, kept by the packages with the group of its users.
namespace Installation {

struct Places {
    QString programFolder;          // the running program's own folder
    QString installedProgramFolder; // where the packages put the programs
    QString userSettingsFolder;     // ~/.config/staff-rating
    QString systemSettingsFolder;   // /etc/staff-rating
    QString sharedStoreFolder;      // /var/lib/staff-rating
};

// The places of the running program: its folder, the user's configuration folder and the
// computer's folders as the installation made them.
const Places& places();
// Puts other places in force, for tests and tools that play an installed program elsewhere.
void usePlaces(const Places& places);

// Whether the running program is an installed one: its folder holds no Setup.ini, and the user
// may not write to it or it is where the packages put the programs (root may write anywhere).
bool runsInstalled();

} // namespace Installation

// Where a program's Setup.ini is read and saved.
struct SettingsLocation {
    // A file read and saved where it is, as beside a program in a folder of its own.
    SettingsLocation(QString file) : path(std::move(file)) {} // NOLINT: a path is a location

    QString path;         // the file read at start; missing, it gives the defaults
    QString personalPath; // where a save goes when `path` may not be written; empty: nowhere else
    bool besideProgram = true;
};

// The location of the running program's Setup.ini, by the rules above.
SettingsLocation programSettingsLocation();
