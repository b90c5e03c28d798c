#pragma once
// The archive library: reads and writes the game's HPI-family archives (HPI, UFO, CCX, GP?).
// Plain C++ and libdeflate. Results are values; no exceptions cross this header.
// Entry paths use "\" between components and are compared without regard to case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hpi {

enum class Status {
    Ok,
    BadData,         // the archive is damaged or not an archive
    ShortOutput,     // a chunk decodes to fewer bytes than it claims
    IoError,         // the operating system refused a read or a write
    NotFound,        // no such entry
    BadName,         // an entry name that cannot be used (see isSafeEntryPath)
    InvalidArgument, // a call the object cannot serve (not open, a folder to extract, ...)
};

struct Result {
    Status status = Status::Ok;
    std::string archive; // the archive concerned, when there is one
    std::string entry;   // the entry concerned, when there is one
    std::string reason;  // what is wrong, in plain words

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }
    // "archive 'a.hpi', entry 'units\x.fbi': chunk 2 checksum does not match"
    std::string message() const;
};

enum class Method : std::uint8_t { Stored = 0, Lz77 = 1, Zlib = 2 };

// Level of libdeflate's zlib compressor for method 2: close to zlib's own default in size,
// much faster to write.
inline constexpr int kZlibLevel = 6;

struct Entry {
    std::string path; // as stored, "\" between components, no leading "\"
    bool isFolder = false;
    std::uint32_t size = 0; // decompressed length; 0 for folders
};

// True when every component of a "\"-separated path can safely become a disk name: not
// empty, not "." or "..", no "/" or ":" (other separators, drive prefixes), no control byte.
bool isSafeEntryPath(std::string_view path);

// Upper-cases ASCII and the Windows-1252 letters; how names compare and sort.
std::string foldCase(std::string_view name);

// An open archive. Reading maps the file; extraction decodes one entry at a time into a
// buffer the caller owns. One thread at a time per Reader.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;

    Result open(const std::string& path);
    // Reads an archive held in memory; the bytes must outlive the Reader's use of them.
    // `name` only labels error messages.
    Result openBytes(std::span<const std::uint8_t> bytes, const std::string& name);
    void close();
    bool isOpen() const;

    // Every folder and file, depth first, each folder before its contents.
    const std::vector<Entry>& entries() const;
    // Index into entries() of the entry with this path (case ignored; a leading "\" is
    // allowed), or -1.
    long find(std::string_view entryPath) const;

    // out is resized to the file's size and filled with its bytes.
    Result extract(std::string_view entryPath, std::vector<std::uint8_t>& out) const;
    // Writes the entry to diskPath, replacing a file there. Refuses entries whose stored
    // path is not isSafeEntryPath; the destination is left alone when the entry is bad.
    Result extractToFile(std::string_view entryPath, const std::string& diskPath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

struct PackOptions {
    unsigned threads = 0;     // 0: the machine's cores, at most 8
    std::uint8_t testKey = 0; // tests only: encrypt the archive with this header key
    bool testScramble = false; // tests only: scramble every chunk
};

// Builds a new archive. Folders and files are collected first and read from disk when
// packing. Adding a name equal, case ignored, to one already there reuses that entry (a
// file's contents are replaced, its stored name kept). Missing parent folders are added.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;

    Result addFolder(std::string_view entryPath);
    Result addFile(std::string_view entryPath, const std::string& diskPath);
    // Writes the archive to outputPath (replacing a file there). Each folder's entries are
    // sorted by foldCase of their names; output bytes do not depend on options.threads.
    Result pack(const std::string& outputPath, Method method, const PackOptions& options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace hpi
