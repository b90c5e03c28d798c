#include "pictures/Bmp.h"

#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "pictures/Palette.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"

#include "platform/AtomicFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pictures {

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// The whole file: file header, BITMAPINFOHEADER, colour table, rows bottom-up, each
// padded with zero bytes to a multiple of four.
std::vector<std::uint8_t> bmpFile(const std::vector<std::uint8_t>& pixels,
                                  const std::array<gamedata::PaletteEntry, 256>& palette, std::int64_t width,
                                  std::int64_t height)
{
    const std::int64_t stride = (width + 3) / 4 * 4;
    const std::int64_t fileSize = BmpPixelOffset + stride * height;
    std::vector<std::uint8_t> out(std::size_t(fileSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, std::uint32_t(fileSize));
    put32(out, 10, std::uint32_t(BmpPixelOffset));
    put32(out, 14, 40);
    put32(out, 18, std::uint32_t(width));
    put32(out, 22, std::uint32_t(height));
    put16(out, 26, 1);
    put16(out, 28, 8);
    put32(out, 46, 256);
    put32(out, 50, 256);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = 54 + 4 * i;
        out[at] = palette[i].rgbBlue;
        out[at + 1] = palette[i].rgbGreen;
        out[at + 2] = palette[i].rgbRed;
        out[at + 3] = palette[i].rgbReserved;
    }
    for (std::int64_t r = 0; r < height; ++r) {
        const auto source = pixels.begin() + (height - 1 - r) * width;
        std::copy(source, source + width, out.begin() + BmpPixelOffset + r * stride);
    }
    return out;
}

// The entry name as it goes into a file name; characters that cannot be shown in a log
// line are written as "?".
QString printable(const QString& name)
{
    QString shown = name;
    for (QChar& ch : shown)
        if (ch.category() == QChar::Other_Control)
            ch = QLatin1Char('?');
    return shown;
}

} // namespace

void SaveBMP(const QString& FileName, const std::vector<std::uint8_t>& Pixels,
             const std::array<gamedata::PaletteEntry, 256>& Palette, std::int32_t Width, std::int32_t Height)
{
    if (Width <= 0 || Height <= 0 || std::int64_t(Width) * Height > std::int64_t(Pixels.size()))
        return;
    if (BmpPixelOffset + (std::int64_t(Width) + 3) / 4 * 4 * Height > std::int64_t(UINT32_MAX))
        return;
    const QString path = files::resolveExistingPath(FileName);
    if (files::FileExists(path))
        return;
    const std::vector<std::uint8_t> file = bmpFile(Pixels, Palette, Width, Height);
    WritePictureFile(path, {reinterpret_cast<const char*>(file.data()), file.size()});
}

bool WritePictureFile(const QString& path, std::string_view bytes)
{
    // Pictures in the work folder go the way of every work-folder write (no link followed);
    // the precache beside the program is written as any other file.
    if (files::IsWorkFolderPath(path))
        return files::WriteWorkFile(path, bytes);
    return platform::writeFileAtomic(path, bytes, nullptr, platform::Durability::NoFlush);
}

// ---- the export members of the GAF reader ----------------------------------------------------

bool classGAF::Load(const QString& FileName)
{
    return Load(std::filesystem::path(QFile::encodeName(files::resolveExistingPath(FileName)).toStdString()));
}

void classGAF::ExportAllImages(const QString& Location, const QString& IWant) const
{
    for (const classGAFAnimation& animation : Animations)
        animation.ExportAllImages(Location, IWant);
}

void classGAFAnimation::ExportAllImages(const QString& Location, const QString& IWant) const
{
    const QString name = platform::decode1252(Name);
    if (IWant != QLatin1String("*.*") && platform::lower1252(name) != platform::lower1252(IWant))
        return;
    // The name comes from a downloaded file and becomes a file name: only a bare name will do.
    if (!platform::isSafeName(name)) {
        windows::DebugLog(QStringLiteral("GAF entry name refused: \"%1\"").arg(printable(name)));
        return;
    }
    if (files::FileExists(Location + name + QLatin1String("_01.bmp")))
        return;
    if (Frames.empty())
        return;
    Frames.front().ExportAllImages(Location + name + QLatin1String("_01"));
}

void classGAFFrame::ExportAllImages(const QString& Location) const
{
    for (std::size_t i = 0; i < Subframes.size(); ++i)
        Subframes[i].ExportAllImages(Location + QLatin1Char('_') +
                                     QString::number(i + 1).rightJustified(2, QLatin1Char('0')));
    if (Subframes.empty())
        SaveBMP(Location + QLatin1String(".bmp"), Pixels, DaPalette, Width(), Height());
}

} // namespace pictures
