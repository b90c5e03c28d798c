#pragma once
// Raw layout of an archive; read only through the bounds-checked helpers here.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hpi::format {

inline constexpr std::uint32_t kMarker = 0x49504148;      // "HAPI"
inline constexpr std::uint32_t kVersion = 0x00010000;
inline constexpr std::uint32_t kSavedGame = 0x4B4E4142;   // "BANK"
inline constexpr std::uint32_t kChunkMarker = 0x48535153; // "SQSH"
inline constexpr std::uint8_t kChunkVersion = 2;

inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kFolderRecordSize = 8;
inline constexpr std::size_t kEntryRecordSize = 9;
inline constexpr std::size_t kFileRecordSize = 9;
inline constexpr std::size_t kChunkHeaderSize = 19;
inline constexpr std::size_t kChunkSize = 65536;

// Longest name and path accepted from an archive; Windows names are at most 255 bytes.
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxPathLength = 4096;

inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

inline void writeU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// True when [offset, offset + length) lies inside [begin, end); no overflow for any input.
inline bool inRange(std::uint64_t offset, std::uint64_t length, std::uint64_t begin, std::uint64_t end)
{
    return offset >= begin && offset <= end && length <= end - offset;
}

struct Header {
    std::uint32_t marker;
    std::uint32_t version;
    std::uint32_t dirEnd;
    std::uint32_t key;
    std::uint32_t dirStart;
};

struct ChunkHeader {
    std::uint32_t marker;
    std::uint8_t version;
    std::uint8_t method;
    std::uint8_t scrambled;
    std::uint32_t packedSize;
    std::uint32_t plainSize;
    std::uint32_t checksum;
};

inline ChunkHeader parseChunkHeader(const std::uint8_t* p)
{
    return {readU32(p), p[4], p[5], p[6], readU32(p + 7), readU32(p + 11), readU32(p + 15)};
}

inline void storeChunkHeader(std::uint8_t* p, const ChunkHeader& h)
{
    writeU32(p, h.marker);
    p[4] = h.version;
    p[5] = h.method;
    p[6] = h.scrambled;
    writeU32(p + 7, h.packedSize);
    writeU32(p + 11, h.plainSize);
    writeU32(p + 15, h.checksum);
}

} // namespace hpi::format
