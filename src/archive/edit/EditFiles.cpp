// The files of an archive edit: see EditFiles.h. The game folder's archive by its name
// (ArchiveInGameFolder) is found here too.

#include "archive/edit/EditFiles.h"

#include "archive/ArchiveEdit.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/FileNames.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace archive {

namespace edit {

const QString CR = QStringLiteral("\r");

QString workFolderShown() { return QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir)); }

QString libraryText(const hpi::Result& result) { return platform::decode1252(result.message()); }

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(platform::nativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's index is told of the removal (platform/PathResolver.h).
bool removeFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    platform::OwnFolderChange change(info.path());
    if (::unlink(platform::nativePath(path).constData()) == 0) {
        change.after(QString(), info.fileName());
        return true;
    }
    *error =
        QStringLiteral("cannot remove ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st {};
    if (::lstat(platform::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool isTheFile(const std::optional<FileIdentity>& found, const FileIdentity& file)
{
    return found && found->device == file.device && found->inode == file.inode;
}

// True when the folder holds an entry of exactly this name (its bytes, not its letters
// without regard to case): on a file system that ignores case, a name finds the file also
// after another program renamed it to another case. The folder is listed afresh, since its
// index follows only the program's own changes.
bool folderHoldsName(const QString& folder, const QByteArray& name)
{
    DIR* const dir = ::opendir(platform::nativePath(folder).constData());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool holdsExactName(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray bytes = platform::nativePath(path);
    return folderHoldsName(info.path(), bytes.mid(bytes.lastIndexOf('/') + 1));
}

// The archive is still the file that was read, under the name it was read by.
bool stillTheFileRead(const QString& archive, const FileIdentity& read)
{
    return isTheFile(identityOf(archive), read) && holdsExactName(archive);
}

// Removes a file of ours that the edit no longer needs, while its name still holds the file
// that was kept there (another is left to the next start's clean-up). When the last name of
// a large file goes, the system frees its storage, which takes a tenth of a second and more
// for 256 MiB on a disk; it does so only once the last descriptor of the file is closed, so
// one is held across the removal and closed on a thread of its own: nobody waits for it.
void removeWithoutWaiting(const QString& path, const FileIdentity& kept)
{
    const int fd = ::open(platform::nativePath(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !isTheFile(FileIdentity{st.st_dev, st.st_ino}, kept)) {
        if (fd >= 0)
            ::close(fd);
        windows::DebugLog(QStringLiteral("left for the next start's clean-up: ") + path);
        return;
    }
    QString error;
    if (!removeFile(path, &error))
        windows::DebugLog(error);
    if (st.st_nlink > 1) { // another name keeps the storage
        ::close(fd);
        return;
    }
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

// The same file, or two files of the same bytes.
bool sameContents(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    if (::stat(platform::nativePath(a).constData(), &sa) != 0 ||
        ::stat(platform::nativePath(b).constData(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QFile fa, fb;
    const int da = ::open(platform::nativePath(a).constData(), O_RDONLY | O_CLOEXEC);
    const int db = ::open(platform::nativePath(b).constData(), O_RDONLY | O_CLOEXEC);
    const bool opened = da >= 0 && db >= 0 && fa.open(da, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) &&
                        fb.open(db, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) {
        if (da >= 0 && !fa.isOpen())
            ::close(da);
        if (db >= 0 && !fb.isOpen())
            ::close(db);
        return false;
    }
    constexpr qint64 Piece = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(Piece);
        if (pa.isEmpty() || pa != fb.read(Piece))
            return false;
    }
    return fb.atEnd();
}

} // namespace edit

std::optional<QString> ArchiveInGameFolder(const QString& name, QString& reason, platform::FolderIndex* gameFolder)
{
    if (!platform::isSafeName(name)) {
        reason = QStringLiteral("its name is not the name of a file in the game folder");
        return std::nullopt;
    }
    const QString folder = platform::withoutTrailingSeparator(gamedata::TADir);
    std::optional<QString> found;
    if (gameFolder) {
        found = gameFolder->existingInside(name);
    } else if (const std::optional<QString> entry = platform::findNoCase(folder, name)) {
        found = folder + QLatin1Char('/') + *entry;
    }
    struct stat st {};
    if (!found || ::lstat(platform::nativePath(*found).constData(), &st) != 0) {
        reason = QStringLiteral("it is not in the game folder");
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file (a link or a folder is never rewritten)");
        return std::nullopt;
    }
    return found;
}

} // namespace archive
