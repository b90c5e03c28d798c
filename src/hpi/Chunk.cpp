/*
 * Checks, decodes and builds single compressed chunks. A reader calls checkHeader before
 * allocating anything, then decode, which verifies the checksum over the bytes as stored, undoes
 * scrambling and expands them with the header's method into exactly plainSize bytes. Encoder does
 * the reverse for one thread and checksums the stored bytes, so decode's check matches.
 */
#include "Chunk.h"

#include "Crypt.h"

#include <cstring>
#include <libdeflate.h>
#include <new>

namespace hpi::chunk {

std::string checkHeader(const format::ChunkHeader& h, std::uint32_t tableLength, std::uint32_t expectedPlainSize)
{
    if (h.marker != format::kChunkMarker)
        return "wrong chunk marker";
    if (h.method > 2)
        return "unknown chunk method " + std::to_string(h.method);
    // The sum is taken in 64 bits so a packedSize near the 32-bit limit cannot wrap. Header plus
    // data must fill the table's length exactly.
    if (std::uint64_t(h.packedSize) + format::kChunkHeaderSize != tableLength)
        return "chunk size differs from the chunk table";
    if (h.plainSize != expectedPlainSize)
        return "chunk plain size is " + std::to_string(h.plainSize) + ", expected " + std::to_string(expectedPlainSize);
    if (h.packedSize > format::kMaxPackedChunk)
        return "chunk data is larger than any chunk packs to";
    // No stream of this method can grow that much: refuse before anything is allocated.
    const std::uint64_t packed = h.packedSize;
    // The bound depends on the method: with 100 packed bytes, method 1 allows up to 800 plain
    // bytes and method 2 up to 103264, while method 0 must be exactly 100.
    const std::uint64_t most = h.method == 0 ? packed : h.method == 1 ? packed * 8 : packed * 1032 + 64;
    if (h.plainSize > most || (h.method == 0 && h.plainSize != h.packedSize))
        return "chunk data too short for its plain size";
    return {};
}

Status decode(const format::ChunkHeader& h, const std::uint8_t* data, std::uint8_t* out,
              libdeflate_decompressor* decompressor, std::vector<std::uint8_t>& scratch, std::string& reason)
{
    if (crypt::checksum(data, h.packedSize) != h.checksum) {
        reason = "chunk checksum does not match";
        return Status::BadData;
    }
    if (h.scrambled) {
        // Data is copied only when it lies outside scratch, so the caller's buffer is left
        // unchanged. When it already lies in scratch, the unscramble runs in place.
        if (data != scratch.data() && h.packedSize != 0) {
            scratch.resize(h.packedSize);
            std::memcpy(scratch.data(), data, h.packedSize);
        }
        crypt::unscramble(scratch.data(), h.packedSize);
        data = scratch.data();
    }
    switch (h.method) {
    case 0: std::memcpy(out, data, h.plainSize); return Status::Ok;
    case 1:
        switch (lz77::decode(data, h.packedSize, out, h.plainSize)) {
        case lz77::DecodeStatus::Ok: return Status::Ok;
        case lz77::DecodeStatus::InputOverrun: reason = "LZ77 stream ends without its end mark"; return Status::BadData;
        case lz77::DecodeStatus::OutputOverrun: reason = "LZ77 stream runs past its plain size"; return Status::BadData;
        // A stream that stops early gets its own status rather than BadData, for both LZ77 and
        // zlib.
        case lz77::DecodeStatus::ShortOutput:
            reason = "LZ77 stream ends before its plain size";
            return Status::ShortOutput;
        }
        break;
    case 2:
        switch (libdeflate_zlib_decompress(decompressor, data, h.packedSize, out, h.plainSize, nullptr)) {
        case LIBDEFLATE_SUCCESS: return Status::Ok;
        case LIBDEFLATE_SHORT_OUTPUT: reason = "zlib stream ends before its plain size"; return Status::ShortOutput;
        case LIBDEFLATE_INSUFFICIENT_SPACE: reason = "zlib stream runs past its plain size"; return Status::BadData;
        default: reason = "zlib stream is damaged"; return Status::BadData;
        }
    }
    // Reached for a method outside 0 to 2 or an LZ77 status not listed above.
    reason = "unknown chunk method";
    return Status::BadData;
}

Encoder::Encoder()
    : m_zlib(libdeflate_alloc_compressor(kZlibLevel))
{
    // A failed allocation throws here, so every constructed Encoder holds a compressor.
    if (!m_zlib)
        throw std::bad_alloc();
}

Encoder::~Encoder() { libdeflate_free_compressor(m_zlib); }

void Encoder::encode(Method method, const std::uint8_t* in, std::size_t size, bool scramble,
                     std::vector<std::uint8_t>& out)
{
    // Compress into a buffer kept between calls, then copy out exactly what was made: the
    // compressor's worst-case bound is never zero-filled per chunk.
    const std::size_t H = format::kChunkHeaderSize;
    std::size_t packed = 0;
    const std::uint8_t* data = in;
    if (method == Method::Zlib) {
        const std::size_t bound = libdeflate_zlib_compress_bound(m_zlib, size);
        if (m_buffer.size() < bound)
            m_buffer.resize(bound);
        packed = libdeflate_zlib_compress(m_zlib, in, size, m_buffer.data(), m_buffer.size());
        data = m_buffer.data();
    } else if (method == Method::Lz77) {
        // The buffer is cleared first so its size after the call is exactly the packed length.
        m_buffer.clear();
        m_lz77.encode(in, size, m_buffer);
        packed = m_buffer.size();
        data = m_buffer.data();
    } else {
        packed = size;
    }
    out.resize(H + packed);
    if (packed)
        std::memcpy(out.data() + H, data, packed);
    std::uint8_t* stored = out.data() + H;
    // Scrambling works on the copy in out, leaving the input untouched. It runs before the
    // checksum, which therefore covers the scrambled bytes that decode checks.
    if (scramble)
        crypt::scramble(stored, packed);
    format::ChunkHeader header{format::kChunkMarker,           format::kChunkVersion, std::uint8_t(method),
                               std::uint8_t(scramble ? 1 : 0), std::uint32_t(packed), std::uint32_t(size),
                               crypt::checksum(stored, packed)};
    format::storeChunkHeader(out.data(), header);
}

} // namespace hpi::chunk
