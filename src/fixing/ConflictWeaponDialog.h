#pragma once
// The weapon-ID conflict window: the two weapons of one conflict side by side, the units
// that use each, and their archive and weapon file in the viewers.
//
// The main window's weapon list fills the labels (side 1 = record B of the pair, side 2 =
// record A; no record numbers) and then calls showModally(), which runs
// AutoFixOnActivate once the window is up.

#include "windows/SharedWindow.h"

#include <QDialog>

namespace archive {
class EditRun;
}
class QGroupBox;
class QLabel;
class QPushButton;

namespace fixing {

class ConflictWeaponDialog : public QDialog, public windows::SharedWindow<ConflictWeaponDialog> {
    Q_OBJECT
public:
    // Frames of the sides; caption = the weapon's Section.
    QGroupBox* Frame1() const;
    QGroupBox* Frame2() const;
    // Side 1 / side 2: archive, weapon name, weapon ID, weapon file.
    QLabel* Label1() const;
    QLabel* Label3() const;
    QLabel* Label5() const;
    QLabel* Label7() const;
    QLabel* Label2() const;
    QLabel* Label4() const;
    QLabel* Label6() const;
    QLabel* Label8() const;
    // Viewers: weapon file (Image1, Image2), archive (Image3, Image4).
    QLabel* Image1() const;
    QLabel* Image2() const;
    QLabel* Image3() const;
    QLabel* Image4() const;
    // Fix side 1, fix side 2, units of side 1, units of side 2.
    QPushButton* Command1() const;
    QPushButton* Command2() const;
    QPushButton* Command3() const;
    QPushButton* Command4() const;

    void showModally();
    // run: the Auto Fixer's run that makes the fix, if any.
    void AutoFixOnActivate(archive::EditRun* run = nullptr);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ConflictWeaponDialog>;
    ConflictWeaponDialog();
    void FixWeaponID(int side, archive::EditRun* run = nullptr);
    // True when a loaded weapon of the side's archive, file and section comes from an
    // archive the program tagged itself.
    bool sideVerified(int side) const;
    void ShowUnitsUsingWeapon(int side);
    void viewArchive(int side);
    void viewWeaponFile(int side);
};

// The lowest weapon ID from 1 to 255 that no loaded weapon holds; 0 when every one is taken.
int LowestFreeWeaponID();

// The lines ShowUnitsUsingWeapon shows for a weapon's section name: one per unit field
// (Weapon1 to Weapon3, ExplodeAs, SelfDestructAs) that names it, case ignored.
QString UnitsUsingWeaponText(const QString& section);

} // namespace fixing
