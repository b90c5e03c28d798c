/*
 * A modal chooser for the weapon that replaces a unit's missing one. The constructor builds the
 * controls, wires them up and fills three lists from the game data: explosion weapons and
 * self-destruct weapons named by units, and every weapon. Each line carries its weapon record
 * number. Selecting a line clears the other two lists and shows that weapon's details. OK writes
 * the selected record number into the OrphanChecker's CUNNING label, while Cancel, Escape or the
 * close box writes "BUGGER"; either way the window then unloads. The window is shared through
 * SharedWindow, and closeEvent checks s_instance so it does not answer twice.
 */
#include "tools/WeaponSelector.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "tools/OrphanChecker.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStyle>

#include <vector>

namespace tools {

using namespace windows;

namespace {

// The four value labels show this text until a weapon is selected.
const QString NoWeapon = QStringLiteral("Select a weapon first.");

} // namespace

WeaponSelector::WeaponSelector()
{
    setObjectName(QStringLiteral("WeaponSelector"));
    setWindowTitle(QStringLiteral("Weapon Selection"));
    using K = ControlKind;
    // The accessors below find controls by the names given here, so renaming a control means
    // changing both places.
    buildControls(
        this, {
                  {"Frame1", K::Frame, nullptr, QStringLiteral("Common Selections"), 120, 120, 9375, 3615},
                  {"Frame2", K::Frame, "Frame1", QStringLiteral("Unit Explosion Weapons"), 120, 240, 2895, 3255},
                  {"List1", K::List, "Frame2", {}, 120, 270, 2655, 2865},
                  {"Frame3", K::Frame, "Frame1", QStringLiteral("Unit Self Destruct Weapons"), 3120, 240, 2895, 3255},
                  {"List2", K::List, "Frame3", {}, 120, 270, 2655, 2865},
                  {"Frame4", K::Frame, "Frame1", QStringLiteral("All Weapons"), 6120, 240, 3135, 3255},
                  {"List3", K::List, "Frame4", {}, 120, 270, 2895, 2865},
                  {"Frame5", K::Frame, nullptr, QStringLiteral("Weapon Information"), 120, 3855, 6015, 1815},
                  {"Label2", K::Label, "Frame5", QStringLiteral("Weapon Name:"), 120, 300, 1695, 255},
                  {"Label6", K::Label, "Frame5", NoWeapon, 1935, 300, 3960, 255},
                  {"Label3", K::Label, "Frame5", QStringLiteral("Weapon ID:"), 120, 630, 1695, 255},
                  {"Label8", K::Label, "Frame5", NoWeapon, 1935, 630, 3960, 255},
                  {"Label4", K::Label, "Frame5", QStringLiteral("From HPI File:"), 120, 960, 1695, 255},
                  {"Label7", K::Label, "Frame5", NoWeapon, 1935, 960, 3960, 255},
                  {"Label5", K::Label, "Frame5", QStringLiteral("TDF File:"), 120, 1290, 1695, 255},
                  {"Label9", K::Label, "Frame5", NoWeapon, 1935, 1290, 3960, 255},
                  {"Label10", K::Label, nullptr, QStringLiteral("Missing weapon name:"), 6255, 3945, 2415, 255},
                  {"missing", K::Label, nullptr, QStringLiteral("ARM_TOTAL_ANNIHILATOR"), 6255, 4245, 3240, 255},
                  {"Image1", K::Label, nullptr, {}, 8775, 3945, 480, 480},
                  {"Label1", K::Label, nullptr,
                   QStringLiteral(
                       "NOTE: Some weapons do not work with every type of usage, for example if you set a unit's "
                       "explosion weapon to a big bertha  cannon, then this would not work as the bertha cannon is a "
                       "firing weapon."),
                   6255, 4605, 3240, 1635},
                  {"Command1", K::Button, nullptr, QStringLiteral("OK"), 120, 5790, 2055, 435},
                  {"Command2", K::Button, nullptr, QStringLiteral("Cancel"), 2295, 5790, 2055, 435},
              });
    Label1()->setWordWrap(true);
    // Image1 is a label, so it is given a picture and a click handler instead of being a button.
    windows::makePicture(Image1(), style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    windows::onPictureClick(Image1(), [this] { Image1_Click(); });
    Command1()->setDefault(true);
    connect(Command1(), &QPushButton::clicked, this, &WeaponSelector::ConfirmWeaponChoice);
    connect(Command2(), &QPushButton::clicked, this, &WeaponSelector::CancelWeaponChoice);
    // Selecting a line in any list calls ShowWeaponChoice with that list, so it knows which two
    // lists to clear.
    for (QListWidget* list : {List1(), List2(), List3()})
        onLineSelect(list, [this, list] { ShowWeaponChoice(list); });
    // The size is given in twips like the layout table and is converted for the screen.
    setFixedSize(twips(9615), twips(6360));

    // The lists are filled in the constructor, so each new instance reads the game data again.
    LoadWeaponChoices();
}

QGroupBox* WeaponSelector::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* WeaponSelector::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QGroupBox* WeaponSelector::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QGroupBox* WeaponSelector::Frame4() const { return control<QGroupBox>(this, "Frame4"); }
QGroupBox* WeaponSelector::Frame5() const { return control<QGroupBox>(this, "Frame5"); }
QListWidget* WeaponSelector::List1() const { return control<QListWidget>(this, "List1"); }
QListWidget* WeaponSelector::List2() const { return control<QListWidget>(this, "List2"); }
QListWidget* WeaponSelector::List3() const { return control<QListWidget>(this, "List3"); }
QLabel* WeaponSelector::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* WeaponSelector::Label6() const { return control<QLabel>(this, "Label6"); }
QLabel* WeaponSelector::Label7() const { return control<QLabel>(this, "Label7"); }
QLabel* WeaponSelector::Label8() const { return control<QLabel>(this, "Label8"); }
QLabel* WeaponSelector::Label9() const { return control<QLabel>(this, "Label9"); }
QLabel* WeaponSelector::missing() const { return control<QLabel>(this, "missing"); }
QLabel* WeaponSelector::Image1() const { return control<QLabel>(this, "Image1"); }
QPushButton* WeaponSelector::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* WeaponSelector::Command2() const { return control<QPushButton>(this, "Command2"); }

void WeaponSelector::showModally() { platform::modal().showModal(this); }

void WeaponSelector::LoadWeaponChoices()
{
    // Nothing between here and BusyCursorOff returns early, so the busy cursor is always switched
    // off again.
    BusyCursorOn();
    // The first record whose section is the name, case ignored; 0 when none carries it.
    const auto recordOf = [](const QString& name) {
        const QString wanted = platform::lower1252(name);
        for (int w = 1; w <= gamedata::NumberOfWeapons; ++w)
            if (platform::lower1252(gamedata::Weapons[w].Section) == wanted)
                return w;
        return 0;
    };
    std::vector<windows::NumberedLine> explosions, selfDestructs, all;
    // The seen sets hold lowered names, so "Blast" and "BLAST" are offered once, in the spelling
    // met first. A name is marked seen even when no weapon carries it, so it is checked only once.
    QSet<QString> seenExplosions, seenSelfDestructs;
    const auto offer = [&](const QString& name, QSet<QString>& seen, std::vector<windows::NumberedLine>& lines) {
        // A name that no weapon carries is not offered: its line could answer no weapon.
        if (name.isEmpty() || seen.contains(platform::lower1252(name)))
            return;
        seen.insert(platform::lower1252(name));
        if (const int w = recordOf(name))
            lines.push_back({name, w});
    };
    // Each unit can add one line to each of the first two lists. Processing events without user
    // input keeps the window painted during a long pass while stopping clicks from acting on
    // half-filled lists.
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u) {
        offer(gamedata::Units[u].SelfDestructAs, seenSelfDestructs, selfDestructs);
        offer(gamedata::Units[u].ExplodeAs, seenExplosions, explosions);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Every weapon is listed as "Section (Name)", so duplicate section names still appear as
    // separate lines.
    for (int w = 1; w <= gamedata::NumberOfWeapons; ++w)
        all.push_back(
            {gamedata::Weapons[w].Section + QStringLiteral(" (") + gamedata::Weapons[w].Name + QLatin1Char(')'), w});
    // The record numbers travel with the lines, so sorting does not break the link from a line to
    // its weapon.
    windows::fillSorted(List1(), std::move(explosions));
    windows::fillSorted(List2(), std::move(selfDestructs));
    windows::fillSorted(List3(), std::move(all));
    BusyCursorOff();
}

void WeaponSelector::ShowWeaponChoice(QListWidget* clicked)
{
    // No record means no usable selection, and then the labels are left as they are.
    const std::optional<int> w = windows::selectedRecord(clicked, gamedata::NumberOfWeapons);
    if (!w)
        return;
    // Each row holds the two lists other than the one clicked. For example, clicking List2 gives
    // row 1, which clears List1 and List3. Any list that is neither List1 nor List2 counts as
    // List3.
    QListWidget* const order[3][2] = {{List2(), List3()}, {List1(), List3()}, {List2(), List1()}};
    const int which = clicked == List1() ? 0 : clicked == List2() ? 1 : 2;
    for (QListWidget* other : order[which]) {
        other->clearSelection();
        // Removing the current row as well as the selection leaves at most one list with a
        // selection, which ConfirmWeaponChoice relies on.
        other->setCurrentRow(-1);
    }
    const gamedata::WeaponRecord& weapon = gamedata::Weapons[*w];
    Label6()->setText(weapon.Name);
    Label7()->setText(weapon.SourceUFO);
    Label8()->setText(QString::number(weapon.ID));
    Label9()->setText(weapon.FileName);
}

// The answer is written into the label before the window unloads, so it is in place once the modal
// call returns.
void WeaponSelector::answer(const QString& text)
{
    OrphanChecker::instance()->CUNNING()->setText(text);
    unload();
}

void WeaponSelector::ConfirmWeaponChoice()
{
    // The sound plays only while the window is shown, so a call on a hidden window stays silent.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    QString chosen;
    // If more than one list had a selection, the last one in the order List1, List2, List3 would
    // win. With none, the answer is the empty text.
    for (const QListWidget* list : {List1(), List2(), List3()})
        if (const std::optional<int> w = windows::selectedRecord(list, gamedata::NumberOfWeapons))
            chosen = QString::number(*w);
    answer(chosen);
}

void WeaponSelector::CancelWeaponChoice()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    // "BUGGER" is the cancel answer; it is never a record number, so the reader can tell it apart.
    answer(QStringLiteral("BUGGER"));
}

// Only shows a question box; the button pressed is ignored.
void WeaponSelector::Image1_Click()
{
    windows::ask(this, QStringLiteral("It's a bertha explosion!!"), QStringLiteral("Duh"),
                 platform::Buttons::AbortRetryIgnore, platform::Icon::Question);
}

// Escape goes through reject, so it gives the same answer as Cancel.
void WeaponSelector::reject() { CancelWeaponChoice(); }

void WeaponSelector::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The close box counts as Cancel; OK and Cancel have unloaded the window already.
    if (isLoaded() && s_instance == this)
        answer(QStringLiteral("BUGGER"));
}

} // namespace tools
