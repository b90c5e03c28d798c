#pragma once
// The conflict scans: units sharing a unit number, weapons sharing an ID, build-menu
// entries of one builder on one menu page and button, and weapons sharing a section name.
// Each pair goes into the pair table of its kind and becomes one line of the main window's
// conflict list of that kind, whose item data (Qt::UserRole) is the pair number.
//
// The pairs are those of a plain search over every two records in record order: the outer
// record meets the first later record of its group that is not yet paired, and a record
// is in one pair at most. The scans find them by grouping records on their key, so a
// scan's time grows with the table, not with its square.
#include "conflicts/NoCaseNames.h"
#include "gamedata/GameData.h"
#include "windows/MainWindowLink.h"

#include <QSet>
#include <QString>

#include <future>
#include <vector>

namespace conflicts {

// The kind of a conflict names its list in the main window (List1, List2, List3).
using windows::ConflictKind;

// The single line of a list without pairs (item data 0).
QString noConflictsLine();

// The text of the list line of a pair (A and B are record numbers of the kind's table):
//   units:       Side(B) " " Name(B) " & " Side(A) " " Name(A)
//   weapons:     Section(B) " & " Section(A) " (" ID(A) ")"
//   build menus: UnitMenu(A) ": Menu " Menu(A) " Button " Button(A) "(" UnitName(A) " & " UnitName(B) ")"
QString ConflictListLine(ConflictKind kind, const gamedata::ConflictPair& pair);

// The scans paint through the installed main window link (nothing without one).
// Gives the list of the kind the single line "No conflicts found.".
void ShowNoConflicts(ConflictKind kind);

// Pairs found by the scans of the running check (0 for a scan that has not run yet).
struct ScanCounts {
    int units = 0;
    int weapons = 0;
    int buildMenus = 0;
};
const ScanCounts& scanCounts();
void resetScanCounts();

// Unit-number pairs: A is the later record, B the earlier one. Units without a number (0)
// pair with each other too. Fills UnitConflicts and List1 (cleared at the first pair).
// Returns the number of pairs.
int ScanUnitConflicts();

// A unit record replaced since the last unit-number scan, and its unit number then.
struct ChangedUnit {
    int record = 0;
    float numberBefore = 0.0f;
};

// The unit-number pairs, their marks, UnitConflicts and List1 as ScanUnitConflicts would
// make them, after the records named have been replaced (fresh, unmarked) and nothing else
// has changed since the last scan of the unit numbers (ScanUnitConflicts, or this): only the
// groups of the numbers these records left and joined are paired again, and only the lines
// from the first pair that moves on are changed. Returns the number of pairs.
int RescanUnitConflicts(const std::vector<ChangedUnit>& changed);

// The section names that units (as weapons, explosions and self-destructs, without regard to
// case) and MapEffects (case-exact) use. It refers to the units' text, which must stay as it
// is while it is used.
class UsedWeapons {
public:
    UsedWeapons();
    bool operator()(const QString& section) const { return m_byMaps.contains(section) || m_byUnits.contains(section); }

private:
    NoCaseNames m_byUnits;
    QSet<QString> m_byMaps;
};

// Weapon-ID pairs (A the earlier record, B the later one; ID 0 never pairs), then the
// merge of weapons shipped twice: of the records that share ID, section and name with a
// paired record, only the first paired one stays (whole records move down), and when that
// shortened Weapons the search starts again. With hideOrphans the lines of pairs with a
// weapon that no unit uses (and that MapEffects does not name) are taken out of List2 and
// noticelabel shows; the pairs and marks stay; usedAhead, when valid, gives the names used,
// gathered since the units were read. Returns the number of pairs.
int ScanWeaponConflicts(bool hideOrphans, std::future<UsedWeapons> usedAhead = {});

// Weapons whose section name (case-exact) other records share: record a is entered once
// per other record with its name, in record order. TdfNameClashes is emptied first and
// ends at its first 0; the picture tdf shows when there is an entry. Returns the number
// of entries.
int ScanNameClashes();

// Build-menu pairs: same builder, menu text and button, not menu 0 button 0; A the
// earlier record, B the later one. Fills BuildMenuConflicts and List3 (cleared at the
// first pair). Returns the number of pairs.
int ScanBuildMenuConflicts();

} // namespace conflicts
