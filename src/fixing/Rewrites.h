#pragma once
// The rewrites that carry a new unit number or weapon ID into a definition file: the
// archive's own file inside the extracted archive, and the work folder's digest that the
// reload reads. Each finds the statements on the tokens of the one reader of definition
// files (platform/DefinitionTokens.h), the ones the conflict check read, changes only them,
// keeps every other byte of the file (each line its own line end) and counts what it
// changed.

#include "archive/ArchiveEdit.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixing {

// " // Original ID was <old> - Edited on <date and time> using Varnholt - <web page>",
// or the empty text while the option "Write Info" is off.
QString EditComment(const QString& oldValue);

// A rewritten file and the number of statements changed (or added) in it.
struct Rewritten {
    std::string bytes;
    int changes = 0;
};

// Unit file: every "UnitNumber" statement (key in any case, blanks around "=") gets
// newNumber; a line holding only that statement becomes TAB + "UnitNumber=" + newNumber
// + ";" + comment, any other line keeps its text around the new value and gets the
// comment at its end (none when the line ends in a statement without ";", which the
// comment would cut short, or in a "/*" comment that closes on a later line, which would
// take it in). A file without the key gets the statement as the first line of its
// [UNITINFO] block, right after the block's "{"; what followed that brace on its line moves
// to the line after the statement, so the number is inside the block even when the block
// closes on the line it opens on.
Rewritten RewriteUnitFile(std::string_view bytes, std::string_view newNumber, std::string_view comment);
// Unit digest: its "UnitNumber=" line becomes "UnitNumber=" + newNumber + ";".
Rewritten RewriteUnitDigest(std::string_view bytes, std::string_view newNumber);

// Any definition file: every statement whose key is lowKey (compared in lower case) gets
// value, in the same way as a unit number (a line holding only that statement becomes TAB
// + key + "=" + value + ";" + comment). Nothing is added when there is no such statement.
Rewritten RewriteStatements(std::string_view bytes, std::string_view lowKey, std::string_view key,
                            std::string_view value, std::string_view comment);

// Weapon file: in every section named section (any case), the ID statement the conflict
// check reads and every later one on the section's own level (conflicts::WeaponSections) get
// newID, in the same way as a unit number.
Rewritten RewriteWeaponFile(std::string_view bytes, std::string_view section, std::string_view newID,
                            std::string_view comment);
// Weapon digest: the "ID=" line that follows "[" + section + "]" becomes "ID=" + newID + ";".
// With withID (per section of that name in the weapon file, in file order: whether it holds an
// ID statement, as WeaponSectionsWithID gives it), only in the sections that hold one there,
// so that the digest reads as the file after RewriteWeaponFile.
Rewritten RewriteWeaponDigest(std::string_view bytes, std::string_view section, std::string_view newID,
                              const std::vector<bool>* withID = nullptr);
std::vector<bool> WeaponSectionsWithID(std::string_view bytes, std::string_view section);

// The work copy of a fix, the file of the work folder's subfolder found without regard to
// case, read whole into bytes; nothing when it is missing or cannot be read.
std::optional<QString> ReadWorkCopy(const QString& folder, const QString& fileName, std::string& bytes);

// The two copies of a fix: the archive copy in the edit's extracted tree (rewritten at
// once) and the work copy (rewritten by the edit once the archive is in place). The
// outcome counts the archive copy's changes; an error when either copy is missing or
// holds nothing to change. The edit declares the value the game is to read ([UNITINFO]
// UnitNumber, or the section's ID), so that the transaction refuses a rewrite the game
// would read otherwise.
archive::EditOutcome SetUnitNumber(archive::ArchiveEditContext& edit, const QString& fileName, const QString& oldNumber,
                                   const QString& newNumber);
archive::EditOutcome SetWeaponID(archive::ArchiveEditContext& edit, const QString& fileName, const QString& oldID,
                                 const QString& section, const QString& newID);

} // namespace fixing
