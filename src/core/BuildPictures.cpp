#include "core/BuildPictures.h"

#include "core/Bmp.h"
#include "core/FileServices.h"
#include "core/GameData.h"
#include "core/Gaf.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"

#include <optional>

namespace {

// A file of a work subfolder, named from game data: a bare name only, and the path must
// stay inside the work folder.
std::optional<QString> workFile(const QString& subfolder, const QString& fileName)
{
    if (!platform::isSafeName(fileName))
        return std::nullopt;
    return platform::resolveInside(TempDir, subfolder + QLatin1Char('/') + fileName);
}

// The menu page of a Menu text, less one, as it ends the page file's name ("2" gives "1").
std::optional<QString> pageNumber(const QString& menu)
{
    bool ok = false;
    const double value = menu.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return platform::generalForm(value - 1);
}

} // namespace

QString EnsureBuildPicture(int unit)
{
    const QString name = Units[unit].UnitName;
    const QString pictureName = name + QStringLiteral("_01.bmp");
    const auto picture = [&] { return workFile(QStringLiteral("bmpics"), pictureName); };

    std::optional<QString> path = picture();
    const std::optional<QString> pictures = platform::resolveInside(TempDir, QStringLiteral("bmpics"));
    if (!path || !pictures)
        return QString();
    if (FileExists(*path))
        return *path;

    const QString location = *pictures + QLatin1Char('/');
    classGAF gaf; // one reader for both files: an entry found in the gadget file wins
    if (const auto gadget = workFile(QStringLiteral("anims"), name + QStringLiteral("_gadget.gaf"))) {
        gaf.Load(*gadget);
        gaf.ExportAllImages(location, name);
        path = picture();
        if (path && FileExists(*path))
            return *path;
    }

    const QString wanted = platform::lower1252(name);
    for (int r = 1; r <= NumberOfBM; ++r) {
        const BuildMenuRecord& record = BuildMenus[r];
        if (record.Conflict != 0 || platform::lower1252(record.UnitName) != wanted)
            continue;
        if (const std::optional<QString> page = pageNumber(record.Menu)) {
            const auto menuPage = workFile(QStringLiteral("anims"), record.UnitMenu + *page + QStringLiteral(".gaf"));
            if (menuPage && FileExists(*menuPage)) {
                gaf.Load(*menuPage);
                gaf.ExportAllImages(location, name);
            }
        }
        break; // only the first builder is tried
    }
    path = picture();
    return path ? *path : QString();
}
