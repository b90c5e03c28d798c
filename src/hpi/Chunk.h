#pragma once
// One chunk of a compressed file: a 19-byte header and up to 64 KiB of data compressed on
// its own.
#include "Format.h"
#include "Lz77.h"
#include "hpi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace hpi::chunk {

// Checks a chunk header against what the file's chunk table and size say it must be.
// Returns an empty string when it fits, else the reason.
std::string checkHeader(const format::ChunkHeader& header, std::uint32_t tableLength, std::uint32_t expectedPlainSize);

// Decodes a chunk's packedSize data bytes (already decrypted, still scrambled if the header
// says so) into exactly header.plainSize bytes at `out`. Unscrambling works in `scratch`
// (in place when `data` already points into it). Returns Ok, or the status with a reason.
Status decode(const format::ChunkHeader& header, const std::uint8_t* data, std::uint8_t* out,
              libdeflate_decompressor* decompressor, std::vector<std::uint8_t>& scratch, std::string& reason);

// Compressor state for one thread.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Replaces `out` with the whole chunk (header and data) for `size` plain bytes.
    void encode(Method method, const std::uint8_t* in, std::size_t size, bool scramble, std::vector<std::uint8_t>& out);

private:
    libdeflate_compressor* m_zlib = nullptr;
    lz77::Encoder m_lz77;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace hpi::chunk
