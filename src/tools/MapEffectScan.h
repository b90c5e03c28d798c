#pragma once
// The weapons the game's maps fire by themselves: each map description file (.ota) of the
// work folder names its meteor weapon on a "meteorweapon" line. The orphan detector adds
// them to MapEffects after the built-in names, so that they count as used.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// The weapon a meteor-weapon line names: the text after the line's first "=" (the whole
// line when it has none) up to the first ";" after it (or the line's end), not trimmed.
// Nothing when the line does not hold "meteorweapon" (any case) or names nothing.
std::optional<std::string> MeteorWeaponName(std::string_view line);

// MapEffects from entry 9 on, written anew: the lower-case meteor weapons of the work
// folder's maps, each name once (also none of the built-in ones again). A name that finds
// the table full is skipped and logged. afterFile runs after each map file with the count
// of files read. Returns the number of entries in use (8 + the names added).
int ScanMapEffects(const std::function<void(int filesRead)>& afterFile = {});

} // namespace tools
