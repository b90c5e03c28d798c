#pragma once
// A reading writes only into the work folder the program holds, as start-up leaves it:
// private, marked, with its subfolders, held through one opened descriptor.
#include "files/FileServices.h"
#include "gamedata/GameData.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

// Empties work (made anew) and holds it as the work folder of the readings from now on.
inline void holdFreshWorkFolder(const std::filesystem::path& work)
{
    namespace fs = std::filesystem;
    files::LetGoOfWorkFolder();
    fs::remove_all(work);
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"})
        fs::create_directory(work / sub);
    const QString folder = QString::fromStdString(work.string());
    QString why;
    if (!files::CreateWorkFolderMarker(folder) || !files::HoldWorkFolder(folder, &why)) {
        std::fprintf(stderr, "cannot hold the work folder %s: %s\n", work.c_str(), qPrintable(why));
        std::exit(2);
    }
    gamedata::TempDir = folder + QLatin1Char('/');
}

} // namespace bench
