#pragma once
// The three reading phases of the conflict check (CheckUnits): unit files, weapon files,
// build-menu files with the game's own build menus merged. They fill Units, Weapons and
// BuildMenus of GameData. A file that breaks a rule of its format is read as data (the
// rule applied is noted in the debug log); only a file that cannot be read or written,
// or a folder that cannot be listed, fails the check.
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace conflicts {

class UsedWeapons;

enum class CheckPhase { None, Units, Weapons, BuildMenus };

// What the check's error report shows of the running check.
struct CheckTrace {
    CheckPhase phase = CheckPhase::None;
    QString currentFile;      // full path of the file being read (last one of its phase)
    std::string lastLine;     // the line last read, lower-cased where the parser works on that
    float lastUnitNumber = 0; // the unit number last parsed from a unit file
};

// The check window's share of a phase.
struct CheckHooks {
    // At the start of every file: the window counts it and moves its bars.
    std::function<void(CheckPhase)> fileStarted;
    // The check's yield to the message loop: before and after each unit file, after each
    // weapon file (never per build-menu file).
    std::function<void()> yield;
    // After each unit file, with its record number: the window shows its name and number.
    std::function<void(int)> unitRead;
};

enum CheckFailureCode {
    CheckFailureUnreadableFile = 1,
    CheckFailureUnwritableFile = 2,
    CheckFailureUnlistableFolder = 3,
};

struct CheckFailure {
    int code = 0;
    QString description;
    // Not empty when the failure is another program's change to the work folder since the
    // reading (a link, or something that is no folder, in the place of one of its folders,
    // or a link among its files), which the program never makes: what the user is told of
    // it, after the work folder's name.
    QString workFolderChanged = {};
};

// Threads that read and parse the files of a phase (0: one per core). With one, every file
// is read on the calling thread; with more, worker threads read, parse and digest the
// files while the calling thread takes their results in the files' order, so that the
// tables, the notes and the hooks come out as with one.
void setCheckThreads(int threads);
// The threads the check gives to so many pieces of work at once: as set, at most one a piece.
int checkThreadsFor(int pieces);

// The parts a pass over count items takes on the check's threads: parts of at least perPart
// items, one a thread.
inline int checkPartsFor(int count, int perPart) { return checkThreadsFor(count / perPart); }

// Runs part(p, first, last) on the items first to last - 1 of part p of 0 to count - 1, the
// parts side by side, part 0 on the calling thread. A pass over thousands of records or names
// waits mostly for memory, each one's text lying elsewhere. The exception of a part is thrown
// once every part has ended.
template <typename Part> void checkInParts(int count, int perPart, const Part& part)
{
    const int parts = checkPartsFor(count, perPart);
    const auto first = [&](int p) { return static_cast<int>(static_cast<long long>(count) * p / parts); };
    std::vector<std::future<void>> running;
    for (int p = 1; p < parts; ++p)
        running.push_back(std::async(std::launch::async, [&, p] { part(p, first(p), first(p + 1)); }));
    part(0, 0, first(1));
    for (std::future<void>& r : running)
        r.get();
}

// The work folder's subfolders.
QString unitsFolder();    // TempDir + "units"
QString weaponsFolder();  // TempDir + "weapons"
QString downloadFolder(); // TempDir + "download"

// What one check finds once and all its phases use: each phase's folder opened (walked down
// from the work folder, no link followed) and listed once, and whether each archive named in
// a tag is one of the game folder. Made when a check begins.
class CheckRun {
public:
    CheckRun();
    ~CheckRun();
    CheckRun(const CheckRun&) = delete;
    CheckRun& operator=(const CheckRun&) = delete;

    // The files of a phase's folder in record order: "*.fbi" of the units folder, "*.tdf" of
    // the weapons and of the download folder, with the work files held in memory there
    // (files/TaggedFiles.h) as if they were on disk. None when the folder cannot be listed
    // (the phase then fails).
    const QStringList& files(CheckPhase phase);
    // The three folders listed at once, and the game folder once for the archives the tags
    // name, on threads where the check runs on more than one; the calling thread then runs
    // yield while it waits.
    void listAll(const std::function<void()>& yield = {});
    // Starts gathering the units' names that the build-menu phase looks up and, with
    // usedWeapons, the weapon names the weapon scan looks up, on threads where the check runs
    // on more than one, so that this is done while the weapons are read. The unit table must
    // stay as it is from here until those phases.
    void gatherUnitNames(bool usedWeapons);
    // The weapon names gathered for the weapon scan (not valid when not gathered).
    std::future<UsedWeapons> takeUsedWeapons();
    // Start the workers of the weapon phase, or of the build-menu phase, where the check runs
    // on more than one thread: they read the phase's files while the calling thread scans
    // what the phase before it read, and the phase takes their results. The build-menu files
    // are read with the units' names as they are now, which must stay so until that phase.
    void startWeaponFiles(bool digested);
    void startBuildMenuFiles();

    // For the reloads of a run of edits, whose own edits alone write the work folder while it
    // lasts: the check keeps what it reads of each file for the next reload (storeKept), and
    // given the work files the run wrote since the reload before (full paths), it takes that
    // reload's results for every other file instead of reading it again, and runs on the
    // calling thread. Build-menu files are taken only while the units' names are those they
    // were read with. Call it first, and only for a check that reads digests.
    void keepResults(const std::optional<QStringList>& changedSinceLastReload);
    // Once the check has ended well: what it read is kept for the next reload of the run.
    void storeKept();

    struct Parts; // what the phases use of it
    Parts& parts() { return *m_parts; }

private:
    std::unique_ptr<Parts> m_parts;
};

// Drops what a reload of a run kept (CheckRun::keepResults): every check but such a reload
// does, so that what was kept never outlives the run's reloads.
void DropKeptResults();

// Whether a reload of a run whose edits wrote the work files changed (full paths) since its
// reload before may be made in place (ReloadUnitsInPlace): that reload kept what it read,
// the tables are as it left them, and each file written is one of the unit files it listed.
bool MayReloadUnitsInPlace(const QStringList& changed);

// The reload of a run's unit fixes in place, for MayReloadUnitsInPlace: the folders are found
// as a reload finds them, the unit files written are read again and their records replaced,
// and the unit-number pairs of the numbers they left and joined are found again
// (RescanUnitConflicts). Where those files changed only what a unit-number fix changes (not a
// unit's name or its weapons), every table and list is then as a whole reload makes it: the
// weapons and build menus did not change, nor did what they were read and scanned with.
// Nothing, and nothing changed, where it cannot be so (a folder or file that cannot be read as before,
// another change): the whole reload then follows.
// On success, the files of the three phases, as a whole check counts them.
struct PhaseFileCounts {
    int units = 0;
    int weapons = 0;
    int buildMenus = 0;
};
std::optional<PhaseFileCounts> ReloadUnitsInPlace(const QStringList& changed);

// Unit phase: one record per unit file, numbered from 1. With digested false the tagged
// files are parsed and each is rewritten as its digest; with digested true the digests
// are read. NumberOfUnits = the number of files. Without a run, one of its own.
std::optional<CheckFailure> ParseUnitFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace,
                                           CheckRun* run = nullptr);

// Weapon phase: one record per weapon section, NumberOfWeapons counts them; files
// digested as in the unit phase.
std::optional<CheckFailure> ParseWeaponFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace,
                                             CheckRun* run = nullptr);

// Build-menu phase: the accepted entries of every build-menu file (a builder must be a
// loaded unit, so this runs after the unit phase), then the game's own rows
// (MergeOfficialMenus). NumberOfBM counts both.
std::optional<CheckFailure> ParseBuildMenuFiles(const CheckHooks& hooks, CheckTrace& trace, CheckRun* run = nullptr);

// Fills OfficialMenus from the expansion table when "ccdata.ccx" in the game folder is
// longer than 0 bytes, else from the base table, and appends its rows to BuildMenus as
// "Cavedog Unit" rows.
void MergeOfficialMenus();

// The two fills of OfficialMenus: the base table into rows 1 to 263, the expansion table
// into rows 1 to 462. They write rows only.
void AddNonCCtoDatabase();
void AddOfficalToDataBase();

} // namespace conflicts
