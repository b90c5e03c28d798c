#include "support/GuiTestBase.h"

#include "gamedata/SupportMail.h"
#include "mainwindow/PictureLabel.h"
#include "windows/ListUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {

using testing_platform::GuiTestBase;

class MainFormTest : public GuiTestBase {};

enum : unsigned { On = 0, Off = 1, Hidden = 2 };

// ---- the design state ----------------------------------------------------------------------

enum Where { Ctl, Menu };

// Every control and menu item: where it sits (the frame, or the menu; nullptr: the client
// area or the menu bar), caption with its access key, shortcut, state at start, tool tip.
// A menu row named "-" is a separator line; menu rows are in menu order.
struct DesignRow {
    Where where;
    const char* parent;
    const char* name;
    const char* caption; // nullptr: not checked
    const char* shortcut;
    unsigned state;
    const char* toolTip = nullptr;
};

const DesignRow kDesign[] = {
    {Ctl, nullptr, "Frame1", "Total Annihilation Information", nullptr, On},
    {Ctl, "Frame1", "Frame6", "TA is installed to", nullptr, On},
    {Ctl, "Frame6", "Label1", "Getting TOTALA Directory...", nullptr, On},
    {Ctl, "Frame6", "Image2", nullptr, nullptr, On, "Click this to change the directory of your TA dir"},
    {Ctl, "Frame1", "Frame5", "De&tected HAPI Archives", nullptr, On},
    {Ctl, "Frame5", "File1", nullptr, nullptr, Off},
    {Ctl, "Frame5", "Command7", "&Copy Listing", nullptr, Off},
    {Ctl, "Frame5", "Command8", "&Backups", nullptr, On},
    {Ctl, nullptr, "Frame2", "Conflicts Today", nullptr, On},
    {Ctl, "Frame2", "Frame4", "&Weapons", nullptr, On},
    {Ctl, "Frame4", "List2", nullptr, nullptr, Off},
    {Ctl, "Frame4", "Command2", "Activate wea&pon ID checker", nullptr, Off},
    {Ctl, "Frame4", "Command4", "P&rint conflicts", nullptr, Off},
    {Ctl, "Frame4", "tdf", nullptr, nullptr, Hidden},
    {Ctl, "Frame4", "noticelabel", nullptr, nullptr, Hidden},
    {Ctl, "Frame2", "Frame7", "Build &Menus", nullptr, On},
    {Ctl, "Frame7", "List3", nullptr, nullptr, Off},
    {Ctl, "Frame7", "Command1", "Menu Modifier (EARLY BETA)", nullptr, Off},
    {Ctl, "Frame7", "Command5", "Me&nu Aligner", nullptr, Off},
    {Ctl, "Frame2", "Frame3", "&Units", nullptr, On},
    {Ctl, "Frame3", "List1", nullptr, nullptr, Off},
    {Ctl, "Frame3", "Command3", "Activate unit I&D checker", nullptr, Off},
    {Ctl, "Frame3", "Command6", "Orph&an Check", nullptr, Off},
    {Ctl, "Frame3", "Command9", "Notice", nullptr, On, "Click here!"},
    {Ctl, nullptr, "dummy", "Command10", nullptr, On},
    {Ctl, nullptr, "Frame8", "", nullptr, On},
    {Ctl, "Frame8", "Label2", "3.1 \xC3\x9F" "eta4", nullptr, On},
    {Ctl, "Frame8", "status", "Welcome to VRNH default user! Use the Ops Menu to select the action(s) to perform.", nullptr, On},
    {Ctl, "Frame8", "Image1", nullptr, nullptr, On, "Click here to launch Vuzazo Duzude"},
    {Ctl, nullptr, "Line1", nullptr, nullptr, On},
    {Ctl, nullptr, "Line2", nullptr, nullptr, On},
    {Menu, nullptr, "ops", "&Ops Menu", "", On},
    {Menu, "ops", "la", "&1. List archives", "Ctrl+L", On},
    {Menu, "ops", "readdata", "&2. Read all data", "Ctrl+R", Off},
    {Menu, "ops", "conf", "&3. List conflicts", "Ctrl+C", Off},
    {Menu, "ops", "-", nullptr, nullptr, On},
    {Menu, "ops", "auto", "&Auto Check", "Ctrl+A", On},
    {Menu, "ops", "adaf", "Auto Check and &fix", "Ctrl+F", On},
    {Menu, "ops", "-", nullptr, nullptr, On},
    {Menu, "ops", "othermenu", "&Other", "", On},
    {Menu, "othermenu", "spesal", "&Development Info", "", On},
    {Menu, "spesal", "takenuids", "Taken Unit I&D's", "", Off},
    {Menu, "spesal", "takenwep", "Taken && Free Weapon &ID's", "", Off},
    {Menu, "spesal", "checkbm", "&Build Menu Explorer", "", Off},
    {Menu, "othermenu", "-", nullptr, nullptr, On},
    {Menu, "othermenu", "menumodifier", "&Menu Modifier (EARLY BETA)", "", Off},
    {Menu, "othermenu", "orphandetect2000", "&Orphan detector", "", Off},
    {Menu, "othermenu", "bmalignerbutton", "&Build menu aligner", "", Off},
    {Menu, "othermenu", "advhpifunctions", "&Advanced HPI Functions", "", Hidden},
    {Menu, "othermenu", "backupmanager", "&Backup manager", "", On},
    {Menu, "othermenu", "tainfobutton", "&TA Installation Info", "", Off},
    {Menu, "ops", "-", nullptr, nullptr, On},
    {Menu, "ops", "qit", "E&xit", "Ctrl+X", On},
    {Menu, nullptr, "editmenu", "&Edit", "", On},
    {Menu, "editmenu", "cpyconinfo", "&Copy", "", On},
    {Menu, "cpyconinfo", "copyhapi", "&HAPI archives", "", Off},
    {Menu, "cpyconinfo", "-", nullptr, nullptr, On},
    {Menu, "cpyconinfo", "copyunitconflicts", "&Unit Conflicts", "", Off},
    {Menu, "cpyconinfo", "copyweaponconflicts", "&Weapon Conflicts", "", Off},
    {Menu, "cpyconinfo", "copybmconflicts", "&Build Menu Conflicts", "", Off},
    {Menu, "cpyconinfo", "-", nullptr, nullptr, On},
    {Menu, "cpyconinfo", "copyallconflicts", "&All Conflicts", "", Off},
    {Menu, "editmenu", "printsub", "P&rint", "", On},
    {Menu, "printsub", "printwarning", "&Notice about printing", "", On},
    {Menu, "printsub", "-", nullptr, nullptr, On},
    {Menu, "printsub", "printhapis", "&HAPI Archives", "", Off},
    {Menu, "printsub", "-", nullptr, nullptr, On},
    {Menu, "printsub", "printunitconflicts", "&Unit Conflicts", "", Off},
    {Menu, "printsub", "printwepconflicts", "&Weapon Conflicts", "", Off},
    {Menu, "printsub", "printbmconflicts", "&Build Menu Conflicts", "", Off},
    {Menu, "printsub", "-", nullptr, nullptr, On},
    {Menu, "printsub", "printallconflicts", "&Print all conflicts", "", Off},
    {Menu, "editmenu", "-", nullptr, nullptr, On},
    {Menu, "editmenu", "prefs", "&Preferences...", "", On},
    {Menu, nullptr, "helpmenu", "&Help", "", On},
    {Menu, "helpmenu", "vrnhnewslinkage", "&VRNH News Page", "", On},
    {Menu, "helpmenu", "-", nullptr, nullptr, On},
    {Menu, "helpmenu", "hwodiod", "&How do i...", "", On},
    {Menu, "hwodiod", "howdoifixconflicts", "&Fix conflicts?", "", On},
    {Menu, "hwodiod", "findconflicts", "F&ind conflicts?", "", On},
    {Menu, "hwodiod", "useorphandetector", "&Use the orphan detector?", "", On},
    {Menu, "hwodiod", "getdev", "&Get development info?", "", On},
    {Menu, "hwodiod", "restorefilefrombackup", "&Restore a file?", "", On},
    {Menu, "hwodiod", "whatsthis", "&What is this program?", "", On},
    {Menu, "helpmenu", "-", nullptr, nullptr, On},
    {Menu, "helpmenu", "support", "&Support", "", On},
    {Menu, "support", "eeeeemail", "&E-Mail", "", On},
    {Menu, "eeeeemail", "mailvrnh", nullptr, "", On},
    {Menu, "support", "weblinks", "&Web links", "", On},
    {Menu, "weblinks", "gildfernweb", "Gildfern Website", "", On},
    {Menu, "weblinks", "vrnhforums", "VRNH Discussion Forums", "", On},
    {Menu, "weblinks", "myhp", nullptr, "", On},
    {Menu, "weblinks", "newslink", nullptr, "", On},
    {Menu, "weblinks", "devlink", nullptr, "", On},
    {Menu, "support", "debug", "&Debug", "", On},
    {Menu, "debug", "corruptfiles", "&Find corrupt HPIs", "", On},
    {Menu, "debug", "changetempdir", "Change &TEMP Dir", "", On},
    {Menu, "debug", "refresh", "&Refresh", "", On},
    {Menu, "debug", "-", nullptr, nullptr, On},
    {Menu, "debug", "viewuids", "View internal &UIDs", "", On},
    {Menu, "debug", "viewwids", "View internal &WIDs", "", On},
    {Menu, "debug", "viewbids", "View internal &BIDs", "", On},
    {Menu, "debug", "-", nullptr, nullptr, On},
    {Menu, "debug", "cleardebug", "&Clear debug output", "F6", On},
    {Menu, "debug", "testmilbug", "Test millenium bug", "", On},
    {Menu, "debug", "debugmode", "&Debug Mode", "", On},
    {Menu, "support", "-", nullptr, nullptr, On},
    {Menu, "support", "activeupdate", "&Vuzazo Duzude", "", On},
    {Menu, "helpmenu", "-", nullptr, nullptr, On},
    {Menu, "helpmenu", "abbot", "A&bout", "F1", On},
};

QString captionOf(QWidget* w)
{
    if (auto* frame = qobject_cast<QGroupBox*>(w))
        return frame->title();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    return QStringLiteral("<no caption>");
}

QList<QAction*> actionsOf(MainForm* form, const QString& parent)
{
    if (parent.isEmpty())
        return form->menuBar()->actions();
    auto* menu = form->findChild<QMenu*>(parent);
    return menu ? menu->actions() : QList<QAction*>{};
}

TEST_F(MainFormTest, ControlsAndMenusStartInTheirDesignState)
{
    QHash<QString, int> position; // next action index per menu
    for (const DesignRow& d : kDesign) {
        const QString parent = d.parent ? QString::fromLatin1(d.parent) : QString();
        const QString name = QString::fromLatin1(d.name);
        SCOPED_TRACE((parent.isEmpty() ? QStringLiteral("top") : parent).toStdString() + " / " + d.name);
        if (d.where == Ctl) {
            QWidget* w = control(name);
            ASSERT_NE(w, nullptr);
            const QWidget* container = w->parentWidget();
            EXPECT_EQ(container->objectName(), parent.isEmpty() ? QStringLiteral("client") : parent);
            if (d.caption) {
                EXPECT_EQ(captionOf(w), QString::fromUtf8(d.caption));
            }
            EXPECT_EQ(w->isEnabled(), !(d.state & Off));
            EXPECT_EQ(w->isHidden(), bool(d.state & Hidden));
            EXPECT_EQ(w->toolTip(), d.toolTip ? QString::fromUtf8(d.toolTip) : QString());
            continue;
        }
        const QList<QAction*> actions = actionsOf(form(), parent);
        const int i = position[parent]++;
        ASSERT_LT(i, actions.size());
        QAction* a = actions.at(i);
        if (name == QLatin1String("-")) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        EXPECT_EQ(a->objectName(), name);
        EXPECT_EQ(form()->menuItem(name), a);
        if (d.caption) {
            EXPECT_EQ(a->text(), QString::fromUtf8(d.caption));
        }
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(d.shortcut));
        EXPECT_EQ(a->isVisible(), !(d.state & Hidden));
        if (!(d.state & Hidden)) { // Qt reports a hidden action as disabled
            EXPECT_EQ(a->isEnabled(), !(d.state & Off));
        }
    }
    // No menu holds more than the table lists.
    for (auto it = position.begin(); it != position.end(); ++it)
        EXPECT_EQ(actionsOf(form(), it.key()).size(), it.value()) << it.key().toStdString();
}

TEST_F(MainFormTest, WindowFontsListsAndLinkCaptions)
{
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Varnholt"));
    EXPECT_EQ(form()->centralWidget()->font().family(), QStringLiteral("Verdana"));
    EXPECT_DOUBLE_EQ(form()->centralWidget()->font().pointSizeF(), 8.25);
    EXPECT_EQ(control<QLabel>("Label2")->text(), VersionLabel);
    EXPECT_TRUE(control<QLabel>("Label2")->font().italic());
    EXPECT_TRUE(control<QPushButton>("dummy")->isDefault());

    for (const char* list : {"List1", "List2", "List3"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(listLines(QString::fromLatin1(list)), QStringList{QStringLiteral("[Data not checked yet]")});
        EXPECT_DOUBLE_EQ(control(QString::fromLatin1(list))->font().pointSizeF(), 6.75);
    }
    // The archive list has the window's own font.
    EXPECT_DOUBLE_EQ(control("File1")->font().pointSizeF(), 8.25);
    EXPECT_EQ(form()->File1()->count(), 0);
    EXPECT_EQ(form()->File1()->pattern(), QStringLiteral("*.momfd"));

    // The hidden item is usable as soon as the option shows it.
    menuItem("advhpifunctions")->setVisible(true);
    EXPECT_TRUE(menuItem("advhpifunctions")->isEnabled());

    EXPECT_TRUE(menuItem("debugmode")->isCheckable());
    EXPECT_FALSE(menuItem("debugmode")->isChecked());
    // Link captions hold their address.
    EXPECT_EQ(menuItem("mailvrnh")->text(), SupportMailAddress);
    EXPECT_TRUE(menuItem("myhp")->text().endsWith(QStringLiteral("  (VRNH Page)")));
    EXPECT_TRUE(menuItem("newslink")->text().endsWith(QStringLiteral(" (TA News)")));
    EXPECT_TRUE(menuItem("devlink")->text().endsWith(QStringLiteral(" (TA Dev)")));
}

TEST_F(MainFormTest, DisabledOrHiddenItemsDoNotRun)
{
    int runs = 0;
    QObject::connect(menuItem("readdata"), &QAction::triggered, [&runs] { ++runs; });
    EXPECT_FALSE(clickMenu("readdata"));
    EXPECT_FALSE(clickMenu("advhpifunctions"));
    EXPECT_EQ(runs, 0);
    menuItem("readdata")->setEnabled(true);
    EXPECT_TRUE(clickMenu("readdata"));
    EXPECT_EQ(runs, 1);
}

TEST_F(MainFormTest, EnterPressesTheDefaultButton)
{
    int presses = 0;
    QObject::connect(control<QPushButton>("dummy"), &QPushButton::clicked, [&presses] { ++presses; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form(), &enter);
    EXPECT_EQ(presses, 1);
}

// ---- the resize rule -----------------------------------------------------------------------------

struct Expected {
    const char* name;
    double left, top, width, height;
};

void expectGeometry(MainForm* form, const Expected& e)
{
    SCOPED_TRACE(e.name);
    const core::TwipGeometry r = form->twipGeometry(QString::fromLatin1(e.name));
    EXPECT_DOUBLE_EQ(r.left, e.left);
    EXPECT_DOUBLE_EQ(r.top, e.top);
    EXPECT_DOUBLE_EQ(r.width, e.width);
    EXPECT_DOUBLE_EQ(r.height, e.height);
}

// Client area 10000 x 6000 twips.
const Expected kLayout10000x6000[] = {
    {"Frame8", 0, 5625, 10000, 375},
    {"Frame1", 0, 120, 2900, 5525},
    {"Frame2", 3000, 120, 7000, 5525},
    {"Frame6", 120, 240, 2660, 615},
    {"Frame5", 120, 960, 2660, 4445},
    {"File1", 120, 240, 2420, 3510},
    {"Command7", 120, 3850, 1150, 495},
    {"Command8", 1390, 3850, 1150, 495},
    {"Image2", 2285, 240, 240, 240},
    {"Frame4", 120, 240, 3320, 2582.5},
    {"Frame7", 120, 2822.5, 3320, 2582.5},
    {"Frame3", 3560, 240, 3320, 5165},
    {"List2", 120, 240, 3080, 1647.5},
    {"Command2", 120, 1987.5, 1480, 495},
    {"Command4", 1720, 1987.5, 1480, 495},
    {"List3", 120, 240, 3080, 1647.5},
    {"Command1", 120, 1987.5, 1480, 495},
    {"Command5", 1720, 1987.5, 1480, 495},
    {"List1", 120, 240, 3080, 4230},
    {"Command3", 120, 4570, 1480, 495},
    {"Command6", 1720, 4570, 1480, 495},
    {"Command9", 2465, 0, 735, 195},
    {"noticelabel", 2465, 0, 735, 195},
    {"tdf", 1505, 0, 855, 195},
    {"Image1", 9690, 120, 240, 240},
    {"Label2", 8785, 120, 1215, 255},
    // Never resized.
    {"status", 120, 120, 9255, 255},
    {"Label1", 120, 240, 2415, 255},
    {"dummy", 11040, 1800, 135, 495},
};

TEST_F(MainFormTest, LayoutFillsTheClientArea)
{
    form()->applyLayout(10000, 6000);
    for (const Expected& e : kLayout10000x6000)
        expectGeometry(form(), e);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line1")).x1, 10000);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line2")).x2, 10000);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line2")).x1, 0);

    // Pixels are the twips at 15 per pixel.
    const QRect list2 = control("List2")->geometry();
    EXPECT_EQ(list2, QRect(8, 16, 205, 110)); // 3080 / 15 = 205.3, 1647.5 / 15 = 109.8
}

TEST_F(MainFormTest, TheGameFolderShowsTheEndThatFitsBeforeTheIconAndTheWholePathAsItsToolTip)
{
    form()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    auto* label = control<PictureLabel>("Label1");
    const QWidget* icon = control("Image2");
    const QString longPath = QStringLiteral("/home/player/Games/Cavedog Entertainment/Total Annihilation/TA/");
    const QString shortPath = QStringLiteral("/ta/");
    for (const QSize size : {QSize(713, 427), QSize(560, 427), QSize(1400, 600)}) {
        SCOPED_TRACE(size.width());
        form()->resize(size);
        QApplication::processEvents();
        EXPECT_LE(label->geometry().right(), icon->geometry().left() - 1) << "the icon covers no text";

        label->setText(longPath);
        const QString shown = label->shownText();
        EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(longPath.endsWith(shown.mid(1))) << shown.toStdString();
        EXPECT_GE(shown.size(), 4);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        QHelpEvent hover(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text(), longPath);
        QToolTip::hideText();

        label->setText(shortPath);
        EXPECT_EQ(label->shownText(), shortPath);
        EXPECT_EQ(label->text(), shortPath);
    }
}

TEST_F(MainFormTest, LayoutKeepsRefusedSizesAndGoesOnWithTheOtherSteps)
{
    form()->applyLayout(10000, 6000);
    form()->applyLayout(1000, 6000);
    // Applied: Frame1 = 1000 / 100 * 30 - 100, Frame2 = the rest less 100.
    expectGeometry(form(), {"Frame1", 0, 120, 200, 5525});
    expectGeometry(form(), {"Frame2", 300, 120, 700, 5525});
    expectGeometry(form(), {"Frame3", 410, 240, 170, 5165});
    expectGeometry(form(), {"Image1", 690, 120, 240, 240});
    expectGeometry(form(), {"Label2", -215, 120, 1215, 255});
    // Refused negative widths keep the earlier values; positions built on them follow.
    expectGeometry(form(), {"Frame5", 120, 960, 2660, 4445});
    expectGeometry(form(), {"Frame6", 120, 240, 2660, 615});
    expectGeometry(form(), {"List2", 120, 240, 3080, 1647.5});
    expectGeometry(form(), {"Command2", 120, 1987.5, 1480, 495});
    expectGeometry(form(), {"Command4", 1720, 1987.5, 1480, 495});
    expectGeometry(form(), {"Command9", -685, 0, 735, 195});
}

TEST_F(MainFormTest, ResizingTheWindowRunsTheLayoutExceptWhileMinimized)
{
    form()->show();
    form()->resize(800, 500);
    QApplication::processEvents();
    QWidget* client = form()->centralWidget();
    const double W = client->width() * 15.0;
    const double H = client->height() * 15.0;
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame8")).width, W);
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame1")).width, W / 100 * 30 - 100);
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame1")).height, H - 375 - 100);

    form()->applyLayout(10000, 6000);
    form()->setWindowState(Qt::WindowMinimized);
    form()->Form_Resize();
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame8")).width, 10000);
    form()->setWindowState(Qt::WindowNoState);
    form()->Form_Resize();
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame8")).width, client->width() * 15.0);
}

} // namespace

// ---- shortcuts ---------------------------------------------------------------------------------------

TEST_F(MainFormTest, CtrlCListsConflictsOnlyWhileEnabledEvenFromAList)
{
    int runs = 0;
    QObject::connect(menuItem("conf"), &QAction::triggered, [&runs] { ++runs; });
    form()->show();
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));

    QTest::keyClick(form(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);

    menuItem("conf")->setEnabled(true);
    auto* list = control<QListWidget>("List1");
    list->setEnabled(true);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
}

TEST_F(MainFormTest, EveryMenuOpensWithItsAltKey)
{
    form()->show();
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    // The archives' frame keeps its caption and gives its own key to its controls.
    auto* frame = control<QGroupBox>("Frame5");
    EXPECT_EQ(frame->title().remove('&'), "Detected HAPI Archives");
    auto* units = control<QListWidget>("List1");
    units->setEnabled(true);
    units->setFocus();
    ASSERT_FALSE(frame->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(form(), Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(frame->isAncestorOf(QApplication::focusWidget()));

    const struct {
        Qt::Key key;
        const char* menu;
    } keys[] = {{Qt::Key_O, "ops"}, {Qt::Key_E, "editmenu"}, {Qt::Key_H, "helpmenu"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.menu);
        auto* menu = form()->findChild<QMenu*>(QString::fromLatin1(k.menu));
        ASSERT_TRUE(menu);
        QTest::keyClick(form(), k.key, Qt::AltModifier);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(form()->menuBar()->activeAction(), menu->menuAction());
        menu->hide();
        QTest::keyClick(form()->menuBar(), Qt::Key_Escape);
    }
}

TEST_F(MainFormTest, CtrlCInAListNeitherCopiesNorCuts)
{
    form()->show();
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));

    for (const char* name : {"List1", "File1"}) {
        SCOPED_TRACE(name);
        auto* list = control<QListWidget>(QString::fromLatin1(name));
        list->setEnabled(true);
        list->addItem(QStringLiteral("ARM Alpha & ARM Bravo"));
        list->setCurrentRow(list->count() - 1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
        EXPECT_TRUE(clipboard.history.isEmpty());
    }
}

TEST_F(MainFormTest, TheDefaultButtonIsNeverSeen)
{
    // Wide enough that the button's place lies inside the conflict area.
    form()->show();
    form()->resize(1200, 500);
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    auto* dummy = control<QPushButton>("dummy");
    ASSERT_TRUE(dummy->isVisible());
    const QRect area = dummy->geometry().adjusted(-4, -4, 4, 4);
    QWidget* client = form()->centralWidget();
    ASSERT_TRUE(client->rect().contains(area));

    const QImage with = client->grab(area).toImage();
    dummy->hide();
    const QImage without = client->grab(area).toImage();
    EXPECT_EQ(with, without);
    dummy->show();

    // It still takes Enter and the focus that "Notice" passes on.
    EXPECT_TRUE(dummy->isDefault());
    control<QPushButton>("Command9")->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(dummy->hasFocus());
}
