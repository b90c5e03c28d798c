#include "archive/ProtectedArchives.h"

#include "gamedata/GameData.h"
#include "platform/Text1252.h"
#include "windows/Preferences.h"

#include <QCheckBox>

bool IsProtectedArchive(const QString& archiveName)
{
    if (Preferences::instance()->editcavedog()->isChecked())
        return false;
    const QString name = platform::lower1252(archiveName);
    for (int i = 1; i <= OfficialArchives.capacity() && !OfficialArchives[i].isEmpty(); ++i) {
        if (name == OfficialArchives[i])
            return true;
    }
    return false;
}
