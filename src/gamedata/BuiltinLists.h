#pragma once
// The two name lists that are part of the program itself: weapons the game uses without
// any unit, and the game maker's own archives.

namespace gamedata {

// MapEffects 1 to 8: the weapons maps and the game fire on their own.
void FillMapEffects();
// OfficialArchives 1 to 19, in lower case.
void FillOfficialArchives();

} // namespace gamedata
