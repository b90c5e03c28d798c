#include "Crypt.h"

#include <algorithm>
#include <cstring>

namespace hpi::crypt {

std::uint8_t keyMask(std::uint32_t key)
{
    const std::uint32_t k = key & 0xFF;
    return std::uint8_t(((k << 2) | (k >> 6)) & 0xFF);
}

void apply(std::uint8_t* data, std::size_t size, std::uint64_t offset, std::uint8_t mask)
{
    if (mask == 0)
        return;
    // Only the low byte of the offset takes part.
    const std::uint8_t start = std::uint8_t(offset);
    for (std::size_t i = 0; i < size; ++i)
        data[i] ^= std::uint8_t(mask ^ std::uint8_t(start + i));
}

void scramble(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t k = std::uint8_t(i);
        data[i] = std::uint8_t((data[i] ^ k) + k);
    }
}

void unscramble(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t k = std::uint8_t(i);
        data[i] = std::uint8_t(std::uint8_t(data[i] - k) ^ k);
    }
}

std::uint32_t checksum(const std::uint8_t* data, std::size_t size)
{
    // Eight byte lanes at a time in 16-bit fields; each field takes at most 2 x 255 per
    // word, so 128 words fit before the fields are folded into the total.
    constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull;
    std::uint32_t sum = 0;
    std::size_t i = 0;
    while (size - i >= 8) {
        std::uint64_t fields = 0;
        const std::size_t words = std::min<std::size_t>((size - i) / 8, 128);
        for (std::size_t w = 0; w < words; ++w, i += 8) {
            std::uint64_t v;
            std::memcpy(&v, data + i, 8);
            fields += (v & kLow) + ((v >> 8) & kLow);
        }
        fields = (fields & 0x0000FFFF0000FFFFull) + ((fields >> 16) & 0x0000FFFF0000FFFFull);
        sum += std::uint32_t(fields) + std::uint32_t(fields >> 32);
    }
    for (; i < size; ++i)
        sum += data[i];
    return sum;
}

} // namespace hpi::crypt
