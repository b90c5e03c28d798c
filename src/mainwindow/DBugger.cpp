/*
 * Builds a fixed-size debug dialog that shows the unit, weapon and build-menu tables of gamedata
 * as three sorted lists, each with a detail pane below it. Command1 fills all three lists in one
 * pass and drives a single progress bar across the records of all three tables. A click on a list
 * line turns that line back into a record number through selectedRecord, and the matching static
 * *Details function then formats that record for the pane. Every control is found again by its
 * object name through control<T>, so the names given to buildControls must match the accessors.
 * Esc and the close box both end the window through unload.
 */
#include "mainwindow/DBugger.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/Links.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/ErrorDialog.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mainwindow {

using namespace windows;

namespace {

// Runs pending paint and timer events but no clicks or keys, so the bar and lists redraw during a
// long load while the handler cannot be entered again.
void yieldToPainting() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// One "key=value" detail line, ended with CR LF; the click handlers turn CR LF into "\n" before
// they show the text.
QString line(const QString& key, const QString& value) { return key + value + windows::CrLf; }

} // namespace

// The constructor is private: the window is only made through SharedWindow's instance().
DBugger::DBugger()
{
    setObjectName(QStringLiteral("DBugger"));
    setWindowTitle(QStringLiteral("Debug"));
    // Each entry gives an object name, a kind, a starting text and four geometry values. The
    // accessors below look controls up by these exact names, so renaming an entry here breaks its
    // accessor.
    buildControls(this,
                  {
                      {"Label7", ControlKind::Label, nullptr, QStringLiteral("debugger screen 2000 (ver 1.2 pro)"), 120,
                       120, 5000, 255},
                      {"Label4", ControlKind::Label, nullptr, QStringLiteral("units"), 120, 480, 3135, 255},
                      {"List1", ControlKind::List, nullptr, {}, 120, 780, 3135, 3180},
                      {"Label1", ControlKind::Label, nullptr, QStringLiteral("Label1"), 120, 4020, 3135, 255},
                      {"Text3", ControlKind::TextArea, nullptr, QStringLiteral("Text3"), 120, 4320, 3135, 2175},
                      {"Label5", ControlKind::Label, nullptr, QStringLiteral("weps"), 3360, 480, 3135, 255},
                      {"List2", ControlKind::List, nullptr, {}, 3360, 780, 3135, 3180},
                      {"Label2", ControlKind::Label, nullptr, QStringLiteral("Label2"), 3360, 4020, 3135, 255},
                      {"Text1", ControlKind::TextArea, nullptr, QStringLiteral("Text1"), 3360, 4320, 3135, 2175},
                      {"Label6", ControlKind::Label, nullptr, QStringLiteral("build mnus"), 6600, 480, 3135, 255},
                      {"List3", ControlKind::List, nullptr, {}, 6600, 780, 3135, 3180},
                      {"Label3", ControlKind::Label, nullptr, QStringLiteral("Label3"), 6600, 4020, 3135, 255},
                      {"Text2", ControlKind::TextArea, nullptr, QStringLiteral("Text2"), 6600, 4320, 3135, 2175},
                      {"bar1", ControlKind::Bar, nullptr, {}, 120, 6600, 9615, 255},
                      {"Command1", ControlKind::Button, nullptr, QStringLiteral("load data"), 120, 6960, 2415, 375},
                      {"Command2", ControlKind::Button, nullptr,
                       QStringLiteral("don't press this under any circumstances"), 5640, 6960, 4095, 375},
                  });
    // The bar shows its progress as a percentage of its maximum.
    bar1()->setShowPercent(true);
    connect(Command1(), &QPushButton::clicked, this, &DBugger::Command1_Click);
    connect(Command2(), &QPushButton::clicked, this, &DBugger::Command2_Click);
    // A click on a line of a list runs that list's handler, which fills the pane under it.
    onLineClick(list(1), [this] { List1_Click(); });
    onLineClick(list(2), [this] { List2_Click(); });
    onLineClick(list(3), [this] { List3_Click(); });
    setFixedSize(twips(9855), twips(7455));
}

// n must be 1, 2 or 3, because only List1 to List3 are built. The name is formed from n, for
// example n=2 gives "List2".
QListWidget* DBugger::list(int n) const
{
    return control<QListWidget>(this, QStringLiteral("List%1").arg(n).toLatin1().constData());
}

// These are the labels under each list; Command1 sets them to the number of lines in that list.
QLabel* DBugger::countLabel(int n) const
{
    return control<QLabel>(this, QStringLiteral("Label%1").arg(n).toLatin1().constData());
}

QPlainTextEdit* DBugger::Text1() const { return control<QPlainTextEdit>(this, "Text1"); }
QPlainTextEdit* DBugger::Text2() const { return control<QPlainTextEdit>(this, "Text2"); }
QPlainTextEdit* DBugger::Text3() const { return control<QPlainTextEdit>(this, "Text3"); }
QPushButton* DBugger::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* DBugger::Command2() const { return control<QPushButton>(this, "Command2"); }
ProgressBar* DBugger::bar1() const { return control<ProgressBar>(this, "bar1"); }

void DBugger::Command1_Click()
{
    BusyCursorOn();
    Command1()->setEnabled(false); // for as long as the window is open
    // The three counts are added in long long so that the sum cannot overflow int before the zero
    // test. For example, 300 units, 120 weapons and 80 menus give a bar maximum of 500.
    const long long total =
        static_cast<long long>(gamedata::NumberOfUnits) + gamedata::NumberOfWeapons + gamedata::NumberOfBM;
    // With empty tables, the handler says so and returns. The button stays disabled.
    if (total == 0) {
        windows::showMessage(this, QStringLiteral("no data to load duh!!!!!"));
        BusyCursorOff();
        return;
    }
    bar1()->setMaximum(static_cast<int>(total));
    // One table after the other into its list; the bar counts the records of all three.
    int done = 0;
    // Record numbers run from 1 to count. Each record moves the shared bar one step, and every
    // yieldEvery-th record lets the window repaint; with yieldEvery 20, that happens at records
    // 20, 40 and so on. Each line carries its record number i next to its text, so that a line can
    // still name its record after fillSorted reorders the list.
    auto load = [&](int n, int count, int yieldEvery, const std::function<QString(int)>& text) {
        std::vector<NumberedLine> lines;
        for (int i = 1; i <= count; ++i) {
            if (i % yieldEvery == 0)
                yieldToPainting();
            bar1()->setValue(++done);
            lines.push_back({text(i), i});
        }
        fillSorted(list(n), std::move(lines));
    };
    load(1, gamedata::NumberOfUnits, 20, [](int i) { return gamedata::Units[i].FileName; });
    load(2, gamedata::NumberOfWeapons, 10, [](int i) { return gamedata::Weapons[i].Section; });
    load(3, gamedata::NumberOfBM, 50, [](int i) {
        return gamedata::BuildMenus[i].UnitName + QStringLiteral(" - ") + gamedata::BuildMenus[i].UnitMenu;
    });
    // This leaves the bar at its maximum once all three lists are filled.
    bar1()->setValue(static_cast<int>(total));
    for (int n = 1; n <= 3; ++n)
        countLabel(n)->setText(QString::number(list(n)->count()));
    BusyCursorOff();
}

// k must be a valid unit index; the click handler gets it from selectedRecord, bounded by
// NumberOfUnits. The last two lines give the file name and the source archive with no key in
// front.
QString DBugger::unitDetails(int k)
{
    const gamedata::UnitRecord& u = gamedata::Units[k];
    return line(QStringLiteral("name="), u.Name) + line(QStringLiteral("desc="), u.Description) +
           line(QStringLiteral("id="), platform::generalForm(u.UnitNumber)) +
           line(QStringLiteral("weap1="), u.Weapon1) + line(QStringLiteral("weap2="), u.Weapon2) +
           line(QStringLiteral("weap3="), u.Weapon3) + line(QStringLiteral("selfdes.="), u.SelfDestructAs) +
           line(QStringLiteral("unitexpo="), u.ExplodeAs) +
           line(QStringLiteral("conflciting="), QString::number(u.Conflict)) + u.FileName + windows::CrLf +
           u.SourceUFO + windows::CrLf;
}

// k must be a valid weapon index, taken from selectedRecord with NumberOfWeapons.
QString DBugger::weaponDetails(int k)
{
    const gamedata::WeaponRecord& w = gamedata::Weapons[k];
    return line(QStringLiteral("id = "), QString::number(w.ID)) + line(QStringLiteral("name = "), w.Name) +
           line(QStringLiteral("conflict = "), QString::number(w.Conflict)) +
           line(QStringLiteral("inhpi = "), w.FileName) + w.SourceUFO + windows::CrLf;
}

// k must be a valid build-menu index, taken from selectedRecord with NumberOfBM.
QString DBugger::buildMenuDetails(int k)
{
    const gamedata::BuildMenuRecord& e = gamedata::BuildMenus[k];
    return line(QStringLiteral("builder = "), e.UnitMenu) + line(QStringLiteral("builded = "), e.UnitName) +
           line(QStringLiteral("menu="), e.Menu) + line(QStringLiteral("button="), QString::number(e.Button)) +
           line(QStringLiteral("tdfname = "), e.FileName) +
           line(QStringLiteral("menuentry = "), QString::number(e.MenuEntry)) +
           line(QStringLiteral("conflicts="), QString::number(e.Conflict)) + e.SourceUFO + windows::CrLf;
}

void DBugger::List1_Click()
{
    // This does nothing when no valid record is selected. The unit details go to Text3; the
    // accessor names do not follow the list order.
    if (const std::optional<int> k = selectedRecord(list(1), gamedata::NumberOfUnits))
        Text3()->setPlainText(QString(unitDetails(*k)).replace(windows::CrLf, QStringLiteral("\n")));
}

void DBugger::List2_Click()
{
    // The weapon details go to Text1.
    if (const std::optional<int> k = selectedRecord(list(2), gamedata::NumberOfWeapons))
        Text1()->setPlainText(QString(weaponDetails(*k)).replace(windows::CrLf, QStringLiteral("\n")));
}

void DBugger::List3_Click()
{
    // The build-menu details go to Text2.
    if (const std::optional<int> k = selectedRecord(list(3), gamedata::NumberOfBM))
        Text2()->setPlainText(QString(buildMenuDetails(*k)).replace(windows::CrLf, QStringLiteral("\n")));
}

void DBugger::Command2_Click()
{
    // Only a Yes answer goes on; any other answer leaves the window as it is.
    if (!windows::askYesNo(this, QStringLiteral("Are you absolutely sure?"),
                           QStringLiteral("This process is irreversable"), platform::Icon::Critical))
        return;
    ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("WARNING"),
                 QStringLiteral("You are about to see Tobrel's page about making Total Annihilation mods. Be warned: "
                                "modding is addictive!"));
    files::OpenURL(links::ModdingPage);
}

// Esc closes the window as its close box does.
void DBugger::reject() { unload(); }

// The close is accepted, and the shared instance is unloaded as on Esc.
void DBugger::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

} // namespace mainwindow
