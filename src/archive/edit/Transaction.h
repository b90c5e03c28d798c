#pragma once
// The transaction of one archive edit (EditArchive), one function per step: find the archive,
// read it, change it, check the change against the game's reading, pack and verify the new
// archive, back up the old one, put the new one in place, bring the work copies up to date.
// In a run (EditRun) it gathers the edit instead, and writes what the run gathered at its end.
// It calls the context, the packing (Packing.h), the edit's files (EditFiles.h), what stands
// after a stop (Standing.h) and the run's state (EditRunState.h).

#include "archive/ArchiveEdit.h"
#include "archive/EditRun.h"
#include "archive/edit/EditFiles.h"
#include "archive/edit/EditRunState.h"
#include "archive/edit/Standing.h"

#include "gamedata/GameData.h"
#include "platform/FolderLock.h"
#include "platform/PathResolver.h"

#include <functional>
#include <future>
#include <optional>

namespace archive::edit {

struct Gathered;

class Transaction {
public:
    explicit Transaction(const ArchiveEdit& request)
        : m_request(request)
        , m_run(EditRunState::of(request.run))
        , m_name(request.archiveName)
        , m_gameFolder(platform::withoutTrailingSeparator(gamedata::TADir)) // listed once for every name
    {
    }
    // The one write of what a run gathered for an archive (EditRun::finish); request names
    // the archive and says whether to back it up and how to pack.
    Transaction(const ArchiveEdit& request, Gathered& gathered)
        : Transaction(request)
    {
        m_gathered = &gathered;
    }

    ArchiveEditResult run();
    // What a command of many edits gathers instead of showing (EditRun::workCopyWarnings).
    const std::optional<WorkCopyWarning>& toGather() const { return m_toGather; }

private:
    // The steps in turn. Each returns false once the transaction stopped: m_standing says
    // what stands where then.
    bool find();
    bool read();
    bool change();
    // The change's check against the game's reading: started beside the packing, waited for
    // before anything is backed up or exchanged. A refusal discards what was packed.
    void startGameCheck();
    bool gameReadsAsMeant();
    // In a run: the edit is gathered for the run's one write of the archive.
    ArchiveEditResult gather();
    // That write.
    ArchiveEditResult writeGathered();
    bool stage();
    // Steps 5 and 6 after a stage: the backup, the exchange, and what is no longer needed
    // disposed of; after a failed exchange the backup as it was.
    bool putInPlace();
    bool backUp();
    bool exchange();
    bool swapBack();
    // After a stop: the backup as it was, or as the archive's name needs it.
    void undoBackup();
    // In a run, the ".bak" made before its first edit of the archive stays while the archive
    // is the file the run's last edit of it put there.
    bool runKeepsBackup() const;
    void noteForRun();
    // What the edit no longer needs: the old archive gone aside, the earlier backup.
    void dispose();
    void updateWorkCopies();

    bool stop(EditStep step, const QString& reason, hpi::Status status = hpi::Status::Ok);
    ArchiveEditResult stopped();
    QString movedMeanwhile() const;

    // In a run: the run whose edits are gathered; nothing otherwise.
    EditRunState* inRun() const { return m_run && m_run->gathersEdits() ? m_run : nullptr; }

    const ArchiveEdit& m_request;
    EditRunState* const m_run; // the command's edits it is one of, if any
    const QString m_name;
    ArchiveEditResult m_result;
    Standing m_standing;
    std::optional<WorkCopyWarning> m_toGather;
    platform::FolderIndex m_gameFolder;
    QString m_archive;
    // The game folder stays locked while the edit runs (the running instance holds it
    // already), so that no other instance's start-up takes its temporary files for a
    // stopped edit's.
    std::optional<platform::FolderLock> m_lock;
    FileIdentity m_fileRead;
    hpi::Reader m_reader;
    std::optional<ArchiveEditContext> m_context;
    Staged m_packed;
    QString m_backupPath;
    Staged m_earlier; // the earlier ".bak", under a second name until the new archive is in place
    std::optional<FileIdentity> m_earlierFile;
    std::optional<FileIdentity> m_oldArchive; // aside under the packed file's name
    bool m_keptRunBackup = false;             // the ".bak" is the one made before the run (EditRun)
    Gathered* m_gathered = nullptr;           // what a run gathered, when this is its write
    Gathered* m_runArchive = nullptr;         // in a run: what it gathered of the archive so far
    bool m_refusalTold = false;               // the stop's box is shown already
    std::function<ArchiveEditContext::GameCheckResult()> m_gameCheckJob; // made by change()
    // Last, so that it is waited for before the context it reads goes.
    std::future<ArchiveEditContext::GameCheckResult> m_gameCheck;
};

} // namespace archive::edit
