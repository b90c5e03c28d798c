#pragma once
// Small GAF files built byte by byte for the reader and export tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace gaftest {

// Appends little-endian numbers and raw bytes; offsets can be patched afterwards.
class ByteWriter {
public:
    std::vector<std::uint8_t> bytes;

    std::int32_t pos() const { return std::int32_t(bytes.size()); }
    ByteWriter& u8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& i16(std::int16_t v)
    {
        const auto u = std::uint16_t(v);
        return u8(std::uint8_t(u)).u8(std::uint8_t(u >> 8));
    }
    ByteWriter& i32(std::int32_t v)
    {
        const auto u = std::uint32_t(v);
        return i16(std::int16_t(u & 0xFFFF)).i16(std::int16_t(u >> 16));
    }
    ByteWriter& raw(const std::vector<std::uint8_t>& data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    void patch32(std::int32_t at, std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(at + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    }
    void patch16(std::int32_t at, std::int16_t v)
    {
        bytes[std::size_t(at)] = std::uint8_t(std::uint16_t(v));
        bytes[std::size_t(at + 1)] = std::uint8_t(std::uint16_t(v) >> 8);
    }
};

struct Frame {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t compression = 0;
    std::vector<std::uint8_t> data; // raw pixels, or encoded rows (see rows())
    std::vector<Frame> subframes;
};

// Compression-1 rows: each a 16-bit length and its run codes.
inline std::vector<std::uint8_t> rows(const std::vector<std::vector<std::uint8_t>>& codes)
{
    ByteWriter w;
    for (const auto& row : codes)
        w.i16(std::int16_t(row.size())).raw(row);
    return w.bytes;
}

inline Frame rawFrame(std::int16_t width, std::int16_t height, std::uint8_t first = 0)
{
    Frame f{width, height, 0, {}, {}};
    for (int i = 0; i < width * height; ++i)
        f.data.push_back(std::uint8_t(first + i));
    return f;
}

inline Frame rleFrame(std::int16_t width, const std::vector<std::vector<std::uint8_t>>& codes)
{
    return Frame{width, std::int16_t(codes.size()), 1, rows(codes), {}};
}

inline Frame parentFrame(std::int16_t width, std::int16_t height, std::vector<Frame> subframes)
{
    return Frame{width, height, 0, {}, std::move(subframes)};
}

// Writes a frame record and its data at the end; returns the record's offset.
inline std::int32_t writeFrame(ByteWriter& w, const Frame& f)
{
    const std::int32_t at = w.pos();
    w.i16(f.width).i16(f.height).i16(0).i16(0);
    w.u8(9).u8(f.compression).u8(std::uint8_t(f.subframes.size())).u8(0).i32(0);
    w.i32(at + 24).i32(0);
    if (f.subframes.empty()) {
        w.raw(f.data);
        return at;
    }
    const std::int32_t table = w.pos();
    for (std::size_t i = 0; i < f.subframes.size(); ++i)
        w.i32(0);
    for (std::size_t i = 0; i < f.subframes.size(); ++i)
        w.patch32(table + std::int32_t(4 * i), writeFrame(w, f.subframes[i]));
    return at;
}

struct Entry {
    std::string name;                         // up to 32 bytes, NUL-padded in the file
    std::vector<std::optional<Frame>> frames; // nullopt: FrameOffset 0
};

// Offsets of the parts of a built file, for tests that damage them.
struct Layout {
    std::vector<std::int32_t> entries;
    std::vector<std::vector<std::int32_t>> frames; // 0 where the record has no frame
};

inline std::vector<std::uint8_t> gafFile(const std::vector<Entry>& entries, Layout* layout = nullptr)
{
    ByteWriter w;
    w.i32(0x00010100).i32(std::int32_t(entries.size())).i32(0);
    const std::int32_t table = w.pos();
    for (std::size_t i = 0; i < entries.size(); ++i)
        w.i32(0);
    Layout l;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::int32_t at = w.pos();
        w.patch32(table + std::int32_t(4 * i), at);
        l.entries.push_back(at);
        w.i16(std::int16_t(e.frames.size())).i16(1).i32(0);
        std::vector<std::uint8_t> name(32, 0);
        std::memcpy(name.data(), e.name.data(), std::min<std::size_t>(e.name.size(), 32));
        w.raw(name);
        const std::int32_t frameTable = w.pos();
        for (std::size_t k = 0; k < e.frames.size(); ++k)
            w.i32(0).i32(1);
        l.frames.emplace_back();
        for (std::size_t k = 0; k < e.frames.size(); ++k) {
            const std::int32_t frame = e.frames[k] ? writeFrame(w, *e.frames[k]) : 0;
            w.patch32(frameTable + std::int32_t(8 * k), frame);
            l.frames.back().push_back(frame);
        }
    }
    if (layout)
        *layout = l;
    return w.bytes;
}

} // namespace gaftest
