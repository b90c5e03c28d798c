#pragma once
// The tagged forms of the unit, weapon and build-menu files that the game-data extraction
// writes into the work folder, so that the conflict check knows the archive each came from.
// Each holds the file in its canonical form (CanonicalLines): whatever the shape of the
// archive's file, every header and statement stands on a line of its own.
//
//   unit file (units\*.fbi)      the canonical lines (braces kept), then
//                                TAB "// Varnholt data (not part of the unit file)" CR LF
//                                TAB "SourceUFO=" archive ";" CR LF
//   weapon file (weapons\*.tdf)  "// Varnholt data (not part of the unit file)" CR LF
//                                "SourceUFO=" archive ";" CR LF, then the canonical lines
//                                (braces kept)
//   build-menu file              the archive name, CR LF, then the canonical lines without
//   (download\*.tdf)             braces
//
// Lines are written with CR LF. The archive name is written as its Windows-1252 bytes. The
// extraction tags the entries' bytes before it writes them; the file routines tag a file
// already on disk.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace files {

inline constexpr std::string_view TaggedFileComment = "// Varnholt data (not part of the unit file)";
inline constexpr std::string_view TaggedFileSourceKey = "SourceUFO=";

// Most lines the work copy of a weapon file may have; a longer one is given up (no work copy).
inline constexpr std::size_t WeaponLinesMax = 49999;
// Most lines the work copy of a build-menu file may have after its archive name; one with
// more is given up together with the rest of its archive.
inline constexpr std::size_t BuildMenuLinesMax = 4998;

enum class TagOutcome {
    Tagged,  // the file has its tagged form
    Deleted, // a weapon file without lines: no work copy
    GivenUp, // over the line limit: no work copy
    Failed,  // the file could not be read or written: no work copy
};

// ---- the forms, on bytes ---------------------------------------------------------------------

// Appends the canonical form of a definition file to out: each header, statement and, with
// braces, brace as written (platform/DefinitionTokens.h), without the blanks around it, on a
// line of its own ended by CR LF; comments are left out. A statement that a brace stops gets
// a ";", so that its value reads the same on its own line. False, with out holding what was
// appended so far, when more than maxLines lines would be written.
bool AppendCanonicalLines(std::string& out, std::string_view file, bool braces,
                          std::size_t maxLines = std::string::npos);

std::string TaggedUnitBytes(std::string_view file, std::string_view archive);

// nullopt when the file is empty (outcome Deleted) or its work copy would have more than
// WeaponLinesMax lines (GivenUp).
std::optional<std::string> TaggedWeaponBytes(std::string_view file, std::string_view archive,
                                             TagOutcome* outcome = nullptr);

// The archive name, then the file's canonical lines without braces. nullopt when more than
// BuildMenuLinesMax lines would be kept.
std::optional<std::string> TaggedDownloadBytes(std::string_view file, std::string_view archive);

// ---- the files ---------------------------------------------------------------------------------

// path: a file of the work folder; archive: the archive's name as the extraction holds it.
// A file that is given up, deleted or fails has no work copy afterwards; a failure is
// written to the debug log. After GivenUp from TaggedDownloadFile the extraction leaves
// the archive the file came from.
TagOutcome TaggedUnitFile(const QString& path, const QString& archive);
TagOutcome TaggedWeaponFile(const QString& path, const QString& archive);
TagOutcome TaggedDownloadFile(const QString& path, const QString& archive);

// ---- work-folder files ---------------------------------------------------------------------------
// Every file the program writes into the work folder TempDir goes through these: the path
// must lie inside TempDir, and no symbolic link below TempDir is followed on the way to it
// (platform/WorkFolderFile.h), so a link planted in the work folder cannot lead a write,
// a removal or a read outside.

// True when path lies (lexically) inside the work folder.
bool IsWorkFolderPath(const QString& path);
// Writes bytes to a work-folder file, replacing its content; a symbolic link in its place
// is replaced, never followed. False (with errno set and the reason in error) when it
// cannot, or when path is not inside the work folder.
bool WriteWorkFile(const QString& path, std::string_view bytes, QString* error = nullptr);
// The same for a work file that an edit rewrites: a small one is written in place when it is
// a file of its own there (as the check rewrites its digests), else as WriteWorkFile writes.
// A write in place that fails removes the file.
bool RewriteWorkFile(const QString& path, std::string_view bytes, QString* error = nullptr);
// Removes a work-folder file (a link itself, never its target); true when none is left.
bool RemoveWorkFile(const QString& path);
// The same for the files that a reading makes relative to the folders of the work folder
// held, opened once (platform::FolderIndex walked down from its descriptor): the file `name`
// (QFile::encodeName) of the open folder, made anew as platform::writeNewFileAt makes it.
// path names it, so that a held content (below) ends with it.
bool WriteNewWorkFile(int folder, const QByteArray& name, const QString& path, std::string_view bytes);
bool RemoveWorkFileAt(int folder, const QByteArray& name, const QString& path);
// Reads a regular work-folder file whole; links and anything but a regular file fail.
// A held file (below) reads as its held content.
bool ReadWorkFile(const QString& path, std::string& bytes, QString* error = nullptr);

// A work file whose new content could not be written after the archive it copies was
// changed (a full disk, a folder that cannot be written): every read gives this content
// until the file is written or removed, and the check lists it in its folder whether or not
// it is on disk, so that the conflict lists and the next edits read what the archive holds.
// The held files together take at most HeldWorkFilesMax bytes: a content that would go past
// it is not held (false), and the file's earlier held content goes too, since it no longer
// agrees with the archive.
inline constexpr std::size_t HeldWorkFilesMax = std::size_t(32) << 20;
bool HoldWorkFile(const QString& path, std::string bytes);
// For reads and writes that open the work file themselves: its held content, if it has one,
// and the end of that content once the file is written.
bool ReadHeldWorkFile(const QString& path, std::string& bytes);
void ReleaseWorkFile(const QString& path);
// Every held content goes: a reading made the work files anew.
void ReleaseAllWorkFiles();
// The names of the held files of a work-folder folder, spelt as they were held.
QStringList HeldWorkFilesIn(const QString& folder);

} // namespace files
