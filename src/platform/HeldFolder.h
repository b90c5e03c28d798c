#pragma once
// A folder the program keeps for itself while it runs (its work folder), as a folder that
// others can reach must be kept: opened once without following a link in its place,
// locked through that open folder, and refused unless it belongs to the running user and
// nobody else may write to it. What is done inside it goes relative to its descriptor, so a
// name swapped meanwhile leads nowhere else; its path is trusted again only while it still
// names this very folder (device and inode).

#include "platform/FolderLock.h"

#include <QString>

namespace platform {

class HeldFolder {
public:
    enum class State {
        NotHeld,       // never taken, or let go
        Held,          // open, checked and (where the file system can lock) locked
        HeldElsewhere, // another process holds its lock
        Missing,       // nothing has that name
        Refused,       // a link, not a folder, another user's, or writable by others: why()
    };

    HeldFolder() = default;
    // Opens, checks and locks the folder at path (no trailing separator needed; a relative
    // path counts from the current folder), at once.
    static HeldFolder take(const QString& path);
    ~HeldFolder() { release(); }
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    // Why it is not held, in words that follow "because" (Refused).
    const QString& why() const { return m_why; }
    // The open folder while held, otherwise -1.
    int fd() const { return m_fd; }
    // The path it was taken by, made absolute, without a trailing separator.
    const QString& path() const { return m_path; }
    // False on a file system that cannot lock: the folder is held all the same.
    bool locked() const { return m_lock.held(); }
    const QString& lockError() const { return m_lock.error(); }

    // Where the folder at path stands to this one, known by what the folders are (device and
    // inode) rather than by their names, so that another path to it, such as a bind mount,
    // is seen for what it is: this folder itself, a folder inside it (this one lies above it,
    // or it is a folder of this one's tree), or neither. Unknown when path cannot be opened.
    enum class Place { Apart, Itself, Inside, Unknown };
    Place placeOf(const QString& path) const;

    // Removes the folder by its path, when it is empty and the path still names it (a folder
    // that something else put in its place stays), and lets it go. A folder that stays is
    // still held.
    bool remove();
    // Lets the folder and its lock go; nothing in it changes.
    void release();

private:
    State m_state = State::NotHeld;
    QString m_path;
    QString m_why;
    int m_fd = -1;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    FolderLock m_lock;
};

} // namespace platform
