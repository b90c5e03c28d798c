/*
 * Fills the conflict dialogs from the game-data tables when a conflict list is clicked, and
 * handles the aids around the lists. Every handler first asks chain::mayStart and does nothing
 * while a step is half done. Before any record is read, selectedPair checks the clicked line
 * against the current scan counts, the table sizes and the text the scan would build for that
 * pair. The three small switch helpers map a ConflictKind to its pair count, its record count and
 * its pair table. Each dialog is a shared instance that is filled field by field and then shown
 * modally, or handled at once by its automatic routine while the fixer runs.
 */
#include "mainwindow/ConflictLists.h"

#include "archive/ArchiveServices.h"
#include "conflicts/UnitParser.h"
#include "fixing/AutoFixer.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "gamedata/GameData.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Splash.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace mainwindow {

using conflicts::ConflictKind;

namespace conflictlists {

namespace {

// Pairs are numbered from 1 up to the count that the last scan reported for the kind.
int pairCount(ConflictKind kind)
{
    const conflicts::ScanCounts& counts = conflicts::scanCounts();
    switch (kind) {
    case ConflictKind::Units: return counts.units;
    case ConflictKind::Weapons: return counts.weapons;
    case ConflictKind::BuildMenus: return counts.buildMenus;
    }
    // An unknown kind counts zero pairs, so selectedPair refuses every line for it.
    return 0;
}

int recordCount(ConflictKind kind)
{
    switch (kind) {
    case ConflictKind::Units: return gamedata::NumberOfUnits;
    case ConflictKind::Weapons: return gamedata::NumberOfWeapons;
    case ConflictKind::BuildMenus: return gamedata::NumberOfBM;
    }
    return 0;
}

// The index is not checked here; selectedPair has already limited k to 1..pairCount(kind).
gamedata::ConflictPair pairAt(ConflictKind kind, int k)
{
    switch (kind) {
    case ConflictKind::Units: return gamedata::UnitConflicts[k];
    case ConflictKind::Weapons: return gamedata::WeaponConflicts[k];
    case ConflictKind::BuildMenus: return gamedata::BuildMenuConflicts[k];
    }
    return {};
}

} // namespace

std::optional<int> selectedPair(ConflictKind kind, const QListWidget* list)
{
    const QListWidgetItem* line = list ? list->currentItem() : nullptr;
    // A line reading conflicts::noConflictsLine() is the list's sentinel and names no pair.
    if (!line || list->currentRow() < 0 || line->text() == conflicts::noConflictsLine())
        return std::nullopt;
    bool ok = false;
    // The pair number is stored in the item's Qt::UserRole data. A missing or non-numeric value
    // leaves ok false, so the line is refused.
    const int k = line->data(Qt::UserRole).toInt(&ok);
    if (!ok || k < 1 || k > pairCount(kind))
        return std::nullopt;
    const gamedata::ConflictPair pair = pairAt(kind, k);
    const int records = recordCount(kind);
    // For example, a pair naming record 0, or a record past the current table size, is refused
    // even when k itself is in range.
    if (pair.A < 1 || pair.A > records || pair.B < 1 || pair.B > records)
        return std::nullopt;
    // A line left from an earlier check would name records that now hold other data.
    if (line->text() != conflicts::ConflictListLine(kind, pair))
        return std::nullopt;
    return k;
}

QString roundedUnitNumber(float number)
{
    if (const std::optional<std::int32_t> whole = platform::toInt32(number))
        return QString::number(*whole);
    return QString::fromStdString(conflicts::UnitNumberText(number));
}

QString menuPageText(const QString& menu)
{
    if (const std::optional<std::uint8_t> page = platform::toByte(platform::numericPrefix(menu)))
        return QString::number(*page);
    return menu;
}

} // namespace conflictlists

namespace {

using conflictlists::selectedPair;

const QString NotExisting = QStringLiteral("This unit does not exist!");
const QString OrphanHint = QStringLiteral("Use the orphan checker to remove this orphan build menu.");

// The button sound plays only while the main window is on screen.
void soundWhileVisible(const MainForm* form)
{
    if (form->isVisible())
        windows::PlaySound(QStringLiteral("button.wav"));
}

// The unit built by a build-menu entry, found by the base name of the unit files.
struct BuiltUnit {
    QString name = NotExisting;
    QString description = OrphanHint;
    float number = 0.0f;
};

// Walks every unit: the built unit of the entry and, when wanted, its builder (Side and
// Name, record number). A later match replaces an earlier one.
BuiltUnit lookUp(const gamedata::BuildMenuRecord& entry, QString* builderText, int* builder)
{
    // Names are compared after lower1252, so a difference in letter case does not stop a match.
    const QString built = platform::lower1252(entry.UnitName);
    const QString menu = platform::lower1252(entry.UnitMenu);
    bool found = false;
    BuiltUnit unit;
    for (int i = 1; i <= gamedata::NumberOfUnits; ++i) {
        const gamedata::UnitRecord& u = gamedata::Units[i];
        // The base name is the file name up to its first dot; for example, "ARMCOM.FBI" gives
        // "armcom".
        const QString base = platform::lower1252(u.FileName.section(QLatin1Char('.'), 0, 0));
        if (base == built) {
            found = true;
            unit.name = u.Name;
            unit.description = u.Description;
            unit.number = u.UnitNumber;
        }
        // The builder is the unit whose base name equals the entry's UnitMenu. It is reported as
        // Side, a space and Name, together with its record number.
        if (builder && base == menu) {
            *builderText = u.Side + QLatin1Char(' ') + u.Name;
            *builder = i;
        }
    }
    // A match whose unit number is zero is shown as non-existent, just like no match at all; the
    // number reported then stays 0.
    if (!found || unit.number == 0.0f) {
        unit.name = NotExisting;
        unit.description = OrphanHint;
    }
    return unit;
}

// Shows a conflict dialog modally. While the automatic fixer runs, the dialog's automatic
// routine runs at once instead, its fix an edit of the fixer's run: it must not wait for the
// window to come up.
template <typename Dialog> void showConflictDialog(Dialog* dialog)
{
    // While AutoFixing is 1, the dialog is never shown. Its automatic routine runs at once against
    // the fixer's current run.
    if (gamedata::AutoFixing == 1)
        dialog->AutoFixOnActivate(fixing::AutoFixer::fixRun());
    else
        dialog->showModally();
}

} // namespace

// ---- the three lists ------------------------------------------------------------------------

void MainForm::List1_Click()
{
    if (!chain::mayStart())
        return;
    setStatus(QStringLiteral("This area lists unit conflicts if any were found. Click on an item for more info."));
    const std::optional<int> k = selectedPair(ConflictKind::Units, m_List1);
    if (!k)
        return;
    // Record B is shown on the left and record A on the right, the same order the log line uses.
    const gamedata::ConflictPair pair = gamedata::UnitConflicts[*k];
    windows::DebugLog(QStringLiteral("unit conflict %1: %2 & %3").arg(*k).arg(pair.B).arg(pair.A));
    const gamedata::UnitRecord& first = gamedata::Units[pair.B];
    const gamedata::UnitRecord& second = gamedata::Units[pair.A];

    fixing::ConflictUnitDialog* dialog = fixing::ConflictUnitDialog::instance();
    dialog->Label9()->setText(QString::number(pair.B));
    dialog->Label10()->setText(QString::number(pair.A));
    // Names pass through escapeAccessKeys before they become group-box titles, where an ampersand
    // would otherwise mark an access key.
    dialog->Frame1()->setTitle(windows::escapeAccessKeys(first.Name));
    dialog->Frame2()->setTitle(windows::escapeAccessKeys(second.Name));
    dialog->Label1()->setText(first.Description);
    dialog->Label4()->setText(second.Description);
    dialog->Label2()->setText(first.Side);
    dialog->Label5()->setText(second.Side);
    dialog->Label3()->setText(conflictlists::roundedUnitNumber(first.UnitNumber));
    dialog->Label6()->setText(conflictlists::roundedUnitNumber(second.UnitNumber));
    dialog->Label7()->setText(first.SourceUFO);
    dialog->Label8()->setText(second.SourceUFO);
    dialog->Label11()->setText(first.FileName);
    dialog->Label12()->setText(second.FileName);
    showConflictDialog(dialog);
}

void MainForm::List2_Click()
{
    if (!chain::mayStart())
        return;
    setStatus(QStringLiteral("This area lists weapon conflicts if any were found. Click on an item for more info."));
    const std::optional<int> k = selectedPair(ConflictKind::Weapons, m_List2);
    if (!k)
        return;
    const gamedata::ConflictPair pair = gamedata::WeaponConflicts[*k];
    windows::DebugLog(QStringLiteral("weapon conflict %1: %2 & %3").arg(*k).arg(pair.B).arg(pair.A));
    const gamedata::WeaponRecord& first = gamedata::Weapons[pair.B];
    const gamedata::WeaponRecord& second = gamedata::Weapons[pair.A];

    fixing::ConflictWeaponDialog* dialog = fixing::ConflictWeaponDialog::instance();
    dialog->Frame1()->setTitle(windows::escapeAccessKeys(first.Section));
    dialog->Frame2()->setTitle(windows::escapeAccessKeys(second.Section));
    dialog->Label1()->setText(first.SourceUFO);
    dialog->Label2()->setText(second.SourceUFO);
    dialog->Label3()->setText(first.Name);
    dialog->Label4()->setText(second.Name);
    dialog->Label5()->setText(QString::number(first.ID));
    dialog->Label6()->setText(QString::number(second.ID));
    dialog->Label7()->setText(first.FileName);
    dialog->Label8()->setText(second.FileName);
    showConflictDialog(dialog);
}

void MainForm::List3_Click()
{
    if (!chain::mayStart())
        return;
    setStatus(
        QStringLiteral("This area lists build menu conflicts if any were found. Click on an item for more info."));
    // A first line of "[Data not checked yet]" means the list was never filled by a check. The
    // click stops with an error box before any pair is looked up.
    if (m_List3->count() > 0 && m_List3->item(0)->text() == QLatin1String("[Data not checked yet]")) {
        windows::showCritical(this, QStringLiteral("Serious internal error! Aborting command."),
                              QStringLiteral("Whoops"));
        return;
    }
    const std::optional<int> k = selectedPair(ConflictKind::BuildMenus, m_List3);
    if (!k)
        return;
    const gamedata::ConflictPair pair = gamedata::BuildMenuConflicts[*k];
    windows::DebugLog(QStringLiteral("build menu conflict %1: %2 & %3").arg(*k).arg(pair.B).arg(pair.A));
    const gamedata::BuildMenuRecord& e = gamedata::BuildMenus[pair.B];
    const gamedata::BuildMenuRecord& f = gamedata::BuildMenus[pair.A];

    QString builderText;
    int builder = 0;
    // Only the first entry's lookup asks for its builder. If no unit matches the entry's menu,
    // builder stays 0 and the builder number field is left blank.
    const BuiltUnit first = lookUp(e, &builderText, &builder);
    const BuiltUnit second = lookUp(f, nullptr, nullptr);

    fixing::ConflictBuildDialog* dialog = fixing::ConflictBuildDialog::instance();
    // Unlike the other two dialogs, this one also shows the pair number itself.
    dialog->Label13()->setText(QString::number(*k));
    dialog->Frame3()->setTitle(windows::escapeAccessKeys(e.UnitName));
    dialog->Label1()->setText(builderText);
    dialog->Label2()->setText(conflictlists::menuPageText(e.Menu));
    dialog->Label3()->setText(QString::number(e.Button));
    dialog->Label4()->setText(first.name);
    dialog->Label5()->setText(first.description);
    dialog->Label6()->setText(platform::generalForm(first.number));
    dialog->Label10()->setText(e.SourceUFO);
    dialog->Frame11()->setTitle(windows::escapeAccessKeys(f.UnitName));
    dialog->Label7()->setText(second.name);
    dialog->Label8()->setText(second.description);
    dialog->Label9()->setText(platform::generalForm(second.number));
    dialog->Label11()->setText(f.SourceUFO);
    dialog->Label12()->setText(builder > 0 ? QString::number(builder) : QString());
    showConflictDialog(dialog);
}

// ---- the aids around the lists ------------------------------------------------------------------

void MainForm::noticelabel_Click()
{
    if (!chain::mayStart())
        return;
    soundWhileVisible(this);
    windows::GenericForm::showText(QStringLiteral(
        "NOTE: Some weapon conflicts were found where one of the weapons conflicting was an orphaned weapon (no "
        "units used it). Therefore this conflict will not affect gameplay at all. If you wish to display all the "
        "conflicts, press Close and choose yes to the dialog box."));

    if (!windows::askYesNo(this, QStringLiteral("Show ALL weapon conflicts?"), QStringLiteral("Show All")))
        return;

    // The flag is set and every weapon's Conflict mark is cleared before the weapon scan runs
    // again, so the rescan starts from unmarked weapons. The notice is hidden afterwards.
    gamedata::ShowAllWeaponConflicts = true;
    // The busy cursor covers only the clearing and the rescan.
    windows::BusyCursorOn();
    for (int w = 1; w <= gamedata::NumberOfWeapons; ++w)
        gamedata::Weapons[w].Conflict = 0;
    conflicts::ScanWeaponConflicts(false);
    windows::BusyCursorOff();
    m_noticelabel->hide();
}

void MainForm::tdf_Click()
{
    if (!chain::mayStart())
        return;
    soundWhileVisible(this);
    const QString crlf = QStringLiteral("\r\n");
    const QString tab = QStringLiteral("\t");
    QString text =
        QStringLiteral(
            "TDF Conflicts were detected. This means that although two weapons have unique IDs, the names by which the "
            "game refers to them are identical. This means that there are two different weapons with the same name, so "
            "TA doesn't know which one to choose. And because they have the same name, Varnholt is unable to determine "
            "which one is the correct entry. The following is a list of the weapons with TDF conflicts for your "
            "editing "
            "pleasure.") +
        crlf + crlf;
    // Clash entries are numbered from 1 to TdfNameClashCount(), and each one holds a weapon record
    // number.
    const int entries = gamedata::TdfNameClashCount();
    for (int j = 1; j <= entries; ++j) {
        const int w = gamedata::TdfNameClashes[j];
        if (w < 1 || w > gamedata::NumberOfWeapons)
            continue; // not a weapon of the current tables
        const gamedata::WeaponRecord& weapon = gamedata::Weapons[w];
        // Each weapon becomes a block of CRLF-ended lines, with tabs lining up the values after
        // their labels and a blank line between weapons.
        text += QStringLiteral("Name: ") + tab + tab + weapon.Name + crlf;
        text += QStringLiteral("ID: ") + tab + tab + QString::number(weapon.ID) + crlf;
        text += QStringLiteral("Filename: ") + tab + weapon.SourceUFO + crlf;
        text += QStringLiteral(".TDF Name: ") + tab + weapon.FileName + crlf;
        text += QStringLiteral("Game name: ") + tab + weapon.Section + crlf;
        text += crlf;
    }
    windows::GenericForm::showText(text);
}

// Focus is handed straight on to m_dummy, so this button never keeps it.
void MainForm::Command9_GotFocus() { m_dummy->setFocus(); }

void MainForm::Command9_MouseUp()
{
    if (!chain::mayStart())
        return;
    // This note plays its sound even when the window is hidden, unlike the handlers that use
    // soundWhileVisible.
    windows::PlaySound(QStringLiteral("button.wav"));
    windows::GenericForm::showText(QStringLiteral(
        "Although technically when two units are using the same unit number it is a conflict, it is appearing that "
        "TA doesn't seem to mind if unit numbers conflict. So it is not essential to fix all the unit ID conflicts, "
        "although fixing it won't cause any damage. Many unit packs have unit number conflicts, so don't go emailing "
        "their authors complaining of conflicts. For tidiness sake, you can fix them if you want."));
}

// ---- the archive list and the status line ------------------------------------------------------------

void MainForm::File1_Click()
{
    if (!chain::mayStart())
        return;
    setStatus(QStringLiteral(
        "This is a listing of all the HAPI data archives that are installed. Double click one to view it."));
}

void MainForm::File1_DblClick()
{
    if (!chain::mayStart())
        return;
    const int row = m_File1->currentRow();
    if (row < 0)
        return;
    const QString name = m_File1->fileName(row);
    // The archive name must pass isSafeName and then resolve inside TADir. If either fails, the
    // name is only logged and nothing is opened.
    const std::optional<QString> path =
        platform::isSafeName(name) ? platform::resolveInside(gamedata::TADir, name) : std::nullopt;
    if (!path) {
        windows::DebugLog(QStringLiteral("archive name refused: ") + name);
        return;
    }
    archive::ViewArchiveExternally(*path);
}

// Every change to the status line is copied to the splash window, so both show the same text.
void MainForm::status_Change() { Splash::copyStatus(m_status->text()); }

} // namespace mainwindow
