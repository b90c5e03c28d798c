#pragma once
// Little-endian numbers in raw file bytes and the range check that guards every read.
// Header-only plain C++, shared by the archive format and other game-file readers.
#include <cstdint>

namespace hpi::format {

inline std::uint16_t readU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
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

} // namespace hpi::format
