// One reading (Reading.h): the walk over the archives, the entry tests, the extraction and
// the hand-over of each work file to the writer, and the end of a reading (the skipped
// archives). What stops a reading is in ReadingStops.cpp, its offer to precache the build
// pictures in ReadingPrecache.cpp. It calls the archive library, the work folder's services
// and tagged files, the writer, the boxes and the main window's archive list.

#include "archive/read/Reading.h"

#include "files/TaggedFiles.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <optional>
#include <string_view>

namespace archive::read {

using namespace windows;

namespace {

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

} // namespace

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
        if (const Outcome read = readShown(name); read != Outcome::Read) {
            if (read == Outcome::Stopped)
                return false;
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
        if (const Outcome read = readShown(name); read != Outcome::Read) {
            if (read == Outcome::Stopped)
                return false;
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

Reading::Outcome Reading::readShown(const QString& name)
{
    if (!automatic)
        w.Label2()->setText(platform::shownName(name));
    if (readArchive(name))
        return Outcome::Read;
    if (stopped)
        return Outcome::Stopped;
    archiveYield();
    return Outcome::Left;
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

} // namespace archive::read
