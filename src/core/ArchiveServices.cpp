/*
 * Extracts HPI archives to disk, packs a folder into an archive, and opens single archived files
 * in a viewer, each call filling one ArchiveResult with counts, failed and refused entry names and
 * the first error met. Extraction first walks the archive's listing, making folders at once and
 * gathering file names, then extracts the gathered files; every entry name must resolve inside the
 * destination or it is refused. Packing writes to a hidden file beside the target, checks it
 * against a listing of the source taken beforehand, and renames it over the target only when every
 * check passes.
 */
#include "core/ArchiveServices.h"

#include "core/BusyCursor.h"
#include "core/DebugLog.h"
#include "core/ErrorDialog.h"
#include "core/FileServices.h"
#include "core/GameData.h"
#include "core/HpiUtil.h"
#include "core/ProgressWindows.h"
#include "hpi/hpi.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The line break used inside every box text built here.
const QString CR = QStringLiteral("\r");
// Refused names listed in one box at most; the rest are counted.
constexpr int RefusedShown = 20;

// A box with no icon and no parent window; the title may be left empty.
void plainBox(const QString& text, const QString& title = QString())
{
    platform::MessageRequest box;
    box.text = text;
    box.title = title;
    platform::dialogs().message(nullptr, box);
}

void criticalBox(const QString& title, const QString& text)
{
    platform::MessageRequest box;
    box.text = text;
    box.title = title;
    box.icon = platform::Icon::Critical;
    platform::dialogs().message(nullptr, box);
}

// Only used for the debug log, so the logged path shows forward slashes: "units\ARMCOM.FBI"
// becomes "units/ARMCOM.FBI".
QString diskForm(const QString& entryPath)
{
    QString path = entryPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Later errors never overwrite an earlier one, so errorString always names the earliest failure of
// the call.
void setFirstError(ArchiveResult& result, const QString& error)
{
    if (result.errorString.isEmpty())
        result.errorString = error;
}

// The disk path of an archive entry under folder, found without regard to case; nothing
// when the name is unsafe or would lead outside folder.
std::optional<QString> entryDiskPath(const QString& folder, const QString& entryPath)
{
    // The trailing separator is stripped from folder before the entry path is resolved against it.
    return platform::resolveInside(withoutTrailingSeparator(folder), entryPath);
}

// Names past RefusedShown are only counted: with 25 refused names the box lists 20 and ends with
// "... and 5 more".
void reportRefused(const QString& archivePath, const QString& folder, const QStringList& refused)
{
    if (refused.isEmpty())
        return;
    QString text = QStringLiteral("The archive ") + archivePath +
                   QStringLiteral(" holds entries whose names cannot be used as file names inside ") + folder +
                   QStringLiteral(". They were not extracted:");
    for (int i = 0; i < refused.size() && i < RefusedShown; ++i)
        text += CR + refused.at(i);
    if (refused.size() > RefusedShown)
        text += CR + QStringLiteral("... and ") + QString::number(refused.size() - RefusedShown) +
                QStringLiteral(" more");
    criticalBox(QStringLiteral("Unsafe archive entries"), text);
}

// The short-circuit means instance() is asked only once the meter is loaded.
bool progressVisible()
{
    return ProgressOMeter::isLoaded() && ProgressOMeter::instance()->isVisible();
}

// ---- what PackFolder compares ------------------------------------------------------------------

struct Expected {
    // True for a real folder; a link to a folder counts as a file.
    bool folder = false;
    // The file's byte count; stays 0 for folders.
    std::int64_t size = 0;
    bool clash = false; // two names differing only in case, or something that is no file
};
using Listing = std::map<std::string, Expected>; // by the folded entry path

// Encoded to Windows-1252 and then case-folded, so "Units\ArmCom.fbi" and "units\armcom.fbi" share
// one key.
std::string key(const QString& entryPath)
{
    return hpi::foldCase(platform::encode1252(entryPath));
}

// Walks folder recursively, recording each entry under its archive-style path with "\" separators,
// e.g. "units\armcom.fbi".
void listFolder(const QString& folder, const QString& prefix, Listing& out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        const QString entry = prefix.isEmpty() ? info.fileName() : prefix + QLatin1Char('\\') + info.fileName();
        const bool isFolder = info.isDir() && !info.isSymLink();
        // A key already present means a second name that differs only in case.
        auto [it, added] = out.try_emplace(key(entry));
        Expected& e = it->second;
        // Two folders whose names differ only in case merge into one archive folder, so only that
        // pairing is not a clash.
        if (!added && !(isFolder && e.folder))
            e.clash = true;
        e.folder = isFolder;
        // Links and anything that is not a regular file are marked, so compareWithFolder answers
        // "cannot pack" for them.
        if (!isFolder && (!info.isFile() || info.isSymLink()))
            e.clash = true;
        if (isFolder)
            listFolder(info.filePath(), entry, out);
        else
            e.size = info.size();
    }
}

// Empty when the archive holds exactly the expected entries with their sizes; else what
// differs first.
QString compareWithFolder(const QString& archive, const Listing& expected)
{
    const std::int32_t h = HPIOpen(archive);
    if (!h)
        return QStringLiteral("it cannot be read back (") + HPILastError() + QLatin1Char(')');
    Listing found;
    QString name;
    std::int32_t type = 0, size = 0;
    // HPIGetFiles is started at 0 and returns the index to ask for next; 0 ends the listing.
    for (std::int32_t next = HPIGetFiles(h, 0, name, type, size); next; next = HPIGetFiles(h, next, name, type, size)) {
        Expected& e = found[key(name)];
        e.folder = type == HPIFolderEntry;
        // The int32 size is read back as unsigned before it is compared with the int64 disk size,
        // so a stored -1 compares as 4294967295.
        e.size = e.folder ? 0 : static_cast<std::uint32_t>(size);
    }
    HPIClose(h);

    // Expected keys are checked in map order; for each one a clash is reported before a missing
    // entry, and a file/folder mismatch is reported as a wrong size.
    for (const auto& [k, want] : expected) {
        const QString shown = platform::decode1252(k);
        if (want.clash)
            return QStringLiteral("cannot pack ") + shown;
        const auto it = found.find(k);
        if (it == found.end())
            return QStringLiteral("missing ") + shown;
        if (it->second.folder != want.folder || (!want.folder && it->second.size != want.size))
            return QStringLiteral("wrong size of ") + shown;
    }
    // A second pass catches entries the archive holds that the folder listing did not.
    for (const auto& [k, got] : found)
        if (!expected.count(k))
            return QStringLiteral("unexpected ") + platform::decode1252(k);
    return {};
}

// A new file beside target, for the archive to be written into; empty when none can be made.
QString temporaryBeside(const QString& target)
{
    // The file is made in target's own folder, hidden by a leading dot: "/g/rev31.gp3" gives
    // something like "/g/.rev31.gp3.a1B2c3.tmp", so the final rename stays within one folder.
    const QFileInfo info(target);
    QByteArray pattern = QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral(".XXXXXX.tmp"));
    // The 4 keeps the ".tmp" suffix out of the six characters mkstemps replaces; the file is
    // created empty and stays on disk for the caller to fill or remove.
    const int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return QFile::decodeName(pattern);
}

} // namespace

// ---- extraction ------------------------------------------------------------------------------------

ArchiveResult ExtractArchive(const QString& archivePath, const QString& destination)
{
    ArchiveResult result;
    const QString archive = resolveExistingPath(archivePath);
    const QString dest = resolveExistingPath(destination);

    DebugLog(QStringLiteral("about to lock file"));
    // Opening with QFile first checks that the archive is a regular, readable file before HPIOpen;
    // it is closed again at once.
    QFile lock(archive);
    if (!QFileInfo(archive).isFile() || !lock.open(QIODevice::ReadOnly)) {
        DebugLog(QStringLiteral("error."));
        criticalBox(QStringLiteral("File not Found"), QStringLiteral("FICHIER INTROUVABLE DAMIT!!!"));
        plainBox(QStringLiteral("A generic 'extract file' routine failed. This is probably because the requested file ") +
                     archivePath +
                     QStringLiteral(" could not be opened. It may be open by another application or may be corrupt.") +
                     CR + CR + QStringLiteral("The operation completed successfully(tm)"),
                 QStringLiteral("Decompression Error"));
        setFirstError(result, QStringLiteral("cannot open ") + archivePath);
        return result;
    }
    lock.close();

    DebugLog(QStringLiteral("file check successful"));
    DebugLog(QStringLiteral("about to open"));
    const std::int32_t h = HPIOpen(archive);
    DebugLog(QStringLiteral("opened hpi"));
    if (!h) {
        criticalBox(QStringLiteral("Error"), QStringLiteral("Serious error opening the archive") + CR + archivePath);
        setFirstError(result, QStringLiteral("cannot read ") + archivePath + QStringLiteral(": ") + HPILastError());
        return result;
    }
    // Marks that HPIOpen succeeded, set before any entry is looked at.
    result.opened = true;

    DebugLog(QStringLiteral("variables set to 0"));
    DebugLog(QStringLiteral("About to extract dir. strucuture of hapi"));
    QStringList files;
    QString name;
    std::int32_t type = 0, size = 0;
    // First pass: folder entries are made on disk right away, while file entries are only
    // collected for the second pass.
    for (std::int32_t next = HPIGetFiles(h, 0, name, type, size); next; next = HPIGetFiles(h, next, name, type, size)) {
        if (type == HPIFolderEntry) {
            DebugLog(QStringLiteral("pathtoextract making dir=") + dest + diskForm(name));
            const std::optional<QString> folder = entryDiskPath(dest, name);
            if (!folder) {
                result.refused << name;
                continue;
            }
            // The result of mkdir is ignored; a folder that cannot be made shows up when its files
            // fail to extract.
            QDir().mkdir(*folder); // an existing folder is no error
            continue;
        }
        // Counted before the safety check, so filesListed includes refused file entries.
        ++result.filesListed;
        if (!platform::isSafeRelativePath(name)) {
            result.refused << name;
            continue;
        }
        files << name;
        if (files.size() % 50 == 0)
            DebugLog(QStringLiteral("filenum hits ") + QString::number(files.size()));
        if (DebugMode && files.size() == 9999)
            plainBox(QStringLiteral("filenum is at 9999!! about to crash!! shit!!"));
    }
    DebugLog(QStringLiteral("extraction of dir struc. complete - arrat filled"));
    DebugLog(QStringLiteral("Extract DIRstruc successful!!"));
    DebugLog(QStringLiteral("filenum stands at ") + QString::number(files.size()));

    const int count = static_cast<int>(files.size());
    // Second pass, counted from 1 so progress can be computed: at i = 30 of 120 files the meter
    // shows 25.
    for (int i = 1; i <= count; ++i) {
        if (i % 10 == 0 && progressVisible())
            UpdateProgressMeter(100, static_cast<int>(platform::roundHalfEven(double(i) / count * 100.0)), 0);
        const QString& entry = files.at(i - 1);
        // The name is resolved again against the folders now on disk; a name that passed the first
        // check can still be refused here.
        const std::optional<QString> path = entryDiskPath(dest, entry);
        if (!path) {
            result.refused << entry;
            continue;
        }
        // A failed file does not stop extraction: it is added to failed, a box is shown for it,
        // and the loop goes on.
        if (HPIExtractFile(h, entry, *path)) {
            ++result.filesDone;
            continue;
        }
        result.failed << entry;
        setFirstError(result, QStringLiteral("cannot extract ") + entry + QStringLiteral(": ") + HPILastError());
        criticalBox(QStringLiteral("HAPPY ERROR!!!"),
                    QStringLiteral("HAPI Decompression Error. Possible corrupt archive or just one-off problem. Also "
                                   "check you have enough HD space. Attempted to extract ") +
                        entry + QStringLiteral(" from ") + archivePath + CR + CR +
                        QStringLiteral("Attempting to continue..."));
    }

    // The meter is set to full whether or not every file came out.
    UpdateProgressMeter(100, 100, 0);
    DebugLog(QStringLiteral("File Extract Successful!! (very good so far!)"));
    HPIClose(h);
    DebugLog(QStringLiteral("HPI lib. closed!!! - extraction complete!!"));
    DebugLog(QStringLiteral("extract complete?!?!?!?!?!?"));

    // All refused names are logged, then reported together in one box after extraction;
    // errorString gets their count only when no earlier error was recorded.
    if (!result.refused.isEmpty()) {
        for (const QString& bad : result.refused)
            DebugLog(QStringLiteral("refused archive entry ") + bad);
        setFirstError(result, QString::number(result.refused.size()) +
                                  QStringLiteral(" entry names of ") + archivePath + QStringLiteral(" were refused"));
        reportRefused(archivePath, destination, result.refused);
    }
    return result;
}

// ---- packing ----------------------------------------------------------------------------------------

QStringList AddFolderToPack(std::int32_t build, const QString& folder, const QString& prefix)
{
    // Returns the disk paths that could not be added, those of subfolders included.
    QStringList failed;
    // An empty folder means the current folder, and disk paths are then the bare names.
    QStringList names = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::NoSort);
    // Names are sorted without regard to case, so entries go into the build in that order.
    platform::sortNoCase(names);
    for (const QString& name : names) {
        const QString diskPath = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
        const QString entryPath = prefix.isEmpty() ? name : prefix + QLatin1Char('\\') + name;
        const QFileInfo info(diskPath);
        // A name that cannot stand in an archive (a "\" is a separator there, and names are
        // Windows-1252) is not added.
        const bool safe = platform::isSafeName(name) && platform::decode1252(platform::encode1252(name)) == name;
        // A link to a folder is not followed; it goes to the file branch below.
        if (safe && info.isDir() && !info.isSymLink()) {
            HPICreateDirectory(build, entryPath);
            failed << AddFolderToPack(build, diskPath, entryPath);
            continue;
        }
        // Short-circuit: an unsafe name is counted as failed without HPIAddFile being called.
        if (!safe || !HPIAddFile(build, entryPath, diskPath)) {
            plainBox(QStringLiteral("Error on HPIAddFile ") + diskPath);
            failed << diskPath;
        }
    }
    return failed;
}

// Returns with replaced true only when the new archive has been verified and renamed over the
// target.
ArchiveResult PackFolder(const QString& sourceFolder, const QString& archivePath, std::int32_t method)
{
    ArchiveResult result;
    const QString source = withoutTrailingSeparator(resolveExistingPath(sourceFolder));
    DebugLog(QStringLiteral("Dir to pack is ") + sourceFolder);
    DebugLog(QStringLiteral("Packing to ") + archivePath);
    DebugLog(QStringLiteral("Compression method ") + QString::number(method));
    UpdateProgressMeter(100, 100, 5);

    // The archive a link stands for is the file it points to.
    QString target = resolveExistingPath(archivePath);
    // A link's target file is replaced, not the link itself; a dangling link, whose canonical path
    // is empty, keeps the link path.
    if (QFileInfo(target).isSymLink()) {
        const QString real = QFileInfo(target).canonicalFilePath();
        if (!real.isEmpty())
            target = real;
    }
    // The new archive keeps the old one's mode, made writable as packing always did; where
    // there was none, it gets the mode of any new file.
    mode_t mode = ::umask(0);
    ::umask(mode);
    // With umask 022 this gives 0644; an existing regular 0444 archive becomes 0644 through
    // S_IWUSR.
    mode = 0666 & ~mode;
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = (st.st_mode & 07777) | S_IWUSR;

    DebugLog(QStringLiteral("about to create ") + archivePath);
    const QFileInfo sourceInfo(source);
    // No temporary file is made when the source is not a folder, so build stays 0 and the failure
    // branch below is taken.
    const QString temp = sourceInfo.isDir() ? temporaryBeside(target) : QString();
    const std::int32_t build = temp.isEmpty() ? 0 : HPICreate(temp, 0);
    // The error tells apart a missing source folder, a temporary file that could not be made
    // (errno from mkstemps) and an HPICreate failure (HPILastError).
    if (!build) {
        if (!sourceInfo.isDir())
            setFirstError(result, QStringLiteral("the folder ") + sourceFolder + QStringLiteral(" does not exist"));
        else
            setFirstError(result, QStringLiteral("cannot create ") + archivePath + QStringLiteral(": ") +
                                      (temp.isEmpty() ? QString::fromLocal8Bit(std::strerror(errno)) : HPILastError()));
        // The empty file made by temporaryBeside is removed when HPICreate fails on it.
        if (!temp.isEmpty())
            QFile::remove(temp);
        plainBox(QStringLiteral("Error creating output HPI file (") + archivePath +
                 QStringLiteral(") - Possibly insufficient disk space or corrupt file. Aborting."));
        return result;
    }
    result.opened = true;

    UpdateProgressMeter(100, 100, 10);
    // What the archive must hold afterwards, taken before packing.
    Listing expected;
    // Listed before packing, so the check compares the archive with the folder as it stood when
    // packing began.
    listFolder(source, QString(), expected);
    // filesListed counts every non-folder entry, clashes included.
    for (const auto& [k, e] : expected)
        if (!e.folder)
            ++result.filesListed;
    DebugLog(QStringLiteral("branching to halvo packthemfiles"));
    // A failed add leaves its entry out of the build, so the comparison below normally fails too
    // and the target is left untouched; errorString keeps the "cannot add" reason.
    result.failed = AddFolderToPack(build, source, QString());
    UpdateProgressMeter(100, 100, 20);
    if (!result.failed.isEmpty())
        setFirstError(result, QStringLiteral("cannot add ") + result.failed.first());

    if (!HPIPackArchive(build, method)) {
        setFirstError(result, QStringLiteral("cannot pack ") + archivePath + QStringLiteral(": ") + HPILastError());
        plainBox(QStringLiteral("Error packing archive (BAD!!) - Could be caused by insufficient disk space or "
                                "corrupt file etc. Aborting."));
    } else {
        // Comparison, chmod and rename run in turn, each only after the one before succeeded; the
        // target is replaced by the rename alone, never written in place.
        const QString difference = compareWithFolder(temp, expected);
        if (!difference.isEmpty())
            setFirstError(result, QStringLiteral("the packed archive does not match ") + sourceFolder +
                                      QStringLiteral(": ") + difference);
        else if (::chmod(QFile::encodeName(temp).constData(), mode) != 0)
            setFirstError(result, QStringLiteral("cannot set the mode of ") + temp);
        else if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0)
            setFirstError(result, QStringLiteral("cannot replace ") + archivePath + QStringLiteral(": ") +
                                      QString::fromLocal8Bit(std::strerror(errno)));
        else
            result.replaced = true;
        // Any failure after a successful pack is shown in one box with the first error recorded.
        if (!result.replaced)
            plainBox(QStringLiteral("The archive ") + archivePath + QStringLiteral(" was left unchanged: ") +
                     result.errorString + QLatin1Char('.'));
    }
    // The hidden file is removed on every path that did not rename it over the target.
    if (!result.replaced)
        QFile::remove(temp);
    // Without replacement this is listed minus failed, floored at 0: 12 listed and 3 failed gives
    // 9.
    result.filesDone = result.replaced ? result.filesListed
                                       : std::max(0, result.filesListed - static_cast<int>(result.failed.size()));

    UpdateProgressMeter(100, 100, 90);
    QThread::msleep(200);
    UpdateProgressMeter(100, 100, 100);
    DebugLog(QStringLiteral("packhpifile(x,y) cmpleted"));
    return result;
}

// ---- viewing ----------------------------------------------------------------------------------------

ArchiveResult ViewArchivedFile(const QString& archivePath, const QString& entryName)
{
    ArchiveResult result;
    // Every return path below turns the busy cursor off again.
    BusyCursorOn();
    const std::int32_t h = HPIOpen(resolveExistingPath(archivePath));
    if (!h) {
        plainBox(QStringLiteral("Error opening HPI file: ") + archivePath);
        setFirstError(result, QStringLiteral("cannot read ") + archivePath + QStringLiteral(": ") + HPILastError());
        BusyCursorOff();
        return result;
    }
    result.opened = true;

    const QString wanted = platform::lower1252(entryName);
    QString destination;
    QString name;
    std::int32_t type = 0, size = 0;
    for (std::int32_t next = HPIGetFiles(h, 0, name, type, size); next; next = HPIGetFiles(h, next, name, type, size)) {
        if (platform::lower1252(QLatin1Char('\\') + name) != wanted)
            continue;
        ++result.filesListed;
        // units\armcom.fbi lands in the work folder itself as armcom.fbi.
        const qsizetype slash = name.indexOf(QLatin1Char('\\'));
        // Only the first folder level is dropped: "a\b\c.txt" is looked up as "b\c.txt" inside
        // TempDir.
        const QString rest = slash >= 0 ? name.mid(slash + 1) : name;
        const std::optional<QString> path = entryDiskPath(TempDir, rest);
        if (!path) {
            result.refused << name;
            setFirstError(result, QStringLiteral("the entry name ") + name + QStringLiteral(" was refused"));
            reportRefused(archivePath, TempDir, result.refused);
        } else if (!HPIExtractFile(h, name, *path)) {
            result.failed << name;
            setFirstError(result, QStringLiteral("cannot extract ") + name + QStringLiteral(": ") + HPILastError());
            criticalBox(QStringLiteral("HAPI_DECOMPRESSION ERROR"),
                        QStringLiteral("Error extracting file!") + CR +
                            QStringLiteral("The file could possibly be corrupted. Try reinstalling the file from the "
                                           "source. Damn that's helpful isn't it. Anyway, the file (HPI struct) is ") +
                            name + QStringLiteral(" and the current HAPI data file is ") + archivePath + CR + CR +
                            QStringLiteral("Have a nice day."));
        } else {
            ++result.filesDone;
            destination = *path;
        }
        // Only the first matching entry is tried, so filesListed ends as 0 or 1.
        break;
    }
    HPIClose(h);

    // The viewer is started only when extraction succeeded; a refused or failed entry has already
    // been reported, so only the no-match case still needs a box.
    if (!destination.isEmpty()) {
        platform::launcher().openDocument(destination);
    } else if (result.filesListed == 0) {
        setFirstError(result, QStringLiteral("no entry ") + entryName + QStringLiteral(" in ") + archivePath);
        plainBox(QStringLiteral("The file ") + entryName + QStringLiteral(" was not found in ") + archivePath +
                 QLatin1Char('.'));
    }
    BusyCursorOff();
    return result;
}

bool ViewArchiveExternally(const QString& archivePath)
{
    // Both checks run before anything is started, and each shows its own box and returns false.
    if (HPIViewPath.isEmpty()) {
        ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("WARNING"),
                     QStringLiteral("You have not specified where a HPI Viewer can be found. Use the Preferences to "
                                    "do this before attempting to view a HPI File."));
        return false;
    }
    if (!FileExists(HPIViewPath)) {
        ShowErrorBox(QStringLiteral("Missing File"), QStringLiteral("ERROR"),
                     QStringLiteral("The file '") + HPIViewPath +
                         QStringLiteral("' could not be opened for HPI File viewing. Make sure in the preferences you "
                                        "have set the correct path to a HPI Viewer."));
        return false;
    }
    // The path goes as one argument: blanks stay part of it and nothing in it is a command.
    platform::launcher().startProgram(resolveExistingPath(HPIViewPath), {archivePath});
    // True once the program has been handed the path; whether it started is not checked here.
    return true;
}
