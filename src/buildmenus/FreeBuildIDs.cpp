/*
 * Shows one builder's build-menu page as six button pictures and lets the user turn pages, choose
 * a builder and click a button. The constructor lays out the controls, fills the hidden greybox
 * and Image9 with stock pictures, and gives each button a copy of Image9's picture.
 * ChooseBuilderUnit shows the unit chooser, puts the chosen unit's file stem in Label9 and
 * redraws. UpdateICONSdamit passes the six button labels, both stock pictures, Label9's text and
 * the page text to buildmenus::UpdateICONSdamit, which draws the page. MenuButtonClick treats a
 * button as free while it still shows Image9's picture. Done only hides the window, while Esc or
 * the close box unloads it.
 */
#include "buildmenus/FreeBuildIDs.h"

#include "buildmenus/Lookups.h"
#include "buildmenus/MenuImage.h"
#include "buildmenus/PagePictures.h"
#include "buildmenus/SelectBMUnit.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"
#include "windows/GenericForm.h"
#include "windows/ListReport.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace buildmenus {

using namespace windows;

namespace {

// Image(button) indexes this array directly, so every caller must pass a button from 0 to 5.
const char* const ButtonImages[6] = {"Image3", "Image4", "Image5", "Image6", "Image7", "Image8"};

} // namespace

// Each of the seven lines ends in CR LF, the last one included. The page text goes in as written
// and the builder goes in upper-cased. For example, page "3", button 2 and builder "armcom" give
// the lines "\tMENU=3;", "\tBUTTON=2;" and "\tUNITMENU=ARMCOM;".
QString MenuEntryTemplate(const QString& page, int button, const QString& builder)
{
    const QString tab = QStringLiteral("\t");
    const QString lines[] = {
        QStringLiteral("[MENUENTRYx]") + tab + QStringLiteral(" //Replace X"),
        tab + QStringLiteral("{"),
        tab + QStringLiteral("UNITNAME=YourUnitFBIName;"),
        tab + QStringLiteral("MENU=") + page + QStringLiteral(";"),
        tab + QStringLiteral("BUTTON=") + QString::number(button) + QStringLiteral(";"),
        tab + QStringLiteral("UNITMENU=") + platform::upper1252(builder) + QStringLiteral(";"),
        tab + QStringLiteral("}"),
    };
    QString text;
    for (const QString& line : lines)
        text += line + windows::CrLf;
    return text;
}

// Finds both units by adding ".fbi" to their names. When either one is not loaded, sideAndName
// gives a single blank in its place. entry indexes BuildMenus unchecked, so it must lie between 1
// and NumberOfBM.
QString TakenPositionText(int entry, int button, int page, const QString& builder)
{
    const gamedata::BuildMenuRecord& k = gamedata::BuildMenus[entry];
    return QStringLiteral("Button ") + QString::number(button) + QStringLiteral(", Menu ") + QString::number(page) +
           QStringLiteral(" on the ") + buildmenus::sideAndName(buildmenus::unitWithFbi(builder)) +
           QStringLiteral(" (") + platform::upper1252(builder) + QStringLiteral(") is being used by the ") +
           buildmenus::sideAndName(buildmenus::unitWithFbi(k.UnitName)) + QStringLiteral(" (") +
           platform::upper1252(k.UnitName) + QStringLiteral(")");
}

FreeBuildIDs::FreeBuildIDs()
{
    setObjectName(QStringLiteral("FreeBuildIDs"));
    setWindowTitle(QStringLiteral("Build Menu Check"));
    using K = ControlKind;
    // Each row gives a control's name, its kind, its parent (nullptr means the dialog), its text
    // and then left, top, width and height in twips. A child's position is measured from its
    // parent frame.
    buildControls(
        this,
        {
            {"Frame1", K::Frame, nullptr, QStringLiteral("Menu Checker"), 120, 120, 4335, 7215},
            {"Command2", K::Button, "Frame1", QStringLiteral("Choose builder unit"), 120, 300, 4095, 375},
            {"bar1", K::Bar, "Frame1", {}, 120, 750, 4095, 240},
            {"Frame2", K::Frame, "Frame1", QStringLiteral("Current Nanolathing Unit"), 120, 1080, 4095, 1095},
            {"Label9", K::Label, "Frame2", QStringLiteral("None"), 120, 255, 3855, 255},
            {"Label10", K::Label, "Frame2",
             QStringLiteral("Please press 'Choose builder unit' to check a menu for free spaces."), 120, 540, 3855,
             450},
            {"Image3", K::Label, "Frame1", {}, 1020, 2310, 960, 960},
            {"Image4", K::Label, "Frame1", {}, 2160, 2310, 960, 960},
            {"Image5", K::Label, "Frame1", {}, 1020, 3330, 960, 960},
            {"Image6", K::Label, "Frame1", {}, 2160, 3330, 960, 960},
            {"Image7", K::Label, "Frame1", {}, 1020, 4350, 960, 960},
            {"Image8", K::Label, "Frame1", {}, 2160, 4350, 960, 960},
            {"Image2", K::Label, "Frame1", {}, 1020, 5430, 480, 360},
            {"Text1", K::Text, "Frame1", QStringLiteral("2"), 1620, 5430, 900, 360},
            {"Image1", K::Label, "Frame1", {}, 2640, 5430, 480, 360},
            {"Label11", K::Label, "Frame1",
             QStringLiteral("Notes: Use the arrows below the buttons to change the active menu. When you find a build "
                            "position you would like for your unit, simply click it and the relevant MENU= and BUTTON= "
                            "will be copied to the clipboard."),
             120, 5940, 4095, 1155},
            {"Command1", K::Button, nullptr, QStringLiteral("Done"), 120, 7455, 4335, 375},
            {"greybox", K::Label, nullptr, {}, 0, 0, 960, 960},
            {"Image9", K::Label, nullptr, {}, 0, 0, 960, 960},
        });
    // Only Label9, the builder's name, is bold. Labels 10 and 11 wrap because their texts are
    // longer than their width.
    QFont bold = Label9()->font();
    bold.setBold(true);
    Label9()->setFont(bold);
    Label10()->setWordWrap(true);
    Label11()->setWordWrap(true);
    // greybox and Image9 are never shown. They only hold the pictures that UpdateICONSdamit and
    // MenuButtonClick compare and draw with.
    windows::makePicture(greybox(), windows::stockPicture(Stock::GreyBox));
    windows::makePicture(Image9(), windows::stockPicture(Stock::EmptyButton));
    greybox()->hide();
    Image9()->hide();
    for (int b = 0; b < 6; ++b) {
        // The same bitmap as Image9, but a picture of its own: no button counts as free
        // before the first redraw.
        windows::makePicture(Image(b), Image9()->pixmap().copy());
        windows::onPictureClick(Image(b), [this, b] { MenuButtonClick(b); });
    }
    // Image2 gets the picture made with true and turns to the previous page. Both arrows stay
    // disabled until a builder has been chosen.
    for (QLabel* arrow : {Image1(), Image2()}) {
        windows::makePicture(arrow, buildmenus::arrowPicture(arrow == Image2()));
        arrow->setEnabled(false);
    }
    // Text1 is read-only, so the page changes only through the arrows. Each change fires
    // MenuPageChanged, which redraws.
    Text1()->setReadOnly(true);
    Text1()->setAlignment(Qt::AlignCenter);

    connect(Command1(), &QPushButton::clicked, this, &FreeBuildIDs::CloseMenuCheck);
    connect(Command2(), &QPushButton::clicked, this, &FreeBuildIDs::ChooseBuilderUnit);
    buildmenus::onPicturePress(Image1(), [this](Qt::MouseButton) { NextMenuPage(); });
    buildmenus::onPicturePress(Image2(), [this](Qt::MouseButton) { PreviousMenuPage(); });
    connect(Text1(), &QLineEdit::textChanged, this, &FreeBuildIDs::MenuPageChanged);
    // 4575 is Frame1's left of 120 plus its width of 4335 plus a margin of 120. 7950 is Command1's
    // top of 7455 plus its height of 375 plus 120.
    setFixedSize(twips(4575), twips(7950));
}

QPushButton* FreeBuildIDs::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* FreeBuildIDs::Command2() const { return control<QPushButton>(this, "Command2"); }
ProgressBar* FreeBuildIDs::bar1() const { return control<ProgressBar>(this, "bar1"); }
QLabel* FreeBuildIDs::Label9() const { return control<QLabel>(this, "Label9"); }
QLabel* FreeBuildIDs::Label10() const { return control<QLabel>(this, "Label10"); }
QLabel* FreeBuildIDs::Label11() const { return control<QLabel>(this, "Label11"); }
QLabel* FreeBuildIDs::Image1() const { return control<QLabel>(this, "Image1"); }
QLabel* FreeBuildIDs::Image2() const { return control<QLabel>(this, "Image2"); }
QLabel* FreeBuildIDs::Image(int button) const { return control<QLabel>(this, ButtonImages[button]); }
QLineEdit* FreeBuildIDs::Text1() const { return control<QLineEdit>(this, "Text1"); }
QLabel* FreeBuildIDs::greybox() const { return control<QLabel>(this, "greybox"); }
QLabel* FreeBuildIDs::Image9() const { return control<QLabel>(this, "Image9"); }

// Reads everything from the widgets on every call, so the drawn page always matches the current
// Label9 and Text1.
void FreeBuildIDs::UpdateICONSdamit()
{
    buildmenus::PageControls page;
    for (int b = 0; b < 6; ++b)
        page.buttons[std::size_t(b)] = Image(b);
    page.emptyButton = Image9()->pixmap();
    page.greyBox = greybox()->pixmap();
    page.builder = Label9()->text();
    page.page = Text1()->text();
    buildmenus::UpdateICONSdamit(page);
}

void FreeBuildIDs::ChooseBuilderUnit()
{
    PlaySound(QStringLiteral("button.wav"));
    DebugLog(QStringLiteral("clearing array"));
    // Command2 stays disabled while the chooser is shown, so it cannot be opened again from this
    // window.
    Command2()->setEnabled(false);
    DebugLog(QStringLiteral("select something"));
    platform::modal().showModal(SelectBMUnit::instance());
    // The arrows work from now on, whatever was chosen.
    Image2()->setEnabled(true);
    Image1()->setEnabled(true);
    Command2()->setEnabled(true);

    // A chooser closed by its close box is gone, and with it the choice.
    const std::optional<int> u = SelectBMUnit::isLoaded() ? SelectBMUnit::instance()->selectedUnit() : std::nullopt;
    if (!u)
        return;
    const gamedata::UnitRecord& unit = gamedata::Units[*u];
    // The stem of the file name, up to the first dot, is the name that build-menu entries give in
    // UNITMENU. MenuButtonClick matches it without regard to case. For example, "ARMCOM.FBI"
    // becomes "ARMCOM".
    Label9()->setText(platform::upper1252(unit.FileName.section(QLatin1Char('.'), 0, 0)));
    Label10()->setText(unit.Side + QLatin1Char(' ') + unit.Name);
    DebugLog(QStringLiteral("checking new ID spaces"));
    DebugLog(QStringLiteral("updateiconsdamit call "));
    UpdateICONSdamit();
}

void FreeBuildIDs::NextMenuPage() { buildmenus::turnMenuPage(Text1(), 1); }
void FreeBuildIDs::PreviousMenuPage() { buildmenus::turnMenuPage(Text1(), -1); }
void FreeBuildIDs::MenuPageChanged() { UpdateICONSdamit(); }

// Takes the free branch when the button still shows Image9's picture. Otherwise it scans every
// entry for this button, page and builder and shows one text box per match. Two entries on the
// same spot therefore give two boxes, and no match shows nothing.
void FreeBuildIDs::MenuButtonClick(int button)
{
    if (buildmenus::showsPicture(Image(button), Image9()->pixmap())) {
        platform::clipboard().setText(MenuEntryTemplate(Text1()->text(), button, Label9()->text()));
        return;
    }
    // The entry's Menu and the page text are both turned into numbers by the shared helpers, so
    // they are compared the same way.
    const int page = buildmenus::pageNumber(Text1()->text());
    const QString builder = platform::lower1252(Label9()->text());
    for (int k = 1; k <= gamedata::NumberOfBM; ++k) {
        const gamedata::BuildMenuRecord& entry = gamedata::BuildMenus[k];
        if (entry.Button != button || buildmenus::menuNumber(entry.Menu) != page ||
            platform::lower1252(entry.UnitMenu) != builder)
            continue;
        GenericForm::showText(TakenPositionText(k, button, page, builder));
    }
}

// hide keeps the window loaded, so the chosen builder and page are still there when it is shown
// again.
void FreeBuildIDs::CloseMenuCheck()
{
    PlaySound(QStringLiteral("button.wav"));
    hide();
}

void FreeBuildIDs::reject() { unload(); }

// Unlike Done, the close box and Esc unload the window, dropping the builder and page.
void FreeBuildIDs::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

} // namespace buildmenus
