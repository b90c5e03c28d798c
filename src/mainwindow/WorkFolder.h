#pragma once
// The work folder and the files the program keeps in its own folder: the start line of
// "purge.log", the updater's leftovers, the fresh work folder tree of every start, the
// free-space check and the copy of the precached build pictures.

#include <QDateTime>
#include <QString>

namespace mainwindow {

// The subfolders of the work folder, in the order they are made.
inline constexpr const char* WorkSubfolders[] = {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"};

// A date and time in the system's general form: short date, a blank, the time with seconds.
QString GeneralDateTime(const QDateTime& when);

// Appends "----- new run on <date and time> -------" to ProgramDir's "purge.log".
void AppendPurgeLogEntry();

// Deletes "launch.exe", "silent.exe" and "aupdate.exe" of ProgramDir (those longer than
// 0 bytes); errors are ignored.
void DeleteUpdaterLeftovers();

// The folder the work folder goes into: TMP, or ProgramDir's "TEMP" when TMP is unset.
QString WorkFolderParent();
// The work folder's own name in parent: "VRNH", or "VRNH-" + the user when others may
// write to parent.
QString WorkFolderName(const QString& parent);

// Sets TempDir, empties and removes a work folder left from an earlier run and makes the
// tree anew (mode 0700, with the work-folder marker). When that cannot be done safely the
// program says why and ends at once.
void MakeTempDirs();

// A work folder of the program's own made inside a folder the user chose: a new private
// subfolder with the work-folder marker and the subfolders of the tree. The chosen
// folder's own files are never touched. Refused (empty, why set) for a root, the home
// folder and the game folder, and when the folder cannot be made.
QString MakeWorkFolderIn(const QString& chosen, QString* why);

// Ends the program below 30 MB free on the work folder's file system; warns below 100 MB.
void CheckFreeSpace();

// Copies ProgramDir's "precache/*.bmp" into the work folder's bmpics when the setting
// "Precache" is exactly "Yes".
void CopyPrecache();

} // namespace mainwindow
