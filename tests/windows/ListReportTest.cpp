/*
 * Checks the plain-text list reports, in which each line ends in CRLF: the title, then an optional
 * row of dashes as long as the title, then every item. The fixture's clipboard, printer and dialog
 * services record what the copy and print commands produce, and the tests compare those records
 * with ListReport called directly. A print job is the report text plus one more CRLF. A failing
 * printer raises one critical message per attempt and leaves the clipboard and the lists as they
 * were.
 */
#include "support/TestPlatform.h"

#include "windows/ListReport.h"

#include <QListWidget>

using namespace windows;

namespace {

using testing_platform::PlatformTest;

class ListReportTest : public PlatformTest {
protected:
    void SetUp() override
    {
        // The application object is made before the base setup runs, because no QListWidget can be
        // built without one.
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
    }
    // Clearing first makes the list hold exactly the given lines, in order, even when a list is
    // filled twice.
    static void fill(QListWidget& list, const QStringList& lines)
    {
        list.clear();
        list.addItems(lines);
    }
};

TEST_F(ListReportTest, OneListReports)
{
    struct Case {
        QString title;
        QStringList items;
        bool dashes;
        QString expected;
    };
    // The dashes match the title's length: "Unit ID Conflicts" has 17 characters, so its underline
    // is 17 dashes. An empty item list still gives the heading and underline, each ended by CRLF.
    const Case cases[] = {
        {UnitConflictsTitle,
         {"No conflicts found."},
         true,
         "Unit ID Conflicts\r\n-----------------\r\nNo conflicts found.\r\n"},
        {CopiedArchivesTitle, {}, true, "Detected HAPI Archives\r\n----------------------\r\n"},
        {PrintedArchivesTitle,
         {"a.ufo"},
         true,
         "Installed TA HAPI Archives\r\n--------------------------\r\na.ufo\r\n"},
        {BuildMenuConflictsTitle, {}, true, "Build Menu ID Conflicts\r\n-----------------------\r\n"},
        {WeaponConflictsTitle, {}, true, "Weapon ID Conflicts\r\n-------------------\r\n"},
        // Items exactly as shown: never cut, wrapped or trimmed.
        {"Detected Builders",
         {"  arm com  ", QString(300, 'x'), "\xC3\x9F"},
         false,
         "Detected Builders\r\n  arm com  \r\n" + QString(300, 'x') + "\r\n\xC3\x9F\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The third argument chooses the dash row; with false, the last case goes straight from
        // the title to the items.
        EXPECT_EQ(ListReport(c.title, c.items, c.dashes), c.expected);
    }
}

TEST_F(ListReportTest, AllConflictsJoinsTheSectionsWithTwoEmptyLines)
{
    QListWidget units, weapons, menus;
    fill(units, {"unit line"});
    fill(weapons, {"weapon line"});
    fill(menus, {"menu line"});
    // The lists are passed as units, weapons, menus, but the sections come out as build menu,
    // unit, weapon. Each section after the first follows two extra CRLFs.
    CopyAllConflicts(&units, &weapons, &menus);
    EXPECT_EQ(clipboard.text(), "Build Menu ID Conflicts\r\n-----------------------\r\nmenu line\r\n\r\n\r\n"
                                "Unit ID Conflicts\r\n-----------------\r\nunit line\r\n\r\n\r\n"
                                "Weapon ID Conflicts\r\n-------------------\r\nweapon line\r\n");
    PrintAllConflicts(&units, &weapons, &menus);
    ASSERT_EQ(printer.printed.size(), 1);
    // Printing all conflicts is one job holding exactly the copied text, plus the same single
    // trailing CRLF that a one-list print gets.
    EXPECT_EQ(printer.printed[0], clipboard.text() + "\r\n");
}

TEST_F(ListReportTest, CommandsUseTheirListsAndTitles)
{
    QListWidget file1, list1, list2, list3;
    fill(file1, {"a.hpi", "B.ufo"});
    fill(list1, {"u"});
    fill(list2, {"w"});
    fill(list3, {"[Data not checked yet]"});

    CopyArchiveList(&file1);
    // With two arguments, ListReport gives the dashed form. Copying the archive list uses
    // CopiedArchivesTitle, while printing the same list uses PrintedArchivesTitle.
    EXPECT_EQ(clipboard.text(), ListReport(CopiedArchivesTitle, {"a.hpi", "B.ufo"}));
    CopyUnitConflicts(&list1);
    EXPECT_EQ(clipboard.text(), ListReport(UnitConflictsTitle, {"u"}));
    CopyWeaponConflicts(&list2);
    EXPECT_EQ(clipboard.text(), ListReport(WeaponConflictsTitle, {"w"}));
    CopyBuildMenuConflicts(&list3);
    EXPECT_EQ(clipboard.text(), ListReport(BuildMenuConflictsTitle, {"[Data not checked yet]"}));

    PrintArchiveList(&file1);
    PrintUnitConflicts(&list1);
    PrintWeaponConflicts(&list2);
    PrintBuildMenuConflicts(&list3);
    // Each print command is its own job, recorded in call order.
    EXPECT_EQ(printer.printed, (QStringList{ListReport(PrintedArchivesTitle, {"a.hpi", "B.ufo"}) + "\r\n",
                                            ListReport(UnitConflictsTitle, {"u"}) + "\r\n",
                                            ListReport(WeaponConflictsTitle, {"w"}) + "\r\n",
                                            ListReport(BuildMenuConflictsTitle, {"[Data not checked yet]"}) + "\r\n"}));
    // Successful copies and prints raise no message at all.
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ListReportTest, APrinterFailureIsReportedAndChangesNothing)
{
    QListWidget list1;
    fill(list1, {"u1", "u2"});
    clipboard.setText("kept");
    // From here on, every print job fails with this reason.
    printer.failWith = QStringLiteral("No default printer is installed.");

    PrintUnitConflicts(&list1);
    // PrintReport reports the failure through its false result as well as through a message.
    EXPECT_FALSE(PrintReport("x"));

    // One message comes from PrintUnitConflicts and one from PrintReport. Both carry the same
    // generic text, whatever reason the printer gave.
    ASSERT_EQ(dialogs.messages().size(), 2u);
    for (const auto& m : dialogs.messages()) {
        EXPECT_EQ(m.request.text, "Generic Printer Error");
        EXPECT_EQ(m.request.title, "Unable to print");
        EXPECT_EQ(m.request.icon, platform::Icon::Critical);
        EXPECT_EQ(m.request.buttons, platform::Buttons::Ok);
    }
    // A failed print touches neither the clipboard nor the list it was printing.
    EXPECT_EQ(clipboard.text(), "kept");
    EXPECT_EQ(list1.count(), 2);
}

TEST_F(ListReportTest, PrintingNotice)
{
    ShowPrintingNotice();
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const auto& r = dialogs.last().request;
    // The notice breaks its lines with bare CR characters, not CRLF.
    EXPECT_TRUE(r.text.startsWith("Printing Support\r\rVRNH offers the ability to print out lists"));
    EXPECT_TRUE(r.text.endsWith("may require over 6 pages!!"));
    EXPECT_EQ(r.title, "Varnholt");
    EXPECT_EQ(r.icon, platform::Icon::None);
    EXPECT_EQ(r.buttons, platform::Buttons::Ok);
}

} // namespace
