#pragma once
// Helpers that build archive bytes by hand, for the cases our writer never produces
// (raw chunks, damaged or hostile structures), and that pack trees from a table.
#include "TempDir.h"
#include "hpi/Crypt.h"
#include "hpi/Format.h"
#include "hpi/hpi.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hpitest {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

inline void set32(Bytes& b, std::size_t at, std::uint32_t v) { hpi::format::writeU32(b.data() + at, v); }

inline std::uint32_t get32(const Bytes& b, std::size_t at) { return hpi::format::readU32(b.data() + at); }

// A chunk: header and data, the checksum made to fit unless told otherwise.
inline Bytes makeChunk(std::uint8_t method, const Bytes& data, std::uint32_t plainSize, bool scrambled = false)
{
    Bytes stored = data;
    if (scrambled)
        hpi::crypt::scramble(stored.data(), stored.size());
    Bytes c;
    put32(c, hpi::format::kChunkMarker);
    c.push_back(2);
    c.push_back(method);
    c.push_back(scrambled ? 1 : 0);
    put32(c, std::uint32_t(stored.size()));
    put32(c, plainSize);
    put32(c, hpi::crypt::checksum(stored.data(), stored.size()));
    c.insert(c.end(), stored.begin(), stored.end());
    return c;
}

// An archive with one file "f" at the root whose data follows the directory: for method 0
// the bytes of `chunks` as they are, else the chunk table and the chunks.
inline Bytes singleFileArchive(std::uint32_t size, std::uint8_t method, const std::vector<Bytes>& chunks,
                               std::uint8_t key = 0)
{
    constexpr std::uint32_t kDirEnd = 48;
    Bytes a;
    put32(a, hpi::format::kMarker);
    put32(a, hpi::format::kVersion);
    put32(a, kDirEnd);
    put32(a, key);
    put32(a, 20);
    put32(a, 1);  // 20: root folder, one entry
    put32(a, 28); //     whose record is at 28
    put32(a, 37); // 28: name at 37
    put32(a, 39); //     file record at 39
    a.push_back(0);
    a.push_back('f'); // 37
    a.push_back(0);
    put32(a, kDirEnd); // 39: data_at
    put32(a, size);
    a.push_back(method);
    if (method != 0)
        for (const Bytes& c : chunks)
            put32(a, std::uint32_t(c.size()));
    for (const Bytes& c : chunks)
        a.insert(a.end(), c.begin(), c.end());
    hpi::crypt::apply(a.data() + 20, a.size() - 20, 20, hpi::crypt::keyMask(key));
    return a;
}

inline void writeBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    fixtures::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

inline Bytes readBytes(const std::filesystem::path& file)
{
    const std::string s = fixtures::readFile(file);
    return Bytes(s.begin(), s.end());
}

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Deterministic bytes: mostly repetitive text with some noise, so every codec has work.
inline Bytes sampleBytes(std::size_t size, std::uint32_t seed)
{
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = (x >> 28) < 3 ? std::uint8_t(x >> 20) : std::uint8_t("[UNITINFO] name=tank;\r\n"[i % 23]);
    }
    return b;
}

} // namespace hpitest
