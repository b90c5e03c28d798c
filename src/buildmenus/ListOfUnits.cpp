#include "buildmenus/ListOfUnits.h"

#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/Lookups.h"
#include "core/BusyCursor.h"
#include "core/GameData.h"
#include "core/GenericForm.h"
#include "core/ListUtil.h"
#include "core/Preferences.h"
#include "core/Sounds.h"
#include "core/WindowTable.h"
#include "fixing/DialogParts.h"
#include "fixing/FreeUnitIDs.h"
#include "fixing/ViewerParts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace core;

namespace {

QString orNone(const QString& weapon)
{
    return weapon.isEmpty() ? QStringLiteral("None") : weapon;
}

} // namespace

ListOfUnits::ListOfUnits()
{
    setObjectName(QStringLiteral("ListOfUnits"));
    setWindowTitle(QStringLiteral("Select a Unit"));
    using K = ControlKind;
    buildControls(this, {
        {"List1", K::List, nullptr, {}, 120, 120, 3735, 5055},
        {"Frame2", K::Frame, nullptr, QStringLiteral("Unit Information"), 3975, 120, 4695, 3615},
        {"Frame15", K::Frame, "Frame2", QStringLiteral("Unit Picture"), 120, 240, 1215, 1335},
        {"Image1", K::Label, "Frame15", {}, 120, 255, 975, 975},
        {"Frame3", K::Frame, "Frame2", QStringLiteral("[UNITNAME]"), 1455, 240, 3120, 555},
        {"Label3", K::Label, "Frame3", {}, 120, 240, 2880, 255},
        {"Frame4", K::Frame, "Frame2", QStringLiteral("Weapons"), 1455, 855, 3120, 1860},
        {"Frame5", K::Frame, "Frame4", QStringLiteral("Weapon 1"), 120, 240, 2880, 495},
        {"Label4", K::Label, "Frame5", {}, 120, 210, 2640, 255},
        {"Frame6", K::Frame, "Frame4", QStringLiteral("Weapon 2"), 120, 780, 2880, 495},
        {"Label5", K::Label, "Frame6", {}, 120, 210, 2640, 255},
        {"Frame7", K::Frame, "Frame4", QStringLiteral("Weapon 3"), 120, 1320, 2880, 495},
        {"Label6", K::Label, "Frame7", {}, 120, 210, 2640, 255},
        {"Frame8", K::Frame, "Frame2", QStringLiteral("More Statistics"), 120, 2835, 4455, 660},
        {"Label2", K::Label, "Frame8", QStringLiteral("For more info click below"), 120, 300, 2535, 255},
        {"Command5", K::Button, "Frame8", QStringLiteral("Stats Page"), 2775, 210, 1560, 375},
        {"Frame1", K::Frame, nullptr, QStringLiteral("Actions"), 3975, 3855, 4695, 1320},
        {"Command1", K::Button, "Frame1", QStringLiteral("Done"), 120, 480, 4455, 420},
    });
    fixing::makePicture(Image1());
    Command5()->setEnabled(false);

    onLineSelect(List1(), [this] { ShowPickedUnitDetails(); });
    connect(Command1(), &QPushButton::clicked, this, &ListOfUnits::CloseUnitList);
    connect(Command5(), &QPushButton::clicked, this, &ListOfUnits::ShowUnitStatistics);
    setFixedSize(twips(8790), twips(5295));

    FillUnitList();
}

QListWidget* ListOfUnits::List1() const { return control<QListWidget>(this, "List1"); }
QPushButton* ListOfUnits::Command1() const { return control<QPushButton>(this, "Command1"); }
QGroupBox* ListOfUnits::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QLabel* ListOfUnits::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* ListOfUnits::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ListOfUnits::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* ListOfUnits::Label6() const { return control<QLabel>(this, "Label6"); }
QLabel* ListOfUnits::Image1() const { return control<QLabel>(this, "Image1"); }
QPushButton* ListOfUnits::Command5() const { return control<QPushButton>(this, "Command5"); }

void ListOfUnits::FillUnitList()
{
    BusyCursorOn();
    std::vector<fixing::NumberedLine> lines;
    for (int k = 1; k <= NumberOfUnits; ++k)
        lines.push_back({buildmenus::sideAndName(k), k});
    fixing::fillSorted(List1(), std::move(lines));
    BusyCursorOff();
}

std::optional<int> ListOfUnits::selectedUnit() const
{
    return fixing::selectedRecord(List1(), NumberOfUnits);
}

void ListOfUnits::ShowPickedUnitDetails()
{
    const std::optional<int> k = selectedUnit();
    if (!k)
        return;
    if (Preferences::instance()->Nicepics()->isChecked()) {
        if (!fixing::loadPicture(Image1(), fixing::buildPictureOf(*k)))
            Image1()->setPixmap(GreyBoxPicture());
    }
    Command5()->setEnabled(true);
    const UnitRecord& unit = Units[*k];
    Label3()->setText(unit.UnitName);
    Label4()->setText(orNone(unit.Weapon1));
    Label5()->setText(orNone(unit.Weapon2));
    Label6()->setText(orNone(unit.Weapon3));
}

void ListOfUnits::ShowUnitStatistics()
{
    BusyCursorOn();
    const std::optional<int> k = selectedUnit();
    const QString text = k ? UnitStatsText(*k) : QString();
    BusyCursorOff();
    if (k)
        GenericForm::showText(text);
}

void ListOfUnits::CloseUnitList()
{
    PlaySound(QStringLiteral("button.wav"));
    hide();
}

void ListOfUnits::reject()
{
    // Esc is the close box: the window goes, and with it the choice.
    unload();
}

void ListOfUnits::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}
