#pragma once
// The BMP writer and the picture export: the first frame of GAF entries written as
// uncompressed 8-bit Windows bitmaps coloured with DaPalette, one file per entry (or per
// subframe), named after the entry. A file that already has content is never replaced,
// so a folder of exported pictures is a cache that is filled once and then only read.
//
// The export members of classGAF, classGAFAnimation and classGAFFrame (Gaf.h) are
// defined here, so that the GAF decoding stays free of Qt:
//   classGAF::ExportAllImages(Location, IWant)           every entry, in order
//   classGAFAnimation::ExportAllImages(Location, IWant)  IWant "*.*" or the entry's name
//   classGAFFrame::ExportAllImages(Location)             Location + ".bmp", or subframes
//                                                         as Location + "_01", "_02"...
// Location is a folder ending with a separator. Entry names become file names only when
// they are bare names (platform::isSafeName); any other entry is skipped. Nothing is
// reported: a caller that needs a picture checks for its file.
#include "gamedata/GameData.h"
#include "pictures/Gaf.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pictures {

// Size of the file header, information header and colour table before the pixel rows.
inline constexpr std::int64_t BmpPixelOffset = 1078;

// Writes Width x Height palette indices (row-major, top row first) as an 8-bit BMP file
// with Palette as its colour table. Does nothing when FileName (any letter case) exists
// with content, or when the size does not match Pixels. The file is written under a
// temporary name beside it and renamed, so a failed write leaves no short picture.
void SaveBMP(const QString& FileName, const std::vector<std::uint8_t>& Pixels,
             const std::array<gamedata::PaletteEntry, 256>& Palette, std::int32_t Width, std::int32_t Height);

// Writes bytes to a new file beside path and renames it over path once every byte is on
// disk; on any failure the temporary file is removed and path is left as it was.
bool WritePictureFile(const QString& path, std::string_view bytes);

} // namespace pictures
