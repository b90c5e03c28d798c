#include "platform/FolderLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The folders this process holds: one descriptor each (its lock belongs to that open
// folder), and how many FolderLock objects share it.
struct Hold {
    int fd = -1;
    int users = 0;
};
using Key = std::pair<unsigned long long, unsigned long long>; // device, inode

// Never destroyed: a lock held by an object of static storage is released after them.
std::mutex& holdsMutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::map<Key, Hold>& holds()
{
    static auto* h = new std::map<Key, Hold>;
    return *h;
}

QString reasonOf(const QString& folder, int err)
{
    return QStringLiteral("cannot lock ") + folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// The same folder: a path and an open descriptor name one device and inode.
bool namesFolder(const QString& folder, FolderLock::Links links, const struct stat& held)
{
    struct stat now {};
    const QByteArray path = QFile::encodeName(folder);
    const int result =
        links == FolderLock::Links::Follow ? ::stat(path.constData(), &now) : ::lstat(path.constData(), &now);
    return result == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

} // namespace

FolderLock::FolderLock(const QString& folder, Links links)
{
    // A folder removed or put in place of another between the opening and the lock: taken
    // anew, a few times, then given up as not locked.
    constexpr int Tries = 8;
    for (int i = 0; i < Tries; ++i)
        if (tryOnce(folder, links))
            return;
    m_error = QStringLiteral("cannot lock ") + folder + QStringLiteral(": the folder kept being replaced");
}

bool FolderLock::tryOnce(const QString& folder, Links links)
{
    // Not inherited by the programs this one starts, which must not keep the folder locked.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        m_error = reasonOf(folder, errno);
        return true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = reasonOf(folder, errno);
        ::close(fd);
        return true;
    }
    return lockOpen(fd, st.st_dev, st.st_ino, folder, [&] { return namesFolder(folder, links, st); });
}

FolderLock FolderLock::onOpenFolder(int folderFd, const QString& shown)
{
    FolderLock lock;
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) {
        lock.m_error = reasonOf(shown, errno);
        return lock;
    }
    // A copy of the descriptor shares the open folder, and with it the lock.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        lock.m_error = reasonOf(shown, errno);
        return lock;
    }
    lock.lockOpen(fd, st.st_dev, st.st_ino, shown, [] { return true; });
    return lock;
}

bool FolderLock::lockOpen(int fd, unsigned long long device, unsigned long long inode, const QString& shown,
                          const std::function<bool()>& stillNamed)
{
    const Key key{device, inode};
    const std::lock_guard<std::mutex> guard(holdsMutex());
    if (auto it = holds().find(key); it != holds().end()) {
        ::close(fd); // a second descriptor's lock would stand against the first
        ++it->second.users;
    } else {
        int result = -1;
        do
            result = ::flock(fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int err = errno;
            ::close(fd);
            m_error = reasonOf(shown, err);
            m_state = err == EWOULDBLOCK ? State::HeldElsewhere : State::NotLocked;
            return true;
        }
        if (!stillNamed()) {
            ::close(fd); // a folder nobody can find any more: held by nobody
            return false;
        }
        holds()[key] = {fd, 1};
    }
    m_device = key.first;
    m_inode = key.second;
    m_state = State::Held;
    m_error.clear();
    return true;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_state(std::exchange(other.m_state, State::NotLocked))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_error(std::move(other.m_error))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, State::NotLocked);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_error = std::move(other.m_error);
    }
    return *this;
}

void FolderLock::release()
{
    if (m_state != State::Held)
        return;
    m_state = State::NotLocked;
    const std::lock_guard<std::mutex> guard(holdsMutex());
    const auto it = holds().find({m_device, m_inode});
    if (it == holds().end() || --it->second.users > 0)
        return;
    ::close(it->second.fd); // the lock goes with the last descriptor of that open folder
    holds().erase(it);
}

} // namespace platform
