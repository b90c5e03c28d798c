// The installation statistics and the table viewer, over tables filled by the test.
#include "support/ChainTestBase.h"

#include "support/Records.h"

#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/Links.h"
#include "mainwindow/SizeTexts.h"
#include "tools/AdvHPITools.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

using namespace gamedata;
using namespace mainwindow;
using namespace tools;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::writeFile;
using platform::Answer;

class StatisticsTest : public chain_tests::ChainTestBase {
protected:
    // The handler is queued before the click because the click is what shows the window;
    // qobject_cast leaves seen null when the window shown is not a TAInfo, which every caller
    // checks with ASSERT_NE.
    TAInfo* openInfo()
    {
        TAInfo* seen = nullptr;
        modal.thenDo([&seen](QWidget* w) { seen = qobject_cast<TAInfo*>(w); });
        form()->tainfobutton_Click();
        return seen;
    }
    QStringList values(TAInfo* info)
    {
        QStringList v;
        for (int n = 1; n <= 10; ++n)
            v << info->text(n)->text();
        return v;
    }
};

// ---- the size texts -------------------------------------------------------------------------

TEST(SizeTexts, GigabytesAreCutNotRoundedAndNeverInExponentForm)
{
    // One gigabyte here is 2^30 bytes. The expected texts cut the number to its first four
    // characters rather than rounding: 1.1497 gives "1.14", 123456 gives "1234", and 1e18 gives
    // "1000" instead of an exponent. Any size above zero but below a hundredth shows "0.00", while
    // exactly zero shows "0".
    const double G = 1024.0 * 1024 * 1024;
    struct Case {
        double bytes;
        const char* text;
    } cases[] = {
        {1.5 * G, "1.5 Gigabytes"},   {1.1497 * G, "1.14 Gigabytes"},      {0, "0 Gigabytes"},
        {100, "0.00 Gigabytes"},      {2 * 1024 * 1024, "0.00 Gigabytes"}, {123456 * G, "1234 Gigabytes"},
        {1e18 * G, "1000 Gigabytes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gigabytesText(c.bytes), c.text) << c.bytes;
}

// The warning quotes 2.5 times the archives in gigabytes, cut the same way: 300 MB is 0.293 G,
// times 2.5 is 0.732, shown "0.73"; 5000 G times 2.5 is 12500, shown "1250".
TEST(SizeTexts, AdvancedWarningNamesTwoAndAHalfTimesTheArchives)
{
    const std::int64_t MB = 1024 * 1024;
    struct Case {
        std::int64_t bytes;
        const char* shown;
    } cases[] = {{300 * MB, "0.73"}, {6 * 1024 * MB, "15"}, {5000 * 1024 * MB, "1250"}, {0, "0"}, {1000, "0.00"}};
    // Only the sentence from ". " onward is pinned, so the wording before it may change without
    // failing this test.
    for (const Case& c : cases)
        EXPECT_TRUE(advancedSpaceWarningText(c.bytes).contains(QStringLiteral(". ") + c.shown +
                                                               " gb should suffice on your Windows drive (use Help... "
                                                               "Support... Debug... Change TEMP Dir to use another "
                                                               "drive)"))
            << advancedSpaceWarningText(c.bytes).toStdString();
}

TEST_F(StatisticsTest, TheAdvancedFunctionsWarnWithTheSizeTextOfTheArchives)
{
    // 18,470 bytes: 0.0000172 gigabytes, 0.0000430 with the factor.
    writeFile(gameFolder() / "one.ufo", std::string(18000, 'x'));
    writeFile(gameFolder() / "two.hpi", std::string(470, 'x'));
    writeFile(gameFolder() / "notes.txt", std::string(5000000, 'x'));
    Preferences::instance()->AdvHPI()->setChecked(true);
    QString warning;
    modal.thenDo([&](QWidget* w) {
        if (auto* box = qobject_cast<ErrorDialog*>(w))
            warning = box->Label2()->text();
    });
    modal.thenDo([](QWidget*) {}); // the advanced functions themselves
    ASSERT_TRUE(clickMenu("advhpifunctions"));
    EXPECT_EQ(warning, advancedSpaceWarningText(18470));
    EXPECT_TRUE(warning.contains(". 0.00 gb should suffice")) << warning.toStdString();
    // The advanced functions window is shared, so it is unloaded here to keep it out of later
    // tests.
    AdvHPITools::unload();
}

// ---- TAInfo ---------------------------------------------------------------------------------------------

TEST_F(StatisticsTest, CountsUnitsBySideBuildersMapsAndArchives)
{
    // Side is matched without regard to case, and "Both" counts on each side. This gives ARM 3
    // (ARM, arm, Both) and CORE 1 (Both). "TLL" counts in neither side but still counts among the
    // 4 units.
    addUnit({.Side = "ARM"});
    addUnit({.Side = "arm"});
    addUnit({.Side = "Both"});
    addUnit({.Side = "TLL"});
    addWeapon({.Section = "GUN", .ID = 1});
    addWeapon({.Section = "LASER", .ID = 2});
    // "armlab" and "ARMLAB" count as one builder, so there are 2 builders over 3 menu entries. The
    // normal count is units minus builders: 4 - 2 = 2.
    addMenuEntry({.UnitMenu = "armlab", .UnitName = "a", .Menu = "2"});
    addMenuEntry({.UnitMenu = "ARMLAB", .UnitName = "b", .Menu = "2"});
    addMenuEntry({.UnitMenu = "armcom", .UnitName = "c", .Menu = "2"});
    // Only .ota files count as maps, in either case, giving 2; notes.txt is ignored.
    for (const char* map : {"one.ota", "TWO.OTA", "notes.txt"})
        writeFile(workFolder() / "MAPS" / map, "x");
    writeFile(gameFolder() / "one.ufo", std::string(1000, 'x'));
    writeFile(gameFolder() / "two.hpi", std::string(500, 'x'));
    // The listed archives total 1500 bytes, shown as "0.00 Gigabytes". The empty box 8 is the
    // calculated size, which is hidden until Calculate is pressed.
    form()->File1()->setPath(TADir);
    form()->File1()->setPattern("*.ufo;*.hpi");
    // The run count in Label10 comes from the Executions setting.
    settings.values["Executions"] = "41";

    TAInfo* info = openInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->windowTitle(), "Information about your TA installation");
    //                 ARM  Weapons BM   Maps CORE Units Size        Calc Builders Normal
    EXPECT_EQ(values(info), (QStringList{"3", "2", "3", "2", "1", "4", "0.00 Gigabytes", "", "2", "2"}));
    EXPECT_EQ(info->Label10()->text(), "You have run Varnholt 41 times.");
    EXPECT_FALSE(info->text(8)->isVisibleTo(info));
}

TEST_F(StatisticsTest, EmptyCountsShowEmptyBoxesAndMoreBuildersThanUnitsGoNegative)
{
    addUnit({.Side = "ARM"});
    for (int i = 0; i < 1500; ++i) // more builders than the window once had room for
        addMenuEntry({.UnitMenu = QStringLiteral("builder%1").arg(i), .UnitName = "x", .Menu = "2"});

    TAInfo* info = openInfo();
    ASSERT_NE(info, nullptr);
    // Zero CORE units leave box 5 empty, yet zero maps in box 4 still show "0".
    EXPECT_EQ(info->text(5)->text(), ""); // no CORE unit
    EXPECT_EQ(info->text(4)->text(), "0");
    EXPECT_EQ(info->text(9)->text(), "1500");
    // The normal count is not clamped at zero: 1 unit minus 1500 builders gives -1499.
    EXPECT_EQ(info->text(10)->text(), "-1499");
    // With no listed archives, the size is exactly zero, so it shows "0" rather than "0.00".
    EXPECT_EQ(info->text(7)->text(), "0 Gigabytes");
    EXPECT_EQ(info->Label10()->text(), "You have run Varnholt 0 times.");
}

TEST_F(StatisticsTest, CalculateAddsTheUnpackedSizesOnceAndAVanishedArchiveCountsNothing)
{
    // Only a.ufo is read in the end: its entries unpack to 3000 + 2000 = 5000 bytes. b.hpi is
    // listed but deleted before Calculate, and c.ccx does not open as an archive; both add
    // nothing.
    fixtures::GameFolderBuilder(gameFolder())
        .archive("a.ufo", {fixtures::ArchiveEntry::file("units\\a.fbi", std::string(3000, 'a')),
                           fixtures::ArchiveEntry::file("units\\b.fbi", std::string(2000, 'b'))})
        .archive("b.hpi", {fixtures::ArchiveEntry::file("x.txt", std::string(5000, 'c'))});
    writeFile(gameFolder() / "c.ccx", "not an archive");
    form()->File1()->setPath(TADir);
    form()->File1()->setPattern(mainwindow::chain::ArchivePattern);
    fs::remove(gameFolder() / "b.hpi"); // gone after the listing

    TAInfo* info = nullptr;
    QString calculated;
    bool buttonAfter = true;
    // Calculate is clicked inside the handler, while the window is still shown modally.
    modal.thenDo([&](QWidget* w) {
        info = qobject_cast<TAInfo*>(w);
        info->Command2()->click();
        calculated = info->text(8)->text();
        // After one calculation the button is disabled, which keeps the same archives from being
        // added twice.
        buttonAfter = info->Command2()->isEnabled();
    });
    form()->tainfobutton_Click();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(calculated, gigabytesText(5000)); // b.hpi is gone, c.ccx does not open
    EXPECT_FALSE(buttonAfter);

    // The next opening starts afresh.
    TAInfo* next = openInfo();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Command2()->isEnabled());
    EXPECT_FALSE(next->text(8)->isVisibleTo(next));
}

// ---- DBugger ----------------------------------------------------------------------------------------------

TEST_F(StatisticsTest, TableViewerWithNothingLoadedSaysSo)
{
    // With empty tables, the load shows a message with an empty title, yet it still disables its
    // button. The count label keeps its initial text.
    DBugger* viewer = DBugger::instance();
    viewer->Command1()->click();
    EXPECT_EQ(dialogs.last().request.text, "no data to load duh!!!!!");
    EXPECT_EQ(dialogs.last().request.title, "");
    EXPECT_FALSE(viewer->Command1()->isEnabled());
    EXPECT_EQ(viewer->list(1)->count(), 0);
    EXPECT_EQ(viewer->countLabel(1)->text(), "Label1");
}

TEST_F(StatisticsTest, TableViewerListsEveryRecordSortedWithItsNumberAndShowsItsFields)
{
    addUnit({.SourceUFO = "pack.ufo", .FileName = "zed.fbi", .Name = "zed", .Side = "ARM", .UnitNumber = 12345678.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "Alpha.fbi", .Name = "Alpha", .Side = "CORE", .UnitNumber = 3.0f});
    addUnit({.SourceUFO = "pack.ufo", .FileName = "alpha.fbi", .Name = "alpha", .Side = "CORE", .UnitNumber = 4.0f});
    Units[2].Weapon1 = "GUN";
    Units[2].Description = "First";
    addWeapon({.Section = "GUN", .ID = -3});
    addMenuEntry({.UnitMenu = "armlab", .UnitName = "zed", .Menu = "2"});
    BuildMenus[1].SourceUFO = "menus.ufo";
    BuildMenus[1].FileName = "armlab.tdf";
    BuildMenus[1].MenuEntry = 2;
    BuildMenus[1].Button = 4;

    DBugger* viewer = DBugger::instance();
    viewer->Command1()->click();
    QStringList units;
    QList<int> numbers;
    for (int i = 0; i < viewer->list(1)->count(); ++i) {
        units << viewer->list(1)->item(i)->text();
        numbers << viewer->list(1)->item(i)->data(Qt::UserRole).toInt();
    }
    EXPECT_EQ(units, (QStringList{"Alpha.fbi", "alpha.fbi", "zed.fbi"}));
    // Each list item carries its record number under Qt::UserRole. Sorted by file name, the list
    // runs Alpha (record 2), alpha (3), zed (1).
    EXPECT_EQ(numbers, (QList<int>{2, 3, 1}));
    EXPECT_EQ(viewer->countLabel(1)->text(), "3");
    EXPECT_EQ(viewer->countLabel(2)->text(), "1");
    EXPECT_EQ(viewer->countLabel(3)->text(), "1");
    EXPECT_EQ(viewer->list(3)->item(0)->text(), "zed - armlab");
    // The bar counts every record loaded: 3 units + 1 weapon + 1 menu entry = 5.
    EXPECT_EQ(viewer->bar1()->value(), 5);
    EXPECT_EQ(viewer->bar1()->maximum(), 5);
    EXPECT_FALSE(viewer->Command1()->isEnabled());

    windows::selectLine(viewer->list(1), 0);
    EXPECT_EQ(viewer->Text3()->toPlainText(), "name=Alpha\ndesc=First\nid=3\nweap1=GUN\nweap2=\nweap3=\nselfdes.=\n"
                                              "unitexpo=\nconflciting=0\nAlpha.fbi\npack.ufo\n");
    // unitDetails separates lines with "\r\n", and section 2 is the id line. The Text3 box shows
    // the same fields with "\n".
    EXPECT_EQ(DBugger::unitDetails(1).section("\r\n", 2, 2), "id=1.234568E+07");
    windows::selectLine(viewer->list(2), 0);
    EXPECT_EQ(viewer->Text1()->toPlainText(), "id = -3\nname = \nconflict = 0\ninhpi = \n\n");
    windows::selectLine(viewer->list(3), 0);
    EXPECT_EQ(viewer->Text2()->toPlainText(),
              "builder = armlab\nbuilded = zed\nmenu=2\nbutton=4\ntdfname = armlab.tdf\n"
              "menuentry = 2\nconflicts=0\nmenus.ufo\n");
}

TEST_F(StatisticsTest, TableViewerLoadsFullTables)
{
    // The weapon IDs cycle through 1 to 255, and the 5000 menu entries share 40 builders. The bar
    // ends at 1000 + 512 + 5000 = 6512.
    for (int i = 1; i <= 1000; ++i)
        addUnit({.FileName = QStringLiteral("U%1.FBI").arg(i)});
    for (int i = 1; i <= 512; ++i)
        addWeapon({.Section = QStringLiteral("W%1").arg(i), .ID = static_cast<std::int16_t>(i % 255 + 1)});
    for (int i = 1; i <= 5000; ++i)
        addMenuEntry(
            {.UnitMenu = QStringLiteral("b%1").arg(i % 40), .UnitName = QStringLiteral("u%1").arg(i), .Menu = "2"});
    DBugger* viewer = DBugger::instance();
    viewer->Command1()->click();
    EXPECT_EQ(viewer->countLabel(1)->text(), "1000");
    EXPECT_EQ(viewer->countLabel(2)->text(), "512");
    EXPECT_EQ(viewer->countLabel(3)->text(), "5000");
    EXPECT_EQ(viewer->bar1()->value(), 6512);
}

// The button first asks with a critical box. Answering No opens no window and launches no address.
// Answering Yes shows an ErrorDialog and then launches the modding page.
TEST_F(StatisticsTest, TheForbiddenButtonAsksWarnsThenOpensThePage)
{
    DBugger* viewer = DBugger::instance();
    answerNextBox(Answer::No);
    viewer->Command2()->click();
    EXPECT_EQ(dialogs.last().request.title, "This process is irreversable");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
    EXPECT_TRUE(launcher.addresses.isEmpty());
    EXPECT_TRUE(modal.shown().empty());

    answerNextBox(Answer::Yes);
    viewer->Command2()->click();
    EXPECT_EQ(modal.shownNames(), QStringList{"ErrorDialog"});
    EXPECT_EQ(launcher.addresses, QStringList{mainwindow::links::ModdingPage});
}

} // namespace
