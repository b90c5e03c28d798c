/*
 * Defines the shared tables, counts, paths and flags, the two count helpers and the routines that
 * return everything to its start state. Each table gets its own name, which TableIndexError puts
 * in its message.
 */
#include "gamedata/GameData.h"

#include <QDir>

namespace gamedata {

namespace {

std::string indexMessage(const char* table, int index, int capacity)
{
    // For example, table Units, index 1001 and capacity 1000 give "Units index 1001 outside 1 to
    // 1000".
    return std::string(table) + " index " + std::to_string(index) + " outside 1 to " + std::to_string(capacity);
}

} // namespace

TableIndexError::TableIndexError(const char* table, int index, int capacity)
    : std::out_of_range(indexMessage(table, index, capacity))
    , m_table(table)
    , m_index(index)
{
}

UnitTable Units("Units");
// Each count is the last record number in use in its table, and GameTable::append advances it.
std::int32_t NumberOfUnits = 0;
WeaponTable Weapons("Weapons");
std::int32_t NumberOfWeapons = 0;
BuildMenuTable BuildMenus("BuildMenus");
std::int32_t NumberOfBM = 0;

OfficialMenuTable OfficialMenus("OfficialMenus");
UnitConflictTable UnitConflicts("UnitConflicts");
WeaponConflictTable WeaponConflicts("WeaponConflicts");
BuildMenuConflictTable BuildMenuConflicts("BuildMenuConflicts");
NameClashTable TdfNameClashes("TdfNameClashes");
NameListTable MapEffects("MapEffects");
ArchiveNameTable OfficialArchives("OfficialArchives");

QString TADir;
QString TempDir;
QString ProgramDir;
QString HPIViewPath;

bool DebugMode = false;
std::uint8_t Automatic = 0;
std::uint8_t AutoFixing = 0;
bool ShowAllWeaponConflicts = false;
bool WeaponIDsExhausted = false;
std::uint8_t MenusAligned = 0;

const QString VersionLabel = QStringLiteral("3.1 ßeta4");

int OfficialMenuCount()
{
    int n = 0;
    // Counting stops at the first empty row or at capacity. The non-const index marks each row
    // read as handed out, so a later reset clears those rows too.
    while (n < OfficialMenus.capacity() && !OfficialMenus[n + 1].UnitMenu.isEmpty())
        ++n;
    return n;
}

int TdfNameClashCount()
{
    int n = 0;
    while (n < TdfNameClashes.capacity() && TdfNameClashes[n + 1] != 0)
        ++n;
    return n;
}

QString withTrailingSeparator(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    // "C:/TA" becomes "C:/TA/"; an empty folder gives "/".
    return folder + QLatin1Char('/');
}

void EmptyRecordAndConflictTables()
{
    Units.reset();
    Weapons.reset();
    BuildMenus.reset();
    NumberOfUnits = 0;
    NumberOfWeapons = 0;
    NumberOfBM = 0;
    UnitConflicts.reset();
    WeaponConflicts.reset();
    BuildMenuConflicts.reset();
}

void ResetGameData()
{
    // The record and conflict tables are emptied by the same routine a reload uses, and then the
    // built-in lists, paths and flags are cleared.
    EmptyRecordAndConflictTables();
    OfficialMenus.reset();
    TdfNameClashes.reset();
    MapEffects.reset();
    OfficialArchives.reset();
    TADir.clear();
    TempDir.clear();
    ProgramDir.clear();
    HPIViewPath.clear();
    DebugMode = false;
    Automatic = 0;
    AutoFixing = 0;
    ShowAllWeaponConflicts = false;
    WeaponIDsExhausted = false;
    MenusAligned = 0;
}

} // namespace gamedata
