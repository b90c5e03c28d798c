#pragma once
// Paths in the game folder and the work folder behave as on Windows: names match
// without regard to case (Windows-1252 folding). Every path built from a name goes
// through resolvePath, so that two names differing only in case are one file.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

#include <time.h>

namespace platform {

// The existing file or folder under base whose components match the relative path
// ignoring case (components separated by '/' or '\'); components that do not exist yet
// keep the given spelling. When several entries match, the first in byte order wins.
// The result uses '/' and starts with base as given. Empty components are skipped; "."
// and ".." are kept as they are (check untrusted names with isSafeRelativePath first).
QString resolvePath(const QString& base, const QString& relative);

// The entry of folder whose name matches name ignoring case; nullopt when none does.
// Each folder is listed once and the listing used again while the folder's modification
// time says nothing changed in it, or only the program's own changes (below).
std::optional<QString> findNoCase(const QString& folder, const QString& name);

// How many folder listings the lookups have made since the start (tests and benchmarks
// watch that writing into a folder does not make it listed again).
std::uint64_t folderListingsMade();

// One change of the program's own to the entries of a folder, told to the lookups' listing
// of that folder so that the next lookup there needs no new listing. Made right before the
// change (it notes the folder's time); after() is called once, right after the change is
// done (it notes the time again), and only when it is known what it did; the change ends
// when the object goes. A listing that was not true before the change (the folder changed
// from outside since) is left alone, and so is one that saw, while own changes were under
// way, a time of the folder that none of them produced: the next lookup lists the folder
// again. Changes on several threads may run side by side.
class OwnFolderChange {
public:
    explicit OwnFolderChange(int folder);            // an open folder
    explicit OwnFolderChange(const QString& folder); // links followed, as lookups do
    ~OwnFolderChange();
    OwnFolderChange(const OwnFolderChange&) = delete;
    OwnFolderChange& operator=(const OwnFolderChange&) = delete;
    // The entry added and the entry removed (either may be empty: a rename in place gives
    // both; neither, a change that did nothing).
    void after(const QString& added, const QString& removed = QString());

private:
    void before();

    int m_fd = -1;
    QByteArray m_path;
    std::uint64_t m_listing = 0; // the listing this change is entered into, 0 for none
    bool m_told = false;         // after() was called
    bool m_open = false;         // joined, and after() not called yet
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    timespec m_before{}; // the folder's time before the change (or its last step)
};

// Makes a folder (its parent must exist) with the given mode, as mkdir does, and tells the
// parent's listing. False with errno set.
bool makeFolder(const QString& path, int mode);

// A bare file or folder name from outside: not empty, not "." or "..", no separator,
// no ':' (drive prefixes, streams), no control character.
bool isSafeName(const QString& name);
// A relative path from outside: not absolute, no drive prefix, every component a safe
// name (so no empty component and no "..").
bool isSafeRelativePath(const QString& path);

// resolvePath for a path from outside: nullopt when the path is not safe or when the
// result, with the symbolic links of its existing parts followed, would leave base.
std::optional<QString> resolveInside(const QString& base, const QString& relative);

// True when path (existing parts' links followed) lies inside folder, or is folder.
bool isInside(const QString& folder, const QString& path);

// The path without its trailing '/' separators ("/" itself stays). A backslash is part of
// a name on disk and stays.
QString withoutTrailingSeparator(QString path);

// Windows-style wildcard match ignoring case: '*' any run, '?' exactly one character;
// "*.*" matches every name.
bool wildcardMatch(const QString& name, const QString& pattern);

// The names of the files in folder that match one of the patterns ("*.HPI;*.UFO;*.GP?"),
// sorted with lessNoCase. An empty pattern list matches every file. Names that are not UTF-8
// come as their Windows-1252 text (platform/FileNames.h); one whose text is also the name of
// another entry cannot be used by its text, and goes into shadowed instead.
enum class ListKind { Files, Folders, Both };
QStringList listFolder(const QString& folder, const QString& patterns, ListKind kind = ListKind::Files,
                       QStringList* shadowed = nullptr);

// Sorts names the way listings and sorted list boxes are sorted.
void sortNoCase(QStringList& names);

// Files of one folder tree found by names from outside: archive entry paths in the work
// folder, archive names in the game folder. Each name is checked as a relative path of
// safe names; its folder goes through resolveInside (inside the root, links of the
// existing part followed and checked), and its file name is matched without regard to
// case against that folder's files, so that entries differing only in case land in one
// file. Folders are resolved and listed once per index; the listing then follows the
// files written through it (noteWritten).
//
// Made with the root's open descriptor, the index walks down from it instead: each folder
// is found by name, whatever its case, in its parent's listing and opened relative to the
// parent without following a link (a link in a folder's place is not a folder of the tree),
// and keeps that descriptor, so that files are then made relative to it and no name
// swapped meanwhile leads outside the root. The path is then only the folder's name in
// texts.
class FolderIndex {
public:
    explicit FolderIndex(const QString& root);
    // rootFd: the root open, kept open by the caller while the index lives.
    FolderIndex(const QString& root, int rootFd);
    ~FolderIndex();
    FolderIndex(FolderIndex&&) = default;
    FolderIndex& operator=(FolderIndex&&) = delete;
    FolderIndex(const FolderIndex&) = delete;
    FolderIndex& operator=(const FolderIndex&) = delete;

    // Not noexcept, so that the map keeps each key's hash beside it and compares texts only
    // where hashes agree: a look-up in a folder of thousands of files then touches one name.
    struct NameHash {
        std::size_t operator()(const QString& name) const { return qHash(name); }
    };
    struct Folder {
        bool resolved = false;
        bool listed = false;
        std::optional<QString> path;
        // lower-cased name -> name on disk
        std::unordered_map<QString, QString, NameHash> names;
        // Walking down from a descriptor: the folder open, or -1 with why (errno) it is not.
        int fd = -1;
        int error = 0;
        bool ownsFd = false;
    };
    struct Target {
        QString path;
        QString fileKey;  // the file name lower-cased
        QString fileName; // as it is, or will be, on disk
        Folder* folder = nullptr;
        bool known = false; // the folder has the file (its listing, or a write noted)
    };

    // Where the file of relative is, or goes; nullopt when the name is not safe or its
    // folder would leave the root.
    std::optional<Target> resolve(const QString& relative);
    // An existing file to be read: a link in its place must not lead out of the root.
    std::optional<QString> existingInside(const QString& relative);
    // After a write to the target: its file may exist now, and later names that differ
    // only in case must find it.
    void noteWritten(const Target& target, bool written);
    // A write noted before it was done that then failed: a file that is not there after all
    // is not found by later names.
    void noteNotWritten(const Target& target);

private:
    static void list(Folder& folder);
    Folder& folderAt(const QString& folderPart);

    QString m_root;
    int m_rootFd = -1;
    std::map<QString, Folder> m_folders; // node-based: Target keeps a pointer
    QString m_lastFolderPart;            // of the last look-up, as given
    Folder* m_lastFolder = nullptr;
};

} // namespace platform
