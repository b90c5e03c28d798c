/*
 * Shows one build-menu conflict, two entries that claim the same button of one builder's menu, and
 * moves one of them to a free position. The left column (side 1) shows the conflict pair's B entry
 * and the right column (side 2) its A entry. Hidden labels carry the data the methods work from:
 * Label13 the pair number, Label2 the menu page, Label3 the contested button (0 to 5), and Label12
 * the value handed to the menu chooser. On activation the dialog either fixes one side by itself
 * (while AutoFixing is 1) or draws the builder's six buttons. In the drawn view the contested
 * button blinks between the two units' pictures. Moving a side fills SelectNewMenu with the entry
 * number and then either shows the chooser or applies its first free position at once.
 */
#include "fixing/ConflictBuildDialog.h"

#include "archive/ArchiveServices.h"
#include "archive/ProtectedArchives.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/DialogParts.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/Preferences.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <optional>

namespace fixing {

using namespace windows;

namespace {

// Archive-label text that marks a built-in entry: such a side may be neither moved nor viewed.
const QString BuiltInRow = QStringLiteral("Cavedog Unit");
// Compared with side 1's description (Label5): when they are equal, side 1 refuses to move and
// points to the orphan checker instead.
const QString OrphanMarker = QStringLiteral("Use the orphan checker to remove this orphan build menu.");

// True only for a record number of the current build-menu table, within 1..NumberOfBM and loaded.
// Numbers kept from an earlier check may fail this after a reload; 0 and NumberOfBM + 1 always
// fail.
bool isCurrentEntry(int record)
{
    return record >= 1 && record <= gamedata::NumberOfBM && gamedata::BuildMenus.has(record);
}

} // namespace

ConflictBuildDialog::ConflictBuildDialog()
{
    setObjectName(QStringLiteral("ConflictBuildDialog"));
    setWindowTitle(QStringLiteral("Build Menu Conflict Dialog"));
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Frame1", K::Frame, nullptr, QStringLiteral("Build Menu Conflict"), 120, 60, 8865, 5100},

            {"Frame4", K::Frame, "Frame1", QStringLiteral("Builder"), 120, 240, 2235, 4740},
            {"Frame5", K::Frame, "Frame4", QStringLiteral("Name"), 120, 240, 1995, 735},
            {"Label1", K::Label, "Frame5", QStringLiteral("Label1"), 120, 240, 1755, 435},
            {"Label12", K::Label, "Frame5", QStringLiteral("Label12"), 120, 240, 1755, 255},
            {"Frame6", K::Frame, "Frame4", QStringLiteral("Menu"), 120, 1035, 945, 555},
            {"Label2", K::Label, "Frame6", QStringLiteral("Label2"), 120, 240, 705, 255},
            {"Frame7", K::Frame, "Frame4", QStringLiteral("Button"), 1170, 1035, 945, 555},
            {"Label3", K::Label, "Frame7", QStringLiteral("Label3"), 120, 240, 705, 255},
            {"Picture1_0", K::Label, "Frame4", {}, 195, 1710, 855, 855},
            {"Picture1_1", K::Label, "Frame4", {}, 1185, 1710, 855, 855},
            {"Picture1_2", K::Label, "Frame4", {}, 195, 2625, 855, 855},
            {"Picture1_3", K::Label, "Frame4", {}, 1185, 2625, 855, 855},
            {"Picture1_4", K::Label, "Frame4", {}, 195, 3540, 855, 855},
            {"Picture1_5", K::Label, "Frame4", {}, 1185, 3540, 855, 855},

            {"Frame3", K::Frame, "Frame1", QStringLiteral("TDFname1"), 2475, 240, 3075, 4740},
            {"Frame2", K::Frame, "Frame3", QStringLiteral("HPI Filename"), 120, 240, 2835, 555},
            {"Image3", K::Label, "Frame2", {}, 120, 225, 480, 270},
            {"Label10", K::Label, "Frame2", QStringLiteral("Label10"), 690, 240, 2055, 255},
            {"Frame9", K::Frame, "Frame3", QStringLiteral("Name"), 120, 855, 2835, 555},
            {"Label4", K::Label, "Frame9", QStringLiteral("Label4"), 120, 240, 2595, 255},
            {"Frame10", K::Frame, "Frame3", QStringLiteral("Description"), 120, 1470, 2835, 975},
            {"Label5", K::Label, "Frame10", QStringLiteral("Label5"), 120, 240, 2595, 675},
            {"Frame20", K::Frame, "Frame3", QStringLiteral("ID"), 120, 2505, 2835, 555},
            {"Label6", K::Label, "Frame20", QStringLiteral("Label6"), 120, 240, 2595, 255},
            {"Frame8", K::Frame, "Frame3", QStringLiteral("Actions"), 120, 3120, 2835, 1500},
            {"Command5", K::Button, "Frame8", QStringLiteral("&Weapons"), 120, 240, 2595, 330},
            {"Command1", K::Button, "Frame8",
             QStringLiteral("Change &this build menu location so that it does not conflict"), 120, 630, 2595, 750},

            {"Frame11", K::Frame, "Frame1", QStringLiteral("TDFname2"), 5670, 240, 3075, 4740},
            {"Frame16", K::Frame, "Frame11", QStringLiteral("HPI Filename"), 120, 240, 2835, 555},
            {"Image1", K::Label, "Frame16", {}, 120, 225, 480, 270},
            {"Label11", K::Label, "Frame16", QStringLiteral("Label11"), 690, 240, 2055, 255},
            {"Frame12", K::Frame, "Frame11", QStringLiteral("Name"), 120, 855, 2835, 555},
            {"Label7", K::Label, "Frame12", QStringLiteral("Label7"), 120, 240, 2595, 255},
            {"Frame13", K::Frame, "Frame11", QStringLiteral("Description"), 120, 1470, 2835, 975},
            {"Label8", K::Label, "Frame13", QStringLiteral("Label8"), 120, 240, 2595, 675},
            {"Frame14", K::Frame, "Frame11", QStringLiteral("ID"), 120, 2505, 2835, 555},
            {"Label9", K::Label, "Frame14", QStringLiteral("Label9"), 120, 240, 2595, 255},
            {"Frame15", K::Frame, "Frame11", QStringLiteral("Actions"), 120, 3120, 2835, 1500},
            {"Command3", K::Button, "Frame15", QStringLiteral("W&eapons"), 120, 240, 2595, 330},
            {"Command4", K::Button, "Frame15",
             QStringLiteral("C&hange this build menu location so that it does not conflict"), 120, 630, 2595, 750},

            {"Label13", K::Label, nullptr, QStringLiteral("Label13"), 120, 5220, 1215, 255},
            {"Picture2", K::Label, nullptr, {}, 1455, 5220, 960, 960},
            {"Picture3", K::Label, nullptr, {}, 2535, 5220, 960, 960},
        });
    // Label12 and Label13 only carry data, and Picture2/Picture3 only hold the two units' pictures
    // that the blink copies onto the contested button.
    for (QLabel* hidden : {Label12(), Label13(), Picture2(), Picture3()})
        hidden->hide();
    for (QLabel* wrapped : {Label1(), Label5(), Label8()})
        wrapped->setWordWrap(true);
    // Picture1(0) to Picture1(5) stand for the builder's buttons 0..5, which is the range of
    // BuildMenuRecord.Button that drawPage draws.
    for (int i = 0; i < 6; ++i)
        windows::makePicture(Picture1(i));
    windows::makePicture(Picture2());
    windows::makePicture(Picture3());
    for (QLabel* view : {Image1(), Image3()})
        windows::makePicture(view, windows::stockPicture(Stock::View));
    for (QPushButton* button : {Command1(), Command4()})
        windows::wrapCaption(button);

    // Ticks every 500 ms once drawPage starts it, so each unit's picture stays on the contested
    // button for half a second. The tick stops the timer itself once the window is hidden.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &ConflictBuildDialog::BlinkContestedButton);

    // Command1 and Command5 act on the left column (side 1, Frame3); Command4 and Command3 act on
    // the right (side 2, Frame11).
    connect(Command1(), &QPushButton::clicked, this, [this] { ChangeMenuLocation(1); });
    connect(Command4(), &QPushButton::clicked, this, [this] { ChangeMenuLocation(2); });
    connect(Command5(), &QPushButton::clicked, this, [this] { ShowBuildUnitWeapons(1); });
    connect(Command3(), &QPushButton::clicked, this, [this] { ShowBuildUnitWeapons(2); });
    windows::onPictureClick(Image3(), [this] { ViewSideArchive(1); });
    windows::onPictureClick(Image1(), [this] { ViewSideArchive(2); });

    setFixedSize(twips(9105), twips(5280));
}

QGroupBox* ConflictBuildDialog::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* ConflictBuildDialog::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QGroupBox* ConflictBuildDialog::Frame11() const { return control<QGroupBox>(this, "Frame11"); }
QLabel* ConflictBuildDialog::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* ConflictBuildDialog::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* ConflictBuildDialog::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* ConflictBuildDialog::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* ConflictBuildDialog::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* ConflictBuildDialog::Label6() const { return control<QLabel>(this, "Label6"); }
QLabel* ConflictBuildDialog::Label7() const { return control<QLabel>(this, "Label7"); }
QLabel* ConflictBuildDialog::Label8() const { return control<QLabel>(this, "Label8"); }
QLabel* ConflictBuildDialog::Label9() const { return control<QLabel>(this, "Label9"); }
QLabel* ConflictBuildDialog::Label10() const { return control<QLabel>(this, "Label10"); }
QLabel* ConflictBuildDialog::Label11() const { return control<QLabel>(this, "Label11"); }
QLabel* ConflictBuildDialog::Label12() const { return control<QLabel>(this, "Label12"); }
QLabel* ConflictBuildDialog::Label13() const { return control<QLabel>(this, "Label13"); }
// Looked up by its numbered name; an index outside 0..5 finds no child and yields a null pointer,
// so callers keep to that range.
QLabel* ConflictBuildDialog::Picture1(int index) const
{
    return findChild<QLabel*>(QStringLiteral("Picture1_") + QString::number(index));
}
QLabel* ConflictBuildDialog::Picture2() const { return control<QLabel>(this, "Picture2"); }
QLabel* ConflictBuildDialog::Picture3() const { return control<QLabel>(this, "Picture3"); }
QLabel* ConflictBuildDialog::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* ConflictBuildDialog::Image3() const { return control<QLabel>(this, "Image3"); }
QPushButton* ConflictBuildDialog::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* ConflictBuildDialog::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* ConflictBuildDialog::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* ConflictBuildDialog::Command5() const { return control<QPushButton>(this, "Command5"); }

void ConflictBuildDialog::showModally() { fixing::showAndActivate(this); }

// The run is used only on the automatic path, where it passes through ChangeMenuLocation to the
// chooser's ActivateNewMenu. Without pictures (Nicepics off) the plain layout is drawn and the
// blink timer never starts.
void ConflictBuildDialog::AutoFixOnActivate(archive::EditRun* run)
{
    if (gamedata::AutoFixing == 1) {
        // The first side that may be changed is moved; a built-in row, a protected archive
        // and an entry the program did not tag itself may not.
        auto changeable = [this](int side) {
            // Label10 holds side 1's archive name and Label11 holds side 2's.
            const QString archive = (side == 1 ? Label10() : Label11())->text();
            const std::optional<int> entry = sideEntry(side);
            // An entry that no longer matches the shown conflict, or whose source is not verified,
            // counts as unchangeable.
            return archive != BuiltInRow && !archive::IsProtectedArchive(archive) && entry &&
                   gamedata::BuildMenus[*entry].SourceVerified;
        };
        // Side 1 is preferred, and at most one side is moved per activation.
        if (changeable(1))
            ChangeMenuLocation(1, run);
        else if (changeable(2))
            ChangeMenuLocation(2, run);
        // The dialog closes even when neither side could be changed, so that conflict stays listed
        // for the next pass.
        unload();
        return;
    }
    if (!Preferences::instance()->Nicepics()->isChecked()) {
        drawWithoutPictures();
        return;
    }
    drawPage();
}

// Works out the record number from Label13 again and returns it only while that record still shows
// what the column displays. For example, with Label13 "3" side 1 takes BuildMenuConflicts[3].B. It
// keeps that number only if the number is current, the record's UnitName equals Frame3's title
// without access-key marks, and its SourceUFO equals Label10.
std::optional<int> ConflictBuildDialog::sideEntry(int side) const
{
    // The pair number names a pair of the last check; after a reload it may name none, or
    // another conflict, whose entries then differ from the ones shown.
    const int k = fixing::wholeNumber(Label13()->text());
    if (k < 1 || !gamedata::BuildMenuConflicts.has(k))
        return std::nullopt;
    const int entry = side == 1 ? gamedata::BuildMenuConflicts[k].B : gamedata::BuildMenuConflicts[k].A;
    if (!isCurrentEntry(entry))
        return std::nullopt;
    const gamedata::BuildMenuRecord& e = gamedata::BuildMenus[entry];
    if (e.UnitName != windows::unescapeAccessKeys((side == 1 ? Frame3() : Frame11())->title()) ||
        e.SourceUFO != (side == 1 ? Label10() : Label11())->text())
        return std::nullopt;
    return entry;
}

// Draws all six buttons empty and the contested one grey. A Label3 value outside 0..5 leaves all
// six empty.
void ConflictBuildDialog::drawWithoutPictures()
{
    for (int i = 0; i < 6; ++i)
        Picture1(i)->setPixmap(windows::stockPicture(Stock::EmptyButton));
    const int contested = fixing::wholeNumber(Label3()->text());
    if (contested >= 0 && contested <= 5)
        Picture1(contested)->setPixmap(windows::stockPicture(Stock::GreyBox));
}

void ConflictBuildDialog::drawPage()
{
    // The pair number names a pair of the last check; after a reload it may name none.
    const int k = fixing::wholeNumber(Label13()->text());
    // Both entries of the pair must still be current records; otherwise the plain layout is drawn
    // and no blink starts.
    if (k < 1 || !gamedata::BuildMenuConflicts.has(k) || !isCurrentEntry(gamedata::BuildMenuConflicts[k].A) ||
        !isCurrentEntry(gamedata::BuildMenuConflicts[k].B)) {
        drawWithoutPictures();
        return;
    }
    const gamedata::BuildMenuRecord a = gamedata::BuildMenus[gamedata::BuildMenuConflicts[k].A];
    const gamedata::BuildMenuRecord b = gamedata::BuildMenus[gamedata::BuildMenuConflicts[k].B];
    // The page goes through a whole number so it compares with entry.Menu as that number's decimal
    // text.
    const QString page = QString::number(fixing::wholeNumber(Label2()->text()));
    // The builder is taken from entry A and compared without regard to case.
    const QString builder = platform::lower1252(a.UnitMenu);

    // The last entry of this builder on a button wins; one whose unit is not loaded leaves
    // the button as it was.
    std::array<std::optional<QString>, 6> paths;
    // The scan ends at NumberOfBM or at the first record number that is not loaded.
    for (int j = 1; j <= gamedata::NumberOfBM && gamedata::BuildMenus.has(j); ++j) {
        const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[j];
        // Only entries of this builder on this page with a button up to 5 are drawn; a later
        // matching entry on the same button replaces an earlier one's picture path.
        if (entry.Button > 5 || entry.Menu != page || platform::lower1252(entry.UnitMenu) != builder)
            continue;
        // The first loaded unit with the entry's name supplies the picture; no such unit leaves
        // the slot empty.
        for (int u = 1; u <= gamedata::NumberOfUnits && gamedata::Units.has(u); ++u) {
            if (platform::equalsNoCase(gamedata::Units[u].UnitName, entry.UnitName)) {
                paths[entry.Button] = fixing::buildPictureOf(u);
                break;
            }
        }
    }
    // An empty slot gets the empty-button picture, and a picture that fails to load gets the grey
    // box.
    for (int i = 0; i < 6; ++i) {
        if (!paths[i])
            Picture1(i)->setPixmap(windows::stockPicture(Stock::EmptyButton));
        else if (!windows::loadPicture(Picture1(i), *paths[i]))
            Picture1(i)->setPixmap(windows::stockPicture(Stock::GreyBox));
    }

    // Grey until a unit is found; a later unit with the same name loads over an earlier one.
    // Picture2 belongs to entry A and Picture3 to entry B.
    Picture2()->setPixmap(windows::stockPicture(Stock::GreyBox));
    Picture3()->setPixmap(windows::stockPicture(Stock::GreyBox));
    for (int u = 1; u <= gamedata::NumberOfUnits && gamedata::Units.has(u); ++u) {
        if (platform::equalsNoCase(gamedata::Units[u].UnitName, a.UnitName))
            windows::loadPicture(Picture2(), fixing::buildPictureOf(u));
        if (platform::equalsNoCase(gamedata::Units[u].UnitName, b.UnitName))
            windows::loadPicture(Picture3(), fixing::buildPictureOf(u));
    }
    m_timer->start();
}

// Each tick flips m_blink: at 0 it copies Picture2 (entry A's unit) onto the contested button, at
// 1 Picture3 (entry B's). One full cycle therefore takes two ticks, one second.
void ConflictBuildDialog::BlinkContestedButton()
{
    if (!isVisible()) {
        m_timer->stop();
        return;
    }
    const QLabel* source = m_blink == 0 ? Picture2() : Picture3();
    m_blink = m_blink == 0 ? 1 : 0;
    const int contested = fixing::wholeNumber(Label3()->text());
    if (contested >= 0 && contested <= 5)
        Picture1(contested)->setPixmap(source->pixmap());
}

void ConflictBuildDialog::StopBlink() { m_timer->stop(); }

// Stops the blink so that no tick runs against a closed dialog.
void ConflictBuildDialog::unloading() { StopBlink(); }

// Checks run in a fixed order: built-in row, fixing enabled, protected archive, orphan marker
// (side 1 only), and a still-current entry. Only when all pass does the chooser get the entry.
void ConflictBuildDialog::ChangeMenuLocation(int side, archive::EditRun* run)
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    const QString archive = (side == 1 ? Label10() : Label11())->text();
    auto builtIn = [&] {
        if (archive != BuiltInRow)
            return false;
        ShowErrorBox(QStringLiteral("Error"), QStringLiteral("Warning"),
                     QStringLiteral("This is an internal Cavedog unit and can not be edited."));
        return true;
    };
    auto fixingOff = [&] {
        if (Preferences::instance()->enablefixing()->isChecked())
            return false;
        windows::showWarning(this, QStringLiteral("Fixing is disabled. See the preferences to enable it."),
                             QStringLiteral("Fixing Disabled"));
        return true;
    };
    // Side 1 tests the built-in row before the fixing switch and side 2 the reverse, so when both
    // apply the two sides show different boxes.
    if (side == 1 ? builtIn() || fixingOff() : fixingOff() || builtIn())
        return;
    if (archive::IsProtectedArchive(archive)) {
        windows::showWarning(
            this,
            QStringLiteral("Editing of Cavedog archives is disabled. See the preferences if you want to "
                           "enable it"),
            QStringLiteral("Error"));
        return;
    }
    if (side == 1 && Label5()->text() == OrphanMarker) {
        ShowErrorBox(QStringLiteral("ERROR"), QStringLiteral("Orphan Menu"),
                     QStringLiteral("This is an orphaned build menu, Varnholt cannot fix orphans. Use the Orphan "
                                    "Checker to remove this orphan menu."));
        return;
    }

    // A stale pair number or a record that no longer matches the column stops here with a warning,
    // and nothing is changed.
    const std::optional<int> entry = sideEntry(side);
    if (side == 1)
        DebugLog(QStringLiteral("label13 = ") + Label13()->text());
    DebugLog(QStringLiteral("id is ") + (entry ? QString::number(*entry) : QStringLiteral("none")));
    DebugLog((side == 1 ? QStringLiteral("label12=") : QStringLiteral("label12 = ")) + Label12()->text());
    if (!entry) {
        windows::showWarning(
            this,
            QStringLiteral("This conflict is no longer listed as shown. Close this window and pick the "
                           "conflict again from the list."),
            QStringLiteral("Error"));
        return;
    }
    // The first loaded unit named like the entry gives the chooser its picture; 0 means none was
    // found and the grey box stays.
    int unit = 0;
    for (int u = 1; u <= gamedata::NumberOfUnits && gamedata::Units.has(u); ++u) {
        if (platform::equalsNoCase(gamedata::Units[u].UnitName, gamedata::BuildMenus[*entry].UnitName)) {
            unit = u;
            break;
        }
    }

    SelectNewMenu* chooser = SelectNewMenu::instance();
    // An empty Label12 is passed as "0"; Label5 receives the record number that the chooser moves.
    chooser->Label4()->setText(Label12()->text().isEmpty() ? QStringLiteral("0") : Label12()->text());
    chooser->Label5()->setText(QString::number(*entry));
    chooser->Image1()->setPixmap(windows::stockPicture(Stock::GreyBox));
    if (unit > 0)
        windows::loadPicture(chooser->Image1(), fixing::buildPictureOf(unit));
    // Called once the chooser's labels and picture are set; side 2 also has the chooser's pictures
    // updated.
    chooser->ReloadInfo();
    if (side == 2)
        chooser->UpdatePics();
    // The automatic fixer does not wait for the chooser to come up: it picks and applies
    // the first free position at once.
    if (gamedata::AutoFixing == 1)
        chooser->ActivateNewMenu(run);
    else
        chooser->showModally();
}

// Finds the unit by the column's title, lowercased, against each unit's file name up to its first
// dot. For example, a title "Abc" matches a file "abc.xyz". The last match wins; with no match
// unit stays 0.
void ConflictBuildDialog::ShowBuildUnitWeapons(int side)
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    // The unit the list click showed: the last whose unit file is named after the entry's
    // unit (conflicting units share their number, so the number cannot tell them apart).
    const QString built = platform::lower1252(windows::unescapeAccessKeys((side == 1 ? Frame3() : Frame11())->title()));
    int unit = 0; // no match: the empty record
    for (int i = 1; i <= gamedata::NumberOfUnits && gamedata::Units.has(i); ++i) {
        if (platform::lower1252(gamedata::Units[i].FileName.section(QLatin1Char('.'), 0, 0)) == built)
            unit = i;
    }
    ShowUnitWeapons(unit);
}

// Built-in rows are refused. An empty path from archivePathOf means no archive was found, and
// nothing is opened.
void ConflictBuildDialog::ViewSideArchive(int side)
{
    const QString name = (side == 1 ? Label10() : Label11())->text();
    if (name == BuiltInRow) {
        windows::showWarning(this, QStringLiteral("This is an internal Cavedog menu and cannot be viewed. Sorry."),
                             QStringLiteral("Error"));
        return;
    }
    const QString archive = fixing::archivePathOf(name, this);
    if (!archive.isEmpty())
        archive::ViewArchiveExternally(archive);
}

// Escape and the close box both go through unload().
void ConflictBuildDialog::reject() { unload(); }

void ConflictBuildDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

} // namespace fixing
