#pragma once
// The open archive behind a Reader. The writer reads an entry's stored data through it when
// it copies chunks from the archive being repacked.
#include "Crypt.h"
#include "Directory.h"
#include "Fold.h"
#include "Format.h"
#include "Source.h"
#include "hpi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct libdeflate_decompressor;

namespace hpi {

namespace detail {

// Looks paths up without regard to case, without building a folded copy of the key.
struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : path) {
            h ^= static_cast<unsigned char>(fold::upper(c));
            h *= 1099511628211ull;
        }
        return std::size_t(h);
    }
};

struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (fold::upper(a[i]) != fold::upper(b[i]))
                return false;
        return true;
    }
};

struct ChunkPlan {
    format::ChunkHeader header;
    std::uint64_t dataAt;
};

} // namespace detail

struct Reader::Impl {
    std::string name;
    Source source;
    std::uint8_t mask = 0;
    std::vector<Entry> entries;
    std::vector<directory::Item> items; // their paths moved into entries
    std::unordered_map<std::string_view, long, detail::FoldedHash, detail::FoldedEqual> index;
    // Where the files' data and the directory begin, in ascending order: a file's stored
    // data end at the next of them at the latest.
    std::vector<std::uint32_t> starts;

    libdeflate_decompressor* decompressor = nullptr;
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> table; // the chunk table of the file being read, decrypted
    std::vector<detail::ChunkPlan> plan;
    std::vector<std::uint8_t> piece; // one chunk's plain bytes, or a piece of a stored file

    ~Impl();

    Result fail(Status status, std::string entry, std::string reason) const
    {
        return {status, name, std::move(entry), std::move(reason)};
    }

    Result load();
    Result extractItem(std::size_t i, std::vector<std::uint8_t>& out);
    // Hands item i's bytes to sink one chunk (or 64 KiB of a stored file) at a time.
    Result streamItem(std::size_t i, const Reader::Sink& sink);
    // Checks item i's stored data as a copy does: inside the file, the chunk table and
    // headers consistent, every chunk's checksum; nothing is decompressed.
    Result checkItem(std::size_t i);

    // The file offset at which the stored data that begin at `at` end at the latest.
    std::uint64_t dataLimit(std::uint64_t at) const;
    // The file's chunk table (into `table`) and where its chunks begin, checked to lie in
    // the file with the chunks it counts. The source expects the chunks next.
    Result locateChunks(std::size_t i, std::uint64_t& count, std::uint64_t& chunksAt);
    // The header of chunk c of item i at offset `at`, checked against the table.
    Result chunkHeader(std::size_t i, std::uint64_t c, std::uint64_t at, format::ChunkHeader& header);
    // The chunk's stored data, decrypted (valid until the next read); nullptr on failure.
    const std::uint8_t* chunkData(const detail::ChunkPlan& chunk);
    Result decodeChunk(std::size_t i, std::uint64_t c, const detail::ChunkPlan& chunk, std::uint8_t* out);
    // Copies `length` bytes at file offset `offset` into `to`, decrypted.
    bool readPlain(std::uint64_t offset, std::size_t length, std::uint8_t* to)
    {
        if (!source.read(offset, length, to))
            return false;
        crypt::apply(to, length, offset, mask);
        return true;
    }
};

// How code of this library that is not the Reader's reaches its open archive.
struct ReaderAccess {
    using Impl = Reader::Impl;
    // nullptr when no archive is open.
    static Impl* impl(const Reader& reader) { return reader.m.get(); }
};

} // namespace hpi
