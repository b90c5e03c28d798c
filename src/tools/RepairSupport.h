#pragma once
// The archive side of the orphan repairs: each edits the archive's own file inside the
// transaction's extracted copy, and asks for the work folder's copy to follow once the
// archive is in place. A file left with nothing in it leaves the archive and the work
// folder.

#include "archive/ArchiveEdit.h"
#include "tools/OrphanEdits.h"

#include <QString>

class QWidget;

namespace gamedata {
struct BuildMenuRecord;
}

namespace tools {

// Removes the weapon section from weapons\fileName and from its work copy. missing: the
// archive's file holds no such section.
archive::EditOutcome RemoveWeaponFromCopies(archive::ArchiveEditContext& edit, const QString& fileName,
                                            const QString& section, bool& missing);

// Removes the build-menu entry from its file download\FileName and from its work copy.
// missing: the entry was not found where the record says it is.
archive::EditOutcome RemoveMenuEntryFromCopies(archive::ArchiveEditContext& edit,
                                               const gamedata::BuildMenuRecord& entry, bool& missing);

// Gives the unit file units\fileName's weapon field the value (empty: no weapon), in the
// archive's file and in its work copy.
archive::EditOutcome RewriteUnitWeapon(archive::ArchiveEditContext& edit, const QString& fileName, WeaponField field,
                                       const QString& value);

// The box of a record whose archive is not one the program itself tagged and found in
// the game folder: nothing is changed.
void refuseUntaggedArchive(const QString& archive, QWidget* parent);

// What an orphan line stands for, whatever its place in the list: archive, file and
// section (weapons) or entry (build menus), lower case, joined by "|", archive first.
QString orphanKey(bool weapon, int record);

} // namespace tools
