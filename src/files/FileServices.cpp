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
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// The address the failsafe asks users to write to.

bool lstatOf(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(withoutTrailingSeparator(path)).constData(), &st) == 0;
}

// The folder's real path, split into components; empty when it does not exist.
QStringList canonicalComponents(const QString& path)
{
    const QString canonical = QFileInfo(withoutTrailingSeparator(path)).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    QStringList parts = canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.prepend(QStringLiteral("/"));
    return parts;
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

// One folder level of a purge: whether deletions in it are allowed, asked once.
struct PurgeLevel {
    QString folder;
    bool allowed = false;
};

// Before every deletion. Outside the work folder: the box and the immediate end; with the
// failsafe switched off in the options, the deletion is refused quietly instead.
bool failsafe(const PurgeLevel& level, const QString& heading)
{
    if (level.allowed)
        return true;
    if (!windows::Preferences::instance()->nopurgelog()->isChecked()) {
        windows::ShowErrorBox(heading, QStringLiteral("CRITICAL ERROR"), failsafeText());
        platform::terminator().endNow(1);
    }
    windows::DebugLog(QStringLiteral("(purgedir) refused to delete outside the work folder: ") + level.folder);
    return false;
}

bool purge(const QString& folder, const QString& pattern, bool topLevel)
{
    windows::DebugLog(QStringLiteral("(purgedir) stack opened"));
    const QString dir = resolveExistingPath(folder);
    struct stat st {};
    if (!lstatOf(dir, st))
        return true; // nothing there
    if (!S_ISDIR(st.st_mode)) {
        // A link is never entered, not even when it is the folder asked for.
        windows::DebugLog(QStringLiteral("(purgedir) not a folder: ") + dir);
        return false;
    }

    PurgeLevel level;
    level.folder = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    level.allowed = PurgeAllowed(level.folder);

    QString marker; // the work folder's own marker goes last, once everything else is gone
    for (const QFileInfo& info : sortedEntries(level.folder)) {
        const QString name = info.fileName();
        const QString path = level.folder + name;
        if (topLevel && name == QLatin1String(WorkFolderMarkerName) &&
            canonicalComponents(level.folder) == canonicalComponents(gamedata::TempDir)) {
            marker = path;
            continue;
        }
        if (info.isSymLink()) {
            if (info.isDir()) {
                // A link to a folder counts as a subfolder: removed, never entered.
                if (!failsafe(level, QStringLiteral("SHIT")))
                    return false;
                ::unlink(QFile::encodeName(path).constData());
                continue;
            }
        } else if (info.isDir()) {
            if (!purge(path + QLatin1Char('/'), pattern, false))
                return false;
            if (!failsafe(level, QStringLiteral("SHIT")))
                return false;
            QDir().rmdir(path); // files the pattern spared keep it; that is no error
            continue;
        }
        if (!matchesPattern(name, pattern))
            continue;
        if (!failsafe(level, QStringLiteral("ACK!")))
            return false;
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            windows::DebugLog(QStringLiteral("(purgedir) cannot delete ") + path);
            return false;
        }
    }
    if (!marker.isEmpty() && matchesPattern(QString::fromLatin1(WorkFolderMarkerName), pattern)) {
        if (!failsafe(level, QStringLiteral("ACK!")))
            return false;
        if (::unlink(QFile::encodeName(marker).constData()) != 0)
            return false;
    }
    return true;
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

bool IsMarkedWorkFolder(const QString& folder)
{
    struct stat st {};
    if (folder.isEmpty() || !lstatOf(folder, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    struct stat mark {};
    const QString marker = withoutTrailingSeparator(folder) + QLatin1Char('/') + QLatin1String(WorkFolderMarkerName);
    return lstatOf(marker, mark) && S_ISREG(mark.st_mode);
}

bool CreateWorkFolderMarker(const QString& folder)
{
    struct stat st {};
    if (folder.isEmpty() || !lstatOf(folder, st) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    const QString marker = withoutTrailingSeparator(folder) + QLatin1Char('/') + QLatin1String(WorkFolderMarkerName);
    if (IsMarkedWorkFolder(folder))
        return true;
    const int fd = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    static const char text[] = "Work folder of Varnholt: its contents are deleted at every start and exit.\r\n";
    const bool written = fileio::writeAll(fd, text, sizeof text - 1);
    ::close(fd);
    return written;
}

// ---- purging ------------------------------------------------------------------------------

bool PurgeAllowed(const QString& folder)
{
    if (gamedata::TempDir.isEmpty() || !IsMarkedWorkFolder(gamedata::TempDir))
        return false;
    const QStringList work = canonicalComponents(gamedata::TempDir);
    const QStringList target = canonicalComponents(resolveExistingPath(folder));
    if (work.isEmpty() || target.size() < work.size())
        return false;
    return std::equal(work.begin(), work.end(), target.begin());
}

bool PurgeDir(const QString& folder, const QString& pattern) { return purge(folder, pattern, true); }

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
