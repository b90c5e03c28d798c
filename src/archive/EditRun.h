#pragma once
// A command's archive edits as one object, which the command makes and hands to each edit
// (ArchiveEdit::run) and to the reload after it: what its edits gather for one box at its end
// instead of a box each, whether it must stop, and, in a run of several edits, the edits
// themselves, gathered archive by archive. An edit outside any command needs none.

#include "archive/ArchiveEdit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace files {
class WorkFolderChanges;
}

namespace archive {

class GameReadingRefusals;

// What an edit could not bring up to date in the work folder once its archive was in place.
struct WorkCopyWarning {
    QString archive;        // the archive's name
    QStringList unwritten;  // why new work files could not be written; their content is held
    QStringList notUpdated; // work files neither written nor held, or not removed
};

// The reload after an edit of a run reads again only what the run's edits changed in the
// work folder, which they alone write while it lasts.
struct RunReload {
    // The work files the run's edits wrote or removed since the run's reload before; none at
    // its first reload.
    std::optional<QStringList> changedSinceLastReload;
};

// Its edits do not show their "Work files not updated" boxes, their refusals by the game's
// reading (archive/GameReadingCheck.h) and, in a run, their stops one by one, but gather what
// they would say here for the owner to tell at its end (archive/WorkCopyReport.h). Whatever
// finds the work folder changed by something else (a link in the place of a folder or file of
// the program's own) gathers what stands there instead of telling it, and the run stops; so
// does an edit that ended with ArchiveEditResult::newArchiveStands, since a later edit would
// build on an archive that nobody has read.
//
// In a run (WritesAtEnd: the Auto Fixer, the build-menu aligner, a delete of every orphan),
// EditArchive gathers the edits of each archive instead of writing them one by one: an edit
// reads the archive as the run's earlier edits of it left it, is checked against the game's
// reading as ever, and its work copies are brought up to date, so that it is done as far as
// its caller can tell (its sounds and reload stay as they are); the archive itself is not
// touched. finish() then writes each archive the run changed once, in the order of their first
// edits, each in one transaction whose backup is the archive as it was before the run. At
// every instant, a kill included, each archive is whole, and its state before the run is the
// archive itself or its ".bak". A repack in the run writes what was gathered for its archive
// first; the run's later edits of it keep the ".bak" made before the run. Its owner lets no
// other command start until finish(), so that nothing reads the archives while they lag
// behind the work folder and the lists. An edit or command inside a run is handed that run.
class EditRun {
public:
    enum class Kind {
        WritesAtEnd, // a run of several edits, as above
        WritesEach,  // several edits, each written at once (a drop that removes an entry and adds one)
        SingleEdit,  // one edit and the reload after it (a fix from its dialog): only a change of the
                     // work folder waits for the end, every other box is shown as it comes
    };
    explicit EditRun(Kind kind = Kind::WritesAtEnd);
    // finish(), unless an exception leaves the run: what it gathered is then dropped, as a
    // kill would drop it, and the archives stay as they were before the run.
    ~EditRun();
    EditRun(const EditRun&) = delete;
    EditRun& operator=(const EditRun&) = delete;

    // Writes every archive the run changed. False when one could not be written: its box said
    // what failed and that the run's changes of it are not in place. Its work files go back to
    // what they were before the run (workFilesBack()), so that a reload lists the archive as
    // it is; where they cannot, the lists no longer say what the archives hold.
    bool finish();
    // After finish(): the archives it could not write, and whether the work files of each are
    // back as they were before the run.
    QStringList unwritten() const;
    bool workFilesBack() const;

    const QList<WorkCopyWarning>& workCopyWarnings() const;
    // The edits of a run that stopped short of done: the archive and why, each once.
    const QList<QPair<QString, QString>>& stoppedEdits() const;
    const GameReadingRefusals& refusals() const;
    // What stands in the work folder in place of the program's own files, as the first to
    // find it changed said it; empty when nothing did. The reload gathers it in its folder.
    const QString& workFolderChange() const;
    files::WorkFolderChanges* workFolderChanges();
    // The archives put in place while it lived (a run's at its end), in that order.
    const QStringList& changedArchives() const;
    bool changed(const QString& archiveName) const;

    bool mustStop() const;
    // What the run would build on no longer stands (a reload found the work folder changed).
    void stop();
    // For a reload in a run: what it may take over, and from now on the reload before the
    // next one; nothing outside a run.
    std::optional<RunReload> takeReload();

private:
    friend class EditRunState;
    std::unique_ptr<EditRunState> m_state;
};

} // namespace archive
