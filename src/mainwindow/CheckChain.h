#pragma once
// The check chain of the Ops menu: "&1. List archives" (la), "&2. Read all data"
// (readdata), "&3. List conflicts" (conf), and "&Auto Check" (auto) and "Auto Check and
// &fix" (adaf), which run the three steps as one chain. The handlers are MainForm's own
// (defined in CheckChain.cpp); this header holds what they share with the main window's
// other commands.

#include <QString>

namespace mainwindow {

class MainForm;

namespace chain {

// The archive list's pattern once the archives are listed: every archive of the game.
inline const QString ArchivePattern = QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX");

// False while a command is half done: a step or chain of this header, a reading of the
// game data or a conflict check. A command of the main window asked to start then runs
// nothing.
bool mayStart();

// True once a step really ran in this run: the game data were read, the conflicts were
// checked. Closing a step's window before its Begin does not count.
bool dataRead();
bool conflictsChecked();

// Puts the chain back where a fresh start has it, for data that no longer stand (the work
// folder was changed): the lists wait for a check again, the commands that need the data
// are off, and the next Auto Check or "Read all data" reads everything anew.
void forgetData(MainForm* form);

// A run of edits could not write an archive; the lists show the archives as they are. "Read
// all data" and "Auto Check" read everything anew (say, once the disk has room again), and the
// lists wait for the check after it.
void offerReadingAgain(MainForm* form);

// Marks a step or chain as running for its lifetime; nests.
class Running {
public:
    Running();
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

} // namespace chain

} // namespace mainwindow
