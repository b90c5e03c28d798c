#include "fixing/DialogParts.h"

#include "gamedata/GameData.h"
#include "pictures/BuildPictures.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "windows/Boxes.h"

namespace fixing {

QString buildPictureOf(int unitIndex)
{
    // Record numbers come from labels filled before the last reload: only a number of the
    // current table names a unit.
    if (unitIndex < 1 || unitIndex > gamedata::NumberOfUnits || !gamedata::Units.has(unitIndex))
        return QString();
    return pictures::EnsureBuildPicture(unitIndex);
}

int wholeNumber(const QString& text)
{
    const std::optional<std::int32_t> n = platform::toInt32(platform::numericPrefix(text));
    return n ? *n : 0;
}

QString archivePathOf(const QString& archiveName, QWidget* parent)
{
    if (std::optional<QString> path = platform::resolveInside(gamedata::TADir, archiveName);
        path && platform::isSafeName(archiveName))
        return *path;
    windows::showWarning(parent,
                         QStringLiteral("The archive name \"") + archiveName +
                             QStringLiteral("\" is not a plain file name of the game folder, so it is not opened."));
    return QString();
}

} // namespace fixing
