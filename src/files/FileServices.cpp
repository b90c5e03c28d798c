#include "files/FileServices.h"

#include "fileio/WriteAll.h"
#include "gamedata/GameData.h"
#include "gamedata/SupportMail.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/Preferences.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

std::function<void(const QString&)> g_purgeProbe;

// The work folder of the running instance (HoldWorkFolder).
platform::HeldFolder g_workFolder;

bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(withoutTrailingSeparator(path)).constData(), &st) == 0;
}

// The entries of a folder, symbolic links included (also broken ones), sorted by name
// without regard to case so that a purge always meets them in the same order.
QFileInfoList sortedEntries(const QString& folder)
{
    QDir dir(folder);
    QFileInfoList list =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(list.begin(), list.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return platform::lessNoCase(a.fileName(), b.fileName()); });
    return list;
}

// VB's Right$: the last n characters, the whole text when it is shorter.
QString rightOf(const QString& text, qsizetype n) { return n >= text.size() ? text : text.right(n); }

bool matchesPattern(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*"))
        return true;
    // The length of the extension with its dot: the pattern from its first "." on.
    const qsizetype n = pattern.size() - (pattern.indexOf(QLatin1Char('.')) + 1) + 1;
    return platform::lower1252(rightOf(name, n)) == platform::lower1252(rightOf(pattern, n));
}

QString failsafeText()
{
    return QStringLiteral("REPORT THIS IMMEDIATELY TO Tobrel (") + gamedata::SupportMailAddress +
           QStringLiteral(
               ") - The program tried to delete files outside of it's allowed range. Please also send the ") +
           gamedata::ProgramDir +
           QStringLiteral("/purge.log (zipped) to Tobrel as well. Program now immediately terminating");
}

// A purge: the folder asked for, whether deletions in it are allowed (it lies in the work
// folder held), and the names to delete.
struct Purge {
    QString folder;
    bool allowed = false;
    QString pattern;
};

// Before every deletion. Outside the work folder: the box and the immediate end; with the
// failsafe switched off in the options, the deletion is refused quietly instead.
bool failsafe(const Purge& purge, const QString& heading)
{
    if (purge.allowed)
        return true;
    if (!windows::Preferences::instance()->nopurgelog()->isChecked()) {
        windows::ShowErrorBox(heading, QStringLiteral("CRITICAL ERROR"), failsafeText());
        platform::terminator().endNow(1);
    }
    windows::DebugLog(QStringLiteral("(purgedir) refused to delete outside the work folder: ") + purge.folder);
    return false;
}

constexpr int OpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the folder open at fd, in the folder's own order; nullopt when it cannot be
// listed.
std::optional<QStringList> entriesAt(int fd)
{
    // A folder of its own, so that the listing moves no position that fd shares.
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return std::nullopt;
    }
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// The names in the folder open at fd, sorted without regard to case so that a purge always
// meets them in the same order. Empty when it cannot be listed.
QStringList namesIn(int fd)
{
    QStringList names = entriesAt(fd).value_or(QStringList());
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return platform::lessNoCase(a, b); });
    return names;
}

// Opens the subfolder name of the folder open at fd, matched without regard to case, never
// through a link. -1 with errno set (ELOOP or ENOTDIR when something else stands there).
int openSubfolder(int fd, const QString& name)
{
    const int sub = ::openat(fd, QFile::encodeName(name).constData(), OpenFolderFlags);
    if (sub >= 0 || errno != ENOENT)
        return sub;
    for (const QString& other : namesIn(fd))
        if (platform::equalsNoCase(other, name))
            return ::openat(fd, QFile::encodeName(other).constData(), OpenFolderFlags);
    errno = ENOENT;
    return -1;
}

// Empties the folder open at fd, which the purge shows as shown (ending with a separator).
// Everything goes relative to the folder opened: a subfolder is entered by its name in it,
// never through a link, so a name swapped meanwhile for a link leads nowhere outside.
bool purgeAt(int fd, const QString& shown, const Purge& purge, bool workFolderItself)
{
    bool marker = false; // the work folder's own marker goes last, once everything else is gone
    for (const QString& name : namesIn(fd)) {
        const QByteArray entry = QFile::encodeName(name);
        const QString path = shown + name;
        if (workFolderItself && name == QLatin1String(WorkFolderMarkerName)) {
            marker = true;
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(st.st_mode)) {
            if (g_purgeProbe)
                g_purgeProbe(path);
            const int sub = ::openat(fd, entry.constData(), OpenFolderFlags);
            const int openError = errno;
            if (sub < 0 && openError == ENOENT)
                continue;
            if (sub >= 0) {
                windows::DebugLog(QStringLiteral("(purgedir) stack opened"));
                const bool emptied = purgeAt(sub, path + QLatin1Char('/'), purge, false);
                ::close(sub);
                if (!emptied)
                    return false;
            }
            // Swapped for a link or a file since it was looked at: taken below for what it is now.
            const bool swapped = sub < 0 && (openError == ELOOP || openError == ENOTDIR) &&
                                 ::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 !S_ISDIR(st.st_mode);
            if (!swapped) {
                if (!failsafe(purge, QStringLiteral("SHIT")))
                    return false;
                ::unlinkat(fd, entry.constData(), AT_REMOVEDIR); // files the pattern spared keep it
                continue;
            }
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            if (::fstatat(fd, entry.constData(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
                // A link to a folder counts as a subfolder: removed, never entered.
                if (!failsafe(purge, QStringLiteral("SHIT")))
                    return false;
                ::unlinkat(fd, entry.constData(), 0);
                continue;
            }
        }
        if (!matchesPattern(name, purge.pattern))
            continue;
        if (!failsafe(purge, QStringLiteral("ACK!")))
            return false;
        if (::unlinkat(fd, entry.constData(), 0) != 0 && errno != ENOENT) {
            windows::DebugLog(QStringLiteral("(purgedir) cannot delete ") + path);
            return false;
        }
    }
    if (marker && matchesPattern(QString::fromLatin1(WorkFolderMarkerName), purge.pattern)) {
        if (!failsafe(purge, QStringLiteral("ACK!")))
            return false;
        if (::unlinkat(fd, WorkFolderMarkerName, 0) != 0)
            return false;
    }
    return true;
}

// The components of folder after the held work folder's path (matched without regard to
// case); nullopt when folder does not lie there, or no marked work folder is held.
std::optional<QStringList> partsInWorkFolder(const QString& folder)
{
    if (!g_workFolder.held() || !IsMarkedWorkFolderAt(g_workFolder.fd()))
        return std::nullopt;
    const QStringList base = QDir::cleanPath(g_workFolder.path()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList full = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!QDir::isAbsolutePath(folder) || full.size() < base.size())
        return std::nullopt;
    for (qsizetype i = 0; i < base.size(); ++i)
        if (!platform::equalsNoCase(base[i], full[i]))
            return std::nullopt;
    return full.mid(base.size());
}

// ---- ShellFileOp helpers ---------------------------------------------------------------------

QStringList nulList(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(QChar(0)))
        if (!item.isEmpty())
            items << item;
        else
            break; // a second NUL ends the list
    return items;
}

bool hasWildcards(const QString& name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// The paths a source stands for: itself, or the entries of its folder whose names match
// its wildcard name (case ignored).
QStringList expandSource(const QString& source)
{
    const QString resolved = resolveExistingPath(source);
    const QFileInfo info(resolved);
    const QString name = info.fileName();
    if (!hasWildcards(name)) {
        struct stat st {};
        return lstatOf(resolved, st) ? QStringList{withoutTrailingSeparator(resolved)} : QStringList{};
    }
    QStringList paths;
    for (const QFileInfo& entry : sortedEntries(info.path()))
        if (platform::wildcardMatch(entry.fileName(), name))
            paths << entry.filePath();
    return paths;
}

bool removeTree(const QString& path)
{
    struct stat st {};
    if (!lstatOf(path, st))
        return true;
    if (S_ISDIR(st.st_mode)) {
        for (const QFileInfo& entry : sortedEntries(path))
            if (!removeTree(entry.filePath()))
                return false;
        return QDir().rmdir(path);
    }
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// Copies a file or a folder tree; links are not followed (they are skipped).
bool copyTree(const QString& from, const QString& to)
{
    struct stat st {};
    if (!lstatOf(from, st))
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode)) {
        if (!QDir().mkpath(to))
            return false;
        for (const QFileInfo& entry : sortedEntries(from))
            if (!copyTree(entry.filePath(), resolveExistingPath(to + QLatin1Char('/') + entry.fileName())))
                return false;
        return true;
    }
    struct stat target {};
    if (lstatOf(to, target)) {
        if (S_ISDIR(target.st_mode) || ::unlink(QFile::encodeName(to).constData()) != 0)
            return false;
    }
    return QFile::copy(from, to);
}

bool moveTree(const QString& from, const QString& to)
{
    struct stat target {};
    if (lstatOf(to, target) && !S_ISDIR(target.st_mode))
        ::unlink(QFile::encodeName(to).constData());
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    // Another file system: copy, then remove the source.
    return copyTree(from, to) && removeTree(from);
}

class FileOpProgress {
public:
    FileOpProgress(const ShellFileOpRecord& record, int total)
    {
        if ((record.flags & ShellFileOpSilent) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        m_names = !(record.flags & ShellFileOpSimpleProgress);
        m_dialog = std::make_unique<QProgressDialog>();
        m_dialog->setWindowTitle(record.progressTitle);
        m_dialog->setLabelText(record.progressTitle);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setRange(0, total);
        m_dialog->setMinimumDuration(1000); // short operations show no window at all
        m_dialog->setAutoClose(true);
    }
    void step(int done, const QString& path)
    {
        if (!m_dialog)
            return;
        if (m_names)
            m_dialog->setLabelText(QFileInfo(path).fileName());
        m_dialog->setValue(done);
        if (m_dialog->isVisible())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_names = false;
};

} // namespace

// ---- paths ------------------------------------------------------------------------------------

QString resolveExistingPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool trailing = path.size() > 1 && path.endsWith(QLatin1Char('/'));
    QString existing = withoutTrailingSeparator(path);
    QStringList rest;
    struct stat st {};
    while (!lstatOf(existing, st)) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut < 0) {
            rest.prepend(existing);
            existing = QString();
            break;
        }
        rest.prepend(existing.mid(cut + 1));
        existing = cut == 0 ? QStringLiteral("/") : existing.left(cut);
    }
    QString result = rest.isEmpty() ? existing : platform::resolvePath(existing, rest.join(QLatin1Char('/')));
    if (trailing && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

// ---- the work folder marker ----------------------------------------------------------------

bool IsMarkedWorkFolderAt(int folderFd)
{
    struct stat st {};
    struct stat mark {};
    // A marker counts only as a file of the user's own: one that somebody else put there
    // makes nothing in the folder the program's.
    return folderFd >= 0 && ::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           ::fstatat(folderFd, WorkFolderMarkerName, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
           mark.st_uid == ::getuid();
}

bool IsMarkedWorkFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(withoutTrailingSeparator(folder)).constData(), OpenFolderFlags);
    const bool marked = IsMarkedWorkFolderAt(fd);
    if (fd >= 0)
        ::close(fd);
    return marked;
}

bool IsEmptyFolderAt(int folderFd)
{
    const std::optional<QStringList> names = entriesAt(folderFd);
    return names && names->isEmpty();
}

bool CreateWorkFolderMarkerAt(int folderFd, QString* why)
{
    if (IsMarkedWorkFolderAt(folderFd))
        return true;
    const int fd = ::openat(folderFd, WorkFolderMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = errno;
    bool written = fd >= 0;
    if (written) {
        static const char text[] = "Work folder of Varnholt: its contents are deleted at every start and exit.\r\n";
        written = fileio::writeAll(fd, text, sizeof text - 1);
        error = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        // A marker cut short would still count as one: none is left.
        if (!written)
            ::unlinkat(folderFd, WorkFolderMarkerName, 0);
    }
    if (!written && why)
        *why = QString::fromLocal8Bit(std::strerror(error));
    return written;
}

bool CreateWorkFolderMarker(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(withoutTrailingSeparator(folder)).constData(), OpenFolderFlags);
    struct stat st {};
    const bool made =
        fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && CreateWorkFolderMarkerAt(fd, nullptr);
    if (fd >= 0)
        ::close(fd);
    return made;
}

// ---- the work folder this instance holds --------------------------------------------------------

platform::HeldFolder HoldWorkFolder(platform::HeldFolder folder)
{
    platform::HeldFolder before = std::move(g_workFolder);
    g_workFolder = std::move(folder);
    return before;
}

bool HoldWorkFolder(const QString& folder, QString* why)
{
    platform::HeldFolder held = platform::HeldFolder::take(folder);
    if (!held.held()) {
        if (why)
            *why = held.why();
        return false;
    }
    HoldWorkFolder(std::move(held));
    return true;
}

const platform::HeldFolder& HeldWorkFolder() { return g_workFolder; }

void LetGoOfWorkFolder() { g_workFolder.release(); }

bool RemakeWorkSubfolders(QString* why)
{
    const int fd = g_workFolder.fd();
    struct stat st {};
    // A folder removed while it is held has no name left: nothing can be made in it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        *why = QStringLiteral("the work folder itself is gone");
        return false;
    }
    if (!IsMarkedWorkFolderAt(fd)) {
        *why = QStringLiteral("its marker file ") + QLatin1String(WorkFolderMarkerName) + QStringLiteral(" is gone");
        return false;
    }
    for (const char* name : WorkSubfolders) {
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || ::mkdirat(fd, name, 0700) != 0) {
                *why = QStringLiteral("its subfolder ") + QLatin1String(name) +
                       QStringLiteral(" is gone and cannot be made again (") +
                       QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
                return false;
            }
            windows::DebugLog(QStringLiteral("work subfolder made again: ") + QLatin1String(name));
        } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
            *why = QStringLiteral("its subfolder ") + QLatin1String(name) +
                   QStringLiteral(" is gone, and something that is no folder of your own stands in its place");
            return false;
        }
    }
    return true;
}

bool DisposeOfWorkFolder(platform::HeldFolder& folder)
{
    bool emptied = true;
    // Only a folder this program marked holds nothing but its own files.
    if (folder.held() && IsMarkedWorkFolderAt(folder.fd())) {
        windows::DebugLog(QStringLiteral("(purgedir) stack opened"));
        emptied =
            purgeAt(folder.fd(), folder.path() + QLatin1Char('/'), {folder.path(), true, QStringLiteral("*.*")}, true);
    }
    folder.remove();
    return emptied;
}

bool DisposeOfWorkFolder() { return DisposeOfWorkFolder(g_workFolder); }

// ---- purging ------------------------------------------------------------------------------

bool PurgeDir(const QString& folder, const QString& pattern)
{
    windows::DebugLog(QStringLiteral("(purgedir) stack opened"));
    Purge purge{withoutTrailingSeparator(folder) + QLatin1Char('/'), false, pattern};
    int fd = -1;
    const std::optional<QStringList> parts = partsInWorkFolder(folder);
    if (parts) {
        // Inside the work folder: walked down from the folder held, never through a link.
        purge.allowed = true;
        fd = ::openat(g_workFolder.fd(), ".", OpenFolderFlags);
        for (qsizetype i = 0; fd >= 0 && i < parts->size(); ++i) {
            const int next = openSubfolder(fd, parts->at(i));
            const int error = errno;
            ::close(fd);
            fd = next;
            errno = error;
        }
    } else {
        // Outside it nothing may go: the walk goes on only as far as the failsafe's word.
        fd = ::open(QFile::encodeName(withoutTrailingSeparator(resolveExistingPath(folder))).constData(),
                    OpenFolderFlags);
    }
    if (fd < 0) {
        if (errno == ENOENT)
            return true; // nothing there
        // A link is never entered, not even when it is the folder asked for.
        windows::DebugLog(QStringLiteral("(purgedir) not a folder: ") + folder);
        return false;
    }
    const bool done = purgeAt(fd, purge.folder, purge, parts && parts->isEmpty());
    ::close(fd);
    return done;
}

void setPurgeProbe(std::function<void(const QString& folder)> probe) { g_purgeProbe = std::move(probe); }

// ---- temporary names ----------------------------------------------------------------------

QString MakeTempName()
{
    const auto number = static_cast<std::uint32_t>(platform::roundHalfEven(platform::system().random() * 2147483646.0));
    const QString folder = gamedata::TempDir;
    if (!folder.contains(QLatin1Char('/')))
        return {};
    std::uint32_t unique = number & 0xFFFF;
    if (unique == 0) {
        // Like the system's temporary-name service asked without a number: it takes the
        // first free one and creates the file, so the name stays taken.
        for (std::uint32_t candidate = 1; candidate <= 0xFFFF; ++candidate) {
            const QString name =
                QStringLiteral("tmp") + QString::number(candidate, 16).toUpper() + QStringLiteral(".TMP");
            const QString path = resolveExistingPath(withoutTrailingSeparator(folder) + QLatin1Char('/') + name);
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                ::close(fd);
                unique = candidate;
                break;
            }
            if (errno != EEXIST)
                return {};
        }
        if (unique == 0)
            return {};
    }
    return QStringLiteral("tmp") + QString::number(unique, 16).toUpper() + QStringLiteral(".TMP");
}

QString MakeTempSubfolder()
{
    const QString work = withoutTrailingSeparator(gamedata::TempDir);
    for (int attempt = 0; attempt < MakeTempSubfolderTries; ++attempt) {
        const QString name = MakeTempName();
        if (name.isEmpty())
            continue;
        const QString path = work + QLatin1Char('/') + name;
        // A name that differs only in case from an existing entry is that entry.
        if (resolveExistingPath(path) != path)
            continue;
        if (platform::makeFolder(path, 0700))
            return name;
    }
    windows::DebugLog(QStringLiteral("MakeTempSubfolder gave up in ") + gamedata::TempDir);
    windows::showCritical(nullptr,
                          QStringLiteral("Could not create a work folder inside ") + gamedata::TempDir +
                              QStringLiteral(" (") + QString::number(MakeTempSubfolderTries) +
                              QStringLiteral(" names tried). Check that the work folder exists and can be written to."),
                          QStringLiteral("Error"));
    return {};
}

// ---- probes and small helpers ----------------------------------------------------------------

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(resolveExistingPath(path));
    return info.isFile() && info.size() > 0;
}

bool UnitNameExists(const QString& unitName)
{
    const QString wanted = platform::lower1252(unitName);
    for (int i = 1; i <= gamedata::NumberOfUnits; ++i)
        if (platform::lower1252(gamedata::Units[i].UnitName) == wanted)
            return true;
    return false;
}

QString TrimAtNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        return text.left(nul);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

void OpenURL(const QString& address)
{
    windows::DebugLog(QStringLiteral("starting weblink ") + address);
    windows::OpenAddress(address);
}

// ---- file operation with progress ----------------------------------------------------------------

int ShellFileOp(const ShellFileOpRecord& record)
{
    const QStringList sources = nulList(record.sources);
    const QStringList targets = nulList(record.targets);
    const int op = record.operation;
    if (sources.isEmpty() || op < ShellFileOpMove || op > ShellFileOpRename)
        return ShellFileOpBadRequest;
    if (op != ShellFileOpDelete && targets.isEmpty())
        return ShellFileOpBadRequest;

    QStringList items;
    bool several = sources.size() > 1;
    for (const QString& source : sources) {
        const QStringList expanded = expandSource(source);
        if (expanded.isEmpty())
            return ShellFileOpNotFound;
        several = several || hasWildcards(QFileInfo(source).fileName());
        items << expanded;
    }

    FileOpProgress progress(record, static_cast<int>(items.size()));
    const QString target = resolveExistingPath(targets.value(0));
    if (op == ShellFileOpRename) {
        if (items.size() != 1)
            return ShellFileOpBadRequest;
        return ::rename(QFile::encodeName(items.first()).constData(),
                        QFile::encodeName(withoutTrailingSeparator(target)).constData()) == 0
                   ? ShellFileOpOk
                   : ShellFileOpFailed;
    }

    // Several sources, or a target that is a folder: everything goes into that folder.
    const bool intoFolder = op != ShellFileOpDelete && (several || QFileInfo(target).isDir());
    if (intoFolder && !QDir().mkpath(target))
        return ShellFileOpFailed;

    int done = 0;
    for (const QString& item : items) {
        progress.step(done, item);
        QString to = withoutTrailingSeparator(target);
        if (intoFolder)
            to = resolveExistingPath(to + QLatin1Char('/') + QFileInfo(item).fileName());
        bool ok = false;
        switch (op) {
        case ShellFileOpCopy: ok = copyTree(item, to); break;
        case ShellFileOpMove: ok = moveTree(item, to); break;
        case ShellFileOpDelete: ok = removeTree(item); break;
        default: break;
        }
        if (!ok)
            return ShellFileOpFailed;
        ++done;
    }
    progress.step(done, QString());
    return ShellFileOpOk;
}

} // namespace files
