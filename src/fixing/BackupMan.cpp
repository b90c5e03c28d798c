#include "fixing/BackupMan.h"

#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "platform/Trash.h"
#include "windows/Boxes.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fixing {

using namespace windows;

namespace {

const QString BackupPattern = QStringLiteral("*.bak");

QString reasonOf(int error) { return QString::fromStdString(std::generic_category().message(error)); }

// A name of the game folder as a path, matched without regard to case; nullopt when it is
// not a bare file name that stays inside the folder.
std::optional<QString> gameFolderFile(const QString& name)
{
    if (!platform::isSafeName(name))
        return std::nullopt;
    return platform::resolveInside(gamedata::TADir, name);
}

// Removes one file (a link itself, never its target). A file that is already gone
// counts as removed. 0, or the error.
int removeFile(const QString& path)
{
    if (::unlink(platform::nativePath(path).constData()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

// The file a path names (a link itself), to tell that it is still the one read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const QString& path, int* error = nullptr)
{
    struct stat st {};
    if (::lstat(platform::nativePath(path).constData(), &st) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Entries that share a name with an earlier one (case ignored) are read whole into memory,
// since a lookup by name finds only the first: up to this size.
constexpr std::uint64_t SameNameEntryLimit = std::uint64_t(64) << 20;

// Empty when the file reads whole as an archive: its directory, and every file's stored data
// (inside the file, chunk headers, checksums) decoded to the end, one chunk at a time. Else
// what is wrong, with the entry concerned.
QString archiveDamage(const QString& path)
{
    hpi::Reader reader;
    if (const hpi::Result opened = reader.open(platform::nativePath(path).toStdString()); !opened)
        return QString::fromStdString(opened.reason);
    const std::vector<hpi::Entry>& entries = reader.entries();
    std::vector<std::uint8_t> sameName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isFolder)
            continue;
        hpi::Result read = reader.checkStoredAt(i);
        if (read && reader.find(entries[i].path) == long(i))
            read = reader.extractTo(entries[i].path, [](const std::uint8_t*, std::size_t) { return true; });
        else if (read)
            read = reader.extractAt(i, sameName, SameNameEntryLimit);
        if (!read)
            return QStringLiteral("entry ") + platform::decode1252(entries[i].path) + QStringLiteral(": ") +
                   QString::fromStdString(read.reason);
    }
    return {};
}

} // namespace

QString ArchiveNameOfBackup(const QString& backupName)
{
    return backupName.left(qMax<qsizetype>(0, backupName.size() - 4));
}

BackupMan::BackupMan()
{
    setObjectName(QStringLiteral("BackupMan"));
    setWindowTitle(QStringLiteral("VRNH Backup Manager"));
    using K = ControlKind;
    buildControls(this,
                  {
                      {"Frame1", K::Frame, nullptr, QStringLiteral("VRNH Backup Units"), 120, 120, 3975, 3015},
                      {"Command1", K::Button, nullptr, QStringLiteral("Restore selected backup"), 4215, 180, 2295, 495},
                      {"Command2", K::Button, nullptr, QStringLiteral("Delete selected backup"), 4215, 795, 2295, 495},
                      {"Command3", K::Button, nullptr, QStringLiteral("Delete ALL backups (!)"), 4215, 1410, 2295, 495},
                      {"Command4", K::Button, nullptr, QStringLiteral("Done"), 4215, 2580, 2295, 495},
                  });
    auto* list = new FileListBox(Frame1());
    list->setObjectName(QStringLiteral("File1"));
    list->setGeometry(twips(120), twips(240), twips(3735), twips(2655));

    Command4()->setDefault(true);
    connect(Command1(), &QPushButton::clicked, this, &BackupMan::RestoreBackup);
    connect(Command2(), &QPushButton::clicked, this, &BackupMan::DeleteBackup);
    connect(Command3(), &QPushButton::clicked, this, &BackupMan::DeleteAllBackups);
    connect(Command4(), &QPushButton::clicked, this, &BackupMan::CloseBackupManager);
    setFixedSize(twips(6630), twips(3255));

    ListBackups();
}

QGroupBox* BackupMan::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
FileListBox* BackupMan::File1() const { return control<FileListBox>(this, "File1"); }
QPushButton* BackupMan::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* BackupMan::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* BackupMan::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* BackupMan::Command4() const { return control<QPushButton>(this, "Command4"); }

void BackupMan::ListBackups()
{
    File1()->setPath(gamedata::TADir);
    File1()->setPattern(BackupPattern);
}

void BackupMan::clickSound() const
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
}

QString BackupMan::selectedBackup()
{
    const QListWidgetItem* line = File1()->currentItem();
    if (!line || File1()->currentRow() < 0 || !line->isSelected()) {
        windows::showMessage(this, QStringLiteral("Please select a backup file first"));
        return QString();
    }
    return File1()->fileName(File1()->currentRow());
}

void BackupMan::RestoreBackup()
{
    clickSound();
    const QString backup = selectedBackup();
    if (backup.isEmpty())
        return;
    if (!windows::askYesNo(
            this, QStringLiteral("Are you sure you wish to revert to the old backup unit (it may conflict again)"),
            QStringLiteral("Conflict Warning")))
        return;

    const QString archive = ArchiveNameOfBackup(backup);
    const std::optional<QString> from = gameFolderFile(backup);
    // The archive as it stands in the folder, whatever the case of its name: a restore
    // must replace it, never put a second archive beside it.
    const std::optional<QString> to = gameFolderFile(archive);
    if (!from || !to) {
        windows::showWarning(this,
                             QStringLiteral("The backup \"") + backup + QStringLiteral("\" cannot be restored: \"") +
                                 archive + QStringLiteral("\" is not a plain file name of the game folder."),
                             QStringLiteral("Error"));
        File1()->refresh();
        return;
    }
    const QString archiveName = QFileInfo(*to).fileName();
    const auto refused = [&](const QString& why) {
        File1()->refresh();
        windows::showWarning(
            this,
            QStringLiteral("The backup \"") + backup + QStringLiteral("\" could not be restored to \"") + archiveName +
                QStringLiteral("\": ") + why + QStringLiteral("\rThe archive and its backup were left as they were."),
            QStringLiteral("Error"));
    };

    // Only a backup that reads whole as an archive goes in the archive's place, and only the
    // file that was read.
    int error = 0;
    const std::optional<FileIdentity> read = identityOf(*from, &error);
    if (!read) {
        refused(reasonOf(error));
        return;
    }
    if (const QString damage = archiveDamage(*from); !damage.isEmpty()) {
        refused(QStringLiteral("it does not read as an archive (") + damage + QLatin1Char(')'));
        return;
    }
    const QString changed = QStringLiteral("the backup changed while it was read");

    // The archive it replaces goes to the trash first: until the backup takes its name, it is
    // there and the backup here, so that a stop at any point loses neither.
    struct stat st {};
    std::optional<QString> trashed;
    const QByteArray target = platform::nativePath(*to);
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            refused(QStringLiteral("a folder stands under that name"));
            return;
        }
        if (identityOf(*from) != read) {
            refused(changed);
            return;
        }
        QString why;
        trashed = platform::moveToTrash(*to, &why);
        if (!trashed) {
            refused(QStringLiteral("the archive it would replace cannot go to the trash: ") + why);
            return;
        }
        // Gone from the folder, its name is still the one the backup takes, in its bytes.
        platform::keepNameBytes(*to, target.mid(target.lastIndexOf('/') + 1));
    } else if (errno != ENOENT) {
        refused(reasonOf(errno));
        return;
    } else {
        // No archive of that name: the backup's name without ".bak", in its bytes.
        const QByteArray backupBytes = platform::nativePath(*from);
        platform::keepNameBytes(*to, backupBytes.mid(backupBytes.lastIndexOf('/') + 1).chopped(4));
    }

    QString why;
    const bool restored = identityOf(*from) == read && platform::renameToFreeName(*from, *to, &why);
    if (!restored && why.isEmpty())
        why = changed;
    if (!restored) {
        QString putBack;
        if (!trashed || platform::putBackFromTrash(*trashed, *to, &putBack)) {
            refused(why);
        } else {
            File1()->refresh();
            windows::showWarning(this,
                                 QStringLiteral("The backup \"") + backup +
                                     QStringLiteral("\" could not be restored to \"") + archiveName +
                                     QStringLiteral("\": ") + why +
                                     QStringLiteral("\rThe archive it would replace is in the trash (") + *trashed +
                                     QStringLiteral("); it could not be put back: ") + putBack +
                                     QStringLiteral("\rThe backup was left as it was."),
                                 QStringLiteral("Error"));
        }
        return;
    }
    File1()->refresh();
    windows::showMessage(
        this, QStringLiteral("File restored to ") + archiveName +
                  (trashed ? QStringLiteral("\rThe archive it replaced is in the trash: ") + *trashed : QString()));
}

void BackupMan::DeleteBackup()
{
    clickSound();
    const QString backup = selectedBackup();
    if (backup.isEmpty())
        return;
    const std::optional<QString> path = gameFolderFile(backup);
    const int error = path ? removeFile(*path) : EINVAL;
    File1()->refresh();
    if (error != 0)
        windows::showWarning(this,
                             QStringLiteral("The backup \"") + backup + QStringLiteral("\" could not be deleted: ") +
                                 reasonOf(error),
                             QStringLiteral("Error"));
}

void BackupMan::DeleteAllBackups()
{
    clickSound();
    if (!windows::askYesNo(
            this,
            QStringLiteral("Are you sure you want to delete ALL backup files? (You will not be able to revert "
                           "to backup units after you choose yes)"),
            QStringLiteral("Confirmation")))
        return;

    const QStringList backups = platform::listFolder(gamedata::TADir, BackupPattern);
    QStringList failed;
    for (const QString& backup : backups) {
        const std::optional<QString> path = gameFolderFile(backup);
        if (const int error = path ? removeFile(*path) : EINVAL; error != 0)
            failed << backup + QStringLiteral(" (") + reasonOf(error) + QLatin1Char(')');
    }
    File1()->refresh();

    if (backups.isEmpty())
        windows::showMessage(this, QStringLiteral("There are no backups to delete!"), QStringLiteral("Error"));
    else if (!failed.isEmpty())
        windows::showWarning(this,
                             QStringLiteral("These backups could not be deleted:\r") + failed.join(QLatin1Char('\r')),
                             QStringLiteral("Error"));
}

void BackupMan::CloseBackupManager()
{
    clickSound();
    unload();
}

void BackupMan::reject()
{
    // Escape presses "Done", the cancel button.
    CloseBackupManager();
}

void BackupMan::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

} // namespace fixing
