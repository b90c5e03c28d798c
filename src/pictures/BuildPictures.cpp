/*
 * Makes and finds unit build-button pictures, and sets the limits on what picture exports may
 * write. ExportPictures wraps classGAFAnimation::ExportAllImages: it estimates each entry's BMP
 * output from its first frame, then skips entries over PictureBytesMax or over an optional shared
 * PictureBudget. PictureFolderBytes and PrecacheCopyFits decide whether a precache folder may be
 * copied into the work folder. EnsureBuildPicture returns the cached picture if one exists;
 * otherwise it exports from the unit's gadget file, then from its first builder's menu-page file,
 * both loaded into a single classGAF reader.
 */
#include "pictures/BuildPictures.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "pictures/Bmp.h"
#include "pictures/Gaf.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"

#include <QFile>

#include <optional>
#include <sys/stat.h>

namespace pictures {

namespace {

// A file of a work subfolder, named from game data: a bare name only, and the path must
// stay inside the work folder.
std::optional<QString> workFile(const QString& subfolder, const QString& fileName)
{
    // A name is checked before any path is built from it, so separators or ".." never reach
    // resolveInside.
    if (!platform::isSafeName(fileName))
        return std::nullopt;
    return platform::resolveInside(gamedata::TempDir, subfolder + QLatin1Char('/') + fileName);
}

// The menu page of a Menu text, less one, as it ends the page file's name ("2" gives "1").
std::optional<QString> pageNumber(const QString& menu)
{
    bool ok = false;
    const double value = menu.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // For example, "2" parses to 2.0 and generalForm(1.0) gives "1"; text that is not a number
    // gives nullopt, and that builder is skipped.
    return platform::generalForm(value - 1);
}

// What exporting a frame writes: its own BMP file, or those of its subframes.
std::int64_t frameBytes(const classGAFFrame& frame)
{
    // A frame with subframes writes only its subframes' files, so its own pixels are not counted.
    if (frame.Subframes.empty()) {
        if (frame.Width() <= 0 || frame.Height() <= 0)
            return 0;
        // BMP rows are padded to a multiple of 4 bytes: a width of 65 becomes 68, so 65 x 2 costs
        // BmpPixelOffset + 136.
        return BmpPixelOffset + (std::int64_t(frame.Width()) + 3) / 4 * 4 * frame.Height();
    }
    std::int64_t sum = 0;
    for (const classGAFFrame& sub : frame.Subframes)
        sum += frameBytes(sub);
    return sum;
}

} // namespace

void ExportPictures(const classGAF& gaf, const QString& location, const QString& IWant, PictureBudget* budget)
{
    const bool all = IWant == QLatin1String("*.*");
    for (const classGAFAnimation& animation : gaf.Animations) {
        const QString name = platform::decode1252(animation.Name);
        if (!all && platform::lower1252(name) != platform::lower1252(IWant))
            continue;
        // Entries that write nothing (no frame, a bad name, a picture already there) cost
        // nothing; the export itself skips them.
        if (animation.Frames.empty() || !platform::isSafeName(name) ||
            files::FileExists(location + name + QLatin1String("_01.bmp"))) {
            animation.ExportAllImages(location, IWant);
            continue;
        }
        // Only the first frame is counted, because only the first frame is exported.
        const std::int64_t bytes = frameBytes(animation.Frames.front());
        if (bytes > PictureBytesMax) {
            windows::DebugLog(QStringLiteral("picture %1 not exported: it would write %2 bytes, more than %3")
                                  .arg(name)
                                  .arg(bytes)
                                  .arg(PictureBytesMax));
            continue;
        }
        // The per-picture cap is checked first, and the budget only shrinks by what is actually
        // exported.
        if (budget && bytes > budget->left) {
            windows::DebugLog(
                QStringLiteral("picture %1 not exported: no room left of %2 bytes").arg(name).arg(PrecacheBytesMax));
            continue;
        }
        animation.ExportAllImages(location, IWant);
        if (budget)
            budget->left -= bytes;
    }
}

std::int64_t PictureFolderBytes(const QString& folder)
{
    std::int64_t sum = 0;
    for (const QString& name : platform::listFolder(folder, QStringLiteral("*.bmp"))) {
        struct stat st {};
        // lstat with S_ISREG counts neither links nor folders, and a file that cannot be examined
        // adds nothing.
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            sum += st.st_size;
    }
    return sum;
}

bool PrecacheCopyFits(const QString& precacheFolder, const QString& workFolder)
{
    const std::int64_t bytes = PictureFolderBytes(precacheFolder);
    if (bytes > PrecacheBytesMax) {
        windows::DebugLog(QStringLiteral("precache not copied: it holds %1 bytes of pictures, more than %2")
                              .arg(bytes)
                              .arg(PrecacheBytesMax));
        return false;
    }
    const std::int64_t free = platform::system().freeBytes(workFolder);
    // A negative result means the free space is unknown and counts as none. For example, 10 MiB of
    // pictures with 35 MiB free leaves 25 MiB, which is below the 30 MiB spare, so the copy is
    // refused.
    if (free < 0 || free - bytes < WorkFolderSpareBytes) {
        windows::DebugLog(
            QStringLiteral("precache not copied: %1 bytes of pictures, %2 bytes free on the work folder's disk")
                .arg(bytes)
                .arg(free));
        return false;
    }
    return true;
}

QString EnsureBuildPicture(int unit)
{
    const QString name = gamedata::Units[unit].UnitName;
    const QString pictureName = name + QStringLiteral("_01.bmp");
    // The path is resolved again after each export, so a file just written is found whatever the
    // case of its name.
    const auto picture = [&] { return workFile(QStringLiteral("bmpics"), pictureName); };

    std::optional<QString> path = picture();
    const std::optional<QString> pictures = platform::resolveInside(gamedata::TempDir, QStringLiteral("bmpics"));
    if (!path || !pictures)
        return QString();
    if (files::FileExists(*path))
        return *path;

    const QString location = *pictures + QLatin1Char('/');
    // LoadBytes skips names that are already loaded, so the menu page cannot override an entry
    // from the gadget file.
    classGAF gaf; // one reader for both files: an entry found in the gadget file wins
    if (const auto gadget = workFile(QStringLiteral("anims"), name + QStringLiteral("_gadget.gaf"))) {
        gaf.Load(*gadget);
        // IWant is the unit name, so only that entry is exported.
        ExportPictures(gaf, location, name);
        path = picture();
        if (path && files::FileExists(*path))
            return *path;
    }

    const QString wanted = platform::lower1252(name);
    for (int r = 1; r <= gamedata::NumberOfBM; ++r) {
        const gamedata::BuildMenuRecord& record = gamedata::BuildMenus[r];
        if (record.Conflict != 0 || platform::lower1252(record.UnitName) != wanted)
            continue;
        if (const std::optional<QString> page = pageNumber(record.Menu)) {
            const auto menuPage = workFile(QStringLiteral("anims"), record.UnitMenu + *page + QStringLiteral(".gaf"));
            if (menuPage && files::FileExists(*menuPage)) {
                gaf.Load(*menuPage);
                ExportPictures(gaf, location, name);
            }
        }
        // The loop stops at the first matching builder even when its page text is not a number or
        // its file is missing.
        break; // only the first builder is tried
    }
    path = picture();
    // The path is returned even when no picture was made; the caller must check that the file
    // exists.
    return path ? *path : QString();
}

} // namespace pictures
