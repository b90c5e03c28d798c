/*
 * A window that shows a builder's build menu as a paged grid of six buttons beside a scratch area
 * of pictures, and moves entries between them by drag and drop. On first activation it fills the
 * builder list, yielding to events with m_busy set, and then grows the window. Choosing a builder
 * sets m_shownBuilder. ReloadDatae then rebuilds MenuSlots from the BuildMenus records that name
 * that builder, and UpdateICONSdamit paints the page named in Text1. The arrows change Text1, and
 * PageChanged repaints and sets CurrentPage. Presses on buttons and slots start drags or open
 * popups, and drops reach DropOnButton or DropOnSlot with the numbers captured in each connection.
 * Every handler returns early while m_busy is set.
 */
#include "buildmenus/MoveMenu.h"

#include "buildmenus/ListOfUnits.h"
#include "buildmenus/Lookups.h"
#include "buildmenus/MenuImage.h"
#include "buildmenus/PagePictures.h"
#include "fixing/DialogParts.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"
#include "windows/Settings.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>

namespace buildmenus {

using namespace windows;
using buildmenus::MenuImage;

namespace {

// Sizes are in twips. Scratch slots sit four to a row from (6030,1620), 975 apart, each 960
// square. For example, slot 6 has column (6-1)%4=1 and row (6-1)/4=1, which puts it at
// (7005,2595).
constexpr int SlotLeft = 6030, SlotTop = 1620, SlotStep = 975, Picture = 960;
// The window stays LoadHeight tall until Form_Activate grows it to FullHeight.
constexpr int LoadHeight = 1560, FullHeight = 8592, Width = 10035;

// A 64 by 64 dark square with a dotted frame, kept in Backing and copied into every empty scratch
// slot.
QPixmap emptySlotPicture()
{
    QPixmap p(64, 64);
    p.fill(QColor(40, 40, 40));
    QPainter painter(&p);
    painter.setPen(QPen(QColor(110, 110, 110), 1, Qt::DotLine));
    painter.drawRect(2, 2, 59, 59);
    return p;
}

QPixmap bannerPicture()
{
    QPixmap p(129, 60);
    QPainter painter(&p);
    QLinearGradient fill(0, 0, 129, 60);
    fill.setColorAt(0, QColor(0, 40, 0));
    fill.setColorAt(1, QColor(0, 120, 0));
    painter.fillRect(p.rect(), fill);
    painter.setPen(QColor(200, 255, 200));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("Menu\nModifier"));
    return p;
}

} // namespace

MoveMenu::MoveMenu()
{
    setObjectName(QStringLiteral("MoveMenu"));
    setWindowTitle(QStringLiteral("Build Menu Modifier"));
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Label1", K::Label, nullptr, QStringLiteral("Build Menu Modifier"), 120, 60, 6000, 405},
            {"Label3", K::Label, nullptr, QStringLiteral("B  E  T  A"), 6240, 60, 3675, 405},
            {"Label2", K::Label, nullptr,
             QStringLiteral("Re arrange the build menu locations of 3rd party units with ease!"), 120, 465, 9795, 255},
            {"Label4", K::Label, nullptr,
             QStringLiteral(
                 "NOTE: ANY changes are INSTANTLY applied. Please be patient after moving each menu, it takes "
                 "time."),
             120, 765, 9795, 435},
            {"ccrpProgressBar1", K::Bar, nullptr, {}, 120, 1230, 9795, 240},
            {"Frame4", K::Frame, nullptr, QStringLiteral("Choose Builder Unit"), 120, 1560, 3255, 4935},
            {"List1", K::List, "Frame4", {}, 120, 255, 3015, 4560},
            {"Frame3", K::Frame, nullptr, QStringLiteral("Current Builder"), 120, 6555, 3255, 1215},
            {"Label9", K::Label, "Frame3", {}, 120, 300, 1935, 255},
            {"Image2", K::Label, "Frame3", {}, 2175, 180, 960, 960},
            {"Frame2", K::Frame, nullptr, QStringLiteral("Current build menu"), 3495, 1560, 2415, 4935},
            {"BackButton", K::Label, "Frame2", {}, 240, 3420, 480, 360},
            {"Text1", K::Text, "Frame2", QStringLiteral("2"), 840, 3420, 735, 360},
            {"ForwardButton", K::Label, "Frame2", {}, 1695, 3420, 480, 360},
            {"Image10", K::Label, "Frame2", {}, 240, 3960, 1935, 900},
            {"Frame1", K::Frame, nullptr, QStringLiteral("Status"), 3495, 6555, 2415, 1215},
            {"status", K::Label, "Frame1", QStringLiteral("Ready."), 120, 270, 2175, 855},
            {"Backing", K::Label, nullptr, {}, 0, 0, Picture, Picture},
            {"Image9", K::Label, nullptr, {}, 0, 0, Picture, Picture},
        });
    QFont heading = Label1()->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    Label1()->setFont(heading);
    Label3()->setFont(heading);
    Label3()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Label3 stays hidden until InitializeList has finished.
    Label3()->hide();
    Label4()->setWordWrap(true);
    QFont bold = Label9()->font();
    bold.setBold(true);
    Label9()->setFont(bold);
    status()->setWordWrap(true);
    status()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Green(QStringLiteral("Ready."));

    // Backing and Image9 are never shown. They only hold the empty-slot and empty-button pictures
    // that other code copies from.
    windows::makePicture(Backing(), emptySlotPicture());
    windows::makePicture(Image9(), windows::stockPicture(windows::Stock::EmptyButton));
    Backing()->hide();
    Image9()->hide();
    windows::makePicture(Image2(), windows::stockPicture(windows::Stock::GreyBox));
    windows::makePicture(Image10(), bannerPicture());
    Image10()->hide();
    // The list, the grid and the banner appear only after the first activation has built the list.
    Frame4()->hide();
    Frame2()->hide();

    for (int b = 0; b < 6; ++b) {
        auto* button = new MenuImage(QStringLiteral("Image3"), b, Frame2());
        // The buttons form two columns by three rows, 1020 twips apart. For example, button 3 is
        // in column 3%2=1 and row 3/2=1, at (1260,1320) inside Frame2.
        button->setGeometry(twips(240 + (b % 2) * 1020), twips(300 + (b / 2) * 1020), twips(Picture), twips(Picture));
        // The same bitmap as Image9, but a picture of its own until the first redraw.
        button->setPixmap(Image9()->pixmap().copy());
        // Each connection captures its button number, so one handler serves all six pictures.
        connect(button, &MenuImage::pressed, this, [this, b](Qt::MouseButton m) { ButtonPress(b, m); });
        connect(button, &MenuImage::contextKey, this,
                [this, b, button] { openButtonMenu(b, button->mapToGlobal(button->rect().center())); });
        connect(button, &MenuImage::dropped, this, [this, b](MenuImage* source) { DropOnButton(b, source); });
    }
    // Scratch slots are numbered from 1, matching the indexing of ScratchUnits and the bounds
    // checks on PopupSlot.
    for (int k = 1; k <= ScratchSlots; ++k) {
        auto* slot = new MenuImage(QStringLiteral("Image1"), k, this);
        slot->setGeometry(twips(SlotLeft + ((k - 1) % 4) * SlotStep), twips(SlotTop + ((k - 1) / 4) * SlotStep),
                          twips(Picture), twips(Picture));
        slot->setPixmap(Backing()->pixmap());
        connect(slot, &MenuImage::pressed, this, [this, k](Qt::MouseButton m) { SlotPress(k, m); });
        connect(slot, &MenuImage::contextKey, this,
                [this, k, slot] { openLoadMenu(k, slot->mapToGlobal(slot->rect().center())); });
        connect(slot, &MenuImage::dropped, this, [this, k](MenuImage* source) { DropOnSlot(k, source); });
    }
    for (QLabel* arrow : {BackButton(), ForwardButton()}) {
        windows::makePicture(arrow, buildmenus::arrowPicture(arrow == BackButton()));
        // The arrows start disabled, and the press filter ignores disabled pictures. ReloadDatae
        // enables them once a builder is chosen.
        arrow->setEnabled(false);
    }
    buildmenus::onPicturePress(BackButton(), [this](Qt::MouseButton) { PreviousPage(); });
    buildmenus::onPicturePress(ForwardButton(), [this](Qt::MouseButton) { NextPage(); });
    // Read-only, so the page changes only through the arrows. Each change of the text runs
    // PageChanged.
    Text1()->setReadOnly(true);
    Text1()->setAlignment(Qt::AlignCenter);
    connect(Text1(), &QLineEdit::textChanged, this, &MoveMenu::PageChanged);
    onLineSelect(List1(), [this] { ChooseBuilder(); });

    // The popup of a scratch slot. openLoadMenu shows either the unit's name or "Insert unit",
    // depending on whether the slot holds a unit.
    auto* load = new QMenu(this);
    load->setObjectName(QStringLiteral("LoadMenu"));
    load->addAction(QString())->setObjectName(QStringLiteral("unitnames"));
    QAction* insert = load->addAction(QStringLiteral("&Insert unit..."));
    insert->setObjectName(QStringLiteral("insunit"));
    load->addSeparator()->setObjectName(QStringLiteral("h4x0rseparator"));
    QAction* kill = load->addAction(QStringLiteral("&Remove unit"));
    kill->setObjectName(QStringLiteral("killunit"));
    QAction* nuke = load->addAction(QStringLiteral("Remove &ALL units"));
    nuke->setObjectName(QStringLiteral("nukeall"));
    connect(insert, &QAction::triggered, this, &MoveMenu::InsertUnit);
    connect(kill, &QAction::triggered, this, &MoveMenu::KillUnit);
    connect(nuke, &QAction::triggered, this, &MoveMenu::NukeAll);
    // The popup of a grid button, whose single item only shows the entry's unit.
    auto* name = new QMenu(this);
    name->setObjectName(QStringLiteral("myname"));
    name->addAction(QString())->setObjectName(QStringLiteral("myunitname"));

    setFixedSize(twips(Width), twips(LoadHeight));
}

QLabel* MoveMenu::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* MoveMenu::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* MoveMenu::Label3() const { return control<QLabel>(this, "Label3"); }
QLabel* MoveMenu::Label4() const { return control<QLabel>(this, "Label4"); }
QLabel* MoveMenu::Label9() const { return control<QLabel>(this, "Label9"); }
QLabel* MoveMenu::Image2() const { return control<QLabel>(this, "Image2"); }
QLabel* MoveMenu::Image10() const { return control<QLabel>(this, "Image10"); }
QLabel* MoveMenu::status() const { return control<QLabel>(this, "status"); }
QLabel* MoveMenu::Backing() const { return control<QLabel>(this, "Backing"); }
QLabel* MoveMenu::Image9() const { return control<QLabel>(this, "Image9"); }
ProgressBar* MoveMenu::ccrpProgressBar1() const { return control<ProgressBar>(this, "ccrpProgressBar1"); }
QGroupBox* MoveMenu::Frame1() const { return control<QGroupBox>(this, "Frame1"); }
QGroupBox* MoveMenu::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QGroupBox* MoveMenu::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QGroupBox* MoveMenu::Frame4() const { return control<QGroupBox>(this, "Frame4"); }
QListWidget* MoveMenu::List1() const { return control<QListWidget>(this, "List1"); }
QLineEdit* MoveMenu::Text1() const { return control<QLineEdit>(this, "Text1"); }
QLabel* MoveMenu::BackButton() const { return control<QLabel>(this, "BackButton"); }
QLabel* MoveMenu::ForwardButton() const { return control<QLabel>(this, "ForwardButton"); }
MenuImage* MoveMenu::Image3(int button) const
{
    // Found by the object name that the MenuImage constructor gave the picture.
    return findChild<MenuImage*>(QStringLiteral("Image3_") + QString::number(button));
}
MenuImage* MoveMenu::Image1(int slot) const
{
    return findChild<MenuImage*>(QStringLiteral("Image1_") + QString::number(slot));
}
QMenu* MoveMenu::LoadMenu() const { return control<QMenu>(this, "LoadMenu"); }
QMenu* MoveMenu::myname() const { return control<QMenu>(this, "myname"); }
QAction* MoveMenu::menuItem(const char* name) const { return control<QAction>(this, name); }

// ---- status line ------------------------------------------------------------------------------------

namespace {

void setStatus(QLabel* label, const QString& text, const QColor& colour)
{
    label->setText(text);
    // The colour is written as a style sheet, on a black background.
    label->setStyleSheet(QStringLiteral("color: %1; background: black;").arg(colour.name()));
}

} // namespace

void MoveMenu::Red(const QString& text) { setStatus(status(), text, QColor(255, 0, 0)); }
void MoveMenu::Green(const QString& text) { setStatus(status(), text, QColor(0, 255, 0)); }
void MoveMenu::Yellow(const QString& text) { setStatus(status(), text, QColor(255, 255, 0)); }

// ---- opening and closing ----------------------------------------------------------------------------

void MoveMenu::Form_Load()
{
    setFixedSize(twips(Width), twips(LoadHeight));
    ShowErrorBox(
        QStringLiteral("BETA VERSION"), QStringLiteral("WARNING"),
        QStringLiteral("This is a very early beta of the Menu Modifier. There is a chance it could mess up all "
                       "of your menus, but as long as you give it time to finish what it's doing, it should be "
                       "OK. No support AT ALL is given for this beta feature."));
    // Pending events such as repaints run after the box, while user input is held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MoveMenu::Form_Activate()
{
    // Only the first activation builds the list and grows the window.
    if (m_activated)
        return;
    m_activated = true;
    BusyCursorOn();
    InitializeList();
    // Shown at its load height wherever the desktop put it; grown, it must still fit.
    windows::setFixedSizeOnScreen(this, twips(Width), twips(FullHeight));
    Image10()->show();
    Frame4()->show();
    Frame2()->show();
    BusyCursorOff();
    // The mini progress window is switched off while this window is open. unloading restores the
    // stored setting.
    Preferences::instance()->noMiniProg()->setChecked(true);
}

void MoveMenu::unloading()
{
    // The reloads of the editor kept the mini progress window away; the stored choice
    // comes back.
    LoadSetting(settings::NoMiniProgressBar);
}

void MoveMenu::reject()
{
    // Escape does nothing while a long command runs; closeEvent refuses the same way.
    if (!m_busy)
        unload();
}

void MoveMenu::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    event->accept();
    unload();
}

// ---- the builder list and the grid ----------------------------------------------------------------

void MoveMenu::InitializeList()
{
    // The search yields after every record; nothing in the window is usable meanwhile.
    const LongCommandGuard guard(nullptr, this);
    // The rollback clears m_busy again however the function returns.
    const QScopedValueRollback<bool> busy(m_busy, true);
    BusyCursorOn();
    List1()->clear();
    DebugLog(QStringLiteral("finding builders....."));
    // The bar's maximum is NumberOfBM, and it moves on every third record. For example, k=9 sets 9
    // and k=10 changes nothing.
    ccrpProgressBar1()->setMaximum(gamedata::NumberOfBM);
    std::vector<windows::NumberedLine> lines = buildmenus::FindBuilderLines([this](int k) {
        if (k % 3 == 0)
            ccrpProgressBar1()->setValue(k);
        // Events are handled after each record, which is why the guard and m_busy keep the window
        // from acting meanwhile.
        QCoreApplication::processEvents();
    });
    windows::fillSorted(List1(), std::move(lines));
    // The bar is hidden for good, and Label3 takes its place once the list is ready.
    ccrpProgressBar1()->hide();
    Label3()->show();
    BusyCursorOff();
}

int MoveMenu::builder() const { return m_shownBuilder; }

void MoveMenu::showUnitIn(QLabel* image, int unit)
{
    // The grey box is set first, and set again if the load fails, so a missing picture never
    // leaves the unit it replaced or a half-loaded one.
    image->setPixmap(windows::stockPicture(windows::Stock::GreyBox));
    if (!windows::loadPicture(image, fixing::buildPictureOf(unit)))
        image->setPixmap(windows::stockPicture(windows::Stock::GreyBox));
}

void MoveMenu::ChooseBuilder()
{
    if (m_busy)
        return;
    // No selection gives 0, which leaves the shown builder unchanged.
    const int u = windows::selectedRecord(List1(), gamedata::NumberOfUnits).value_or(0);
    if (u == 0)
        return;
    // Grid, pictures and drops all take this builder, whatever the list does meanwhile.
    m_shownBuilder = u;
    showUnitIn(Image2(), u);
    ReloadDatae();
    DebugLog(QStringLiteral("updateiconsdamit call "));
    UpdateICONSdamit();
}

void MoveMenu::ReloadDatae()
{
    // Clearing MenuSlots drops every place of the previous builder before the new one's are
    // filled.
    MenuSlots = {};
    BackButton()->setEnabled(true);
    ForwardButton()->setEnabled(true);
    const int u = builder();
    // The record's UnitMenu is compared with the lower-cased name as it stands, while the label
    // shows the upper-cased form.
    const QString name = u ? platform::lower1252(gamedata::Units[u].UnitName) : QString();
    Label9()->setText(platform::upper1252(name));
    DebugLog(QStringLiteral("checking new ID spaces"));
    // Without a builder name, every slot stays empty.
    if (name.isEmpty())
        return;
    for (int k = 1; k <= gamedata::NumberOfBM; ++k) {
        const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[k];
        if (entry.UnitMenu != name)
            continue;
        // Places outside the grid (a page above 8, a button above 5) stay out of it.
        const double page = buildmenus::menuNumber(entry.Menu);
        // Only whole pages 0 to 8 with buttons up to 5 fit the grid. A page of 2.5 or 9 is
        // skipped.
        if (!(page >= 0 && page <= 8) || page != double(int(page)) || entry.Button > 5)
            continue;
        // A later record at the same page and button overwrites an earlier one.
        MenuSlots[std::size_t(page)][entry.Button] = {1, k};
    }
}

void MoveMenu::UpdateICONSdamit()
{
    buildmenus::PageControls page;
    for (int b = 0; b < 6; ++b)
        page.buttons[std::size_t(b)] = Image3(b);
    page.emptyButton = Image9()->pixmap();
    page.greyBox = windows::stockPicture(windows::Stock::GreyBox);
    page.builder = Label9()->text();
    page.page = Text1()->text();
    // The page is painted from the texts of Label9 and Text1 as they stand, not from
    // m_shownBuilder or CurrentPage.
    buildmenus::UpdateICONSdamit(page);
}

// ---- paging ---------------------------------------------------------------------------------------------

void MoveMenu::turnPage(int step)
{
    // turnMenuPage changes the text of Text1, and that change runs PageChanged.
    if (!m_busy)
        buildmenus::turnMenuPage(Text1(), step);
}

void MoveMenu::PreviousPage() { turnPage(-1); }
void MoveMenu::NextPage() { turnPage(1); }

void MoveMenu::PageChanged()
{
    // The repaint reads Text1 itself, so CurrentPage is updated after it, only for the press
    // handlers.
    UpdateICONSdamit();
    CurrentPage = buildmenus::pageNumber(Text1()->text());
}

// ---- presses and popup menus -----------------------------------------------------------------------

void MoveMenu::ButtonPress(int button, Qt::MouseButton mouse)
{
    // Only pages 2 to 8 respond, even though MenuSlots also holds pages 0 and 1.
    if (m_busy || CurrentPage < 2 || CurrentPage > 8)
        return;
    const MenuSlot& slot = MenuSlots[std::size_t(CurrentPage)][std::size_t(button)];
    if (slot.Used != 1)
        return;
    if (mouse == Qt::LeftButton) {
        Yellow(QStringLiteral("Drag the menu into the scratch area if you want to move it."));
        // startDrag blocks until the drag ends. Any drop handler runs before it returns.
        Image3(button)->startDrag();
    } else if (mouse == Qt::RightButton) {
        openButtonMenu(button, QCursor::pos());
    }
}

void MoveMenu::openButtonMenu(int button, const QPoint& at)
{
    if (m_busy || CurrentPage < 2 || CurrentPage > 8)
        return;
    const MenuSlot& slot = MenuSlots[std::size_t(CurrentPage)][std::size_t(button)];
    // The entry must still be a record, since a reload may have removed it.
    if (slot.Used != 1 || !gamedata::BuildMenus.has(slot.Entry))
        return;
    const int u = buildmenus::unitNamed(gamedata::BuildMenus[slot.Entry].UnitName);
    // Escaping keeps an "&" in the unit name from being read as a shortcut marker.
    menuItem("myunitname")->setText(windows::escapeAccessKeys(buildmenus::sideAndName(u, true)));
    myname()->popup(at);
}

void MoveMenu::SlotPress(int slot, Qt::MouseButton mouse)
{
    if (m_busy)
        return;
    if (mouse == Qt::RightButton) {
        openLoadMenu(slot, QCursor::pos());
    } else if (mouse == Qt::LeftButton && ScratchUnits[std::size_t(slot)] != 0) {
        Yellow(QStringLiteral("Drag the button to the new location."));
        Image1(slot)->startDrag();
    }
}

void MoveMenu::openLoadMenu(int slot, const QPoint& at)
{
    if (m_busy)
        return;
    // The menu actions run later with no slot argument, so they read the slot stored here.
    PopupSlot = slot;
    const int u = ScratchUnits[std::size_t(slot)];
    menuItem("insunit")->setVisible(u == 0);
    menuItem("unitnames")->setVisible(u != 0);
    if (u != 0)
        menuItem("unitnames")->setText(windows::escapeAccessKeys(buildmenus::sideAndName(u, true)));
    LoadMenu()->popup(at);
}

void MoveMenu::InsertUnit()
{
    if (m_busy || PopupSlot < 1 || PopupSlot > ScratchSlots)
        return;
    const int slot = PopupSlot;
    platform::modal().showModal(ListOfUnits::instance());
    // A chooser closed by its close box is gone, and with it the choice.
    const std::optional<int> u = ListOfUnits::isLoaded() ? ListOfUnits::instance()->selectedUnit() : std::nullopt;
    // The choice is kept only if this window is still loaded once the modal chooser has closed.
    if (!u || !isLoaded())
        return;
    ScratchUnits[std::size_t(slot)] = *u;
    showUnitIn(Image1(slot), *u);
}

void MoveMenu::KillUnit()
{
    if (m_busy || PopupSlot < 1 || PopupSlot > ScratchSlots)
        return;
    // The slot shows the empty picture again, and its unit becomes 0, the empty mark that
    // SlotPress and openLoadMenu test.
    Image1(PopupSlot)->setPixmap(Backing()->pixmap());
    ScratchUnits[std::size_t(PopupSlot)] = 0;
}

void MoveMenu::NukeAll()
{
    if (m_busy)
        return;
    // Slots run 1 through ScratchSlots, each reset as in KillUnit.
    for (int k = 1; k <= ScratchSlots; ++k) {
        Image1(k)->setPixmap(Backing()->pixmap());
        ScratchUnits[std::size_t(k)] = 0;
    }
}

} // namespace buildmenus
