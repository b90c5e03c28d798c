/*
 * A window that finds weapons no unit names, build-menu entries whose unit does not exist, and
 * unit weapon fields that name no weapon, and lists them in three lists. scan fills the lists from
 * the gamedata tables. When map effects are hidden, it first collects them through ScanMapEffects
 * so they are not listed as orphans. Each line keeps its record index under Qt::UserRole, and
 * List3 lines also keep their field under FieldRole. Every delete or replacement goes through
 * repair, which edits the source archive with archive::EditArchive, reloads all data and scans
 * again. MapScanned, MenusClean and UnitWeaponsClean, once set to 1, make later scans skip that
 * work.
 */
#include "tools/OrphanChecker.h"

#include "archive/ArchiveEdit.h"
#include "archive/ArchiveServices.h"
#include "archive/EditRun.h"
#include "archive/GameReadingCheck.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "conflicts/UnitParser.h"
#include "fixing/DialogParts.h"
#include "fixing/FixPipeline.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"
#include "tools/MapEffectScan.h"
#include "tools/RepairSupport.h"
#include "tools/WeaponSelector.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

#include <array>

namespace tools {

using namespace windows;
using tools::WeaponField;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
// A build-menu entry whose SourceUFO equals this text is never listed as an orphan menu.
const QString CavedogUnit = QStringLiteral("Cavedog Unit");

// Pairs a unit weapon field with the suffix its List3 line gets and the words its detail text
// starts with.
struct FieldTag {
    WeaponField field;
    const char* tag;    // appended to a List3 line
    const char* detail; // the detail text's words for it
};

// In the order the scan tests them.
constexpr std::array<FieldTag, 5> kFields{{
    {WeaponField::Weapon1, " - Weapon 1", "The Weapon 1 ("},
    {WeaponField::Weapon2, " - Weapon 2", "The Weapon 2 ("},
    {WeaponField::Weapon3, " - Weapon 3", "The Weapon 3 ("},
    {WeaponField::ExplodeAs, " - Explosion", "The Explosion Weapon ("},
    {WeaponField::SelfDestructAs, " - Self Destruct", "The Self Destruct Weapon ("},
}};

// SelfDestructAs is returned after the switch, so a value outside the enum still yields a
// reference.
const QString& fieldOf(const gamedata::UnitRecord& unit, WeaponField field)
{
    switch (field) {
    case WeaponField::Weapon1: return unit.Weapon1;
    case WeaponField::Weapon2: return unit.Weapon2;
    case WeaponField::Weapon3: return unit.Weapon3;
    case WeaponField::ExplodeAs: return unit.ExplodeAs;
    case WeaponField::SelfDestructAs: break;
    }
    return unit.SelfDestructAs;
}

// Each of the three scan phases fills a third of the bar: done/total scaled to 33 and rounded half
// to even, then shifted by the offset 0, 33 or 66. For example, 5 of 10 at offset 33 gives 33 +
// round(16.5) = 33 + 16 = 49. Callers call it only inside loops where total is at least 1.
int percentOf(int done, int total, int offset)
{
    return offset + int(platform::roundHalfEven(double(done) / total * 33.0));
}

// The record index is stored under Qt::UserRole, where windows::selectedRecord and deleteAll read
// it back.
void addLine(QListWidget* list, const QString& text, int record)
{
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, record);
    list->addItem(item);
}

void setMainStatus(const QString& text)
{
    // Without a main window link the text is dropped.
    if (MainWindowLink* main = mainWindowLink())
        main->setStatus(text);
}

} // namespace

// Builds the controls from a table giving each one's name, kind, parent frame, caption and
// position and size in twips. The accessors below find the controls again by those names.
OrphanChecker::OrphanChecker()
{
    setObjectName(QStringLiteral("OrphanChecker"));
    setWindowTitle(QStringLiteral("Orphan Detector"));
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Frame3", K::Frame, nullptr, QStringLiteral("Orphaned wea&pons"), 120, 120, 4815, 2535},
            {"List1", K::List, "Frame3", {}, 120, 270, 4575, 1560},
            {"Command2", K::Button, "Frame3", QStringLiteral("Delete s&elected orphaned weapon"), 120, 1935, 2235, 495},
            {"Command3", K::Button, "Frame3", QStringLiteral("Delete &ALL orphaned weapons"), 2460, 1935, 2235, 495},
            {"Frame2", K::Frame, nullptr, QStringLiteral("Orphaned &build menu locations"), 120, 2775, 4815, 2535},
            {"List2", K::List, "Frame2", {}, 120, 270, 4575, 1560},
            {"Command4", K::Button, "Frame2", QStringLiteral("Delete se&lected orphan menu"), 120, 1935, 2235, 495},
            {"Command5", K::Button, "Frame2", QStringLiteral("Delete ALL &orphan menus"), 2460, 1935, 2235, 495},
            {"Frame7", K::Frame, nullptr, QStringLiteral("&Missing unit weapons"), 120, 5430, 4815, 2535},
            {"List3", K::List, "Frame7", {}, 120, 270, 4575, 1560},
            {"Command7", K::Button, "Frame7", QStringLiteral("Change unit's &weapon"), 120, 1935, 2235, 495},
            {"Command8", K::Button, "Frame7", QStringLiteral("View the unit's .&UFO file"), 2460, 1935, 2235, 495},
            {"Frame6", K::Frame, nullptr, QStringLiteral("Activity"), 5055, 120, 4455, 1455},
            {"Command1", K::Button, "Frame6", QStringLiteral("S&tart"), 120, 270, 2040, 495},
            {"Command6", K::Button, "Frame6", QStringLiteral("E&xit"), 2280, 270, 2040, 495},
            {"Option1", K::Option, "Frame6", QStringLiteral("&Show map effects"), 120, 900, 2040, 375},
            {"Option2", K::Option, "Frame6", QStringLiteral("&Hide map effects"), 2280, 900, 2040, 375},
            {"status", K::Label, nullptr, QStringLiteral("Waiting for user input..."), 5055, 1695, 4455, 495},
            {"Frame4", K::Frame, nullptr, QStringLiteral("Progress-O-Meter™ (again)"), 5055, 2295, 4455, 855},
            {"bar1", K::Bar, "Frame4", {}, 120, 300, 4215, 375},
            {"Frame1", K::Frame, nullptr, QStringLiteral("Eh? What's an orphan detector?"), 5055, 3270, 4455, 2475},
            {"Label1", K::Label, "Frame1",
             QStringLiteral(
                 "The orphan detector will scan TA for weapons and build menus that are not associated with a "
                 "unit. This will free up IDs if there are any orphans and you choose to delete them. Map effects "
                 "are things like meteors and fires, deleting them will mess up the game so you can choose to "
                 "hide them if you want (recommended)"),
             120, 270, 4215, 2085},
            {"CUNNING", K::Label, nullptr, QStringLiteral("CUNNING TEXT GORS HERE FOR WEP"), 5055, 5865, 4455, 255},
        });
    status()->setWordWrap(true);
    Label1()->setWordWrap(true);
    for (QPushButton* button : {Command2(), Command3(), Command4(), Command5(), Command7(), Command8()})
        windows::wrapCaption(button);
    // CUNNING stays hidden: ReplaceMissingWeapon uses its text to receive the weapon chooser's
    // answer.
    CUNNING()->hide();
    bar1()->setShowPercent(true);
    // "Hide map effects" is the starting choice, so the first scan collects the map effects.
    Option2()->setChecked(true);
    // The orphan lists and their delete buttons stay off until a scan has filled them. List3 and
    // its two buttons are not in this set.
    for (QWidget* w :
         {static_cast<QWidget*>(List1()), static_cast<QWidget*>(List2()), static_cast<QWidget*>(Command2()),
          static_cast<QWidget*>(Command3()), static_cast<QWidget*>(Command4()), static_cast<QWidget*>(Command5())})
        w->setEnabled(false);
    Command1()->setDefault(true);

    connect(Command1(), &QPushButton::clicked, this, &OrphanChecker::StartOrphanScan);
    connect(Command2(), &QPushButton::clicked, this, &OrphanChecker::DeleteOrphanWeapon);
    connect(Command3(), &QPushButton::clicked, this, &OrphanChecker::DeleteAllOrphanWeapons);
    connect(Command4(), &QPushButton::clicked, this, &OrphanChecker::DeleteOrphanMenu);
    connect(Command5(), &QPushButton::clicked, this, &OrphanChecker::DeleteAllOrphanMenus);
    connect(Command6(), &QPushButton::clicked, this, &OrphanChecker::CloseOrphanDetector);
    connect(Command7(), &QPushButton::clicked, this, &OrphanChecker::ReplaceMissingWeapon);
    connect(Command8(), &QPushButton::clicked, this, &OrphanChecker::ViewUnitArchive);
    connect(List1(), &QListWidget::itemDoubleClicked, this, &OrphanChecker::ShowOrphanWeaponInfo);
    connect(List2(), &QListWidget::itemDoubleClicked, this, &OrphanChecker::ShowOrphanMenuInfo);
    connect(List3(), &QListWidget::itemDoubleClicked, this, &OrphanChecker::ShowMissingWeaponInfo);
    for (QRadioButton* option : {Option1(), Option2()}) {
        // The sound plays only for the option being turned on, and only while the window is
        // visible, so the setChecked call above plays nothing.
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on && isVisible())
                PlaySound(QStringLiteral("select.wav"));
        });
    }
    setFixedSize(twips(9630), twips(8085));
}

// Each accessor finds its control by the object name given in the constructor's table.
QGroupBox* OrphanChecker::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* OrphanChecker::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QGroupBox* OrphanChecker::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QGroupBox* OrphanChecker::Frame4() const { return control<QGroupBox>(this, "Frame4"); }
QGroupBox* OrphanChecker::Frame6() const { return control<QGroupBox>(this, "Frame6"); }
QGroupBox* OrphanChecker::Frame7() const { return control<QGroupBox>(this, "Frame7"); }
QListWidget* OrphanChecker::List1() const { return control<QListWidget>(this, "List1"); }
QListWidget* OrphanChecker::List2() const { return control<QListWidget>(this, "List2"); }
QListWidget* OrphanChecker::List3() const { return control<QListWidget>(this, "List3"); }
QPushButton* OrphanChecker::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* OrphanChecker::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* OrphanChecker::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* OrphanChecker::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* OrphanChecker::Command5() const { return control<QPushButton>(this, "Command5"); }
QPushButton* OrphanChecker::Command6() const { return control<QPushButton>(this, "Command6"); }
QPushButton* OrphanChecker::Command7() const { return control<QPushButton>(this, "Command7"); }
QPushButton* OrphanChecker::Command8() const { return control<QPushButton>(this, "Command8"); }
QRadioButton* OrphanChecker::Option1() const { return control<QRadioButton>(this, "Option1"); }
QRadioButton* OrphanChecker::Option2() const { return control<QRadioButton>(this, "Option2"); }
QLabel* OrphanChecker::status() const { return control<QLabel>(this, "status"); }
QLabel* OrphanChecker::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* OrphanChecker::CUNNING() const { return control<QLabel>(this, "CUNNING"); }
ProgressBar* OrphanChecker::bar1() const { return control<ProgressBar>(this, "bar1"); }

void OrphanChecker::clickSound() const
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
}

void OrphanChecker::setStatus(const QString& text) { status()->setText(text); }

// Called inside every scan and delete loop so that the status text and the bar repaint while the
// work goes on.
void OrphanChecker::yield()
{
    // Input to this window and the main window is held off by the running command's guard.
    QCoreApplication::processEvents();
}

// ---- the scan ---------------------------------------------------------------------------------------

void OrphanChecker::StartOrphanScan() { scan(false); }

// afterRepair is true when repair calls this after reloading the data. The click sound is then
// left out, because the button's handler has already played it.
void OrphanChecker::scan(bool afterRepair)
{
    if (!afterRepair)
        clickSound();
    Command1()->setEnabled(false);
    const LongCommandGuard guard(nullptr, this);
    BusyCursorOn();

    // Map effects are collected only on the first scan made while "Hide" is chosen; MapScanned
    // stays 1 afterwards. The returned count includes the 8 built-in names.
    if (MapScanned == 0 && Option2()->isChecked()) {
        MapScanned = 1;
        setStatus(QStringLiteral("Finding map effects... (0 done)"));
        MapEffectCount = 8;
        MapEffectCount = std::uint8_t(tools::ScanMapEffects([this](int filesRead) {
            // The text is refreshed every third file, but events are processed after every file.
            if (filesRead % 3 == 0)
                setStatus(QStringLiteral("Finding map effects... (") + QString::number(filesRead) +
                          QStringLiteral(" done)"));
            yield();
        }));
    }

    // Every weapon name a unit uses, in lower case: units name weapons without regard to case.
    QSet<QString> used;
    // Unit names are held in lower case, so the build-menu test ignores case.
    QSet<QString> unitNames;
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u) {
        const gamedata::UnitRecord& unit = gamedata::Units[u];
        for (const FieldTag& f : kFields)
            used.insert(platform::lower1252(fieldOf(unit, f.field)));
        unitNames.insert(platform::lower1252(unit.UnitName));
    }

    for (int i = 1; i <= gamedata::NumberOfWeapons; ++i) {
        const gamedata::WeaponRecord& weapon = gamedata::Weapons[i];
        setStatus(QStringLiteral("Scanning weapon ") + weapon.Name + QStringLiteral("..."));
        const QString section = platform::lower1252(weapon.Section);
        // A weapon whose ID is 0 is never listed. Any other weapon is an orphan when no unit field
        // names its section, compared in lower case.
        if (!used.contains(section) && weapon.ID != 0) {
            bool mapEffect = false;
            // Map effects are filtered out only while "Hide" is chosen; with "Show" they are
            // listed like any other orphan. The loop also stops at the table's capacity.
            if (Option2()->isChecked())
                for (int k = 1; k <= MapEffectCount && k <= gamedata::MapEffects.capacity() && !mapEffect; ++k)
                    mapEffect = gamedata::MapEffects[k] == section;
            if (!mapEffect)
                addLine(List1(), weapon.Name + QStringLiteral(" (") + weapon.Section + QLatin1Char(')'), i);
        }
        bar1()->setValue(percentOf(i, gamedata::NumberOfWeapons, 0));
        yield();
    }

    // After a menu scan that found nothing, MenusClean stays 1 and later scans leave List2 empty
    // without looking again.
    if (MenusClean == 0) {
        for (int m = 1; m <= gamedata::NumberOfBM; ++m) {
            const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[m];
            bar1()->setValue(percentOf(m, gamedata::NumberOfBM, 33));
            setStatus(QStringLiteral("Scanning build menus of the ") + entry.UnitMenu + QStringLiteral("..."));
            yield();
            // An entry is an orphan when no unit has its UnitName (case ignored), unless it comes
            // from a Cavedog Unit source.
            if (!unitNames.contains(platform::lower1252(entry.UnitName)) && entry.SourceUFO != CavedogUnit)
                addLine(List2(),
                        entry.UnitMenu + QStringLiteral(" (") + entry.Menu + QLatin1Char(',') +
                            QString::number(entry.Button) + QStringLiteral(") - ") + entry.UnitName,
                        m);
        }
        if (List2()->count() == 0)
            MenusClean = 1;
    }

    // After a scan that found no missing weapons, UnitWeaponsClean stays 1 and later scans skip
    // this phase.
    if (UnitWeaponsClean == 0) {
        QSet<QString> sections;
        for (int i = 1; i <= gamedata::NumberOfWeapons; ++i)
            sections.insert(platform::lower1252(gamedata::Weapons[i].Section));
        for (int j = 1; j <= gamedata::NumberOfUnits; ++j) {
            yield();
            const gamedata::UnitRecord& unit = gamedata::Units[j];
            bar1()->setValue(percentOf(j, gamedata::NumberOfUnits, 66));
            setStatus(QStringLiteral("Examining the ") + unit.Side + QLatin1Char(' ') + unit.Name +
                      QStringLiteral("'s weapons..."));
            for (const FieldTag& f : kFields) {
                const QString& name = fieldOf(unit, f.field);
                // An empty field names no weapon and is not listed. Each missing field gets its
                // own line, so one unit can appear up to five times.
                if (name.isEmpty() || sections.contains(platform::lower1252(name)))
                    continue;
                auto* item = new QListWidgetItem(unit.Side + QLatin1Char(' ') + unit.Name + QLatin1String(f.tag));
                item->setData(Qt::UserRole, j);
                // The field is stored on the line because the text alone cannot be split reliably:
                // a unit's name may itself contain a tag.
                item->setData(FieldRole, int(f.field));
                List3()->addItem(item);
            }
        }
        if (List3()->count() == 0)
            UnitWeaponsClean = 1;
    }

    // Set to 100 at the end because skipped phases and rounding leave the bar short.
    bar1()->setValue(100);
    BusyCursorOff();
    for (QWidget* w :
         {static_cast<QWidget*>(List1()), static_cast<QWidget*>(List2()), static_cast<QWidget*>(Command2()),
          static_cast<QWidget*>(Command3()), static_cast<QWidget*>(Command4()), static_cast<QWidget*>(Command5())})
        w->setEnabled(true);
    setStatus(QStringLiteral("Orphan scan complete!"));
}

// ---- detail texts ---------------------------------------------------------------------------------

void OrphanChecker::ShowOrphanWeaponInfo()
{
    const std::optional<int> record = windows::selectedRecord(List1(), gamedata::NumberOfWeapons);
    if (!record)
        return;
    const gamedata::WeaponRecord& w = gamedata::Weapons[*record];
    GenericForm::showText(QStringLiteral("Orphan Weapon") + CrLf + QStringLiteral("Name: ") + w.Name + CrLf +
                          QStringLiteral("Internal Name: ") + w.Section + CrLf + QStringLiteral("ID: ") +
                          QString::number(w.ID) + CrLf + QStringLiteral("HPI Filename: ") + w.SourceUFO + CrLf +
                          QStringLiteral("TDF Filename: ") + w.FileName + CrLf);
}

void OrphanChecker::ShowOrphanMenuInfo()
{
    const std::optional<int> record = windows::selectedRecord(List2(), gamedata::NumberOfBM);
    if (!record)
        return;
    const gamedata::BuildMenuRecord& m = gamedata::BuildMenus[*record];
    GenericForm::showText(QStringLiteral("Orphan Build Menu") + CrLf + QStringLiteral("On the ") + m.UnitMenu +
                          QStringLiteral("'s menu ") + m.Menu + QStringLiteral(", button ") +
                          QString::number(m.Button) +
                          QStringLiteral(". This build menu position is trying to build the ") + m.UnitName +
                          QStringLiteral(", but it doesn't exist.") + CrLf + CrLf + QStringLiteral("Filename: ") +
                          m.SourceUFO + CrLf + QStringLiteral("TDF Name: ") + m.FileName + CrLf);
}

void OrphanChecker::ShowMissingWeaponInfo()
{
    const std::optional<int> record = windows::selectedRecord(List3(), gamedata::NumberOfUnits);
    if (!record)
        return;
    const gamedata::UnitRecord& u = gamedata::Units[*record];
    // The line's own field, whatever its text holds (a unit's name may contain a tag).
    const auto field = WeaponField(List3()->currentItem()->data(FieldRole).toInt());
    QString text = QStringLiteral("Missing Unit Weapon!") + CrLf;
    // Only the kFields entry matching the stored field adds its sentence.
    for (const FieldTag& f : kFields)
        if (f.field == field)
            text +=
                QLatin1String(f.detail) + fieldOf(u, field) + QStringLiteral(") does not exist for this unit.") + CrLf;
    text += CrLf + QStringLiteral("Name:") + Tab + Tab + u.Name + CrLf + QStringLiteral("Description:") + Tab +
            u.Description + CrLf + QStringLiteral("Side:") + Tab + Tab + u.Side + CrLf +
            QStringLiteral("HPI Filename:") + Tab + u.SourceUFO + CrLf + QStringLiteral("FBI Filename:") + Tab +
            u.FileName + CrLf + QStringLiteral("Unit ID:") + Tab + Tab +
            QString::fromStdString(conflicts::UnitNumberText(u.UnitNumber)) + CrLf;
    GenericForm::showText(text);
}

// ---- repairs --------------------------------------------------------------------------------------

bool OrphanChecker::mayEdit(const QString& archive, bool sourceVerified, bool boxes)
{
    // A protected archive is refused before the source check. Each refusal shows its box only when
    // boxes is true, which lets deleteAll show a single refusal box per run.
    if (archive::IsProtectedArchive(archive)) {
        if (boxes)
            ShowErrorBox(QStringLiteral("Notice"), QStringLiteral("Warning"),
                         QStringLiteral("Editing of Cavedog archives has been disabled in the preferences. Use Edit... "
                                        "Preferences on the Varnholt main screen to change this option."));
        return false;
    }
    if (!sourceVerified) {
        if (boxes)
            tools::refuseUntaggedArchive(archive, this);
        return false;
    }
    return true;
}

// Runs edit on archive through archive::EditArchive, using the backup preference and the chosen
// pack method. On failure it returns false and leaves the lists untouched. On success it reloads
// all data, clears the three lists and scans again, because the record indices stored on the lines
// no longer match the reloaded tables.
bool OrphanChecker::repair(const QString& archive,
                           const std::function<archive::EditOutcome(archive::ArchiveEditContext&)>& edit,
                           archive::EditRun* run)
{
    // Nothing else may start, and the window may not close, until the rescan has ended.
    const LongCommandGuard guard(nullptr, this);
    BusyCursorOn();
    ProgressOMeter::instance()->show();
    // run is null for a single repair. From deleteAll it is the shared run, whose archive writes
    // happen at run.finish.
    const archive::ArchiveEditResult result = archive::EditArchive(
        {archive, Preferences::instance()->makebackups()->isChecked(), fixing::PackMethod(), edit, false, run});
    ProgressOMeter::instance()->hide();
    if (!result.done) {
        BusyCursorOff();
        return false;
    }
    // The data is reloaded before the lists are cleared and filled again, so the new lines carry
    // indices into the reloaded tables.
    fixing::EraseAndReload(run);
    List1()->clear();
    List2()->clear();
    List3()->clear();
    setMainStatus(QStringLiteral("Please wait a few moments while the orphan checker reloads..."));
    scan(true);
    BusyCursorOff();
    return true;
}

OrphanChecker::DeleteResult OrphanChecker::DeleteOrphanWeapon()
{
    clickSound();
    return deleteWeapon(true, nullptr);
}

OrphanChecker::DeleteResult OrphanChecker::deleteWeapon(bool protectionBox, archive::EditRun* run)
{
    const std::optional<int> record = windows::selectedRecord(List1(), gamedata::NumberOfWeapons);
    if (!record)
        return DeleteResult::NotFound;
    // The record is taken by value, so it does not depend on the tables that repair reloads.
    const gamedata::WeaponRecord weapon = gamedata::Weapons[*record];
    if (!mayEdit(weapon.SourceUFO, weapon.SourceVerified, protectionBox))
        return DeleteResult::Refused;

    // RemoveWeaponFromCopies sets missing. A failed edit with missing set is reported as NotFound,
    // so deleteAll does not hold it against the whole archive.
    bool missing = false;
    if (!repair(
            weapon.SourceUFO,
            [&](archive::ArchiveEditContext& edit) {
                return tools::RemoveWeaponFromCopies(edit, weapon.FileName, weapon.Section, missing);
            },
            run))
        return missing ? DeleteResult::NotFound : DeleteResult::Failed;
    setStatus(QStringLiteral("Weapon orphan deleted!"));
    // During a delete-all the sound is held back; deleteAll plays one at the end.
    if (!m_deletingAllWeapons)
        PlaySound(QStringLiteral("success.wav"));
    return DeleteResult::Deleted;
}

OrphanChecker::DeleteResult OrphanChecker::DeleteOrphanMenu()
{
    clickSound();
    return deleteMenu(true, nullptr);
}

OrphanChecker::DeleteResult OrphanChecker::deleteMenu(bool protectionBox, archive::EditRun* run)
{
    const std::optional<int> record = windows::selectedRecord(List2(), gamedata::NumberOfBM);
    if (!record)
        return DeleteResult::NotFound;
    // The entry is taken by value for the same reason as in deleteWeapon.
    const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[*record];
    if (!mayEdit(entry.SourceUFO, entry.SourceVerified, protectionBox))
        return DeleteResult::Refused;

    bool missing = false;
    if (!repair(
            entry.SourceUFO,
            [&](archive::ArchiveEditContext& edit) { return tools::RemoveMenuEntryFromCopies(edit, entry, missing); },
            run))
        return missing ? DeleteResult::NotFound : DeleteResult::Failed;
    setStatus(QStringLiteral("Build menu orphan deleted!"));
    if (!m_deletingAllMenus)
        PlaySound(QStringLiteral("success.wav"));
    return DeleteResult::Deleted;
}

void OrphanChecker::DeleteAllOrphanWeapons()
{
    deleteAll(List1(), &OrphanChecker::deleteWeapon, m_deletingAllWeapons,
              QStringLiteral("All weapon orphans have been deleted!"), QStringLiteral("orphaned weapons"));
}

void OrphanChecker::DeleteAllOrphanMenus()
{
    deleteAll(List2(), &OrphanChecker::deleteMenu, m_deletingAllMenus,
              QStringLiteral("All build menu orphans have been deleted!"), QStringLiteral("orphan menus"));
}

// Deletes every line of list through single (deleteWeapon or deleteMenu), sharing one EditRun so
// that each archive is written once, at run.finish.
void OrphanChecker::deleteAll(QListWidget* list, DeleteResult (OrphanChecker::*single)(bool, archive::EditRun*),
                              bool& running, const QString& doneText, const QString& what)
{
    clickSound();
    if (list->count() == 0)
        return;
    const LongCommandGuard guard(nullptr, this);
    // running is the flag that mutes the success sound of each single delete until the run ends.
    running = true;
    // Each line is tried once, by what it stands for: after every delete the lists are
    // scanned anew and the lines move.
    QSet<QString> tried;
    QSet<QString> failedArchives; // an archive that failed once fails again: its lines are skipped
    bool refusalShown = false;
    // Each archive is written once, with all its deletes, at the end; its backup is the archive
    // as it was before the run. A write that fails leaves the lists showing deletes that are not
    // in place. Work files that the deletes could not bring up to date are told once, at the
    // end, and so are the deletes the game's reading refused. A delete whose new archive stands
    // without being done ends the run at its box: the lists no longer say what that archive
    // holds.
    const QString command = QStringLiteral("Deleting all ") + what;
    archive::EditRun run;
    const archive::WorkCopyReport report(command, run);
    const archive::GameReadingRefusals& refusals = run.refusals();
    while (!run.mustStop()) {
        int row = -1;
        QString key;
        // Picks the first line whose key has not yet been tried. The part of the key before its
        // first '|' is taken as the line's archive.
        for (int r = 0; r < list->count() && row < 0; ++r) {
            key = tools::orphanKey(list == List1(), list->item(r)->data(Qt::UserRole).toInt());
            if (!tried.contains(key))
                row = r;
        }
        if (row < 0)
            break;
        tried.insert(key);
        // Lines of an archive that has already failed are marked tried and skipped without another
        // attempt.
        if (failedArchives.contains(key.section(QLatin1Char('|'), 0, 0)))
            continue;
        selectLine(list, row);
        const int refusedBefore = refusals.count();
        // The refusal box is shown only until the first refusal; later refusals stay silent.
        const DeleteResult result = (this->*single)(!refusalShown, &run);
        if (result == DeleteResult::Refused)
            refusalShown = true;
        else if (result == DeleteResult::Failed && refusals.count() == refusedBefore)
            failedArchives.insert(key.section(QLatin1Char('|'), 0, 0)); // a refusal is the file's, not the archive's
        yield();
    }
    // All gathered writes happen here. running is cleared only afterwards, so no success sound
    // plays before the result is known.
    const bool written = run.finish();
    running = false;
    report.tell(this);
    refusals.tell(this, command);
    // After a stop or a failed write the lists no longer match the archives, so the run ends
    // without counting what is left.
    if (run.mustStop() || !written) {
        setStatus(QStringLiteral("Deleting stopped; read all data again."));
        return;
    }

    // left counts the lines still listed after the last rescan, which covers refused, not found
    // and failed deletes alike.
    const int left = list->count();
    if (left == 0) {
        setStatus(doneText);
        PlaySound(QStringLiteral("success.wav"));
        return;
    }
    const QString text = QString::number(left) + QLatin1Char(' ') + what + QStringLiteral(" could not be deleted.");
    setStatus(text);
    windows::showInformation(this, text + QStringLiteral(" They are still listed."));
}

void OrphanChecker::ReplaceMissingWeapon()
{
    clickSound();
    const std::optional<int> record = windows::selectedRecord(List3(), gamedata::NumberOfUnits);
    if (!record)
        return;
    const gamedata::UnitRecord unit = gamedata::Units[*record];
    const auto field = WeaponField(List3()->currentItem()->data(FieldRole).toInt());
    // The protected-archive case is tested here with its own box, so mayEdit's protected box never
    // appears for this command.
    if (archive::IsProtectedArchive(unit.SourceUFO)) {
        ShowErrorBox(QStringLiteral("ERROR"), QStringLiteral("ERROR"),
                     QStringLiteral("This is a Cavedog unit you are trying to modify. You have disabled editing of "
                                    "Cavedog unit's in the preferences, so the process will abort."));
        return;
    }
    if (!mayEdit(unit.SourceUFO, unit.SourceVerified, true))
        return;

    // The chooser answers through CUNNING's text. "BUGGER" means it closed without an answer. An
    // empty text passes an empty value to RewriteUnitWeapon. Any other text is a weapon record
    // number.
    WeaponSelector* chooser = WeaponSelector::instance();
    chooser->missing()->setText(fieldOf(unit, field));
    CUNNING()->setText(QStringLiteral("BUGGER")); // a chooser gone without an answer changes nothing
    chooser->showModally();
    const QString answer = CUNNING()->text();
    if (answer == QLatin1String("BUGGER"))
        return;
    QString value;
    if (!answer.isEmpty()) {
        bool ok = false;
        const int w = answer.toInt(&ok);
        // The number must parse and lie in 1..NumberOfWeapons; "0", "abc" or a number past the
        // last weapon changes nothing.
        if (!ok || w < 1 || w > gamedata::NumberOfWeapons) {
            windows::showWarning(
                this, QStringLiteral("The chosen weapon is not one of the weapons read. Nothing was changed."),
                QStringLiteral("Error"));
            return;
        }
        value = gamedata::Weapons[w].Section;
    }

    ProgressOMeter::instance()->bar1()->setValue(100);
    // Without a run, this single edit is written at once and then rescanned by repair.
    if (!repair(unit.SourceUFO, [&](archive::ArchiveEditContext& edit) {
            return tools::RewriteUnitWeapon(edit, unit.FileName, field, value);
        }))
        return;
    setStatus(QStringLiteral("Missing weapon replaced!"));
    PlaySound(QStringLiteral("success.wav"));
}

void OrphanChecker::ViewUnitArchive()
{
    clickSound();
    const std::optional<int> record = windows::selectedRecord(List3(), gamedata::NumberOfUnits);
    if (!record)
        return;
    // archivePathOf may give an empty path, and then nothing is opened.
    const QString archive = fixing::archivePathOf(gamedata::Units[*record].SourceUFO, this);
    if (!archive.isEmpty())
        archive::ViewArchiveExternally(archive);
}

void OrphanChecker::CloseOrphanDetector()
{
    // The sound is played directly rather than through clickSound, so it plays whether or not the
    // window is visible.
    PlaySound(QStringLiteral("button.wav"));
    // Turns off a busy cursor that may still be on.
    BusyCursorOff();
    setMainStatus(QStringLiteral("Use the Ops menu to select the action(s) to perform."));
    unload();
}

void OrphanChecker::reject()
{
    // Escape presses "Exit", the cancel button.
    CloseOrphanDetector();
}

// The event is accepted and the window then closes through the same path as "Exit", so the sound
// and the main status text are the same.
void OrphanChecker::closeEvent(QCloseEvent* event)
{
    event->accept();
    CloseOrphanDetector();
}

} // namespace tools
