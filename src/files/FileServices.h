#pragma once
// Small file and folder services used all over the program: emptying work folders (with
// the deletion failsafe), fresh work subfolders, the file probe, a file copy with
// progress, unit-name lookup, text-buffer trimming and web links.
//
// Folders given to PurgeDir end with a separator, as TempDir does.

#include "platform/PathResolver.h"

#include <QString>

#include <cstdint>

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
// inside TempDir when it carries this marker.
inline constexpr char WorkFolderMarkerName[] = ".varnholt-work-folder";

// Puts the marker into folder, which must be an existing folder of the running user and
// not a symbolic link. False when it cannot.
bool CreateWorkFolderMarker(const QString& folder);
// True when folder is a real folder (no symbolic link) of the running user and holds the
// marker as a regular file.
bool IsMarkedWorkFolder(const QString& folder);

// ---- purging ------------------------------------------------------------------------------

// Deletes, in folder and recursively in its subfolders, every file matching pattern
// ("*.*" or "*." + extension) and removes every subfolder it could empty; folder itself
// stays. Symbolic links are removed, never entered. Before every deletion the failsafe
// checks that folder lies inside the marked work folder; outside it, the program shows
// the critical error box and ends at once (with the failsafe disabled in the options the
// purge is refused instead). False at the first file that cannot be deleted, or when
// the purge was refused.
bool PurgeDir(const QString& folder, const QString& pattern);

// True when a purge of folder may delete: folder resolves, component by component, to
// TempDir or a folder inside it, and TempDir is a marked work folder.
bool PurgeAllowed(const QString& folder);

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
