/*
 * Checks whether the work folder and its subfolders are still the program's own, and routes such
 * findings to one collector. WhatStandsInWorkFolder inspects with lstat and fstatat, never
 * following links, and names up to three findings while counting the rest. A WorkFolderChanges
 * object becomes the collector when it is built while none is registered, and stops being it when
 * destroyed. gather logs every finding and stores only the first in that collector; it returns
 * false when none is registered, so the caller reports the finding itself.
 */
#include "files/WorkFolderChanges.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/PathResolver.h"
#include "windows/DebugLog.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Set by a constructor only while empty and cleared only by that same object's destructor, so
// objects built inside another never gather.
WorkFolderChanges* s_gathering = nullptr; // the outermost that lives

// What a link, read where it is, leads to.
QString linkTarget(int folder, const char* name)
{
    char target[PATH_MAX];
    // readlinkat writes no terminating zero, so n bounds the text; a failed read (-1) or an empty
    // result leaves out the " to" part.
    const ssize_t n = ::readlinkat(folder, name, target, sizeof target);
    return n > 0 ? QStringLiteral(" to ") + QFile::decodeName(QByteArray(target, int(n))) : QString();
}

// What stands at name in folder where a folder of the program's own belongs; empty when that is
// what stands there.
QString notOurFolder(int folder, const char* name, const struct stat& st, const QString& shown)
{
    if (S_ISLNK(st.st_mode))
        return shown + QStringLiteral(" is a symbolic link") + linkTarget(folder, name);
    if (!S_ISDIR(st.st_mode))
        return shown + QStringLiteral(" is no folder");
    if (st.st_uid != ::getuid())
        return shown + QStringLiteral(" is a folder of another user");
    return {};
}

} // namespace

QString WhatStandsInWorkFolder()
{
    // Five findings, for example, give three named and "; and 2 more such".
    constexpr int Named = 3;
    QStringList named;
    int more = 0;
    const auto found = [&](const QString& what) {
        if (named.size() < Named)
            named << what;
        else
            ++more;
    };
    const QByteArray root = QFile::encodeName(platform::withoutTrailingSeparator(gamedata::TempDir));
    struct stat st {};
    if (::lstat(root.constData(), &st) != 0)
        return QStringLiteral("the work folder itself is gone");
    const QString itself = QStringLiteral("the work folder itself");
    if (const QString what = notOurFolder(AT_FDCWD, root.constData(), st, itself); !what.isEmpty())
        return what;
    // The folder under its name is still the one this instance holds.
    struct stat held {};
    const int heldFd = HeldWorkFolder().fd();
    // Device and inode differ when the folder was moved away and another was put under the same
    // name, which the lstat checks above would pass. The check is skipped when no folder is held
    // or fstat fails.
    if (heldFd >= 0 && ::fstat(heldFd, &held) == 0 && (held.st_dev != st.st_dev || held.st_ino != st.st_ino))
        return itself + QStringLiteral(" is another folder now");
    const int folder = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A root that cannot be opened yields no finding.
    if (folder < 0)
        return {};
    for (const char* name : WorkSubfolders) {
        struct stat sub {};
        if (::fstatat(folder, name, &sub, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone: nothing stands in its place
        if (const QString what = notOurFolder(folder, name, sub, QLatin1String(name)); !what.isEmpty()) {
            found(what);
            continue;
        }
        const int subFolder = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* const dir = subFolder >= 0 ? ::fdopendir(subFolder) : nullptr;
        if (!dir) {
            if (subFolder >= 0)
                ::close(subFolder);
            continue;
        }
        // The program never makes a link there.
        while (const dirent* entry = ::readdir(dir)) {
            // DT_UNKNOWN comes from file systems that do not fill d_type, so fstatat below settles
            // the type.
            if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            struct stat file {};
            if (::fstatat(::dirfd(dir), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(file.st_mode))
                continue;
            if (named.size() < Named)
                found(QLatin1String(name) + QLatin1Char('/') + QFile::decodeName(entry->d_name) +
                      QStringLiteral(" is a symbolic link") + linkTarget(::dirfd(dir), entry->d_name));
            else
                ++more;
        }
        ::closedir(dir);
    }
    ::close(folder);
    QString text = named.join(QStringLiteral("; "));
    if (more > 0)
        text += QStringLiteral("; and %1 more such").arg(more);
    return text;
}

WorkFolderChanges::WorkFolderChanges()
{
    if (!s_gathering)
        s_gathering = this;
}

WorkFolderChanges::~WorkFolderChanges()
{
    // Only the object that registered itself clears the registration, so an inner object leaves
    // the outer one registered.
    if (s_gathering == this)
        s_gathering = nullptr;
}

bool WorkFolderChanges::gather(const QString& whatStands)
{
    windows::DebugLog(QStringLiteral("the work folder was changed by something else: ") + whatStands);
    if (!s_gathering)
        return false;
    // A later finding keeps only its log line.
    if (s_gathering->m_found.isEmpty())
        s_gathering->m_found = whatStands;
    return true;
}

} // namespace files
