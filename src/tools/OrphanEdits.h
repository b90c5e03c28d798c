#pragma once
// The file edits behind the orphan repairs, on the bytes of one file: a weapon section
// out of a weapon file and its digest, a unit's weapon field in its digest. Each keeps
// every other byte of the file (each line its own line end) and says whether it found
// what it was to change. A build-menu entry leaves its file through
// buildmenus::WithMenuEntryRemoved, the editor's removal.

#include <cstddef>
#include <string>
#include <string_view>

namespace gamedata {
struct BuildMenuRecord;
}

namespace tools {

struct FileEdit {
    std::string bytes;
    bool found = false;
    std::size_t begin = 0, end = 0; // RemoveWeaponSection: the bytes taken out
};

// Weapon file of an archive: the first section named section (any case) as the check
// reads it (conflicts::WeaponSections), from its header up to the next section the
// check reads, or to the end of the file: whole lines where the section has its lines to
// itself; a section that shares a line with another leaves that one's bytes as they were.
// A "[DAMAGE]" block goes with its weapon; a following "[CORE_DAMAGE_RAY]" is a weapon of
// its own.
FileEdit RemoveWeaponSection(std::string_view bytes, std::string_view section);

// Weapon digest of the work folder: the line "[" + section + "]" and its key lines, up to
// the next header.
FileEdit RemoveWeaponDigestSection(std::string_view bytes, std::string_view section);

// True when the text holds nothing but blanks, empty lines and comments: a file of an
// archive that is left like this goes out of the archive.
bool HoldsNothing(std::string_view bytes);

// The key of a unit's weapon field as unit files spell it: "Weapon1", "Weapon2",
// "Weapon3", "ExplodeAs", "SelfDestructAs".
enum class WeaponField { Weapon1, Weapon2, Weapon3, ExplodeAs, SelfDestructAs };
std::string_view fieldKey(WeaponField field);

// Unit digest of the work folder: its line for the field becomes key + "=" + value + ";".
FileEdit RewriteUnitDigestField(std::string_view bytes, WeaponField field, std::string_view value);

} // namespace tools
