// The drops of the build-menu editor: each change of a menu is an archive edit of its own
// (two when an occupied button is replaced), asked for and checked in full before the
// first one starts, and followed by a reload of all data.
#include "buildmenus/MoveMenu.h"

#include "archive/EditRun.h"
#include "archive/GameReadingCheck.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/Lookups.h"
#include "buildmenus/MenuEntryBlocks.h"
#include "buildmenus/MenuImage.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace buildmenus {

using buildmenus::MenuImage;

namespace {

void refuseProtected()
{
    // No title: the program's own.
    windows::showMessage(nullptr, QStringLiteral("Editing of Cavedog units is disabled."));
}

// "Do you want to replace the ARM Xyz Tank (XYZTANK)"; the name in brackets is the
// entry's own when its unit is not loaded.
bool askReplace(int unit, const QString& unitName, const QString& title)
{
    // The answer is the user's yes. The unit record may be 0 when the entry's unit is not loaded,
    // and the name is upper-cased in Windows-1252.
    return windows::askYesNo(nullptr,
                             QStringLiteral("Do you want to replace the ") + buildmenus::sideAndName(unit, true) +
                                 QStringLiteral(" (") + platform::upper1252(unitName) + QStringLiteral(")"),
                             title, platform::Icon::None);
}

// The refusals every entry that a drop changes must pass, with their boxes, in the
// editor's order: protected archive, then built-in row.
bool mayChange(const gamedata::BuildMenuRecord& entry)
{
    if (archive::IsProtectedArchive(entry.SourceUFO)) {
        refuseProtected();
        return false;
    }
    // Only reached for entries outside protected archives, so a protected built-in row shows just
    // the protected box.
    if (buildmenus::isBuiltIn(entry)) {
        buildmenus::refuseBuiltIn();
        return false;
    }
    return true;
}

bool sameFile(const gamedata::BuildMenuRecord& a, const gamedata::BuildMenuRecord& b)
{
    // Two entries share a file only when both the archive and the file name match, ignoring case.
    return platform::equalsNoCase(a.SourceUFO, b.SourceUFO) && platform::equalsNoCase(a.FileName, b.FileName);
}

// After a reload: the record of the entry that was `moved` before `removed` left the
// same file (its ordinal one lower when the removed block came first).
int recordAfterRemoval(const gamedata::BuildMenuRecord& moved, const gamedata::BuildMenuRecord& removed)
{
    // Example: the moved entry is ordinal 5 and the removed one ordinal 3 of the same file, so it
    // is looked for as 4. A removed ordinal 7, or a removal in another file, leaves it at 5.
    const int ordinal = moved.MenuEntry - (sameFile(moved, removed) && removed.MenuEntry < moved.MenuEntry ? 1 : 0);
    for (int k = 1; k <= gamedata::NumberOfBM; ++k) {
        const gamedata::BuildMenuRecord& r = gamedata::BuildMenus[k];
        // The unit name is compared exactly. It is 0 when nothing matches, and dropButtonOnButton
        // then gives up the move.
        if (r.MenuEntry == ordinal && sameFile(r, moved) && r.UnitName == moved.UnitName &&
            r.UnitMenu == moved.UnitMenu)
            return k;
    }
    return 0;
}

} // namespace

void MoveMenu::afterEdit(bool changed, archive::EditRun* run)
{
    if (changed) {
        fixing::EraseAndReload(run);
        // Once the window is no longer loaded, no widget is touched and the cursor and status are
        // left as they are.
        if (!isLoaded())
            return;
        ReloadDatae();
        UpdateICONSdamit();
    }
    windows::BusyCursorOff();
    Green(changed ? QStringLiteral("Done.") : QStringLiteral("Ready."));
}

void MoveMenu::DropOnSlot(int slot, MenuImage* source)
{
    // Drops during another drop, null sources and slots outside 1 to 28 are ignored. The busy flag
    // below returns to false on every exit.
    if (m_busy || !source || slot < 1 || slot > ScratchSlots)
        return;
    const windows::LongCommandGuard guard(nullptr, this);
    const QScopedValueRollback<bool> busy(m_busy, true);
    // Image3 sources are build buttons and Image1 sources are scratch slots; a source of any other
    // group changes nothing.
    if (source->group() == QLatin1String("Image3"))
        dropButtonOnSlot(slot, source->index());
    else if (source->group() == QLatin1String("Image1"))
        dropSlotOnSlot(slot, source->index());
}

void MoveMenu::DropOnButton(int button, MenuImage* source)
{
    if (m_busy || !source || button < 0 || button > 5)
        return;
    // MenuSlots is indexed by page, so a page outside 2 to 8 or a missing builder stops the drop
    // before any edit.
    if (builder() == 0 || CurrentPage < 2 || CurrentPage > 8) {
        Yellow(QStringLiteral("Choose a builder unit first, then drag units onto its build menu."));
        return;
    }
    const windows::LongCommandGuard guard(nullptr, this);
    const QScopedValueRollback<bool> busy(m_busy, true);
    // A drop on an occupied button runs two edits: work files they could not bring up to
    // date are told once, and so are the edits the game's reading refused.
    const QString command = QStringLiteral("The Build Menu Modifier");
    // Both edits of a replacing drop share this run, so the report and the refusals below cover
    // them together.
    archive::EditRun edits(archive::EditRun::Kind::WritesEach);
    const archive::WorkCopyReport report(command, edits);
    if (source->group() == QLatin1String("Image3"))
        dropButtonOnButton(button, source->index(), &edits);
    else if (source->group() == QLatin1String("Image1"))
        dropSlotOnButton(button, source->index(), &edits);
    // Told after both edits, parented to the window only while it is still loaded.
    report.tell(isLoaded() ? this : nullptr);
    edits.refusals().tell(isLoaded() ? this : nullptr, command);
}

namespace {

// The slot's question before a unit is put into it; true to go on.
bool slotMayTake(const std::array<int, MoveMenu::ScratchSlots + 1>& units, int slot, int from, bool fromSlot)
{
    // There is no question when the slot is empty, or when a slot is dropped on itself. A button
    // index equal to the slot number does not count as the same place.
    if ((fromSlot && from == slot) || units[std::size_t(slot)] == 0)
        return true;
    const int u = units[std::size_t(slot)];
    return askReplace(u, u >= 1 && u <= gamedata::NumberOfUnits ? gamedata::Units[u].UnitName : QString(),
                      QStringLiteral("Overwrite icon"));
}

} // namespace

void MoveMenu::dropButtonOnSlot(int slot, int button)
{
    if (button < 0 || button > 5 || CurrentPage < 2 || CurrentPage > 8)
        return;
    const MenuSlot place = MenuSlots[std::size_t(CurrentPage)][std::size_t(button)];
    // Only an occupied button whose record still exists can be parked.
    if (place.Used != 1 || !gamedata::BuildMenus.has(place.Entry))
        return;
    // A declined overwrite leaves the slot and the menu as they were.
    if (!slotMayTake(ScratchUnits, slot, button, false)) {
        windows::BusyCursorOff();
        Green(QStringLiteral("Ready."));
        return;
    }
    Red(QStringLiteral("Processing, please wait..."));
    // A copy, because the reload below rebuilds the tables it came from.
    const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[place.Entry];
    if (!mayChange(entry)) {
        Green(QStringLiteral("Ready"));
        return;
    }
    // The slot holds the entry's unit: an entry whose unit is not loaded has none to park.
    const int u = buildmenus::unitNamed(entry.UnitName);
    if (u == 0) {
        windows::showMessage(
            nullptr,
            QStringLiteral("The unit ") + platform::upper1252(entry.UnitName) +
                QStringLiteral(" of this menu is not loaded, so it cannot be put into the scratch area. "
                               "Use the orphan checker to remove this orphan build menu."),
            QStringLiteral("Error"));
        Green(QStringLiteral("Ready"));
        return;
    }
    if (!buildmenus::MayRemoveMenuEntry(place.Entry)) {
        Green(QStringLiteral("Ready"));
        return;
    }
    Red(QStringLiteral("Moving menu (") + entry.Menu + QLatin1Char(',') + QString::number(entry.Button) +
        QStringLiteral(" of the ") + entry.UnitMenu + QStringLiteral(") to scratch area, please wait..."));
    // Lets the status text paint before the long removal starts.
    QCoreApplication::processEvents();
    windows::BusyCursorOn();
    // On a failed removal the slot keeps its old unit, and only the status returns to Ready.
    if (!buildmenus::RemoveMenuEntry(place.Entry).done) {
        afterEdit(false);
        return;
    }
    ScratchUnits[std::size_t(slot)] = u;
    const QString unitName = gamedata::Units[u].UnitName;
    // There is no run here: parking is a single edit with no shared report.
    fixing::EraseAndReload();
    if (!isLoaded())
        return;
    ReloadDatae();
    UpdateICONSdamit();
    // The record number may name another unit after the reload.
    const int reloaded = buildmenus::unitNamed(unitName);
    // A name that no longer resolves empties the slot (0) and shows the empty-slot picture.
    ScratchUnits[std::size_t(slot)] = reloaded;
    if (reloaded)
        showUnitIn(Image1(slot), reloaded);
    else
        Image1(slot)->setPixmap(Backing()->pixmap());
    windows::BusyCursorOff();
    Green(QStringLiteral("Done."));
}

// There is no archive edit: only the scratch units and their pictures move.
void MoveMenu::dropSlotOnSlot(int slot, int from)
{
    if (from < 1 || from > ScratchSlots || ScratchUnits[std::size_t(from)] == 0)
        return;
    if (!slotMayTake(ScratchUnits, slot, from, true)) {
        windows::BusyCursorOff();
        Green(QStringLiteral("Ready."));
        return;
    }
    if (from == slot) {
        Green(QStringLiteral("Ready."));
        return;
    }
    Red(QStringLiteral("Processing, please wait..."));
    ScratchUnits[std::size_t(slot)] = ScratchUnits[std::size_t(from)];
    // The picture is copied to the target before the source is blanked; the other order would copy
    // the blank.
    Image1(slot)->setPixmap(Image1(from)->pixmap());
    Image1(from)->setPixmap(Backing()->pixmap());
    ScratchUnits[std::size_t(from)] = 0;
    Green(QStringLiteral("Ready."));
}

void MoveMenu::dropButtonOnButton(int button, int from, archive::EditRun* run)
{
    if (from < 0 || from > 5)
        return;
    const std::size_t page = std::size_t(CurrentPage);
    const MenuSlot target = MenuSlots[page][std::size_t(button)];
    const MenuSlot moved = MenuSlots[page][std::size_t(from)];
    if (moved.Used != 1 || !gamedata::BuildMenus.has(moved.Entry))
        return;
    // Checked before the same-button test, so dropping a protected or built-in button on itself
    // still shows the refusal.
    if (target.Used == 1 && !mayChange(gamedata::BuildMenus[target.Entry])) {
        windows::BusyCursorOff();
        Green(QStringLiteral("Ready."));
        return;
    }
    if (from == button) {
        Green(QStringLiteral("Ready."));
        return;
    }
    const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[moved.Entry];
    // The checks run in order (moved entry, FixAllowed, then removal of the target), and a failing
    // one stops the later ones from asking.
    if (!mayChange(entry) || !fixing::FixAllowed(entry.SourceUFO, entry.SourceVerified, this) ||
        (target.Used == 1 && !buildmenus::MayRemoveMenuEntry(target.Entry))) {
        windows::BusyCursorOff();
        Green(QStringLiteral("Ready."));
        return;
    }
    Red(QStringLiteral("Moving menu, please wait..."));
    QCoreApplication::processEvents();
    windows::BusyCursorOn();

    // Stays the moved entry's record unless a removal renumbers the file.
    int record = moved.Entry;
    if (target.Used == 1) {
        const gamedata::BuildMenuRecord replaced = gamedata::BuildMenus[target.Entry];
        if (!askReplace(buildmenus::unitNamed(replaced.UnitName), replaced.UnitName, QStringLiteral("Overwrite"))) {
            afterEdit(false, run);
            return;
        }
        Red(QStringLiteral("Deleting old menu (") + replaced.Menu + QLatin1Char(',') +
            QString::number(replaced.Button) + QStringLiteral(" of the ") + replaced.UnitMenu +
            QStringLiteral("), please wait..."));
        QCoreApplication::processEvents();
        // A failed removal leaves both buttons unchanged, and nothing is reloaded.
        if (!buildmenus::RemoveMenuEntry(target.Entry, run).done) {
            afterEdit(false, run);
            return;
        }
        // The removal renumbers the entries behind it in the same file: the moved entry is
        // found again in the tables read afresh.
        windows::BusyCursorOn();
        fixing::EraseAndReload(run);
        if (!isLoaded())
            return;
        record = recordAfterRemoval(entry, replaced);
        // The removal stands even though the move is given up, so the tables are still redrawn and
        // the status reads Done.
        if (record == 0) {
            windows::showMessage(nullptr,
                                 QStringLiteral("The old menu was removed, but the menu to move is no longer where it "
                                                "was. It was not moved."),
                                 QStringLiteral("Error"));
            ReloadDatae();
            UpdateICONSdamit();
            windows::BusyCursorOff();
            Green(QStringLiteral("Done."));
            return;
        }
        windows::BusyCursorOn();
    }
    const bool movedOk = fixing::SetMenuPosition(record, CurrentPage, button, run).done;
    // Reaching here with an occupied target means its removal succeeded, so the tables are
    // reloaded even when the move fails.
    afterEdit(movedOk || target.Used == 1, run);
}

void MoveMenu::dropSlotOnButton(int button, int from, archive::EditRun* run)
{
    if (from < 1 || from > ScratchSlots)
        return;
    const int unit = ScratchUnits[std::size_t(from)];
    // An empty slot (0), or a record beyond the unit table, adds nothing.
    if (unit < 1 || unit > gamedata::NumberOfUnits)
        return;
    const std::size_t page = std::size_t(CurrentPage);
    const MenuSlot target = MenuSlots[page][std::size_t(button)];
    if (target.Used == 1 && !mayChange(gamedata::BuildMenus[target.Entry])) {
        windows::BusyCursorOff();
        Green(QStringLiteral("Ready."));
        return;
    }
    // The unit's own archive is checked here, apart from the target entry's archive checked above.
    if (archive::IsProtectedArchive(gamedata::Units[unit].SourceUFO)) {
        refuseProtected();
        Green(QStringLiteral("Ready."));
        windows::BusyCursorOff();
        return;
    }
    const int chosen = builder();
    // Adding is asked before removing; a no from either one stops the drop before any edit.
    if (!buildmenus::MayAddMenuEntry(unit, chosen) ||
        (target.Used == 1 && !buildmenus::MayRemoveMenuEntry(target.Entry))) {
        Green(QStringLiteral("Ready."));
        return;
    }
    bool changed = false;
    if (target.Used == 1) {
        const gamedata::BuildMenuRecord replaced = gamedata::BuildMenus[target.Entry];
        // Declining leaves the menu untouched, with no reload and no change to the cursor.
        if (!askReplace(buildmenus::unitNamed(replaced.UnitName), replaced.UnitName, QStringLiteral("Overwrite"))) {
            Green(QStringLiteral("Ready."));
            return;
        }
        Red(QStringLiteral("Deleting old menu (") + replaced.Menu + QLatin1Char(',') +
            QString::number(replaced.Button) + QStringLiteral(" of the ") + replaced.UnitMenu +
            QStringLiteral("), please wait..."));
        QCoreApplication::processEvents();
        windows::BusyCursorOn();
        if (!buildmenus::RemoveMenuEntry(target.Entry, run).done) {
            afterEdit(false, run);
            return;
        }
        // Set once the removal is done, so a failed add still reloads the tables.
        changed = true;
    }
    windows::BusyCursorOn();
    Red(QStringLiteral("Creating a menu for the ") + platform::upper1252(gamedata::Units[unit].Side) +
        QLatin1Char(' ') + gamedata::Units[unit].Name + QStringLiteral(", please wait..."));
    QCoreApplication::processEvents();
    // The tables are not read again between the two edits: unit and builder records
    // still name the same units.
    changed = buildmenus::AddMenuEntry(unit, chosen, CurrentPage, button, run).done || changed;
    afterEdit(changed, run);
}

} // namespace buildmenus
