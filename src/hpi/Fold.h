#pragma once
// Case folding of names: ASCII and the Windows-1252 letters, to upper case.
#include <array>
#include <cstdint>

namespace hpi::fold {

inline constexpr std::array<std::uint8_t, 256> kUpper = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned u = c;
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            u = c - 0x20;
        else if (c == 0x9A || c == 0x9C || c == 0x9E) // s caron, oe, z caron
            u = c - 0x10;
        else if (c == 0xFF) // y diaeresis
            u = 0x9F;
        t[c] = std::uint8_t(u);
    }
    return t;
}();

inline char upper(char c) { return char(kUpper[static_cast<unsigned char>(c)]); }

} // namespace hpi::fold
