#pragma once
// The backup manager: lists the archive backups of the game folder (archive name +
// ".bak"), puts one back in place of its archive, deletes one or all of them. It works on
// files only and never reloads the program's data, so the main window offers it only
// until the archives are listed.

#include "windows/SharedWindow.h"

#include <QDialog>

class QGroupBox;
class QPushButton;

namespace windows {
class FileListBox;
}

namespace fixing {

class BackupMan : public QDialog, public windows::SharedWindow<BackupMan> {
    Q_OBJECT
public:
    QGroupBox* Frame1() const;
    windows::FileListBox* File1() const;
    QPushButton* Command1() const; // Restore selected backup
    QPushButton* Command2() const; // Delete selected backup
    QPushButton* Command3() const; // Delete ALL backups (!)
    QPushButton* Command4() const; // Done

    // Lists the game folder's backups again.
    void ListBackups();

    void RestoreBackup();
    void DeleteBackup();
    void DeleteAllBackups();
    void CloseBackupManager();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<BackupMan>;
    BackupMan();
    void clickSound() const;
    // The selected backup's name; the empty text, after the box that asks for one, when
    // no line is selected.
    QString selectedBackup();
};

// The archive a backup belongs to: the backup's name without its last four characters.
QString ArchiveNameOfBackup(const QString& backupName);

} // namespace fixing
