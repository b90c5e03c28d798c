/*
 * The unit-number conflict window builds its controls from a table and wires each button and
 * viewer click to a per-side method. Every method reads the side's data back from the label texts,
 * which the caller fills before showModally. On activation the window either draws the two build
 * pictures, or, while the Auto Fixer runs, fixes the first side that may be changed and unloads
 * itself. A fix finds the lowest free unit number, rewrites the unit file inside its archive
 * through EditArchive, and then erases and reloads the tables. Because a reload renumbers the
 * records, sideRecord checks the hidden record numbers against the captions before each use.
 */
#include "fixing/ConflictUnitDialog.h"

#include "archive/ArchiveServices.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "fixing/DialogParts.h"
#include "fixing/FixPipeline.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/GenericForm.h"
#include "windows/ListReport.h"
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
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fixing {

using namespace windows;

// Each row gives the control's name, kind, parent by name (nullptr for the window itself),
// caption, left, top, width and height. The numbers are in the same units as the fixed size at the
// end. The two frames span 120 + 4695 and 4920 + 4695 = 9615, and a last 120 margin gives the 9735
// width.
ConflictUnitDialog::ConflictUnitDialog()
{
    setObjectName(QStringLiteral("ConflictUnitDialog"));
    setWindowTitle(QStringLiteral("Unit Conflict Information"));
    using K = ControlKind;
    buildControls(this,
                  {
                      {"Frame1", K::Frame, nullptr, QStringLiteral("This unit"), 120, 120, 4695, 3960},
                      {"DescriptionFrame1", K::Frame, "Frame1", QStringLiteral("Description"), 120, 240, 4455, 855},
                      {"Label1", K::Label, "DescriptionFrame1", QStringLiteral("Label1"), 120, 240, 4215, 495},
                      {"SideFrame1", K::Frame, "Frame1", QStringLiteral("Side"), 120, 1155, 2175, 555},
                      {"Label2", K::Label, "SideFrame1", QStringLiteral("Label2"), 120, 240, 1935, 255},
                      {"UnitIDFrame1", K::Frame, "Frame1", QStringLiteral("Unit ID"), 2400, 1155, 2175, 555},
                      {"Label3", K::Label, "UnitIDFrame1", QStringLiteral("Label3"), 120, 240, 1935, 255},
                      {"HPIFrame1", K::Frame, "Frame1", QStringLiteral("HPI Filename"), 120, 1770, 3135, 555},
                      {"Image1", K::Label, "HPIFrame1", {}, 120, 225, 480, 270},
                      {"Label7", K::Label, "HPIFrame1", QStringLiteral("Label7"), 690, 240, 2325, 255},
                      {"FBIFrame1", K::Frame, "Frame1", QStringLiteral("FBI Filename"), 120, 2385, 3135, 555},
                      {"Image3", K::Label, "FBIFrame1", {}, 120, 225, 480, 270},
                      {"Label11", K::Label, "FBIFrame1", QStringLiteral("Label11"), 690, 240, 2325, 255},
                      {"PictureFrame1", K::Frame, "Frame1", QStringLiteral("Unit Picture"), 3375, 1770, 1200, 1215},
                      {"Image5", K::Label, "PictureFrame1", {}, 120, 195, 960, 960},
                      {"ActionsFrame1", K::Frame, "Frame1", QStringLiteral("Actions"), 120, 3045, 4455, 795},
                      {"Command1", K::Button, "ActionsFrame1", QStringLiteral("&Fix Conflict"), 120, 300, 2055, 375},
                      {"Command3", K::Button, "ActionsFrame1", QStringLiteral("&Weapons"), 2280, 300, 2055, 375},

                      {"Frame2", K::Frame, nullptr, QStringLiteral("This other unit"), 4920, 120, 4695, 3960},
                      {"DescriptionFrame2", K::Frame, "Frame2", QStringLiteral("Description"), 120, 240, 4455, 855},
                      {"Label4", K::Label, "DescriptionFrame2", QStringLiteral("Label4"), 120, 240, 4215, 495},
                      {"SideFrame2", K::Frame, "Frame2", QStringLiteral("Side"), 120, 1155, 2175, 555},
                      {"Label5", K::Label, "SideFrame2", QStringLiteral("Label5"), 120, 240, 1935, 255},
                      {"UnitIDFrame2", K::Frame, "Frame2", QStringLiteral("Unit ID"), 2400, 1155, 2175, 555},
                      {"Label6", K::Label, "UnitIDFrame2", QStringLiteral("Label6"), 120, 240, 1935, 255},
                      {"HPIFrame2", K::Frame, "Frame2", QStringLiteral("HPI Filename"), 120, 1770, 3135, 555},
                      {"Image2", K::Label, "HPIFrame2", {}, 120, 225, 480, 270},
                      {"Label8", K::Label, "HPIFrame2", QStringLiteral("Label8"), 690, 240, 2325, 255},
                      {"FBIFrame2", K::Frame, "Frame2", QStringLiteral("FBI Filename"), 120, 2385, 3135, 555},
                      {"Image4", K::Label, "FBIFrame2", {}, 120, 225, 480, 270},
                      {"Label12", K::Label, "FBIFrame2", QStringLiteral("Label12"), 690, 240, 2325, 255},
                      {"PictureFrame2", K::Frame, "Frame2", QStringLiteral("Unit Picture"), 3375, 1770, 1200, 1215},
                      {"Image6", K::Label, "PictureFrame2", {}, 120, 195, 960, 960},
                      {"ActionsFrame2", K::Frame, "Frame2", QStringLiteral("Actions"), 120, 3045, 4455, 795},
                      {"Command2", K::Button, "ActionsFrame2", QStringLiteral("F&ix Conflict"), 120, 300, 2055, 375},
                      {"Command4", K::Button, "ActionsFrame2", QStringLiteral("W&eapons"), 2280, 300, 2055, 375},

                      {"Label9", K::Label, nullptr, QStringLiteral("Hidden Field 01"), 120, 4110, 1215, 255},
                      {"Label10", K::Label, nullptr, QStringLiteral("Hidden Field 02"), 1455, 4110, 1215, 255},
                  });
    // These two hold only the record numbers that sideRecord, showBuildPictures and
    // showUnitWeaponsOf read back, so the user never sees them.
    Label9()->hide();
    Label10()->hide();
    // The description labels are 495 high, about two lines, so wrapping keeps a long description
    // inside its frame.
    for (QLabel* description : {Label1(), Label4()})
        description->setWordWrap(true);
    // The four viewer labels all show the same stock View picture and act as buttons through
    // onPictureClick below.
    for (QLabel* view : {Image1(), Image2(), Image3(), Image4()})
        windows::makePicture(view, windows::stockPicture(Stock::View));
    // The build picture labels start empty, and showBuildPictures fills them on each manual
    // showing.
    for (QLabel* picture : {Image5(), Image6()})
        windows::makePicture(picture);

    // Command1/Command3 and Image1/Image3 act on side 1, and Command2/Command4 and Image2/Image4
    // act on side 2. Image1 and Image2 open the archive, and Image3 and Image4 open the unit file
    // inside it.
    connect(Command1(), &QPushButton::clicked, this, [this] { FixUnitNumber(1); });
    connect(Command2(), &QPushButton::clicked, this, [this] { FixUnitNumber(2); });
    connect(Command3(), &QPushButton::clicked, this, [this] { showUnitWeaponsOf(1); });
    connect(Command4(), &QPushButton::clicked, this, [this] { showUnitWeaponsOf(2); });
    windows::onPictureClick(Image1(), [this] { viewArchive(1); });
    windows::onPictureClick(Image2(), [this] { viewArchive(2); });
    windows::onPictureClick(Image3(), [this] { viewUnitFile(1); });
    windows::onPictureClick(Image4(), [this] { viewUnitFile(2); });

    setFixedSize(twips(9735), twips(4440));
}

QGroupBox* ConflictUnitDialog::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* ConflictUnitDialog::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QLabel* ConflictUnitDialog::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* ConflictUnitDialog::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* ConflictUnitDialog::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* ConflictUnitDialog::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ConflictUnitDialog::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* ConflictUnitDialog::Label6() const { return control<QLabel>(this, "Label6"); }
QLabel* ConflictUnitDialog::Label7() const { return control<QLabel>(this, "Label7"); }
QLabel* ConflictUnitDialog::Label8() const { return control<QLabel>(this, "Label8"); }
QLabel* ConflictUnitDialog::Label9() const { return control<QLabel>(this, "Label9"); }
QLabel* ConflictUnitDialog::Label10() const { return control<QLabel>(this, "Label10"); }
QLabel* ConflictUnitDialog::Label11() const { return control<QLabel>(this, "Label11"); }
QLabel* ConflictUnitDialog::Label12() const { return control<QLabel>(this, "Label12"); }
QLabel* ConflictUnitDialog::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* ConflictUnitDialog::Image2() const { return control<QLabel>(this, "Image2"); }
QLabel* ConflictUnitDialog::Image3() const { return control<QLabel>(this, "Image3"); }
QLabel* ConflictUnitDialog::Image4() const { return control<QLabel>(this, "Image4"); }
QLabel* ConflictUnitDialog::Image5() const { return control<QLabel>(this, "Image5"); }
QLabel* ConflictUnitDialog::Image6() const { return control<QLabel>(this, "Image6"); }
QPushButton* ConflictUnitDialog::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* ConflictUnitDialog::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* ConflictUnitDialog::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* ConflictUnitDialog::Command4() const { return control<QPushButton>(this, "Command4"); }

void ConflictUnitDialog::showModally() { fixing::showAndActivate(this); }

// A manual showing only draws the pictures. The run is passed on to FixUnitNumber, so the edit
// becomes part of the Auto Fixer's run instead of being reported alone.
void ConflictUnitDialog::AutoFixOnActivate(archive::EditRun* run)
{
    // Side 1 is always tried before side 2. When neither side passes both checks, nothing is
    // changed, but the window is still unloaded below unless it stays for reuse.
    if (gamedata::AutoFixing == 1) {
        // The first side that may be changed is changed; a side the program did not tag
        // itself counts as one that may not.
        if (!archive::IsProtectedArchive(Label7()->text()) && sideRecord(1))
            FixUnitNumber(1, run);
        else if (!archive::IsProtectedArchive(Label8()->text()) && sideRecord(2))
            FixUnitNumber(2, run);
        // Never shown in a run of the Auto Fixer: its next conflict fills it again.
        if (!KeptFixWindows::active() || isVisible())
            unload();
        // The window stays loaded only while KeptFixWindows is active and the window is hidden.
        // FixUnitNumber hides the window once it gets past FixAllowed, so a side that was fixed or
        // tried leaves it loaded, and a refused one does not.
        return;
    }
    showBuildPictures();
}

// Returns a pointer into gamedata::Units, which is valid only until the next reload.
const gamedata::UnitRecord* ConflictUnitDialog::sideRecord(int side) const
{
    // The record number the list click put in; it must still name the unit shown.
    const int record = fixing::wholeNumber((side == 1 ? Label9() : Label10())->text());
    // After a reload, a number typed in before it may lie past the loaded units or on a record
    // that is gone, so both are turned away before indexing.
    if (record < 1 || record > gamedata::NumberOfUnits || !gamedata::Units.has(record))
        return nullptr;
    const gamedata::UnitRecord& unit = gamedata::Units[record];
    // The same record number can name another unit after a reload, so the unit file and archive
    // must both still match the captions. An unverified source also counts as no record.
    if (unit.FileName != (side == 1 ? Label11() : Label12())->text() ||
        unit.SourceUFO != (side == 1 ? Label7() : Label8())->text() || !unit.SourceVerified)
        return nullptr;
    return &unit;
}

// Runs only on a manual showing. It reads the record numbers without sideRecord's checks, because
// they were just filled by the caller.
void ConflictUnitDialog::showBuildPictures()
{
    QString first, second;
    // With the Nicepics preference off, both paths stay empty. Either way, a path that loadPicture
    // cannot load leaves the grey box in its place.
    if (Preferences::instance()->Nicepics()->isChecked()) {
        first = fixing::buildPictureOf(fixing::wholeNumber(Label9()->text()));
        second = fixing::buildPictureOf(fixing::wholeNumber(Label10()->text()));
    }
    if (!windows::loadPicture(Image5(), first))
        Image5()->setPixmap(windows::stockPicture(Stock::GreyBox));
    if (!windows::loadPicture(Image6(), second))
        Image6()->setPixmap(windows::stockPicture(Stock::GreyBox));
}

// All label texts are read before the window is hidden and before the reload, because the reload
// can change what the hidden record numbers name.
void ConflictUnitDialog::FixUnitNumber(int side, archive::EditRun* run)
{
    PlaySound(QStringLiteral("button.wav"));
    const QString archive = (side == 1 ? Label7() : Label8())->text();
    const QString fileName = (side == 1 ? Label11() : Label12())->text();
    const QString oldNumber = (side == 1 ? Label3() : Label6())->text();
    // The item named in the fixed box is the side's Side text, a space, then the frame caption
    // with its access-key escapes undone.
    const QString item = (side == 1 ? Label2() : Label5())->text() + QLatin1Char(' ') +
                         windows::unescapeAccessKeys((side == 1 ? Frame1() : Frame2())->title());
    // FixAllowed receives whether sideRecord still finds a verified unit for this side. A false
    // return stops the fix before the window is hidden or anything is changed.
    if (!fixing::FixAllowed(archive, sideRecord(side) != nullptr, this))
        return;

    // Nothing else may start until the reload has ended.
    const LongCommandGuard guard;
    BusyCursorOn();
    // Hiding here is what lets AutoFixOnActivate keep the window loaded afterwards, when kept fix
    // windows are active.
    hide();
    ProgressOMeter::instance()->show();
    // The meter steps through fixed values and reaches 100 before EditArchive runs, so it reports
    // no progress from the search or the edit itself.
    UpdateProgressMeter(10, 0, 0);
    UpdateProgressMeter(60, 0, 0);
    // The search runs before the archive is touched, so a failure leaves every file as it was.
    const std::optional<int> found = LowestFreeUnitNumber();
    // On failure, the window stays hidden and the error box has no parent. The guard ends when the
    // method returns.
    if (!found) {
        BusyCursorOff();
        ProgressOMeter::instance()->hide();
        windows::showCritical(nullptr, QStringLiteral("No free unit number was found between 1 and ") +
                                           QString::number(HighestUnitNumber) +
                                           QStringLiteral(". Nothing was changed."));
        return;
    }
    UpdateProgressMeter(85, 0, 0);
    const QString newNumber = QString::number(*found);
    DebugLog(QStringLiteral("new id for unit is ") + newNumber);
    UpdateProgressMeter(95, 0, 0);
    DebugLog(QStringLiteral("About to create tempdir (for extraction!!)"));
    UpdateProgressMeter(100, 0, 0);

    // A change of the work folder by something else, met by the edit or by the reload after it,
    // is told once, at the end: by the Auto Fixer when the fix is one of its run, else here.
    archive::EditRun single(archive::EditRun::Kind::SingleEdit);
    // With an Auto Fixer run, the edit joins that run. Otherwise a local single-edit run collects
    // it, and is reported at the end of this method.
    archive::EditRun* const edits = run ? run : &single;
    // The lambda captures the label texts by reference and runs inside the edit, where
    // SetUnitNumber replaces oldNumber with newNumber in fileName.
    const archive::ArchiveEditResult result = archive::EditArchive(
        {archive, Preferences::instance()->makebackups()->isChecked(), fixing::PackMethod(),
         [&](archive::ArchiveEditContext& edit) { return fixing::SetUnitNumber(edit, fileName, oldNumber, newNumber); },
         false, edits});
    // A failed edit brings no reload and no success sound, and the window stays hidden.
    if (!result.done) {
        BusyCursorOff();
        ProgressOMeter::instance()->hide();
        return;
    }
    PlaySound(QStringLiteral("success.wav"));
    BusyCursorOff();
    ProgressOMeter::instance()->hide();
    // During an Auto Fixer run, no box is shown for each fix.
    if (gamedata::AutoFixing != 1)
        ShowFixedBox(item, oldNumber, newNumber);
    // After the reload, the record numbers in Label9 and Label10 may name other units. Only
    // sideRecord and UnitWeaponsText check them.
    EraseAndReload(edits);
    // A fix made inside a run leaves the report to the run's owner.
    if (!run)
        archive::WorkCopyReport({}, single).tell(nullptr);
}

// Uses the hidden record number as it stands. UnitWeaponsText falls back to an empty record when
// that number names no loaded unit.
void ConflictUnitDialog::showUnitWeaponsOf(int side)
{
    PlaySound(QStringLiteral("button.wav"));
    ShowUnitWeapons(fixing::wholeNumber((side == 1 ? Label9() : Label10())->text()));
}

// An empty path from archivePathOf means there is nothing to open, and no viewer is started.
void ConflictUnitDialog::viewArchive(int side)
{
    PlaySound(QStringLiteral("button.wav"));
    const QString archive = fixing::archivePathOf((side == 1 ? Label7() : Label8())->text(), this);
    if (!archive.isEmpty())
        archive::ViewArchiveExternally(archive);
}

// The unit file is looked up inside the archive under the units folder, with a backslash before
// and after.
void ConflictUnitDialog::viewUnitFile(int side)
{
    PlaySound(QStringLiteral("button.wav"));
    const QString archive = fixing::archivePathOf((side == 1 ? Label7() : Label8())->text(), this);
    if (!archive.isEmpty())
        archive::ViewArchivedFile(archive, QStringLiteral("\\units\\") + (side == 1 ? Label11() : Label12())->text());
}

// Escape and the close box both unload the window instead of only hiding it.
void ConflictUnitDialog::reject() { unload(); }

void ConflictUnitDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

// Example: three units numbered 1, 2 and 4 give last = min(1000000, 4) = 4, so 3 is returned.
// Numbers 1, 2 and 3 would give 4. nullopt can come back only when there are at least
// HighestUnitNumber units, because otherwise at most n of the n + 1 places can be taken.
std::optional<int> LowestFreeUnitNumber()
{
    // n units leave one of the numbers 1 to n + 1 free: only those are looked at, so that a
    // fix in a run of many does not go through a million places.
    const int last = std::min(HighestUnitNumber, gamedata::NumberOfUnits + 1);
    // Index 0 is never used, so the vector has last + 1 places.
    std::vector<bool> taken(std::size_t(last) + 1);
    // The scan stops at the first missing record, so units after a gap take no place.
    for (int i = 1; i <= gamedata::NumberOfUnits && gamedata::Units.has(i); ++i) {
        // A value such as 2.5, or one above last, takes no place. A value of 3.0 takes place 3.
        const float number = gamedata::Units[i].UnitNumber;
        // Only a whole number takes its place.
        if (number >= 1 && number <= float(last) && number == std::floor(number))
            taken[std::size_t(number)] = true;
    }
    for (int n = 1; n <= last; ++n)
        if (!taken[std::size_t(n)])
            return n;
    return std::nullopt;
}

QString UnitWeaponsText(int unitIndex)
{
    // A number from before the last reload may lie beyond the loaded units.
    const bool loaded = unitIndex >= 0 && unitIndex <= gamedata::NumberOfUnits && gamedata::Units.has(unitIndex);
    // A copy of the record, or an empty one, keeps the text building below free of further index
    // checks.
    const gamedata::UnitRecord unit = loaded ? gamedata::Units[unitIndex] : gamedata::UnitRecord{};
    // Only the three weapon slots decide this case. A unit with only ExplodeAs or SelfDestructAs
    // set still gets this text.
    if (unit.Weapon1.isEmpty() && unit.Weapon2.isEmpty() && unit.Weapon3.isEmpty())
        return QStringLiteral("This unit has no weapons");
    // Each line gives the label and the weapon, or None for an empty slot, and ends with CrLf. A
    // unit with Weapon1 set gets five lines, four of them None.
    auto line = [](const QString& label, const QString& weapon) {
        return label + (weapon.isEmpty() ? QStringLiteral("None") : weapon) + windows::CrLf;
    };
    return line(QStringLiteral("Weapon 1: "), unit.Weapon1) + line(QStringLiteral("Weapon 2: "), unit.Weapon2) +
           line(QStringLiteral("Weapon 3: "), unit.Weapon3) + line(QStringLiteral("Explode Weapon: "), unit.ExplodeAs) +
           line(QStringLiteral("Self Destruct Weapon: "), unit.SelfDestructAs);
}

// Builds the whole text first, then hands it to the shared text window.
void ShowUnitWeapons(int unitIndex)
{
    const QString text = UnitWeaponsText(unitIndex);
    DebugLog(QStringLiteral("showing generic info"));
    GenericForm::showText(text);
}

} // namespace fixing
