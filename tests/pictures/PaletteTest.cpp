/*
 * Checks that LoadDaPalette fills the global DaPalette with fixed colours. Chosen entries are
 * sampled, and the runs 10–15 and 240–245 must be all zero. The table must be laid out as a
 * 1024-byte colour table, and loading it again must change no byte.
 */
#include "pictures/Palette.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gamedata;
using namespace pictures;

namespace {

struct Colour {
    int index;
    std::uint32_t rgb;
};

// Splits the packed 0xRRGGBB value into bytes, so 0x5454FC gives red 0x54, green 0x54 and blue
// 0xFC; the reserved byte must be 0.
void expectColour(const Colour& c)
{
    const PaletteEntry& e = DaPalette[std::size_t(c.index)];
    EXPECT_EQ(e.rgbRed, std::uint8_t(c.rgb >> 16)) << "entry " << c.index;
    EXPECT_EQ(e.rgbGreen, std::uint8_t(c.rgb >> 8)) << "entry " << c.index;
    EXPECT_EQ(e.rgbBlue, std::uint8_t(c.rgb)) << "entry " << c.index;
    EXPECT_EQ(e.rgbReserved, 0) << "entry " << c.index;
}

TEST(Palette, LoadDaPaletteSetsTheGamesColours)
{
    // The table is filled with nonzero junk first, so any entry or reserved byte that the load
    // leaves untouched makes the test fail.
    DaPalette.fill(PaletteEntry{1, 2, 3, 4});
    LoadDaPalette();
    // Entry 9 is the background of every decoded picture.
    const Colour spots[] = {{0, 0x000000},   {1, 0x800000},   {9, 0x5454FC},   {16, 0xFFEBF3},
                            {100, 0x7B97FF}, {128, 0xD7EFFF}, {208, 0xFFFF00}, {239, 0x0B1F00},
                            {246, 0xFFFBF0}, {247, 0xA0A0A4}, {252, 0x0000FF}, {255, 0xFFFFFF}};
    for (const Colour& c : spots)
        expectColour(c);
    for (int i = 10; i <= 15; ++i)
        expectColour({i, 0});
    for (int i = 240; i <= 245; ++i)
        expectColour({i, 0});
}

TEST(Palette, IsTheBmpColourTableAndLoadingAgainChangesNothing)
{
    LoadDaPalette();
    static_assert(sizeof(DaPalette) == 1024);
    std::uint8_t first[1024];
    // The snapshot is taken before the second load so the two can be compared byte for byte; entry
    // 9 starts at byte 36, that is nine entries of four bytes.
    std::memcpy(first, DaPalette.data(), sizeof first);
    // Entry 9 in colour-table order: blue, green, red, 0.
    EXPECT_EQ(first[36], 0xFC);
    EXPECT_EQ(first[37], 0x54);
    EXPECT_EQ(first[38], 0x54);
    EXPECT_EQ(first[39], 0x00);
    LoadDaPalette();
    EXPECT_EQ(std::memcmp(first, DaPalette.data(), sizeof first), 0);
}

} // namespace
