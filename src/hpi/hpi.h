#pragma once
// The archive library: reads and writes the game's HPI-family archives (HPI, UFO, CCX, GP?).
// Plain C++ and libdeflate. Results are values; no exceptions cross this header.
// Entry paths use "\" between components and are compared without regard to case.
#include <cstddef>
#include <cstdint>
#include <functional>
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
    TooLarge,        // an entry larger than the caller allows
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

// No limit on the size of an extracted entry.
inline constexpr std::uint64_t kNoSizeLimit = UINT64_MAX;

// Level of libdeflate's zlib compressor for method 2: close to zlib's own default in size,
// much faster to write.
inline constexpr int kZlibLevel = 6;

struct Entry {
    std::string path; // as stored, "\" between components, no leading "\"
    bool isFolder = false;
    std::uint32_t size = 0; // decompressed length; 0 for folders
    // How a file's data is stored, as the directory says (a value above Zlib is a method
    // this library cannot read); Stored for folders.
    Method method = Method::Stored;
};

// True when every component of a "\"-separated path can safely become a disk name: not
// empty, not "." or "..", no "/" or ":" (other separators, drive prefixes), no control byte.
bool isSafeEntryPath(std::string_view path);

// Upper-cases ASCII and the Windows-1252 letters; how names compare and sort.
std::string foldCase(std::string_view name);

// True for the names Writer::pack gives its temporary files (".NAME.XXXXXX.hpipack" beside
// the archive), so that those a killed program left behind can be found and removed.
bool isPackTemporaryName(std::string_view fileName);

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

    // Receives an entry's bytes piece by piece, in order; false stops the extraction.
    using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

    // out is resized to the file's size and filled with its bytes. A file whose size is
    // above maxSize is refused with TooLarge before anything is allocated.
    Result extract(std::string_view entryPath, std::vector<std::uint8_t>& out,
                   std::uint64_t maxSize = kNoSizeLimit) const;
    // Hands the file's bytes to sink in pieces of at most 64 KiB (one chunk), never holding
    // more of the entry than one chunk. A file above maxSize is refused with TooLarge before
    // anything is read. A failure may come after some pieces went out: the caller discards
    // them. A sink that returns false ends it with IoError.
    Result extractTo(std::string_view entryPath, const Sink& sink, std::uint64_t maxSize = kNoSizeLimit) const;
    // Writes the entry to diskPath, replacing a file there. Refuses entries whose stored
    // path is not isSafeEntryPath, and files above maxSize (TooLarge); the destination is
    // left alone when the entry is refused. Written as it is read (see extractTo).
    Result extractToFile(std::string_view entryPath, const std::string& diskPath,
                         std::uint64_t maxSize = kNoSizeLimit) const;
    // Checks a file's stored data without decompressing it: it lies in the archive, its
    // chunk table and chunk headers agree, and every chunk's checksum matches.
    Result checkStored(std::string_view entryPath) const;
    // extract and checkStored for the entry at `index` of entries(). A path finds only the
    // first of the names equal without regard to case that an archive may hold.
    Result extractAt(std::size_t index, std::vector<std::uint8_t>& out, std::uint64_t maxSize = kNoSizeLimit) const;
    Result checkStoredAt(std::size_t index) const;

private:
    friend struct ReaderAccess;
    struct Impl;
    std::unique_ptr<Impl> m;

    Result fileAt(std::size_t index) const;
};

struct PackOptions {
    unsigned threads = 0;      // 0: the machine's cores, at most 8
    std::uint8_t testKey = 0;  // tests only: encrypt the archive with this header key
    bool testScramble = false; // tests only: scramble every chunk
};

// Builds a new archive. Folders and files are collected first; files are read from disk,
// taken from memory or copied from another archive when packing. Adding a name equal, case
// ignored, to one already there reuses that entry (a file's contents are replaced, its
// stored name kept). Missing parent folders are added.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;

    Result addFolder(std::string_view entryPath);
    // A file of the disk, read when packing; a file larger than 1 MiB is read and compressed
    // a few MiB at a time.
    Result addFile(std::string_view entryPath, const std::string& diskPath);
    // A file of these bytes (copied now).
    Result addBytes(std::string_view entryPath, std::span<const std::uint8_t> bytes);
    // A file whose stored data is that of entry `sourceIndex` (an index into entries()) of
    // the open archive `source`: pack copies its raw bytes, or its chunk table and chunks as
    // they are stored (scrambled or not, in the method they have), checking them as it goes
    // (inside the file, chunk headers, checksums) and never decompressing them. Stored data
    // that does not check out fails the pack with BadData naming the entry. `source` must
    // stay open, unchanged, until pack returns, and is read by pack's calling thread only;
    // outputPath may be its own path.
    Result addCopy(std::string_view entryPath, const Reader& source, std::size_t sourceIndex);
    // Entry `sourceIndex` of `source` under its stored path, in the folder that holds it there,
    // as an entry of its own even beside a name equal to it without regard to case: an
    // archive may hold such names (or equal ones), and a change of it keeps them as they are
    // stored. A file keeps its stored data, as with addCopy, or gets `bytes`. The entries of
    // one source come in the order of its entries(), each after its folder; among equal
    // names they keep that order. Later adds by path find the first of equal names.
    Result addAsStored(const Reader& source, std::size_t sourceIndex);
    Result addAsStored(const Reader& source, std::size_t sourceIndex, std::span<const std::uint8_t> bytes);
    // Writes the archive to a new hidden file beside outputPath, flushes it to disk, gives it
    // the mode of the regular file at outputPath (else 0644 less the umask), renames it over
    // outputPath and flushes the folder. On failure only that temporary file is removed:
    // whatever stood at outputPath is left as it was (a symbolic link there is replaced, not
    // followed; a folder that cannot be flushed after the rename is reported as a failure
    // that says the archive was replaced). Each folder's entries are sorted by
    // foldCase of their names; output bytes do not depend on options.threads. Memory stays
    // bounded whatever the files' sizes: a few MiB of input per thread in flight.
    Result pack(const std::string& outputPath, Method method, const PackOptions& options = {});
    // The first half of pack: the archive written to a new hidden file beside outputPath,
    // flushed to disk, with the mode pack would give it, and left there under the name
    // packedPath; whatever stands at outputPath is not touched. The caller renames it into
    // place (and flushes the folder) or removes it. On failure nothing is left.
    Result packAside(const std::string& outputPath, Method method, std::string& packedPath,
                     const PackOptions& options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace hpi
