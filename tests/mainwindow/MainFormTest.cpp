/*
 * Checks the main window against its design. It covers captions and access keys, what is enabled
 * or hidden at start, keyboard reach and shortcuts, fonts, the twip-based resize layout, the
 * elided game-folder label, the invisible default button, and whether each menu command is offered
 * somewhere in the check chain and shows an effect. menuItemsOf walks the menu bar depth first and
 * feeds most checks. The layout tests call applyLayout with a client size in twips and read the
 * result back with twipGeometry. The command tests use CommandWalkTest, whose freshWindow rebuilds
 * the window in a given chain state before each run.
 */
#include "support/CommandWalk.h"
#include "support/GuiTestBase.h"
#include "support/WindowChecks.h"

#include "gamedata/SupportMail.h"
#include "mainwindow/PictureLabel.h"
#include "windows/ListUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <functional>

using namespace gamedata;
using namespace mainwindow;

namespace {

using testing_platform::GuiTestBase;

class MainFormTest : public GuiTestBase {};

// ---- the design state ----------------------------------------------------------------------

// The texts the program fixes for the main window: the captions of its controls and menus
// ("&" marks the access key). The addresses of the link items are checked below.
const testing_platform::FixedText kFixedTexts[] = {
    {"Frame1", "Total Annihilation Information"},
    {"Frame6", "TA is installed to"},
    {"Label1", "Getting TOTALA Directory..."},
    {"Frame5", "De&tected HAPI Archives"},
    {"Command7", "&Copy Listing"},
    {"Command8", "&Backups"},
    {"Frame2", "Conflicts Today"},
    {"Frame4", "&Weapons"},
    {"Command2", "Activate wea&pon ID checker"},
    {"Command4", "P&rint conflicts"},
    {"Frame7", "Build &Menus"},
    {"Command1", "Menu Modifier (EARLY BETA)"},
    {"Command5", "Me&nu Aligner"},
    {"Frame3", "&Units"},
    {"Command3", "Activate unit I&D checker"},
    {"Command6", "Orph&an Check"},
    {"Command9", "Notice"},
    {"dummy", "Command10"},
    {"Frame8", ""},
    {"Label2", "3.1 \xC3\x9F"
               "eta4"},
    {"status", "Welcome to VRNH default user! Use the Ops Menu to select the action(s) to perform."},
    {"ops", "&Ops Menu"},
    {"la", "&1. List archives"},
    {"readdata", "&2. Read all data"},
    {"conf", "&3. List conflicts"},
    {"auto", "&Auto Check"},
    {"adaf", "Auto Check and &fix"},
    {"othermenu", "&Other"},
    {"spesal", "&Development Info"},
    {"takenuids", "Taken Unit I&D's"},
    {"takenwep", "Taken && Free Weapon &ID's"},
    {"checkbm", "&Build Menu Explorer"},
    {"menumodifier", "&Menu Modifier (EARLY BETA)"},
    {"orphandetect2000", "&Orphan detector"},
    {"bmalignerbutton", "&Build menu aligner"},
    {"advhpifunctions", "&Advanced HPI Functions"},
    {"backupmanager", "Back&up manager"},
    {"tainfobutton", "&TA Installation Info"},
    {"qit", "E&xit"},
    {"editmenu", "&Edit"},
    {"cpyconinfo", "&Copy"},
    {"copyhapi", "&HAPI archives"},
    {"copyunitconflicts", "&Unit Conflicts"},
    {"copyweaponconflicts", "&Weapon Conflicts"},
    {"copybmconflicts", "&Build Menu Conflicts"},
    {"copyallconflicts", "&All Conflicts"},
    {"printsub", "P&rint"},
    {"printwarning", "&Notice about printing"},
    {"printhapis", "&HAPI Archives"},
    {"printunitconflicts", "&Unit Conflicts"},
    {"printwepconflicts", "&Weapon Conflicts"},
    {"printbmconflicts", "&Build Menu Conflicts"},
    {"printallconflicts", "&Print all conflicts"},
    {"prefs", "&Preferences..."},
    {"helpmenu", "&Help"},
    {"vrnhnewslinkage", "&VRNH News Page"},
    {"hwodiod", "&How do i..."},
    {"howdoifixconflicts", "&Fix conflicts?"},
    {"findconflicts", "F&ind conflicts?"},
    {"useorphandetector", "&Use the orphan detector?"},
    {"getdev", "&Get development info?"},
    {"restorefilefrombackup", "&Restore a file?"},
    {"whatsthis", "&What is this program?"},
    {"support", "&Support"},
    {"eeeeemail", "&E-Mail"},
    {"weblinks", "&Web links"},
    {"gildfernweb", "Gildfern Website"},
    {"vrnhforums", "VRNH Discussion Forums"},
    {"debug", "&Debug"},
    {"corruptfiles", "&Find corrupt HPIs"},
    {"changetempdir", "Change &TEMP Dir"},
    {"refresh", "&Refresh"},
    {"viewuids", "View internal &UIDs"},
    {"viewwids", "View internal &WIDs"},
    {"viewbids", "View internal &BIDs"},
    {"cleardebug", "&Clear debug output"},
    {"testmilbug", "Test millenium bug"},
    {"debugmode", "&Debug Mode"},
    {"activeupdate", "&Vuzazo Duzude"},
    {"abbot", "A&bout"},
};

// The menu items of the window (named, no separators), in menu order.
QList<QAction*> menuItemsOf(MainForm* form)
{
    QList<QAction*> items;
    // A std::function, not a plain lambda, so the walk can call itself for each submenu. A parent
    // item is stored before its children, which keeps menu order.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            // Separators are neither collected nor descended into.
            if (a->isSeparator())
                continue;
            items << a;
            // An item that opens a submenu is kept as an item itself, and its children follow it.
            if (a->menu())
                walk(a->menu()->actions());
        }
    };
    walk(form->menuBar()->actions());
    return items;
}

// The names of what the window does not offer at start: controls and shown menu items that
// are disabled (Qt reports a hidden item as disabled too).
QStringList notOffered(MainForm* form)
{
    QStringList names;
    // Controls are checked first, then menu items; both names go into one list.
    for (QWidget* w : testing_platform::controlsOf(form))
        if (!w->isEnabled())
            names << w->objectName();
    // The isVisible test keeps hidden items out, so only items that are shown yet disabled are
    // reported.
    for (QAction* a : menuItemsOf(form))
        if (a->isVisible() && !a->isEnabled())
            names << a->objectName();
    // Sorting makes the expected string independent of child and menu order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MainFormTest, ControlsAndMenusStartInTheirDesignState)
{
    testing_platform::expectTexts(form(), kFixedTexts);
    // The menus hold no more than these items and the four links.
    QStringList unlisted;
    // Any item that is neither in kFixedTexts nor one of the four link items is collected. Joining
    // the names into one string prints every stray name in a single failure.
    for (QAction* a : menuItemsOf(form())) {
        const QString name = a->objectName();
        const bool listed = std::any_of(std::begin(kFixedTexts), std::end(kFixedTexts),
                                        [&](const testing_platform::FixedText& t) { return name == t.name; });
        if (!listed && !QStringList{"mailvrnh", "myhp", "newslink", "devlink"}.contains(name))
            unlisted << name;
    }
    EXPECT_EQ(unlisted.join(' ').toStdString(), "");
    QStringList toolTips;
    // Only controls with a tooltip are listed, in controlsOf order, so the expected string fixes
    // that order as well.
    for (QWidget* w : testing_platform::controlsOf(form()))
        if (!w->toolTip().isEmpty())
            toolTips << w->objectName() + QStringLiteral(": ") + w->toolTip();
    EXPECT_EQ(toolTips.join(" | ").toStdString(), "Image2: Click this to change the directory of your TA dir | "
                                                  "Command9: Click here! | "
                                                  "Image1: Click here to launch Vuzazo Duzude");

    // At start the window offers what needs no data; the rest waits for the check chain
    // (the archive commands for the list of archives, the others for the conflict check).
    EXPECT_EQ(notOffered(form()).join(' ').toStdString(),
              "Command1 Command2 Command3 Command4 Command5 Command6 Command7 File1 List1 List2 List3 "
              "bmalignerbutton checkbm conf copyallconflicts copybmconflicts copyhapi copyunitconflicts "
              "copyweaponconflicts menumodifier orphandetect2000 printallconflicts printbmconflicts printhapis "
              "printunitconflicts printwepconflicts readdata tainfobutton takenuids takenwep");
    // Hidden until there is something to show: the badges of hidden weapon conflicts and of
    // shared weapon names, and the advanced functions until the option is set.
    EXPECT_EQ(testing_platform::hiddenControls(form()).join(' ').toStdString(), "noticelabel tdf");
    QStringList hiddenItems;
    // Uses isVisible alone; disabled but shown items are covered by notOffered above.
    for (QAction* a : menuItemsOf(form()))
        if (!a->isVisible())
            hiddenItems << a->objectName();
    EXPECT_EQ(hiddenItems.join(' ').toStdString(), "advhpifunctions");
}

TEST_F(MainFormTest, EveryCommandHangsInTheMenuTreeWithAnAccessKeyOnItsWay)
{
    // Every menu item of the window is reached from the menu bar, and every menu on the way
    // to a command opens with its own key.
    const QList<QAction*> tree = menuItemsOf(form());
    // findChildren also finds actions that hang in no menu. Unnamed actions and separators are
    // skipped.
    QStringList outside;
    for (QAction* a : form()->findChildren<QAction*>())
        if (!a->objectName().isEmpty() && !a->isSeparator() && !tree.contains(a))
            outside << a->objectName();
    EXPECT_EQ(outside.join(' ').toStdString(), "");
    for (QAction* a : tree) {
        SCOPED_TRACE(a->objectName().toStdString());
        // The lookup by name must return the very object found in the tree.
        EXPECT_EQ(form()->menuItem(a->objectName()), a);
        if (a->menu()) {
            // Only items that open a submenu are required to carry an access key; leaf commands
            // are not checked here.
            EXPECT_FALSE(testing_platform::accessKeyOf(a->text()).isNull()) << a->text().toStdString();
        }
    }
}

TEST_F(MainFormTest, TheWindowOpensWithItsControlsReachableByKeyboard)
{
    // As the window opens, and with every control enabled, as the check chain leaves them.
    EXPECT_EQ(testing_platform::keyboardFaults(form()).join("; ").toStdString(), "");
    // Enabling every control mirrors the state the check chain leaves, so the keyboard check also
    // covers controls that start disabled.
    for (QWidget* w : testing_platform::controlsOf(form()))
        w->setEnabled(true);
    EXPECT_EQ(testing_platform::keyboardFaults(form()).join("; ").toStdString(), "");

    // Each shortcut reaches its command and no other, and no other command has one.
    const struct {
        const char* key;
        const char* item;
    } shortcuts[] = {{"Ctrl+L", "la"},   {"Ctrl+R", "readdata"}, {"Ctrl+C", "conf"},   {"Ctrl+A", "auto"},
                     {"Ctrl+F", "adaf"}, {"Ctrl+X", "qit"},      {"F6", "cleardebug"}, {"F1", "abbot"}};
    QStringList withShortcut;
    for (QAction* a : menuItemsOf(form())) {
        // Each item is enabled before the shortcut checks below, so no reach test fails only
        // because the command is still disabled at start.
        a->setEnabled(true);
        if (!a->shortcut().isEmpty())
            withShortcut << a->objectName();
    }
    QStringList expected;
    for (const auto& s : shortcuts) {
        SCOPED_TRACE(s.key);
        expected << QString::fromLatin1(s.item);
        // PortableText gives platform-neutral key names such as "Ctrl+L", which match the table.
        EXPECT_EQ(form()->menuItem(QString::fromLatin1(s.item))->shortcut().toString(QKeySequence::PortableText),
                  QString::fromLatin1(s.key));
        const QStringList reached = testing_platform::reachedByKey(form(), QKeySequence(QString::fromLatin1(s.key)));
        // A second command on the same key would show up here, joined by a comma.
        EXPECT_EQ(reached.join(", ").toStdString(), s.item);
    }
    std::sort(withShortcut.begin(), withShortcut.end());
    std::sort(expected.begin(), expected.end());
    // Both sides are sorted, so the test passes only if exactly the table's items carry a
    // shortcut, whatever their menu order.
    EXPECT_EQ(withShortcut.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(MainFormTest, WindowFontsListsAndLinkCaptions)
{
    EXPECT_EQ(form()->windowTitle(), QStringLiteral("Varnholt"));
    EXPECT_EQ(form()->centralWidget()->font().family(), QStringLiteral("Verdana"));
    // The sizes are fractional points, so they are compared as doubles; 8.25 is the window's size
    // and 6.75 the conflict lists' size.
    EXPECT_DOUBLE_EQ(form()->centralWidget()->font().pointSizeF(), 8.25);
    EXPECT_EQ(control<QLabel>("Label2")->text(), VersionLabel);
    EXPECT_TRUE(control<QLabel>("Label2")->font().italic());
    EXPECT_TRUE(control<QPushButton>("dummy")->isDefault());

    for (const char* list : {"List1", "List2", "List3"}) {
        SCOPED_TRACE(list);
        // Each conflict list holds a single placeholder line until the check fills it.
        EXPECT_EQ(listLines(QString::fromLatin1(list)), QStringList{QStringLiteral("[Data not checked yet]")});
        EXPECT_DOUBLE_EQ(control(QString::fromLatin1(list))->font().pointSizeF(), 6.75);
    }
    // The archive list has the window's own font.
    EXPECT_DOUBLE_EQ(control("File1")->font().pointSizeF(), 8.25);
    EXPECT_EQ(form()->File1()->count(), 0);
    // The design pattern matches no archive, which is why the list starts empty.
    EXPECT_EQ(form()->File1()->pattern(), QStringLiteral("*.momfd"));

    // The hidden item is usable as soon as the option shows it.
    menuItem("advhpifunctions")->setVisible(true);
    // Only its visibility holds the item back; it is already enabled.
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
    // clickMenu reports false and triggers nothing when the item is disabled or hidden.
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
    // Return is sent to the window, not to the button, so the default-button handling must catch
    // it from there.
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
    // twipGeometry reads the stored twip values, so a half-twip such as 2582.5 is compared exactly
    // and never goes through pixel rounding.
    const windows::TwipGeometry r = form->twipGeometry(QString::fromLatin1(e.name));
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
    // For 10000 x 6000, Frame8 takes the bottom 375 (top 5625). Frame1 is 10000 / 100 * 30 - 100 =
    // 2900 wide and 6000 - 375 - 100 = 5525 tall. Frame2 starts 100 after it, at 3000, and is 7000
    // wide. Frame4 and Frame7 each take half of Frame3's 5165, which is 2582.5, so Frame7 starts
    // at 240 + 2582.5 = 2822.5.
    form()->applyLayout(10000, 6000);
    for (const Expected& e : kLayout10000x6000)
        expectGeometry(form(), e);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line1")).x1, 10000);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line2")).x2, 10000);
    EXPECT_DOUBLE_EQ(form()->lineEnds(QStringLiteral("Line2")).x1, 0);

    // Pixels are the twips at 15 per pixel.
    const QRect list2 = control("List2")->geometry();
    // Left and top follow the same rule: 120 / 15 = 8 and 240 / 15 = 16.
    EXPECT_EQ(list2, QRect(8, 16, 205, 110)); // 3080 / 15 = 205.3, 1647.5 / 15 = 109.8
}

TEST_F(MainFormTest, TheGameFolderShowsTheEndThatFitsBeforeTheIconAndTheWholePathAsItsToolTip)
{
    form()->show();
    // The label can only elide against a real width once the window is shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    auto* label = control<PictureLabel>("Label1");
    const QWidget* icon = control("Image2");
    const QString longPath = QStringLiteral("/home/player/Games/Cavedog Entertainment/Total Annihilation/TA/");
    const QString shortPath = QStringLiteral("/ta/");
    // The three widths move Image2 as the layout changes, and the label must stay left of it at
    // each one.
    for (const QSize size : {QSize(713, 427), QSize(560, 427), QSize(1400, 600)}) {
        SCOPED_TRACE(size.width());
        form()->resize(size);
        QApplication::processEvents();
        EXPECT_LE(label->geometry().right(), icon->geometry().left() - 1) << "the icon covers no text";

        label->setText(longPath);
        const QString shown = label->shownText();
        // The shown text starts with an ellipsis character; mid(1) drops that character so the
        // rest can be tested as a tail of the full path.
        EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(longPath.endsWith(shown.mid(1))) << shown.toStdString();
        // At least the ellipsis and three characters of the path.
        EXPECT_GE(shown.size(), 4);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        // The tooltip event is sent directly, so the full path is checked without a real hover.
        QHelpEvent hover(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
        QApplication::sendEvent(label, &hover);
        EXPECT_EQ(QToolTip::text(), longPath);
        QToolTip::hideText();

        label->setText(shortPath);
        EXPECT_EQ(label->shownText(), shortPath);
        // A path that fits is shown whole, and text() returns the path as it was set, not the
        // shown form.
        EXPECT_EQ(label->text(), shortPath);
    }

    // A folder name that looks like markup is read as it is, not drawn as markup.
    const QString markup = QStringLiteral("/games/<b>TA</b> &amp; more/");
    label->setText(markup);
    QHelpEvent hover(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &hover);
    QTextDocument read;
    // The tooltip is read back as HTML. Its plain text equals the raw folder name only if the
    // label escaped the tags and the entity instead of letting them through.
    read.setHtml(QToolTip::text());
    EXPECT_EQ(read.toPlainText(), markup);
    QToolTip::hideText();
}

TEST_F(MainFormTest, LayoutKeepsRefusedSizesAndGoesOnWithTheOtherSteps)
{
    form()->applyLayout(10000, 6000);
    // At 1000 twips wide several computed widths turn negative. Those widths are refused, and the
    // other steps still run.
    form()->applyLayout(1000, 6000);
    // Applied: Frame1 = 1000 / 100 * 30 - 100, Frame2 = the rest less 100.
    expectGeometry(form(), {"Frame1", 0, 120, 200, 5525});
    expectGeometry(form(), {"Frame2", 300, 120, 700, 5525});
    // Frame3 is (700 - 3 * 120) / 2 = 170 wide, placed at 120 + 170 + 120 = 410.
    expectGeometry(form(), {"Frame3", 410, 240, 170, 5165});
    // Image1 keeps its 310-twip distance from the right edge: 1000 - 310 = 690, as 10000 - 310 =
    // 9690 before.
    expectGeometry(form(), {"Image1", 690, 120, 240, 240});
    // Label2 is right-aligned, so its left is 1000 - 1215 = -215. A negative position is accepted;
    // only negative widths are refused.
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
    // Twips are 15 per pixel of the client area, so the expected values are derived from its real
    // size after the resize.
    const double W = client->width() * 15.0;
    const double H = client->height() * 15.0;
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame8")).width, W);
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame1")).width, W / 100 * 30 - 100);
    // The height follows the same rule as the width: the client height less Frame8's 375 and a 100
    // gap.
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame1")).height, H - 375 - 100);

    form()->applyLayout(10000, 6000);
    form()->setWindowState(Qt::WindowMinimized);
    form()->Form_Resize();
    // While minimized, Form_Resize leaves the layout alone, so Frame8 keeps the 10000 set by
    // applyLayout.
    EXPECT_DOUBLE_EQ(form()->twipGeometry(QStringLiteral("Frame8")).width, 10000);
    form()->setWindowState(Qt::WindowNoState);
    form()->Form_Resize();
    // Once restored, the same call lays the window out again from the client area.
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
    // Shortcuts only reach the window once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));

    // While conf is disabled, its shortcut must not run it.
    QTest::keyClick(form(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);

    menuItem("conf")->setEnabled(true);
    auto* list = control<QListWidget>("List1");
    list->setEnabled(true);
    list->setFocus();
    // The key goes to the focused list itself. The menu shortcut must still win over the list's
    // own copy key.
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
    // remove('&') drops only the access-key marker; the caption around it must stay as designed.
    EXPECT_EQ(frame->title().remove('&'), "Detected HAPI Archives");
    auto* units = control<QListWidget>("List1");
    units->setEnabled(true);
    units->setFocus();
    ASSERT_FALSE(frame->isAncestorOf(QApplication::focusWidget()));
    // Alt+T is the frame's access key. Focus starts in List1, outside the frame, and must move to
    // a control inside it.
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
        // The menu is closed and Escape sent to the bar, so the next Alt key starts from a closed
        // menu bar.
        menu->hide();
        QTest::keyClick(form()->menuBar(), Qt::Key_Escape);
    }
}

TEST_F(MainFormTest, CtrlCInAListNeitherCopiesNorCuts)
{
    form()->show();
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    // A known text is placed first; any copy by a list would replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));

    for (const char* name : {"List1", "File1"}) {
        SCOPED_TRACE(name);
        auto* list = control<QListWidget>(QString::fromLatin1(name));
        list->setEnabled(true);
        list->addItem(QStringLiteral("ARM Alpha & ARM Bravo"));
        list->setCurrentRow(list->count() - 1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        // Ctrl+Insert is the other common copy key, so it is tried as well.
        QTest::keyClick(list, Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
        // The fixture's record of the program's clipboard writes must stay empty too.
        EXPECT_TRUE(clipboard.history.isEmpty());
    }
}

TEST_F(MainFormTest, TheDefaultButtonIsNeverSeen)
{
    // Wide enough that the button's place lies inside the conflict area.
    form()->show();
    // At 1200 pixels wide, the button's place falls inside the visible client area.
    form()->resize(1200, 500);
    form()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
    auto* dummy = control<QPushButton>("dummy");
    ASSERT_TRUE(dummy->isVisible());
    // A 4-pixel margin also catches any frame or focus ring drawn around the button.
    const QRect area = dummy->geometry().adjusted(-4, -4, 4, 4);
    QWidget* client = form()->centralWidget();
    ASSERT_TRUE(client->rect().contains(area));

    const QImage with = client->grab(area).toImage();
    dummy->hide();
    const QImage without = client->grab(area).toImage();
    // The area must look the same with and without the button, so the button draws nothing
    // visible.
    EXPECT_EQ(with, without);
    dummy->show();

    // It still takes Enter and the focus that "Notice" passes on.
    EXPECT_TRUE(dummy->isDefault());
    control<QPushButton>("Command9")->setFocus();
    QApplication::processEvents();
    // After events are processed, focus given to Notice has moved on to the hidden default button.
    EXPECT_TRUE(dummy->hasFocus());
}

// ---- the commands ------------------------------------------------------------------------------------

namespace {

using chain_tests::State;

class MainFormCommandsTest : public chain_tests::CommandWalkTest {};

TEST_F(MainFormCommandsTest, EveryMenuCommandIsOfferedOnTheWayThroughTheCheckChainAndDoesSomething)
{
    // The commands of the menu tree, and the first state of the chain that offers each.
    QStringList commands;
    QMap<QString, State> offeredIn;
    // The states run in chain order. Each command records only the first state that enables it;
    // later states do not overwrite it.
    for (const State state : {State::Fresh, State::Listed, State::Read, State::Checked}) {
        freshWindow(state);
        for (QAction* a : menuItemsOf(form())) {
            if (a->menu())
                continue;
            // Commands are taken from the Fresh window only; items that open a submenu are skipped
            // above.
            if (state == State::Fresh)
                commands << a->objectName();
            if (!offeredIn.contains(a->objectName()) && isEnabled(a->objectName()))
                offeredIn.insert(a->objectName(), state);
        }
    }
    ASSERT_FALSE(commands.isEmpty());

    for (const QString& name : commands) {
        SCOPED_TRACE(name.toStdString());
        // A command enabled in none of the four states fails here.
        ASSERT_TRUE(offeredIn.contains(name)) << "never offered";
        // Each command runs in a fresh window of the earliest state that offers it, so earlier
        // runs leave nothing behind. runAndObserve must then report some visible effect.
        freshWindow(offeredIn.value(name));
        EXPECT_FALSE(runAndObserve(name).isEmpty()) << "nothing to be seen";
    }
}

TEST_F(MainFormCommandsTest, ACaptionShownInSeveralPlacesReadsTheSameInEach)
{
    using testing_platform::withoutAccessKey;
    // The button that repeats a menu command bears the command's caption.
    EXPECT_EQ(control<QPushButton>("Command1")->text().toStdString(),
              withoutAccessKey(menuItem("menumodifier")->text()).toStdString());

    // The copy of the archive list is titled as the frame that holds the list.
    freshWindow(State::Listed);
    ASSERT_TRUE(clickMenu("copyhapi"));
    ASSERT_EQ(clipboard.history.size(), 1);
    // The first line of the copied text, up to the first CR LF, must equal the frame caption
    // without its '&'.
    EXPECT_EQ(clipboard.history[0].section(QStringLiteral("\r\n"), 0, 0).toStdString(),
              withoutAccessKey(control<QGroupBox>("Frame5")->title()).toStdString());

    // The hint after the check names the frame of the conflict lists by its caption.
    freshWindow(State::Checked);
    // The status text must name the conflict frame by its caption in double quotes.
    const QString quoted = QLatin1Char('"') + control<QGroupBox>("Frame2")->title() + QLatin1Char('"');
    EXPECT_TRUE(form()->statusText().contains(quoted)) << form()->statusText().toStdString();
}

} // namespace
