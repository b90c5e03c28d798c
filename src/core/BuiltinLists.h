#pragma once
// The two name lists that are part of the program itself: weapons the game uses without
// any unit, and the game maker's own archives.

#include <QString>

// MapEffects 1 to 8: the weapons maps and the game fire on their own.
void FillMapEffects();
// OfficialArchives 1 to 19, in lower case.
void FillOfficialArchives();

// True when edits of this archive (a bare file name) are refused: it is one of the game
// maker's archives, compared without regard to case, and the option "Allow edit of
// Cavedog files" is off.
bool IsProtectedArchive(const QString& archiveName);
