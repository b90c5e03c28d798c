#pragma once
// The GAF picture reader. A GAF file holds named entries; each entry holds frames of 8-bit
// palette indices, stored raw, run-length coded or made of subframes. The reader keeps the
// first two frames of every entry, decoded.
//
// GAF files come from downloaded add-ons, so every offset, count and size is checked
// against the file: a bad frame or entry is skipped, never read past the end of the file
// and never allowed to allocate without bound. The decoding is plain C++ (no Qt), so it can
// be fuzzed on its own; the export to BMP files (Bmp.cpp) adds the Qt-facing members
// declared here.
#include "pictures/GafFormat.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QString;

namespace pictures {

// Largest width or height of a frame; build pictures are 64 x 64.
inline constexpr int kMaxFrameSide = 4096;
// Subframe levels followed below a frame; real files use one.
inline constexpr int kMaxSubframeDepth = 4;
// Work one Load may do, in pixels allocated plus run-length bytes scanned. Shared frames
// are decoded once per reference, so this bounds a small file that names one huge frame
// many times.
inline constexpr std::int64_t kWorkBudget = std::int64_t(64) << 20;
// Frames and subframes one Load may read.
inline constexpr std::int64_t kMaxFrames = 65536;
// Larger files are not read at all.
inline constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(64) << 20;

// State of one Load: what is left of its budget and the frame records being read.
struct LoadContext {
    std::int64_t workLeft = kWorkBudget;
    std::int64_t framesLeft = kMaxFrames;
    std::vector<std::int64_t> openRecords; // offsets, outermost first
};

// ASCII and Windows-1252 capitals folded to small letters, byte by byte.
std::string foldName(std::string_view name);

// The characters before the first NUL; the whole text when it holds none. Spaces stay.
std::string TrimGafName(std::string_view text);

class classGAFFrame {
public:
    std::vector<classGAFFrame> Subframes;
    pictures::format::FrameHeader Header{}; // the frame record as read
    // Width() x Height() palette indices, row-major, top row first; 9 wherever no pixel
    // data was decoded.
    std::vector<std::uint8_t> Pixels;

    std::int32_t Width() const { return Header.Width; }
    std::int32_t Height() const { return Header.Height; }

    void Initialize();
    // Reads the frame record at offset. False when the frame is refused: it lies partly
    // outside the file, a side is not in 1..kMaxFrameSide, its data run past the file, a
    // row or the pixel buffer, or the budget of the Load is spent.
    bool Load(const pictures::format::Bytes& file, std::int64_t offset, pictures::LoadContext& context);

    // Writes this frame as Location + ".bmp", or each subframe as Location + "_NN"...
    // Defined with the BMP writer.
    void ExportAllImages(const QString& Location) const;

private:
    bool decodeRows(const pictures::format::Bytes& file, pictures::LoadContext& context);
};

class classGAFAnimation {
public:
    std::string Name;                  // the entry name's bytes (Windows-1252) before the first NUL
    std::vector<classGAFFrame> Frames; // at most two

    // Reads the entry at offset. Stops at the first frame-table record that is not in
    // the file; frames already read stay.
    void Load(const pictures::format::Bytes& file, std::int64_t offset, pictures::LoadContext& context);

    // Exports the first frame when IWant is "*.*" or names this entry (any case) and
    // Location + Name + "_01.bmp" has no content yet. Defined with the BMP writer.
    void ExportAllImages(const QString& Location, const QString& IWant) const;
};

class classGAF {
public:
    // In order of insertion; names unique without regard to case, the first one kept.
    std::vector<classGAFAnimation> Animations;

    // Adds the entries of a GAF file. A missing, unreadable or damaged file adds what can
    // be read, possibly nothing; the result is always true. Never creates the file.
    bool Load(const std::filesystem::path& FileName);
    bool Load(const QString& FileName); // defined with the BMP writer
    // The same from the file's bytes; workBudget as pictures::kWorkBudget.
    bool LoadBytes(std::span<const std::uint8_t> data, std::int64_t workBudget = pictures::kWorkBudget);

    // The entry of that name, compared without regard to case; nullptr when absent.
    const classGAFAnimation* find(std::string_view name) const;

    // Calls ExportAllImages of every entry in order. Defined with the BMP writer.
    void ExportAllImages(const QString& Location, const QString& IWant) const;
};

} // namespace pictures
