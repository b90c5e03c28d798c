/*
 * Builds the builder chooser from a control table, fills its list once, in the constructor, from
 * the builder search, and shows the selected unit's build picture as lines are selected. OK and
 * Esc take the same path: they enable the explorer's Command2 and then only hide the window, so
 * the list and its selection stay for the explorer to read through selectedUnit. The close box
 * unloads the window instead. Copy and Print pass the same listing text to the shared report
 * helpers.
 */
#include "buildmenus/SelectBMUnit.h"

#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/Lookups.h"
#include "fixing/DialogParts.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace buildmenus {

using namespace windows;

QString BuilderListing(const QListWidget* list)
{
    // Copy and Print both build their text here, so the two always give the same lines.
    return ListReport(QStringLiteral("Detected Builders"), ListItems(list), false);
}

SelectBMUnit::SelectBMUnit()
{
    setObjectName(QStringLiteral("SelectBMUnit"));
    setWindowTitle(QStringLiteral("Select Builder Unit"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    using K = ControlKind;
    // Each row gives a control's name, kind, parent (none here, so every control sits on the
    // window itself), text and placement. The accessors below find the controls again by these
    // names, so renaming a row breaks its accessor.
    buildControls(this, {
                            {"Label1", K::Label, nullptr, QStringLiteral("Detected Builders"), 120, 120, 3255, 255},
                            {"List1", K::List, nullptr, {}, 120, 420, 3255, 3180},
                            {"Image1", K::Label, nullptr, {}, 3480, 420, 960, 960},
                            {"Command2", K::Button, nullptr, QStringLiteral("Copy Listing"), 3480, 1560, 1575, 495},
                            {"Command3", K::Button, nullptr, QStringLiteral("Print Listing"), 3480, 2160, 1575, 495},
                            {"Command1", K::Button, nullptr, QStringLiteral("OK"), 3480, 3105, 1575, 495},
                        });
    windows::makePicture(Image1());
    windows::setReportPicture(Command2(), windows::ReportButton::Copy);
    windows::setReportPicture(Command3(), windows::ReportButton::Print);
    Command1()->setDefault(true);

    // Selecting a line redraws the picture. Command1 is OK, Command2 is Copy and Command3 is
    // Print, as the captions in the table show.
    onLineSelect(List1(), [this] { ShowBuilderPicture(); });
    connect(Command1(), &QPushButton::clicked, this, &SelectBMUnit::ConfirmBuilderChoice);
    connect(Command2(), &QPushButton::clicked, this, &SelectBMUnit::CopyBuilderListing);
    connect(Command3(), &QPushButton::clicked, this, &SelectBMUnit::PrintBuilderListing);
    setFixedSize(twips(5175), twips(3720));

    // The search runs in the constructor, so it runs once for each window made. Hiding with OK
    // keeps the list as it is.
    FindBuilders();
}

QLabel* SelectBMUnit::Label1() const { return control<QLabel>(this, "Label1"); }
QListWidget* SelectBMUnit::List1() const { return control<QListWidget>(this, "List1"); }
QLabel* SelectBMUnit::Image1() const { return control<QLabel>(this, "Image1"); }
QPushButton* SelectBMUnit::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* SelectBMUnit::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* SelectBMUnit::Command3() const { return control<QPushButton>(this, "Command3"); }

void SelectBMUnit::FindBuilders()
{
    // The progress callback's k counts toward NumberOfBM. Every twentieth k yields to the event
    // loop and, while the explorer is loaded, sets its bar1 to k as a percent of the total: for
    // example, k = 40 of 160 gives 25.
    FreeBuildIDs* explorer = FreeBuildIDs::instance();
    // The search yields so the explorer repaints; it takes no input meanwhile.
    const LongCommandGuard guard(nullptr, explorer);
    BusyCursorOn();
    List1()->clear();
    DebugLog(QStringLiteral("finding builders....."));
    const int total = gamedata::NumberOfBM;
    std::vector<windows::NumberedLine> lines = buildmenus::FindBuilderLines([&](int k) {
        if (k % 20 != 0)
            return;
        QCoreApplication::processEvents();
        if (FreeBuildIDs::isLoaded())
            explorer->bar1()->setValue(int(platform::roundHalfEven(double(k) / total * 100)));
    });
    // The numbered lines go into the list in sorted order. The bar is hidden afterwards only if
    // the explorer is still loaded.
    windows::fillSorted(List1(), std::move(lines));
    if (FreeBuildIDs::isLoaded())
        explorer->bar1()->hide();
    BusyCursorOff();
    DebugLog(QStringLiteral("already loaded!!"));
}

std::optional<int> SelectBMUnit::selectedUnit() const
{
    // The selected line's record number is checked against NumberOfUnits, which is how a record
    // that is no longer loaded gives nothing.
    return windows::selectedRecord(List1(), gamedata::NumberOfUnits);
}

void SelectBMUnit::ShowBuilderPicture()
{
    const std::optional<int> u = selectedUnit();
    if (!u)
        return;
    // When no picture can be loaded, the grey box is shown so that the previously selected
    // builder's picture does not stay on screen.
    if (!windows::loadPicture(Image1(), fixing::buildPictureOf(*u)))
        Image1()->setPixmap(windows::stockPicture(windows::Stock::GreyBox));
}

void SelectBMUnit::ConfirmBuilderChoice()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    // Command2 is enabled before the window hides. Hiding rather than unloading keeps the list and
    // selection for selectedUnit.
    FreeBuildIDs::instance()->Command2()->setEnabled(true);
    hide();
}

void SelectBMUnit::CopyBuilderListing()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    CopyReport(BuilderListing(List1()));
}

void SelectBMUnit::PrintBuilderListing()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    PrintReport(BuilderListing(List1()), this);
}

void SelectBMUnit::reject()
{
    // Esc presses OK, the cancel button.
    ConfirmBuilderChoice();
}

void SelectBMUnit::closeEvent(QCloseEvent* event)
{
    // The close box unloads the window, so unlike OK it drops the list and leaves the explorer's
    // Command2 as it was.
    event->accept();
    unload();
}

} // namespace buildmenus
