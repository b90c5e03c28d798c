#include "platform/WhyNotWritable.h"

#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString ofFolder(const QString& folder, int err)
{
    return systemText(err) + QStringLiteral(" (the folder \"") + folder + QStringLiteral("\")");
}

} // namespace

QString whyNotWritable(const QString& file)
{
    const QByteArray name = nativePath(file);
    struct stat st {};
    int fileError = 0; // why the file cannot be looked at, when its folders do not say
    if (::stat(name.constData(), &st) == 0) {
        // Opened to write without creating or truncating anything.
        const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return systemText(errno);
        ::close(fd);
    } else if (errno != ENOENT) {
        fileError = errno;
    }

    // The nearest folder that exists must take a new entry: the file written beside the
    // old one, or the first missing folder on the way to it. Looking up from a name that
    // a file cuts off finds that file.
    QString folder = QFileInfo(file).absolutePath();
    while (::stat(nativePath(folder).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return ofFolder(folder, errno);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return ofFolder(folder, ENOENT);
        folder = parent;
    }
    const QByteArray folderName = nativePath(folder);
    if (!S_ISDIR(st.st_mode))
        return ofFolder(folder, ENOTDIR);
    if (::access(folderName.constData(), W_OK | X_OK) != 0)
        return ofFolder(folder, errno);
    struct statvfs fs {};
    if (::statvfs(folderName.constData(), &fs) == 0 && (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0)
        return ofFolder(folder, ENOSPC);
    return fileError ? systemText(fileError) : QString();
}

} // namespace platform
