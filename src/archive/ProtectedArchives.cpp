/*
 * Decides whether an archive is the game maker's and so refused for edits, unless the preference
 * allows them.
 */
#include "archive/ProtectedArchives.h"

#include "gamedata/GameData.h"
#include "platform/Text1252.h"
#include "windows/Preferences.h"

#include <QCheckBox>

namespace archive {

bool IsProtectedArchive(const QString& archiveName)
{
    if (windows::Preferences::instance()->editcavedog()->isChecked())
        return false;
    const QString name = platform::lower1252(archiveName);
    // Walks OfficialArchives from index 1 until its capacity or the first empty name, comparing
    // names lowered as Windows-1252.
    for (int i = 1; i <= gamedata::OfficialArchives.capacity() && !gamedata::OfficialArchives[i].isEmpty(); ++i) {
        if (name == gamedata::OfficialArchives[i])
            return true;
    }
    return false;
}

} // namespace archive
