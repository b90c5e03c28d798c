/*
 * Drives the window that picks a new build-menu position for a conflicting entry. The grid holds
 * one cell per menu row and button. ReloadInfo clears rows 2 to 8 and marks every position held by
 * an entry of the moving entry's builder. ShowMenuPage and UpdatePics draw the row the scroll bar
 * selects. A left press on a free square (through SquarePress) or the automatic search marks one
 * cell Chosen, and ApplyNewPosition hands that cell to fixing::SetMenuPosition and reloads the
 * game data when it succeeds. Cancel, Escape and closing the window all end in unload().
 */
#include "fixing/SelectNewMenu.h"

#include "archive/WorkCopyReport.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/DialogParts.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <optional>

namespace fixing {

using namespace windows;

namespace {

// Runs the chooser's handler when a mouse button goes down on a square.
class SquarePress : public QObject {
public:
    // The filter is parented to the square, so it goes when the square does; the window is held
    // through a QPointer, so a press after the window is destroyed does nothing.
    SquarePress(QLabel* square, SelectNewMenu* window, int index)
        : QObject(square)
        , m_window(window)
        , m_index(index)
    {
        square->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every press is consumed, whichever mouse button it was; ChooseButton itself ignores
        // every button but the left one.
        if (event->type() == QEvent::MouseButtonPress && m_window) {
            m_window->ChooseButton(m_index, static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<SelectNewMenu> m_window;
    int m_index;
};

// The record number a hidden label holds, when it names a record of the current table.
std::optional<int> entryOf(const QLabel* label)
{
    // The label is filled by the conflict window; a number outside 1 to NumberOfBM, or one naming
    // no loaded record, gives nothing.
    const int entry = fixing::wholeNumber(label->text());
    if (entry < 1 || entry > gamedata::NumberOfBM || !gamedata::BuildMenus.has(entry))
        return std::nullopt;
    return entry;
}

} // namespace

SelectNewMenu::SelectNewMenu()
{
    setObjectName(QStringLiteral("SelectNewMenu"));
    setWindowTitle(QStringLiteral("Select the new menu location"));
    using K = ControlKind;
    buildControls(
        this, {
                  {"Label1", K::Label, nullptr,
                   QStringLiteral(
                       "Please select the new menu position of the conflicting build menu. Red squares are already "
                       "occupied slots. Press 'Automatic selection' if you don't care what menu position is "
                       "assigned. The program will then choose the next available menu spot for the conflicting "
                       "menu."),
                   120, 120, 5655, 1095},
                  {"Label2", K::Label, nullptr, QStringLiteral("&Menu 2"), 120, 1335, 1095, 255},
                  {"Label3", K::Label, nullptr, QStringLiteral("Remember: Menus range from 2-8"), 120, 1695, 3375, 255},
                  {"Picture1_0", K::Label, nullptr, {}, 360, 2100, 855, 855},
                  {"Picture1_1", K::Label, nullptr, {}, 1335, 2100, 855, 855},
                  {"Picture1_2", K::Label, nullptr, {}, 360, 3075, 855, 855},
                  {"Picture1_3", K::Label, nullptr, {}, 1335, 3075, 855, 855},
                  {"Picture1_4", K::Label, nullptr, {}, 360, 4050, 855, 855},
                  {"Picture1_5", K::Label, nullptr, {}, 1335, 4050, 855, 855},
                  {"Command1", K::Button, nullptr, QStringLiteral("&Automatic selection"), 2760, 2100, 3015, 375},
                  {"Command2", K::Button, nullptr, QStringLiteral("&Proceed"), 2760, 2595, 3015, 375},
                  {"Command3", K::Button, nullptr, QStringLiteral("Cancel"), 2760, 3090, 3015, 375},
                  {"Image1", K::Label, nullptr, {}, 2760, 4050, 855, 855},
                  {"Label4", K::Label, nullptr, QStringLiteral("UnitID"), 3735, 4050, 1000, 255},
                  {"Label5", K::Label, nullptr, QStringLiteral("BuildID"), 3735, 4410, 1000, 255},
              });
    Label1()->setWordWrap(true);
    // These labels carry data handed in by the conflict window and are never shown; Image1 starts
    // as a grey box until that window puts the moving unit's picture in it.
    for (QLabel* hidden : {Image1(), Label4(), Label5()})
        hidden->hide();
    windows::makePicture(Image1(), windows::stockPicture(Stock::GreyBox));
    for (int i = 0; i < Buttons; ++i) {
        windows::makePicture(Picture1(i), windows::stockPicture(Stock::EmptyButton));
        // One filter per square; i is the column that a press on that square chooses.
        new SquarePress(Picture1(i), this, i);
    }

    auto* scroll = new QScrollBar(Qt::Horizontal, this);
    scroll->setObjectName(QStringLiteral("HScroll1"));
    scroll->setGeometry(twips(1335), twips(1335), twips(4440), twips(255));
    // Only menus 2 to 8 can be reached. setValue runs before the connection below, so building the
    // window draws no page yet.
    scroll->setRange(2, 8);
    scroll->setPageStep(1);
    scroll->setValue(2);
    // The scroll bar is the buddy, so the label's mnemonic moves the focus to it.
    Label2()->setBuddy(scroll);
    // The thumb dragged runs the same as a change.
    connect(scroll, &QScrollBar::valueChanged, this, [this] { ShowMenuPage(); });

    // Enter presses the default button whichever button has the focus: after the
    // preselection that is Proceed.
    for (QPushButton* button : {Command1(), Command2(), Command3()})
        button->setAutoDefault(false);
    // Automatic selection is the first default button; AutoSelectButton passes the default to
    // Proceed once it has chosen a square.
    Command1()->setDefault(true);
    connect(Command1(), &QPushButton::clicked, this, [this] { AutoSelectButton(); });
    connect(Command2(), &QPushButton::clicked, this, [this] { ApplyNewPosition(); });
    connect(Command3(), &QPushButton::clicked, this, [this] { CancelNewPosition(); });

    setFixedSize(twips(5925), twips(5040));
}

QLabel* SelectNewMenu::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* SelectNewMenu::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* SelectNewMenu::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* SelectNewMenu::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* SelectNewMenu::Label5() const { return control<QLabel>(this, "Label5"); }
QLabel* SelectNewMenu::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* SelectNewMenu::Picture1(int index) const
{
    // The name is built from the index, so an index outside 0 to 5 finds no child and returns
    // null; callers keep the index below Buttons.
    return findChild<QLabel*>(QStringLiteral("Picture1_") + QString::number(index));
}
QScrollBar* SelectNewMenu::HScroll1() const { return control<QScrollBar>(this, "HScroll1"); }
QPushButton* SelectNewMenu::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* SelectNewMenu::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* SelectNewMenu::Command3() const { return control<QPushButton>(this, "Command3"); }

void SelectNewMenu::showModally()
{
    // The callback can run after the window is gone; the guard then skips ActivateNewMenu.
    QPointer<SelectNewMenu> self(this);
    platform::modal().showModal(this, [self] {
        if (self)
            self->ActivateNewMenu();
    });
}

void SelectNewMenu::ReloadInfo()
{
    DebugLog(QStringLiteral("reloadinfo()"));
    // Rows 0 and 1 are neither cleared nor scanned. Clearing also drops any Chosen cell, which
    // ChooseButton relies on.
    for (int m = 2; m < Menus; ++m)
        for (int b = 0; b < Buttons; ++b)
            at(m, b).State = Free;
    DebugLog(QStringLiteral("reset ok"));

    // The builder whose menu the entry is on: the entry's own UnitMenu, which the check
    // compares; without a current entry, the builder unit's name.
    QString builder;
    // With no valid entry and no valid unit, builder stays empty, and only records with an empty
    // UnitMenu are marked.
    if (const std::optional<int> entry = entryOf(Label5())) {
        builder = gamedata::BuildMenus[*entry].UnitMenu;
    } else {
        const int unit = fixing::wholeNumber(Label4()->text());
        if (unit >= 1 && unit <= gamedata::NumberOfUnits && gamedata::Units.has(unit))
            builder = gamedata::Units[unit].UnitName;
    }
    DebugLog(QStringLiteral("newid = ") + Label4()->text());
    DebugLog(QStringLiteral("this bit ok"));
    // The scan stops at the first record number with no loaded record. The moving entry is on its
    // own builder's list, so its present position is marked Taken too and cannot be chosen again.
    for (int j = 1; j <= gamedata::NumberOfBM && gamedata::BuildMenus.has(j); ++j) {
        const gamedata::BuildMenuRecord& e = gamedata::BuildMenus[j];
        if (!platform::equalsNoCase(e.UnitMenu, builder))
            continue;
        // Positions off the grid mark nothing.
        const std::optional<std::int32_t> menu = platform::toInt32(platform::numericPrefix(e.Menu));
        if (!menu || *menu < 0 || *menu >= Menus || e.Button >= Buttons)
            continue;
        // This default is kept when no loaded unit has the entry's UnitName. The cell is still
        // marked Taken, and UpdatePics asks buildPictureOf for that index.
        int unit = gamedata::NumberOfUnits + 1;
        for (int u = 1; u <= gamedata::NumberOfUnits && gamedata::Units.has(u); ++u) {
            if (platform::equalsNoCase(gamedata::Units[u].UnitName, e.UnitName)) {
                unit = u;
                break;
            }
        }
        Cell& c = at(*menu, e.Button);
        c.State = Taken;
        c.UnitIndex = unit;
    }
    DebugLog(QStringLiteral("placebo loop finished"));
    ShowMenuPage();
    DebugLog(QStringLiteral("called hscroll"));
    UpdatePics();
    DebugLog(QStringLiteral("updated picz"));
}

void SelectNewMenu::UpdatePics()
{
    for (int b = 0; b < Buttons; ++b)
        Picture1(b)->setPixmap(windows::stockPicture(Stock::EmptyButton));
    for (int b = 0; b < Buttons; ++b) {
        const Cell& c = cell(m_currentMenu, b);
        // A Taken square gets the grey box first and the built unit's picture loaded over it. A
        // Chosen square shows the moving unit's picture from Image1, and a Free one stays empty.
        if (c.State == Taken) {
            Picture1(b)->setPixmap(windows::stockPicture(Stock::GreyBox));
            windows::loadPicture(Picture1(b), fixing::buildPictureOf(c.UnitIndex));
        } else if (c.State == Chosen) {
            Picture1(b)->setPixmap(Image1()->pixmap());
        }
        DebugLog(QString::number(b + 1) + QStringLiteral("ok"));
    }
}

void SelectNewMenu::ShowMenuPage()
{
    // Runs both from the scroll bar's valueChanged and directly from ReloadInfo, so the page drawn
    // is the one the scroll bar shows.
    m_currentMenu = HScroll1()->value();
    Label2()->setText(QStringLiteral("Menu ") + QString::number(m_currentMenu));
    // No sound while the window is hidden, as when ReloadInfo runs before the window is shown.
    if (isVisible())
        PlaySound(QStringLiteral("scroll.wav"));
    UpdatePics();
}

void SelectNewMenu::ChooseButton(int index, Qt::MouseButton button)
{
    // A Taken square cannot be chosen; a Chosen one can, which only redraws it.
    if (button != Qt::LeftButton || index < 0 || index >= Buttons || cell(m_currentMenu, index).State == Taken)
        return;
    // Reloading first clears any earlier choice and redraws the page, so at most one cell is
    // Chosen; a mark made before the reload would be wiped out.
    ReloadInfo();
    Picture1(index)->setPixmap(Image1()->pixmap());
    at(m_currentMenu, index).State = Chosen;
}

void SelectNewMenu::AutoSelectButton()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    BusyCursorOn();
    DebugLog(QStringLiteral("array finding vals"));
    for (int m = 2; m < Menus; ++m) {
        for (int b = 0; b < Buttons; ++b) {
            // The first non-Taken cell in row order from menu 2, button 0 wins. With menu 2 full
            // and only button 0 of menu 3 taken, menu 3 button 1 is picked.
            if (cell(m, b).State == Taken)
                continue;
            // The page is switched first, so the Chosen square is on the row shown.
            HScroll1()->setValue(m);
            ChooseButton(b, Qt::LeftButton);
            BusyCursorOff();
            // From here Enter proceeds with the preselected square.
            Command2()->setDefault(true);
            return;
        }
    }
    // In automatic fixing no box is shown; the window is unloaded, and ActivateNewMenu checks for
    // that before applying.
    if (gamedata::AutoFixing == 1) {
        BusyCursorOff();
        unload();
        return;
    }
    windows::showWarning(this, QStringLiteral("Unable to auto select!"), QStringLiteral("Error"));
    BusyCursorOff();
}

void SelectNewMenu::ApplyNewPosition()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    int newMenu = -1, newButton = -1;
    // ChooseButton leaves at most one Chosen cell; the first one found in row order is used.
    for (int m = 2; m < Menus && newMenu < 0; ++m) {
        for (int b = 0; b < Buttons; ++b) {
            if (cell(m, b).State == Chosen) {
                newMenu = m;
                newButton = b;
                break;
            }
        }
    }
    if (newMenu < 0) {
        // In automatic fixing a missing choice returns silently.
        if (gamedata::AutoFixing != 1)
            windows::showWarning(this,
                                 QStringLiteral("Please choose a new menu location by clicking on a free (grey) square "
                                                "in the diagram."),
                                 QStringLiteral("Error"));
        return;
    }

    // Nothing else may start until the reload has ended.
    const LongCommandGuard guard;
    BusyCursorOn();
    // Both windows are hidden before the edit so the progress window stands alone; this method
    // does not show them again.
    hide();
    if (ConflictBuildDialog::isLoaded())
        ConflictBuildDialog::instance()->hide();
    DebugLog(QStringLiteral("progressing..."));
    ProgressOMeter::instance()->show();
    UpdateProgressMeter(60, 0, 0);
    // The raw number goes to the edit even when it names no loaded record; entryOf only decides
    // whether there is an old record to report.
    const int entry = fixing::wholeNumber(Label5()->text());
    const std::optional<int> current = entryOf(Label5());
    // A copy is taken before the edit and reload change BuildMenus, to give the old position in
    // the fix box; with no current entry it is an empty record.
    const gamedata::BuildMenuRecord before = current ? gamedata::BuildMenus[*current] : gamedata::BuildMenuRecord{};
    UpdateProgressMeter(100, 0, 0);
    DebugLog(QStringLiteral("about to make tempdir"));
    // A change of the work folder by something else, met by the edit or by the reload after it,
    // is told once, at the end.
    const archive::WorkCopyReport report({});
    const archive::ArchiveEditResult result = fixing::SetMenuPosition(entry, newMenu, newButton);
    ProgressOMeter::instance()->hide();
    BusyCursorOff();
    // A refusal or a failed edit has told the user in its box; nothing changed.
    if (!result.done)
        return;
    DebugLog(QStringLiteral("fixbox if u wanitt it"));
    PlaySound(QStringLiteral("success.wav"));
    // The box sets the old Menu text and Button against the new row and column, such as "Menu=3,
    // Button=1" against "Menu=5, Button=0". It is skipped in automatic fixing and when the
    // preference is off.
    if (gamedata::AutoFixing != 1 && Preferences::instance()->newidyes()->isChecked())
        ShowFixedBox(before.UnitMenu,
                     QStringLiteral("Menu=") + before.Menu + QStringLiteral(", Button=") +
                         QString::number(before.Button),
                     QStringLiteral("Menu=") + QString::number(newMenu) + QStringLiteral(", Button=") +
                         QString::number(newButton));
    DebugLog(QStringLiteral("reset"));
    // The reload runs before report.tell, so a work-folder change it meets is part of the single
    // report.
    EraseAndReload();
    report.tell(nullptr);
}

void SelectNewMenu::CancelNewPosition()
{
    // Whether or not a cell was chosen, nothing is moved; the window is only unloaded.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unload();
}

void SelectNewMenu::ActivateNewMenu()
{
    AutoSelectButton();
    // The automatic selection may have found nothing and unloaded the window.
    if (gamedata::AutoFixing == 1 && isLoaded())
        ApplyNewPosition();
}

// Escape and every other rejection go through Cancel, so they unload the window instead of running
// QDialog's plain hide.
void SelectNewMenu::reject() { CancelNewPosition(); }

void SelectNewMenu::closeEvent(QCloseEvent* event)
{
    // The close is accepted first and then handled as a Cancel.
    event->accept();
    CancelNewPosition();
}

} // namespace fixing
