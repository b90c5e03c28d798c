#include "platform/WorkFolderFile.h"

#include "fileio/WriteAll.h"
#include "platform/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray native(const QString& name) { return QFile::encodeName(name); }

void setError(QString* error, const QString& what, const QString& path, int err)
{
    if (error)
        *error = what + QLatin1Char(' ') + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

// A file or folder descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int fd() const { return m_fd; }
    void release() { m_fd = -1; }

private:
    int m_fd;
};

// The components of path after root; nullopt when path is not root itself or lexically
// under it.
std::optional<QStringList> partsUnder(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return std::nullopt;
    const QString base = QDir::cleanPath(root);
    const QString full = QDir::cleanPath(path);
    if (full == base)
        return QStringList();
    if (!isUnderFolder(root, path))
        return std::nullopt;
    return full.mid(base.endsWith(QLatin1Char('/')) ? base.size() : base.size() + 1).split(QLatin1Char('/'));
}

// Opens a folder without following a link in its place. False with errno set, ELOOP when a
// link stands there.
int openFolderAt(int at, const QByteArray& name)
{
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) {
        struct stat st {};
        const bool link = ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        errno = link ? ELOOP : ENOTDIR;
    }
    return fd;
}

// Opens root, then each of parts in turn, no component followed when it is a link. False
// with errno set.
bool walkDown(const QString& root, const QStringList& parts, Descriptor& folder)
{
    folder.reset(openFolderAt(AT_FDCWD, native(QDir::cleanPath(root))));
    if (folder.fd() < 0)
        return false;
    for (const QString& part : parts) {
        const int next = openFolderAt(folder.fd(), native(part));
        if (next < 0)
            return false;
        folder.reset(next);
    }
    return true;
}

// Opens the folder that holds path by walking down from root, no component followed when
// it is a link; sets name to the path's last component. False with errno set.
bool openParent(const QString& root, const QString& path, Descriptor& folder, QString& name)
{
    std::optional<QStringList> parts = isUnderFolder(root, path) ? partsUnder(root, path) : std::nullopt;
    if (!parts) {
        errno = EXDEV;
        return false;
    }
    name = parts->takeLast();
    return walkDown(root, *parts, folder);
}

} // namespace

bool isUnderFolder(const QString& root, const QString& path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString base = QDir::cleanPath(root);
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    const QString full = QDir::cleanPath(path);
    return full.size() > prefix.size() && full.startsWith(prefix);
}

bool writeFileInside(const QString& root, const QString& path, std::string_view bytes, QString* error,
                     Durability durability)
{
    Descriptor folder;
    QString name;
    if (!openParent(root, path, folder, name)) {
        setError(error, QStringLiteral("cannot write"), path, errno);
        return false;
    }
    return writeFileAtomicAt(folder.fd(), name, bytes, path, error, durability);
}

bool writeFileInside(const QString& root, const QString& path, const std::function<bool(AtomicWriter&)>& fill,
                     QString* error, Durability durability)
{
    Descriptor folder;
    QString name;
    if (!openParent(root, path, folder, name)) {
        setError(error, QStringLiteral("cannot write"), path, errno);
        return false;
    }
    AtomicWriter writer(folder.fd(), name, path, durability);
    if (writer.ok() && fill(writer) && writer.commit())
        return true;
    if (error)
        *error = writer.error();
    return false;
}

bool removeFileInside(const QString& root, const QString& path, QString* error)
{
    Descriptor folder;
    QString name;
    if (!openParent(root, path, folder, name)) {
        if (errno == ENOENT)
            return true; // its folder is gone, so is the file
        setError(error, QStringLiteral("cannot remove"), path, errno);
        return false;
    }
    OwnFolderChange change(folder.fd());
    if (::unlinkat(folder.fd(), native(name).constData(), 0) == 0) {
        change.after(QString(), name);
        return true;
    }
    if (errno == ENOENT)
        return true;
    setError(error, QStringLiteral("cannot remove"), path, errno);
    return false;
}

namespace {

// Reads the open file whole when it is a regular file (st: its status, when already known).
// False with errno set and the reason in error.
bool readWhole(int fd, const QString& path, std::string& bytes, QString* error, const struct stat* known = nullptr)
{
    struct stat st {};
    if (known) {
        st = *known;
    } else if (::fstat(fd, &st) != 0) {
        setError(error, QStringLiteral("cannot read"), path, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        if (error)
            *error = QStringLiteral("cannot read ") + path + QStringLiteral(": not a regular file");
        return false;
    }
    bytes.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, QStringLiteral("cannot read"), path, errno);
            return false;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return true;
}

// No link followed, and nothing waits on a pipe put in the file's place.
constexpr int OpenFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Writes bytes at the start of the open file. False with errno set.
bool writeAllAt(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

bool writeNewFileAt(int folder, const QByteArray& name, std::string_view bytes)
{
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folder, name.constData(), Flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT)
            return false;
        fd = ::openat(folder, name.constData(), Flags, 0666);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    bool written = fileio::writeAll(fd, bytes.data(), bytes.size()) && ::fstat(fd, &st) == 0;
    int error = errno;
    if (written && st.st_nlink == 0) {
        // Removed by something else meanwhile: its name may now be another file's.
        written = false;
        error = ENOENT;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written && error != ENOENT)
        ::unlinkat(folder, name.constData(), 0);
    errno = error;
    return written;
}

bool readFileInside(const QString& root, const QString& path, std::string& bytes, QString* error)
{
    Descriptor folder;
    QString name;
    if (!openParent(root, path, folder, name)) {
        setError(error, QStringLiteral("cannot read"), path, errno);
        return false;
    }
    Descriptor file(::openat(folder.fd(), native(name).constData(), O_RDONLY | OpenFileFlags));
    if (file.fd() < 0) {
        setError(error, QStringLiteral("cannot read"), path, errno);
        return false;
    }
    return readWhole(file.fd(), path, bytes, error);
}

// ---- an owned folder opened once ------------------------------------------------------------

OwnedFolder::OwnedFolder(const QString& root, const QString& folder)
    : m_path(folder)
{
    const std::optional<QStringList> parts = partsUnder(root, folder);
    Descriptor opened;
    if (!parts) {
        m_error = EXDEV;
    } else if (!walkDown(root, *parts, opened)) {
        m_error = errno;
    } else {
        m_fd = opened.fd();
        opened.release();
    }
}

OwnedFolder::~OwnedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OwnedFolder::files(std::vector<std::string>& names) const
{
    names.clear();
    const int fd = m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        if (m_fd < 0)
            errno = m_error;
        return false;
    }
    DIR* const dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    ::rewinddir(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not say; ask, without following a link.
            struct stat st {};
            if (::fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        if (type == DT_REG || type == DT_LNK)
            names.emplace_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

// ---- a scratch file ---------------------------------------------------------------------------

ScratchFile::ScratchFile(const OwnedFolder& folder, const QString& name, const QString& shownPath, bool writable)
    : m_folder(folder.fd())
    , m_name(name)
    , m_shown(shownPath)
{
    if (m_folder < 0) {
        m_openError = folder.openError();
        return;
    }
    const QByteArray bytes = native(name);
    if (writable) {
        m_fd = ::openat(m_folder, bytes.constData(), O_RDWR | OpenFileFlags);
        if (m_fd < 0 && errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY) {
            m_openError = errno;
            return;
        }
    }
    if (m_fd < 0) {
        writable = false;
        m_fd = ::openat(m_folder, bytes.constData(), O_RDONLY | OpenFileFlags);
    }
    if (m_fd < 0 || ::fstat(m_fd, &m_status) != 0) {
        m_openError = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_inPlace = writable && S_ISREG(m_status.st_mode) && m_status.st_nlink == 1;
}

ScratchFile::~ScratchFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ScratchFile::read(std::string& bytes, QString* error)
{
    if (m_fd < 0) {
        errno = m_openError;
        setError(error, QStringLiteral("cannot read"), m_shown, errno);
        return false;
    }
    return readWhole(m_fd, m_shown, bytes, error, &m_status);
}

bool ScratchFile::rewrite(std::string_view bytes, QString* error)
{
    if (!m_inPlace)
        return m_folder >= 0 && writeFileAtomicAt(m_folder, m_name, bytes, m_shown, error, Durability::NoFlush);
    // Written over the old content from its start, then cut to the new length: no change of
    // the folder's entries, and no truncation to nothing, which some file systems answer by
    // writing the file out at once.
    if (writeAllAt(m_fd, bytes) &&
        (off_t(bytes.size()) >= m_status.st_size || ::ftruncate(m_fd, off_t(bytes.size())) == 0))
        return true;
    const int err = errno;
    setError(error, QStringLiteral("cannot write"), m_shown, err);
    ::close(m_fd);
    m_fd = -1;
    m_inPlace = false;
    OwnFolderChange change(m_folder);
    if (::unlinkat(m_folder, native(m_name).constData(), 0) == 0)
        change.after(QString(), m_name);
    errno = err;
    return false;
}

} // namespace platform
