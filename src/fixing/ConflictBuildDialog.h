#pragma once
// The build-menu position conflict window: the builder's menu page drawn with the build
// pictures of the units on it, the contested button blinking between the two units, and
// for each of the two entries its archive, its unit's weapons and a move.
//
// The main window's build-menu list fills the labels (Label13 = the pair number, side 1 =
// record B of the pair, side 2 = record A) and then calls showModally(), which runs
// AutoFixOnActivate once the window is up. The window reads its pair again through
// Label13, in the tables as they are now.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <optional>

namespace archive {
class EditRun;
}
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace fixing {

class ConflictBuildDialog : public QDialog, public windows::SharedWindow<ConflictBuildDialog> {
    Q_OBJECT
public:
    QGroupBox* Frame1() const;  // outer frame
    QGroupBox* Frame3() const;  // side 1; caption = its entry's UnitName
    QGroupBox* Frame11() const; // side 2; caption = its entry's UnitName
    // Builder: Side and Name, menu page, contested button; hidden record number (Label12).
    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QLabel* Label12() const;
    // Side 1: Name, Description, unit number, archive.
    QLabel* Label4() const;
    QLabel* Label5() const;
    QLabel* Label6() const;
    QLabel* Label10() const;
    // Side 2: Name, Description, unit number, archive.
    QLabel* Label7() const;
    QLabel* Label8() const;
    QLabel* Label9() const;
    QLabel* Label11() const;
    // Hidden: the pair number in BuildMenuConflicts.
    QLabel* Label13() const;
    // The six buttons of the page: 0 top left, 1 top right ... 5 bottom right.
    QLabel* Picture1(int index) const;
    // Hidden: side 2's and side 1's build pictures, for the blink.
    QLabel* Picture2() const;
    QLabel* Picture3() const;
    // View the archive of side 1 (Image3) and side 2 (Image1).
    QLabel* Image1() const;
    QLabel* Image3() const;
    // Move side 1, weapons of side 2, move side 2, weapons of side 1.
    QPushButton* Command1() const;
    QPushButton* Command3() const;
    QPushButton* Command4() const;
    QPushButton* Command5() const;
    QTimer* Timer1() const { return m_timer; }
    // Which unit the contested button shows next: 0 side 2's, 1 side 1's.
    int blinkFlag() const { return m_blink; }

    void showModally();
    // The activation work of one showing: draws the page and starts the blink; while the
    // automatic fixer runs, moves the first side that may be moved (an edit of its run) and
    // closes instead.
    void AutoFixOnActivate(archive::EditRun* run = nullptr);
    // One tick of Timer1.
    void BlinkContestedButton();
    void StopBlink();
    void unloading();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ConflictBuildDialog>;
    ConflictBuildDialog();
    void ChangeMenuLocation(int side, archive::EditRun* run = nullptr);
    void ShowBuildUnitWeapons(int side);
    void ViewSideArchive(int side);
    // The record in BuildMenus of a side's entry, while Label13 still names the pair shown.
    std::optional<int> sideEntry(int side) const;
    void drawWithoutPictures();
    void drawPage();

    QTimer* m_timer = nullptr;
    int m_blink = 0;
};

} // namespace fixing
