#include "platform/WorkFolderFile.h"

#include "platform/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

private:
    int m_fd;
};

// Opens the folder that holds path by walking down from root, no component followed when
// it is a link; sets name to the path's last component. False with errno set.
bool openParent(const QString& root, const QString& path, Descriptor& folder, QString& name)
{
    if (!isUnderFolder(root, path)) {
        errno = EXDEV;
        return false;
    }
    const QString base = QDir::cleanPath(root);
    const QString full = QDir::cleanPath(path);
    const QStringList parts =
        full.mid(base.endsWith(QLatin1Char('/')) ? base.size() : base.size() + 1).split(QLatin1Char('/'));
    folder.reset(::open(native(base).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd() < 0)
        return false;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(folder.fd(), native(parts.at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return false;
        folder.reset(next);
    }
    name = parts.last();
    return true;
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

bool readFileInside(const QString& root, const QString& path, std::string& bytes, QString* error)
{
    Descriptor folder;
    QString name;
    if (!openParent(root, path, folder, name)) {
        setError(error, QStringLiteral("cannot read"), path, errno);
        return false;
    }
    // No link followed, and nothing waits on a pipe put in the file's place.
    Descriptor file(::openat(folder.fd(), native(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0) {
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
        const ssize_t n = ::read(file.fd(), bytes.data() + done, bytes.size() - done);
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

} // namespace platform
