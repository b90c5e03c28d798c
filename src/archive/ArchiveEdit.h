#pragma once
// The one way an archive of the game folder is changed. Every fix, build-menu edit,
// orphan repair and archive operation runs its change through EditArchive:
//
//  1. the archive name is checked (a bare name of a regular file in the game folder);
//  2. the archive is opened and every entry name checked; the edit reads only the files it
//     asks for, each bounded in size;
//  3. the caller's edit replaces, adds and removes files and says how many changes it made;
//  4. the new archive is packed into a hidden file beside the archive: every entry keeps its
//     stored name and place, also beside a name equal to it without regard to case (of
//     such names the edit reads and changes the first, the one a reading of the archive
//     finds); unchanged files keep the old archive's stored data (copied, checked by their
//     checksums, never decompressed), changed ones are packed; it is read back and checked
//     (its directory, every changed file's bytes, every copied chunk);
//  5. with backups on, the old archive gets a second name (or a copy), which is renamed over
//     its ".bak" (the ".bak" it replaces is kept under a second name until step 6 is done);
//     in a run of several edits (EditRun), steps 4 to 6 are done once for each archive, when
//     the run ends, with the archive as it was before the run as its ".bak";
//  6. the new archive takes the old one's place, only while the old one is still the file
//     that was read under the name it was read by (another program may have renamed, moved
//     or replaced it meanwhile): where the file system can, the two swap names in one step
//     and what went aside is checked (anything but the file read is swapped back), else the
//     new one is renamed over the old one after a last check; on failure the old ".bak" goes
//     back (or, when it cannot, is kept as the ".bak"'s name + ".kept"). When the swap back
//     fails, the new archive stands under the name with its ".bak" (the file read), and what
//     went aside is kept as the archive's name + ".kept"; no clean-up removes such a name.
//     The edit is not done then, and its box says so. The earlier ".bak" loses its name; the
//     freeing of its storage keeps nobody waiting;
//  7. only then the work-folder copies the edit asked for are rewritten (one that cannot be
//     written is held in memory, files/TaggedFiles.h);
//  8. what the edit wrote to the work folder goes.
//
// A repack (recompress) extracts the whole archive into a work subfolder instead and packs
// every file anew; an archive holding names that differ only in case, which an extraction
// makes one file, is refused.
//
// The game folder is locked (platform::FolderLock) while an edit runs, so that the clean-up
// of another process never takes a living edit's temporary files for a stopped one's.
//
// A failure at any step leaves the archive, its backup and the work folder as they were
// (all but the failed swap back of step 6), tells the user in one box what failed and what
// stands where, and returns it. At every instant, a kill included, the archive's state
// before the edit is the archive itself or its ".bak"; what a killed edit leaves is sorted
// out by CleanUpAfterStoppedEdits at the next start.

#include "files/WorkFolderChanges.h"
#include "hpi/hpi.h"
#include "platform/GameReading.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class FolderIndex;
}

namespace archive {

enum class EditStep { Extract, Edit, Pack, Verify, Backup, ReplaceBackup, Replace, RestoreBackup, WorkCopies };

class EditRunState;

// What the edit sees of the archive: its files, read on demand, and the changes it makes.
// Entry paths use "\" (or "/") between components and match without regard to case.
class ArchiveEditContext {
public:
    // A file larger than this is not read for an edit (definition files are far smaller).
    static constexpr std::uint32_t ReadLimit = 16u << 20;

    // For the transaction: the files written (bytes) or removed (nothing), by the folded
    // entry path, with the path they are stored under.
    struct Change {
        std::string path;
        std::optional<std::string> bytes;
    };

    // The archive's files and folders by folded path, with what earlier edits of a run wrote
    // and added: made for each edit, or kept from one edit of a run to the next (EditRun), so
    // that an edit among thousands does not go through the whole archive again.
    struct Index {
        std::unordered_map<std::string, long> files;            // folded path -> entry index
        std::set<std::string> folders;                          // folded paths
        std::unordered_map<std::size_t, const Change*> written; // an entry's bytes as an earlier edit wrote them
        std::vector<const Change*> added;                       // files earlier edits added
    };
    // The index of the archive with the earlier edits' changes made; it refers to them.
    static Index makeIndex(const hpi::Reader& archive, const std::map<std::string, Change>& earlier = {});
    // Brings an index up to date with the change now at folded among the earlier ones (none:
    // it left them); false where it must be made anew (makeIndex) instead.
    static bool noteChange(Index& index, const hpi::Reader& archive, const std::string& folded, const Change* change);

    explicit ArchiveEditContext(const hpi::Reader& archive);
    // An edit of a run (EditRun) after others of the same archive: it starts from the archive
    // as read with the earlier edits' changes made, as index holds them, which must outlive it
    // and stay as it is meanwhile; what it changes, reads back and is checked against the
    // game's reading is its own edit on top of them.
    ArchiveEditContext(const hpi::Reader& archive, const Index& index);
    ArchiveEditContext(const ArchiveEditContext&) = delete;
    ArchiveEditContext& operator=(const ArchiveEditContext&) = delete;

    // True when the archive, as the edit leaves it so far, holds that file.
    bool find(const QString& entryPath) const;
    // Reads a file of the archive (or what the edit wrote to it). False with a reason when
    // it is missing, too large or damaged.
    bool read(const QString& entryPath, std::string& bytes, QString* error) const;
    // Replaces a file of the archive, or adds it with its missing folders.
    bool write(const QString& entryPath, std::string_view bytes, QString* error);
    // Removes a file of the archive.
    bool remove(const QString& entryPath, QString* error);
    // The archive's files as the edit leaves them so far, with their stored names.
    QStringList files() const;
    // Folders that hold no file afterwards are left out of the new archive.
    void removeEmptyFolders() { m_keepEmptyFolders = false; }

    // A work-folder file to replace (bytes) or remove (nothing) once the archive is in place.
    void replaceWorkCopy(const QString& workPath, std::optional<std::string> bytes);
    const QList<QPair<QString, std::optional<std::string>>>& workCopies() const { return m_workCopies; }

    const std::map<std::string, Change>& changes() const { return m_changes; }
    bool keepsEmptyFolders() const { return m_keepEmptyFolders; }
    // The index in the archive of the file stored under this folded path (the first of
    // names equal without regard to case), or -1. After earlier edits of a run, the files
    // they added follow the archive's entries, and a file they removed has none.
    long fileIndex(const std::string& folded) const;
    // An entry path as the changes and the index key it: "\\" between components, no leading
    // one, folded; nothing for a name no archive entry may have.
    static std::optional<std::string> foldedPath(const QString& entryPath);

    // What the game is to read otherwise in a definition file the edit writes or removes: the
    // value of key in the block at blockPath (header names from the top down); a whole block
    // added at blockPath, whose values are declared with expectGameValue and were read nowhere
    // there before; the whole blocks written in the bytes begin to end of the file as the
    // archive holds it, which the edit takes out. Before the new archive is packed, each such
    // file is read as the game reads it (platform/GameReading.h), before and after the edit (a
    // file removed reads as nothing); gameReadsOtherwise() says where the game would read it
    // otherwise than meant.
    void expectGameValue(const QString& entryPath, std::vector<std::string> blockPath, std::string key,
                         std::string value);
    void expectGameBlock(const QString& entryPath, std::vector<std::string> blockPath);
    void expectGameBlocksRemoved(const QString& entryPath, std::size_t begin, std::size_t end);
    // The first file written whose game reading differs from what was meant, as "its file
    // <entry>: <what the game would read>"; nothing when each reads as meant. Where the game
    // refused a file before the edit, the edit must make it read the values meant.
    std::optional<QString> gameReadsOtherwise() const;
    // The same check in two halves, so that it can run beside the packing: gameCheck() takes
    // the files' bytes on the calling thread (the old ones as the edit read them, or extracted
    // now); the job it returns reads and compares them on any thread, while the context and its
    // changes stay as they are, and gives what gameReadsOtherwise() would, with the lines the
    // debug log is to get on the calling thread.
    struct GameCheckResult {
        std::optional<QString> otherwise;
        QString file; // the entry path of the file read otherwise
        QStringList log;
    };
    std::function<GameCheckResult()> gameCheck() const;

private:
    friend class EditRunState;
    struct GameExpectation {
        QString entryPath;
        platform::GameEdit meant;
    };
    std::map<std::string, GameExpectation> m_gameExpectations; // by folded entry path
    // The expectation of that file, made on first use; nothing for a name no entry may have.
    GameExpectation* expectationFor(const QString& entryPath);
    // What the edit starts from: the archive's files, and those the run's earlier edits of it
    // wrote or added (numbered after the archive's entries), read by their index.
    class Base {
    public:
        Base(const hpi::Reader& archive, const Index& index)
            : m_reader(archive)
            , m_index(index)
        {
        }
        const hpi::Reader& reader() const { return m_reader; }
        // The path the file at index is stored under.
        const std::string& storedPath(std::size_t index) const;
        hpi::Result extractAt(std::size_t index, std::vector<std::uint8_t>& out, std::uint64_t maxSize) const;

    private:
        friend class ArchiveEditContext;
        const hpi::Reader& m_reader;
        const Index& m_index;
    };
    Index m_ownIndex; // an edit's own, outside a run
    const Index& m_index;
    Base m_archive;
    std::map<std::string, Change> m_changes;
    // The files as the archive held them when the edit read them, by index, so that its check
    // need not extract them again; bounded, beyond it they are extracted again.
    static constexpr std::size_t KeptReadsLimit = 64u << 20;
    mutable std::unordered_map<std::size_t, std::shared_ptr<const std::vector<std::uint8_t>>> m_readBefore;
    mutable std::size_t m_readBeforeBytes = 0;
    bool m_keepEmptyFolders = true;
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
    int method = 1;      // pack method of changed files: 0 none, 1 LZ77, 2 zlib
    std::function<EditOutcome(ArchiveEditContext&)> edit;
    // Every file compressed anew with method, also those the edit left alone (a repack);
    // otherwise unchanged files keep the archive's stored data.
    bool recompress = false;
};

struct ArchiveEditResult {
    bool done = false;                 // the new archive is in place
    EditStep step = EditStep::Extract; // where it stopped, when it did
    QString error;                     // what failed, in plain words
    hpi::Status status = hpi::Status::Ok;
    QString warning; // done, but a work copy could not be brought up to date
    // Not done, yet the new archive stands under the archive's name: the file found there
    // as it went in was not the file read and could not be put back. It is kept as
    // otherFileKept, which the box names; nothing has read the new archive yet.
    bool newArchiveStands = false;
    QString otherFileKept;
};

ArchiveEditResult EditArchive(const ArchiveEdit& request);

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

// The path of an archive of the game folder: a bare name of a regular file there (no link,
// no folder), found without regard to case; nothing, with the reason, otherwise. Callers
// that look up many names pass an index of the game folder, listed once.
std::optional<QString> ArchiveInGameFolder(const QString& name, QString& reason,
                                           platform::FolderIndex* gameFolder = nullptr);

// The temporary files a stopped edit or pack left in the game folder: packs written aside and
// second names of an archive are removed; a second name of an earlier backup goes back in
// place of the ".bak" when that ".bak" is the same as its archive (the edit stopped before
// its new archive was in place), else it is removed. Only regular files of the running
// user with the program's temporary names are touched, and nothing at all unless the game
// folder can be locked: while another process holds it, they may be a living edit's.
void CleanUpAfterStoppedEdits(const QString& gameFolder);

// Tests only: called before each step with the file it is about to work on (the archive,
// the packed file, the staged backup, ...), so that a test can make that step fail.
using EditStepProbe = std::function<void(EditStep, const QString& path)>;
void setEditStepProbe(EditStepProbe probe);
void probeEditStep(EditStep step, const QString& path);

} // namespace archive
