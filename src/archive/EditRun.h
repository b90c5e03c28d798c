#pragma once
// A run of several archive edits (the Auto Fixer, the build-menu aligner, a delete of every
// orphan): what its edits gather instead of telling it one box each, the watch that stops it,
// the run itself, and the reload after an edit of a run. The edits are archive/ArchiveEdit.h.

#include "archive/ArchiveEdit.h"
#include "files/WorkFolderChanges.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace archive {

// What an edit could not bring up to date in the work folder once its archive was in place.
struct WorkCopyWarning {
    QString archive;        // the archive's name
    QStringList unwritten;  // why new work files could not be written; their content is held
    QStringList notUpdated; // work files neither written nor held, or not removed
};

// While one lives (a run of many edits), the edits do not show their "Work files not
// updated" boxes one by one but gather what they would say here, for the owner to tell in
// one box at its end; so do the run's edits that stop short of done (the run's other edits
// of that archive are still written at its end). Whatever finds the work folder changed by
// something else (a link in the place of a folder or file of the program's own) gathers what
// stands there instead of telling it, and every run that lives stops. Only the outermost one
// gathers. One that gathers only such a change of the work folder serves a single edit and
// the reload after it (a fix from its dialog).
class WorkCopyWarnings {
public:
    enum class Gathers { Everything, WorkFolderChange };
    explicit WorkCopyWarnings(Gathers gathers = Gathers::Everything);
    ~WorkCopyWarnings();
    WorkCopyWarnings(const WorkCopyWarnings&) = delete;
    WorkCopyWarnings& operator=(const WorkCopyWarnings&) = delete;

    Gathers gathers() const { return m_gathers; }
    const QList<WorkCopyWarning>& gathered() const { return m_gathered; }
    // The edits of a run that stopped short of done: the archive and why, each once.
    const QList<QPair<QString, QString>>& stoppedEdits() const { return m_stopped; }
    // What stands in the work folder in place of the program's own files, as the first to
    // find it changed said it; empty when nothing did.
    const QString& workFolderChange() const { return m_workFolder.found(); }
    // The archives put in place while it lived (a run's at its end), in that order.
    const QStringList& changedArchives() const { return m_changed; }
    bool changed(const QString& archiveName) const;

    // For whatever finds the work folder changed by something else: true when the one that
    // lives gathered what stands there (and every run that lives stops), false when none
    // lives and the finder tells it.
    static bool gatherWorkFolderChange(const QString& whatStands);

private:
    friend ArchiveEditResult EditArchive(const ArchiveEdit& request);
    friend void NoteArchiveChanged(const QString& archiveName);
    friend bool GatherStoppedEdit(const QString& archiveName, const QString& why);
    Gathers m_gathers;
    QList<WorkCopyWarning> m_gathered;
    QList<QPair<QString, QString>> m_stopped;
    files::WorkFolderChanges m_workFolder;
    QStringList m_changed;
};

// While one lives (a run of many edits), it notes an edit that ended with
// ArchiveEditResult::newArchiveStands: the run stops at that edit's box, since a later edit
// would build on an archive that nobody has read. Every one that lives notes it.
class EditRunWatch {
public:
    EditRunWatch();
    ~EditRunWatch();
    EditRunWatch(const EditRunWatch&) = delete;
    EditRunWatch& operator=(const EditRunWatch&) = delete;

    bool mustStop() const { return m_mustStop; }
    // Stops every run that lives: what it would build on no longer stands (a reload found
    // the work folder changed by something else).
    static void stopAll();

private:
    friend ArchiveEditResult EditArchive(const ArchiveEdit& request);
    friend class EditRunState;
    EditRunWatch* m_outer;
    bool m_mustStop = false;
};

// A run of several edits (the Auto Fixer, the build-menu aligner, a delete of every orphan).
// While one lives, EditArchive gathers the edits of each archive instead of writing them one
// by one: an edit reads the archive as the run's earlier edits of it left it, is checked
// against the game's reading as ever, and its work copies are brought up to date, so that it
// is done as far as its caller can tell (its boxes, sounds and reload stay as they are); the
// archive itself is not touched. finish() then writes each archive the run changed once, in
// the order of their first edits, each in one transaction whose backup is the archive as it
// was before the run. At every instant, a kill included, each archive is whole, and its state
// before the run is the archive itself or its ".bak". A repack in the run writes what was
// gathered for its archive first; the run's later edits of it keep the ".bak" made before the
// run. Only the outermost one gathers. Its owner lets no other command start until finish(),
// so that nothing reads the archives while they lag behind the work folder and the lists.
class EditRun {
public:
    EditRun();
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

private:
    std::unique_ptr<EditRunState> m_state; // none in a run inside another
};

// The reload after an edit of a run (EditRun) reads again only what the run's edits changed
// in the work folder, which they alone write while it lasts.
struct RunReload {
    // The work files the run's edits wrote or removed since the run's reload before; none at
    // its first reload.
    std::optional<QStringList> changedSinceLastReload;
};
// For a reload in a run: what it may take over, and from now on the reload before the next
// one; nothing outside a run.
std::optional<RunReload> TakeRunReload();

} // namespace archive
