#include "archive/ReadHAPIData.h"

#include "archive/EntryFailures.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "pictures/Bmp.h"
#include "pictures/BuildPictures.h"
#include "pictures/Gaf.h"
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
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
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
    enum class Extracted { Done, Failed, Refused };
    // Stopped: the work folder itself failed (full, or not writable); the reading ends.
    enum class Written { Yes, Failed, OverLimit, Stopped };
    enum class Refusal { UnsafeName, TooLarge };
    enum class Pass { AddOns, Own };

    void yieldNow()
    {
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
            yieldNow();
        reader.close();
        yieldNow();
    }

    bool readArchive(const QString& name);
    bool plan();
    bool entry(const hpi::Entry& item, const QString& path, const Wanted& wanted);
    Extracted extract(const hpi::Entry& item, const QString& path, std::uint32_t maxSize);
    void refuse(const QString& path, Refusal why, std::uint32_t size);
    Written write(const QString& path, std::string_view bytes);
    void stop(const QString& path, int error);
    bool vanishedFolder(int error) const;
    enum class Removed { Nothing, File, Folder };
    Removed removedWhileWritten(int error) const;
    void noteWritten(const QString& path);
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
    EntryFailures failures;               // of the archive being read, told when it is done
    QString archive;                      // the archive being read, as its tags name it
    std::string archiveTag;               // the same as written into the tags
    hpi::Reader reader;                   // the archive being read
    std::vector<QString> paths;           // its entries' paths, decoded
    std::vector<Wanted> wanted;           // and the tests that take them
    std::uint64_t archiveWritten = 0;     // what it wrote into the work folder so far
    bool overLimit = false;               // it reached its write limit: the walk leaves it
    std::vector<std::uint8_t> buffer;     // the entry being extracted
    platform::FolderIndex::Target target; // where it goes
    QByteArray targetName;                // its name on disk, once written
    bool present[3] = {};
    bool known[3] = {};
    int ownCount = 0;
    bool allKnown = false;
    int entriesDone = 0;
    bool stopped = false; // a write to the work folder failed: nothing more is read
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

    // Pass 0: the add-on archives in list order; the game's own ones are only noted.
    pass = Pass::AddOns;
    w.ArchivesDone = 0;
    const int listCount = int(names.size());
    for (int i = 0; i < listCount; ++i) {
        yieldNow();
        const QString name = names.at(i);
        const QString low = platform::lower1252(name);
        int own = -1;
        for (int k = 0; k < 3; ++k)
            if (low == QLatin1String(ReadHAPIData::OwnArchives[k]))
                own = k;
        if (own >= 0) {
            present[own] = true;
            yieldNow();
            continue;
        }
        if (!automatic)
            w.Label2()->setText(name);
        if (!readArchive(name)) {
            if (stopped)
                return false;
            yieldNow();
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
        yieldNow();
        QString name;
        for (int k = 0; k < 3 && name.isEmpty(); ++k) {
            if (present[k]) {
                present[k] = false;
                name = QLatin1String(ReadHAPIData::OwnArchives[k]);
            }
        }
        if (!automatic)
            w.Label2()->setText(name);
        if (!readArchive(name)) {
            if (stopped)
                return false;
            yieldNow();
            continue;
        }
        w.ArchivesDone = std::int16_t(n);
        if (w.statusmeter1()->value() != 100)
            w.statusmeter1()->setValue(100);
        if (!allKnown)
            setBar(w.statusmeter2(), w.ArchivesDone * 100.0 / ownCount);
        archiveDone();
    }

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
                                        : QStringLiteral("its name cannot be used as a file name"));
        return true;
    }
    if (const hpi::Result result = reader.open(QFile::encodeName(*path).toStdString()); !result) {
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
        if (!automatic)
            entryYield();
    }
    showCounters();
    // A stopped reading tells only why it stopped.
    if (!stopped)
        failures.report(boxParent());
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
        if (result == Extracted::Failed) {
            count(item.size);
            box(path);
        } else if (result == Extracted::Done) {
            const Written written = write(path, {reinterpret_cast<const char*>(buffer.data()), buffer.size()});
            if (written == Written::Stopped)
                return false;
            if (written != Written::OverLimit)
                count(item.size);
        }
    }

    if (!overLimit && wanted.buildMenu) {
        entryYield();
        const Extracted result = extract(item, path, ReadHAPIData::EntrySizeLimit);
        if (result == Extracted::Failed) {
            box(path);
        } else if (result == Extracted::Done) {
            const std::optional<std::string> tagged =
                files::TaggedDownloadBytes({reinterpret_cast<const char*>(buffer.data()), buffer.size()}, archiveTag);
            if (!tagged) {
                // Given up: no work copy, and the rest of the archive is left unread.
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
            const Written written = write(path, *tagged);
            if (written == Written::Stopped)
                return false;
            if (written == Written::Yes)
                count(item.size);
        }
    }

    if (!overLimit && (wanted.unit || wanted.weapon)) {
        const Extracted result = extract(item, path, ReadHAPIData::EntrySizeLimit);
        if (result == Extracted::Failed) {
            box(path);
        } else if (result == Extracted::Done) {
            const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
            if (wanted.unit) {
                const Written written = write(path, files::TaggedUnitBytes(bytes, archiveTag));
                if (written == Written::Stopped)
                    return false;
                if (written == Written::Yes)
                    count(item.size);
                entryYield();
            } else if (const std::optional<std::string> tagged = files::TaggedWeaponBytes(bytes, archiveTag)) {
                const Written written = write(path, *tagged);
                if (written == Written::Stopped)
                    return false;
                if (written == Written::Yes)
                    count(item.size);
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
        refuse(path, Refusal::UnsafeName, item.size);
        return Extracted::Refused;
    }
    target = std::move(*found);
    if (const hpi::Result result = reader.extract(item.path, buffer, maxSize); !result) {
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

// Writes the target of the latest extract, within what the archive and the reading may
// write: the plan keeps to both by the sizes the directory claims, and this holds them
// whatever the tagged files come to.
Reading::Written Reading::write(const QString& path, std::string_view bytes)
{
    if (archiveWritten + bytes.size() > ReadHAPIData::writeLimits.archive ||
        s.bytesWritten + bytes.size() > ReadHAPIData::writeLimits.reading) {
        DebugLog(QStringLiteral("not written, over the work folder's limit: %1 of %2").arg(path, archive));
        s.overLimit << archive;
        overLimit = true;
        return Written::OverLimit;
    }
    const int folder = target.folder->fd;
    targetName = QFile::encodeName(target.fileName);
    const bool written = folder >= 0 && files::WriteNewWorkFile(folder, targetName, target.path, bytes);
    const int error = folder >= 0 ? errno : target.folder->error;
    targets.noteWritten(target, written);
    if (!written) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        DebugLog(QStringLiteral("cannot write %1: %2").arg(target.path, reason));
        s.failed << archive + QStringLiteral(": ") + path;
        if (vanishedFolder(error)) {
            stopVanished(path + QStringLiteral(" of ") + archive,
                         QStringLiteral(" could not be written, because the folder it goes into is gone (") + reason +
                             QStringLiteral(")."),
                         true);
            return Written::Stopped;
        }
        if (const Removed removed = removedWhileWritten(error); removed != Removed::Nothing) {
            stopVanished(path + QStringLiteral(" of ") + archive,
                         (removed == Removed::File
                              ? QStringLiteral(" was removed while it was written (")
                              : QStringLiteral(" could not be written, because the folder it goes into is gone (")) +
                             reason + QStringLiteral(")."),
                         false);
            return Written::Stopped;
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
            stop(path, error);
            return Written::Stopped;
        default: break;
        }
        // Where this entry's file goes (a folder of its path missing, a name in the way):
        // the entry is not read; the archive is not damaged for it.
        const QString why =
            QStringLiteral("it could not be written into the work folder (") + reason + QLatin1Char(')');
        failures.add(path, why, [this, path, why, from = archive] {
            windows::showCritical(boxParent(),
                                  QStringLiteral("The entry ") + path + QStringLiteral(" of ") + from +
                                      QStringLiteral(" was not read: ") + why + QLatin1Char('.'),
                                  QStringLiteral("Archive entry not written"));
        });
        return Written::Failed;
    }
    archiveWritten += bytes.size();
    s.bytesWritten += bytes.size();
    noteWritten(path);
    return Written::Yes;
}

// The target of the latest extract written: the end of the reading looks for it.
void Reading::noteWritten(const QString& path)
{
    writtenFiles.push_back({target.folder, targetName, path, int(s.archivesRead.size()) - 1});
}

// The target of the latest extract has no work copy: one written before is removed.
void Reading::noteRemoved()
{
    if (target.folder->fd < 0)
        return;
    const QByteArray name = QFile::encodeName(target.fileName);
    files::RemoveWorkFileAt(target.folder->fd, name, target.path);
    writtenFiles.push_back({target.folder, name, QString(), 0, true});
}

// A write to the work folder failed for a reason of the folder itself: told once, as what it
// is, and the reading ends with the archive.
void Reading::stop(const QString& path, int error)
{
    stopped = true;
    reader.close();
    const QString folder = QDir::toNativeSeparators(platform::withoutTrailingSeparator(gamedata::TempDir));
    const QString entry = path + QStringLiteral(" of ") + archive;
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
Reading::Removed Reading::removedWhileWritten(int error) const
{
    if ((error != ENOENT && error != ENOTDIR) || target.folder->fd < 0)
        return Removed::Nothing;
    // A folder removed while open has no name left.
    struct stat st {};
    if (::fstat(target.folder->fd, &st) == 0 && st.st_nlink > 0)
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
void Reading::skip(const QString& why) { s.skipped << archive + QStringLiteral(": ") + why; }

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
