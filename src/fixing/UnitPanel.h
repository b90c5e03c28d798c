#pragma once
// The "Unit Information" panel of the unit-number viewer and the unit chooser: the build
// picture, unit name and weapons of one unit and the button of its statistics.

#include "windows/WindowTable.h"

class QLabel;
class QPushButton;

namespace fixing {

class UnitPanel : public windows::Frame {
    Q_OBJECT
public:
    // The frame Frame2, placed in parent at left, top (twips).
    UnitPanel(QWidget* parent, int left, int top);

    QLabel* Image1() const; // the build picture
    QGroupBox* Frame3() const;
    QLabel* Label3() const;        // unit name
    QLabel* Label4() const;        // weapon 1
    QLabel* Label5() const;        // weapon 2
    QLabel* Label6() const;        // weapon 3
    QPushButton* Command5() const; // Stats Page, disabled until a unit is shown

    // Shows unit record `unit`: its build picture when the option Nicepics is set
    // (noPicture when it has none; the picture stays as it was when the option is off),
    // its unit name and its weapons, "None" for an empty one; enables Stats Page.
    void showUnit(int unit, const QPixmap& noPicture);
};

} // namespace fixing
