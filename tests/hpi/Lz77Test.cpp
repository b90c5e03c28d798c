// The LZ77 codec of method 1: what the game's decoder needs from our streams, and how the
// decoder meets streams that lie.
#include "hpi/Lz77.h"
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

using namespace hpitest;
using hpi::lz77::DecodeStatus;

namespace {

// Walks a stream as the game does and checks every reference: never position 0 but for the
// final end mark, and never a ring cell that the chunk has not written yet.
void expectValidStream(const Bytes& s, std::size_t plainSize)
{
    std::size_t ip = 0, written = 0;
    for (;;) {
        ASSERT_LT(ip, s.size());
        const unsigned tag = s[ip++];
        for (int bit = 0; bit < 8; ++bit) {
            if (!(tag & (1u << bit))) {
                ++ip;
                ++written;
                continue;
            }
            const unsigned word = s[ip] | s[ip + 1] << 8;
            ip += 2;
            const std::size_t pos = word >> 4;
            if (pos == 0) {
                EXPECT_EQ(written, plainSize);
                EXPECT_EQ(ip, s.size()) << "bytes after the end mark";
                return;
            }
            const std::size_t distance = ((written + 1) - pos) & 4095;
            ASSERT_GT(distance, 0u);
            ASSERT_LE(distance, written) << "reference to a cell not yet written";
            written += (word & 15) + 2;
        }
    }
}

Bytes encode(const Bytes& in)
{
    hpi::lz77::Encoder encoder;
    Bytes out;
    encoder.encode(in.data(), in.size(), out);
    return out;
}

TEST(Lz77, RoundTripsAndCompresses)
{
    Bytes ring(65536); // references that cross ring position 0 again and again
    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i] = std::uint8_t(i % 4095 < 2000 ? i % 7 : i % 251);
    Bytes noise(65536);
    std::uint32_t x = 9;
    for (auto& b : noise)
        b = std::uint8_t((x = x * 1103515245u + 12345u) >> 23);
    const std::vector<Bytes> inputs = {Bytes{}, Bytes{42}, Bytes(65536, 0), sampleBytes(65536, 3), sampleBytes(1000, 4),
                                       ring,    noise};
    for (const Bytes& in : inputs) {
        const Bytes s = encode(in);
        expectValidStream(s, in.size());
        Bytes out(in.size());
        ASSERT_EQ(hpi::lz77::decode(s.data(), s.size(), out.data(), out.size()), DecodeStatus::Ok);
        EXPECT_EQ(out, in);
    }
    EXPECT_LT(encode(Bytes(65536, 0)).size(), 65536u / 7);
    std::string lines;
    for (int i = 0; lines.size() < 65536; ++i)
        lines += "UnitName=ARM" + std::to_string(i * 7919 % 1000) + ";\r\n";
    EXPECT_LT(encode(Bytes(lines.begin(), lines.begin() + 65536)).size(), 65536u / 3);
    EXPECT_LE(encode(noise).size(), 65536u * 9 / 8 + 3);
}

TEST(Lz77, DecoderFollowsTheRingAndRefusesLies)
{
    // "ab" then a 6-byte copy from ring position 1 overlapping its own output, then the end.
    const Bytes s = {0b1100, 'a', 'b', 0x14, 0x00, 0x00, 0x00};
    Bytes out(8);
    ASSERT_EQ(hpi::lz77::decode(s.data(), s.size(), out.data(), out.size()), DecodeStatus::Ok);
    EXPECT_EQ(text(out), "abababab");

    // A reference before anything is written reads the ring's initial zeros.
    const Bytes z = {0b11, 0x21, 0x00, 0x00, 0x00};
    Bytes zeros(3, 9);
    ASSERT_EQ(hpi::lz77::decode(z.data(), z.size(), zeros.data(), zeros.size()), DecodeStatus::Ok);
    EXPECT_EQ(zeros, Bytes(3, 0));

    struct Case {
        const char* what;
        Bytes stream;
        std::size_t outSize;
        DecodeStatus status;
    };
    const Case cases[] = {
        {"copy runs past the output", {0b10, 'a', 0x1F, 0x00, 0x00, 0x00}, 5, DecodeStatus::OutputOverrun},
        {"literal past the output", {0b000, 'a', 'b', 'c'}, 2, DecodeStatus::OutputOverrun},
        {"no end mark", {0b0, 'a'}, 1, DecodeStatus::InputOverrun},
        {"empty stream", {}, 0, DecodeStatus::InputOverrun},
        {"reference cut short", {0b10, 'a', 0x10}, 3, DecodeStatus::InputOverrun},
        {"end mark too early", {0b10, 'a', 0x00, 0x00}, 2, DecodeStatus::ShortOutput},
    };
    for (const Case& c : cases) {
        Bytes o(c.outSize + 1, 0xEE); // one guard byte that must stay untouched
        EXPECT_EQ(hpi::lz77::decode(c.stream.data(), c.stream.size(), o.data(), c.outSize), c.status) << c.what;
        EXPECT_EQ(o.back(), 0xEE) << c.what;
    }
}

} // namespace
