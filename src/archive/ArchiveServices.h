#pragma once
// Whole-archive services: unpack an archive into a folder, pack a folder tree into an
// archive, show one archived file in the text editor, open an archive in the outside
// viewer. Each tells the user about failures in its message boxes and also returns what
// happened, so that a caller can stop before it rewrites an archive from a partial copy.
//
// Folders given to ExtractArchive end with a separator; entry names from the archive
// become disk paths only after the name check, inside the destination.

#include "hpi/hpi.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace archive {

struct ArchiveResult {
    bool opened = false;   // extract, view: the archive was opened; pack: the new archive was created
    int filesListed = 0;   // extract: file entries in the archive; pack: files in the folder
    int filesDone = 0;     // extract: files written; pack: files added
    QStringList failed;    // entry paths (extract, view) or disk paths (pack) that failed
    QStringList refused;   // entry or file names refused as unsafe
    bool replaced = false; // pack: the new archive now stands under the archive's name
    QString errorString;   // the first failure in plain words; empty when all went well
    // What the archive library said of the first failure it reported (damaged data, an I/O
    // failure, a refused name); Ok when the library reported none.
    hpi::Status status = hpi::Status::Ok;
    QString packed;          // PackFolderAside: the verified new archive beside the target
    bool unverified = false; // pack: written, but it did not read back as the folder holds it
    bool noRoom = false;     // extract: refused before anything was written, for lack of disk space

    bool hasError() const { return !errorString.isEmpty(); }
    // Extraction: the archive opened and every file entry was written, none refused.
    bool complete() const
    {
        return opened && !hasError() && failed.isEmpty() && refused.isEmpty() && filesDone == filesListed;
    }
};

// How a service tells the user about failures: in its own message boxes, or not at all
// (the caller sums them up in one).
enum class Reporting { Boxes, Quiet };

// Creates the archive's folders under destination, then extracts every file, each written
// as it is read (never held whole). Refused names are reported and never written; entries
// whose names differ only in case land in one file. An archive whose files need more room
// than the destination's disk has free is refused before anything is written.
ArchiveResult ExtractArchive(const QString& archivePath, const QString& destination,
                             Reporting reporting = Reporting::Boxes);

// Packs the folder tree (with or without a trailing separator) into a temporary file
// beside the archive with method 0 (none), 1 (LZ77) or 2 (zlib), reopens it and compares
// its entries and sizes with the folder, and only then renames it over the archive,
// keeping its file mode (made writable). On any failure the old archive stays as it was.
ArchiveResult PackFolder(const QString& sourceFolder, const QString& archivePath, std::int32_t method);

// The first half of PackFolder: the folder packed into a new hidden file beside the
// archive (result.packed) and verified; the archive itself is not touched. The caller
// renames the file into place or removes it.
ArchiveResult PackFolderAside(const QString& sourceFolder, const QString& archivePath, std::int32_t method,
                              Reporting reporting = Reporting::Quiet);

// Gives a packed file the mode the archive it replaces gets: the old archive's, made
// writable as packing always did, or that of a new file.
bool SetNewArchiveMode(const QString& packed, const QString& archivePath);

// Adds folder's subfolders and files to the archive being built, entry paths under
// prefix ("" at the root). Returns the disk paths that could not be added (each one
// already reported).
QStringList AddFolderToPack(std::int32_t build, const QString& folder, const QString& prefix);

// Extracts the entry "\" + path (found without regard to case, e.g. "\units\ARMCOM.FBI")
// into the work folder (its first folder dropped) and opens it in the text editor.
ArchiveResult ViewArchivedFile(const QString& archivePath, const QString& entryName);

// Starts the outside archive viewer HPIViewPath on the archive (the path as one
// argument). False when no viewer is set or the viewer file is missing.
bool ViewArchiveExternally(const QString& archivePath);

} // namespace archive
