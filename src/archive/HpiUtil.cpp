/*
 * Implements the archive calls of HpiUtil.h over hpi::Reader and hpi::Writer, which keep no
 * handles themselves: open readers and archives being built live in two file-scope maps keyed by
 * handles from one shared counter. Every call ends through fail, which stores the reason in
 * s_lastError and returns 0, or succeed, which clears it and returns a value. A build runs
 * HPICreate, then HPICreateDirectory and HPIAddFile, then HPIPackArchive, which drops the handle
 * whatever its outcome. A reading runs HPIOpen, HPIGetFiles by index, HPIExtractFile and HPIClose.
 */
#include "archive/HpiUtil.h"

#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Text1252.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace archive {

namespace {

// One archive under construction; nothing reaches path until HPIPackArchive, and files lets
// HPIAddFile refuse names that differ only in case.
struct Build {
    std::string path; // where HPIPackArchive writes
    hpi::Writer writer;
    std::set<std::string> files; // foldCase of every file entry added
};

// The open archives and the archives being built, by handle. The library itself keeps
// no state; the handles live here.
std::map<std::int32_t, std::unique_ptr<hpi::Reader>> s_readers;
std::map<std::int32_t, std::unique_ptr<Build>> s_builds;
// One counter for both maps, so a handle names at most one reader or one build.
std::int32_t s_lastHandle = 0;
QString s_lastError;

std::int32_t newHandle()
{
    // Counts up and wraps from INT32_MAX to 1, so 0, the failure value, is never handed out; a
    // number still in use in either map is skipped.
    do {
        s_lastHandle = s_lastHandle == INT32_MAX ? 1 : s_lastHandle + 1;
    } while (s_readers.count(s_lastHandle) || s_builds.count(s_lastHandle));
    return s_lastHandle;
}

std::string diskName(const QString& path) { return platform::nativePath(path).toStdString(); }

// Entry names go to the library as Windows-1252 bytes, the encoding HPIGetFiles decodes them from.
std::string entryName(const QString& entryPath) { return platform::encode1252(entryPath); }

// Returns 0 so callers can write return fail(...); extractEntry turns that 0 into false with != 0.
std::int32_t fail(const QString& reason)
{
    s_lastError = reason;
    return 0;
}

std::int32_t fail(const hpi::Result& result) { return fail(QString::fromStdString(result.message())); }

std::int32_t succeed(std::int32_t value = 1)
{
    s_lastError.clear();
    return value;
}

hpi::Reader* reader(std::int32_t handle)
{
    const auto it = s_readers.find(handle);
    return it == s_readers.end() ? nullptr : it->second.get();
}

Build* build(std::int32_t handle)
{
    const auto it = s_builds.find(handle);
    return it == s_builds.end() ? nullptr : it->second.get();
}

// Reads errno, so it must run right after the failing call, before anything else can change errno.
QString errnoText(const QString& what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Writes the entry to path as it is read, replacing a file there; a symbolic link there is
// replaced, never followed.
bool extractEntry(const hpi::Reader& archive, const QString& entryPath, const QString& path)
{
    const QFileInfo info(path);
    // The folder is opened as a descriptor for AtomicWriter; a missing folder fails here, as the
    // header requires it to exist.
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(errnoText(QStringLiteral("cannot write ") + path)) != 0;
    bool written = false;
    {
        // The writer lives in this block so it is destroyed before ::close(folder), since it was
        // given that descriptor.
        platform::AtomicWriter file(folder, info.fileName(), path, platform::Durability::NoFlush);
        const hpi::Result extracted =
            archive.extractTo(entryName(entryPath), [&](const std::uint8_t* data, std::size_t size) {
                return file.write(reinterpret_cast<const char*>(data), size);
            });
        // The writer's own error is reported first; commit runs only when the writes and the
        // extraction both succeeded, else written stays false with s_lastError set.
        if (!file.ok())
            fail(file.error());
        else if (!extracted)
            fail(extracted);
        else if (!file.commit())
            fail(file.error());
        else
            written = true;
    }
    ::close(folder);
    return written;
}

} // namespace

std::int32_t HPIOpen(const QString& path)
{
    auto archive = std::make_unique<hpi::Reader>();
    if (hpi::Result result = archive->open(diskName(path)); !result)
        return fail(result);
    // A handle is taken only after the open succeeded, so a failed open uses no handle.
    const std::int32_t handle = newHandle();
    s_readers[handle] = std::move(archive);
    return succeed(handle);
}

std::int32_t HPIGetFiles(std::int32_t handle, std::int32_t next, QString& name, std::int32_t& type, std::int32_t& size)
{
    name.clear();
    type = 0;
    size = 0;
    const hpi::Reader* archive = reader(handle);
    if (!archive)
        return fail(QStringLiteral("no such archive handle"));
    const auto& entries = archive->entries();
    // Example with three entries: next 0, 1 and 2 return 1, 2 and 3; next 3 returns 0 with
    // s_lastError empty, which tells the end of the walk apart from a bad handle.
    if (next < 0 || std::size_t(next) >= entries.size())
        return succeed(0); // the walk is over; this call delivers nothing
    const hpi::Entry& entry = entries[std::size_t(next)];
    name = platform::decode1252(entry.path);
    type = entry.isFolder ? HPIFolderEntry : HPIFileEntry;
    size = static_cast<std::int32_t>(entry.size);
    return succeed(next + 1);
}

std::int32_t HPIExtractFile(std::int32_t handle, const QString& entryPath, const QString& diskPath)
{
    const hpi::Reader* archive = reader(handle);
    if (!archive)
        return fail(QStringLiteral("no such archive handle"));
    if (!extractEntry(*archive, entryPath, diskPath))
        return 0;
    return succeed();
}

std::int32_t HPIClose(std::int32_t handle)
{
    if (!s_readers.erase(handle))
        return fail(QStringLiteral("no such archive handle"));
    return succeed();
}

std::int32_t HPICreate(const QString& path, std::int32_t /*reserved*/)
{
    // Find out now whether the archive can be written at all, as the caller reports it here.
    const int fd = ::open(diskName(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(errnoText(QStringLiteral("cannot create ") + path));
    ::close(fd);
    auto b = std::make_unique<Build>();
    b->path = diskName(path);
    const std::int32_t handle = newHandle();
    s_builds[handle] = std::move(b);
    return succeed(handle);
}

std::int32_t HPICreateDirectory(std::int32_t handle, const QString& entryPath)
{
    Build* b = build(handle);
    if (!b)
        return fail(QStringLiteral("no such build handle"));
    if (hpi::Result result = b->writer.addFolder(entryName(entryPath)); !result)
        return fail(result);
    return succeed();
}

std::int32_t HPIAddFile(std::int32_t handle, const QString& entryPath, const QString& diskPath)
{
    Build* b = build(handle);
    if (!b)
        return fail(QStringLiteral("no such build handle"));
    struct stat st {};
    // lstat, not stat, so a symbolic link is seen as such and refused below as not a regular file.
    if (::lstat(diskName(diskPath).c_str(), &st) != 0)
        return fail(errnoText(QStringLiteral("cannot read ") + diskPath));
    if (!S_ISREG(st.st_mode))
        return fail(diskPath + QStringLiteral(" is not a regular file"));
    std::string entry = entryName(entryPath);
    if (!entry.empty() && entry.front() == '\\')
        entry.erase(0, 1);
    // Two files whose names differ only in case would be one file on the game's side.
    if (b->files.count(hpi::foldCase(entry)))
        return fail(QStringLiteral("the archive already holds a file named ") + entryPath);
    if (hpi::Result result = b->writer.addFile(entry, diskName(diskPath)); !result)
        return fail(result);
    // The folded name is recorded only after the writer accepted the file, so a refused add does
    // not block a later one of the same name.
    b->files.insert(hpi::foldCase(entry));
    return succeed();
}

std::int32_t HPIPackArchive(std::int32_t handle, std::int32_t method)
{
    const auto it = s_builds.find(handle);
    if (it == s_builds.end())
        return fail(QStringLiteral("no such build handle"));
    // Ownership moves out before the erase, so the build is destroyed on every return below.
    std::unique_ptr<Build> b = std::move(it->second);
    s_builds.erase(it); // packing ends the build, whatever its outcome
    // Checked before the cast so no out-of-range value becomes an hpi::Method.
    if (method < HPIMethodNone || method > HPIMethodZlib)
        return fail(QStringLiteral("unknown compression method ") + QString::number(method));
    if (hpi::Result result = b->writer.pack(b->path, static_cast<hpi::Method>(method)); !result)
        return fail(result);
    return succeed();
}

std::int32_t GetTADirectory(QString& buffer)
{
    buffer.clear();
    return succeed(0);
}

QString HPILastError() { return s_lastError; }

} // namespace archive
