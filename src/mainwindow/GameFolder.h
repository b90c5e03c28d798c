#pragma once
// The game folder: found in the settings, asked of the user when missing, proven by the
// game's program file, and checked for the 3.1 patch archive.

#include <QString>

namespace mainwindow {

// True when folder holds a file of that name (any letter case) that can be opened for
// reading.
bool ProbeGameFile(const QString& folder, const QString& name);

// Start-up's search: the proven game folder (no trailing separator), also shown in the
// main window's Label1. Ends the program at once when the user refuses to pick one.
QString FindTADir();

// Asks the user for the game folder again and stores it under "TA Dir"; ends the program
// at once when the user cancels.
void ReselectTADir();

// Warns when the patch archive "rev31.gp3" is missing from TADir; start-up goes on.
void CheckPatch();

} // namespace mainwindow
