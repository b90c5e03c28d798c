/*
 * Writes a new archive to a temporary file beside the target, and replaces the target only once
 * that file is finished. create splits the output path into folder and name, notes whether a
 * regular file is being replaced and its mode, and opens an exclusive temporary file. The caller
 * writes the files' data through fd(). finish then puts the header and the encrypted directory at
 * offset 0, copies the old mode, flushes and closes. Last, placeOver renames the file over the
 * target and flushes the folder, or keepAside keeps it; otherwise the destructor unlinks it.
 */
#include "PackFile.h"

#include "Crypt.h"
#include "ErrnoText.h"
#include "Format.h"
#include "TempName.h"
#include "fileio/WriteAll.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hpi::pack {

namespace {

// Flushes a folder's entries (a rename in it) to disk; 0 or the error.
int flushFolder(const std::string& folder)
{
    // O_DIRECTORY makes this fail on a path that is not a folder; the descriptor is opened only to
    // fsync it.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err == EINVAL ? 0 : err; // a file system that cannot flush folders
}

} // namespace

PackFile::PackFile(const std::string& outputPath)
    : m_outputPath(outputPath)
{
}

PackFile::~PackFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // m_path is cleared when create fails, so a name this object never created is not unlinked.
    if (!m_keep && !m_path.empty())
        ::unlink(m_path.c_str());
}

Result PackFile::fail(Status status, std::string reason) const { return {status, m_outputPath, {}, std::move(reason)}; }

Result PackFile::create()
{
    const std::size_t slash = m_outputPath.rfind('/');
    // For example, "a/b.hpi" gives folder "a" and name "b.hpi", "/b.hpi" gives "/", and "b.hpi"
    // gives ".".
    m_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_outputPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? m_outputPath : m_outputPath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return fail(Status::InvalidArgument, "the archive path names no file");
    struct stat old {};
    // lstat does not follow links, so a symlink at the path counts as nothing to replace, and no
    // mode is copied for it.
    m_replacing = ::lstat(m_outputPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    m_oldMode = old.st_mode;
    // O_EXCL fails with EEXIST when a temporary name is taken, so up to 100 fresh names are tried;
    // any other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_path = m_outputPath.substr(0, slash + 1) + tempname::make(name); // npos + 1 == 0
        // Never wider than the final mode while it is written; the umask applies to 0644.
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_replacing ? 0600 : 0644);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int err = errno;
        m_path.clear(); // not ours
        return fail(Status::IoError, errnoText("cannot create a temporary file in " + m_folder, err));
    }
    return {};
}

Result PackFile::finish(std::vector<std::uint8_t>& block, std::uint32_t dirEnd, std::uint8_t key, std::uint8_t mask)
{
    std::uint8_t header[format::kHeaderSize];
    format::writeU32(header, format::kMarker);
    format::writeU32(header + 4, format::kVersion);
    format::writeU32(header + 8, dirEnd);
    format::writeU32(header + 12, key);
    format::writeU32(header + 16, format::kHeaderSize);
    // The block is encrypted as the bytes at offset kHeaderSize, which is where it is written,
    // because the encryption is keyed by file offset.
    crypt::apply(block.data(), block.size(), format::kHeaderSize, mask);
    if (!fileio::writeAll(m_fd, header, sizeof header, 0) ||
        !fileio::writeAll(m_fd, block.data(), block.size(), format::kHeaderSize))
        return fail(Status::IoError, errnoText("cannot write the archive", errno));
    // Only a replaced archive gets the old permission bits; a new one keeps 0644 less the umask.
    if (m_replacing && ::fchmod(m_fd, m_oldMode & 0777) != 0)
        return fail(Status::IoError, errnoText("cannot set the archive's mode", errno));
    if (::fsync(m_fd) != 0)
        return fail(Status::IoError, errnoText("cannot flush the archive to disk", errno));
    // m_fd is reset before close so the destructor cannot close the descriptor again, even when
    // close fails.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(Status::IoError, errnoText("cannot write the archive", errno));
    return {};
}

std::string PackFile::keepAside()
{
    m_keep = true;
    return m_path;
}

Result PackFile::placeOver()
{
    if (::rename(m_path.c_str(), m_outputPath.c_str()) != 0)
        return fail(Status::IoError, errnoText("cannot replace the archive", errno));
    // From here the file exists only under the archive's name, so the destructor must not unlink
    // the temporary path.
    m_keep = true;
    // The archive is in place; a crash before the folder is flushed could still undo that.
    if (const int err = flushFolder(m_folder); err != 0)
        return fail(Status::IoError,
                    errnoText("the archive was replaced, but its folder cannot be flushed to disk", err));
    return {};
}

} // namespace hpi::pack
