#pragma once
// The one way an archive of the game folder is changed. Every fix, build-menu edit,
// orphan repair and archive operation runs its change through EditArchive:
//
//  1. the archive name is checked (a bare name of a regular file in the game folder);
//  2. the archive is extracted into a fresh work subfolder, and every entry must come out;
//  3. the caller's edit changes the extracted copy and says how many changes it made;
//  4. the copy is packed into a hidden file beside the archive and read back;
//  5. with backups on, the old archive gets a second name (or a copy), which is renamed over
//     its ".bak" (the ".bak" it replaces is kept under a second name until step 6 is done);
//  6. the new archive is renamed over the old one (on failure the old ".bak" goes back);
//  7. only then the work-folder copies the edit asked for are rewritten;
//  8. the work subfolder goes.
//
// A failure at any step leaves the archive, its backup and the work folder as they were,
// tells the user in one box what failed, and returns it. At every instant, a kill included,
// the archive's state before the edit is the archive itself or its ".bak"; what a killed
// edit leaves is sorted out by CleanUpAfterStoppedEdits at the next start.

#include "hpi/hpi.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

enum class EditStep { Extract, Edit, Pack, Verify, Backup, ReplaceBackup, Replace, RestoreBackup, WorkCopies };

// What the edit sees of the extracted archive.
class ArchiveEditContext {
public:
    explicit ArchiveEditContext(QString folder);

    // The extracted tree, without a trailing separator.
    const QString& folder() const { return m_folder; }
    // The disk path of a file of the archive ("units\ARMCOM.FBI", any case); nothing when
    // the archive holds no such file or the name is not safe.
    std::optional<QString> find(const QString& entryPath) const;
    // Reads a file of the archive copy. False with a reason when it is missing.
    bool read(const QString& entryPath, std::string& bytes, QString* error) const;
    // Replaces a file of the archive copy, or adds it with its missing folders.
    bool write(const QString& entryPath, std::string_view bytes, QString* error);
    // Removes a file of the archive copy.
    bool remove(const QString& entryPath, QString* error);

    // A work-folder file to replace (bytes) or remove (nothing) once the archive is in place.
    void replaceWorkCopy(const QString& workPath, std::optional<std::string> bytes);
    const QList<QPair<QString, std::optional<std::string>>>& workCopies() const { return m_workCopies; }

private:
    QString m_folder;
    QList<QPair<QString, std::optional<std::string>>> m_workCopies;
};

// What an edit did: how many changes it made (none: nothing was found to change), or why
// it could not.
struct EditOutcome {
    int changes = 0;
    QString error;
};

struct ArchiveEdit {
    QString archiveName; // the bare name of the archive in the game folder
    bool backup = true;  // keep the archive's previous state as its name + ".bak"
    int method = 1;      // pack method: 0 none, 1 LZ77, 2 zlib
    std::function<EditOutcome(ArchiveEditContext&)> edit;
    // Every file compressed anew with method, also those the edit left alone (a repack);
    // otherwise unchanged files keep the archive's stored data.
    bool recompress = false;
};

struct ArchiveEditResult {
    bool done = false;
    EditStep step = EditStep::Extract; // where it stopped, when it did
    QString error;                     // what failed, in plain words
    hpi::Status status = hpi::Status::Ok;
    QString warning;                   // done, but a work copy could not be brought up to date
};

ArchiveEditResult EditArchive(const ArchiveEdit& request);

// The path of an archive of the game folder: a bare name of a regular file there (no link,
// no folder), found without regard to case; nothing, with the reason, otherwise.
std::optional<QString> ArchiveInGameFolder(const QString& name, QString& reason);

// The temporary files a stopped edit or pack left in the game folder: packs written aside and
// second names of an archive are removed; a second name of an earlier backup goes back in
// place of the ".bak" when that ".bak" is the same as its archive (the edit stopped before
// its new archive was in place), else it is removed. Only regular files of the running
// user with the program's temporary names are touched.
void CleanUpAfterStoppedEdits(const QString& gameFolder);

// Tests only: called before each step with the file it is about to work on (the archive,
// the packed file, the staged backup, ...), so that a test can make that step fail.
using EditStepProbe = std::function<void(EditStep, const QString& path)>;
void setEditStepProbe(EditStepProbe probe);
void probeEditStep(EditStep step, const QString& path);

} // namespace core
