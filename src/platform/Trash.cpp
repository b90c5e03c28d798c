#include "platform/Trash.h"

#include "fileio/WriteAll.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/Seams.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString InfoSuffix = QStringLiteral(".trashinfo");

QByteArray native(const QString& path) { return nativePath(path); }

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A folder of the trash that belongs to this user: made (mode 0700) where it is missing; one
// that stands must be a real folder of the user's, never a link.
bool ownFolder(const QString& path, QString* error)
{
    const QByteArray bytes = native(path);
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error,
                 QStringLiteral("the trash folder ") + path + QStringLiteral(" cannot be made: ") + reasonOf(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        setError(error, QStringLiteral("the trash folder ") + path + QStringLiteral(" is not a folder of this user"));
        return false;
    }
    return true;
}

// The home trash: as ownFolder, but a link there is followed where it leads to a folder of
// the user's (dotfile managers make such links). Only the home trash is taken through a link:
// one in a trash shared by the users of a file system could lead anywhere.
bool homeTrashFolder(const QString& path, QString* error)
{
    struct stat st {};
    const QByteArray bytes = native(path);
    if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return ownFolder(path, error);
    if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        setError(error, QStringLiteral("the trash folder ") + path + QStringLiteral(" is not a folder of this user"));
        return false;
    }
    return true;
}

// The file system of the nearest folder on the way to path that exists.
std::optional<dev_t> deviceOnTheWay(QString path)
{
    for (;;) {
        struct stat st {};
        if (::stat(native(path).constData(), &st) == 0)
            return st.st_dev;
        const QString up = QFileInfo(path).path();
        if (up == path)
            return std::nullopt;
        path = up;
    }
}

// The top folder of the file system (device) that holds folder.
QString topOf(const QString& folder, dev_t device)
{
    QString top = QFileInfo(folder).canonicalFilePath();
    if (top.isEmpty())
        top = QFileInfo(folder).absoluteFilePath();
    for (;;) {
        const QString up = QFileInfo(top).path();
        struct stat st {};
        if (up == top || ::stat(native(up).constData(), &st) != 0 || st.st_dev != device)
            return top;
        top = up;
    }
}

struct TrashPlace {
    QString trash;
    QString top; // the top folder a trash of another file system lies in; empty for the home trash
};

// The trash for the files of folder. A file of the home file system goes to the home trash or
// nowhere: another trash of that file system would hide it from the user.
std::optional<TrashPlace> trashFor(const QString& folder, QString* error)
{
    struct stat st {};
    if (::stat(native(folder).constData(), &st) != 0) {
        setError(error, QStringLiteral("its folder cannot be read: ") + reasonOf(errno));
        return std::nullopt;
    }
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) {
        const QString home = dataHome + QStringLiteral("/Trash");
        if (deviceOnTheWay(home) == st.st_dev) {
            QDir().mkpath(dataHome);
            if (!homeTrashFolder(home, error))
                return std::nullopt;
            return TrashPlace{home, {}};
        }
    }
    const QString top = topOf(folder, st.st_dev);
    const QString base = top == QLatin1String("/") ? QString() : top;
    const QString user = QString::number(::getuid());
    // One an administrator set up for every user: a real folder with the sticky bit.
    const QString shared = base + QStringLiteral("/.Trash");
    struct stat sharedStat {};
    if (::lstat(native(shared).constData(), &sharedStat) == 0 && S_ISDIR(sharedStat.st_mode) &&
        (sharedStat.st_mode & S_ISVTX) && ownFolder(shared + QLatin1Char('/') + user, nullptr))
        return TrashPlace{shared + QLatin1Char('/') + user, top};
    QString why;
    const QString own = base + QStringLiteral("/.Trash-") + user;
    if (ownFolder(own, &why))
        return TrashPlace{own, top};
    setError(error, QStringLiteral("there is no trash on the file system of ") + folder + QStringLiteral(" (") + why +
                        QLatin1Char(')'));
    return std::nullopt;
}

// The longest name a folder takes.
long nameLimit(const QString& folder)
{
    const long limit = ::pathconf(native(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

// The file's name in the trash: its own, with a number added while the trash holds that name
// already, its start kept where the information file's name would be too long (the full path
// stands in the information file). The information file is made under it at once (O_EXCL),
// so that two removals never take one name. The name, or nothing with the reason.
std::optional<QString> takeName(const QString& files, const QString& info, const QString& fileName,
                                const QByteArray& contents, QString* error)
{
    const long limit = std::min(nameLimit(files), nameLimit(info));
    for (int n = 1; n <= 10000; ++n) {
        const QString number = n == 1 ? QString() : QLatin1Char('.') + QString::number(n);
        QString head = fileName;
        while (head.size() > 1 && native(head + number + InfoSuffix).size() > limit)
            head.chop(head.size() >= 2 && head.at(head.size() - 1).isLowSurrogate() ? 2 : 1);
        const QString name = head + number;
        struct stat st {};
        if (::lstat(native(files + QLatin1Char('/') + name).constData(), &st) == 0)
            continue;
        const QByteArray infoPath = native(info + QLatin1Char('/') + name + InfoSuffix);
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            setError(error, QStringLiteral("the trash cannot take it: ") + reasonOf(errno));
            return std::nullopt;
        }
        const bool written =
            fileio::writeAll(fd, contents.constData(), std::size_t(contents.size())) && ::fsync(fd) == 0;
        const int err = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.constData());
            setError(error, QStringLiteral("the trash cannot take it: ") + reasonOf(written ? errno : err));
            return std::nullopt;
        }
        return name;
    }
    setError(error, QStringLiteral("the trash holds too many files of that name"));
    return std::nullopt;
}

// The trash that would take the file at path, with its two folders made.
std::optional<TrashPlace> placeFor(const QString& path, QString* error)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0) {
        setError(error, reasonOf(errno));
        return std::nullopt;
    }
    std::optional<TrashPlace> place = trashFor(QFileInfo(path).path(), error);
    if (place && (!ownFolder(place->trash + QStringLiteral("/files"), error) ||
                  !ownFolder(place->trash + QStringLiteral("/info"), error)))
        return std::nullopt;
    return place;
}

// Writes a file of about an information file's size into folder and removes it again.
bool probeWrite(const QString& folder, QString* error)
{
    QByteArray name = native(folder + QStringLiteral("/.vrnh-probe-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("the trash cannot take it: ") + reasonOf(errno));
        return false;
    }
    const QByteArray contents(512, '\n');
    const bool written = fileio::writeAll(fd, contents.constData(), std::size_t(contents.size())) && ::fsync(fd) == 0;
    int err = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        err = errno;
    ::unlink(name.constData());
    if (written && closed)
        return true;
    setError(error, QStringLiteral("the trash cannot take it: ") + reasonOf(err));
    return false;
}

} // namespace

bool trashCanTake(const QString& path, QString* error)
{
    const std::optional<TrashPlace> place = placeFor(path, error);
    return place && probeWrite(place->trash + QStringLiteral("/info"), error) &&
           probeWrite(place->trash + QStringLiteral("/files"), error);
}

std::optional<QString> moveToTrash(const QString& path, QString* error)
{
    const QFileInfo file(path);
    const QString folder = file.path();
    const std::optional<TrashPlace> place = placeFor(path, error);
    if (!place)
        return std::nullopt;
    const QString files = place->trash + QStringLiteral("/files");
    const QString info = place->trash + QStringLiteral("/info");

    // Where it was: absolute for the home trash, from the top folder for another one. In its
    // bytes, so that a name that is not UTF-8 comes back as it was.
    QByteArray original = native(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/') + file.fileName());
    if (!place->top.isEmpty() && place->top != QLatin1String("/"))
        original = original.mid(native(place->top).size() + 1);
    else if (!place->top.isEmpty())
        original = original.mid(1);
    const QByteArray contents = "[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\nDeletionDate=" +
                                system().now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8() + "\n";
    const std::optional<QString> name = takeName(files, info, file.fileName(), contents, error);
    if (!name)
        return std::nullopt;

    const QString trashed = files + QLatin1Char('/') + *name;
    QString why;
    if (!renameToFreeName(path, trashed, &why)) {
        ::unlink(native(info + QLatin1Char('/') + *name + InfoSuffix).constData());
        setError(error, why);
        return std::nullopt;
    }
    return trashed;
}

bool putBackFromTrash(const QString& trashed, const QString& path, QString* error)
{
    if (!renameToFreeName(trashed, path, error))
        return false;
    const QString trash = QFileInfo(QFileInfo(trashed).path()).path();
    ::unlink(native(trash + QStringLiteral("/info/") + QFileInfo(trashed).fileName() + InfoSuffix).constData());
    return true;
}

} // namespace platform
