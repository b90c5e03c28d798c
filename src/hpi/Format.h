#pragma once
// Raw layout of an archive; bytes are read through the checked helpers of LittleEndian.h.
#include "LittleEndian.h"

#include <cstddef>
#include <cstdint>

namespace hpi::format {

inline constexpr std::uint32_t kMarker = 0x49504148; // "HAPI"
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
// No packer stores a chunk of at most kChunkSize plain bytes in more than this; a larger
// claim is refused, so that reading a chunk never holds more.
inline constexpr std::size_t kMaxPackedChunk = 1u << 20;

// Longest name and path accepted from an archive; Windows names are at most 255 bytes.
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxPathLength = 4096;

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
