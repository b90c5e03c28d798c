#pragma once
// The build-button picture of a unit: TempDir + "bmpics/" + UnitName + "_01.bmp", made on
// demand from the unit's own button file (anims/<unit>_gadget.gaf) or, failing that, from
// the menu-page file of the first builder that builds it without a build-menu conflict
// (anims/<builder><page - 1>.gaf). The picture files are the cache: one that has content
// is never made again during the run.

#include "pictures/Bmp.h"

#include <QString>

#include <cstdint>

namespace pictures {

class classGAF;

// The path of the picture of unit record `unit` (found whatever the case of the file on
// disk), whether the picture exists or not. A unit name that cannot be part of a file
// name (separators, "..", control characters) gives the empty text and nothing is read.
// A record number outside Units throws TableIndexError before anything else is done.
QString EnsureBuildPicture(int unit);

// ---- what picture exports may write ------------------------------------------------------------
// A GAF file of a few hundred bytes can name frames of 4096 x 4096 pixels; written out as
// BMP files they would fill the disk. A build picture is 64 x 64 (5174 bytes as a file).

// Most bytes one picture (an entry's first frame, with its subframes) may write: a picture
// of 256 x 256 pixels, sixteen times a build picture.
inline constexpr std::int64_t PictureBytesMax = BmpPixelOffset + 256 * 256;
// Most bytes the whole precache folder may hold: some 6,000 build pictures.
inline constexpr std::int64_t PrecacheBytesMax = std::int64_t(32) << 20;
// Free space the work folder's disk keeps after a copy of the precache: what start-up
// asks for the program to run at all.
inline constexpr std::int64_t WorkFolderSpareBytes = std::int64_t(30) << 20;

// Bytes a series of exports may still write.
struct PictureBudget {
    std::int64_t left = PrecacheBytesMax;
};

// classGAF::ExportAllImages(location, IWant), except that an entry whose picture would
// write more than PictureBytesMax, or (with a budget) more than is left of it, is skipped
// with a debug log line. What an entry writes is taken from the budget.
void ExportPictures(const classGAF& gaf, const QString& location, const QString& IWant,
                    PictureBudget* budget = nullptr);

// The bytes of the regular "*.bmp" files in folder (links are not counted: a copy skips
// them).
std::int64_t PictureFolderBytes(const QString& folder);

// Whether the precache's pictures may be copied into the work folder: together no larger
// than PrecacheBytesMax, and the work folder's disk keeps WorkFolderSpareBytes free after
// the copy (free space asked of the system seam; unknown counts as none). When not, the
// reason goes to the debug log and nothing should be copied.
bool PrecacheCopyFits(const QString& precacheFolder, const QString& workFolder);

} // namespace pictures
