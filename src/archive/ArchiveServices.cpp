/*
 * Extracts, packs and views archives of the hpi kind, and reports each outcome through an
 * ArchiveResult and, when asked, through message boxes. Extraction is a fixed chain of steps on
 * one Extraction object: check that the file opens, open the reader, check disk room, make the
 * folders and list the files through one FolderIndex of the destination, write each file, then sum
 * up refused names and failures. Packing walks the source folder in case-insensitive order into an
 * hpi::Writer and writes a staged file beside the target. It then reads that file back and
 * compares it with a listing of the folder taken before packing; only a matching file may be
 * committed over the target. Viewing streams one entry into the work folder and opens it there, or
 * hands the whole archive to an external viewer.
 */
#include "archive/ArchiveServices.h"

#include "archive/ArchiveEdit.h"

#include "archive/EntryFailures.h"
#include "archive/HpiUtil.h"
#include "archive/edit/EditFiles.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ProgressWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

using edit::CR;
using edit::libraryText;

// Refused names listed in one box at most; the rest are counted.
constexpr int RefusedShown = 20;

// Gives an archive path with "/" separators for the debug log of makeFolder; for example
// "units\armcom.fbi" becomes "units/armcom.fbi".
QString diskForm(const QString& entryPath)
{
    QString path = entryPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// The byte form of a path that the POSIX calls and the hpi library take; native is the same bytes
// as a std::string.
QByteArray nativeBytes(const QString& path) { return platform::nativePath(path); }
std::string native(const QString& path) { return nativeBytes(path).toStdString(); }

// Keeps the earliest error: once errorString is set, later calls leave it alone, so the message
// names the first thing that went wrong.
void setFirstError(ArchiveResult& result, const QString& error)
{
    if (result.errorString.isEmpty())
        result.errorString = error;
}

// The disk path of an archive entry under folder, found without regard to case; nothing
// when the name is unsafe or would lead outside folder.
std::optional<QString> entryDiskPath(const QString& folder, const QString& entryPath)
{
    return platform::resolveInside(platform::withoutTrailingSeparator(folder), entryPath);
}

void reportRefused(const QString& archivePath, const QString& folder, const QStringList& refused)
{
    // Shows no box when nothing was refused.
    if (refused.isEmpty())
        return;
    QString text = QStringLiteral("The archive ") + archivePath +
                   QStringLiteral(" holds entries whose names cannot be used as file names inside ") + folder +
                   QStringLiteral(". They were not extracted:");
    // Lists at most RefusedShown names. With 23 refused, the first 20 are listed, followed by "...
    // and 3 more".
    for (int i = 0; i < refused.size() && i < RefusedShown; ++i)
        text += CR + refused.at(i);
    if (refused.size() > RefusedShown)
        text +=
            CR + QStringLiteral("... and ") + QString::number(refused.size() - RefusedShown) + QStringLiteral(" more");
    windows::showCritical(nullptr, text, QStringLiteral("Unsafe archive entries"));
}

// "Error on HPIAddFile" for each file a pack could not take, or one summary for many.
void reportAddFailures(const QString& archivePath, const QStringList& failed)
{
    // Each failed path gets its own closure that shows its box; EntryFailures::report then chooses
    // between those boxes and a summary.
    EntryFailures failures(archivePath);
    for (const QString& diskPath : failed)
        failures.add(diskPath, QStringLiteral("cannot be added"),
                     [diskPath] { windows::showMessage(nullptr, QStringLiteral("Error on HPIAddFile ") + diskPath); });
    failures.report();
}

// A stored entry path whose every "\"-separated component can be a file name: a "/"
// inside a component is refused like ".." or a drive, never taken as a separator.
bool isSafeStoredPath(const QString& entryPath)
{
    // Both checks must pass: the library's check on the Windows-1252 bytes and the platform's
    // check on the text. A name refused by either one is not extracted.
    return hpi::isSafeEntryPath(platform::encode1252(entryPath)) && platform::isSafeRelativePath(entryPath);
}

bool progressVisible()
{
    // isLoaded is asked first, so instance() is called only when a progress meter exists.
    return windows::ProgressOMeter::isLoaded() && windows::ProgressOMeter::instance()->isVisible();
}

// ---- what PackFolder compares ------------------------------------------------------------------

struct Expected {
    // Whether the entry is a folder. Folders are compared by kind only, never by size.
    bool folder = false;
    // Size in bytes of a file entry. It stays 0 for folders.
    std::int64_t size = 0;
    bool clash = false; // two names differing only in case, or something that is no file
};
using Listing = std::map<std::string, Expected>; // by the folded entry path

// The map key: the Windows-1252 bytes with case folded, so "Units\A.fbi" and "units\a.fbi" give
// the same key.
std::string key(const QString& entryPath) { return hpi::foldCase(platform::encode1252(entryPath)); }

// Lists folder recursively into out, using the same filters as walkFolder (hidden and system
// entries included), with "\"-joined entry paths. A second name that folds to an existing key is a
// clash, unless both are folders: two folders that differ only in case merge into one archive
// folder. Links are never descended.
void listFolder(const QString& folder, const QString& prefix, Listing& out)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        const QString entry = prefix.isEmpty() ? info.fileName() : prefix + QLatin1Char('\\') + info.fileName();
        const bool isFolder = info.isDir() && !info.isSymLink();
        auto [it, added] = out.try_emplace(key(entry));
        Expected& e = it->second;
        // e.folder here still holds the earlier entry's kind, so two folders meet without a clash,
        // while a file meeting anything is a clash.
        if (!added && !(isFolder && e.folder))
            e.clash = true;
        e.folder = isFolder;
        // A link (even one to a folder), a device or a pipe is marked as a clash, because addTree
        // adds none of them as a file.
        if (!isFolder && (!info.isFile() || info.isSymLink()))
            e.clash = true;
        // Only real folders are walked. A file's size is taken from the disk now, before packing
        // starts.
        if (isFolder)
            listFolder(info.filePath(), entry, out);
        else
            e.size = info.size();
    }
}

// Empty when the archive holds exactly the expected entries with their sizes; else what
// differs first.
QString compareWithFolder(const QString& archive, const Listing& expected, hpi::Status& status)
{
    // Opening failure sets status and returns the library's reason. Otherwise the archive's
    // entries go into a Listing keyed the same way as expected, so the two listings can be matched
    // key by key.
    hpi::Reader reader;
    if (const hpi::Result opened = reader.open(native(archive)); !opened) {
        status = opened.status;
        return QStringLiteral("it cannot be read back (") + libraryText(opened) + QLatin1Char(')');
    }
    Listing found;
    for (const hpi::Entry& entry : reader.entries()) {
        // Archive folders get size 0; files get the size the library reports.
        Expected& e = found[hpi::foldCase(entry.path)];
        e.folder = entry.isFolder;
        e.size = entry.isFolder ? 0 : std::int64_t(entry.size);
    }

    // Keys are visited in std::map order, so the reported difference is the first one in that
    // order.
    for (const auto& [k, want] : expected) {
        const QString shown = platform::decode1252(k);
        // A clash fails the check even when the archive holds an entry of that name, because
        // addTree added at most one of the clashing names, or none.
        if (want.clash)
            return QStringLiteral("cannot pack ") + shown;
        const auto it = found.find(k);
        if (it == found.end())
            return QStringLiteral("missing ") + shown;
        // A folder on one side and a file on the other also counts as a wrong size.
        if (it->second.folder != want.folder || (!want.folder && it->second.size != want.size))
            return QStringLiteral("wrong size of ") + shown;
    }
    // The second pass catches entries the archive holds that the folder listing did not have.
    for (const auto& [k, got] : found)
        if (!expected.count(k))
            return QStringLiteral("unexpected ") + platform::decode1252(k);
    return {};
}

// Walks folder as packing adds it, entry paths under prefix, names sorted without regard
// to case: a subfolder whose name can be stored goes to onFolder and is walked in turn;
// anything else goes to onFile, which says whether it was added. Returns the disk paths
// that were not.
using FolderStep = std::function<void(const QString& entryPath)>;
using FileStep =
    std::function<bool(const QString& diskPath, const QString& entryPath, const QFileInfo& info, bool safe)>;
QStringList walkFolder(const QString& folder, const QString& prefix, const FolderStep& onFolder, const FileStep& onFile)
{
    QStringList failed;
    // An empty folder lists the current directory, while its disk paths stay bare names.
    QStringList names =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The case-insensitive order is the order in which entries are added, and so it decides which
    // of two same-folded names comes first.
    platform::sortNoCase(names);
    for (const QString& name : names) {
        // Disk paths join with "/", entry paths with "\". For example, "units/arm.fbi" on disk
        // becomes "units\arm.fbi" in the archive.
        const QString diskPath = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        const QString entryPath = prefix.isEmpty() ? name : prefix + QLatin1Char('\\') + name;
        const QFileInfo info(diskPath);
        // A name that cannot stand in an archive (a "\" is a separator there, and names are
        // Windows-1252) is not added.
        const bool safe = platform::isSafeName(name) && platform::decode1252(platform::encode1252(name)) == name;
        // An unsafe folder, or a link to a folder, is not walked but goes to onFile. It then
        // counts as one failure, and its contents are not listed.
        if (safe && info.isDir() && !info.isSymLink()) {
            onFolder(entryPath);
            // Failures from subfolders are appended to this folder's own.
            failed << walkFolder(diskPath, entryPath, onFolder, onFile);
            continue;
        }
        if (!onFile(diskPath, entryPath, info, safe))
            failed << diskPath;
    }
    return failed;
}

// Adds folder's subfolders and files to the writer, entry paths under prefix; returns the
// disk paths that could not be added.
QStringList addTree(hpi::Writer& writer, const QString& folder, const QString& prefix, ArchiveResult& result,
                    std::set<std::string>& added)
{
    // Each storable subfolder becomes a folder entry before its contents are walked.
    const FolderStep onFolder = [&](const QString& entryPath) { writer.addFolder(platform::encode1252(entryPath)); };
    const FileStep onFile = [&](const QString& diskPath, const QString& entryPath, const QFileInfo& info, bool safe) {
        const std::string entry = platform::encode1252(entryPath);
        // The outcome starts as the refusal of an unsafe name. The branches below replace it only
        // when safe is true.
        hpi::Result outcome{hpi::Status::BadName, {}, entry, "name cannot be stored"};
        // Two files whose names differ only in case would be one entry of the archive.
        if (safe && !added.insert(hpi::foldCase(entry)).second) {
            outcome = {hpi::Status::BadName, {}, entry, "another file has the same name"};
        } else if (safe && info.isFile() && !info.isSymLink()) {
            outcome = writer.addFile(entry, native(diskPath));
        } else if (safe) {
            outcome = {hpi::Status::IoError, {}, entry, "not a regular file"};
        }
        // result.status keeps the first failing status; later failures only add their paths.
        if (!outcome && result.status == hpi::Status::Ok)
            result.status = outcome.status;
        return bool(outcome);
    };
    return walkFolder(folder, prefix, onFolder, onFile);
}

// The mode the new archive gets: the old one's, made writable as packing always did; where
// there was none, that of any new file.
mode_t archiveMode(const QString& target)
{
    // umask can be read only by setting it, so it is set to 0 and restored at once. With umask
    // 022, a new archive gets 0644.
    mode_t mode = ::umask(0);
    ::umask(mode);
    mode = 0666 & ~mode;
    struct stat st {};
    // For an existing regular file, its permission bits (special bits included) are kept and owner
    // write is added; for example, 0444 becomes 0644.
    if (::stat(nativeBytes(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = (st.st_mode & 07777) | S_IWUSR;
    return mode;
}

// The archive a name stands for: the existing file whatever its case; a link stands for
// the file it points to.
QString archiveTarget(const QString& archivePath)
{
    // Finds the existing file whatever its case. A link is replaced by its canonical path, so the
    // packed file is committed where the link leads. If the link dangles, the canonical path is
    // empty and the link's own path is kept.
    QString target = files::resolveExistingPath(archivePath);
    if (QFileInfo(target).isSymLink()) {
        const QString real = QFileInfo(target).canonicalFilePath();
        if (!real.isEmpty())
            target = real;
    }
    return target;
}

// NotCreated: no staged file was made. PackFailed: writer.pack failed and the staged file was
// discarded. Packed: pack succeeded, whether or not the check passed; result.packed is set only
// when it did.
enum class PackStage { NotCreated, PackFailed, Packed };

// Packs the folder into a new file beside target and checks it; result.packed is that
// file when everything went well.
PackStage packAside(const QString& sourceFolder, const QString& archivePath, const QString& target, std::int32_t method,
                    Reporting reporting, ArchiveResult& result)
{
    // The source is resolved whatever its case. A staged file is made only when the source is a
    // folder; otherwise createError stays empty, and the message names the missing folder instead.
    const QString source = platform::withoutTrailingSeparator(files::resolveExistingPath(sourceFolder));
    windows::DebugLog(QStringLiteral("about to create ") + archivePath);
    const QFileInfo sourceInfo(source);
    QString createError;
    const std::optional<QString> temp =
        sourceInfo.isDir() ? platform::stageEmpty(target, &createError) : std::optional<QString>();
    if (!temp) {
        setFirstError(result, sourceInfo.isDir()
                                  ? QStringLiteral("cannot create ") + archivePath + QStringLiteral(": ") + createError
                                  : QStringLiteral("the folder ") + sourceFolder + QStringLiteral(" does not exist"));
        result.status = hpi::Status::IoError;
        if (reporting == Reporting::Boxes)
            windows::showMessage(nullptr,
                                 QStringLiteral("Error creating output HPI file (") + archivePath +
                                     QStringLiteral(") - Possibly insufficient disk space or corrupt file. Aborting."));
        return PackStage::NotCreated;
    }
    // opened tells callers that an output file was made, even if packing later fails.
    result.opened = true;

    windows::UpdateProgressMeter(100, 100, 10);
    // What the archive must hold afterwards, taken before packing.
    Listing expected;
    // The listing is taken before the writer reads any file, so a file that changes during packing
    // shows up as a difference. filesListed counts files only, not folders.
    listFolder(source, QString(), expected);
    for (const auto& [k, e] : expected)
        if (!e.folder)
            ++result.filesListed;
    windows::DebugLog(QStringLiteral("branching to halvo packthemfiles"));
    hpi::Writer writer;
    std::set<std::string> added;
    // Packing goes on with the files that could be added. The first failed disk path becomes
    // errorString, which later causes the staged file to be discarded.
    result.failed = addTree(writer, source, QString(), result, added);
    if (reporting == Reporting::Boxes)
        reportAddFailures(archivePath, result.failed);
    windows::UpdateProgressMeter(100, 100, 20);
    if (!result.failed.isEmpty())
        setFirstError(result, QStringLiteral("cannot add ") + result.failed.first());

    // method is handed to the library as its compression method.
    const hpi::Result packed = writer.pack(native(*temp), static_cast<hpi::Method>(method));
    if (!packed) {
        if (result.status == hpi::Status::Ok)
            result.status = packed.status;
        setFirstError(result,
                      QStringLiteral("cannot pack ") + archivePath + QStringLiteral(": ") + libraryText(packed));
        if (reporting == Reporting::Boxes)
            windows::showMessage(
                nullptr, QStringLiteral("Error packing archive (BAD!!) - Could be caused by insufficient disk space or "
                                        "corrupt file etc. Aborting."));
        platform::discardStaged(*temp);
        return PackStage::PackFailed;
    }
    hpi::Status verified = hpi::Status::Ok;
    archive::probeEditStep(archive::EditStep::Verify, *temp);
    const QString difference = compareWithFolder(*temp, expected, verified);
    if (!difference.isEmpty()) {
        // If the archive opened but differs, verified stays Ok. result.status can then remain Ok
        // while errorString carries the difference, with unverified set.
        result.unverified = true;
        if (result.status == hpi::Status::Ok)
            result.status = verified;
        setFirstError(result, QStringLiteral("the packed archive does not match ") + sourceFolder +
                                  QStringLiteral(": ") + difference);
    } else if (::chmod(nativeBytes(*temp).constData(), archiveMode(target)) != 0) {
        setFirstError(result, QStringLiteral("cannot set the mode of ") + *temp);
    }
    // Any recorded error (add failures, a mismatch or the mode) discards the staged file. The
    // stage is still Packed, but result.packed stays empty.
    if (result.hasError()) {
        platform::discardStaged(*temp);
        return PackStage::Packed;
    }
    result.packed = *temp;
    return PackStage::Packed;
}

} // namespace

// ---- extraction ------------------------------------------------------------------------------------

namespace {

// The room the files of an open archive take once extracted, in bytes.
std::uint64_t extractedSize(const hpi::Reader& archive)
{
    // Sums the file sizes the archive claims; folders add nothing.
    std::uint64_t bytes = 0;
    for (const hpi::Entry& item : archive.entries())
        bytes += item.isFolder ? 0 : item.size;
    return bytes;
}

// True when the disk of folder has room for bytes more (or its free space is unknown);
// otherwise false with the reason in plain words.
bool hasRoomFor(const QString& folder, std::uint64_t bytes, QString* reason)
{
    const std::int64_t free = platform::system().freeBytes(folder);
    // A negative free count means unknown and is taken as room. Needing 3145728 bytes with 1048576
    // free gives "it needs 3.0 MB on the disk of …, which has 1.0 MB free".
    if (free < 0 || bytes <= std::uint64_t(free))
        return true;
    auto megabytes = [](double n) { return QString::number(n / 1024 / 1024, 'f', 1); };
    if (reason)
        *reason = QStringLiteral("it needs ") + megabytes(double(bytes)) + QStringLiteral(" MB on the disk of ") +
                  folder + QStringLiteral(", which has ") + megabytes(double(free)) + QStringLiteral(" MB free");
    return false;
}

// One extraction, step by step: the archive file is there and opens, the disk has room,
// the folders are made and the files listed through one index of the destination, each
// file is written, and the result is summed up and reported.
class Extraction {
public:
    // The caller's strings are held by reference for messages, so an Extraction must not outlive
    // them. m_archive and m_dest are the case-resolved paths actually used for file access. The
    // steps must run in the declared order, because m_index exists only after
    // makeFoldersAndListFiles.
    Extraction(const QString& archivePath, const QString& destination, Reporting reporting)
        : m_archivePath(archivePath)
        , m_destination(destination)
        , m_boxes(reporting == Reporting::Boxes)
        , m_archive(files::resolveExistingPath(archivePath))
        , m_dest(files::resolveExistingPath(destination))
        , m_failures(archivePath)
    {
    }

    bool fileIsThere();
    bool openArchive();
    bool hasRoom();
    void makeFoldersAndListFiles();
    void writeFiles();
    // Sums up what was refused and reports what failed.
    ArchiveResult finish();

    // What the early steps leave behind when one of them stops the extraction.
    const ArchiveResult& result() const { return m_result; }

private:
    void makeFolder(const QString& name);
    void listFile(const QString& name);
    void writeFile(const QString& entry);
    void fileFailed(const QString& entry, hpi::Result extracted, const QString& writeError);

    const QString& m_archivePath;
    const QString& m_destination;
    const bool m_boxes;
    const QString m_archive;
    const QString m_dest;
    hpi::Reader m_reader;
    // Every name is found in one listing per folder, kept up to date with what is written.
    std::optional<platform::FolderIndex> m_index;
    // Safe file entry names in archive order, waiting to be written.
    QStringList m_files;
    // Told at the end: each its own box while there are few, else one summary.
    EntryFailures m_failures;
    ArchiveResult m_result;
};

// The archive is opened read-only and closed at once only to prove it can be read. A folder of
// that name fails too, because isFile is checked first.
bool Extraction::fileIsThere()
{
    windows::DebugLog(QStringLiteral("about to lock file"));
    QFile lock(m_archive);
    if (QFileInfo(m_archive).isFile() && lock.open(QIODevice::ReadOnly)) {
        lock.close();
        windows::DebugLog(QStringLiteral("file check successful"));
        return true;
    }
    windows::DebugLog(QStringLiteral("error."));
    if (m_boxes) {
        windows::showCritical(nullptr, QStringLiteral("FICHIER INTROUVABLE DAMIT!!!"),
                              QStringLiteral("File not Found"));
        windows::showMessage(
            nullptr,
            QStringLiteral("A generic 'extract file' routine failed. This is probably because the requested file ") +
                m_archivePath +
                QStringLiteral(" could not be opened. It may be open by another application or may be corrupt.") + CR +
                CR + QStringLiteral("The operation completed successfully(tm)"),
            QStringLiteral("Decompression Error"));
    }
    m_result.status = hpi::Status::IoError;
    setFirstError(m_result, QStringLiteral("cannot open ") + m_archivePath);
    return false;
}

// The reader's failure status goes into the result unchanged; opened is set only on success.
bool Extraction::openArchive()
{
    windows::DebugLog(QStringLiteral("about to open"));
    const hpi::Result opened = m_reader.open(native(m_archive));
    windows::DebugLog(QStringLiteral("opened hpi"));
    if (!opened) {
        if (m_boxes)
            windows::showCritical(nullptr, QStringLiteral("Serious error opening the archive") + CR + m_archivePath,
                                  QStringLiteral("Error"));
        m_result.status = opened.status;
        setFirstError(m_result,
                      QStringLiteral("cannot read ") + m_archivePath + QStringLiteral(": ") + libraryText(opened));
        return false;
    }
    m_result.opened = true;
    return true;
}

// Nothing is written unless the disk has room for every file.
bool Extraction::hasRoom()
{
    // On failure, every file entry is still counted in filesListed while filesDone stays 0, so the
    // result tells how many files were left unextracted.
    QString noRoom;
    if (hasRoomFor(m_dest, extractedSize(m_reader), &noRoom))
        return true;
    windows::DebugLog(QStringLiteral("not enough room to extract ") + m_archivePath);
    if (m_boxes)
        windows::showCritical(nullptr,
                              QStringLiteral("The archive ") + m_archivePath + QStringLiteral(" was not extracted: ") +
                                  noRoom + QLatin1Char('.'),
                              QStringLiteral("Not enough disk space"));
    m_result.status = hpi::Status::IoError;
    m_result.noRoom = true;
    setFirstError(m_result,
                  QStringLiteral("not enough disk space to extract ") + m_archivePath + QStringLiteral(": ") + noRoom);
    for (const hpi::Entry& item : m_reader.entries())
        m_result.filesListed += item.isFolder ? 0 : 1;
    return false;
}

// The destination index is made here. Folder entries are created as they come and file entries are
// only recorded, so every folder exists before writeFiles writes the first file.
void Extraction::makeFoldersAndListFiles()
{
    windows::DebugLog(QStringLiteral("variables set to 0"));
    windows::DebugLog(QStringLiteral("About to extract dir. strucuture of hapi"));
    m_index.emplace(m_dest);
    for (const hpi::Entry& item : m_reader.entries()) {
        const QString name = platform::decode1252(item.path);
        if (item.isFolder)
            makeFolder(name);
        else
            listFile(name);
    }
    windows::DebugLog(QStringLiteral("extraction of dir struc. complete - arrat filled"));
    windows::DebugLog(QStringLiteral("Extract DIRstruc successful!!"));
    windows::DebugLog(QStringLiteral("filenum stands at ") + QString::number(m_files.size()));
}

void Extraction::makeFolder(const QString& name)
{
    // Logs the destination joined directly with the entry name, with separators turned to "/".
    windows::DebugLog(QStringLiteral("pathtoextract making dir=") + m_dest + diskForm(name));
    // A link in the folder's place must not lead out of the destination.
    const std::optional<platform::FolderIndex::Target> folder =
        isSafeStoredPath(name) && m_index->existingInside(name) ? m_index->resolve(name) : std::nullopt;
    if (!folder) {
        m_result.refused << name;
        return;
    }
    // An existing folder is no error.
    m_index->noteWritten(*folder, ::mkdir(nativeBytes(folder->path).constData(), 0777) == 0);
}

void Extraction::listFile(const QString& name)
{
    // Every file entry is counted, refused ones included, so filesListed is the archive's total of
    // files.
    ++m_result.filesListed;
    if (!isSafeStoredPath(name)) {
        m_result.refused << name;
        return;
    }
    m_files << name;
    // Logs the count at every 50th file.
    if (m_files.size() % 50 == 0)
        windows::DebugLog(QStringLiteral("filenum hits ") + QString::number(m_files.size()));
    // In debug mode with boxes, a box is shown once the 9999th file is listed.
    if (gamedata::DebugMode && m_files.size() == 9999 && m_boxes)
        windows::showMessage(nullptr, QStringLiteral("filenum is at 9999!! about to crash!! shit!!"));
}

void Extraction::writeFiles()
{
    const int count = static_cast<int>(m_files.size());
    // Visibility is checked once, so a meter shown later in the loop gets no steps until the final
    // 100.
    const bool progress = progressVisible();
    for (int i = 1; i <= count; ++i) {
        if (i % 10 == 0 && progress)
            windows::UpdateProgressMeter(100, static_cast<int>(platform::roundHalfEven(double(i) / count * 100.0)), 0);
        writeFile(m_files.at(i - 1));
    }
    windows::UpdateProgressMeter(100, 100, 0);
    windows::DebugLog(QStringLiteral("File Extract Successful!! (very good so far!)"));
    // The reader is closed after the last file, so finish works from the result alone.
    m_reader.close();
    windows::DebugLog(QStringLiteral("HPI lib. closed!!! - extraction complete!!"));
    windows::DebugLog(QStringLiteral("extract complete?!?!?!?!?!?"));
}

void Extraction::writeFile(const QString& entry)
{
    // The entry is resolved again at write time through the index, which records every folder and
    // file written so far.
    const std::optional<platform::FolderIndex::Target> target = m_index->resolve(entry);
    if (!target) {
        m_result.refused << entry;
        return;
    }
    hpi::Result extracted;
    QString writeError;
    // Inside the destination, no link on the way followed; written as it is read.
    const bool written = platform::writeFileInside(
        m_dest, target->path,
        [&](platform::AtomicWriter& file) {
            // Each chunk the library decodes goes straight to the writer. A false return from
            // write or a library failure makes the callback return false, so the file is not put
            // in place.
            extracted =
                m_reader.extractTo(platform::encode1252(entry), [&](const std::uint8_t* data, std::size_t size) {
                    return file.write(reinterpret_cast<const char*>(data), size);
                });
            return extracted.ok();
        },
        &writeError, platform::Durability::NoFlush);
    // The index learns the outcome either way. Only a written file counts toward filesDone.
    m_index->noteWritten(*target, written);
    if (written)
        ++m_result.filesDone;
    else
        fileFailed(entry, extracted, writeError);
}

void Extraction::fileFailed(const QString& entry, hpi::Result extracted, const QString& writeError)
{
    QString reason;
    // A write-side error takes precedence and turns the status into IoError, even when the library
    // read the entry without fault.
    if (!writeError.isEmpty()) {
        extracted = {hpi::Status::IoError, {}, {}, {}};
        reason = writeError;
    } else {
        reason = libraryText(extracted);
    }
    if (m_result.status == hpi::Status::Ok)
        m_result.status = extracted.status;
    m_result.failed << entry;
    setFirstError(m_result, QStringLiteral("cannot extract ") + entry + QStringLiteral(": ") + reason);
    // The entry and the archive path are captured by value, so the box can be shown when finish
    // reports, after this call has returned.
    m_failures.add(entry, reason, [entry, archivePath = m_archivePath] {
        windows::showCritical(
            nullptr,
            QStringLiteral("HAPI Decompression Error. Possible corrupt archive or just one-off problem. "
                           "Also check you have enough HD space. Attempted to extract ") +
                entry + QStringLiteral(" from ") + archivePath + CR + CR + QStringLiteral("Attempting to continue..."),
            QStringLiteral("HAPPY ERROR!!!"));
    });
}

ArchiveResult Extraction::finish()
{
    // Each refused name is logged and adds to the error text, for example "3 entry names of x were
    // refused". The status becomes BadName only if nothing failed before.
    if (!m_result.refused.isEmpty()) {
        for (const QString& bad : m_result.refused)
            windows::DebugLog(QStringLiteral("refused archive entry ") + bad);
        if (m_result.status == hpi::Status::Ok)
            m_result.status = hpi::Status::BadName;
        setFirstError(m_result, QString::number(m_result.refused.size()) + QStringLiteral(" entry names of ") +
                                    m_archivePath + QStringLiteral(" were refused"));
        for (const QString& bad : m_result.refused)
            m_failures.add(bad, QStringLiteral("unsafe name"));
    }
    // The refused names share one box of their own unless the summary names them all.
    if (m_boxes && !m_failures.report())
        reportRefused(m_archivePath, m_destination, m_result.refused);
    return m_result;
}

} // namespace

ArchiveResult ExtractArchive(const QString& archivePath, const QString& destination, Reporting reporting)
{
    // Stops at the first early step that fails and returns its result. In that case no folder or
    // file is made and nothing is reported beyond that step's own box.
    Extraction extraction(archivePath, destination, reporting);
    if (!extraction.fileIsThere() || !extraction.openArchive() || !extraction.hasRoom())
        return extraction.result();
    extraction.makeFoldersAndListFiles();
    extraction.writeFiles();
    return extraction.finish();
}

// ---- packing ----------------------------------------------------------------------------------------

namespace {

QStringList addFolderToBuild(std::int32_t build, const QString& folder, const QString& prefix)
{
    // The same walk is used with the build-handle calls: each storable subfolder is created and
    // each file is handed to HPIAddFile. An unsafe name fails without any call.
    return walkFolder(
        folder, prefix, [&](const QString& entryPath) { HPICreateDirectory(build, entryPath); },
        [&](const QString& diskPath, const QString& entryPath, const QFileInfo&, bool safe) {
            return safe && HPIAddFile(build, entryPath, diskPath);
        });
}

} // namespace

QStringList AddFolderToPack(std::int32_t build, const QString& folder, const QString& prefix)
{
    const QStringList failed = addFolderToBuild(build, folder, prefix);
    // Failures are reported against the source folder's name.
    reportAddFailures(folder, failed);
    return failed;
}

ArchiveResult PackFolderAside(const QString& sourceFolder, const QString& archivePath, std::int32_t method,
                              Reporting reporting)
{
    ArchiveResult result;
    // The stage is not returned. The caller learns everything from the result, and a checked
    // archive is left staged in result.packed to be committed there.
    packAside(sourceFolder, archivePath, archiveTarget(archivePath), method, reporting, result);
    return result;
}

bool SetNewArchiveMode(const QString& packed, const QString& archivePath)
{
    // Gives a file packed elsewhere the mode packAside would give it; true only when chmod
    // succeeds.
    return ::chmod(nativeBytes(packed).constData(), archiveMode(archiveTarget(archivePath))) == 0;
}

ArchiveResult PackFolder(const QString& sourceFolder, const QString& archivePath, std::int32_t method)
{
    ArchiveResult result;
    windows::DebugLog(QStringLiteral("Dir to pack is ") + sourceFolder);
    windows::DebugLog(QStringLiteral("Packing to ") + archivePath);
    windows::DebugLog(QStringLiteral("Compression method ") + QString::number(method));
    windows::UpdateProgressMeter(100, 100, 5);

    const QString target = archiveTarget(archivePath);
    // Packing runs with boxes, so a failed creation or pack has already shown its own box when it
    // returns.
    const PackStage stage = packAside(sourceFolder, archivePath, target, method, Reporting::Boxes, result);
    if (stage == PackStage::NotCreated)
        return result;
    if (!result.packed.isEmpty()) {
        QString error;
        // The staged file replaces the target only after it matched the folder. A failed commit
        // keeps its reason as the error.
        if (platform::commitStaged(result.packed, target, &error))
            result.replaced = true;
        else
            setFirstError(result, error);
    }
    // A Packed stage that replaced nothing (add failures, mismatch, mode or a failed commit)
    // leaves the old archive alone and says why in one box.
    if (stage == PackStage::Packed && !result.replaced) {
        platform::discardStaged(result.packed);
        windows::showMessage(nullptr, QStringLiteral("The archive ") + archivePath +
                                          QStringLiteral(" was left unchanged: ") + result.errorString +
                                          QLatin1Char('.'));
    }
    result.packed.clear();
    // Files count as done only when the archive now holds them.
    result.filesDone = result.replaced ? result.filesListed : 0;

    // The meter steps from 90 to 100 with a 200 ms pause between them.
    windows::UpdateProgressMeter(100, 100, 90);
    QThread::msleep(200);
    windows::UpdateProgressMeter(100, 100, 100);
    windows::DebugLog(QStringLiteral("packhpifile(x,y) cmpleted"));
    return result;
}

// ---- viewing ----------------------------------------------------------------------------------------

namespace {

// Streams one entry into a work-folder file, never holding more of it than a chunk; the
// file is put in place only once the whole entry was read.
bool extractToWorkFile(const hpi::Reader& reader, const std::string& entryPath, const QString& path,
                       hpi::Result& extracted, QString& writeError)
{
    // Writes inside the work folder only, and reports the library's outcome and any write error
    // separately to the caller.
    return platform::writeFileInside(
        gamedata::TempDir, path,
        [&](platform::AtomicWriter& file) {
            extracted = reader.extractTo(entryPath, [&](const std::uint8_t* data, std::size_t size) {
                return file.write(reinterpret_cast<const char*>(data), size);
            });
            return extracted.ok();
        },
        &writeError, platform::Durability::NoFlush);
}

} // namespace

ArchiveResult ViewArchivedFile(const QString& archivePath, const QString& entryName)
{
    // The busy cursor stays on through the search and is switched off on every return path.
    ArchiveResult result;
    windows::BusyCursorOn();
    hpi::Reader reader;
    if (const hpi::Result opened = reader.open(native(files::resolveExistingPath(archivePath))); !opened) {
        windows::showMessage(nullptr, QStringLiteral("Error opening HPI file: ") + archivePath);
        result.status = opened.status;
        setFirstError(result,
                      QStringLiteral("cannot read ") + archivePath + QStringLiteral(": ") + libraryText(opened));
        windows::BusyCursorOff();
        return result;
    }
    result.opened = true;

    // entryName is matched with a leading "\" against each stored name, both lowered through
    // Windows-1252. So "\Units\ARMCOM.FBI" matches "units\armcom.fbi", and a folder of that name
    // never matches.
    const QString wanted = platform::lower1252(entryName);
    QString destination;
    for (const hpi::Entry& item : reader.entries()) {
        const QString name = platform::decode1252(item.path);
        if (item.isFolder || platform::lower1252(QLatin1Char('\\') + name) != wanted)
            continue;
        ++result.filesListed;
        // units\armcom.fbi lands in the work folder itself as armcom.fbi.
        const qsizetype slash = name.indexOf(QLatin1Char('\\'));
        // Only the first component is dropped, so "a\b\c.txt" lands as "b\c.txt" under the work
        // folder.
        const QString rest = slash >= 0 ? name.mid(slash + 1) : name;
        const std::optional<QString> path = entryDiskPath(gamedata::TempDir, rest);
        hpi::Result extracted;
        QString writeError;
        QString noRoom;
        if (!path) {
            result.refused << name;
            result.status = hpi::Status::BadName;
            setFirstError(result, QStringLiteral("the entry name ") + name + QStringLiteral(" was refused"));
            // Shows a box listing just this one name.
            reportRefused(archivePath, gamedata::TempDir, result.refused);
        } else if (!hasRoomFor(gamedata::TempDir, item.size, &noRoom)) {
            // Whatever size the entry claims, nothing is written unless the disk has room for it.
            result.failed << name;
            result.status = hpi::Status::IoError;
            result.noRoom = true;
            setFirstError(result,
                          QStringLiteral("not enough disk space to extract ") + name + QStringLiteral(": ") + noRoom);
            windows::showCritical(nullptr,
                                  QStringLiteral("The file ") + name + QStringLiteral(" of ") + archivePath +
                                      QStringLiteral(" was not extracted: ") + noRoom + QLatin1Char('.'),
                                  QStringLiteral("Not enough disk space"));
        } else if (!extractToWorkFile(reader, item.path, *path, extracted, writeError)) {
            result.failed << name;
            // If the library read the entry but the write failed, the status is IoError; otherwise
            // it is the library's own failure status.
            result.status = extracted ? hpi::Status::IoError : extracted.status;
            setFirstError(result, QStringLiteral("cannot extract ") + name + QStringLiteral(": ") +
                                      (writeError.isEmpty() ? libraryText(extracted) : writeError));
            windows::showCritical(
                nullptr,
                QStringLiteral("Error extracting file!") + CR +
                    QStringLiteral("The file could possibly be corrupted. Try reinstalling the file from the "
                                   "source. Damn that's helpful isn't it. Anyway, the file (HPI struct) is ") +
                    name + QStringLiteral(" and the current HAPI data file is ") + archivePath + CR + CR +
                    QStringLiteral("Have a nice day."),
                QStringLiteral("HAPI_DECOMPRESSION ERROR"));
        } else {
            ++result.filesDone;
            destination = *path;
        }
        // The first matching file entry is the only one handled, so filesListed is 0 or 1.
        break;
    }
    reader.close();

    if (!destination.isEmpty()) {
        // The program's own viewer may show it: the pointer is the user's again by then.
        windows::BusyCursorOff();
        QString notShown;
        // A document that cannot be shown adds its reason to the result, but filesDone stays
        // counted.
        if (!windows::OpenTextDocument(destination, &notShown))
            setFirstError(result, notShown);
        return result;
    }
    // No file entry matched, so the status is NotFound. A match that failed has already shown its
    // own box.
    if (result.filesListed == 0) {
        result.status = hpi::Status::NotFound;
        setFirstError(result, QStringLiteral("no entry ") + entryName + QStringLiteral(" in ") + archivePath);
        windows::showMessage(nullptr, QStringLiteral("The file ") + entryName + QStringLiteral(" was not found in ") +
                                          archivePath + QLatin1Char('.'));
    }
    windows::BusyCursorOff();
    return result;
}

bool ViewArchiveExternally(const QString& archivePath)
{
    // Three checks run in order, and each fails with its own box and false: the viewer is
    // configured, the viewer exists, and the archive path is plain.
    if (gamedata::HPIViewPath.isEmpty()) {
        windows::ShowErrorBox(
            QStringLiteral("WARNING"), QStringLiteral("WARNING"),
            QStringLiteral("You have not specified where a HPI Viewer can be found. Use the Preferences to "
                           "do this before attempting to view a HPI File."));
        return false;
    }
    if (!files::FileExists(gamedata::HPIViewPath)) {
        windows::ShowErrorBox(
            QStringLiteral("Missing File"), QStringLiteral("ERROR"),
            QStringLiteral("The file '") + gamedata::HPIViewPath +
                QStringLiteral("' could not be opened for HPI File viewing. Make sure in the preferences you "
                               "have set the correct path to a HPI Viewer."));
        return false;
    }
    // Another program gets the path as text, which a name that is not UTF-8 does not survive.
    if (!platform::isPlainPath(archivePath)) {
        windows::ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("WARNING"),
                              QStringLiteral("The name of ") + archivePath +
                                  QStringLiteral(" is not UTF-8 text, so it cannot be handed to the HPI Viewer. Rename "
                                                 "the archive to view it."));
        return false;
    }
    // The path goes as one argument: blanks stay part of it and nothing in it is a command.
    platform::launcher().startProgram(files::resolveExistingPath(gamedata::HPIViewPath), {archivePath});
    return true;
}

} // namespace archive
