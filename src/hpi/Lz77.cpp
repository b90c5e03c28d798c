#include "Lz77.h"

#include <algorithm>
#include <cstring>

namespace hpi::lz77 {

namespace {

constexpr std::size_t kRingSize = 4096;
constexpr std::size_t kRingMask = kRingSize - 1;
constexpr std::size_t kMinMatch = 3; // a 2-byte match saves one bit; not worth a search
constexpr std::size_t kMaxMatch = 17;
// Input byte i sits at ring position (i + 1) & kRingMask. A source further back than this
// has been overwritten; one exactly kRingSize back shares the write position.
constexpr std::size_t kMaxDistance = kRingSize - 1;
constexpr int kHashBits = 13;
constexpr int kMaxChain = 48;
constexpr std::size_t kGoodEnough = kMaxMatch;

inline std::uint32_t hash3(const std::uint8_t* p)
{
    const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

} // namespace

DecodeStatus decode(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize)
{
    // The ring always holds the last 4096 bytes written (zeros before the stream starts),
    // so a ring position is a distance back into `out`.
    std::size_t ip = 0;
    std::size_t op = 0;
    for (;;) {
        if (ip >= inSize)
            return DecodeStatus::InputOverrun;
        const unsigned tag = in[ip++];
        for (int bit = 0; bit < 8; ++bit) {
            if (!(tag & (1u << bit))) {
                if (ip >= inSize)
                    return DecodeStatus::InputOverrun;
                if (op >= outSize)
                    return DecodeStatus::OutputOverrun;
                out[op++] = in[ip++];
                continue;
            }
            if (inSize - ip < 2)
                return DecodeStatus::InputOverrun;
            const unsigned word = unsigned(in[ip]) | unsigned(in[ip + 1]) << 8;
            ip += 2;
            const std::size_t pos = word >> 4;
            if (pos == 0)
                return op == outSize ? DecodeStatus::Ok : DecodeStatus::ShortOutput;
            const std::size_t length = (word & 0x0F) + 2;
            if (outSize - op < length)
                return DecodeStatus::OutputOverrun;
            const std::size_t writePos = (op + 1) & kRingMask;
            std::size_t distance = (writePos - pos) & kRingMask;
            if (distance == 0)
                distance = kRingSize;
            std::uint8_t* dst = out + op;
            if (distance <= op) {
                const std::uint8_t* src = dst - distance;
                if (distance >= length) {
                    std::memcpy(dst, src, length);
                } else {
                    for (std::size_t k = 0; k < length; ++k)
                        dst[k] = src[k];
                }
            } else {
                // Reaches back before the first byte: the ring's initial zeros.
                for (std::size_t k = 0; k < length; ++k)
                    dst[k] = op + k >= distance ? out[op + k - distance] : 0;
            }
            op += length;
        }
    }
}

Encoder::Encoder()
    : m_head(std::size_t(1) << kHashBits)
    , m_prev(65536)
{
}

void Encoder::encode(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out)
{
    std::fill(m_head.begin(), m_head.end(), -1);
    if (m_prev.size() < size)
        m_prev.resize(size);

    std::size_t tagAt = out.size();
    out.push_back(0);
    int bits = 0;
    auto token = [&](bool match) {
        if (bits == 8) {
            tagAt = out.size();
            out.push_back(0);
            bits = 0;
        }
        if (match)
            out[tagAt] |= std::uint8_t(1u << bits);
        ++bits;
    };

    std::size_t inserted = 0; // every position below this is in the hash chains
    auto insertUpTo = [&](std::size_t end) {
        end = std::min(end, size >= kMinMatch ? size - kMinMatch + 1 : 0);
        for (; inserted < end; ++inserted) {
            const std::uint32_t h = hash3(in + inserted);
            m_prev[inserted] = m_head[h];
            m_head[h] = std::int32_t(inserted);
        }
    };

    // Longest usable match for position i; returns its length (0 if none) and source.
    auto findMatch = [&](std::size_t i, std::size_t& source) -> std::size_t {
        if (size - i < kMinMatch)
            return 0;
        const std::size_t limit = std::min(kMaxMatch, size - i);
        std::size_t best = 0;
        std::int32_t candidate = m_head[hash3(in + i)];
        for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
            const std::size_t j = std::size_t(candidate);
            if (j >= i) {
                candidate = m_prev[j];
                continue;
            }
            if (i - j > kMaxDistance)
                break;
            // Ring position 0 is the end mark and cannot name a source.
            if (((j + 1) & kRingMask) != 0 && in[j + best] == in[i + best]) {
                std::size_t len = 0;
                while (len < limit && in[j + len] == in[i + len])
                    ++len;
                if (len > best) {
                    best = len;
                    source = j;
                    if (len >= kGoodEnough || len == limit)
                        break;
                }
            }
            candidate = m_prev[j];
        }
        return best >= kMinMatch ? best : 0;
    };

    auto emitLiteral = [&](std::size_t i) {
        token(false);
        out.push_back(in[i]);
    };
    auto emitMatch = [&](std::size_t source, std::size_t length) {
        token(true);
        const unsigned word = unsigned((source + 1) & kRingMask) << 4 | unsigned(length - 2);
        out.push_back(std::uint8_t(word));
        out.push_back(std::uint8_t(word >> 8));
    };

    std::size_t i = 0;
    while (i < size) {
        insertUpTo(i);
        std::size_t source = 0;
        std::size_t length = findMatch(i, source);
        if (length == 0) {
            emitLiteral(i);
            ++i;
            continue;
        }
        // One step of lazy matching: a longer match at the next byte wins over this one.
        if (length < kMaxMatch && i + 1 < size) {
            insertUpTo(i + 1);
            std::size_t nextSource = 0;
            const std::size_t nextLength = findMatch(i + 1, nextSource);
            if (nextLength > length) {
                emitLiteral(i);
                ++i;
                insertUpTo(i);
                source = nextSource;
                length = nextLength;
            }
        }
        emitMatch(source, length);
        i += length;
    }
    token(true);
    out.push_back(0);
    out.push_back(0);
}

} // namespace hpi::lz77
