#pragma once
// Small file and folder services used all over the program: emptying work folders (with
// the deletion failsafe), fresh work subfolders, the file probe, a file copy with
// progress, unit-name lookup, text-buffer trimming and web links.
//
// Folders given to PurgeDir end with a separator, as TempDir does.

#include "platform/HeldFolder.h"
#include "platform/PathResolver.h"

#include <QString>

#include <cstdint>
#include <functional>

// ---- paths ------------------------------------------------------------------------------------

namespace files {

// The path with its missing components matched, without regard to case, to existing
// entries (the part that exists as written is taken as it stands); components that match
// nothing keep their spelling. A trailing separator is kept.
QString resolveExistingPath(const QString& path);

// The path without its trailing '/' separators ("/" itself stays).
using platform::withoutTrailingSeparator;

// ---- the work folder marker ----------------------------------------------------------------

// The file that marks a folder as a work folder this program created. Purges delete only
// inside the work folder held when it carries this marker.
inline constexpr char WorkFolderMarkerName[] = ".varnholt-work-folder";

// Puts the marker into folder, which must be an existing folder of the running user and
// not a symbolic link. False when it cannot.
bool CreateWorkFolderMarker(const QString& folder);
// The same in the folder open at folderFd; false with why (the system's error) set, and no
// marker left behind.
bool CreateWorkFolderMarkerAt(int folderFd, QString* why);
// True when folder is a real folder (no symbolic link) of the running user and holds the
// marker as a regular file of the user's own.
bool IsMarkedWorkFolder(const QString& folder);
// The same for the folder open at folderFd.
bool IsMarkedWorkFolderAt(int folderFd);
// True when the folder open at folderFd holds nothing; false when it cannot be listed.
bool IsEmptyFolderAt(int folderFd);

// ---- the work folder this instance holds --------------------------------------------------

// The subfolders of the work folder, in the order they are made.
inline constexpr const char* WorkSubfolders[] = {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"};

// Makes folder the work folder of the running instance, held from its start to its end:
// purges delete only inside it, walking down from its descriptor, never by its path, and
// only while it is held. Returns the one held before, still held, nothing in it changed.
platform::HeldFolder HoldWorkFolder(platform::HeldFolder folder);
// The same for the folder at a path; false, with why set, when it cannot be held.
bool HoldWorkFolder(const QString& folder, QString* why = nullptr);
const platform::HeldFolder& HeldWorkFolder();
// Lets the work folder held go; nothing in it changes.
void LetGoOfWorkFolder();
// Makes again, relative to the work folder held, those of its subfolders that something else
// removed (mode 0700). False, with why set (words that follow the folder's name and a
// colon), when no folder is held, the folder held is gone or lost its marker, or a
// subfolder cannot be made or is no folder of the user's own (a file or a link in its
// place): then only a new start makes the work folder whole.
bool RemakeWorkSubfolders(QString* why);
// Empties folder through its descriptor when it carries its marker (every file and
// subfolder, the marker last), then removes it by its path while that path still names it
// and lets it go: a folder that something else put at that path meanwhile is left alone. A
// folder that stays is still held. False when a file in it could not be deleted.
bool DisposeOfWorkFolder(platform::HeldFolder& folder);
// The same for the work folder held (the program's end).
bool DisposeOfWorkFolder();

// ---- purging ------------------------------------------------------------------------------

// Deletes, in folder and recursively in its subfolders, every file matching pattern
// ("*.*" or "*." + extension) and removes every subfolder it could empty; folder itself
// stays. Symbolic links are removed, never entered. Only a folder inside the marked work
// folder held may lose anything: it is reached from that folder's descriptor, one
// component at a time, and emptied relative to it, so no name swapped meanwhile leads
// outside. Before every deletion elsewhere the failsafe shows the critical error box and
// ends the program at once (with the failsafe disabled in the options the purge is
// refused instead). False at the first file that cannot be deleted, or when the purge was
// refused.
bool PurgeDir(const QString& folder, const QString& pattern);

// For tests: called with a subfolder's path (no trailing separator) when a purge is about to
// empty it, the moment at which a name swapped by someone else would do the most harm.
void setPurgeProbe(std::function<void(const QString& folder)> probe);

// ---- temporary names ----------------------------------------------------------------------

// Tries before MakeTempSubfolder gives up.
inline constexpr int MakeTempSubfolderTries = 100;

// A new, empty folder inside TempDir; returns its bare name ("tmp1A2B.TMP"). Gives up
// after MakeTempSubfolderTries names with an error box and returns the empty text.
QString MakeTempSubfolder();
// "tmp" + hexadecimal digits + ".TMP", a name inside TempDir that does not exist yet;
// the empty text when TempDir holds no separator.
QString MakeTempName();

// ---- probes and small helpers ----------------------------------------------------------------

// True only when path names a file (any letter case) that is longer than 0 bytes.
bool FileExists(const QString& path);

// True when a loaded unit record has this unit name, case ignored.
bool UnitNameExists(const QString& unitName);

// The text before its first NUL; without a NUL, the text without trailing blanks.
QString TrimAtNull(const QString& text);

// Opens a web or mail address in the desktop's program for it; where there is none, a box
// shows the address to copy.
void OpenURL(const QString& address);

// ---- file operation with progress ----------------------------------------------------------------

// Operation codes and flags of ShellFileOpRecord.
enum : std::int32_t {
    ShellFileOpMove = 1,
    ShellFileOpCopy = 2,
    ShellFileOpDelete = 3,
    ShellFileOpRename = 4,
};
enum : std::int16_t {
    ShellFileOpSilent = 0x4,           // no progress window
    ShellFileOpSimpleProgress = 0x100, // progress window without file names
};

// Result codes of ShellFileOp.
enum : int {
    ShellFileOpOk = 0,
    ShellFileOpNotFound = 2,    // a source matched nothing
    ShellFileOpFailed = 5,      // a file could not be copied, moved or deleted
    ShellFileOpBadRequest = 87, // unknown operation or no target
};

// A copy, move, rename or delete of files. Sources and targets are lists of paths, each
// ended by a NUL, the list by a second NUL; the last component of a source may hold the
// wildcards "*" and "?".
struct ShellFileOpRecord {
    std::int32_t window = 0;
    std::int32_t operation = 0;
    QString sources;
    QString targets;
    std::int16_t flags = 0;
    std::int32_t aborted = 0;
    std::int32_t nameMappings = 0;
    QString progressTitle;
};

// Runs the operation with a modeless progress window (unless silent); an existing target
// file is replaced. Returns ShellFileOpOk or the code of the first failure. Nothing is
// written back into the record.
int ShellFileOp(const ShellFileOpRecord& record);

} // namespace files
