/*
 * A window that lists every loaded unit with its unit ID, shows the selected unit in a UnitPanel,
 * checks whether a typed ID is taken, and can copy, print or show the stats of the list. The
 * constructor lays out the list, the panel to its right and an action frame, wires the buttons,
 * and fills the list once from gamedata::Units. Each list line carries its record number, so a
 * selection maps back to the unit record. An event filter on the number box turns Enter into a
 * check.
 */
#include "fixing/FreeUnitIDs.h"

#include "fixing/UnitPanel.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/GenericForm.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace fixing {

using namespace windows;

// The caller passes the number of a loaded record; nothing here checks it.
QString TakenUnitLine(int unitIndex)
{
    const gamedata::UnitRecord& u = gamedata::Units[unitIndex];
    return platform::formatDigits(u.UnitNumber, QStringLiteral("#########0000000")) + QStringLiteral(" - ") + u.Side +
           QLatin1Char(' ') + u.Name;
}

QString UnitStatsText(int unitIndex)
{
    const gamedata::UnitRecord& u = gamedata::Units[unitIndex];
    // Every line, the last included, gets a CrLf after it. The empty entry gives a blank line
    // between the weapons and the file names.
    const QString lines[] = {
        QStringLiteral("Unit statistics:"),
        QStringLiteral("Name: ") + u.Name,
        QStringLiteral("Description: ") + u.Description,
        QStringLiteral("Unit ID: ") + platform::generalForm(u.UnitNumber),
        QStringLiteral("Weapon 1: ") + u.Weapon1,
        QStringLiteral("Weapon 2: ") + u.Weapon2,
        QStringLiteral("Weapon 3: ") + u.Weapon3,
        QStringLiteral("Explosion Weapon: ") + u.ExplodeAs,
        QStringLiteral("Self Destruct Weapon: ") + u.SelfDestructAs,
        QString(),
        QStringLiteral("HPI Filename: ") + u.SourceUFO,
        QStringLiteral("FBI Filename: ") + u.FileName,
    };
    QString text;
    for (const QString& line : lines)
        text += line + windows::CrLf;
    return text;
}

QString TakenUnitsReport(const QListWidget* list)
{
    return ListReport(QStringLiteral("Taken Unit ID's"), ListItems(list));
}

FreeUnitIDs::FreeUnitIDs()
{
    setObjectName(QStringLiteral("FreeUnitIDs"));
    setWindowTitle(QStringLiteral("Unit ID's Currently being used"));
    using K = ControlKind;
    // The list spans 120 to 3855 across, and the panel starts to its right at 3975. Below the
    // panel, the frame's top of 3855 plus its height of 1320 ends at 5175, the same bottom as the
    // list (120 + 5055), and the fixed height of 5295 leaves a 120 margin.
    buildControls(this, {{"List1", K::List, nullptr, {}, 120, 120, 3735, 5055}});
    m_panel = new fixing::UnitPanel(this, 3975, 120);
    buildControls(this, {
                            {"Frame1", K::Frame, nullptr, QStringLiteral("Actions"), 3975, 3855, 4695, 1320},
                            {"Label1", K::Label, "Frame1", QStringLiteral("Check ID"), 120, 330, 855, 255},
                            {"Text1", K::Text, "Frame1", {}, 1035, 270, 2040, 345},
                            {"Command2", K::Button, "Frame1", QStringLiteral("Check"), 3195, 255, 1380, 375},
                            {"Command3", K::Button, "Frame1", QStringLiteral("Copy"), 120, 780, 1380, 420},
                            {"Command4", K::Button, "Frame1", QStringLiteral("Print"), 1650, 780, 1380, 420},
                            {"Command1", K::Button, "Frame1", QStringLiteral("Done"), 3195, 780, 1380, 420},
                        });
    // Check is the default button for Enter pressed elsewhere in the window. In the number box,
    // the event filter handles Enter before the default button sees it.
    Command2()->setDefault(true);
    windows::setReportPicture(Command3(), windows::ReportButton::Copy);
    windows::setReportPicture(Command4(), windows::ReportButton::Print);
    // Enter in the number box checks the number, and only that.
    m_numberBox = Text1();
    m_numberBox->installEventFilter(this);

    // Changing the selected line shows that unit in the panel.
    onLineSelect(List1(), [this] { ShowTakenUnitDetails(); });
    connect(Command1(), &QPushButton::clicked, this, &FreeUnitIDs::Done);
    connect(Command2(), &QPushButton::clicked, this, &FreeUnitIDs::CheckUnitID);
    connect(Command3(), &QPushButton::clicked, this, &FreeUnitIDs::CopyList);
    connect(Command4(), &QPushButton::clicked, this, &FreeUnitIDs::PrintList);
    connect(Command5(), &QPushButton::clicked, this, &FreeUnitIDs::ShowUnitStats);
    setFixedSize(twips(8790), twips(5295));

    // The list is filled only here, at construction.
    ListTakenUnitIDs();
}

QListWidget* FreeUnitIDs::List1() const { return control<QListWidget>(this, "List1"); }
QLabel* FreeUnitIDs::Image1() const { return m_panel->Image1(); }
QGroupBox* FreeUnitIDs::Frame3() const { return m_panel->Frame3(); }
QLabel* FreeUnitIDs::Label3() const { return m_panel->Label3(); }
QLabel* FreeUnitIDs::Label4() const { return m_panel->Label4(); }
QLabel* FreeUnitIDs::Label5() const { return m_panel->Label5(); }
QLabel* FreeUnitIDs::Label6() const { return m_panel->Label6(); }
QLineEdit* FreeUnitIDs::Text1() const { return control<QLineEdit>(this, "Text1"); }
QPushButton* FreeUnitIDs::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* FreeUnitIDs::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* FreeUnitIDs::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* FreeUnitIDs::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* FreeUnitIDs::Command5() const { return m_panel->Command5(); }

void FreeUnitIDs::ListTakenUnitIDs()
{
    BusyCursorOn();
    std::vector<windows::NumberedLine> lines;
    // The loop stops at the first record number that Units lacks, so records after such a gap are
    // not listed.
    for (int i = 1; i <= gamedata::NumberOfUnits && gamedata::Units.has(i); ++i)
        lines.push_back({TakenUnitLine(i), i});
    windows::fillSorted(List1(), std::move(lines));
    BusyCursorOff();
}

void FreeUnitIDs::ShowTakenUnitDetails()
{
    // With no line selected, or a record number beyond NumberOfUnits, the panel is left as it is.
    const std::optional<int> u = windows::selectedRecord(List1(), gamedata::NumberOfUnits);
    if (u)
        m_panel->showUnit(*u, windows::stockPicture(windows::Stock::GreyBox));
}

void FreeUnitIDs::CheckUnitID()
{
    PlaySound(QStringLiteral("button.wav"));
    // A typed value of 0 counts as no number, so text with no number, and ID 0 itself, get the
    // warning. A value like 5e10 is beyond 32 bits, so toInt32 gives nothing and it is refused the
    // same way.
    const double typed = platform::numericPrefix(Text1()->text());
    // A number beyond 32 bits names no unit the game could have: refused like no number.
    const std::optional<std::int32_t> n = typed == 0 ? std::nullopt : platform::toInt32(typed);
    if (!n) {
        windows::showWarning(this, QStringLiteral("Please enter a unit ID to check into the text box"),
                             QStringLiteral("Unable to comply"));
        return;
    }
    const QString id = QStringLiteral("ID ") + QString::number(*n);
    int taker = 0;
    // The loop stops at the first match, so when several units share an ID, the lowest record
    // number is reported.
    for (int i = 1; i <= gamedata::NumberOfUnits && gamedata::Units.has(i) && taker == 0; ++i) {
        if (static_cast<double>(gamedata::Units[i].UnitNumber) == static_cast<double>(*n))
            taker = i;
    }
    if (taker != 0)
        windows::showWarning(this,
                             id + QStringLiteral(" is taken by the\r") + gamedata::Units[taker].Side +
                                 QLatin1Char(' ') + gamedata::Units[taker].Name,
                             QStringLiteral("ID taken"));
    else
        windows::showInformation(this, id + QStringLiteral(" is free"), QStringLiteral("Unit ID Free"));
    // The box is cleared only after an answer; after the refusal, the typed text stays so it can
    // be corrected.
    Text1()->clear();
}

void FreeUnitIDs::ShowUnitStats()
{
    // The busy cursor is on only while the text is built, and the text window opens after the
    // cursor is off.
    BusyCursorOn();
    const std::optional<int> u = windows::selectedRecord(List1(), gamedata::NumberOfUnits);
    const QString text = u ? UnitStatsText(*u) : QString();
    BusyCursorOff();
    if (u)
        GenericForm::showText(text);
}

void FreeUnitIDs::CopyList()
{
    PlaySound(QStringLiteral("button.wav"));
    CopyReport(TakenUnitsReport(List1()));
}

void FreeUnitIDs::PrintList()
{
    PlaySound(QStringLiteral("button.wav"));
    PrintReport(TakenUnitsReport(List1()), this);
}

void FreeUnitIDs::Done()
{
    PlaySound(QStringLiteral("button.wav"));
    unload();
}

void FreeUnitIDs::reject()
{
    // Escape presses "Done", the cancel button.
    Done();
}

// Closing from the title bar unloads the window like Done, but without the sound.
void FreeUnitIDs::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

bool FreeUnitIDs::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_numberBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both Return and the keypad's Enter are caught. Returning true keeps the key from also
        // pressing the default button, so the check runs once.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CheckUnitID();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fixing
