#pragma once
// The game maker's archives are left alone: no edit of one starts while the option "Allow
// edit of Cavedog files" is off.

#include <QString>

namespace archive {

// True when edits of this archive (a bare file name) are refused: it is one of the game
// maker's archives (OfficialArchives), compared without regard to case, and the option
// "Allow edit of Cavedog files" is off.
bool IsProtectedArchive(const QString& archiveName);

} // namespace archive
