/*
 * The weapon-ID conflict window builds its controls from a table and reads each side's archive,
 * weapon name, ID, internal file and section name back from its label texts and frame captions. A
 * side is found again in the loaded Weapons by archive, file and section, not by a stored record
 * number, so a reload cannot make it point elsewhere. A fix takes the lowest free ID from 1 to
 * 255, rewrites the weapon's section inside its archive through EditArchive, and then erases and
 * reloads the tables. AutoFixOnActivate acts only during an Auto Fixer run, and a manual showing
 * needs no extra drawing. Each fix is reported on its own through WorkCopyReport.
 */
#include "fixing/ConflictWeaponDialog.h"

#include "archive/ArchiveServices.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "fixing/DialogParts.h"
#include "fixing/FixPipeline.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace fixing {

using namespace windows;

// The layout follows the unit window: two 4695-wide frames at 120 and 4920 give the 9735 width.
// Each frame caption carries the weapon's section name, which sideVerified, FixWeaponID and
// ShowUnitsUsingWeapon read back.
ConflictWeaponDialog::ConflictWeaponDialog()
{
    setObjectName(QStringLiteral("ConflictWeaponDialog"));
    setWindowTitle(QStringLiteral("Weapon Conflict Information"));
    using K = ControlKind;
    buildControls(
        this, {
                  {"Frame1", K::Frame, nullptr, QStringLiteral("TDFname"), 120, 120, 4695, 3600},
                  {"HPIFrame1", K::Frame, "Frame1", QStringLiteral("HPI Filename"), 120, 240, 4455, 555},
                  {"Image3", K::Label, "HPIFrame1", {}, 120, 225, 480, 270},
                  {"Label1", K::Label, "HPIFrame1", QStringLiteral("Label1"), 690, 240, 3645, 255},
                  {"NameFrame1", K::Frame, "Frame1", QStringLiteral("Weapon Name"), 120, 855, 3135, 555},
                  {"Label3", K::Label, "NameFrame1", QStringLiteral("Label3"), 120, 240, 2895, 255},
                  {"IDFrame1", K::Frame, "Frame1", QStringLiteral("Weapon ID"), 3375, 855, 1200, 555},
                  {"Label5", K::Label, "IDFrame1", QStringLiteral("Label5"), 120, 240, 960, 255},
                  {"FileFrame1", K::Frame, "Frame1", QStringLiteral("Internal Filename"), 120, 1470, 4455, 555},
                  {"Image1", K::Label, "FileFrame1", {}, 120, 225, 480, 270},
                  {"Label7", K::Label, "FileFrame1", QStringLiteral("Label7"), 690, 240, 3645, 255},
                  {"ActionsFrame1", K::Frame, "Frame1", QStringLiteral("Actions"), 120, 2085, 4455, 1395},
                  {"Command1", K::Button, "ActionsFrame1",
                   QStringLiteral("&Change this weapon ID so it does not conflict any longer"), 120, 255, 4215, 495},
                  {"Command3", K::Button, "ActionsFrame1", QStringLiteral("&Display a list of units using this weapon"),
                   120, 795, 4215, 495},

                  {"Frame2", K::Frame, nullptr, QStringLiteral("TDFname"), 4920, 120, 4695, 3600},
                  {"HPIFrame2", K::Frame, "Frame2", QStringLiteral("HPI Filename"), 120, 240, 4455, 555},
                  {"Image4", K::Label, "HPIFrame2", {}, 120, 225, 480, 270},
                  {"Label2", K::Label, "HPIFrame2", QStringLiteral("Label2"), 690, 240, 3645, 255},
                  {"NameFrame2", K::Frame, "Frame2", QStringLiteral("Weapon Name"), 120, 855, 3135, 555},
                  {"Label4", K::Label, "NameFrame2", QStringLiteral("Label4"), 120, 240, 2895, 255},
                  {"IDFrame2", K::Frame, "Frame2", QStringLiteral("Weapon ID"), 3375, 855, 1200, 555},
                  {"Label6", K::Label, "IDFrame2", QStringLiteral("Label6"), 120, 240, 960, 255},
                  {"FileFrame2", K::Frame, "Frame2", QStringLiteral("Internal Filename"), 120, 1470, 4455, 555},
                  {"Image2", K::Label, "FileFrame2", {}, 120, 225, 480, 270},
                  {"Label8", K::Label, "FileFrame2", QStringLiteral("Label8"), 690, 240, 3645, 255},
                  {"ActionsFrame2", K::Frame, "Frame2", QStringLiteral("Actions"), 120, 2085, 4455, 1395},
                  {"Command2", K::Button, "ActionsFrame2",
                   QStringLiteral("C&hange this weapon ID so it does not conflict any longer"), 120, 255, 4215, 495},
                  {"Command4", K::Button, "ActionsFrame2", QStringLiteral("D&isplay a list of units using this weapon"),
                   120, 795, 4215, 495},
              });
    for (QLabel* view : {Image1(), Image2(), Image3(), Image4()})
        windows::makePicture(view, windows::stockPicture(Stock::View));
    // The button captions are too long for one line, so they wrap within the 495-high buttons.
    for (QPushButton* button : {Command1(), Command2(), Command3(), Command4()})
        windows::wrapCaption(button);

    // Here Image1 and Image2 open the weapon file, and Image3 and Image4 open the archive, which
    // is the reverse of the unit window's order.
    connect(Command1(), &QPushButton::clicked, this, [this] { FixWeaponID(1); });
    connect(Command2(), &QPushButton::clicked, this, [this] { FixWeaponID(2); });
    connect(Command3(), &QPushButton::clicked, this, [this] { ShowUnitsUsingWeapon(1); });
    connect(Command4(), &QPushButton::clicked, this, [this] { ShowUnitsUsingWeapon(2); });
    windows::onPictureClick(Image1(), [this] { viewWeaponFile(1); });
    windows::onPictureClick(Image2(), [this] { viewWeaponFile(2); });
    windows::onPictureClick(Image3(), [this] { viewArchive(1); });
    windows::onPictureClick(Image4(), [this] { viewArchive(2); });

    setFixedSize(twips(9735), twips(3840));
}

QGroupBox* ConflictWeaponDialog::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* ConflictWeaponDialog::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QLabel* ConflictWeaponDialog::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* ConflictWeaponDialog::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* ConflictWeaponDialog::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* ConflictWeaponDialog::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ConflictWeaponDialog::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* ConflictWeaponDialog::Label6() const { return control<QLabel>(this, "Label6"); }
QLabel* ConflictWeaponDialog::Label7() const { return control<QLabel>(this, "Label7"); }
QLabel* ConflictWeaponDialog::Label8() const { return control<QLabel>(this, "Label8"); }
QLabel* ConflictWeaponDialog::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* ConflictWeaponDialog::Image2() const { return control<QLabel>(this, "Image2"); }
QLabel* ConflictWeaponDialog::Image3() const { return control<QLabel>(this, "Image3"); }
QLabel* ConflictWeaponDialog::Image4() const { return control<QLabel>(this, "Image4"); }
QPushButton* ConflictWeaponDialog::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* ConflictWeaponDialog::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* ConflictWeaponDialog::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* ConflictWeaponDialog::Command4() const { return control<QPushButton>(this, "Command4"); }

void ConflictWeaponDialog::showModally() { fixing::showAndActivate(this); }

// On a manual showing, the labels are already filled, so there is nothing to do on activation.
void ConflictWeaponDialog::AutoFixOnActivate()
{
    if (gamedata::AutoFixing != 1)
        return;
    // The first side that may be changed is changed; a side the program did not tag itself
    // counts as one that may not.
    if (!archive::IsProtectedArchive(Label1()->text()) && sideVerified(1))
        FixWeaponID(1);
    else if (!archive::IsProtectedArchive(Label2()->text()) && sideVerified(2))
        FixWeaponID(2);
    // Never shown in a run of the Auto Fixer: its next conflict fills it again.
    if (!KeptFixWindows::active() || isVisible())
        unload();
}

// The first loaded weapon that matches on all three texts decides the result. Later weapons with
// the same texts are not checked. When no weapon matches, or the scan reaches a gap in the records
// first, the result is false.
bool ConflictWeaponDialog::sideVerified(int side) const
{
    const QString archive = (side == 1 ? Label1() : Label2())->text();
    const QString fileName = (side == 1 ? Label7() : Label8())->text();
    // The caption has its access-key escaping undone, so it can be compared with the stored
    // section name.
    const QString section = windows::unescapeAccessKeys((side == 1 ? Frame1() : Frame2())->title());
    for (int i = 1; i <= gamedata::NumberOfWeapons && gamedata::Weapons.has(i); ++i) {
        const gamedata::WeaponRecord& w = gamedata::Weapons[i];
        if (w.SourceUFO == archive && w.FileName == fileName && w.Section == section)
            return w.SourceVerified;
    }
    return false;
}

// IDs outside 1 to 255 take no place, and 0 means every ID is used. Example: loaded IDs 1, 2, 3
// and 5 give 4.
int LowestFreeWeaponID()
{
    // Index 0 is never set, so it cannot hide a free ID.
    bool taken[256] = {};
    for (int i = 1; i <= gamedata::NumberOfWeapons && gamedata::Weapons.has(i); ++i)
        if (gamedata::Weapons[i].ID >= 1 && gamedata::Weapons[i].ID <= 255)
            taken[gamedata::Weapons[i].ID] = true;
    for (int id = 1; id <= 255; ++id)
        if (!taken[id])
            return id;
    return 0;
}

// No click sound when hidden, as during an Auto Fixer run, where the window is never shown.
void ConflictWeaponDialog::FixWeaponID(int side)
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    const QString archive = (side == 1 ? Label1() : Label2())->text();
    const QString fileName = (side == 1 ? Label7() : Label8())->text();
    const QString oldID = (side == 1 ? Label5() : Label6())->text();
    const QString name = (side == 1 ? Label3() : Label4())->text();
    const QString section = windows::unescapeAccessKeys((side == 1 ? Frame1() : Frame2())->title());
    // A side that sideVerified cannot find, or that is not verified, reaches FixAllowed as false.
    // A false return ends the fix here.
    if (!fixing::FixAllowed(archive, sideVerified(side), this))
        return;

    BusyCursorOn();
    const int found = LowestFreeWeaponID();
    // When the IDs run out, the window is neither hidden nor given a guard, and the global flag is
    // set in every mode. The box is shown only outside an Auto Fixer run.
    if (found == 0) {
        BusyCursorOff();
        if (gamedata::AutoFixing != 1)
            ShowErrorBox(QStringLiteral("Critical Error"), QStringLiteral("BIG PROBLEM!"),
                         QStringLiteral("All the available weapon IDs have now been used. It is not possible to fix "
                                        "any more weapon conflicts. Some weapons still have conflicting IDs. Consider "
                                        "deleting units you no longer want to free up more IDs.") +
                             QStringLiteral("\r\rHave a nice day."));
        gamedata::WeaponIDsExhausted = true;
        return;
    }
    if (side == 1)
        DebugLog(QStringLiteral("foundnewid = ") + QString::number(found));
    const QString newID = QString::number(found);

    // Nothing else may start until the reload has ended.
    const LongCommandGuard guard;
    // The window is hidden before the meter shows, and it stays hidden whether the edit succeeds
    // or fails.
    hide();
    ProgressOMeter::instance()->show();
    // The meter steps through fixed values and reaches 100 before the edit runs.
    UpdateProgressMeter(60, 0, 0);
    DebugLog(QStringLiteral("About to create tmp directory..."));
    UpdateProgressMeter(80, 0, 0);
    const bool backup = Preferences::instance()->makebackups()->isChecked();
    if (backup && side == 1)
        DebugLog(QStringLiteral("making backup = ") + gamedata::TADir + archive + QStringLiteral(".bak"));
    UpdateProgressMeter(85, 0, 0);
    DebugLog(QStringLiteral("new id for wep is ") + newID);
    UpdateProgressMeter(95, 0, 0);
    UpdateProgressMeter(100, 0, 0);
    DebugLog(QStringLiteral("About to extract datae..."));

    // A change of the work folder by something else, met by the edit or by the reload after it,
    // is told once, at the end.
    const archive::WorkCopyReport report({});
    // No EditRun is passed, so even inside an Auto Fixer run this fix is reported on its own at
    // the end. The section is passed along with the file and the old ID to SetWeaponID.
    const archive::ArchiveEditResult result =
        archive::EditArchive({archive, backup, fixing::PackMethod(), [&](archive::ArchiveEditContext& edit) {
                                  DebugLog(QStringLiteral("Data extraction reported no errors..?"));
                                  return fixing::SetWeaponID(edit, fileName, oldID, section, newID);
                              }});
    // The cursor and meter are released whatever the result. A failed edit returns without a
    // sound, box or reload.
    BusyCursorOff();
    ProgressOMeter::unload();
    if (!result.done)
        return;
    PlaySound(QStringLiteral("success.wav"));
    if (gamedata::AutoFixing != 1)
        ShowFixedBox(name, oldID, newID);
    // The reload comes before the report, so the report also covers changes met during it.
    EraseAndReload();
    report.tell(nullptr);
}

// Units are matched by the section name in the frame caption, not by the weapon ID, so units of a
// side whose ID has just changed are still listed.
void ConflictWeaponDialog::ShowUnitsUsingWeapon(int side)
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    BusyCursorOn();
    const QString text = UnitsUsingWeaponText(windows::unescapeAccessKeys((side == 1 ? Frame1() : Frame2())->title()));
    BusyCursorOff();
    GenericForm::showText(text);
}

// An empty path from archivePathOf means there is nothing to open.
void ConflictWeaponDialog::viewArchive(int side)
{
    PlaySound(QStringLiteral("button.wav"));
    const QString archive = fixing::archivePathOf((side == 1 ? Label1() : Label2())->text(), this);
    if (!archive.isEmpty())
        archive::ViewArchiveExternally(archive);
}

void ConflictWeaponDialog::viewWeaponFile(int side)
{
    PlaySound(QStringLiteral("button.wav"));
    const QString archive = fixing::archivePathOf((side == 1 ? Label1() : Label2())->text(), this);
    // The weapon file is looked up inside the archive under the weapons folder, with a backslash
    // before and after.
    if (!archive.isEmpty())
        archive::ViewArchivedFile(archive, QStringLiteral("\\weapons\\") + (side == 1 ? Label7() : Label8())->text());
}

// Escape and the close box both unload the window.
void ConflictWeaponDialog::reject() { unload(); }

void ConflictWeaponDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

// The comparison ignores case, by lowering both names through lower1252. Each matching slot adds
// its own line, so a unit that fires the weapon from Weapon1 and ExplodeAs gets two lines. No
// match gives an empty text.
QString UnitsUsingWeaponText(const QString& section)
{
    const QString w = platform::lower1252(section);
    QString text;
    // An empty name would match every unused weapon slot.
    if (w.isEmpty())
        return text;
    // The scan stops at the first missing unit record.
    for (int i = 1; i <= gamedata::NumberOfUnits && gamedata::Units.has(i); ++i) {
        const gamedata::UnitRecord& u = gamedata::Units[i];
        // Each line starts with the unit's Side, Name and Description, with the Description in
        // parentheses, and the slot's ending follows.
        const QString head =
            u.Side + QLatin1Char(' ') + u.Name + QStringLiteral(" (") + u.Description + QLatin1Char(')');
        const std::pair<const QString*, const char*> uses[] = {
            {&u.Weapon1, " - Weapon 1"},
            {&u.Weapon2, " - Weapon 2"},
            {&u.Weapon3, " - Weapon 3"},
            {&u.ExplodeAs, " - Unit Explosion"},
            {&u.SelfDestructAs, " - Self Destruct Explosion"},
        };
        for (const auto& [field, ending] : uses) {
            if (platform::lower1252(*field) == w)
                text += head + QLatin1String(ending) + QStringLiteral("\r\n");
        }
    }
    return text;
}

} // namespace fixing
