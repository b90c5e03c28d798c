#include "mainwindow/WorkFolder.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/Startup.h"
#include "platform/FolderLock.h"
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
#include <sys/stat.h>
#include <unistd.h>

namespace mainwindow {

namespace {

// Held from TakeWorkFolder to the end of the program.
platform::FolderLock g_workFolderLock;

QByteArray nativePath(const QString& path) { return QFile::encodeName(platform::withoutTrailingSeparator(path)); }

[[noreturn]] void refuseWorkFolder(const QString& folder, const QString& reason)
{
    windows::showCritical(
        nullptr,
        QStringLiteral("Varnholt cannot use its work folder ") + folder + QStringLiteral(" because ") + reason +
            QStringLiteral(".\rPlease remove it or set TMP to another folder, then start Varnholt again."),
        QStringLiteral("Work Folder"));
    startup::endAtOnce(1);
}

// Empty when path is a real folder of the running user; otherwise why it is not.
QString whyNotOurFolder(const QString& path)
{
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0)
        return QStringLiteral("it cannot be found");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    return {};
}

bool isEmptyFolder(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Makes one folder of the tree, private to the user.
void makePrivateFolder(const QString& path, const QString& shownAs)
{
    if (::mkdir(nativePath(path).constData(), 0700) != 0) {
        const int error = errno;
        const QString why = error == EEXIST ? whyNotOurFolder(path) : QString();
        refuseWorkFolder(shownAs, why.isEmpty() ? QStringLiteral("it cannot be created (") +
                                                      QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")")
                                                : why);
    }
    const QString why = whyNotOurFolder(path);
    if (!why.isEmpty())
        refuseWorkFolder(shownAs, why);
    ::chmod(nativePath(path).constData(), 0700); // whatever the umask left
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
    const QString parent = WorkFolderParent();
    if (!QDir().mkpath(parent))
        refuseWorkFolder(parent, QStringLiteral("its folder cannot be created"));
    const QString work = parent + QLatin1Char('/') + WorkFolderName(parent) + QLatin1Char('/');

    // The lock belongs to the folder itself, so the folder must stand before it is taken; one
    // made here is empty and private. Another instance's end may remove the folder between
    // the look and the lock: then it is looked at anew.
    constexpr int Tries = 4;
    for (int attempt = 1;; ++attempt) {
        if (::mkdir(nativePath(work).constData(), 0700) != 0 && errno != EEXIST) {
            const int error = errno;
            refuseWorkFolder(work, QStringLiteral("it cannot be created (") +
                                       QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")"));
        }
        const QString why = whyNotOurFolder(work);
        if (why == QLatin1String("it cannot be found") && attempt < Tries)
            continue;
        if (!why.isEmpty())
            refuseWorkFolder(work, why);
        platform::FolderLock lock(work, platform::FolderLock::Links::NoFollow);
        if (lock.state() == platform::FolderLock::State::HeldElsewhere)
            return false;
        if (!lock.held()) {
            struct stat st {};
            if (::lstat(nativePath(work).constData(), &st) != 0 && attempt < Tries)
                continue;
            // A file system that cannot lock: the run goes on as it would have without one.
            windows::DebugLog(QStringLiteral("the work folder is not locked: ") + lock.error());
        }
        g_workFolderLock = std::move(lock);
        break;
    }
    if (!files::IsMarkedWorkFolder(work) && !isEmptyFolder(work)) {
        // Not made by this program: nothing in it is ours to delete.
        refuseWorkFolder(work, QStringLiteral("it holds files that Varnholt did not put there"));
    }
    gamedata::TempDir = work;
    return true;
}

void ReleaseWorkFolder() { g_workFolderLock.release(); }

void MakeTempDirs()
{
    startup::setStatus(QStringLiteral("Finding temporary directory..."));
    startup::yield();
    const QString work = gamedata::TempDir;

    // The folder stays: its lock keeps other instances out of it.
    if (files::IsMarkedWorkFolder(work)) {
        startup::setStatus(QStringLiteral("Cleaning out temp dir..."));
        startup::yield();
        startup::yield();
        if (!files::PurgeDir(work, QStringLiteral("*.*")))
            refuseWorkFolder(work, QStringLiteral("a file left in it by an earlier run cannot be deleted"));
    }
    windows::DebugLog(QStringLiteral("Temp. Dir identified as ") + gamedata::TempDir);

    startup::yield();
    startup::setStatus(QStringLiteral("Creating temporary directories..."));
    if (const QString why = whyNotOurFolder(work); !why.isEmpty())
        refuseWorkFolder(work, why);
    ::chmod(nativePath(work).constData(), 0700); // whatever the umask or an earlier run left
    if (!files::CreateWorkFolderMarker(work))
        refuseWorkFolder(work, QStringLiteral("it cannot be marked as the program's work folder"));
    windows::DebugLog(QStringLiteral("Creation of tempdir successful!"));
    for (const char* sub : WorkSubfolders)
        makePrivateFolder(work + QLatin1String(sub), work);
    windows::DebugLog(QStringLiteral("Creation of download tempdur successful!"));
    startup::yield();
}

QString MakeWorkFolderIn(const QString& chosen, QString* why)
{
    const QFileInfo info(chosen);
    const QString folder = info.canonicalFilePath();
    if (folder.isEmpty() || !info.isDir()) {
        *why = QStringLiteral("it cannot be found");
        return {};
    }
    const QStorageInfo volume(folder);
    if (folder == QDir::rootPath() ||
        (volume.isValid() && QFileInfo(volume.rootPath()).canonicalFilePath() == folder)) {
        *why = QStringLiteral("it is the root of a drive");
        return {};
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

    // A name nobody has taken, made private to the user in one step.
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/VRNH-XXXXXX"));
    if (!::mkdtemp(name.data())) {
        *why = QStringLiteral("no folder can be made in it (") + QString::fromLocal8Bit(std::strerror(errno)) +
               QLatin1Char(')');
        return {};
    }
    const QString work = QFile::decodeName(name) + QLatin1Char('/');
    bool made = files::CreateWorkFolderMarker(work);
    for (const char* sub : WorkSubfolders)
        made = made && ::mkdir(nativePath(work + QLatin1String(sub)).constData(), 0700) == 0;
    if (!made) {
        *why = QStringLiteral("the work folder in it cannot be made");
        QDir(platform::withoutTrailingSeparator(work)).removeRecursively(); // only what was just made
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
