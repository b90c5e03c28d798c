#pragma once
// What a command's edits (EditRun) hold, which the transaction reads and writes: what they
// gathered to be told at the command's end and, in a run, the edits gathered archive by archive
// and what the run wrote. EditRun.cpp holds the run; the transaction (Transaction.cpp) gathers
// into it and writes what it gathered.

#include "archive/ArchiveEdit.h"
#include "archive/EditRun.h"
#include "archive/GameReadingCheck.h"
#include "archive/edit/EditFiles.h"
#include "files/WorkFolderChanges.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace archive {

namespace edit {

// A run's edits of one archive, gathered to be written once (EditRun).
struct Gathered {
    QString name; // as the run's first edit of it named it
    QString path; // the archive in the game folder
    FileIdentity fileRead;
    hpi::Reader reader; // the archive as it was before the run's first edit of it
    std::map<std::string, ArchiveEditContext::Change> changes; // what the edits changed, all told
    std::unique_ptr<ArchiveEditContext::Index> index;          // of reader with changes, for the next edit
    bool keepEmptyFolders = true;
    bool backup = false;
    int method = 1;
    int edits = 0;
    // The work files the run's edits of it wrote or removed, as they were before the first of
    // them (nothing: there was none), to go back to should its write fail; lost when one could
    // not be kept.
    std::map<QString, std::optional<std::string>> workBefore;
    bool workBeforeLost = false;
    bool workBack = false; // its write failed, and its work files are back as they were
};

} // namespace edit

// What an EditRun holds: what its edits gathered for its owner to tell, whether it must stop,
// and in a run (EditRun::Kind::WritesAtEnd) the edits it gathered, archive by archive in the
// order of their first edits; and of each archive it wrote, the file it put under the
// archive's name and the ".bak" made before the run's first edit of it.
class EditRunState {
public:
    EditRunState(EditRun& run, EditRun::Kind kind)
        : owner(run)
        , kind(kind)
    {
    }
    static EditRunState* of(EditRun* run) { return run ? run->m_state.get() : nullptr; }

    EditRun& owner;
    const EditRun::Kind kind;
    // Its edits are gathered to be written at its end.
    bool gathersEdits() const { return kind == EditRun::Kind::WritesAtEnd; }
    // Their boxes are told at its end; else only a change of the work folder is.
    bool gathersBoxes() const { return kind != EditRun::Kind::SingleEdit; }

    QList<WorkCopyWarning> warnings;
    QList<QPair<QString, QString>> stopped;
    files::WorkFolderChanges workFolder;
    QStringList changed;
    GameReadingRefusals refusals;
    bool mustStop = false;

    // An archive put in place with the context's changes: the boxes at the end say what it
    // changed.
    void noteArchiveChanged(const QString& archiveName, const ArchiveEditContext& context);
    // An edit of a run that stopped short of done: false when its boxes are not gathered.
    bool gatherStoppedEdit(const QString& archiveName, const QString& why);
    // For whatever finds the work folder changed by something else: true when a run gathered
    // what stands there (and stops), false when there is none and the finder tells it.
    static bool gatherWorkFolderChange(EditRunState* run, const QString& whatStands);

    struct Written {
        edit::FileIdentity archive;
        edit::FileIdentity backup;
    };
    std::map<QString, Written> written; // by the archive's path
    std::vector<std::unique_ptr<edit::Gathered>> gathered;
    bool failed = false;          // an archive's edits could not be written
    QStringList unwritten;        // those archives
    bool workBack = true;         // and the work files of each are back as they were before the run
    bool reloaded = false;        // the run's edits were reloaded once
    QStringList workFilesChanged; // by the run's edits since its last reload
    // The bytes of the work files kept as they were before the run (Gathered::workBefore).
    static constexpr std::size_t WorkBeforeLimit = 64u << 20;
    std::size_t workBeforeBytes = 0;

    edit::Gathered* find(const QString& path)
    {
        for (const std::unique_ptr<edit::Gathered>& g : gathered)
            if (g->path == path)
                return g.get();
        return nullptr;
    }
    std::unique_ptr<edit::Gathered> take(const edit::Gathered* g)
    {
        const auto it = std::find_if(gathered.begin(), gathered.end(),
                                     [g](const std::unique_ptr<edit::Gathered>& p) { return p.get() == g; });
        std::unique_ptr<edit::Gathered> taken = std::move(*it);
        gathered.erase(it);
        return taken;
    }
    // The context of a gathered archive's one write: its changes as the run's edits left them.
    static void adopt(ArchiveEditContext& context, std::map<std::string, ArchiveEditContext::Change> changes,
                      bool keepEmptyFolders)
    {
        context.m_changes = std::move(changes);
        context.m_keepEmptyFolders = keepEmptyFolders;
    }
    // Writes a gathered archive in one transaction; false when it could not be.
    bool write(edit::Gathered& g);
};

namespace edit {

// Keeps a work file of a gathered archive as it is before the run's first edit of it changes
// it, within the run's limit.
void keepWorkBefore(EditRunState& run, Gathered& g, const QString& path);
// A gathered archive whose write failed: its work files go back to what they were before the
// run's first edit of it, and the run's next reload reads them again. False when one cannot.
bool restoreWorkBefore(EditRunState& run, Gathered& g);

} // namespace edit

} // namespace archive
