#pragma once
// Adding and removing build-menu entries in the build-menu files (download\*.tdf) of the
// archives, for the build-menu editor. Both run through the one archive transaction and
// change the archive's own file and the work folder's copy; the caller reloads.
//
// An added entry goes to the end of the unit's own build-menu file (its unit name +
// ".tdf" in the unit's archive), written as a MenuEntryBlock. A removed entry is found by
// the build-menu edits' one check (its ordinal, and only when the block builds the
// record's unit for the record's builder at the record's place); a file left with
// nothing in it leaves the archive and the work folder.

#include "archive/ArchiveEdit.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// ---- the edits, on the bytes of one file ------------------------------------------------------

namespace gamedata {
struct BuildMenuRecord;
struct UnitRecord;
} // namespace gamedata

namespace buildmenus {

// The number of "[MENUENTRY" headers (any case) from line firstLine on; one inside a
// comment counts for nothing.
int CountMenuHeaders(std::string_view bytes, std::size_t firstLine = 0);

// The archive's form of a new entry: seven lines, each ended by CR LF, for unit placed in
// builder's menu on page and button, with header number n.
std::string MenuEntryBlock(int n, const gamedata::UnitRecord& unit, const gamedata::UnitRecord& builder, int page,
                           int button);
// The work copy's form: five lines without braces, TABs or comments.
std::string MenuEntryWorkBlock(int m, const gamedata::UnitRecord& unit, const gamedata::UnitRecord& builder, int page,
                               int button);

// The archive's file (empty: a new file) with the entry appended: every line kept with its
// own end, one empty line after a last line that is not empty, then the block numbered
// after the header lines already there.
std::string WithMenuEntryAdded(std::string_view file, const gamedata::UnitRecord& unit,
                               const gamedata::UnitRecord& builder, int page, int button);
// The work copy (empty: a new one, which first gets the archive's name) with the entry
// appended.
std::string WithWorkEntryAdded(std::string_view work, std::string_view archive, const gamedata::UnitRecord& unit,
                               const gamedata::UnitRecord& builder, int page, int button);

struct EntryRemoval {
    std::string bytes;
    bool found = false;
    std::size_t begin = 0, end = 0; // the bytes taken out
};
// The file (firstLine 0 for the archive's file, 1 for the work copy) without the block of
// the entry, from its header up to the next header or the end of the file (whole lines
// where the block has its lines to itself; a block that shares a line with another entry
// leaves that entry's bytes and the line's end as they were); every other byte kept. found
// is false, with *reason set, when the block is not the record's.
EntryRemoval WithMenuEntryRemoved(std::string_view bytes, std::size_t firstLine, const gamedata::BuildMenuRecord& entry,
                                  std::string* reason);

// True when the file holds nothing but blanks, braces and comments.
bool HoldsNoEntry(std::string_view bytes);

// ---- the archive edits ------------------------------------------------------------------------

// Adds an entry for unit record unit to builder record builder's menu on page and button,
// in the unit's own build-menu file; the game is to read the new block with its four
// values, and no other value otherwise. Refused with a box, before anything changes: a
// record that is not loaded, a unit name that cannot be a file name, the standard
// refusals of a fix, and a work copy that belongs to another archive (a file of the same
// name in a later archive hides this one's, so the game would never see the entry).
// No backup of the archive is kept.
// run: the command's edits it is one of, if any (archive/EditRun.h); so for RemoveMenuEntry.
archive::ArchiveEditResult AddMenuEntry(int unit, int builder, int page, int button, archive::EditRun* run = nullptr);

// Removes BuildMenus(entry) from its build-menu file; the game is to read nothing of the
// block taken out, and every other value as before. Refused with a box before anything
// changes: a built-in row ("Unable to move this menu - it is a GUI"), a file name that is
// not a bare name, the standard refusals of a fix. No backup of the archive is kept.
archive::ArchiveEditResult RemoveMenuEntry(int entry, archive::EditRun* run = nullptr);

// The refusals of AddMenuEntry and RemoveMenuEntry alone, with their boxes: true when the
// edit may go on. A drop that makes two edits asks both before it changes anything.
bool MayAddMenuEntry(int unit, int builder);
bool MayRemoveMenuEntry(int entry);

// The box of a built-in row of the game, which lives in no file.
void refuseBuiltIn();

} // namespace buildmenus
