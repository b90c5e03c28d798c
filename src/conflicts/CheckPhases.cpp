#include "conflicts/CheckPhases.h"

#include "conflicts/BuildMenuParser.h"
#include "conflicts/ConflictScans.h"
#include "conflicts/NoCaseNames.h"
#include "conflicts/ParseSupport.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"

#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/FileNames.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"
#include "windows/DebugLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace conflicts {

namespace {

// Start-up creates the subfolders in upper case; names match without regard to case.
QString subfolder(const char* name)
{
    return platform::resolvePath(gamedata::withTrailingSeparator(gamedata::TempDir), QLatin1String(name));
}

QString text(const std::string& bytes) { return platform::decode1252(bytes); }

void run(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void logNotes(const QString& fileName, const ParseNotes& notes)
{
    for (const std::string& note : notes.lines())
        windows::DebugLog(fileName + QLatin1Char(' ') + text(note));
    if (notes.dropped() > 0)
        windows::DebugLog(fileName + QStringLiteral(" %1 more notes").arg(notes.dropped()));
}

CheckFailure unreadable(const QString& path, const QString& reason)
{
    return {CheckFailureUnreadableFile, QStringLiteral("Cannot read %1: %2").arg(path, reason)};
}

// A path of the work folder as the user is told it: from the work folder on.
QString inWorkFolder(const QString& path)
{
    const QString root = platform::withoutTrailingSeparator(gamedata::TempDir) + QLatin1Char('/');
    return QDir::toNativeSeparators(path.startsWith(root) ? path.mid(root.size()) : path);
}

// A folder of the work folder (path: a phase's folder) that a link or something that is no
// folder stands in the place of, as the user is told it: the work folder itself, when that
// is what was replaced, or the subfolder.
QString replacedFolder(const QString& path)
{
    struct stat st {};
    const QByteArray root = QFile::encodeName(platform::withoutTrailingSeparator(gamedata::TempDir));
    const QString gone = ::lstat(root.constData(), &st) == 0 && S_ISDIR(st.st_mode)
                             ? QStringLiteral("its subfolder ") + QFileInfo(path).fileName()
                             : QStringLiteral("the work folder itself");
    return gone + QStringLiteral(" is gone, and something that is no folder of your own stands in its place");
}

CheckFailure unwritable(const QString& path, const QString& reason)
{
    return {CheckFailureUnwritableFile, QStringLiteral("Cannot write %1: %2").arg(path, reason)};
}

// True when name is longer than extension and ends in it, letters compared without regard
// to case.
bool endsWithNoCase(const QString& name, const QString& extension)
{
    const qsizetype n = extension.size();
    if (name.size() <= n)
        return false;
    const QChar* tail = name.constData() + (name.size() - n);
    for (qsizetype i = 0; i < n; ++i)
        if (platform::lower1252(tail[i].unicode()) != platform::lower1252(extension[i].unicode()))
            return false;
    return true;
}

// The names of a listing that end with extension (in any case), decoded; the names of a
// folder of thousands of files in parts side by side.
QStringList decodedWith(const std::vector<std::string>& listed, const QString& extension)
{
    constexpr int namesPerPart = 1024;
    std::vector<QStringList> parts(static_cast<std::size_t>(checkPartsFor(int(listed.size()), namesPerPart)));
    checkInParts(int(listed.size()), namesPerPart, [&](int p, int first, int end) {
        QStringList& names = parts[static_cast<std::size_t>(p)];
        names.reserve(end - first);
        for (int i = first; i < end; ++i) {
            QString name = QFile::decodeName(listed[static_cast<std::size_t>(i)].c_str());
            if (endsWithNoCase(name, extension))
                names.push_back(std::move(name));
        }
    });
    QStringList names = std::move(parts.front());
    for (std::size_t p = 1; p < parts.size(); ++p)
        names.append(std::move(parts[p]));
    return names;
}

// What a reload of a run kept of a phase's folder: the files as it listed them, and each
// name folded, to its place in the listing.
struct KeptListing {
    QString path; // the folder as it was found
    QStringList names;
    QMultiHash<QString, int> folded;
};

QString foldedPath(const QString& path) { return platform::lower1252(QDir::cleanPath(path)); }

// The folded names of changed (folded full paths) that lie in the folder here (folded).
std::vector<QStringView> changedIn(const QString& here, const QSet<QString>& changed)
{
    std::vector<QStringView> names;
    for (const QString& path : changed) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        if (cut >= 0 && QStringView(path).left(cut) == here)
            names.push_back(QStringView(path).mid(cut + 1));
    }
    return names;
}

// A phase's folder as a check finds it: opened once, walked down from the work folder, and
// listed once. A folder that is missing holds no files; one that exists but cannot be listed
// fails, and so does a link in its place: it is never followed.
struct PhaseFolder {
    QString path; // without a trailing separator
    std::unique_ptr<platform::OwnedFolder> folder;
    QStringList files; // in record order
    std::optional<CheckFailure> failure;
    bool listedBefore = false; // files is the listing of the reload before

    // earlier: what the reload before of a run listed, and changed the folded full paths the
    // run wrote since. A run's edits alone write the work folder while it lasts, and they
    // rewrite files that are there: while each file they wrote is still one of that listing,
    // the folder holds what it held then, and its listing is taken over.
    PhaseFolder(const QString& where, const QString& extension, const KeptListing* earlier = nullptr,
                const QSet<QString>& changed = {})
        : path(where)
        , folder(std::make_unique<platform::OwnedFolder>(gamedata::withTrailingSeparator(gamedata::TempDir), where))
    {
        std::vector<std::string> listed;
        if (!folder->isOpen()) {
            // The reading made the folder: something else put a link or a file in its place.
            if (folder->openError() == ELOOP || folder->openError() == ENOTDIR) {
                failure = CheckFailure{CheckFailureUnlistableFolder,
                                       QStringLiteral("Cannot list %1: it is %2")
                                           .arg(path, folder->openError() == ELOOP ? QStringLiteral("a symbolic link")
                                                                                   : QStringLiteral("no folder")),
                                       replacedFolder(path)};
                return;
            }
            if (folder->openError() != ENOENT) {
                failure = CheckFailure{CheckFailureUnlistableFolder, QStringLiteral("Cannot list %1").arg(path)};
                return;
            }
        } else if (earlier && stillListed(*earlier, changed)) {
            files = earlier->names;
            m_folded = earlier->folded;
            listedBefore = true;
            return;
        } else if (!folder->files(listed)) {
            failure = CheckFailure{CheckFailureUnlistableFolder, QStringLiteral("Cannot list %1").arg(path)};
            return;
        }
        files = decodedWith(listed, extension);
        addHeld(files, extension);
        platform::sortNoCase(files);
    }

    // Each file's name folded, to its place in files.
    const QMultiHash<QString, int>& folded()
    {
        if (m_folded.isEmpty() && !files.isEmpty())
            for (qsizetype i = 0; i < files.size(); ++i)
                m_folded.insert(platform::lower1252(files.at(i)), int(i));
        return m_folded;
    }

private:
    QMultiHash<QString, int> m_folded;

    // Whether every file of this folder the run wrote is one of the listing before, and is
    // still there as a file or a link (which the reading refuses, as it would a listed one).
    bool stillListed(const KeptListing& earlier, const QSet<QString>& changed) const
    {
        for (const QStringView name : changedIn(foldedPath(path), changed)) {
            const QList<int> places = earlier.folded.values(name.toString());
            if (places.isEmpty())
                return false;
            for (const int place : places) {
                struct stat st {};
                const QByteArray listedName = QFile::encodeName(earlier.names.at(place));
                if (::fstatat(folder->fd(), listedName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                    return false;
            }
        }
        return true;
    }

    // Files whose content is held in memory (it could not be written) are listed as the
    // files on disk are: a name on disk in another case is the same file.
    void addHeld(QStringList& names, const QString& extension) const
    {
        const QStringList held = files::HeldWorkFilesIn(path);
        if (held.isEmpty())
            return;
        QSet<QString> onDisk;
        for (const QString& name : names)
            onDisk.insert(platform::lower1252(name));
        for (const QString& name : held)
            if (endsWithNoCase(name, extension) && !onDisk.contains(platform::lower1252(name)))
                names << name;
    }
};

// What a worker makes of one file: its lines parsed (and, for a first check, its digest
// written), or the failure that stops the check there. Work files are read and rewritten
// without following a link (platform/WorkFolderFile.h).
template <typename Values> struct FileResult {
    QString path; // the file's full path, as the error report shows it
    std::optional<CheckFailure> readFailure;
    std::optional<CheckFailure> writeFailure;
    Values values{};
    ParseNotes notes;
    std::optional<std::string> lastLine; // the line last read, as the error report shows it
};

template <typename Values>
bool readBytes(platform::ScratchFile& file, const QString& path, FileResult<Values>& result, std::string& bytes)
{
    QString error;
    if (!files::ReadHeldWorkFile(path, bytes) && !file.read(bytes, &error)) {
        result.readFailure = unreadable(path, error);
        // The reading never writes a link: something else put it there.
        if (file.openError() == ELOOP)
            result.readFailure->workFolderChanged = QStringLiteral("something else put the symbolic link ") +
                                                    inWorkFolder(path) + QStringLiteral(" into it");
        return false;
    }
    return true;
}

// The error report shows the line last read, lower-cased where the parser lower-cases.
template <typename Values> void keepLastLine(std::string_view bytes, bool lowered, FileResult<Values>& result)
{
    if (const std::optional<std::string_view> last = platform::lastLine(bytes))
        result.lastLine = lowered ? platform::lower1252(*last) : std::string(*last);
}

// The digest replaces the work file in place: work files are scratch copies, made again at
// every start, so a new file renamed over each would only cost a change of the folder per
// file.
template <typename Values>
void writeDigest(platform::ScratchFile& file, const QString& path, const std::vector<std::string>& lines,
                 FileResult<Values>& result)
{
    QString error;
    if (file.rewrite(platform::joinLines(lines), &error))
        files::ReleaseWorkFile(path);
    else
        result.writeFailure = unwritable(path, error);
}

// A phase's work on one file, run on a worker: it is read and parsed (a digest by
// readDigest, a definition file by parseFile) and, for a first check, its digest written
// in its place. A phase without digests passes digested false and no readDigest or digest.
template <typename Values, typename Parse>
std::function<FileResult<Values>(int)> parseWork(const PhaseFolder& folder, bool digested,
                                                 Values (*readDigest)(const std::vector<std::string>&, ParseNotes*),
                                                 Parse parseFile, std::vector<std::string> (*digest)(const Values&))
{
    return [&folder, digested, readDigest, parseFile, digest](int i) {
        FileResult<Values> result;
        const QString& name = folder.files.at(i);
        result.path = folder.path + QLatin1Char('/') + name;
        const QString& path = result.path;
        const bool digesting = !digested && digest;
        platform::ScratchFile file(*folder.folder, name, path, digesting);
        std::string bytes;
        if (!readBytes(file, path, result, bytes))
            return result;
        result.values =
            digested ? readDigest(platform::splitLines(bytes), &result.notes) : parseFile(bytes, &result.notes);
        keepLastLine(bytes, !digested, result);
        if (digesting)
            writeDigest(file, path, digest(result.values), result);
        return result;
    };
}

// The archive test looks into the game folder; a check asks it once per archive name. An
// archive that is a plain file of the game folder is one; the whole test, which follows a
// link and keeps it inside the folder, runs only for a link.
class ArchiveCheck {
public:
    // The workers ask it at once, for every file; the game folder does not change while they
    // ask. The files of an archive often come one after the other, so the workers ask for
    // the same name at the same moment: a lock that puts them to sleep and wakes them, or
    // one that waits while the name is tested, cost them more than the rest of the file. The
    // table is held only to find or add a name, and one worker tests a new name while the
    // others give way until its answer is there.
    bool operator()(const std::string& archive)
    {
        if (m_plainFiles.count(archive) != 0)
            return true;
        Answer* answer = nullptr;
        {
            const std::lock_guard<TableLock> lock(m_lock);
            answer = &m_answers[archive]; // a map's elements stay where they are
        }
        for (;;) {
            int state = answer->state.load(std::memory_order_acquire);
            if (state == Known)
                return answer->verified;
            if (state == Unknown && answer->state.compare_exchange_strong(state, Testing)) {
                try {
                    answer->verified = inGameFolder(archive);
                } catch (...) {
                    answer->state = Unknown;
                    throw;
                }
                answer->state.store(Known, std::memory_order_release);
                return answer->verified;
            }
            std::this_thread::yield();
        }
    }

    // Answers for the plain files of the game folder, from one listing of it, made before any
    // worker asks: nearly every tag names one of them, and the workers then find the answer
    // without the table. Eight workers asking it for every file queued at its lock, and at
    // every new name for the one testing it. A name that another entry differs from only in
    // case, or that Windows-1252 cannot spell, is left to the test.
    void answerPlainFiles()
    {
        if (gamedata::TADir.isEmpty())
            return;
        DIR* const dir = ::opendir(QFile::encodeName(gamedata::TADir).constData());
        if (!dir)
            return;
        std::vector<std::pair<QString, bool>> entries; // each name, and whether it is a plain file
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            bool plain = entry->d_type == DT_REG;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                plain = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
            }
            entries.emplace_back(QFile::decodeName(entry->d_name), plain);
        }
        ::closedir(dir);
        QHash<QString, int> variants;
        for (const auto& [name, plain] : entries)
            ++variants[platform::lower1252(name)];
        for (const auto& [name, plain] : entries) {
            if (!plain || variants.value(platform::lower1252(name)) != 1 || !platform::isSafeName(name))
                continue;
            std::string bytes = platform::encode1252(name);
            if (text(bytes) == name)
                m_plainFiles.insert(std::move(bytes));
        }
    }

private:
    static bool inGameFolder(const std::string& archive)
    {
        const QString name = text(archive);
        if (!platform::isSafeName(name) || gamedata::TADir.isEmpty())
            return false;
        const std::optional<QString> entry = platform::findNoCase(gamedata::TADir, name);
        if (!entry)
            return false;
        struct stat st {};
        const QByteArray path = platform::nativePath(gamedata::withTrailingSeparator(gamedata::TADir) + *entry);
        if (::lstat(path.constData(), &st) != 0)
            return false;
        return S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && isGameFolderArchive(archive));
    }

    enum { Unknown, Testing, Known };
    struct Answer {
        std::atomic<int> state{Unknown};
        bool verified = false;
    };
    // Held for a look-up in the table only: a worker that finds it held gives way at once.
    class TableLock {
    public:
        void lock()
        {
            while (m_held.test_and_set(std::memory_order_acquire))
                while (m_held.test(std::memory_order_relaxed))
                    std::this_thread::yield();
        }
        void unlock() { m_held.clear(std::memory_order_release); }

    private:
        std::atomic_flag m_held;
    };

    TableLock m_lock;
    std::map<std::string, Answer> m_answers;
    std::unordered_set<std::string> m_plainFiles; // not changed while workers ask
};

// A file's result with the records its values give and whether the archive its tag names
// is one of the game folder, made on the worker as well: the calling thread only files them.
template <typename Values, typename Records> struct MadeFile {
    FileResult<Values> file;
    Records records{};
    bool sourceVerified = false;
    // What a reload before made of the file, when this is taken from it: its values are read
    // there rather than copied.
    std::shared_ptr<const MadeFile> kept;
    const Values& values() const { return kept ? kept->file.values : file.values; }
};

template <typename Values, typename Records>
std::function<MadeFile<Values, Records>(int)>
withRecords(std::function<FileResult<Values>(int)> parse, const QStringList& files,
            Records (*records)(const Values&, const QString&), ArchiveCheck& sourceVerified)
{
    return [parse = std::move(parse), &files, records, &sourceVerified](int i) {
        MadeFile<Values, Records> made{parse(i), {}, false, nullptr};
        if (!made.file.readFailure) {
            made.records = records(made.file.values, files.at(i));
            made.sourceVerified = sourceVerified(made.file.values.SourceUFO);
        }
        return made;
    };
}

// How every phase takes a file's result first: the file becomes the trace's, a read
// failure stops the check, the line last read goes to the trace, then afterRead runs, a
// write failure stops the check, and the file's notes go to the debug log. The trace's
// texts are swapped with the result's: what they replace is freed with the result, on the
// worker that makes the next.
template <typename Result>
std::optional<CheckFailure> takeResult(const QString& name, Result& result, CheckTrace& trace,
                                       const std::function<void()>& afterRead = {})
{
    std::swap(trace.currentFile, result.path);
    if (result.readFailure)
        return result.readFailure;
    if (result.lastLine)
        std::swap(trace.lastLine, *result.lastLine);
    run(afterRead);
    if (result.writeFailure)
        return result.writeFailure;
    logNotes(name, result.notes);
    return std::nullopt;
}

// The records of a file, as far as its values give them; whether their archive is one of
// the game folder is said apart.
gamedata::UnitRecord unitRecord(const UnitValues& values, const QString& name)
{
    gamedata::UnitRecord record;
    record.FileName = name;
    record.SourceUFO = text(values.SourceUFO);
    record.UnitName = text(values.UnitName);
    record.Name = text(values.Name);
    record.Description = text(values.Description);
    record.Side = text(values.Side);
    record.Weapon1 = text(values.Weapon1);
    record.Weapon2 = text(values.Weapon2);
    record.Weapon3 = text(values.Weapon3);
    record.SelfDestructAs = text(values.SelfDestructAs);
    record.ExplodeAs = text(values.ExplodeAs);
    record.UnitNumber = values.UnitNumber;
    return record;
}

std::vector<gamedata::WeaponRecord> weaponRecords(const WeaponFileValues& values, const QString& name)
{
    std::vector<gamedata::WeaponRecord> records;
    if (values.sections.empty())
        return records;
    const QString archive = text(values.SourceUFO);
    records.reserve(values.sections.size());
    for (const WeaponSection& section : values.sections) {
        gamedata::WeaponRecord record;
        record.SourceUFO = archive;
        record.Section = text(section.Section);
        record.FileName = name;
        record.Name = text(section.Name);
        record.ID = section.ID;
        records.push_back(std::move(record));
    }
    return records;
}

// SourceVerified says here whether the entry's ordinal fits its field: one beyond the
// field's range could not find its block again.
std::vector<gamedata::BuildMenuRecord> buildMenuRecords(const BuildMenuFileValues& values, const QString& name)
{
    std::vector<gamedata::BuildMenuRecord> records;
    if (values.entries.empty())
        return records;
    const QString archive = text(values.SourceUFO);
    for (const BuildMenuEntry& entry : values.entries) {
        if (entry.rejected)
            continue;
        gamedata::BuildMenuRecord record;
        record.SourceUFO = archive;
        record.FileName = name;
        record.UnitMenu = text(entry.UnitMenu);
        record.UnitName = text(entry.UnitName);
        record.Menu = text(entry.Menu);
        record.Button = entry.Button;
        const bool fits = entry.MenuEntry <= std::numeric_limits<std::int16_t>::max();
        record.MenuEntry = static_cast<std::int16_t>(fits ? entry.MenuEntry : 0);
        record.SourceVerified = fits;
        records.push_back(std::move(record));
    }
    return records;
}

void logUnverified(const QString& name, const std::string& archive)
{
    windows::DebugLog(name + QStringLiteral(" archive \"") + text(archive) +
                      QStringLiteral("\" is not an archive of the game folder, no fix will edit it"));
}

std::atomic<int> s_threads{0};

std::atomic<int> s_oneThread{0}; // see OneThread

int threadsFor(int files)
{
    if (s_oneThread.load() > 0)
        return 1;
    int threads = s_threads.load();
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min(threads, files));
}

// Runs work(i) for the files 0 to count - 1 and hands each result to merge(i, result) on
// the calling thread in the order of i; before(i) runs on the calling thread before file
// i is taken. With one thread the work runs there too, file after file, when the results
// are taken. With more, worker threads start when this is made and take the files in
// order, at most a window of files beyond the one the calling thread waits for, so that a
// phase can be started before the calling thread has done with what comes before it; the
// calling thread yields while it waits for the next result, so the window stays live. A
// failure (a result of merge) or an exception stops the workers, and they are joined when
// this is destroyed. What work refers to must outlive this.
template <typename Result> class FileWork {
public:
    FileWork(int count, std::function<Result(int)> work)
        : m_count(count)
        , m_work(std::move(work))
        , m_threads(threadsFor(count))
        , m_window(std::min(count, m_threads * 64))
    {
        if (m_threads <= 1)
            return;
        m_ring = std::vector<Slot>(static_cast<std::size_t>(m_window));
        m_workers.reserve(static_cast<std::size_t>(m_threads));
        try {
            for (int t = 0; t < m_threads; ++t)
                m_workers.emplace_back([this] { runWorker(); });
        } catch (...) {
            stopAndJoin();
            throw;
        }
    }
    ~FileWork() { stopAndJoin(); }
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

    std::optional<CheckFailure> mergeAll(const std::function<void(int)>& before,
                                         const std::function<std::optional<CheckFailure>(int, Result&)>& merge,
                                         const std::function<void()>& yield)
    {
        if (m_threads <= 1) {
            for (int i = 0; i < m_count; ++i) {
                before(i);
                Result result = m_work(i);
                if (auto failure = merge(i, result))
                    return failure;
            }
            return std::nullopt;
        }
        // Workers that ran a window ahead wait for room. Waking them costs the calling thread
        // more than the work it waits for when done for every file taken, so it wakes one each
        // time half a window has been taken (that one wakes the next), and all whenever it has
        // to wait itself. The calling thread in turn, once it has caught up with the workers,
        // sleeps until a few files beyond the next one are ready as well: being woken for every
        // file cost it about as much as taking the file.
        const int batch = std::max(1, m_window / 2);
        const int ahead = std::min(m_window - 1, 4 * m_threads);
        for (int i = 0; i < m_count; ++i) {
            before(i);
            Slot& slot = m_ring[static_cast<std::size_t>(i % m_window)];
            if (!slot.ready) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_room.notify_all();
                int target = std::min(m_count - 1, i + ahead);
                while (!slot.ready) {
                    m_awaited = target;
                    const Slot& last = m_ring[static_cast<std::size_t>(target % m_window)];
                    if (!m_done.wait_for(lock, std::chrono::milliseconds(10), [&] { return last.ready.load(); })) {
                        lock.unlock();
                        yield();
                        lock.lock();
                    }
                    target = i; // the files run out of order now and then
                }
                m_awaited = -1;
            }
            if (slot.error)
                std::rethrow_exception(slot.error);
            std::optional<CheckFailure> failure = merge(i, *slot.result);
            if (failure)
                return failure;
            slot.ready = false; // no worker writes the slot before it is given back
            const int merged = ++m_taken;
            if (merged % batch == 0 && m_workersWaiting > 0) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_room.notify_one();
            }
        }
        return std::nullopt;
    }

private:
    // The results wait in a ring of slots, file i in slot i % window: a slot for every file,
    // made before the workers start, would cost the calling thread a fill of memory per file
    // (a unit's result takes some 800 bytes).
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        std::atomic<bool> ready{false};
    };

    void runWorker()
    {
        for (int i = m_next++; i < m_count; i = m_next++) {
            if (i >= m_taken + m_window) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    ++m_workersWaiting;
                    m_room.wait(lock, [&] { return m_stop || i < m_taken + m_window; });
                    --m_workersWaiting;
                }
                m_room.notify_one(); // the next that waits may have room as well
            }
            if (m_stop)
                return;
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(m_work(i));
            } catch (...) {
                error = std::current_exception();
            }
            // The slot is this worker's until it is ready. What it still holds of the
            // file merged before is freed here, not on the calling thread.
            Slot& slot = m_ring[static_cast<std::size_t>(i % m_window)];
            std::swap(slot.result, result);
            slot.error = error;
            slot.ready = true;
            // Only the worker of the file the calling thread waits for wakes it: a wake for
            // every file cost the calling thread and the workers a turn at the mutex each.
            if (m_awaited == i) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_done.notify_one();
            }
        }
    }

    void stopAndJoin()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        for (std::thread& t : m_workers)
            t.join();
        m_workers.clear();
    }

    const int m_count;
    const std::function<Result(int)> m_work;
    const int m_threads;
    const int m_window;
    std::vector<Slot> m_ring;
    // A file is handed over without a lock: with eight workers, a lock taken for every file
    // cost the calling thread more than all else it does per file. The mutex and the two
    // conditions serve only a thread that has to wait; the flags say who waits, and whoever
    // makes a change another thread may wait for takes the mutex before it wakes it.
    std::mutex m_mutex;
    std::condition_variable m_done; // a slot is ready
    std::condition_variable m_room; // a slot was taken
    std::atomic<int> m_taken{0};    // the files merged so far
    std::atomic<int> m_next{0};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_awaited{-1}; // the file the calling thread sleeps for
    std::atomic<int> m_workersWaiting{0};
    std::vector<std::thread> m_workers;
};

// The answers of UnitNameExists, looked up at once: a table of entries times a table of
// units would make the build-menu phase quadratic. It refers to the units' names.
NoCaseNames loadedUnitNames()
{
    NoCaseNames names;
    names.reserve(gamedata::NumberOfUnits);
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        names.insert(gamedata::Units[u].UnitName);
    return names;
}

using UnitResult = MadeFile<UnitValues, gamedata::UnitRecord>;
using WeaponResult = MadeFile<WeaponFileValues, std::vector<gamedata::WeaponRecord>>;
using BuildMenuResult = MadeFile<BuildMenuFileValues, std::vector<gamedata::BuildMenuRecord>>;

// What a reload of a run kept of the files of one phase, for the next reload of the run: the
// files as it listed them, and what it made of each (its values and records).
template <typename Made> struct KeptFiles : KeptListing {
    std::vector<std::shared_ptr<const Made>> results; // none where a file failed
};

struct KeptResults {
    KeptFiles<UnitResult> units;
    KeptFiles<WeaponResult> weapons;
    KeptFiles<BuildMenuResult> buildMenus;
    QStringList unitNames;       // folded and sorted: the names the build-menu files were read with
    QStringList unitNamesAsRead; // the same names as the units' records hold them, in their order
    // The game's own rows, as they were merged: the game folder's expansion archive is taken
    // to stay as it was while a run lasts.
    std::vector<gamedata::BuildMenuRecord> officialMenus;
};
std::optional<KeptResults> s_kept;

// For each file of a listing, what the reload before made of it, unless a run's edit wrote
// the file since (changed: folded full paths); none where the file is to be read.
template <typename Made>
std::vector<std::shared_ptr<const Made>> earlierResults(PhaseFolder& folder, const KeptFiles<Made>& before,
                                                        const QSet<QString>& changed)
{
    const QStringList& files = folder.files;
    std::vector<std::shared_ptr<const Made>> earlier;
    if (folder.listedBefore) {
        earlier = before.results;
    } else {
        earlier.resize(static_cast<std::size_t>(files.size()));
        // A run seldom adds or removes a file: a name is looked up only where the listings differ.
        QHash<QString, int> elsewhere;
        for (qsizetype i = 0; i < files.size(); ++i) {
            qsizetype k = i;
            if (k >= before.names.size() || before.names.at(k) != files.at(i)) {
                if (elsewhere.isEmpty())
                    for (qsizetype j = 0; j < before.names.size(); ++j)
                        elsewhere.insert(before.names.at(j), int(j));
                k = elsewhere.value(files.at(i), -1);
            }
            if (k >= 0)
                earlier[static_cast<std::size_t>(i)] = before.results[static_cast<std::size_t>(k)];
        }
    }
    const QMultiHash<QString, int>& folded = folder.folded();
    for (const QStringView name : changedIn(foldedPath(folder.path), changed))
        for (const int i : folded.values(name.toString()))
            earlier[static_cast<std::size_t>(i)].reset();
    return earlier;
}

// A phase's work on one file in a reload of a run: what the reload before made of it (from
// earlierResults), else the file read and its records made; whatever it gives is kept for the
// next reload, by its index (a worker fills only its own files' places).
template <typename Made>
std::function<Made(int)> keptOrMade(std::function<Made(int)> make, PhaseFolder& folder, const KeptFiles<Made>* before,
                                    const QSet<QString>& changed, std::vector<std::shared_ptr<const Made>>& keep)
{
    keep = before ? earlierResults(folder, *before, changed)
                  : std::vector<std::shared_ptr<const Made>>(std::size_t(folder.files.size()));
    return [make = std::move(make), &keep](int i) {
        std::shared_ptr<const Made>& kept = keep[static_cast<std::size_t>(i)];
        if (kept) {
            Made made;
            made.file.path = kept->file.path;
            made.file.notes = kept->file.notes;
            made.file.lastLine = kept->file.lastLine;
            made.records = kept->records;
            made.sourceVerified = kept->sourceVerified;
            made.kept = kept;
            return made;
        }
        Made result = make(i);
        if (!result.file.readFailure && !result.file.writeFailure)
            kept = std::make_shared<const Made>(result);
        return result;
    };
}

// While one lives, the check runs on the calling thread.
class OneThread {
public:
    OneThread() { ++s_oneThread; }
    ~OneThread() { --s_oneThread; }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;
};

// The units' names, folded and sorted: what the build-menu files are read with.
QStringList unitNamesNow()
{
    QStringList names;
    names.reserve(gamedata::NumberOfUnits);
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        names << platform::lower1252(gamedata::Units[u].UnitName);
    names.sort();
    return names;
}

// The units' names as their records hold them, in the records' order.
QStringList unitNamesAsRead()
{
    QStringList names;
    names.reserve(gamedata::NumberOfUnits);
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        names << gamedata::Units[u].UnitName;
    return names;
}

} // namespace

struct CheckRun::Parts {
    // What a reload of a run keeps and takes (CheckRun::keepResults); declared first, since
    // the workers below use it.
    bool keep = false;
    std::optional<KeptResults> before;
    QSet<QString> changed; // the folded full paths the run wrote since the reload before
    std::optional<OneThread> oneThread;
    std::vector<std::shared_ptr<const UnitResult>> keptUnits;
    std::vector<std::shared_ptr<const WeaponResult>> keptWeapons;
    std::vector<std::shared_ptr<const BuildMenuResult>> keptBuildMenus;
    QStringList buildMenuUnitNames, buildMenuUnitNamesAsRead;
    std::vector<gamedata::BuildMenuRecord> officialMenus;

    std::optional<PhaseFolder> units, weapons, downloads;
    ArchiveCheck sourceVerified;
    std::future<NoCaseNames> unitNames;     // when gathered beside the weapon phase
    std::future<UsedWeapons> usedWeapons;   // the same
    std::optional<NoCaseNames> loadedUnits; // what the build-menu files are parsed with
    // The workers of a phase started before it, with the digested of the weapons'. Last: they
    // are stopped before what they use goes.
    bool weaponsDigested = false;
    std::unique_ptr<FileWork<WeaponResult>> weaponWork;
    std::unique_ptr<FileWork<BuildMenuResult>> buildMenuWork;

    // A phase's work on its files, through what the reload before made of them when this is a
    // reload of a run.
    template <typename Made>
    std::function<Made(int)> making(std::function<Made(int)> make, PhaseFolder& phase, const KeptFiles<Made>* earlier,
                                    std::vector<std::shared_ptr<const Made>>& kept)
    {
        if (!keep)
            return make;
        return keptOrMade(std::move(make), phase, earlier, changed, kept);
    }

    std::unique_ptr<FileWork<WeaponResult>> makeWeaponWork(bool digested)
    {
        PhaseFolder& phase = folder(CheckPhase::Weapons);
        return std::make_unique<FileWork<WeaponResult>>(
            int(phase.files.size()),
            making(withRecords(parseWork(phase, digested, ReadWeaponDigest, ParseWeaponFile, WeaponDigest), phase.files,
                               weaponRecords, sourceVerified),
                   phase, before ? &before->weapons : nullptr, keptWeapons));
    }

    // The units' names the build-menu files are read with, made when the first file is read;
    // the workers of the phase are started with them made.
    const NoCaseNames& unitsLoaded()
    {
        if (!loadedUnits)
            loadedUnits.emplace(unitNames.valid() ? unitNames.get() : loadedUnitNames());
        return *loadedUnits;
    }

    std::unique_ptr<FileWork<BuildMenuResult>> makeBuildMenuWork()
    {
        PhaseFolder& phase = folder(CheckPhase::BuildMenus);
        // Read from the workers while the files are parsed, while the units' names stay as they are.
        if (threadsFor(int(phase.files.size())) > 1)
            unitsLoaded();
        const auto parseFile = [this](std::string_view bytes, ParseNotes* notes) {
            const NoCaseNames& units = unitsLoaded();
            return ParseBuildMenuFile(
                bytes, [&units](const std::string& unitName) { return units.contains(text(unitName)); }, notes);
        };
        // Which entries a build-menu file gives depends on the units loaded.
        const KeptFiles<BuildMenuResult>* earlier = nullptr;
        if (keep) {
            // Most fixes change no unit's name: the names as the records hold them are compared
            // first, and folded only where they differ.
            buildMenuUnitNamesAsRead = unitNamesAsRead();
            if (before && before->unitNamesAsRead == buildMenuUnitNamesAsRead)
                buildMenuUnitNames = before->unitNames;
            else
                buildMenuUnitNames = unitNamesNow();
            if (before && before->unitNames == buildMenuUnitNames)
                earlier = &before->buildMenus;
        }
        return std::make_unique<FileWork<BuildMenuResult>>(
            int(phase.files.size()),
            making(withRecords(parseWork<BuildMenuFileValues>(phase, false, nullptr, parseFile, nullptr), phase.files,
                               buildMenuRecords, sourceVerified),
                   phase, earlier, keptBuildMenus));
    }

    // The game's own rows after the files' entries: in a reload of a run, as the reload before
    // merged them.
    void mergeOfficialMenus()
    {
        if (before && !before->officialMenus.empty()) {
            officialMenus = before->officialMenus;
            for (const gamedata::BuildMenuRecord& record : officialMenus)
                gamedata::BuildMenus.append(gamedata::NumberOfBM, record);
            return;
        }
        const int first = gamedata::NumberOfBM + 1;
        MergeOfficialMenus();
        if (keep)
            for (int k = first; k <= gamedata::NumberOfBM; ++k)
                officialMenus.push_back(gamedata::BuildMenus[k]);
    }

    PhaseFolder& folder(CheckPhase phase)
    {
        switch (phase) {
        case CheckPhase::Units:
            return phaseFolder(units, unitsFolder, QStringLiteral(".fbi"), before ? &before->units : nullptr);
        case CheckPhase::Weapons:
            return phaseFolder(weapons, weaponsFolder, QStringLiteral(".tdf"), before ? &before->weapons : nullptr);
        default:
            return phaseFolder(downloads, downloadFolder, QStringLiteral(".tdf"),
                               before ? &before->buildMenus : nullptr);
        }
    }

    // A reload of a run opens the folder where the reload before found it; only where it is
    // not there is it looked for again.
    PhaseFolder& phaseFolder(std::optional<PhaseFolder>& phase, QString (*find)(), const QString& extension,
                             const KeptListing* earlier)
    {
        if (phase)
            return *phase;
        if (earlier && !earlier->path.isEmpty()) {
            phase.emplace(earlier->path, extension, earlier, changed);
            if (phase->folder->isOpen() || phase->failure)
                return *phase;
        }
        phase.emplace(find(), extension, earlier, changed);
        return *phase;
    }
};

CheckRun::CheckRun()
    : m_parts(std::make_unique<Parts>())
{
}

CheckRun::~CheckRun() = default;

const QStringList& CheckRun::files(CheckPhase phase) { return m_parts->folder(phase).files; }

void CheckRun::listAll(const std::function<void()>& yield)
{
    Parts& parts = *m_parts;
    if (threadsFor(3) <= 1) {
        for (CheckPhase phase : {CheckPhase::Units, CheckPhase::Weapons, CheckPhase::BuildMenus})
            parts.folder(phase);
        // A reload of a run asks only for the few files it reads again.
        if (!parts.before)
            parts.sourceVerified.answerPlainFiles();
        return;
    }
    // Each listing fills only its own part. A folder of thousands of files takes a while to
    // list and sort: the calling thread lets the loop run meanwhile.
    std::vector<std::future<void>> listings;
    for (CheckPhase phase : {CheckPhase::Units, CheckPhase::Weapons, CheckPhase::BuildMenus})
        listings.push_back(std::async(std::launch::async, [&parts, phase] { parts.folder(phase); }));
    listings.push_back(std::async(std::launch::async, [&parts] { parts.sourceVerified.answerPlainFiles(); }));
    for (std::future<void>& listing : listings)
        while (listing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            run(yield);
    for (std::future<void>& listing : listings)
        listing.get();
}

void CheckRun::gatherUnitNames(bool usedWeapons)
{
    if (threadsFor(2) <= 1)
        return;
    m_parts->unitNames = std::async(std::launch::async, loadedUnitNames);
    if (usedWeapons)
        m_parts->usedWeapons = std::async(std::launch::async, [] { return UsedWeapons(); });
}

std::future<UsedWeapons> CheckRun::takeUsedWeapons() { return std::move(m_parts->usedWeapons); }

void CheckRun::startWeaponFiles(bool digested)
{
    Parts& parts = *m_parts;
    if (threadsFor(2) <= 1 || parts.folder(CheckPhase::Weapons).failure)
        return;
    parts.weaponWork = parts.makeWeaponWork(digested);
    parts.weaponsDigested = digested;
}

void CheckRun::keepResults(const std::optional<QStringList>& changedSinceLastReload)
{
    Parts& parts = *m_parts;
    parts.keep = true;
    std::optional<KeptResults> before = std::exchange(s_kept, std::nullopt);
    if (!changedSinceLastReload || !before)
        return;
    parts.before = std::move(before);
    for (const QString& path : *changedSinceLastReload)
        parts.changed.insert(foldedPath(path));
    // The few files to read take less than starting threads for them.
    parts.oneThread.emplace();
}

void CheckRun::storeKept()
{
    Parts& parts = *m_parts;
    if (!parts.keep)
        return;
    KeptResults kept;
    const auto store = [](PhaseFolder& phase, auto& results, auto& into) {
        into.path = phase.path;
        into.names = phase.files;
        into.folded = phase.folded();
        into.results = std::move(results);
    };
    store(parts.folder(CheckPhase::Units), parts.keptUnits, kept.units);
    store(parts.folder(CheckPhase::Weapons), parts.keptWeapons, kept.weapons);
    store(parts.folder(CheckPhase::BuildMenus), parts.keptBuildMenus, kept.buildMenus);
    kept.unitNames = std::move(parts.buildMenuUnitNames);
    kept.unitNamesAsRead = std::move(parts.buildMenuUnitNamesAsRead);
    kept.officialMenus = std::move(parts.officialMenus);
    s_kept = std::move(kept);
}

void DropKeptResults() { s_kept.reset(); }

namespace {

// The place of a written unit file (its folded full path) in the listing the reload before
// kept; none where it is not exactly one file there.
std::optional<int> keptUnitFile(const KeptResults& kept, const QString& foldedFile)
{
    const qsizetype cut = foldedFile.lastIndexOf(QLatin1Char('/'));
    if (cut < 0 || kept.units.path.isEmpty() || QStringView(foldedFile).left(cut) != foldedPath(kept.units.path))
        return std::nullopt;
    const QList<int> places = kept.units.folded.values(foldedFile.mid(cut + 1));
    if (places.size() != 1)
        return std::nullopt;
    return places.front();
}

// Whether what a unit record gives the weapon and build-menu phases and scans is the same.
bool sameForOtherPhases(const gamedata::UnitRecord& a, const gamedata::UnitRecord& b)
{
    return a.UnitName == b.UnitName && a.Weapon1 == b.Weapon1 && a.Weapon2 == b.Weapon2 && a.Weapon3 == b.Weapon3 &&
           a.ExplodeAs == b.ExplodeAs && a.SelfDestructAs == b.SelfDestructAs;
}

// A folder of the work folder as a reload finds it holds what the reload before listed.
bool listedAsBefore(const KeptListing& earlier, const QString& extension, const QSet<QString>& changed)
{
    if (earlier.path.isEmpty())
        return false;
    const PhaseFolder folder(earlier.path, extension, &earlier, changed);
    return !folder.failure && folder.listedBefore;
}

} // namespace

bool MayReloadUnitsInPlace(const QStringList& changed)
{
    if (!s_kept || gamedata::NumberOfUnits != s_kept->units.names.size() ||
        s_kept->units.results.size() != std::size_t(s_kept->units.names.size()))
        return false;
    for (const QString& path : changed) {
        const std::optional<int> place = keptUnitFile(*s_kept, foldedPath(path));
        if (!place || !s_kept->units.results[std::size_t(*place)] || !gamedata::Units.has(*place + 1) ||
            gamedata::Units[*place + 1].FileName != s_kept->units.names.at(*place))
            return false;
    }
    return true;
}

std::optional<PhaseFileCounts> ReloadUnitsInPlace(const QStringList& changedPaths)
{
    if (!MayReloadUnitsInPlace(changedPaths))
        return std::nullopt;
    KeptResults& kept = *s_kept;
    QSet<QString> changed;
    for (const QString& path : changedPaths)
        changed.insert(foldedPath(path));
    // As a reload finds them, without following a link; none may list otherwise than before.
    if (!listedAsBefore(kept.weapons, QStringLiteral(".tdf"), changed) ||
        !listedAsBefore(kept.buildMenus, QStringLiteral(".tdf"), changed))
        return std::nullopt;
    PhaseFolder units(kept.units.path, QStringLiteral(".fbi"), &kept.units, changed);
    if (units.failure || !units.listedBefore)
        return std::nullopt;

    // Every written file read again, before anything changes.
    struct Read {
        int place = 0;
        std::shared_ptr<const UnitResult> made;
    };
    std::vector<Read> reads;
    ArchiveCheck sourceVerified;
    const std::function<UnitResult(int)> make = withRecords(
        parseWork(units, true, ReadUnitDigest, ParseUnitFile, UnitDigest), units.files, unitRecord, sourceVerified);
    for (const QString& path : changed) {
        const int place = *keptUnitFile(kept, path);
        if (std::any_of(reads.begin(), reads.end(), [&](const Read& r) { return r.place == place; }))
            continue;
        UnitResult made = make(place);
        if (made.file.readFailure || made.file.writeFailure ||
            !sameForOtherPhases(made.records, kept.units.results[std::size_t(place)]->records))
            return std::nullopt;
        reads.push_back({place, std::make_shared<const UnitResult>(std::move(made))});
    }

    std::vector<ChangedUnit> records;
    records.reserve(reads.size());
    for (const Read& read : reads) {
        const int k = read.place + 1;
        gamedata::UnitRecord record = read.made->records;
        record.SourceVerified = read.made->sourceVerified;
        if (!record.SourceVerified)
            logUnverified(units.files.at(read.place), read.made->values().SourceUFO);
        records.push_back({k, gamedata::Units[k].UnitNumber});
        gamedata::Units[k] = std::move(record);
        kept.units.results[std::size_t(read.place)] = read.made;
    }
    RescanUnitConflicts(records);
    return PhaseFileCounts{int(kept.units.names.size()), int(kept.weapons.names.size()),
                           int(kept.buildMenus.names.size())};
}

void CheckRun::startBuildMenuFiles()
{
    Parts& parts = *m_parts;
    if (threadsFor(2) <= 1 || parts.folder(CheckPhase::BuildMenus).failure)
        return;
    parts.buildMenuWork = parts.makeBuildMenuWork();
}

QString unitsFolder() { return subfolder("units"); }
QString weaponsFolder() { return subfolder("weapons"); }
QString downloadFolder() { return subfolder("download"); }

void setCheckThreads(int threads) { s_threads = threads; }
int checkThreadsFor(int pieces) { return threadsFor(pieces); }

std::optional<CheckFailure> ParseUnitFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace,
                                           CheckRun* checkRun)
{
    trace.phase = CheckPhase::Units;
    CheckRun own;
    CheckRun::Parts& parts = (checkRun ? *checkRun : own).parts();
    PhaseFolder& phase = parts.folder(CheckPhase::Units);
    if (phase.failure)
        return phase.failure;
    const QStringList& files = phase.files;
    gamedata::NumberOfUnits = 0;
    ArchiveCheck& sourceVerified = parts.sourceVerified;

    using Result = UnitResult;
    const std::function<Result(int)> work =
        parts.making(withRecords(parseWork(phase, digested, ReadUnitDigest, ParseUnitFile, UnitDigest), files,
                                 unitRecord, sourceVerified),
                     phase, parts.before ? &parts.before->units : nullptr, parts.keptUnits);
    const std::function<void(int)> before = [&](int) {
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::Units);
        run(hooks.yield);
    };
    const std::function<std::optional<CheckFailure>(int, Result&)> merge =
        [&](int i, Result& result) -> std::optional<CheckFailure> {
        const QString& name = files.at(i);
        const UnitValues& values = result.values();
        const auto noteNumber = [&] {
            if (!digested)
                trace.lastUnitNumber = values.UnitNumber;
        };
        if (auto failure = takeResult(name, result.file, trace, noteNumber))
            return failure;

        // Filed at once: other handlers may run during the yields.
        gamedata::UnitRecord& record = result.records;
        record.SourceVerified = result.sourceVerified;
        if (!record.SourceVerified)
            logUnverified(name, values.SourceUFO);
        const int k = gamedata::NumberOfUnits + 1;
        gamedata::Units.slot(k) = std::move(record);
        gamedata::NumberOfUnits = k;

        if (hooks.unitRead)
            hooks.unitRead(k);
        run(hooks.yield);
        return std::nullopt;
    };
    return FileWork<Result>(int(files.size()), work).mergeAll(before, merge, [&] { run(hooks.yield); });
}

std::optional<CheckFailure> ParseWeaponFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace,
                                             CheckRun* checkRun)
{
    trace.phase = CheckPhase::Weapons;
    windows::DebugLog(QStringLiteral("init do"));
    gamedata::NumberOfWeapons = 0;
    CheckRun own;
    CheckRun::Parts& parts = (checkRun ? *checkRun : own).parts();
    const PhaseFolder& phase = parts.folder(CheckPhase::Weapons);
    if (phase.failure)
        return phase.failure;
    const QStringList& files = phase.files;
    using Result = WeaponResult;
    std::unique_ptr<FileWork<Result>> work = std::move(parts.weaponWork);
    if (!work || parts.weaponsDigested != digested)
        work = parts.makeWeaponWork(digested);
    const std::function<void(int)> before = [&](int) {
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::Weapons);
    };
    const std::function<std::optional<CheckFailure>(int, Result&)> merge =
        [&](int i, Result& result) -> std::optional<CheckFailure> {
        const QString& name = files.at(i);
        if (auto failure = takeResult(name, result.file, trace, hooks.yield))
            return failure;

        const WeaponFileValues& values = result.values();
        const bool verified = result.sourceVerified;
        if (!verified && !values.sections.empty())
            logUnverified(name, values.SourceUFO);
        // Moved in: a copy would share each text with the result, which a worker frees.
        for (gamedata::WeaponRecord& record : result.records) {
            record.SourceVerified = verified;
            gamedata::Weapons.slot(gamedata::NumberOfWeapons + 1) = std::move(record);
            ++gamedata::NumberOfWeapons;
        }
        return std::nullopt;
    };
    return work->mergeAll(before, merge, [&] { run(hooks.yield); });
}

std::optional<CheckFailure> ParseBuildMenuFiles(const CheckHooks& hooks, CheckTrace& trace, CheckRun* checkRun)
{
    trace.phase = CheckPhase::BuildMenus;
    gamedata::NumberOfBM = 0;
    CheckRun own;
    CheckRun::Parts& parts = (checkRun ? *checkRun : own).parts();
    const PhaseFolder& phase = parts.folder(CheckPhase::BuildMenus);
    if (phase.failure)
        return phase.failure;
    const QStringList& files = phase.files;
    using Result = BuildMenuResult;
    std::unique_ptr<FileWork<Result>> work = std::move(parts.buildMenuWork);
    if (!work)
        work = parts.makeBuildMenuWork();
    const std::function<void(int)> before = [&](int) {
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::BuildMenus);
    };
    const std::function<std::optional<CheckFailure>(int, Result&)> merge =
        [&](int i, Result& result) -> std::optional<CheckFailure> {
        const QString& name = files.at(i);
        if (auto failure = takeResult(name, result.file, trace))
            return failure;

        const BuildMenuFileValues& values = result.values();
        const bool verified = result.sourceVerified;
        if (!verified && !values.entries.empty())
            logUnverified(name, values.SourceUFO);
        for (gamedata::BuildMenuRecord& record : result.records) {
            record.SourceVerified = record.SourceVerified && verified;
            gamedata::BuildMenus.slot(gamedata::NumberOfBM + 1) = std::move(record);
            ++gamedata::NumberOfBM;
        }
        return std::nullopt;
    };
    // No yield per build-menu file; only while the next one is still being read.
    if (auto failure = work->mergeAll(before, merge, [&] { run(hooks.yield); }))
        return failure;
    windows::DebugLog(QStringLiteral("bmstuff = '' (bm load complete)"));
    parts.mergeOfficialMenus();
    return std::nullopt;
}

void MergeOfficialMenus()
{
    qint64 length = 0;
    if (const auto path = platform::resolveInside(gamedata::TADir, QStringLiteral("ccdata.ccx"))) {
        const QFileInfo info(*path);
        if (info.isFile())
            length = info.size();
    }
    if (length == 0)
        AddNonCCtoDatabase();
    else
        AddOfficalToDataBase();
    windows::DebugLog(QStringLiteral("cd units in memory"));

    const int rows = gamedata::OfficialMenuCount();
    windows::DebugLog(QString::number(rows));
    windows::DebugLog(QString::number(rows + 1));
    for (int k = 1; k <= rows; ++k) {
        const gamedata::OfficialMenuRecord& row = gamedata::OfficialMenus[k];
        gamedata::BuildMenuRecord record;
        record.UnitMenu = platform::lower1252(row.UnitMenu);
        record.UnitName = platform::lower1252(row.UnitName);
        record.Menu = QString::number(row.Menu);
        record.Button = row.Button;
        record.SourceUFO = QStringLiteral("Cavedog Unit");
        gamedata::BuildMenus.append(gamedata::NumberOfBM, record);
    }
}

} // namespace conflicts
