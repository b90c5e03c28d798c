#pragma once
// The game folder: found in the settings, asked of the user when missing, proven by the
// game's program file, and checked for the 3.1 patch archive.

#include <QString>

class QWidget;

namespace mainwindow {

// True when folder holds a file of that name (any letter case) that can be opened for
// reading.
bool ProbeGameFile(const QString& folder, const QString& name);

// False, after a box that says why, for a picked game folder whose path holds a name that is
// not UTF-8 text (or the sign U+FFFD that stands for one): the game folder's path is kept as
// text, and such a path could lead to another folder.
bool UsableGameFolder(const QString& picked, QWidget* owner);

// The game folder this start took from the command line or the archive library, or that
// the user picked: start-up stores it under "TA Dir" only once it holds its locks, so that
// a start that meets a running instance leaves the stored folder as it was.
struct TADirChoice {
    QString folder;
    bool unstored = false;
};

// Start-up's search: the proven game folder (no trailing separator), also shown in the
// main window's Label1. Ends the program at once when the user refuses to pick one.
QString FindTADir(TADirChoice& choice);

// Asks the user for the game folder again (kept in choice); ends the program at once when
// the user cancels.
void ReselectTADir(TADirChoice& choice);

// Stores the folder of choice under "TA Dir" when it is not stored yet.
void StoreTADir(TADirChoice& choice);

// Warns when the patch archive "rev31.gp3" is missing from TADir; start-up goes on.
void CheckPatch();

} // namespace mainwindow
