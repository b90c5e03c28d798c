#include "mainwindow/WorkFolder.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/Startup.h"
#include "platform/FileNames.h"
#include "platform/HeldFolder.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mainwindow {

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(platform::withoutTrailingSeparator(path)); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The user can remove what stands at path: something of the user's own, in a folder the
// user may change.
bool removableByUser(const QString& path)
{
    const QByteArray name = nativePath(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    const QString parent = QFileInfo(platform::withoutTrailingSeparator(path)).absolutePath();
    return ::access(nativePath(parent).constData(), W_OK | X_OK) == 0;
}

[[noreturn]] void refuseWorkFolder(const QString& folder, const QString& reason)
{
    // Removing it helps only where there is something of the user's own to remove; another
    // user's folder, or one that cannot be made, calls for another TMP.
    const QString remedy = removableByUser(folder) ? QStringLiteral("Please remove it or set TMP to another folder")
                                                   : QStringLiteral("Please set TMP to another folder");
    windows::showCritical(nullptr,
                          QStringLiteral("Varnholt cannot use its work folder ") + folder +
                              QStringLiteral(" because ") + reason + QStringLiteral(".\r") + remedy +
                              QStringLiteral(", then start Varnholt again."),
                          QStringLiteral("Work Folder"));
    startup::endAtOnce(1);
}

// Makes folder and the folders above it that are missing; the errno of the first that
// cannot be made, after removing those made here. 0 when it stands.
int makeFolderPath(const QString& folder)
{
    const QString path = QDir::cleanPath(folder);
    QStringList made;
    int error = 0;
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1);; at = path.indexOf(QLatin1Char('/'), at + 1)) {
        const QString part = at < 0 ? path : path.left(at);
        struct stat st {};
        if (::mkdir(nativePath(part).constData(), 0777) == 0)
            made.prepend(part);
        else if (errno != EEXIST || ::stat(nativePath(part).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = errno == EEXIST ? ENOTDIR : errno;
            break;
        }
        if (at < 0)
            break;
    }
    if (error != 0)
        for (const QString& part : made)
            ::rmdir(nativePath(part).constData());
    return error;
}

// Makes the work folder's tree in the folder open at fd, relative to it: private to the
// user, with the marker and every subfolder. False with why set.
bool makeTree(int fd, QString* why)
{
    if (::fchmod(fd, 0700) != 0) { // whatever the umask or an earlier run left
        *why = QStringLiteral("its mode cannot be set (") + systemError(errno) + QLatin1Char(')');
        return false;
    }
    QString error;
    if (!files::CreateWorkFolderMarkerAt(fd, &error)) {
        *why = QStringLiteral("it cannot be marked as the program's work folder (") + error + QLatin1Char(')');
        return false;
    }
    for (const char* name : WorkSubfolders) {
        const QString shown = QStringLiteral("its subfolder ") + QLatin1String(name);
        if (::mkdirat(fd, name, 0700) != 0 && errno != EEXIST) {
            *why = shown + QStringLiteral(" cannot be created (") + systemError(errno) + QLatin1Char(')');
            return false;
        }
        const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        const bool ours = sub >= 0 && ::fstat(sub, &st) == 0 && st.st_uid == ::getuid() && ::fchmod(sub, 0700) == 0;
        if (sub >= 0)
            ::close(sub);
        if (!ours) {
            *why = shown + QStringLiteral(" is not a folder of your own");
            return false;
        }
    }
    return true;
}

} // namespace

QString GeneralDateTime(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long form may name the time zone; the general date form does not.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt{1,4}\\b"));
    timeFormat.remove(zone);
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

void AppendPurgeLogEntry()
{
    startup::setStatus(QStringLiteral("Writing new purge.log entry..."));
    startup::yield();
    QFile log(files::resolveExistingPath(gamedata::ProgramDir + QStringLiteral("/purge.log")));
    // A program folder the user cannot write to only loses the log line.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString line = QStringLiteral("----- new run on ") + GeneralDateTime(platform::system().now()) +
                             QStringLiteral(" -------\r\n");
        log.write(line.toUtf8());
    }
}

void DeleteUpdaterLeftovers()
{
    for (const char* name : {"launch.exe", "silent.exe", "aupdate.exe"}) {
        const QString path = files::resolveExistingPath(gamedata::ProgramDir + QLatin1Char('/') + QLatin1String(name));
        if (files::FileExists(path))
            QFile::remove(path);
    }
}

QString WorkFolderParent()
{
    const QString tmp = platform::system().environment(QStringLiteral("TMP"));
    if (!tmp.isEmpty())
        return tmp;
    windows::DebugLog(QStringLiteral("Fetch TMP from environment failed. (Code 1)"));
    return gamedata::ProgramDir + QStringLiteral("/TEMP");
}

QString WorkFolderName(const QString& parent)
{
    struct stat st {};
    if (::stat(nativePath(parent).constData(), &st) != 0 || !(st.st_mode & S_IWOTH))
        return QStringLiteral("VRNH");
    // A folder everybody writes to (such as /tmp): the name carries the user, so users
    // never meet each other's work folder.
    const QString user = platform::system().userName();
    return QStringLiteral("VRNH-") + (platform::isSafeName(user) ? user : QString::number(::getuid()));
}

bool TakeWorkFolder()
{
    // Taken as an absolute path once: every purge and removal names it that way, whatever
    // the current folder is later.
    QString parent = WorkFolderParent();
    if (QDir::isRelativePath(parent))
        parent = QDir::currentPath() + QLatin1Char('/') + parent;
    const int error = makeFolderPath(parent);
    const QString work = parent + QLatin1Char('/') + WorkFolderName(parent) + QLatin1Char('/');
    if (error != 0)
        refuseWorkFolder(work, QStringLiteral("its folder ") + platform::withoutTrailingSeparator(parent) +
                                   QStringLiteral(" cannot be created (") + systemError(error) + QLatin1Char(')'));

    // The lock belongs to the folder itself, so the folder must stand before it is taken; one
    // made here is empty and private. Another instance's end may remove the folder between
    // the making and the taking: then it is made anew.
    constexpr int Tries = 4;
    platform::HeldFolder held;
    for (int attempt = 1;; ++attempt) {
        if (::mkdir(nativePath(work).constData(), 0700) != 0 && errno != EEXIST)
            refuseWorkFolder(work, QStringLiteral("it cannot be created (") + systemError(errno) + QLatin1Char(')'));
        held = platform::HeldFolder::take(work);
        if (held.state() != platform::HeldFolder::State::Missing || attempt == Tries)
            break;
    }
    if (held.state() == platform::HeldFolder::State::HeldElsewhere)
        return false;
    if (!held.held())
        refuseWorkFolder(work, held.why());
    if (!held.locked()) // a file system that cannot lock: the run goes on as it would have without one
        windows::DebugLog(QStringLiteral("the work folder is not locked: ") + held.lockError());
    if (!files::IsMarkedWorkFolderAt(held.fd()) && !files::IsEmptyFolderAt(held.fd())) {
        // Not made by this program: nothing in it is ours to delete.
        refuseWorkFolder(work, QStringLiteral("it holds files that Varnholt did not put there"));
    }
    files::HoldWorkFolder(std::move(held));
    gamedata::TempDir = work;
    return true;
}

void ReleaseWorkFolder() { files::LetGoOfWorkFolder(); }

void MakeTempDirs()
{
    startup::setStatus(QStringLiteral("Finding temporary directory..."));
    startup::yield();
    const QString work = gamedata::TempDir;
    const int folder = files::HeldWorkFolder().fd();

    // The folder stays: its lock keeps other instances out of it.
    if (files::IsMarkedWorkFolderAt(folder)) {
        startup::setStatus(QStringLiteral("Cleaning out temp dir..."));
        startup::yield();
        startup::yield();
        if (!files::PurgeDir(work, QStringLiteral("*.*")))
            refuseWorkFolder(work, QStringLiteral("a file left in it by an earlier run cannot be deleted"));
    }
    windows::DebugLog(QStringLiteral("Temp. Dir identified as ") + gamedata::TempDir);

    startup::yield();
    startup::setStatus(QStringLiteral("Creating temporary directories..."));
    QString why;
    if (!makeTree(folder, &why)) {
        files::DisposeOfWorkFolder(); // what this start made of it
        refuseWorkFolder(work, why);
    }
    windows::DebugLog(QStringLiteral("Creation of tempdir successful!"));
    windows::DebugLog(QStringLiteral("Creation of download tempdur successful!"));
    startup::yield();
}

platform::HeldFolder MakeWorkFolderIn(const QString& chosen, QString* why)
{
    // The folder is found by its bytes, and its path must be UTF-8 text: the work folder's
    // path is kept as text, and the U+FFFD that Qt makes of a name that is not UTF-8 would
    // lead to another folder, one that is named with that sign.
    if (chosen.contains(QChar(QChar::ReplacementCharacter))) {
        *why = QStringLiteral("its name holds the sign \uFFFD, which stands for a name that is not UTF-8 text, so "
                              "it cannot be told which folder is meant; rename the folder");
        return {};
    }
    char* const resolved = ::realpath(platform::nativePath(chosen).constData(), nullptr);
    const QByteArray real = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    struct stat st {};
    if (real.isEmpty() || ::stat(real.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("it cannot be found");
        return {};
    }
    if (!platform::isUtf8Name(std::string_view(real.constData(), std::size_t(real.size())))) {
        *why = QStringLiteral("its path ") + platform::shownName(platform::decodePath(real)) +
               QStringLiteral(" holds a name that is not UTF-8 text, which the work folder's path may not; rename "
                              "that folder");
        return {};
    }
    const QString folder = QString::fromUtf8(real);
    // The work folder is a private folder made inside the one chosen, so any mounted file
    // system will do; the root of them all will not.
    if (folder == QDir::rootPath()) {
        *why = QStringLiteral("it is the root of the file system");
        return {};
    }
    // A work folder made in the one held now would go with it when that one is removed,
    // whatever path (a bind mount, say) leads to it.
    switch (files::HeldWorkFolder().placeOf(folder)) {
    case platform::HeldFolder::Place::Itself:
        *why = QStringLiteral("it is the work folder Varnholt uses now");
        return {};
    case platform::HeldFolder::Place::Inside:
        *why = QStringLiteral("it lies inside the work folder Varnholt uses now");
        return {};
    case platform::HeldFolder::Place::Unknown: *why = QStringLiteral("it cannot be found"); return {};
    case platform::HeldFolder::Place::Apart: break;
    }
    if (folder == QFileInfo(QDir::homePath()).canonicalFilePath()) {
        *why = QStringLiteral("it is your home folder");
        return {};
    }
    if (!gamedata::TADir.isEmpty() &&
        folder == QFileInfo(platform::withoutTrailingSeparator(gamedata::TADir)).canonicalFilePath()) {
        *why = QStringLiteral("it is the game folder");
        return {};
    }

    // A name nobody has taken, made private to the user in one step, and held before anything
    // goes into it.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/VRNH-XXXXXX"));
    if (!::mkdtemp(name.data())) {
        *why = QStringLiteral("no folder can be made in it (") + systemError(errno) + QLatin1Char(')');
        return {};
    }
    platform::HeldFolder work = platform::HeldFolder::take(QFile::decodeName(name));
    QString error;
    if (!work.held() || !makeTree(work.fd(), &error)) {
        *why = QStringLiteral("the work folder in it cannot be made (") + (work.held() ? error : work.why()) +
               QLatin1Char(')');
        // Only what was just made goes.
        if (work.held())
            files::DisposeOfWorkFolder(work);
        else
            ::rmdir(name.constData());
        return {};
    }
    return work;
}

void CheckFreeSpace()
{
    startup::yield();
    startup::setStatus(QStringLiteral("Getting free disk space..."));
    startup::yield();
    const std::int64_t bytes = platform::system().freeBytes(gamedata::TempDir);
    const double megabytes = bytes > 0 ? double(bytes) / 1024 / 1024 : 0.0;
    if (megabytes < 30) {
        // The drive of the work folder: the file system it lies on.
        const QStorageInfo volume(gamedata::TempDir);
        const QString drive = volume.isValid() && !volume.rootPath().isEmpty() ? volume.rootPath() : gamedata::TempDir;
        windows::showCritical(
            nullptr,
            QStringLiteral("Insufficient disk space for Varnholt to operate. Free up at LEAST 30mb of "
                           "space on drive ") +
                drive + QStringLiteral(" to run Varnholt."),
            QStringLiteral("Insufficient Disk Space"));
        startup::endAtOnce(1);
    }
    if (megabytes < 100) {
        windows::ShowErrorBox(
            QStringLiteral("Disk Space Low"), QStringLiteral("WARNING"),
            QStringLiteral("You have only got ") + platform::generalForm(megabytes) +
                QStringLiteral(" MB of free disk space for Varnholt to operate with. Errors my occur if you "
                               "extract large files etc."));
    }
}

void CopyPrecache()
{
    if (settings::readText(settings::Precache) != QLatin1String("Yes"))
        return;
    startup::setStatus(QStringLiteral("Copying precache files..."));
    startup::yield();
    const QString twoNuls = QString(QChar(0)) + QChar(0);
    files::ShellFileOpRecord copy;
    copy.operation = files::ShellFileOpCopy;
    copy.sources = gamedata::ProgramDir + QStringLiteral("/precache/*.bmp") + twoNuls;
    copy.targets = files::resolveExistingPath(gamedata::TempDir + QStringLiteral("bmpics")) + twoNuls;
    copy.flags = files::ShellFileOpSimpleProgress;
    copy.progressTitle = QStringLiteral("Copying precache files...");
    files::ShellFileOp(copy); // missing pictures only mean fewer pictures at once
}

} // namespace mainwindow
