#pragma once
// The program's one palette: the game's 256 colours, built in. GAF pictures hold indices
// into it, and every exported BMP file carries it as its colour table.
#include "gamedata/GameData.h"

#include <array>

namespace pictures {

// Entries 0 to 255 in BMP colour-table order (blue, green, red, 0). Filled by LoadDaPalette.
extern std::array<gamedata::PaletteEntry, 256> DaPalette;

// Sets every entry of DaPalette to the game's colours; calling it again sets the same.
void LoadDaPalette();

} // namespace pictures
