#pragma once
// The start-up sequence of the main window, the Exit command, and what start-up and the
// restarts share: the status line during start-up, yielding, ending at once, the
// single-instance lock and the restart of the program.

#include <QString>

namespace mainwindow {

class MainForm;

namespace startup {

// The whole start-up: returns with the program ready for use, or ends the program.
void runStartup(MainForm* form);
// The Exit command: saves the settings, removes the work folder and ends the program.
[[noreturn]] void runExit(MainForm* form);
// Lets SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the program
// through the Exit command once start-up has made the work folder: it runs where the event
// loop next waits for events with no command half done, so an edit under way ends first. A
// second signal, or one before the work folder is made, ends the program at once, as the
// signal would. Called once, by main(), once the application object exists.
void exitOnSignals();
// The main window became active: yields, then repaints it.
void activateMainWindow(MainForm* form);

// The status line of the main window, repeated in the splash window while it is open.
void setStatus(const QString& text);
// Lets pending events (repaints, the splash window's mouse) run.
void yield();

// Ends the program without clean-up; every settings write made so far is put on disk first.
[[noreturn]] void endAtOnce(int exitCode);

// The single-instance lock of the running user. takeInstanceLock: true when this process
// holds it (also when it already did); false while another instance holds it.
bool takeInstanceLock();
bool holdsInstanceLock();
// The lock on the game folder itself, held for the whole run: an instance started with
// another runtime folder (another session, a sandbox) must not work on the same game
// folder. True when this process holds it, or when the folder's file system cannot lock
// it (the run goes on as before); false while another instance holds it.
bool takeGameFolderLock(const QString& folder);
// Releases every lock of the run: the instance lock, the game folder's and the work
// folder's.
void releaseInstanceLock();
// The lock file; empty: the default in the user's runtime folder. Tests point it into
// their own folder.
void setInstanceLockPath(const QString& path);
QString instanceLockPath();

// Starts the program anew and ends this instance: the settings are put on disk, the
// locks are released, then our own executable starts with this run's arguments (less
// "--game FOLDER": the stored game folder decides).
[[noreturn]] void restartProgram();

} // namespace startup

// Fills MapEffects and OfficialArchives (start-up step).
void InitArrays();

} // namespace mainwindow
