/*
 * Builds the "Unit Information" group box, placed in twips at left and top inside its parent, with
 * a picture frame, a name line, three weapon lines and a Stats Page button. showUnit fills these
 * from one Units record and enables the button, so the button only works once a unit has been
 * shown.
 */
#include "fixing/UnitPanel.h"

#include "fixing/DialogParts.h"
#include "gamedata/GameData.h"
#include "windows/Preferences.h"
#include "windows/WindowParts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace fixing {

namespace {

// An empty weapon name shows as "None".
QString orNone(const QString& weapon) { return weapon.isEmpty() ? QStringLiteral("None") : weapon; }

} // namespace

UnitPanel::UnitPanel(QWidget* parent, int left, int top)
    : windows::Frame(QStringLiteral("Unit Information"), parent)
{
    using windows::twips;
    using K = windows::ControlKind;
    setObjectName(QStringLiteral("Frame2"));
    setGeometry(twips(left), twips(top), twips(4695), twips(3615));
    windows::buildControls(
        this, {
                  {"Frame15", K::Frame, nullptr, QStringLiteral("Unit Picture"), 120, 240, 1215, 1335},
                  {"Image1", K::Label, "Frame15", {}, 120, 255, 975, 975},
                  {"Frame3", K::Frame, nullptr, QStringLiteral("[UNITNAME]"), 1455, 240, 3120, 555},
                  {"Label3", K::Label, "Frame3", {}, 120, 240, 2880, 255},
                  {"Frame4", K::Frame, nullptr, QStringLiteral("Weapons"), 1455, 855, 3120, 1860},
                  {"Frame5", K::Frame, "Frame4", QStringLiteral("Weapon 1"), 120, 240, 2880, 495},
                  {"Label4", K::Label, "Frame5", {}, 120, 210, 2640, 255},
                  {"Frame6", K::Frame, "Frame4", QStringLiteral("Weapon 2"), 120, 780, 2880, 495},
                  {"Label5", K::Label, "Frame6", {}, 120, 210, 2640, 255},
                  {"Frame7", K::Frame, "Frame4", QStringLiteral("Weapon 3"), 120, 1320, 2880, 495},
                  {"Label6", K::Label, "Frame7", {}, 120, 210, 2640, 255},
                  {"Frame8", K::Frame, nullptr, QStringLiteral("More Statistics"), 120, 2835, 4455, 660},
                  {"Label2", K::Label, "Frame8", QStringLiteral("For more info click below"), 120, 300, 2535, 255},
                  {"Command5", K::Button, "Frame8", QStringLiteral("Stats Page"), 2775, 210, 1560, 375},
              });
    windows::makePicture(Image1());
    // Stays disabled until showUnit has put a unit in the panel.
    Command5()->setEnabled(false);
}

QLabel* UnitPanel::Image1() const { return windows::control<QLabel>(this, "Image1"); }
QGroupBox* UnitPanel::Frame3() const { return windows::control<QGroupBox>(this, "Frame3"); }
QLabel* UnitPanel::Label3() const { return windows::control<QLabel>(this, "Label3"); }
QLabel* UnitPanel::Label4() const { return windows::control<QLabel>(this, "Label4"); }
QLabel* UnitPanel::Label5() const { return windows::control<QLabel>(this, "Label5"); }
QLabel* UnitPanel::Label6() const { return windows::control<QLabel>(this, "Label6"); }
QPushButton* UnitPanel::Command5() const { return windows::control<QPushButton>(this, "Command5"); }

void UnitPanel::showUnit(int unit, const QPixmap& noPicture)
{
    // With the Nicepics preference off, the picture is left as it was, so an earlier unit's
    // picture may stay. With it on, noPicture replaces a picture that fails to load.
    if (windows::Preferences::instance()->Nicepics()->isChecked()) {
        if (!windows::loadPicture(Image1(), buildPictureOf(unit)))
            Image1()->setPixmap(noPicture);
    }
    Command5()->setEnabled(true);
    // unit is not checked here; the caller passes the index of a loaded record.
    const gamedata::UnitRecord& u = gamedata::Units[unit];
    Label3()->setText(u.UnitName);
    Label4()->setText(orNone(u.Weapon1));
    Label5()->setText(orNone(u.Weapon2));
    Label6()->setText(orNone(u.Weapon3));
}

} // namespace fixing
