/*
 * A dialog that shows weapon IDs in one of two views. The taken view (List1) has one sorted line
 * per weapon record with a non-zero ID. The free view (List2) lists the IDs from 1 to 255 that no
 * record uses. Both lists sit in the same rectangle and only one is visible at a time, so List1's
 * visibility is the state that showingTaken, showModally and report all read. The two options
 * choose whether taken lines end in section names or weapon names. The constructor fills the taken
 * view with names, and every later showing rebuilds the visible view.
 */
#include "fixing/FreeWepIDs.h"

#include "fixing/ConflictWeaponDialog.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/GenericForm.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <bitset>

namespace fixing {

using namespace windows;

namespace {

const QString TakenTitle = QStringLiteral("Taken Weapon ID's");
const QString FreeTitle = QStringLiteral("Free Weapon ID's");
// The free view covers only the IDs 1 to this bound. IDs outside that range never mark a bit.
constexpr int HighestWeaponID = 255;

} // namespace

QString TakenWeaponLine(int weaponIndex, bool sectionName)
{
    const gamedata::WeaponRecord& w = gamedata::Weapons[weaponIndex];
    // With the "000" form, an ID of 7 starts the line as "007 - ", followed by the section or the
    // weapon's name.
    return platform::formatDigits(w.ID, QStringLiteral("000")) + QStringLiteral(" - ") +
           (sectionName ? w.Section : w.Name);
}

QString UnitsUsingWeaponReport(int weaponIndex)
{
    return QStringLiteral("The following units use the selected weapon:\r\n") +
           UnitsUsingWeaponText(gamedata::Weapons[weaponIndex].Section);
}

FreeWepIDs::FreeWepIDs()
{
    setObjectName(QStringLiteral("FreeWepIDs"));
    setWindowTitle(QStringLiteral("Weapon ID's"));
    using K = ControlKind;
    // Positions and sizes are in twips. List1 and List2 get identical rectangles, which is why one
    // must always be hidden.
    buildControls(this, {
                            {"List1", K::List, nullptr, {}, 120, 120, 3255, 4335},
                            {"List2", K::List, nullptr, {}, 120, 120, 3255, 4335},
                            {"Command2", K::Button, nullptr, QStringLiteral("Taken ID's"), 3495, 120, 1815, 420},
                            {"Command3", K::Button, nullptr, QStringLiteral("Free ID's"), 3495, 600, 1815, 420},
                            {"Option1", K::Option, nullptr, QStringLiteral("[name]"), 3555, 1200, 1755, 255},
                            {"Option2", K::Option, nullptr, QStringLiteral("name="), 3555, 1500, 1755, 255},
                            {"Command4", K::Button, nullptr, QStringLiteral("Copy"), 3495, 3000, 1815, 420},
                            {"Command5", K::Button, nullptr, QStringLiteral("Print"), 3495, 3480, 1815, 420},
                            {"Command1", K::Button, nullptr, QStringLiteral("Done"), 3495, 4035, 1815, 420},
                        });
    List2()->hide();
    // Selected by design, before the handlers are connected: loading fills the list itself.
    Option2()->setChecked(true);
    Command1()->setDefault(true);
    windows::setReportPicture(Command4(), windows::ReportButton::Copy);
    windows::setReportPicture(Command5(), windows::ReportButton::Print);

    // toggled fires for the option turning off as well as the one turning on. Filtering on "on"
    // makes a switch refill the list once, not twice.
    connect(Option1(), &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option1_Click();
    });
    connect(Option2(), &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Option2_Click();
    });
    onLineClick(List1(), [this] { ShowUnitsUsingWeapon(); });
    connect(Command1(), &QPushButton::clicked, this, &FreeWepIDs::Done);
    connect(Command2(), &QPushButton::clicked, this, &FreeWepIDs::Command2_Click);
    connect(Command3(), &QPushButton::clicked, this, &FreeWepIDs::ListFreeWeaponIDs);
    connect(Command4(), &QPushButton::clicked, this, &FreeWepIDs::CopyList);
    connect(Command5(), &QPushButton::clicked, this, &FreeWepIDs::PrintList);
    setFixedSize(twips(5430), twips(4575));

    // Names rather than section names, matching Option2, which was already checked without firing
    // its handler.
    ListTakenWeaponIDs();
}

QListWidget* FreeWepIDs::List1() const { return control<QListWidget>(this, "List1"); }
QListWidget* FreeWepIDs::List2() const { return control<QListWidget>(this, "List2"); }
QPushButton* FreeWepIDs::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* FreeWepIDs::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* FreeWepIDs::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* FreeWepIDs::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* FreeWepIDs::Command5() const { return control<QPushButton>(this, "Command5"); }
QRadioButton* FreeWepIDs::Option1() const { return control<QRadioButton>(this, "Option1"); }
QRadioButton* FreeWepIDs::Option2() const { return control<QRadioButton>(this, "Option2"); }

bool FreeWepIDs::showingTaken() const { return !List1()->isHidden(); }

void FreeWepIDs::showModally()
{
    // The lines carry record numbers, and every fix renumbers the tables: lines from an
    // earlier showing would name other weapons.
    if (showingTaken())
        fillTaken(Option1()->isChecked());
    else
        fillFree();
    platform::modal().showModal(this);
}

void FreeWepIDs::fillTaken(bool sectionNames)
{
    std::vector<windows::NumberedLine> lines;
    // The scan stops at the first record number that has no record, so records after a gap are not
    // listed.
    for (int i = 1; i <= gamedata::NumberOfWeapons && gamedata::Weapons.has(i); ++i) {
        // A weapon with ID 0 has no ID to show and is left out of the taken list.
        if (gamedata::Weapons[i].ID != 0)
            lines.push_back({TakenWeaponLine(i, sectionNames), i});
    }
    // Each line keeps its record number i through the sort. A click reads that number back to find
    // the weapon.
    windows::fillSorted(List1(), std::move(lines));
}

void FreeWepIDs::fillFree()
{
    // One bit per ID, with bit 0 unused. For example, records with IDs 3 and 5 leave 1, 2, 4 and 6
    // through 255 in the free list.
    std::bitset<HighestWeaponID + 1> used;
    for (int i = 1; i <= gamedata::NumberOfWeapons && gamedata::Weapons.has(i); ++i) {
        const int id = gamedata::Weapons[i].ID;
        // Zero, negative and larger IDs are skipped, so set never gets an index outside the
        // bitset.
        if (id >= 1 && id <= HighestWeaponID)
            used.set(static_cast<std::size_t>(id));
    }
    List2()->clear();
    for (int id = 1; id <= HighestWeaponID; ++id) {
        if (!used.test(static_cast<std::size_t>(id)))
            List2()->addItem(QString::number(id));
    }
}

void FreeWepIDs::ListTakenWeaponIDs()
{
    fillTaken(false);
    DebugLog(QStringLiteral("list1 filled (items=") + QString::number(List1()->count()));
}

void FreeWepIDs::Option1_Click()
{
    PlaySound(QStringLiteral("select.wav"));
    List1()->show();
    fillTaken(true);
}

void FreeWepIDs::Option2_Click()
{
    PlaySound(QStringLiteral("select.wav"));
    List1()->show();
    fillTaken(false);
}

void FreeWepIDs::Command2_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    List1()->clear();
    List1()->show();
    List2()->hide();
    Option1()->show();
    Option2()->show();
    // The refill goes through the handler of whichever option is checked, so the lines keep the
    // chosen name form.
    if (Option1()->isChecked())
        Option1_Click();
    else
        Option2_Click();
}

void FreeWepIDs::ListFreeWeaponIDs()
{
    PlaySound(QStringLiteral("button.wav"));
    List1()->hide();
    List2()->show();
    Option1()->hide();
    Option2()->hide();
    fillFree();
}

void FreeWepIDs::ShowUnitsUsingWeapon()
{
    BusyCursorOn();
    // Nothing is shown when no line is selected or its record number is outside 1 to
    // NumberOfWeapons.
    const std::optional<int> w = windows::selectedRecord(List1(), gamedata::NumberOfWeapons);
    const QString text = w ? UnitsUsingWeaponReport(*w) : QString();
    // The cursor is restored before the text window opens, so it does not stay busy while the
    // result is on screen.
    BusyCursorOff();
    if (w)
        GenericForm::showText(text);
}

QString FreeWepIDs::report() const
{
    // The report copies or prints whichever list is on view, under that view's title.
    if (showingTaken())
        return ListReport(TakenTitle, ListItems(List1()));
    return ListReport(FreeTitle, ListItems(List2()));
}

void FreeWepIDs::CopyList()
{
    PlaySound(QStringLiteral("button.wav"));
    CopyReport(report());
}

void FreeWepIDs::PrintList() { PrintReport(report(), this); }

void FreeWepIDs::Done()
{
    PlaySound(QStringLiteral("button.wav"));
    // Hiding rather than closing keeps the chosen view and option for the next showModally, which
    // refills them from the current tables.
    hide();
}

void FreeWepIDs::reject()
{
    // Escape presses "Done", the cancel button.
    Done();
}

void FreeWepIDs::closeEvent(QCloseEvent* event)
{
    // Closed like "Done": the window stays loaded with its view.
    event->accept();
    hide();
}

} // namespace fixing
