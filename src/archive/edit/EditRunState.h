#pragma once
// The state of a run of edits (EditRun) that the transaction reads and writes: the edits it
// gathered, archive by archive, and what it wrote. EditRun.cpp holds the run; the transaction
// (Transaction.cpp) gathers into it and writes what it gathered.

#include "archive/ArchiveEdit.h"
#include "archive/EditRun.h"
#include "archive/edit/EditFiles.h"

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

// What the outermost EditRun holds: the edits it gathered, archive by archive in the order of
// their first edits; and of each archive it wrote, the file it put under the archive's name
// and the ".bak" made before the run's first edit of it.
class EditRunState {
public:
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
    static bool write(edit::Gathered& g);
};

// The run that lives, the innermost watch and the outermost gatherer (EditRun.cpp).
extern EditRunState* s_run;
extern EditRunWatch* s_watches;
extern WorkCopyWarnings* s_gathering;

// An archive put in place: the boxes of a command that gathers say what it changed.
void NoteArchiveChanged(const QString& archiveName);
// An edit of a run that stopped short of done: gathered when a gatherer of everything lives.
bool GatherStoppedEdit(const QString& archiveName, const QString& why);

namespace edit {

// Keeps a work file of a gathered archive as it is before the run's first edit of it changes
// it, within the run's limit.
void keepWorkBefore(Gathered& g, const QString& path);
// A gathered archive whose write failed: its work files go back to what they were before the
// run's first edit of it, and the run's next reload reads them again. False when one cannot.
bool restoreWorkBefore(Gathered& g);

} // namespace edit

} // namespace archive
