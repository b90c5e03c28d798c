/*
 * Lists every loaded unit for choosing, with a UnitPanel beside the list for the picked unit. The
 * constructor builds the list, the panel and the Done frame, then fills the list once. Each line
 * carries its unit record number, so sorting keeps the link between line and record. selectedUnit
 * maps the selected line back to that number, and both the panel and the stats box read it. Done
 * hides the window and keeps the selection for the caller to read, while Esc and the close box
 * unload the window.
 */
#include "buildmenus/ListOfUnits.h"

#include "buildmenus/Lookups.h"
#include "fixing/FreeUnitIDs.h"
#include "fixing/UnitPanel.h"
#include "gamedata/GameData.h"
#include "windows/BusyCursor.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace buildmenus {

using namespace windows;

ListOfUnits::ListOfUnits()
{
    setObjectName(QStringLiteral("ListOfUnits"));
    setWindowTitle(QStringLiteral("Select a Unit"));
    using K = ControlKind;
    buildControls(this, {{"List1", K::List, nullptr, {}, 120, 120, 3735, 5055}});
    // The panel sits at 3975 twips from the left, the same left as Frame1 below it. It supplies
    // Frame3, Labels 3 to 6, Image1 and Command5.
    m_panel = new fixing::UnitPanel(this, 3975, 120);
    buildControls(this, {
                            {"Frame1", K::Frame, nullptr, QStringLiteral("Actions"), 3975, 3855, 4695, 1320},
                            {"Command1", K::Button, "Frame1", QStringLiteral("Done"), 120, 480, 4455, 420},
                        });

    // Enter presses Done; without this the dialog would make the panel's first button, the
    // Stats Page, its default.
    Command1()->setDefault(true);
    onLineSelect(List1(), [this] { ShowPickedUnitDetails(); });
    connect(Command1(), &QPushButton::clicked, this, &ListOfUnits::CloseUnitList);
    connect(Command5(), &QPushButton::clicked, this, &ListOfUnits::ShowUnitStatistics);
    // 8790 is Frame1's left of 3975 plus its width of 4695 plus 120. 5295 is its top of 3855 plus
    // its height of 1320 plus 120.
    setFixedSize(twips(8790), twips(5295));

    FillUnitList();
}

QListWidget* ListOfUnits::List1() const { return control<QListWidget>(this, "List1"); }
QPushButton* ListOfUnits::Command1() const { return control<QPushButton>(this, "Command1"); }
QGroupBox* ListOfUnits::Frame3() const { return m_panel->Frame3(); }
QLabel* ListOfUnits::Label3() const { return m_panel->Label3(); }
QLabel* ListOfUnits::Label4() const { return m_panel->Label4(); }
QLabel* ListOfUnits::Label5() const { return m_panel->Label5(); }
QLabel* ListOfUnits::Label6() const { return m_panel->Label6(); }
QLabel* ListOfUnits::Image1() const { return m_panel->Image1(); }
QPushButton* ListOfUnits::Command5() const { return m_panel->Command5(); }

void ListOfUnits::FillUnitList()
{
    BusyCursorOn();
    std::vector<windows::NumberedLine> lines;
    // Record numbers start at 1. Each line takes its number k with it into fillSorted, so the
    // lines can be sorted alphabetically by side and name.
    for (int k = 1; k <= gamedata::NumberOfUnits; ++k)
        lines.push_back({buildmenus::sideAndName(k), k});
    windows::fillSorted(List1(), std::move(lines));
    BusyCursorOff();
}

// Passes the unit count to selectedRecord as the bound for the number carried by the selected
// line.
std::optional<int> ListOfUnits::selectedUnit() const
{
    return windows::selectedRecord(List1(), gamedata::NumberOfUnits);
}

void ListOfUnits::ShowPickedUnitDetails()
{
    const std::optional<int> k = selectedUnit();
    if (k)
        m_panel->showUnit(*k, windows::stockPicture(windows::Stock::GreyBox));
}

// Builds the stats text under the busy cursor and shows the box only after the cursor is restored.
void ListOfUnits::ShowUnitStatistics()
{
    BusyCursorOn();
    const std::optional<int> k = selectedUnit();
    const QString text = k ? fixing::UnitStatsText(*k) : QString();
    BusyCursorOff();
    if (k)
        GenericForm::showText(text);
}

// Only hides, so the caller can still read selectedUnit after the modal show returns.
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

} // namespace buildmenus
