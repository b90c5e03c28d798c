#pragma once
// The advanced archive operations: pack every archive into rev31.gp3, repack, merge,
// delete, and remove rubbish files from archives of the game folder. No backups, no
// reload: closing the window empties the work folder and ends the program, which must be
// started again to read the changed archives.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace windows {
class FileListBox;
class ProgressBar;
} // namespace windows

namespace tools {

class AdvHPITools : public QDialog, public windows::SharedWindow<AdvHPITools> {
    Q_OBJECT
public:
    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QPushButton* Command1() const; // pack all into rev31.gp3
    QPushButton* Command2() const; // repack selected
    QPushButton* Command3() const; // merge selected
    QPushButton* Command4() const; // delete selected
    QPushButton* Command5() const; // deselect all (merge list)
    QPushButton* Command6() const; // remove rubbish
    QPushButton* Command7() const; // deselect all (repack list)
    QPushButton* Command8() const; // deselect all (rubbish list)
    QRadioButton* Option1() const; // ZLIB
    QRadioButton* Option2() const; // LZ77
    QRadioButton* Option3() const; // None
    QComboBox* Combo1() const;     // repack method
    QComboBox* Combo2() const;     // merge method
    QGroupBox* Frame2() const;
    QGroupBox* Frame3() const;
    QGroupBox* Frame4() const;
    windows::FileListBox* File1() const; // merge and delete
    windows::FileListBox* File2() const; // repack
    windows::FileListBox* File3() const; // rubbish (.UFO only)
    windows::ProgressBar* ccrpProgressBar1() const;

    // Shows the window modally; closing it ends the program.
    void showModally();

    void PackAllArchives();
    void RepackSelected();
    void MergeSelected();
    void DeleteSelectedArchives();
    void RemoveRubbish();
    // Closing the window, whichever way: refused while an operation runs; otherwise the
    // notice, the work folder emptied and removed, and the program ends at once.
    void Form_QueryUnload();

    // Counts the merges; empty until the first one.
    std::optional<int> MergeCount;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<AdvHPITools>;
    AdvHPITools();
    void Form_Load();
    void clickSound() const;
    // The bar while an operation runs (percent) and afterwards (its caption).
    void barRunning(int maximum);
    void barDone(const QString& caption);
    // Every archive list, the main window's too, read again; selections kept by name.
    void refreshLists();

    bool m_running = false;
};

} // namespace tools
