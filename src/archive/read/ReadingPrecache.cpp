// The last step of a reading (Reading.h): the offer, made once, to precache every build
// picture of the work folder into the program's precache folder, and the copy of those
// pictures into the work folder. It calls the pictures library, the settings and the boxes.

#include "archive/read/Reading.h"

#include "pictures/Bmp.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <optional>
#include <sys/stat.h>

namespace archive::read {

using namespace windows;

namespace {

// A copy of a regular file, written under a temporary name beside the target and renamed.
bool copyPicture(const QString& from, const QString& to)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    return pictures::WritePictureFile(to, {bytes.constData(), std::size_t(bytes.size())});
}

} // namespace

void Reading::precacheOffer()
{
    if (!settings::readText(settings::Precache).isEmpty())
        return;
    if (!windows::askYesNo(boxParent(),
                           QStringLiteral("Would you like to precache all the existing build menu pictures? This will "
                                          "require about 5-10mb of hard disk space, but will make menu picture viewing "
                                          "instant. You will only need to do this once."),
                           QStringLiteral("Precache?"))) {
        settings::writeText(settings::Precache, QStringLiteral("No"));
        return;
    }

    const QString folder = PrecacheFolder();
    QDir().mkdir(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        // The answer stays unstored, so the offer comes again once the folder can be made.
        DebugLog(QStringLiteral("cannot make the precache folder ") + folder);
        windows::showWarning(boxParent(),
                             QStringLiteral("The precache folder ") + folder +
                                 QStringLiteral(" could not be made, so no pictures were precached. You will be asked "
                                                "again next time."),
                             QStringLiteral("Precache?"));
        return;
    }

    const QString anims =
        platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), QStringLiteral("anims"));
    const QStringList gafs = platform::listFolder(anims, QStringLiteral("*.gaf"));
    w.Label4()->setText(QStringLiteral("Please"));
    w.Label5()->setText(QStringLiteral("wait"));
    int done = 0;
    // What one picture and the whole precache may write is bounded, whatever the GAF files claim.
    pictures::PictureBudget budget;
    budget.left = pictures::PrecacheBytesMax - pictures::PictureFolderBytes(folder);
    for (const QString& name : gafs) {
        pictures::classGAF gaf;
        gaf.Load(anims + QLatin1Char('/') + name);
        pictures::ExportPictures(gaf, folder + QLatin1Char('/'), QStringLiteral("*.*"), &budget);
        ++done;
        setBar(w.statusmeter1(), done * 100.0 / gafs.size());
        setBar(w.statusmeter2(), done * 100.0 / gafs.size());
        yieldNow();
    }
    if (MiniMe::isLoaded())
        MiniMe::unload();
    settings::writeText(settings::Precache, QStringLiteral("Yes"));
    copyPrecache(folder);
}

void Reading::copyPrecache(const QString& folder)
{
    const QString work = platform::withoutTrailingSeparator(gamedata::TempDir);
    if (!pictures::PrecacheCopyFits(folder, work))
        return;
    // Names are looked up in the work folder's index, which follows the copies made here:
    // the folder changes with every copy, so looking into it afresh would list it each time.
    for (const QString& name : platform::listFolder(folder, QStringLiteral("*.bmp"))) {
        const std::optional<platform::FolderIndex::Target> target =
            platform::isSafeName(name) ? targets.resolve(QStringLiteral("bmpics/") + name) : std::nullopt;
        const bool copied = target && copyPicture(folder + QLatin1Char('/') + name, target->path);
        if (target)
            targets.noteWritten(*target, copied);
        if (!copied)
            DebugLog(QStringLiteral("cannot copy the precached picture ") + name);
    }
}

} // namespace archive::read
