#pragma once
// Everything the program knows about the game's content, shared by every window for the
// whole run: the unit, weapon and build-menu tables, the reported conflicts, the game's
// built-in build menus, a few built-in name lists, the game and work folders and the
// process-wide flags.
//
// Tables are numbered from 1; element 0 is never used. Each table starts with its design
// capacity and grows when a writer needs more room, so nothing is ever written past the
// storage. Reading a number outside the storage throws TableIndexError, which the
// conflict check turns into its error report.

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// ---- records ---------------------------------------------------------------------------

namespace gamedata {

// One unit file.
struct UnitRecord {
    QString SourceUFO; // archive the file came from
    QString FileName;  // the .fbi file in the work folder's units folder
    QString UnitName;
    QString Name;
    QString Description;
    QString Side;
    QString Weapon1;
    QString Weapon2;
    QString Weapon3;
    QString SelfDestructAs;
    QString ExplodeAs;
    float UnitNumber = 0.0f;
    std::uint8_t Conflict = 0; // 1: part of a reported unit-number pair
    // True only when SourceUFO came from the tag line the extraction wrote and names an
    // archive file in the game folder; no fix edits an archive through a record without it.
    bool SourceVerified = false;
};

// One weapon section of a weapon file.
struct WeaponRecord {
    QString SourceUFO;
    QString Section; // the name units refer to, in the case of the file
    QString FileName;
    QString Name;
    std::int16_t ID = 0; // 0: no ID
    std::uint8_t Conflict = 0;
    // True only when SourceUFO came from the tag line the extraction wrote and names an
    // archive file in the game folder; no fix edits an archive through a record without it.
    bool SourceVerified = false;
};

// One entry of a builder's build menu.
struct BuildMenuRecord {
    QString SourceUFO;          // "Cavedog Unit" for a built-in row
    QString FileName;           // empty for a built-in row
    QString UnitMenu;           // builder, lower case
    QString UnitName;           // unit built, lower case
    QString Menu;               // page as decimal text
    std::int16_t MenuEntry = 0; // 1-based ordinal of the section in its file; 0 when built in
    std::uint8_t Button = 0;    // 0 to 5
    std::uint8_t Conflict = 0;
    // True only when SourceUFO came from the tag line the extraction wrote and names an
    // archive file in the game folder; no fix edits an archive through a record without it.
    bool SourceVerified = false;
};

// One row of the game's built-in build menus.
struct OfficialMenuRecord {
    QString UnitMenu; // upper case
    QString UnitName; // upper case
    std::uint8_t Menu = 0;
    std::uint8_t Button = 0;
};

// One reported conflict: two record numbers into the table of its kind. Record numbers
// are full ints so that they stay right once a table grows past 32767 records.
struct ConflictPair {
    int A = 0;
    int B = 0;
};

struct PaletteEntry {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};

// ---- tables ------------------------------------------------------------------------------

class TableIndexError : public std::out_of_range {
public:
    TableIndexError(const char* table, int index, int capacity);
    const char* table() const { return m_table; }
    int index() const { return m_index; }

private:
    const char* m_table;
    int m_index;
};

// A table numbered from 1 to capacity(); element 0 exists and stays unused.
template <typename T, int DesignCapacity> class GameTable {
public:
    static constexpr int designCapacity = DesignCapacity;

    explicit GameTable(const char* name)
        : m_name(name)
        , m_items(static_cast<std::size_t>(DesignCapacity) + 1)
    {
    }

    const char* name() const { return m_name; }
    // The highest usable record number; the design capacity until the table grows.
    int capacity() const { return static_cast<int>(m_items.size()) - 1; }
    // True when i names an element of the storage (0 included).
    bool has(int i) const { return i >= 0 && i <= capacity(); }

    T& operator[](int i)
    {
        check(i);
        touch(i);
        return m_items[static_cast<std::size_t>(i)];
    }
    const T& operator[](int i) const
    {
        check(i);
        return m_items[static_cast<std::size_t>(i)];
    }

    // Makes room for record number n (grows, never shrinks).
    void ensure(int n)
    {
        if (n < 0 || n == std::numeric_limits<int>::max())
            throw TableIndexError(m_name, n, capacity());
        if (n > capacity()) {
            // Grow in steps of the design capacity so repeated appends stay cheap.
            long long target = capacity();
            while (target < n)
                target += DesignCapacity;
            target = std::min<long long>(target, std::numeric_limits<int>::max() - 1);
            m_items.resize(static_cast<std::size_t>(target) + 1);
        }
    }
    // Record n, made room for first: the way to write past the current capacity.
    T& slot(int n)
    {
        ensure(n);
        touch(n);
        return m_items[static_cast<std::size_t>(n)];
    }
    // Stores value as record count + 1 and returns the new count.
    int append(int& count, const T& value)
    {
        slot(count + 1) = value;
        return ++count;
    }

    // Every field of every record back to empty text or 0, storage back to the design
    // capacity.
    // Only records that were handed out for writing can differ from empty: a table reset after
    // every fix of a run must not cost a pass over thousands of empty records.
    void reset()
    {
        const std::size_t design = static_cast<std::size_t>(DesignCapacity) + 1;
        if (m_items.size() > design)
            m_items.resize(design);
        const std::size_t touched = std::min(design, static_cast<std::size_t>(m_touched.load()) + 1);
        std::fill(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(touched), T{});
        m_touched = 0;
    }

private:
    void check(int i) const
    {
        if (!has(i))
            throw TableIndexError(m_name, i, capacity());
    }
    // The check's threads read records by number side by side.
    void touch(int i)
    {
        int seen = m_touched.load(std::memory_order_relaxed);
        while (i > seen && !m_touched.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
        }
    }

    const char* m_name;
    std::vector<T> m_items;
    std::atomic<int> m_touched{0}; // the highest record number handed out for writing
};

using UnitTable = GameTable<UnitRecord, 1000>;
using WeaponTable = GameTable<WeaponRecord, 512>;
using BuildMenuTable = GameTable<BuildMenuRecord, 5000>;
using OfficialMenuTable = GameTable<OfficialMenuRecord, 500>;
using UnitConflictTable = GameTable<ConflictPair, 1000>;
using WeaponConflictTable = GameTable<ConflictPair, 512>;
using BuildMenuConflictTable = GameTable<ConflictPair, 5000>;
using NameClashTable = GameTable<std::int32_t, 255>;
using NameListTable = GameTable<QString, 255>;
using ArchiveNameTable = GameTable<QString, 25>;

extern UnitTable Units;
extern std::int32_t NumberOfUnits;
extern WeaponTable Weapons;
extern std::int32_t NumberOfWeapons;
extern BuildMenuTable BuildMenus;
extern std::int32_t NumberOfBM; // download entries first, then the built-in rows

extern OfficialMenuTable OfficialMenus; // ends at the first row with an empty UnitMenu
extern UnitConflictTable UnitConflicts;
extern WeaponConflictTable WeaponConflicts;
extern BuildMenuConflictTable BuildMenuConflicts;
extern NameClashTable TdfNameClashes; // weapon record numbers, ends at the first 0
extern NameListTable MapEffects;      // searched whole
extern ArchiveNameTable OfficialArchives;

// Rows of OfficialMenus before the first one with an empty UnitMenu.
int OfficialMenuCount();
// Entries of TdfNameClashes before the first 0.
int TdfNameClashCount();

// ---- paths and flags ---------------------------------------------------------------------

extern QString TADir;       // the game folder, ends with a separator
extern QString TempDir;     // the work folder, ends with a separator
extern QString ProgramDir;  // the program's folder, no trailing separator
extern QString HPIViewPath; // the outside archive viewer

extern bool DebugMode;
extern std::uint8_t Automatic;  // 1 once the automatic check chain was used
extern std::uint8_t AutoFixing; // 1 while the automatic fixer runs
extern bool ShowAllWeaponConflicts;
extern bool WeaponIDsExhausted;
extern std::uint8_t MenusAligned; // nothing sets it

// The program's version text (the main window's Label2).
extern const QString VersionLabel;

// Folder + separator unless it already ends with one: the form TADir and TempDir keep.
QString withTrailingSeparator(const QString& folder);

// ---- emptying ----------------------------------------------------------------------------

// The record and conflict tables empty and their counts 0: what a reload starts from.
void EmptyRecordAndConflictTables();
// Every table, count, path and flag as at program start.
void ResetGameData();

} // namespace gamedata
