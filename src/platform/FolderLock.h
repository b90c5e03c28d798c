#pragma once
// An exclusive lock on a folder, held through an open descriptor of the folder itself: no
// file is written for it, and it ends with the process however that ends. Other processes
// that ask for it are refused while it is held. Within one process, the locks on one folder
// are one lock, counted: a part of the program that needs the folder locked takes it whether
// or not the running instance holds it already. A lock is only ever held on the folder the
// path names once it is taken: a holder that removes the folder and lets it go (an instance
// that ends) leaves nothing a later taker could hold in its place.

#include <QString>

#include <functional>

namespace platform {

class FolderLock {
public:
    enum class State {
        Held,          // this process holds the folder
        HeldElsewhere, // another process holds it
        NotLocked,     // released, or the folder cannot be opened or locked (error())
    };

    enum class Links {
        Follow,   // a link in the folder's place leads to the folder locked
        NoFollow, // a link in its place is not locked (NotLocked)
    };

    FolderLock() = default;
    // Tries at once, without waiting.
    explicit FolderLock(const QString& folder, Links links = Links::Follow);
    // Locks the folder that folderFd is open on, through that same open folder (a copy of
    // the descriptor is kept for it), at once, without waiting; shownAs names it in error().
    // For a caller that opened the folder itself: it checks what the folder's path names
    // once the lock is taken.
    static FolderLock onOpenFolder(int folderFd, const QString& shownAs);
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    // Why the folder is not locked, when it is not.
    const QString& error() const { return m_error; }
    void release();

private:
    // One try; false when the path came to name another folder (or none) before the lock
    // was taken, and the taking should start anew.
    bool tryOnce(const QString& folder, Links links);
    // Takes the lock through fd, a descriptor of the folder (device, inode) that this object
    // then owns; stillNamed says whether that folder is still the one asked for once it is
    // locked. False as tryOnce.
    bool lockOpen(int fd, unsigned long long device, unsigned long long inode, const QString& shown,
                  const std::function<bool()>& stillNamed);

    State m_state = State::NotLocked;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    QString m_error;
};

} // namespace platform
