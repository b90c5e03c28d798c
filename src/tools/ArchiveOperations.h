#pragma once
// The advanced operations on whole archives of the game folder. A single archive is
// rewritten through the archive transaction (archive::EditArchive); operations on several
// archives follow the same discipline: every archive extracted completely, the new
// archive packed beside its target and read back, renamed into place, and only then are
// archives removed. A failure before that point leaves every archive as it was.

#include "archive/ArchiveEdit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {
class FolderIndex;
}

namespace tools {

// The archives of the game folder: every file matching these patterns.
inline const QString ArchivePatterns = QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX");

// What becomes of an archive that no trash can take: deleted, or kept where it is.
enum class WithoutTrash { Delete, Keep };
// Takes an archive out of the game folder: into the desktop's trash where it can go
// (platform::moveToTrash), else as withoutTrash says. False with the reason when it stays.
// trashed gets its path in the trash, or nothing when it was deleted. Callers that remove
// many pass an index of the game folder, listed once.
bool RemoveArchive(const QString& name, QString* error, platform::FolderIndex* gameFolder = nullptr,
                   WithoutTrash withoutTrash = WithoutTrash::Delete, QString* trashed = nullptr);

// The name a merged archive gets from what the user typed: trailing blanks and dots cut,
// and ".ufo" added when it does not end in an extension the game reads (ArchivePatterns).
// Nothing, with the reason, when that is not a bare file name of the game folder or has
// nothing before its extension.
std::optional<QString> MergedArchiveName(const QString& typed, QString* reason);

// Packs the archive anew with method, every file compressed again.
archive::ArchiveEditResult RepackArchive(const QString& name, int method);

// The rubbish file patterns, in the order they are removed.
extern const QStringList RubbishPatterns;
enum class Cleaning { Cleaned, NothingToRemove, Failed };
// Removes the rubbish files from the archive and packs it with method. An archive without
// rubbish is left alone.
Cleaning RemoveRubbishFrom(const QString& name, int method);

// Progress of an operation on several archives: called before each archive with its
// index (from 0) and name.
using ArchiveStep = std::function<void(int index, const QString& name)>;

// The copy of a name that a merge keeps where the sources hold that name more than once.
struct KeptCopy {
    QString archive; // the source it comes from
    QString entry;   // its path as stored there
    int leftOut = 0; // entries of the sources left out in its favour
};

// A name whose copy the game reads from another archive once a merge is made.
struct ReadElsewhere {
    QString entry;  // its path as stored in the archive read after the merge
    QString copyOf; // the archive whose copy that is
    QString within; // the merged archive, where it holds that copy; else empty
    QString before; // the archive whose copy the game read before
};
// An archive a merge took out of the game folder, and where it is now.
struct MovedArchive {
    QString name;
    QString trashed; // its path in the trash; empty when it was deleted for good
};

struct MergeResult {
    bool done = false;
    QString archive;        // done: the file name the merged archive has in the game folder
    QString error;          // why nothing was changed
    QStringList notRemoved; // sources that stay, each with its reason
    int leftOut = 0;        // done: entries of the sources that the merged archive does not hold
    QList<KeptCopy> kept;   // done: the copy kept of each name held more than once, by name
    // The archive the merged one took the place of; trashed empty when it was deleted for
    // good. Also set when the merge failed after it went to the trash and it could not be put
    // back (putBackError says why): then it is where trashed says.
    std::optional<MovedArchive> replaced;
    QString putBackError;
    QList<MovedArchive> removed;        // done: the other sources taken out of the game folder
    QList<ReadElsewhere> readElsewhere; // done: by name
};
// The order in which "Read all data" reads these archives: the add-ons by name without regard
// to case, then the game's own archives in their fixed order.
QStringList ReadingOrder(const QStringList& archives);
// The archives a merge of sources into target would take out of the game folder or replace
// that no trash can take now, and why (they lie in one folder, which has one trash).
struct NoTrash {
    QStringList archives;
    QString reason;
};
NoTrash ArchivesNoTrashTakes(const QStringList& sources, const QString& target);
struct MergeOptions {
    ArchiveStep step;
    // An archive that no trash takes is deleted for good; otherwise a replaced one stops the
    // merge and a source stays.
    bool deleteForGood = false;
};
// Extracts the sources into one folder in the order ReadingOrder gives, so that of the
// copies of a name (case ignored) it keeps the one the reading takes: a later archive's file
// replaces an earlier one's, and of the copies within one archive the first is taken. Then
// packs the folder as target (a bare name, which may be one of the sources), moves the
// archive it replaces to the trash, puts it in place and removes the sources other than the
// target. It tells which names the game will read from another archive of the game folder.
MergeResult MergeArchives(const QStringList& sources, const QString& target, int method,
                          const MergeOptions& options = {});

struct PackAllResult {
    bool done = false;
    QString error;        // why rev31.gp3 was not written
    QStringList included; // the archives whose files it holds
    QStringList skipped;  // archives that could not be read completely, each with its reason
};
// The game's own last archives, read last so that their files win.
extern const QStringList LastArchives;
// Packs the files of every archive into "rev31.gp3": each archive is extracted into its
// own folder and only a complete extraction joins the others (the later archive's file
// wins; LastArchives come last). beforeLast runs before each of LastArchives with its
// number (1 to 3), beforePacking once all are read.
struct PackAllProgress {
    ArchiveStep step;
    std::function<void(int)> beforeLast;
    std::function<void()> beforePacking;
};
PackAllResult PackAllArchives(const QStringList& archives, int method, const PackAllProgress& progress = {});

} // namespace tools
