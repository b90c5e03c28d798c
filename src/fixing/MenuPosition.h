#pragma once
// Moving one build-menu entry to another menu page and button: the rewrite of its MENU and
// BUTTON values in the build-menu file inside its archive and in the work folder's copy,
// through the one archive transaction. The new-position chooser, the build-menu editor and
// the aligner move entries with SetMenuPosition; they show the progress window before and
// hide it, play the sounds, show the fixed box and reload afterwards.

#include "archive/ArchiveEdit.h"
#include "fixing/Rewrites.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace gamedata {
struct BuildMenuRecord;
}

namespace fixing {

// The file (bytes; firstLine 0 for the archive's own file, 1 for the work folder's copy,
// whose first line names the archive) with the entry's MENU and BUTTON values set to
// newMenu and newButton. The entry is found with conflicts::LocateMenuEntry: entry
// MenuEntry of the file, and only when its UNITNAME and UNITMENU are the record's.
// Only the values change: a line holding nothing but the statement becomes lead + "MENU="
// + newMenu + ";" (lead: a TAB in the archive's file, nothing in the work copy); every
// other byte of the file stays as it was, each line with its own line end, the bytes of
// an entry that shares a line with this one included; a statement that shares its line
// keeps its key and the blanks around its value. A key the entry lacks is added after its
// last statement, inside the entry's block, on a line of its own (lead + key + "=" + value
// + ";"): below the statement's line when only comments that end on it follow the
// statement there; else right after the statement, what followed it (the block's "}", the
// next entry's header, a comment that runs on) moving to the next line. A last statement
// without its ";" reads as before: one that a brace stops gets its ";", one that runs to its
// line's end (or to a comment there) keeps its bytes and stays the last of its line.
// changes == 0 and *error set when the entry is not there or is another unit's.
Rewritten RewriteMenuPosition(std::string_view bytes, std::size_t firstLine, const gamedata::BuildMenuRecord& entry,
                              int newMenu, int newButton, std::string_view lead, std::string* error);

// Moves BuildMenus(entryIndex), a download entry, to newMenu / newButton: the archive
// named by its SourceUFO is edited through archive::EditArchive (its backup while "Make
// backups" is checked, the pack method of the options), the archive's own file and the
// work copy rewritten with RewriteMenuPosition. The progress window's bars go (100, 100, 10)
// after each rewrite and (100, 100, 22) before packing. A built-in row, a record number of
// no entry, and the standard refusals of a fix (fixing off, protected archive, a record the
// program did not tag) are refused with their box; a failure of the edit shows the
// transaction's one box; so does a move the game would not read as the new MENU and BUTTON
// of the entry's block, with everything else as before. Changes nothing in memory: the
// caller reloads. run: the command's edits it is one of, if any (archive/EditRun.h).
archive::ArchiveEditResult SetMenuPosition(int entryIndex, int newMenu, int newButton, archive::EditRun* run = nullptr);

} // namespace fixing
