#pragma once
// The work folder and the files the program keeps in its own folder: the start line of
// "purge.log", the updater's leftovers, the fresh work folder tree of every start, the
// free-space check and the copy of the precached build pictures.

#include "files/FileServices.h"
#include "platform/HeldFolder.h"

#include <QDateTime>
#include <QString>

namespace mainwindow {

// The subfolders of the work folder, in the order they are made.
using files::WorkSubfolders;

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

// Takes the work folder for this run, before start-up writes anything: sets TempDir, makes
// the folder (mode 0700) when it is missing, and holds it until the program ends
// (files::HoldWorkFolder: opened once, locked, since the work folder's name is the same for
// every instance of the user, whatever its runtime folder or game folder). False, with
// nothing changed, while another instance holds it. A relative TMP counts from the current
// folder of the start. A folder that is a link, another user's, writable by others, or
// holds files the program did not put there is refused before anything in it is touched:
// the program says why, and what the user can do, and ends at once.
bool TakeWorkFolder();
// Empties the work folder taken by TakeWorkFolder of what an earlier run left and makes
// its tree anew (mode 0700, with the work-folder marker), all through the folder held. The
// folder itself stays, with its lock. When that cannot be done the program says why and
// ends at once.
void MakeTempDirs();
// Lets the work folder's lock go (at the end of the program and before a restart).
void ReleaseWorkFolder();

// A work folder of the program's own made inside a folder the user chose: a new private
// subfolder, held (not yet the work folder: files::HoldWorkFolder makes it that), with the
// work-folder marker and the subfolders of the tree. The chosen folder's own files are
// never touched. Refused (not held, why set) for the root of the file system, the home
// folder, the game folder, the work folder held and any folder inside it (known by what they
// are, whatever path leads to them), and when the folder cannot be made.
platform::HeldFolder MakeWorkFolderIn(const QString& chosen, QString* why);

// Ends the program below 30 MB free on the work folder's file system; warns below 100 MB.
void CheckFreeSpace();

// Copies ProgramDir's "precache/*.bmp" into the work folder's bmpics when the setting
// "Precache" is exactly "Yes".
void CopyPrecache();

} // namespace mainwindow
