#pragma once
// The unit-number conflict window: the two units of one conflict side by side, with their
// build pictures, their weapons and their archive and unit file in the viewers.
//
// The main window's unit list fills the labels (side 1 = record B of the pair, side 2 =
// record A) and then calls showModally(), which runs AutoFixOnActivate once the window
// is up. The window keeps its data in its captions only.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <optional>

namespace archive {
class EditRun;
}
class QGroupBox;
class QLabel;
class QPushButton;

namespace gamedata {
struct UnitRecord;
}

namespace fixing {

class ConflictUnitDialog : public QDialog, public windows::SharedWindow<ConflictUnitDialog> {
    Q_OBJECT
public:
    // Frames of the sides; caption = the unit's Name.
    QGroupBox* Frame1() const;
    QGroupBox* Frame2() const;
    // Side 1 / side 2: Description, Side, unit number, archive, unit file.
    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QLabel* Label7() const;
    QLabel* Label11() const;
    QLabel* Label4() const;
    QLabel* Label5() const;
    QLabel* Label6() const;
    QLabel* Label8() const;
    QLabel* Label12() const;
    // Hidden: the record numbers of the two units in Units, as decimal text.
    QLabel* Label9() const;
    QLabel* Label10() const;
    // Viewers: archive (Image1, Image2), unit file (Image3, Image4); build pictures
    // (Image5, Image6).
    QLabel* Image1() const;
    QLabel* Image2() const;
    QLabel* Image3() const;
    QLabel* Image4() const;
    QLabel* Image5() const;
    QLabel* Image6() const;
    // Fix side 1, fix side 2, weapons of side 1, weapons of side 2.
    QPushButton* Command1() const;
    QPushButton* Command2() const;
    QPushButton* Command3() const;
    QPushButton* Command4() const;

    // Shows the window modally; AutoFixOnActivate runs once it is up. Returns when the
    // window is hidden or unloaded.
    void showModally();
    // The activation work of one showing; run: the Auto Fixer's run that makes the fix, if any.
    void AutoFixOnActivate(archive::EditRun* run = nullptr);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ConflictUnitDialog>;
    ConflictUnitDialog();
    void FixUnitNumber(int side, archive::EditRun* run = nullptr);
    // The loaded unit a side shows, when its record number still names it and its archive
    // is one the program tagged; nullptr otherwise.
    const gamedata::UnitRecord* sideRecord(int side) const;
    void showUnitWeaponsOf(int side);
    void viewArchive(int side);
    void viewUnitFile(int side);
    void showBuildPictures();
};

// The highest number the search for a free unit number tries.
inline constexpr int HighestUnitNumber = 1000000;
// The lowest whole number from 1 to HighestUnitNumber that no loaded unit holds.
std::optional<int> LowestFreeUnitNumber();

// Shows the weapons of Units(unitIndex) in the shared text window, modally. A number that
// names no loaded unit shows those of an empty record.
void ShowUnitWeapons(int unitIndex);
// The text ShowUnitWeapons shows.
QString UnitWeaponsText(int unitIndex);

} // namespace fixing
