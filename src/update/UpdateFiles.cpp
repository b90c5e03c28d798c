/*
 * Finds and opens the private update folder and works on the files in it through the folder's
 * descriptor. UpdateFolder::open walks the path from the root one component at a time with openat,
 * each step relative to a folder it already holds. The folder named update and its parent are made
 * with mode 0700 and opened with O_NOFOLLOW. The file calls then resolve names through m_fd, so
 * renames above the folder do not redirect them.
 */
#include "update/UpdateFiles.h"

#include "platform/PathResolver.h"
#include "platform/Seams.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update {

namespace {

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Opens (and with create, first makes) the folder name inside the open folder at, never
// following a link.
int openFolderAt(int at, const QByteArray& name, bool create)
{
    // EEXIST is tolerated so an existing folder is reused. The openat then refuses it if it is a
    // link or not a folder.
    if (create && ::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    return ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

QString UpdateFolderPath()
{
    // A relative or empty XDG_CACHE_HOME falls back to HOME/.cache. If HOME is not absolute
    // either, the path is empty.
    QString base = platform::system().environment(QStringLiteral("XDG_CACHE_HOME"));
    if (!base.startsWith(QLatin1Char('/'))) {
        const QString home = platform::system().environment(QStringLiteral("HOME"));
        if (!home.startsWith(QLatin1Char('/')))
            return {};
        base = home + QStringLiteral("/.cache");
    }
    // Trailing separators are dropped, so "/tmp/c/" and "/tmp/c" name the same folder.
    return platform::withoutTrailingSeparator(base) + QStringLiteral("/Varnholt/update");
}

UpdateFolder::~UpdateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool UpdateFolder::open(bool create, QString* error)
{
    m_path = UpdateFolderPath();
    if (m_path.isEmpty()) {
        setError(error, QStringLiteral("no cache folder is known (HOME is not set)"));
        return false;
    }
    // The cache folder itself is the user's to place (it may be a link); every folder
    // below it is opened without following links and made private.
    const QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (qsizetype i = 0; i < parts.size() && fd >= 0; ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        // ours holds only for the last two components, the folder named update and its parent.
        const bool ours = i >= parts.size() - 2;
        int next =
            ours ? openFolderAt(fd, name, create) : ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A missing parent is made only with create. The result of mkdirat goes unchecked because
        // the next openat reports any failure.
        if (next < 0 && !ours && create && errno == ENOENT) {
            ::mkdirat(fd, name.constData(), 0700);
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        // errno is kept across close, so the message gives the failing call's reason.
        const int saved = errno;
        ::close(fd);
        fd = next;
        errno = saved;
    }
    if (fd < 0) {
        setError(error, m_path + QStringLiteral(": ") + reason(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid()) {
        ::close(fd);
        setError(error, m_path + QStringLiteral(" belongs to another user"));
        return false;
    }
    // The mode is changed only when group or others hold some bit: 0755 becomes 0700, while 0700
    // and 0500 are left as they are.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int saved = errno;
        ::close(fd);
        setError(error, m_path + QStringLiteral(": ") + reason(saved));
        return false;
    }
    m_fd = fd;
    return true;
}

QString UpdateFolder::filePath(const char* name) const { return m_path + QLatin1Char('/') + QLatin1String(name); }

int UpdateFolder::createFile(const char* name, QString* error)
{
    // A leftover file goes first, because O_EXCL refuses any existing name, a link included.
    removeFile(name);
    const int fd = ::openat(m_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        setError(error, filePath(name) + QStringLiteral(": ") + reason(errno));
    return fd;
}

int UpdateFolder::openFile(const char* name, int flags) const
{
    return ::openat(m_fd, name, flags | O_NOFOLLOW | O_CLOEXEC);
}

bool UpdateFolder::removeFile(const char* name) const
{
    if (m_fd < 0)
        return false;
    // A file that is already missing counts as removed.
    return ::unlinkat(m_fd, name, 0) == 0 || errno == ENOENT;
}

// Both names are relative to the open folder, so the rename stays inside it.
bool UpdateFolder::renameFile(const char* from, const char* to) const { return ::renameat(m_fd, from, m_fd, to) == 0; }

void DeleteDownloadLeftovers()
{
    UpdateFolder folder;
    // Without create, start-up never makes the folder; if it is missing there is nothing to
    // remove.
    if (!folder.open(false))
        return;
    folder.removeFile(UpdaterName);
    folder.removeFile(DownloadName);
}

} // namespace update
