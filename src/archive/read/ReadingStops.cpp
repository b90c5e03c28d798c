// What stops a reading (Reading.h): a write that failed, for its entry or for the work
// folder itself, and work files or folders that something else removed while the reading
// ran, looked for as it writes and once more at its end. Each is told in one box. It calls
// the work folder's services (is it still whole), the system's folder listing, the boxes and
// the writer (cancelled once a write fails).

#include "archive/read/Reading.h"

#include "windows/Boxes.h"
#include "windows/DebugLog.h"

#include <QByteArray>
#include <QDir>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace archive::read {

using namespace windows;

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

} // namespace archive::read
