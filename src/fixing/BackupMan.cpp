#include "fixing/BackupMan.h"

#include "gamedata/GameData.h"
#include "platform/PathResolver.h"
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
#include <cstdio>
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
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return 0;
    return errno;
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
    return line->text();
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

    // One rename puts the backup in the archive's place: it either happens whole or
    // leaves the archive and the backup as they were.
    const bool restored = ::rename(QFile::encodeName(*from).constData(), QFile::encodeName(*to).constData()) == 0;
    const int error = errno;
    File1()->refresh();
    const QString archiveName = QFileInfo(*to).fileName();
    if (!restored) {
        windows::showWarning(this,
                             QStringLiteral("The backup \"") + backup +
                                 QStringLiteral("\" could not be restored to \"") + archiveName +
                                 QStringLiteral("\": ") + reasonOf(error) +
                                 QStringLiteral("\rThe archive and its backup were left as they were."),
                             QStringLiteral("Error"));
        return;
    }
    windows::showMessage(this, QStringLiteral("File restored to ") + archiveName);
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
