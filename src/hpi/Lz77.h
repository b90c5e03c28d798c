#pragma once
// The LZ77 variant of method 1: a 4096-byte ring whose write position starts at 1, matches
// addressed by absolute ring position (2 to 17 bytes), position 0 as the end mark.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hpi::lz77 {

enum class DecodeStatus {
    Ok,
    InputOverrun,  // the stream ends before its end mark
    OutputOverrun, // the stream produces more than the output holds
    ShortOutput,   // the end mark comes before the output is full
};

// Decodes one chunk's stream into exactly outSize bytes.
DecodeStatus decode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize);

// Hash-chain encoder with a bounded search and one step of lazy matching. Keeps its tables
// between calls; one encoder per thread.
class Encoder {
public:
    Encoder();
    // Appends the stream for `size` bytes (at most 65536) to `out`, end mark included.
    void encode(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out);

private:
    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_prev;
};

} // namespace hpi::lz77
