#pragma once
// Weapon files of the work folder: the tagged files that the extraction wrote (a comment
// line, the "SourceUFO=" line, then the archive's file) and the short digest that the
// first check turns each of them into. Values are bytes as in the file (Windows-1252).
#include <cstdint>
#include <string>
#include <vector>

#include "conflicts/ParseSupport.h"
#include "conflicts/Statements.h"

#include <optional>

namespace conflicts {

struct WeaponSection {
    std::string Section; // between the brackets, case kept
    std::int16_t ID = 0;
    std::string Name;

    bool operator==(const WeaponSection&) const = default;
};

struct WeaponFileValues {
    std::string SourceUFO; // from the tag line only; empty when the file has no tag
    std::vector<WeaponSection> sections;

    bool operator==(const WeaponFileValues&) const = default;
};

// True for a header that opens a weapon's damage block rather than a weapon: "[DAMAGE]",
// whatever its case, with blanks around the name or anything after the "]".
bool isDamageHeader(std::string_view lineFromBracket);

// Where the weapons of a weapon file stand: each section's header line and the statement
// that gives its ID. A section starts at a header that is the first text of its line and
// is no damage block; its ID is its first statement whose key is "id" (any case) on the
// section's own level, not inside a nested block such as [DAMAGE]. The parser reads the
// ID there and the weapon-ID fix rewrites it there.
struct WeaponSectionSpot {
    std::string Section;
    std::size_t headerLine = 0;
    bool closed = true; // the header has its "]"
    std::optional<std::size_t> idLine;
    LinePiece idStatement;
};
std::vector<WeaponSectionSpot> LocateWeaponSections(const std::vector<std::string>& lines, std::size_t firstLine = 0);

// Each section takes its ID statement (above) and the first other line holding "name=".
// Key lines before a file's first section belong to no weapon.
WeaponFileValues ParseWeaponLines(const std::vector<std::string>& lines, ParseNotes* notes = nullptr);

std::vector<std::string> WeaponDigest(const WeaponFileValues& values);
WeaponFileValues ReadWeaponDigest(const std::vector<std::string>& lines, ParseNotes* notes = nullptr);

// The digest's ID line, also written by the weapon-ID fix.
std::string WeaponIDLine(std::int16_t id);

} // namespace conflicts
