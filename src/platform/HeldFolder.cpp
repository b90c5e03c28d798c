#include "platform/HeldFolder.h"

#include "platform/PathResolver.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The path names the folder (device, inode); a link in its place is not followed.
bool namesFolder(const QByteArray& path, unsigned long long device, unsigned long long inode)
{
    struct stat now {};
    return ::lstat(path.constData(), &now) == 0 && now.st_dev == device && now.st_ino == inode;
}

// The status is that of the folder with this device and inode.
bool isFolder(const struct stat& st, unsigned long long device, unsigned long long inode)
{
    return st.st_dev == device && st.st_ino == inode;
}

// Deeper than any tree the program makes: the walk below stops there.
constexpr int DeepestFolder = 64;

// True when a folder of the tree open at fd (fd itself not counted) is the one given. Links
// are not followed; a folder met twice (mounted inside its own tree) is walked once.
bool treeHolds(int fd, unsigned long long device, unsigned long long inode,
               std::set<std::pair<unsigned long long, unsigned long long>>& seen, int depth)
{
    // A listing of its own, so that nothing else reading the folder loses its place.
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const bool dots = std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
        if (!dots && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN))
            folders.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : folders) {
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        struct stat st {};
        bool holds = false;
        if (::fstat(sub, &st) == 0) {
            holds =
                isFolder(st, device, inode) || (depth < DeepestFolder && seen.insert({st.st_dev, st.st_ino}).second &&
                                                treeHolds(sub, device, inode, seen, depth + 1));
        }
        ::close(sub);
        if (holds)
            return true;
    }
    return false;
}

} // namespace

HeldFolder HeldFolder::take(const QString& path)
{
    HeldFolder folder;
    // Absolute from the start: the removal finds it by this path whatever the current
    // folder is by then.
    folder.m_path =
        withoutTrailingSeparator(QDir::isRelativePath(path) ? QDir::currentPath() + QLatin1Char('/') + path : path);
    const QByteArray name = QFile::encodeName(folder.m_path);
    const auto refuse = [&folder](State state, const QString& why) {
        folder.m_state = state;
        folder.m_why = why;
        return std::move(folder);
    };
    // A folder removed or put in place of another between the opening and the lock: taken
    // anew, a few times.
    constexpr int Tries = 8;
    for (int i = 0; i < Tries; ++i) {
        // Not inherited by the programs this one starts, which must not keep the folder locked.
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            struct stat st {};
            if (err == ENOENT)
                return refuse(State::Missing, QStringLiteral("it cannot be found"));
            if (err == ELOOP || (err == ENOTDIR && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)))
                return refuse(State::Refused, QStringLiteral("it is a symbolic link"));
            if (err == ENOTDIR)
                return refuse(State::Refused, QStringLiteral("it is not a folder"));
            return refuse(State::Refused,
                          QStringLiteral("it cannot be opened (") + systemError(err) + QLatin1Char(')'));
        }
        struct stat st {};
        QString why;
        if (::fstat(fd, &st) != 0)
            why = QStringLiteral("it cannot be looked at (") + systemError(errno) + QLatin1Char(')');
        else if (st.st_uid != ::getuid())
            why = QStringLiteral("it belongs to another user");
        else if (st.st_mode & (S_IWGRP | S_IWOTH))
            // Whatever is in it may have been put there or swapped by them.
            why = QStringLiteral("other users can write to it");
        if (!why.isEmpty()) {
            ::close(fd);
            return refuse(State::Refused, why);
        }
        FolderLock lock = FolderLock::onOpenFolder(fd, folder.m_path);
        if (lock.state() == FolderLock::State::HeldElsewhere) {
            ::close(fd);
            return refuse(State::HeldElsewhere, lock.error());
        }
        if (!namesFolder(name, st.st_dev, st.st_ino)) {
            lock.release();
            ::close(fd);
            continue;
        }
        folder.m_fd = fd;
        folder.m_device = st.st_dev;
        folder.m_inode = st.st_ino;
        folder.m_lock = std::move(lock);
        folder.m_state = State::Held;
        return folder;
    }
    return refuse(State::Refused, QStringLiteral("it kept being replaced"));
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : m_state(std::exchange(other.m_state, State::NotHeld))
    , m_path(std::move(other.m_path))
    , m_why(std::move(other.m_why))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_lock(std::move(other.m_lock))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, State::NotHeld);
        m_path = std::move(other.m_path);
        m_why = std::move(other.m_why);
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

HeldFolder::Place HeldFolder::placeOf(const QString& path) const
{
    if (!held())
        return Place::Apart;
    int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat chosen {};
    if (fd < 0 || ::fstat(fd, &chosen) != 0) {
        if (fd >= 0)
            ::close(fd);
        return Place::Unknown;
    }
    if (isFolder(chosen, m_device, m_inode)) {
        ::close(fd);
        return Place::Itself;
    }
    // Up from it, folder by folder, to the root: this folder above it.
    struct stat here = chosen;
    while (fd >= 0) {
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || isFolder(st, here.st_dev, here.st_ino))
            break;
        if (isFolder(st, m_device, m_inode)) {
            ::close(fd);
            return Place::Inside;
        }
        here = st;
    }
    if (fd >= 0)
        ::close(fd);
    // The way up from a bind mount of a folder inside this one leads where that mount stands,
    // not here: the folder is then found in this one's tree.
    std::set<std::pair<unsigned long long, unsigned long long>> seen{{m_device, m_inode}};
    return treeHolds(m_fd, chosen.st_dev, chosen.st_ino, seen, 1) ? Place::Inside : Place::Apart;
}

bool HeldFolder::remove()
{
    bool removed = false;
    if (held()) {
        // The name is looked at and removed through its parent, opened once; a folder put in
        // its place by something else is left alone.
        const qsizetype cut = m_path.lastIndexOf(QLatin1Char('/'));
        const QString parentPath = cut <= 0 ? QStringLiteral("/") : m_path.left(cut);
        const QByteArray name = QFile::encodeName(m_path.mid(cut + 1));
        const int parent = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (parent >= 0 && ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == m_device && st.st_ino == m_inode)
            removed = ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
        if (parent >= 0)
            ::close(parent);
    }
    if (removed)
        release();
    return removed;
}

void HeldFolder::release()
{
    m_lock.release();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_state == State::Held)
        m_state = State::NotHeld;
}

} // namespace platform
