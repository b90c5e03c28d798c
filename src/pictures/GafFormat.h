#pragma once
// Raw layout of a GAF picture file; read only through the bounds-checked helpers here.
// Plain C++: no Qt, no I/O. All numbers are little-endian, all offsets count from the
// start of the file.
#include "hpi/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pictures {

namespace format {

inline constexpr std::size_t kGafHeaderSize = 12;
inline constexpr std::size_t kEntryHeaderSize = 40;
inline constexpr std::size_t kFrameEntrySize = 8;
inline constexpr std::size_t kFrameHeaderSize = 24;
inline constexpr std::size_t kNameSize = 32;

// The background every frame starts from; it stays wherever no pixel data is decoded.
inline constexpr std::uint8_t kBackgroundIndex = 9;

struct GafHeader {
    std::uint32_t Version;
    std::int32_t EntryCount;
    std::uint32_t Unknown;
};

struct EntryHeader {
    std::int16_t FrameCount;
    std::int16_t Unknown1;
    std::uint32_t Unknown2;
    std::array<char, kNameSize> Name; // NUL-padded, not necessarily NUL-ended
};

struct FrameEntry {
    std::int32_t FrameOffset; // 0 or less: no frame
    std::uint32_t FrameFlag;
};

struct FrameHeader {
    std::int16_t Width;
    std::int16_t Height;
    std::int16_t XPos;
    std::int16_t YPos;
    std::uint8_t Transparency;
    std::uint8_t Compression; // 0 raw, 1 run-length rows
    std::uint8_t SubframeCount;
    std::uint8_t Unknown1;
    std::uint32_t Unknown2;
    std::int32_t PixelDataOffset;
    std::uint32_t Unknown3;
};

// A read-only view of the whole file. Every read names an absolute offset and fails,
// rather than reading past the end, when the bytes are not all there.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    std::size_t size() const { return m_data.size(); }

    // True when [offset, offset + length) lies inside the file; no overflow for any input.
    bool fits(std::int64_t offset, std::uint64_t length) const
    {
        return offset >= 0 && hpi::format::inRange(std::uint64_t(offset), length, 0, m_data.size());
    }

    std::optional<std::span<const std::uint8_t>> span(std::int64_t offset, std::uint64_t length) const
    {
        if (!fits(offset, length))
            return std::nullopt;
        return m_data.subspan(std::size_t(offset), std::size_t(length));
    }

    std::optional<std::uint8_t> u8(std::int64_t offset) const
    {
        if (!fits(offset, 1))
            return std::nullopt;
        return m_data[std::size_t(offset)];
    }

    std::optional<std::int16_t> i16(std::int64_t offset) const
    {
        if (!fits(offset, 2))
            return std::nullopt;
        return le16(m_data.data() + offset);
    }

    std::optional<std::int32_t> i32(std::int64_t offset) const
    {
        if (!fits(offset, 4))
            return std::nullopt;
        return std::int32_t(le32(m_data.data() + offset));
    }

    std::optional<GafHeader> gafHeader() const
    {
        if (!fits(0, kGafHeaderSize))
            return std::nullopt;
        const std::uint8_t* p = m_data.data();
        return GafHeader{le32(p), std::int32_t(le32(p + 4)), le32(p + 8)};
    }

    std::optional<EntryHeader> entryHeader(std::int64_t offset) const
    {
        if (!fits(offset, kEntryHeaderSize))
            return std::nullopt;
        const std::uint8_t* p = m_data.data() + offset;
        EntryHeader h{le16(p), le16(p + 2), le32(p + 4), {}};
        for (std::size_t i = 0; i < kNameSize; ++i)
            h.Name[i] = char(p[8 + i]);
        return h;
    }

    std::optional<FrameEntry> frameEntry(std::int64_t offset) const
    {
        if (!fits(offset, kFrameEntrySize))
            return std::nullopt;
        const std::uint8_t* p = m_data.data() + offset;
        return FrameEntry{std::int32_t(le32(p)), le32(p + 4)};
    }

    std::optional<FrameHeader> frameHeader(std::int64_t offset) const
    {
        if (!fits(offset, kFrameHeaderSize))
            return std::nullopt;
        const std::uint8_t* p = m_data.data() + offset;
        return FrameHeader{le16(p),     le16(p + 2), le16(p + 4), le16(p + 6),  p[8],
                           p[9],        p[10],       p[11],       le32(p + 12), std::int32_t(le32(p + 16)),
                           le32(p + 20)};
    }

private:
    static std::int16_t le16(const std::uint8_t* p) { return std::int16_t(hpi::format::readU16(p)); }
    static std::uint32_t le32(const std::uint8_t* p) { return hpi::format::readU32(p); }

    std::span<const std::uint8_t> m_data;
};

} // namespace format

} // namespace pictures
