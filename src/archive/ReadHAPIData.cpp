#include "archive/ReadHAPIData.h"

#include "archive/EntryFailures.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "pictures/Bmp.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
#include "platform/FileNames.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace archive {

using namespace windows;

const char* const ReadHAPIData::OwnArchives[3] = {"totala1.hpi", "ccdata.ccx", "rev31.gp3"};
const qint64 ReadHAPIData::OwnArchiveSizes[3] = {32311035, 25871597, 5481280};

namespace {

const QString CR = QStringLiteral("\r");

bool s_reading = false;

// For the length of one reading, whatever way it ends: the reading flag, the main window's
// commands busy, and the input gate.
class ReadingGuard {
public:
    explicit ReadingGuard(QWidget* window)
        : m_guard(window)
    {
        s_reading = true;
    }
    ~ReadingGuard() { s_reading = false; }

private:
    LongCommandGuard m_guard;
};

// The main window's archive list, sorted by name without regard to case.
QStringList archiveListNames()
{
    MainWindowLink* link = mainWindowLink();
    FileListBox* list = link ? link->archiveList() : nullptr;
    QStringList names = list ? list->fileNames() : QStringList();
    // The list sorts itself; sorting again keeps the order in which archives overwrite
    // each other the same on every machine, however the list was filled.
    std::stable_sort(names.begin(), names.end(), lineLess);
    return names;
}

// Archives of the list's folder that cannot be read by their names (FileListBox::shadowedNames).
QStringList archiveListShadowed()
{
    MainWindowLink* link = mainWindowLink();
    FileListBox* list = link ? link->archiveList() : nullptr;
    return list ? list->shadowedNames() : QStringList();
}

bool containsDigit1to8(const QString& text)
{
    for (QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('8'))
            return true;
    return false;
}

// The entry tests that take an entry, each on its own (an entry may pass two).
struct Wanted {
    bool media = false;   // a map, GUI or picture file
    bool picture = false; // of those, a picture (its own size limit)
    bool buildMenu = false;
    bool unit = false;
    bool weapon = false;
};

Wanted wantedBy(const hpi::Entry& item, const QString& path)
{
    Wanted w;
    // A folder is never extracted, whatever its name.
    if (item.isFolder)
        return w;
    const QString low = platform::lower1252(path);
    const QString ext = low.right(4);
    w.picture = ext == QLatin1String(".gaf") && low.contains(QLatin1String("anims\\")) &&
                item.size < std::uint32_t(ReadHAPIData::PictureSizeLimit) &&
                (low.contains(QLatin1String("_gadget")) || containsDigit1to8(path));
    w.media = ext == QLatin1String(".ota") || ext == QLatin1String(".gui") || w.picture;
    w.buildMenu = ext == QLatin1String(".tdf") && low.contains(QLatin1String("download")) &&
                  !low.contains(QLatin1String("features"));
    w.unit = ext == QLatin1String(".fbi") && low.contains(QLatin1String("units"));
    w.weapon = ext == QLatin1String(".tdf") && low.contains(QLatin1String("weapons")) &&
               !low.contains(QLatin1String("gamedata")) && !low.contains(QLatin1String("features"));
    return w;
}

QString megabytes(std::uint64_t bytes)
{
    const double mb = double(bytes) / 1048576.0;
    return QString::number(mb, 'f', mb < 10 ? 1 : 0);
}

// A copy of a regular file, written under a temporary name beside the target and renamed.
bool copyPicture(const QString& from, const QString& to)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    return pictures::WritePictureFile(to, {bytes.constData(), std::size_t(bytes.size())});
}

// ---- the work files written beside the reading ------------------------------------------------------

// Most of a reading's time is the system making small files: they are made on a thread of
// their own while the reading goes on with the next entries. One thread, taking the files in
// the order given, so that a later archive's file still replaces an earlier one's. It touches
// nothing but the files and the jobs; the reading takes the outcomes in the same order.
class WorkFileWriter {
public:
    struct Job {
        // For the thread.
        bool remove = false;
        bool archiveEnd = false; // no file: the jobs of its archive are all done before it
        int folder = -1;         // the folder open, or -1 (error says why)
        QByteArray name;         // on disk
        QString path;            // in texts
        std::string bytes;
        // For the reading.
        std::size_t length = 0; // of the bytes
        int archive = 0;        // of ReadingSummary::archivesRead
        QString archiveName;
        platform::FolderIndex::Target target;
        QString entry;
        std::uint32_t size = 0;   // the entry's, for the counters
        bool countFailed = false; // counted even when not written
        // Its outcome.
        bool written = false;
        int error = 0;
    };
    // What the jobs not done may hold: the reading waits for the thread beyond it.
    static constexpr std::size_t BytesMax = 8 * 1024 * 1024;
    // Jobs go to the thread a few at a time: handing over each alone costs more in waking
    // the thread than a small file does.
    static constexpr std::size_t BatchJobs = 8;
    static constexpr std::size_t BatchBytes = 256 * 1024;

    WorkFileWriter()
        : m_thread([this] { run(); })
    {
    }
    ~WorkFileWriter() { cancel(); }
    WorkFileWriter(const WorkFileWriter&) = delete;
    WorkFileWriter& operator=(const WorkFileWriter&) = delete;

    void submit(Job job)
    {
        m_batchBytes += job.bytes.size();
        m_batch.push_back(std::move(job));
        ++m_given;
        if (m_batch.size() >= BatchJobs || m_batchBytes >= BatchBytes)
            hand();
    }
    bool pending() const { return m_taken < m_given; }
    // The oldest job done, in the order given; with wait, the next one once it is done.
    // Nothing when no job is left (or none is done yet, without wait).
    std::optional<Job> next(bool wait)
    {
        if (m_results.empty()) {
            if (!pending())
                return std::nullopt;
            if (wait)
                hand();
            else if (m_doneCount.load(std::memory_order_relaxed) == 0)
                return std::nullopt;
            std::unique_lock<std::mutex> lock(m_lock);
            if (wait)
                m_finished.wait(lock, [&] { return m_done > 0 || m_ended; });
            for (; m_done > 0; --m_done) {
                m_results.push_back(std::move(m_jobs.front()));
                m_jobs.pop_front();
            }
            m_doneCount.store(0, std::memory_order_relaxed);
            if (m_results.empty())
                return std::nullopt;
        }
        Job job = std::move(m_results.front());
        m_results.pop_front();
        ++m_taken;
        return job;
    }
    // Until every job given is done.
    void waitIdle()
    {
        if (!pending())
            return;
        hand();
        std::unique_lock<std::mutex> lock(m_lock);
        m_finished.wait(lock, [&] { return m_ended || m_done == m_jobs.size(); });
    }
    // The jobs not begun are dropped; those being done are finished. The thread ends.
    void cancel()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_ended = true;
        }
        m_work.notify_one();
        m_thread.join();
        m_jobs.clear();
        m_bytes = 0;
        m_batch.clear();
        m_results.clear();
        m_taken = m_given;
    }

private:
    // The batch filled so far, to the thread.
    void hand()
    {
        if (m_batch.empty())
            return;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_space.wait(lock, [&] { return m_bytes == 0 || m_bytes + m_batchBytes <= BytesMax; });
            m_bytes += m_batchBytes;
            for (Job& job : m_batch)
                m_jobs.push_back(std::move(job));
        }
        m_work.notify_one();
        m_batch.clear();
        m_batchBytes = 0;
    }
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        std::vector<Job*> jobs;
        for (;;) {
            m_work.wait(lock, [&] { return m_ended || m_done + m_begun < m_jobs.size(); });
            if (m_ended)
                break;
            // Elements of a deque stay where they are while others come and go at its ends.
            jobs.clear();
            for (std::size_t i = m_done + m_begun; i < m_jobs.size(); ++i)
                jobs.push_back(&m_jobs[i]);
            m_begun = jobs.size();
            lock.unlock();
            std::size_t bytes = 0;
            for (Job* job : jobs) {
                perform(*job);
                bytes += job->bytes.size();
                std::string().swap(job->bytes);
            }
            lock.lock();
            m_bytes -= bytes;
            m_done += m_begun;
            m_begun = 0;
            m_doneCount.store(m_done, std::memory_order_relaxed);
            m_finished.notify_one();
            m_space.notify_one();
        }
        m_finished.notify_one();
    }
    static void perform(Job& job)
    {
        if (job.folder < 0)
            return; // error already set
        if (job.remove) {
            job.written = files::RemoveWorkFileAt(job.folder, job.name, job.path);
            return;
        }
        job.written = files::WriteNewWorkFile(job.folder, job.name, job.path, job.bytes);
        job.error = job.written ? 0 : errno;
    }

    std::mutex m_lock;
    std::condition_variable m_work, m_finished, m_space;
    // Under the lock: the jobs given to the thread, the first m_done of them done and the
    // next m_begun being done.
    std::deque<Job> m_jobs;
    std::size_t m_done = 0;
    std::size_t m_begun = 0;
    std::size_t m_bytes = 0; // held by the jobs not done
    bool m_ended = false;
    // m_done, to be looked at without the lock: a hint, taken again under it.
    std::atomic<std::size_t> m_doneCount{0};
    // The reading's own.
    std::vector<Job> m_batch; // not handed over yet
    std::size_t m_batchBytes = 0;
    std::deque<Job> m_results; // done, taken from the thread
    std::size_t m_given = 0;
    std::size_t m_taken = 0;
    std::thread m_thread; // last: it starts once the rest is made
};

// ---- one reading ----------------------------------------------------------------------------------

class Reading {
public:
    Reading(ReadHAPIData& window, ReadingSummary& summary)
        : w(window)
        , s(summary)
        , automatic(gamedata::Automatic == 1)
        , targets(gamedata::TempDir, files::HeldWorkFolder().fd())
        , archives(gamedata::TADir)
    {
        sinceYield.start();
    }

    // False when a failed write to the work folder stopped the reading (it was told).
    bool run();

private:
    // Stopped: a work file written meanwhile failed, and the reading ended.
    enum class Extracted { Done, Failed, Refused, Stopped };
    // Stopped: the work folder itself failed (full, or not writable); the reading ends.
    enum class Written { Yes, Failed, OverLimit, Stopped };
    enum class Refusal { UnsafeName, TooLarge };
    enum class Pass { AddOns, Own };

    // The events see the work folder as the reading has it: the files given are written first
    // (their outcomes are taken at the next entry).
    void yieldNow()
    {
        writer.waitIdle();
        showCounters();
        QCoreApplication::processEvents(automatic ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        sinceYield.restart();
    }
    // The yields at every entry: a pass over the message loop costs more than reading a
    // small entry, so these come at most every YieldInterval ms. The window stays as live.
    void entryYield()
    {
        if (sinceYield.elapsed() >= YieldInterval)
            yieldNow();
    }
    // Between archives too: a reading of many small archives would otherwise wait for the
    // writer at each.
    void archiveYield() { entryYield(); }
    static constexpr qint64 YieldInterval = 5;
    static void setBar(ProgressBar* bar, double value) { bar->setValue(int(platform::roundHalfEven(value))); }
    void readingBar()
    {
        setBar(AutoCheckProgress::instance()->ccrpProgressBar1(),
               (w.statusmeter1()->value() * 0.5 + w.statusmeter2()->value() * 1.5) / 2);
    }
    QWidget* boxParent() const { return w.isVisible() ? &w : nullptr; }
    // After a whole archive of either pass, its bars set.
    void archiveDone()
    {
        if (automatic)
            readingBar();
        else
            archiveYield();
        reader.close();
        archiveYield();
    }

    bool readArchive(const QString& name);
    bool plan();
    bool entry(const hpi::Entry& item, const QString& path, const Wanted& wanted);
    Extracted extract(const hpi::Entry& item, const QString& path, std::uint32_t maxSize);
    void refuse(const QString& path, Refusal why, std::uint32_t size);
    Written write(const QString& path, std::string bytes, std::uint32_t size, bool countFailed);
    bool overWriteLimit(std::size_t bytes) const;
    void settleDone();
    bool settleAll();
    void settle(WorkFileWriter::Job& job);
    void endArchive();
    void writeFailed(const WorkFileWriter::Job& job);
    void stopWriting(const WorkFileWriter::Job& job);
    void stop(const QString& path, const QString& from, int error);
    bool vanishedFolder(int error) const;
    enum class Removed { Nothing, File, Folder };
    Removed removedWhileWritten(const WorkFileWriter::Job& job) const;
    void noteRemoved();
    bool writtenFilesThere();
    void stopVanished(const QString& entry, const QString& what, bool folderGone);
    void stopRemoved(const QString& told, bool folderGone);
    void skip(const QString& why);
    void tellSkipped();
    void count(std::uint32_t size);
    void box(const QString& path);
    void showCounters();
    void precacheOffer();
    void copyPrecache(const QString& folder);

    ReadHAPIData& w;
    ReadingSummary& s;
    const bool automatic;
    // The work folder held, walked down from its descriptor: files are made relative to its
    // folders, opened once, so that nothing swapped under its path leads a write elsewhere.
    platform::FolderIndex targets;
    platform::FolderIndex archives; // the game folder
    // The work folder held, made whole as the reading began, to tell files that something else
    // removed meanwhile from a file of an archive that has no place in it.
    struct WorkTree {
        bool intact() const;
        int fd = -1;
        QString root; // its name in texts
    } work;
    // The files written and removed so far, in that order.
    struct WrittenFile {
        const platform::FolderIndex::Folder* folder = nullptr;
        QByteArray name; // on disk
        QString entry;   // the entry it came from
        int archive = 0; // of ReadingSummary::archivesRead
        bool removed = false;
    };
    std::vector<WrittenFile> writtenFiles;
    QElapsedTimer sinceYield;
    QString currentEntry;         // Label3 to be
    bool countersChanged = false; // Label3, Label6 and Label7 wait for the next yield

    Pass pass = Pass::AddOns;
    EntryFailures failures; // of the archive being read, told when it is done
    // Of the archives read whose files are not all written yet: their failures, told once
    // they are, and the summary as they left it, for a reading that a failed write stops.
    struct EndedArchive {
        EntryFailures failures;
        ReadingSummary summary;
    };
    std::deque<EndedArchive> endedArchives;
    QString archive;                      // the archive being read, as its tags name it
    std::string archiveTag;               // the same as written into the tags
    hpi::Reader reader;                   // the archive being read
    std::vector<QString> paths;           // its entries' paths, decoded
    std::vector<Wanted> wanted;           // and the tests that take them
    std::uint64_t archiveWritten = 0;     // what it wrote into the work folder so far
    bool overLimit = false;               // it reached its write limit: the walk leaves it
    std::vector<std::uint8_t> buffer;     // the entry being extracted
    platform::FolderIndex::Target target; // where it goes
    bool present[3] = {};
    bool known[3] = {};
    int ownCount = 0;
    bool allKnown = false;
    int entriesDone = 0;
    bool stopped = false; // a write to the work folder failed: nothing more is read
    // Last: ended (joined) before anything the outcomes of its jobs go to.
    WorkFileWriter writer;
};

bool Reading::run()
{
    s = ReadingSummary();
    work.root = platform::withoutTrailingSeparator(gamedata::TempDir);
    work.fd = files::HeldWorkFolder().fd();
    // Subfolders that something else removed since the work folder was made (during an
    // earlier reading, say) are made again before anything is written: entries would
    // otherwise find no folder to go into, and the check would list what is left.
    if (QString why; !files::RemakeWorkSubfolders(&why)) {
        DebugLog(QStringLiteral("reading not begun: the work folder %1 is not whole: %2").arg(work.root, why));
        stopRemoved(QStringLiteral(": ") + why + QLatin1Char('.'), true);
        return false;
    }
    const QStringList names = archiveListNames();
    for (const QString& name : archiveListShadowed())
        s.skipped << platform::shownName(name) +
                         QStringLiteral(": its name is not UTF-8 text, and read as the game reads it (Windows-1252) "
                                        "it is the name of another file of the game folder; rename it");

    // Pass 0: the add-on archives in list order; the game's own ones are only noted.
    pass = Pass::AddOns;
    w.ArchivesDone = 0;
    const int listCount = int(names.size());
    for (int i = 0; i < listCount; ++i) {
        archiveYield();
        const QString name = names.at(i);
        const QString low = platform::lower1252(name);
        int own = -1;
        for (int k = 0; k < 3; ++k)
            if (low == QLatin1String(ReadHAPIData::OwnArchives[k]))
                own = k;
        if (own >= 0) {
            present[own] = true;
            archiveYield();
            continue;
        }
        if (!automatic)
            w.Label2()->setText(platform::shownName(name));
        if (!readArchive(name)) {
            if (stopped)
                return false;
            archiveYield();
            continue;
        }
        w.ArchivesDone = std::int16_t(i + 1);
        setBar(w.statusmeter1(), w.ArchivesDone * 100.0 / listCount);
        archiveDone();
    }
    if (listCount > 0)
        setBar(w.statusmeter1(), w.ArchivesDone * 100.0 / listCount);

    // The game's own archives, found whatever the case of their names on disk.
    bool allThreeKnown = true;
    for (int k = 0; k < 3; ++k) {
        if (present[k]) {
            ++ownCount;
            const std::optional<QString> path = archives.existingInside(QLatin1String(ReadHAPIData::OwnArchives[k]));
            known[k] = path && QFileInfo(*path).size() == ReadHAPIData::OwnArchiveSizes[k];
        }
        allThreeKnown = allThreeKnown && present[k] && known[k];
    }
    allKnown = allThreeKnown;
    if (allKnown)
        ownCount = ReadHAPIData::OwnArchiveEntries;

    // Pass 1: the game's own archives in their fixed order, so that their files win.
    pass = Pass::Own;
    w.ArchivesDone = 0;
    const int ownArchives = allKnown ? 3 : ownCount;
    for (int n = 1; n <= ownArchives; ++n) {
        archiveYield();
        QString name;
        for (int k = 0; k < 3 && name.isEmpty(); ++k) {
            if (present[k]) {
                present[k] = false;
                name = QLatin1String(ReadHAPIData::OwnArchives[k]);
            }
        }
        if (!automatic)
            w.Label2()->setText(platform::shownName(name));
        if (!readArchive(name)) {
            if (stopped)
                return false;
            archiveYield();
            continue;
        }
        w.ArchivesDone = std::int16_t(n);
        if (w.statusmeter1()->value() != 100)
            w.statusmeter1()->setValue(100);
        if (!allKnown)
            setBar(w.statusmeter2(), w.ArchivesDone * 100.0 / ownCount);
        archiveDone();
    }

    if (!settleAll())
        return false;
    yieldNow();
    w.statusmeter1()->setValue(w.statusmeter1()->maximum());
    w.statusmeter2()->setValue(w.statusmeter2()->maximum());
    showCounters();
    if (!writtenFilesThere())
        return false;
    tellSkipped();
    precacheOffer();
    return true;
}

// Opens and walks one archive. False when a build-menu file over the limit made the
// reading leave it (the archive is closed then).
//
// The entries are read into memory and written once, tagged where they need it: writing a
// file and then reading it back to tag it would double the cost of the reading.
bool Reading::readArchive(const QString& name)
{
    archive = name;
    archiveTag = platform::encode1252(name);
    s.archivesRead << name;
    std::optional<QString> path;
    if (platform::isSafeName(name))
        path = archives.existingInside(name);
    if (!path) {
        DebugLog(QStringLiteral("archive name refused: ") + name);
        s.unopened << name;
        skip(platform::isSafeName(name) ? QStringLiteral("it is not a file inside the game folder")
                                        : QStringLiteral("its name cannot be used as a file name; rename it"));
        return true;
    }
    if (const hpi::Result result = reader.open(platform::nativePath(*path).toStdString()); !result) {
        // Nothing comes from it: the debug log and the user are told why.
        DebugLog(QStringLiteral("cannot open archive %1: %2").arg(*path, QString::fromStdString(result.message())));
        s.unopened << name;
        skip(QStringLiteral("it cannot be opened (") + QString::fromStdString(result.reason) + QLatin1Char(')'));
        return true;
    }
    if (!plan()) {
        reader.close();
        return true;
    }
    failures.reset(name);
    archiveWritten = 0;
    overLimit = false;
    bool walked = true;
    const std::size_t count = paths.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!entry(reader.entries()[i], paths[i], wanted[i])) {
            walked = false; // the archive is closed: its entry list is gone
            break;
        }
        settleDone();
        if (stopped) {
            walked = false;
            break;
        }
        if (!automatic)
            entryYield();
    }
    settleDone();
    if (stopped)
        walked = false;
    showCounters();
    // A stopped reading tells only why it stopped.
    if (!stopped)
        endArchive();
    return walked;
}

// Decides the entry tests of every entry, and whether the archive may be read at all: the
// most it may write (each entry taken at the size the directory claims, larger ones being
// refused unread, and its tag) must stay within what one archive and the whole reading may
// put into the work folder. False when it is skipped.
bool Reading::plan()
{
    const std::vector<hpi::Entry>& entries = reader.entries();
    paths.clear();
    wanted.clear();
    paths.reserve(entries.size());
    wanted.reserve(entries.size());
    const std::uint64_t tag = 64 + archiveTag.size();
    std::uint64_t most = 0;
    for (const hpi::Entry& item : entries) {
        paths.push_back(item.isFolder ? QString() : platform::decode1252(item.path));
        const Wanted& w = wanted.emplace_back(wantedBy(item, paths.back()));
        if (item.size > ReadHAPIData::EntrySizeLimit)
            continue;
        const int writes = int(w.media) + int(w.buildMenu) + int(w.unit || w.weapon);
        most += std::uint64_t(writes) * (item.size + tag);
    }
    if (most > ReadHAPIData::writeLimits.archive) {
        DebugLog(
            QStringLiteral("archive skipped: %1 would write %2 bytes into the work folder").arg(archive).arg(most));
        s.overLimit << archive;
        skip(QStringLiteral("it would put %1 MB into the work folder, more than the %2 MB one archive may")
                 .arg(megabytes(most), megabytes(ReadHAPIData::writeLimits.archive)));
        return false;
    }
    if (s.bytesWritten + most > ReadHAPIData::writeLimits.reading) {
        DebugLog(QStringLiteral("archive skipped: %1 would write %2 bytes into the work folder, which holds %3 already")
                     .arg(archive)
                     .arg(most)
                     .arg(s.bytesWritten));
        s.overLimit << archive;
        skip(QStringLiteral("with its %1 MB the reading would put more than %2 MB into the work folder")
                 .arg(megabytes(most), megabytes(ReadHAPIData::writeLimits.reading)));
        return false;
    }
    return true;
}

// The entry tests, each on its own and in this order. False when the archive was left.
bool Reading::entry(const hpi::Entry& item, const QString& path, const Wanted& wanted)
{
    if (pass == Pass::Own && allKnown) {
        ++entriesDone;
        if (entriesDone % 20 == 0) {
            setBar(w.statusmeter2(), entriesDone * 100.0 / ReadHAPIData::OwnArchiveEntries);
            if (automatic)
                readingBar();
        }
    }
    if (wanted.media) {
        const Extracted result =
            extract(item, path,
                    wanted.picture ? std::uint32_t(ReadHAPIData::PictureSizeLimit - 1) : ReadHAPIData::EntrySizeLimit);
        if (result == Extracted::Stopped)
            return false;
        if (result == Extracted::Failed) {
            count(item.size);
            box(path);
        } else if (result == Extracted::Done) {
            // Counted whether written or not, unless over the limit.
            const Written written =
                write(path, std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()), item.size, true);
            if (written == Written::Stopped)
                return false;
        }
    }

    if (!overLimit && wanted.buildMenu) {
        entryYield();
        const Extracted result = extract(item, path, ReadHAPIData::EntrySizeLimit);
        if (result == Extracted::Stopped)
            return false;
        if (result == Extracted::Failed) {
            box(path);
        } else if (result == Extracted::Done) {
            std::optional<std::string> tagged =
                files::TaggedDownloadBytes({reinterpret_cast<const char*>(buffer.data()), buffer.size()}, archiveTag);
            if (!tagged) {
                // Given up: no work copy, and the rest of the archive is left unread. What was
                // written before is settled first: a failure there would have ended the reading.
                if (!settleAll())
                    return false;
                count(item.size);
                noteRemoved();
                DebugLog(QStringLiteral("build-menu file with more than %1 lines given up, leaving %2: %3")
                             .arg(files::BuildMenuLinesMax)
                             .arg(archive, path));
                s.givenUp << archive;
                skip(QStringLiteral("its build-menu file %1 has more than %2 lines, so the rest of the archive was "
                                    "not read")
                         .arg(path)
                         .arg(files::BuildMenuLinesMax));
                reader.close();
                return false;
            }
            if (write(path, std::move(*tagged), item.size, false) == Written::Stopped)
                return false;
        }
    }

    if (!overLimit && (wanted.unit || wanted.weapon)) {
        const Extracted result = extract(item, path, ReadHAPIData::EntrySizeLimit);
        if (result == Extracted::Stopped)
            return false;
        if (result == Extracted::Failed) {
            box(path);
        } else if (result == Extracted::Done) {
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
            if (wanted.unit) {
                if (write(path, files::TaggedUnitBytes(bytes, archiveTag), item.size, false) == Written::Stopped)
                    return false;
                entryYield();
            } else if (std::optional<std::string> tagged = files::TaggedWeaponBytes(bytes, archiveTag)) {
                if (write(path, std::move(*tagged), item.size, false) == Written::Stopped)
                    return false;
            } else {
                // Without lines (or with too many) a weapon file has no work copy.
                count(item.size);
                noteRemoved();
            }
        }
    }
    if (overLimit) {
        skip(QStringLiteral("it reached the %1 MB one archive may put into the work folder, so the rest of it was "
                            "not read")
                 .arg(megabytes(ReadHAPIData::writeLimits.archive)));
        reader.close();
        return false;
    }
    return true;
}

// Reads the entry into the buffer and finds its place in the work folder (target). An entry
// above maxSize is refused before anything is allocated for it.
Reading::Extracted Reading::extract(const hpi::Entry& item, const QString& path, std::uint32_t maxSize)
{
    if (!automatic) {
        currentEntry = path;
        countersChanged = true;
    }
    // Every component of the stored path must be a file name: a "/" inside one is refused
    // like "..", never taken for a separator.
    std::optional<platform::FolderIndex::Target> found;
    if (hpi::isSafeEntryPath(item.path))
        found = targets.resolve(path);
    if (!found) {
        // The files written before are settled before anything of this entry is told, in
        // the order a reading writing them at once would tell it.
        if (!settleAll())
            return Extracted::Stopped;
        refuse(path, Refusal::UnsafeName, item.size);
        return Extracted::Refused;
    }
    target = std::move(*found);
    if (const hpi::Result result = reader.extract(item.path, buffer, maxSize); !result) {
        if (!settleAll())
            return Extracted::Stopped;
        if (result.status == hpi::Status::TooLarge) {
            refuse(path, Refusal::TooLarge, item.size);
            return Extracted::Refused;
        }
        DebugLog(QStringLiteral("cannot extract %1 from %2: %3")
                     .arg(path, archive, QString::fromStdString(result.message())));
        s.failed << archive + QStringLiteral(": ") + path;
        return Extracted::Failed;
    }
    return Extracted::Done;
}

// An entry not read: in the debug log, in the summary, and told to the user.
void Reading::refuse(const QString& path, Refusal why, std::uint32_t size)
{
    const QString name = archive + QStringLiteral(": ") + path;
    QString reason;
    if (why == Refusal::UnsafeName) {
        DebugLog(QStringLiteral("entry name refused: %1 in %2").arg(path, archive));
        s.refused << name;
        reason = QStringLiteral("its name cannot be used as a file name");
    } else {
        DebugLog(QStringLiteral("entry refused: %1 in %2 claims %3 bytes, more than the %4 a definition file may have")
                     .arg(path, archive)
                     .arg(size)
                     .arg(ReadHAPIData::EntrySizeLimit));
        s.tooLarge << name;
        reason = QStringLiteral("it is larger than %1 bytes").arg(ReadHAPIData::EntrySizeLimit);
    }
    failures.add(path, reason, [this, path, reason, from = archive] {
        windows::showCritical(boxParent(),
                              QStringLiteral("The entry ") + path + QStringLiteral(" of ") + from +
                                  QStringLiteral(" was not read: ") + reason + QLatin1Char('.'),
                              QStringLiteral("Archive entry refused"));
    });
}

// Over what the archive or the reading may write, with the files given to the writer
// counted as written.
bool Reading::overWriteLimit(std::size_t bytes) const
{
    return archiveWritten + bytes > ReadHAPIData::writeLimits.archive ||
           s.bytesWritten + bytes > ReadHAPIData::writeLimits.reading;
}

// Gives the target of the latest extract to the writer, within what the archive and the
// reading may write: the plan keeps to both by the sizes the directory claims, and this holds
// them whatever the tagged files come to. size: the entry's, counted once the file is
// written (or at once, with countFailed, even when it is not).
Reading::Written Reading::write(const QString& path, std::string bytes, std::uint32_t size, bool countFailed)
{
    // Files given but not written yet count as written: settled, those that failed do not.
    if (overWriteLimit(bytes.size()) && writer.pending() && !settleAll())
        return Written::Stopped;
    if (overWriteLimit(bytes.size())) {
        DebugLog(QStringLiteral("not written, over the work folder's limit: %1 of %2").arg(path, archive));
        s.overLimit << archive;
        overLimit = true;
        return Written::OverLimit;
    }
    archiveWritten += bytes.size();
    s.bytesWritten += bytes.size();
    WorkFileWriter::Job job;
    job.folder = target.folder->fd;
    job.error = target.folder->error;
    job.name = QFile::encodeName(target.fileName);
    job.path = target.path;
    job.length = bytes.size();
    job.bytes = std::move(bytes);
    job.target = target;
    job.entry = path;
    job.size = size;
    job.countFailed = countFailed;
    job.archive = int(s.archivesRead.size()) - 1;
    job.archiveName = archive;
    // Later names that differ only in case find the file from now on, as if written.
    targets.noteWritten(target, true);
    writer.submit(std::move(job));
    return Written::Yes;
}

// The outcomes of the writes done so far, without waiting for the others.
void Reading::settleDone()
{
    while (!stopped) {
        std::optional<WorkFileWriter::Job> job = writer.next(false);
        if (!job)
            return;
        settle(*job);
    }
}

// Waits for every write given and takes its outcome. False when one ended the reading.
bool Reading::settleAll()
{
    while (!stopped) {
        std::optional<WorkFileWriter::Job> job = writer.next(true);
        if (!job)
            break;
        settle(*job);
    }
    return !stopped;
}

// A write or removal done: the end of the reading looks for the files written.
void Reading::settle(WorkFileWriter::Job& job)
{
    if (job.archiveEnd) {
        endedArchives.front().failures.report(boxParent());
        endedArchives.pop_front();
        return;
    }
    if (job.remove) {
        writtenFiles.push_back({job.target.folder, job.name, QString(), 0, true});
        return;
    }
    if (!job.written) {
        // The archive being read, unless one read before still waits for its files.
        if (endedArchives.empty())
            archiveWritten -= job.length;
        s.bytesWritten -= job.length;
        writeFailed(job);
        return;
    }
    count(job.size);
    writtenFiles.push_back({job.target.folder, job.name, job.entry, job.archive});
}

// An archive read to its end (or left): its failures are told once its files are written,
// without waiting for them, so that the next archive is read meanwhile.
void Reading::endArchive()
{
    if (!writer.pending()) {
        failures.report(boxParent());
        return;
    }
    endedArchives.push_back({std::move(failures), s});
    failures.reset(QString());
    WorkFileWriter::Job job;
    job.archiveEnd = true;
    writer.submit(std::move(job));
}

// A failed write ends the reading: nothing more is written. When it is of an archive read
// before the one being read, the summary goes back to what that archive left, with its
// failed entry.
void Reading::stopWriting(const WorkFileWriter::Job& job)
{
    writer.cancel();
    if (endedArchives.empty())
        return;
    const ReadingSummary now = s;
    s = endedArchives.front().summary;
    s.filesExtracted = now.filesExtracted;
    s.bytesExtracted = now.bytesExtracted;
    s.bytesWritten = now.bytesWritten;
    s.failed << job.archiveName + QStringLiteral(": ") + job.entry;
}

// A write that failed: the entry is not read, or the work folder failed and the reading ends.
void Reading::writeFailed(const WorkFileWriter::Job& job)
{
    const QString& path = job.entry;
    const QString& from = job.archiveName;
    const int error = job.error;
    EntryFailures& into = endedArchives.empty() ? failures : endedArchives.front().failures;
    targets.noteNotWritten(job.target);
    if (job.countFailed)
        count(job.size);
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    DebugLog(QStringLiteral("cannot write %1: %2").arg(job.target.path, reason));
    s.failed << from + QStringLiteral(": ") + path;
    if (vanishedFolder(error)) {
        stopWriting(job);
        stopVanished(path + QStringLiteral(" of ") + from,
                     QStringLiteral(" could not be written, because the folder it goes into is gone (") + reason +
                         QStringLiteral(")."),
                     true);
        return;
    }
    if (const Removed removed = removedWhileWritten(job); removed != Removed::Nothing) {
        stopWriting(job);
        stopVanished(path + QStringLiteral(" of ") + from,
                     (removed == Removed::File
                          ? QStringLiteral(" was removed while it was written (")
                          : QStringLiteral(" could not be written, because the folder it goes into is gone (")) +
                         reason + QStringLiteral(")."),
                     false);
        return;
    }
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case EIO:
        // The work folder itself: every later write would fail the same way.
        stopWriting(job);
        stop(path, from, error);
        return;
    default: break;
    }
    // Where this entry's file goes (a folder of its path missing, a name in the way):
    // the entry is not read; the archive is not damaged for it.
    const QString why = QStringLiteral("it could not be written into the work folder (") + reason + QLatin1Char(')');
    into.add(path, why, [this, path, why, from] {
        windows::showCritical(boxParent(),
                              QStringLiteral("The entry ") + path + QStringLiteral(" of ") + from +
                                  QStringLiteral(" was not read: ") + why + QLatin1Char('.'),
                              QStringLiteral("Archive entry not written"));
    });
}

// The target of the latest extract has no work copy: one written before is removed, after
// the writes given before it.
void Reading::noteRemoved()
{
    if (target.folder->fd < 0)
        return;
    WorkFileWriter::Job job;
    job.remove = true;
    job.folder = target.folder->fd;
    job.name = QFile::encodeName(target.fileName);
    job.path = target.path;
    job.target = target;
    writer.submit(std::move(job));
}

// A write to the work folder failed for a reason of the folder itself: told once, as what it
// is, and the reading ends with the archive.
void Reading::stop(const QString& path, const QString& from, int error)
{
    stopped = true;
    reader.close();
    const QString folder = QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir));
    const QString entry = path + QStringLiteral(" of ") + from;
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
    DebugLog(QStringLiteral("reading stopped: the work folder %1 failed (%2)").arg(folder, reason));
    const QString after = CR + CR + QStringLiteral("The reading was stopped, so no conflicts are listed. ") +
                          (full ? QStringLiteral("Make room on the work folder's disk, then read all data again.")
                                : QStringLiteral("Make the work folder writable, then read all data again."));
    if (full)
        windows::showCritical(boxParent(),
                              QStringLiteral("The work folder ") + folder + QStringLiteral(" has no room left: ") +
                                  entry + QStringLiteral(" could not be written into it (") + reason +
                                  QStringLiteral(").") + after,
                              QStringLiteral("Work folder full"));
    else
        windows::showCritical(boxParent(),
                              QStringLiteral("Varnholt cannot write into its work folder ") + folder +
                                  QStringLiteral(": ") + entry + QStringLiteral(" could not be written (") + reason +
                                  QStringLiteral(").") + after,
                              QStringLiteral("Work folder not writable"));
}

// The work folder held is still there, marked, with every subfolder it had when the reading
// began: whole enough for another reading.
bool Reading::WorkTree::intact() const
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0 || !files::IsMarkedWorkFolderAt(fd))
        return false;
    for (const char* folder : files::WorkSubfolders)
        if (::fstatat(fd, folder, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return false;
    return true;
}

// A write that found no folder to go into, where the work folder had one when the reading
// began: something else removed it.
bool Reading::vanishedFolder(int error) const { return (error == ENOENT || error == ENOTDIR) && !work.intact(); }

// A write that found its file or its folder gone, where that folder was there when the
// reading first wrote into it: something else removed the file in the middle of the write,
// or the folder. Nothing when the entry's folder never was there.
Reading::Removed Reading::removedWhileWritten(const WorkFileWriter::Job& job) const
{
    if ((job.error != ENOENT && job.error != ENOTDIR) || job.folder < 0)
        return Removed::Nothing;
    // A folder removed while open has no name left.
    struct stat st {};
    if (::fstat(job.folder, &st) == 0 && st.st_nlink > 0)
        return Removed::File;
    return Removed::Folder;
}

namespace {

// The names in a folder, as on disk: the folder is listed once, and every file the reading
// wrote into it is looked for there.
class FolderNames {
public:
    // Nothing when the folder at fd cannot be listed.
    explicit FolderNames(int fd)
    {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        DIR* const dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (!dir) {
            if (copy >= 0)
                ::close(copy);
            return;
        }
        ::rewinddir(dir);
        std::vector<std::size_t> ends;
        while (const dirent* entry = ::readdir(dir)) {
            m_bytes.append(entry->d_name);
            ends.push_back(m_bytes.size());
        }
        ::closedir(dir);
        // The views go into the bytes once these stop growing.
        m_names.reserve(ends.size());
        std::size_t begin = 0;
        for (const std::size_t end : ends) {
            m_names.insert(std::string_view(m_bytes).substr(begin, end - begin));
            begin = end;
        }
    }
    FolderNames(const FolderNames&) = delete; // the views go into its own bytes
    FolderNames& operator=(const FolderNames&) = delete;
    bool contains(const QByteArray& name) const
    {
        return m_names.count(std::string_view(name.constData(), std::size_t(name.size()))) > 0;
    }

private:
    std::string m_bytes;
    std::unordered_set<std::string_view> m_names;
};

} // namespace

// Every file the reading wrote is still there; otherwise the reading stops, since the
// conflict check would miss what it held. Each folder written into is listed once.
bool Reading::writtenFilesThere()
{
    std::map<const platform::FolderIndex::Folder*, FolderNames> listed;
    // From the last file back: a file removed later on counts as not written, one written
    // again only as the later write. The first file missing is told.
    std::map<const platform::FolderIndex::Folder*, QSet<QByteArray>> removedLater;
    const WrittenFile* missing = nullptr;
    for (auto file = writtenFiles.crbegin(); file != writtenFiles.crend(); ++file) {
        if (file->removed) {
            removedLater[file->folder].insert(file->name);
            continue;
        }
        if (!removedLater.empty()) {
            const auto removed = removedLater.find(file->folder);
            if (removed != removedLater.end() && removed->second.contains(file->name))
                continue;
        }
        auto names = listed.find(file->folder);
        if (names == listed.end())
            names = listed.try_emplace(file->folder, file->folder->fd).first;
        if (!names->second.contains(file->name))
            missing = &*file;
    }
    if (!missing)
        return true;
    stopVanished(missing->entry + QStringLiteral(" of ") + s.archivesRead.value(missing->archive),
                 QStringLiteral(" was written into it and is gone."), !work.intact());
    return false;
}

// Work files removed during the reading, by another program or a clean-up of temporary
// files: told once, as what it is, and the reading ends.
void Reading::stopVanished(const QString& entry, const QString& what, bool folderGone)
{
    DebugLog(QStringLiteral("reading stopped: files of the work folder %1 were removed (%2)")
                 .arg(QDir::toNativeSeparators(work.root), entry));
    stopRemoved(QStringLiteral(" while Varnholt read the data: ") + entry + what, folderGone);
}

// The box of work files removed; told: what follows the work folder's name.
void Reading::stopRemoved(const QString& told, bool folderGone)
{
    stopped = true;
    reader.close();
    const QString folder = QDir::toNativeSeparators(work.root);
    windows::showCritical(
        boxParent(),
        QStringLiteral("Files were removed from the work folder ") + folder + told + CR + CR +
            QStringLiteral("The reading was stopped, so no conflicts are listed. Make sure nothing else removes files "
                           "from the work folder, then ") +
            (folderGone
                 ? QStringLiteral("exit and start Varnholt again, which makes the work folder anew, and read all "
                                  "data again.")
                 : QStringLiteral("read all data again.")),
        QStringLiteral("Work files removed"));
}

// An archive not read, or not to its end: named in the box at the end of the reading.
void Reading::skip(const QString& why) { s.skipped << platform::shownName(archive) + QStringLiteral(": ") + why; }

// One box for every archive skipped, however many.
void Reading::tellSkipped()
{
    const int n = int(s.skipped.size());
    if (n == 0)
        return;
    QString text = n == 1 ? QStringLiteral("An archive was skipped, so conflicts in it are not listed:")
                          : QStringLiteral("%1 archives were skipped, so conflicts in them are not listed:").arg(n);
    for (int i = 0; i < std::min(n, ReadHAPIData::SkippedNamesShown); ++i)
        text += CR + s.skipped.at(i);
    if (n > ReadHAPIData::SkippedNamesShown)
        text += CR + QStringLiteral("... and %1 more.").arg(n - ReadHAPIData::SkippedNamesShown);
    windows::showWarning(boxParent(), text, QStringLiteral("Archives skipped"));
}

void Reading::count(std::uint32_t size)
{
    ++s.filesExtracted;
    s.bytesExtracted += size;
    countersChanged = !automatic;
}

// The entry and counter labels, written when the window can show them (at a yield or a
// box) rather than at every file: drawing them costs more than many small entries.
void Reading::showCounters()
{
    if (!countersChanged)
        return;
    countersChanged = false;
    w.Label3()->setText(currentEntry);
    if (s.filesExtracted == 0)
        return;
    w.Label6()->setText(QStringLiteral("Extracted %1 files").arg(s.filesExtracted));
    w.Label7()->setText(QStringLiteral("Totalling ") + platform::generalForm(s.bytesExtracted / 1024 / 1024).left(4) +
                        QStringLiteral(" megabytes"));
}

// The box of a damaged entry, shown when the archive is done (or one summary for many).
void Reading::box(const QString& path)
{
    failures.add(path, QStringLiteral("damaged"), [this, path, from = archive] {
        windows::showCritical(boxParent(),
                              QStringLiteral("Error extracting file!") + CR +
                                  QStringLiteral("The file could possibly be corrupted. Try reinstalling the file from "
                                                 "the source. Damn that's helpful isn't it. Anyway, the file (HPI "
                                                 "struct) is ") +
                                  path + QStringLiteral(" and the current HAPI data file is ") + from + CR + CR +
                                  QStringLiteral("Have a nice day."),
                              QStringLiteral("HAPI_DECOMPRESSION ERROR"));
    });
}

void Reading::precacheOffer()
{
    if (!settings::readText(settings::Precache).isEmpty())
        return;
    if (!windows::askYesNo(boxParent(),
                           QStringLiteral("Would you like to precache all the existing build menu pictures? This will "
                                          "require about 5-10mb of hard disk space, but will make menu picture viewing "
                                          "instant. You will only need to do this once."),
                           QStringLiteral("Precache?"))) {
        settings::writeText(settings::Precache, QStringLiteral("No"));
        return;
    }

    const QString folder = PrecacheFolder();
    QDir().mkdir(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
        // The answer stays unstored, so the offer comes again once the folder can be made.
        DebugLog(QStringLiteral("cannot make the precache folder ") + folder);
        windows::showWarning(boxParent(),
                             QStringLiteral("The precache folder ") + folder +
                                 QStringLiteral(" could not be made, so no pictures were precached. You will be asked "
                                                "again next time."),
                             QStringLiteral("Precache?"));
        return;
    }

    const QString anims =
        platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), QStringLiteral("anims"));
    const QStringList gafs = platform::listFolder(anims, QStringLiteral("*.gaf"));
    w.Label4()->setText(QStringLiteral("Please"));
    w.Label5()->setText(QStringLiteral("wait"));
    int done = 0;
    // What one picture and the whole precache may write is bounded, whatever the GAF files claim.
    pictures::PictureBudget budget;
    budget.left = pictures::PrecacheBytesMax - pictures::PictureFolderBytes(folder);
    for (const QString& name : gafs) {
        pictures::classGAF gaf;
        gaf.Load(anims + QLatin1Char('/') + name);
        pictures::ExportPictures(gaf, folder + QLatin1Char('/'), QStringLiteral("*.*"), &budget);
        ++done;
        setBar(w.statusmeter1(), done * 100.0 / gafs.size());
        setBar(w.statusmeter2(), done * 100.0 / gafs.size());
        yieldNow();
    }
    if (MiniMe::isLoaded())
        MiniMe::unload();
    settings::writeText(settings::Precache, QStringLiteral("Yes"));
    copyPrecache(folder);
}

void Reading::copyPrecache(const QString& folder)
{
    const QString work = platform::withoutTrailingSeparator(gamedata::TempDir);
    if (!pictures::PrecacheCopyFits(folder, work))
        return;
    // Names are looked up in the work folder's index, which follows the copies made here:
    // the folder changes with every copy, so looking into it afresh would list it each time.
    for (const QString& name : platform::listFolder(folder, QStringLiteral("*.bmp"))) {
        const std::optional<platform::FolderIndex::Target> target =
            platform::isSafeName(name) ? targets.resolve(QStringLiteral("bmpics/") + name) : std::nullopt;
        const bool copied = target && copyPicture(folder + QLatin1Char('/') + name, target->path);
        if (target)
            targets.noteWritten(*target, copied);
        if (!copied)
            DebugLog(QStringLiteral("cannot copy the precached picture ") + name);
    }
}

} // namespace

// ---- the window -----------------------------------------------------------------------------------

ReadHAPIData::ReadHAPIData()
{
    setObjectName(QStringLiteral("ReadHAPIData"));
    setWindowTitle(QStringLiteral("Reading all HAPI data"));
    buildControls(
        this,
        {
            {"Label1", ControlKind::Label, nullptr, QStringLiteral("Press begin"), 540, 240, 4725, 885},
            {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("Progress-O-Meter"), 480, 1200, 4935, 3375},
            {"Frame2", ControlKind::Frame, "Frame1", QStringLiteral("Current file"), 120, 240, 4695, 615},
            {"Label2", ControlKind::Label, "Frame2", {}, 120, 270, 4455, 255},
            {"Frame4", ControlKind::Frame, "Frame1", QStringLiteral("Current HAPI Directory"), 120, 960, 4695, 615},
            {"Label3", ControlKind::Label, "Frame4", {}, 120, 270, 4455, 255},
            {"Label6", ControlKind::Label, "Frame1", QStringLiteral("Extracted 0 files"), 120, 1680, 4695, 255},
            {"Label7", ControlKind::Label, "Frame1", QStringLiteral("Totalling 0 megabytes"), 120, 1920, 4695, 255},
            {"Frame3", ControlKind::Frame, "Frame1", QStringLiteral("Progress indicator"), 120, 2280, 4695, 975},
            {"Label4", ControlKind::Label, "Frame3", QStringLiteral("3rd Party"), 0, 240, 855, 255},
            {"statusmeter1", ControlKind::Bar, "Frame3", {}, 960, 240, 3615, 255},
            {"Label5", ControlKind::Label, "Frame3", QStringLiteral("Official"), 0, 600, 855, 255},
            {"statusmeter2", ControlKind::Bar, "Frame3", {}, 960, 600, 3615, 255},
            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Begin"), 2400, 4680, 1215, 495},
        });
    m_Label1 = control<QLabel>(this, "Label1");
    m_Label2 = control<QLabel>(this, "Label2");
    m_Label3 = control<QLabel>(this, "Label3");
    m_Label4 = control<QLabel>(this, "Label4");
    m_Label5 = control<QLabel>(this, "Label5");
    m_Label6 = control<QLabel>(this, "Label6");
    m_Label7 = control<QLabel>(this, "Label7");
    m_statusmeter1 = control<ProgressBar>(this, "statusmeter1");
    m_statusmeter2 = control<ProgressBar>(this, "statusmeter2");
    m_Command1 = control<QPushButton>(this, "Command1");
    m_Command1->setDefault(true);
    connect(m_Command1, &QPushButton::clicked, this, &ReadHAPIData::Command1_Click);
    setFixedSize(twips(5895), twips(5640));
    ArchivesDone = 1;
}

bool ReadHAPIData::isReading() { return s_reading; }

void ReadHAPIData::ReadALLData()
{
    if (s_reading) {
        DebugLog(QStringLiteral("ReadALLData: a reading is already running"));
        return;
    }
    ReadingGuard guard(this);
    BusyCursorOn();
    bool completed = false;
    {
        Reading reading(*this, m_summary);
        completed = reading.run();
    }
    if (!completed) {
        // Nothing counts as read: the window goes back to Begin, for a reading once the work
        // folder is mended, and the step it belongs to stays where it was.
        m_Label1->setText(QStringLiteral("Press begin"));
        m_Command1->setText(QStringLiteral("Begin"));
        m_Command1->setDefault(true);
        m_beginning = false;
        hide();
        BusyCursorOff();
        return;
    }
    const auto yieldNow = [] {
        QCoreApplication::processEvents(gamedata::Automatic == 1 ? QEventLoop::ExcludeUserInputEvents
                                                                 : QEventLoop::AllEvents);
    };
    yieldNow();
    m_Label1->setText(QStringLiteral("Complete!"));
    m_Command1->setText(QStringLiteral("Proceed"));
    yieldNow();
    if (isVisible())
        repaint();
    yieldNow();
    BusyCursorOff();
}

void ReadHAPIData::Command1_Click()
{
    const QString caption = m_Command1->text();
    // A second Begin waiting behind the first starts nothing.
    if (caption == QLatin1String("Begin") && m_beginning)
        return;
    if (caption == QLatin1String("Begin"))
        m_beginning = true;
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    QCoreApplication::processEvents();

    if (caption == QLatin1String("Begin")) {
        m_Command1->setDefault(false);
        m_Command1->setAutoDefault(false);
        m_Command1->setText(QStringLiteral("Abort"));
        m_Label1->setText(QStringLiteral("Please wait!"));
        ReadALLData();
    } else if (caption == QLatin1String("Abort")) {
        if (windows::askYesNo(this, QStringLiteral("Are you sure?"), QStringLiteral("Really abort?")))
            platform::terminator().endNow(0);
    } else if (caption == QLatin1String("Proceed")) {
        hide();
    }
}

void ReadHAPIData::reject()
{
    if (s_reading)
        return;
    QDialog::reject();
}

void ReadHAPIData::closeEvent(QCloseEvent* event)
{
    if (s_reading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QString PrecacheFolder() { return files::resolveExistingPath(gamedata::ProgramDir + QStringLiteral("/precache")); }

} // namespace archive
