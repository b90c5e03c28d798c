/*
 * Rewrites one archive of the game folder as a single transaction. EditArchive finds the archive,
 * extracts every entry into a fresh work subfolder and lets the request's edit change that copy
 * through ArchiveEditContext. It then packs the folder into a staged file beside the archive, puts
 * the backup in place and renames the new archive over the old one. WorkSubfolder and Staged
 * remove the work folder and every staged file not put in place on each return path, so a failure
 * before the rename leaves the archive as it was. Work copies the edit queued are written only
 * once the new archive stands, and CleanUpAfterStoppedEdits deals with what an interrupted run
 * left.
 */
#include "core/ArchiveEdit.h"

#include "core/ArchiveServices.h"
#include "core/DebugLog.h"
#include "core/FileServices.h"
#include "core/GameData.h"
#include "core/ProgressWindows.h"
#include "core/TaggedFiles.h"
#include "platform/AtomicFile.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/WorkFolderFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// The hook probeEditStep calls, when one is set, before each step, with the path that step works
// on. setEditStepProbe replaces it.
EditStepProbe s_probe;

// Separates the paths listed in the work-files warning.
const QString CR = QStringLiteral("\r");

void failureBox(const QString& title, const QString& text)
{
    platform::MessageRequest box;
    box.title = title;
    box.text = text;
    box.icon = platform::Icon::Critical;
    platform::dialogs().message(nullptr, box);
}

// The work subfolder of one edit; removed with everything in it when the edit ends.
class WorkSubfolder {
public:
    // MakeTempSubfolder's name under TempDir. It is empty when no folder was made, and the
    // destructor then touches nothing.
    WorkSubfolder()
        : m_name(MakeTempSubfolder())
    {
    }
    ~WorkSubfolder()
    {
        if (m_name.isEmpty())
            return;
        // The files are purged first because QDir::rmdir removes only an empty folder.
        PurgeDir(TempDir + m_name + QLatin1Char('/'), QStringLiteral("*.*"));
        QDir().rmdir(TempDir + m_name);
    }
    WorkSubfolder(const WorkSubfolder&) = delete;
    WorkSubfolder& operator=(const WorkSubfolder&) = delete;

    bool made() const { return !m_name.isEmpty(); }
    QString path() const { return TempDir + m_name; }

private:
    QString m_name;
};

// Removes a staged file unless it was put in place.
class Staged {
public:
    explicit Staged(QString path = {})
        : m_path(std::move(path))
    {
    }
    // Unless placed() cleared the path, the staged file is discarded when the holder goes out of
    // scope, which covers every early return of EditArchive.
    ~Staged() { platform::discardStaged(m_path); }
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

    const QString& path() const { return m_path; }
    void set(QString path)
    {
        platform::discardStaged(m_path);
        m_path = std::move(path);
    }
    void placed() { m_path.clear(); }

private:
    QString m_path;
};

bool isRegularFile(const QString& path)
{
    struct stat st {};
    // lstat does not follow a link, so a link to a regular file gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool removeFile(const QString& path, QString* error)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot remove ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace

// The name must pass isSafeName and is then looked up in the game folder without regard to case.
// The path returned carries the case found on disk, and the lstat check rejects a link even when
// it points at a file.
std::optional<QString> ArchiveInGameFolder(const QString& name, QString& reason)
{
    if (!platform::isSafeName(name)) {
        reason = QStringLiteral("its name is not the name of a file in the game folder");
        return std::nullopt;
    }
    const QString folder = withoutTrailingSeparator(TADir);
    std::optional<QString> found = platform::findNoCase(folder, name);
    if (!found) {
        reason = QStringLiteral("it is not in the game folder");
        return std::nullopt;
    }
    found = folder + QLatin1Char('/') + *found;
    struct stat st {};
    if (::lstat(QFile::encodeName(*found).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is not a regular file (a link or a folder is never rewritten)");
        return std::nullopt;
    }
    return found;
}

// ---- the context ------------------------------------------------------------------------------

ArchiveEditContext::ArchiveEditContext(QString folder)
    : m_folder(std::move(folder))
{
}

std::optional<QString> ArchiveEditContext::find(const QString& entryPath) const
{
    // resolveInside gives nothing for an entry path it does not map into the work folder. Links
    // and folders are also reported as absent.
    const std::optional<QString> path = platform::resolveInside(m_folder, entryPath);
    if (!path || !QFileInfo(*path).isFile() || QFileInfo(*path).isSymLink())
        return std::nullopt;
    return path;
}

bool ArchiveEditContext::read(const QString& entryPath, std::string& bytes, QString* error) const
{
    const std::optional<QString> path = find(entryPath);
    if (!path) {
        if (error)
            *error = QStringLiteral("the archive holds no file ") + entryPath;
        return false;
    }
    QByteArray data;
    if (!platform::readFileBytes(*path, data, error))
        return false;
    bytes.assign(data.constData(), std::size_t(data.size()));
    return true;
}

bool ArchiveEditContext::write(const QString& entryPath, std::string_view bytes, QString* error)
{
    const std::optional<QString> path = platform::resolveInside(m_folder, entryPath);
    if (!path) {
        if (error)
            *error = QStringLiteral("the name ") + entryPath + QStringLiteral(" cannot be used in an archive");
        return false;
    }
    // Entries in subfolders that do not exist yet get their folders made first.
    if (!QDir().mkpath(QFileInfo(*path).path())) {
        if (error)
            *error = QStringLiteral("cannot make the folder of ") + entryPath;
        return false;
    }
    return platform::writeFileInside(m_folder, *path, bytes, error, platform::Durability::NoFlush);
}

bool ArchiveEditContext::remove(const QString& entryPath, QString* error)
{
    const std::optional<QString> path = find(entryPath);
    if (!path || ::unlink(QFile::encodeName(*path).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot remove ") + entryPath;
        return false;
    }
    return true;
}

void ArchiveEditContext::replaceWorkCopy(const QString& workPath, std::optional<std::string> bytes)
{
    // Only queued here: the list is applied in EditArchive's last step, after the new archive is
    // in place. An entry without bytes removes that work file.
    m_workCopies.append({workPath, std::move(bytes)});
}

// ---- what a stopped edit leaves ----------------------------------------------------------------------

namespace {

// The same file, or two files of the same bytes.
bool sameContents(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    // Two names of one file, such as a link made for a backup, compare equal without reading.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    // Otherwise the contents are compared in 1 MiB pieces. An empty piece before the end, as after
    // a read error, counts as different, and fb must end where fa does.
    constexpr qint64 Piece = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(Piece);
        if (pa.isEmpty() || pa != fb.read(Piece))
            return false;
    }
    return fb.atEnd();
}

} // namespace

void CleanUpAfterStoppedEdits(const QString& gameFolder)
{
    const QString folder = withoutTrailingSeparator(gameFolder);
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        // Only names the packer or the atomic writer use for temporary files are looked at. Of
        // those, only regular files owned by the running user are handled.
        if (!hpi::isPackTemporaryName(QFile::encodeName(name).toStdString()) && !platform::isAtomicTemporaryName(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // An earlier backup kept while an edit ran: when its ".bak" is the archive itself, the
        // edit stopped before the new archive was in place, and the earlier backup goes back.
        const std::optional<QString> target = platform::atomicTemporaryTarget(name);
        // The size check leaves out a target named ".bak" alone, which names no archive. For a
        // temporary standing for "x.hpi.bak", the archive is "x.hpi". If the ".bak" holds the
        // archive's bytes, the temporary is the earlier backup and is renamed back over the
        // ".bak".
        if (target && target->endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) && target->size() > 4) {
            const QString backup = folder + QLatin1Char('/') + *target;
            const QString archive = backup.chopped(4);
            if (isRegularFile(archive) && sameContents(backup, archive)) {
                if (::rename(native.constData(), QFile::encodeName(backup).constData()) == 0) {
                    platform::flushFolder(folder);
                    DebugLog(QStringLiteral("put back the backup a stopped edit had replaced: ") + *target);
                } else {
                    DebugLog(QStringLiteral("cannot put back the backup a stopped edit had replaced: ") + name);
                }
                continue;
            }
        }
        // Every other such temporary file is removed; a failure is only logged.
        if (::unlink(native.constData()) == 0)
            DebugLog(QStringLiteral("removed the temporary file a stopped run left: ") + name);
        else
            DebugLog(QStringLiteral("cannot remove the temporary file ") + name);
    }
}

// ---- the transaction ------------------------------------------------------------------------------

void setEditStepProbe(EditStepProbe probe) { s_probe = std::move(probe); }

void probeEditStep(EditStep step, const QString& path)
{
    if (s_probe)
        s_probe(step, path);
}

ArchiveEditResult EditArchive(const ArchiveEdit& request)
{
    ArchiveEditResult result;
    const QString name = request.archiveName;
    // Each failure records its step, reason and status, logs it, shows a box and returns the
    // result with done false.
    auto fail = [&](EditStep step, const QString& reason, hpi::Status status = hpi::Status::Ok) {
        result.done = false;
        result.step = step;
        result.error = reason;
        result.status = status;
        DebugLog(QStringLiteral("archive edit of ") + name + QStringLiteral(" stopped: ") + reason);
        failureBox(QStringLiteral("Archive not changed"),
                   QStringLiteral("The archive ") + name + QStringLiteral(" was not changed: ") + reason +
                       QLatin1Char('.'));
        return result;
    };

    QString reason;
    const std::optional<QString> archive = ArchiveInGameFolder(name, reason);
    if (!archive)
        return fail(EditStep::Extract, reason);

    // Declared before everything it serves, so it removes the extracted copy on every return.
    const WorkSubfolder sub;
    if (!sub.made())
        return fail(EditStep::Extract, QStringLiteral("no work folder could be made for it"));

    // 2. The whole archive, every entry of it: it is packed again from this copy.
    probeEditStep(EditStep::Extract, *archive);
    const ArchiveResult extraction = ExtractArchive(*archive, sub.path() + QLatin1Char('/'), Reporting::Quiet);
    if (!extraction.complete())
        return fail(EditStep::Extract,
                    QStringLiteral("it could not be extracted completely (") + extraction.errorString + QLatin1Char(')'),
                    extraction.status);

    // 3. The change itself, on the extracted copy.
    probeEditStep(EditStep::Edit, sub.path());
    ArchiveEditContext context(sub.path());
    const EditOutcome edited = request.edit ? request.edit(context) : EditOutcome{};
    if (!edited.error.isEmpty())
        return fail(EditStep::Edit, edited.error);
    // An edit that reports no change stops here, so an archive is never packed again for nothing.
    if (edited.changes <= 0)
        return fail(EditStep::Edit, QStringLiteral("nothing that was to be changed was found in it"));

    // 4. Packed beside the archive and read back.
    probeEditStep(EditStep::Pack, *archive);
    UpdateProgressMeter(100, 100, 5);
    // Unless request.recompress is set, the extraction result is handed to the packer along with
    // the folder.
    const ArchiveResult packing = PackFolderAside(sub.path(), *archive, request.method,
                                                  request.recompress ? nullptr : &extraction, Reporting::Quiet);
    Staged packed(packing.packed);
    // An empty staged path means the pack failed. packing.unverified marks an archive that was
    // packed but failed its read-back, which is reported as the Verify step.
    if (packed.path().isEmpty())
        return fail(packing.unverified ? EditStep::Verify : EditStep::Pack,
                    QStringLiteral("it could not be packed again (") + packing.errorString + QLatin1Char(')'),
                    packing.status);
    UpdateProgressMeter(100, 100, 90);

    // 5. The backup in place before the new archive: at every instant the archive's state
    // before the edit is the archive itself or its ".bak". The ".bak" it replaces stays
    // under a second name until the new archive is in place, to be put back if that fails.
    Staged earlier;
    QString backupPath;
    if (request.backup) {
        const QString folder = QFileInfo(*archive).path();
        const std::optional<QString> existing =
            platform::findNoCase(folder, QFileInfo(*archive).fileName() + QStringLiteral(".bak"));
        // An existing ".bak" of any case is reused under its own name. Otherwise the backup is the
        // archive's name plus ".bak".
        backupPath = existing ? folder + QLatin1Char('/') + *existing : *archive + QStringLiteral(".bak");
        probeEditStep(EditStep::Backup, *archive);
        QString error;
        // The old archive is never written into (the new one is renamed over it), so its
        // backup can be a second name of the same file.
        const std::optional<QString> copy = platform::stageLinkOrCopy(*archive, *archive, &error);
        if (!copy)
            return fail(EditStep::Backup, QStringLiteral("its backup could not be made (") + error + QLatin1Char(')'));
        Staged backup(*copy);
        // Only an earlier ".bak" that is a regular file is staged under a second name before the
        // new backup replaces it.
        if (existing && isRegularFile(backupPath)) {
            const std::optional<QString> kept = platform::stageLinkOrCopy(backupPath, backupPath, &error);
            if (!kept)
                return fail(EditStep::Backup,
                            QStringLiteral("its earlier backup could not be kept (") + error + QLatin1Char(')'));
            earlier.set(*kept);
        }
        probeEditStep(EditStep::ReplaceBackup, backup.path());
        if (!platform::commitStaged(backup.path(), backupPath, &error))
            return fail(EditStep::ReplaceBackup,
                        QStringLiteral("its backup could not be put in place (") + error + QLatin1Char(')'));
        backup.placed();
    }

    // 6. The new archive in place; if that fails, the backup goes back to what it was.
    probeEditStep(EditStep::Replace, packed.path());
    QString error;
    // If the rename fails, the backup is undone. With no earlier backup kept, the new ".bak" is
    // removed. Otherwise the earlier one is committed back, and if that fails it stays under its
    // staged name, which the reason reports.
    if (!platform::commitStaged(packed.path(), *archive, &error)) {
        QString reason = QStringLiteral("it could not be replaced (") + error + QLatin1Char(')');
        if (request.backup) {
            const QString backupName = QFileInfo(backupPath).fileName();
            probeEditStep(EditStep::RestoreBackup, earlier.path().isEmpty() ? backupPath : earlier.path());
            QString undoError;
            if (earlier.path().isEmpty()) {
                if (!removeFile(backupPath, &undoError))
                    reason += QStringLiteral("; its backup ") + backupName +
                              QStringLiteral(", made for this edit, could not be removed (") + undoError +
                              QLatin1Char(')');
            } else if (platform::commitStaged(earlier.path(), backupPath, &undoError)) {
                earlier.placed();
            } else {
                reason += QStringLiteral("; its backup ") + backupName +
                          QStringLiteral(" now holds the archive as it is, and the earlier backup could not be put "
                                         "back (") +
                          undoError + QStringLiteral("): it is kept as ") + earlier.path();
                // placed() keeps the earlier backup's staged file from being discarded, since it
                // is then that backup's only copy.
                earlier.placed();
            }
        }
        return fail(EditStep::Replace, reason);
    }
    // Any earlier backup is discarded when earlier goes out of scope, because the archive's state
    // before the edit now stands in the ".bak".
    packed.placed();
    UpdateProgressMeter(100, 100, 100);
    result.done = true;
    DebugLog(QStringLiteral("archive edit of ") + name + QStringLiteral(" done"));

    // 7. The work copies the reload reads.
    probeEditStep(EditStep::WorkCopies, TempDir);
    QStringList notUpdated;
    for (const auto& [path, bytes] : context.workCopies()) {
        // A work copy that cannot be written or removed does not undo the edit. done stays true,
        // and the paths are reported as a warning.
        const bool ok = bytes ? WriteWorkFile(path, *bytes) : RemoveWorkFile(path);
        if (!ok)
            notUpdated << path;
    }
    if (!notUpdated.isEmpty()) {
        result.step = EditStep::WorkCopies;
        result.warning = QStringLiteral("The archive ") + name +
                         QStringLiteral(" was changed, but these work files could not be brought up to date, so the "
                                        "lists may show the old state until the data are read again:") +
                         CR + notUpdated.join(CR);
        failureBox(QStringLiteral("Work files not updated"), result.warning);
    }
    return result;
}

} // namespace core
