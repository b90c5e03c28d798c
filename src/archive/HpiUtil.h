#pragma once
// The program's calls into the archive library: open, walk, extract and close an archive;
// create one, add folders and files, pack it. Handles are small positive numbers, 0 is
// failure. Entry paths use "\" between components (units\armcom.fbi) and hold the
// archive's Windows-1252 names decoded; disk paths use '/'.
//
// The walk: HPIGetFiles(handle, 0, ...) delivers the first entry and returns the index
// to pass next; a call that returns 0 delivers nothing (name empty, type and size 0).
// Every folder comes before anything inside it.

#include <QString>

#include <cstdint>

namespace archive {

// Entry types that HPIGetFiles reports.
inline constexpr std::int32_t HPIFileEntry = 0;
inline constexpr std::int32_t HPIFolderEntry = 1;

// Compression methods of HPIPackArchive.
inline constexpr std::int32_t HPIMethodNone = 0;
inline constexpr std::int32_t HPIMethodLz77 = 1;
inline constexpr std::int32_t HPIMethodZlib = 2;

// Handle of the opened archive; 0 when it cannot be opened.
std::int32_t HPIOpen(const QString& path);
// One entry per call, as described above.
std::int32_t HPIGetFiles(std::int32_t handle, std::int32_t next, QString& name, std::int32_t& type, std::int32_t& size);
// Writes one file entry to diskPath, replacing a file there (a symbolic link there is
// replaced, not followed). The folder must exist. 0 on failure.
std::int32_t HPIExtractFile(std::int32_t handle, const QString& entryPath, const QString& diskPath);
// Closes an archive opened by HPIOpen.
std::int32_t HPIClose(std::int32_t handle);

// Starts a new archive to be written to path (reserved is always 0); 0 when the path
// cannot be written.
std::int32_t HPICreate(const QString& path, std::int32_t reserved);
// Adds a folder; 1 on success.
std::int32_t HPICreateDirectory(std::int32_t build, const QString& entryPath);
// Adds a regular file of the disk; 0 when it is missing, not a regular file, or when a
// file of the same name (case ignored) is already in the archive.
std::int32_t HPIAddFile(std::int32_t build, const QString& entryPath, const QString& diskPath);
// Writes the archive with the method and ends the build handle; 0 on failure.
std::int32_t HPIPackArchive(std::int32_t build, std::int32_t method);

// The game folder as the game's installation records it: there is no such record here,
// so the buffer is left empty. The result is not used.
std::int32_t GetTADirectory(QString& buffer);

// Why the latest call above failed, in plain words (empty after a success).
QString HPILastError();

} // namespace archive
