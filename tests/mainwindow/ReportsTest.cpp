/*
 * Tests the main window's copy and print commands, which turn the archive list and the three
 * conflict lists into text reports. Each expected report is built by section(): a title, a dashed
 * underline of the same length, then one CR LF ended line for each list item. The fixture fills
 * the lists by running the auto check on the demo folder. Each test then drives commands through
 * menu items or buttons and checks the fake clipboard, printer, sound and dialog records.
 */
#include "support/ChainTestBase.h"

#include "DemoGameFolder.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "windows/ErrorDialog.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QRadioButton>

#include <memory>

namespace {

// Every report line ends in CR LF, as the literal strings in the sentinel test show.
const QString CrLf = QStringLiteral("\r\n");

QString section(const QString& title, const QStringList& lines)
{
    // The underline has one dash for each character of the title. For example, "Unit ID Conflicts"
    // (17 characters) gets 17 dashes. An empty list gives only the title and underline, which is
    // what copyhapi is expected to yield before any check.
    QString text = title + CrLf + QString(title.size(), QLatin1Char('-')) + CrLf;
    for (const QString& line : lines)
        text += line + CrLf;
    return text;
}

// The order in which File1 is expected to list the demo archives; the copy and print commands of
// the archive list report them in this order.
const QStringList kArchives = {"AcmeArmory.ufo",  "BoltWalkers.ufo", "CoreStrike.hpi",
                               "DuneRaiders.ccx", "rev31.gp3",       "ShieldPack.ufo"};
// What the auto check is expected to put in List1, one line for each clashing pair; List2 and
// List3 below hold the weapon and build menu clashes.
const QStringList kUnits = {"ARM Acme Tank & ARM Bolt Walker", "CORE Core Striker & CORE Dune Drake"};
const QStringList kWeapons = {"BLT_LASER & ACM_CANNON (180)", "DRK_FLAMER & CST_ROCKET (181)"};
const QStringList kMenus = {"armlab: Menu 2 Button 4(acmtank & armjeth)", "armlab: Menu 3 Button 1(ashield & bltwalk)",
                            "corlab: Menu 3 Button 2(cstrike & drake)"};

class ReportsTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        settings.values["Precache"] = "No";
    }

    // The demo folder, checked by "&Auto Check".
    void checkDemoFolder()
    {
        fixtures::buildDemoGameFolder(gameFolder());
        ASSERT_TRUE(clickMenu("auto"));
        ASSERT_EQ(listLines("List1"), kUnits);
        ASSERT_EQ(listLines("List2"), kWeapons);
        ASSERT_EQ(listLines("List3"), kMenus);
        // Cleared so the tests' sound checks see only the sounds played by the commands under
        // test, not those of the check.
        sound.paths.clear();
    }

    QString allConflicts() const
    {
        // The combined report puts build menus first, then units, then weapons. Each section
        // already ends in CR LF, so the two added CR LFs leave two empty lines between sections.
        return section("Build Menu ID Conflicts", kMenus) + CrLf + CrLf + section("Unit ID Conflicts", kUnits) + CrLf +
               CrLf + section("Weapon ID Conflicts", kWeapons);
    }
};

TEST_F(ReportsTest, CopyAndPrintCommandsReportTheListsAsShown)
{
    checkDemoFolder();
    struct Case {
        const char* command;
        bool button; // a button of the main window that runs the command
        bool printed;
        QString report;
    };
    // The copy and print commands of the archive list use different titles. Command7 and Command4
    // are buttons that are expected to give the same report as a menu command.
    const Case cases[] = {
        {"copyhapi", false, false, section("Detected HAPI Archives", kArchives)},
        {"Command7", true, false, section("Detected HAPI Archives", kArchives)},
        {"copyunitconflicts", false, false, section("Unit ID Conflicts", kUnits)},
        {"copyweaponconflicts", false, false, section("Weapon ID Conflicts", kWeapons)},
        {"copybmconflicts", false, false, section("Build Menu ID Conflicts", kMenus)},
        {"copyallconflicts", false, false, allConflicts()},
        {"printhapis", false, true, section("Installed TA HAPI Archives", kArchives)},
        {"printunitconflicts", false, true, section("Unit ID Conflicts", kUnits)},
        {"printwepconflicts", false, true, section("Weapon ID Conflicts", kWeapons)},
        {"Command4", true, true, section("Weapon ID Conflicts", kWeapons)},
        {"printbmconflicts", false, true, section("Build Menu ID Conflicts", kMenus)},
        {"printallconflicts", false, true, allConflicts()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Both outputs are reset before each command, so a command that wrote to the wrong one
        // shows up: a print must leave "-" on the clipboard, and a copy must print nothing.
        clipboard.setText("-");
        printer.printed.clear();
        // Buttons and menu items are clicked through different helpers of the base class; the
        // ASSERT stops the loop if the control cannot be found.
        ASSERT_TRUE(c.button ? clickButton(c.command) : clickMenu(c.command));
        if (c.printed) {
            // One text item and a line end, as one document.
            EXPECT_EQ(printer.printed, QStringList{c.report + CrLf});
            EXPECT_EQ(clipboard.text(), "-");
        } else {
            EXPECT_EQ(clipboard.text(), c.report);
            EXPECT_TRUE(printer.printed.isEmpty());
        }
    }
    // The main window is hidden here: the commands ran without their click.
    EXPECT_TRUE(sound.paths.isEmpty());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ReportsTest, PrinterFailureShowsThePrinterErrorAndLosesNothing)
{
    checkDemoFolder();
    clipboard.setText("kept");
    // With failWith set, every print attempt fails with this message. The loop below checks that
    // each of the five print commands reports it in exactly one critical box.
    printer.failWith = QStringLiteral("No default printer is installed.");
    for (const char* command :
         {"printhapis", "printunitconflicts", "printwepconflicts", "printbmconflicts", "printallconflicts"}) {
        SCOPED_TRACE(command);
        // Cleared per command, so the size check counts the boxes of that one command only.
        dialogs.clear();
        ASSERT_TRUE(clickMenu(command));
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_EQ(dialogs.last().request.text, "Generic Printer Error");
        EXPECT_EQ(dialogs.last().request.title, "Unable to print");
        EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
        EXPECT_EQ(dialogs.last().request.buttons, platform::Buttons::Ok);
    }
    // A failed print sends nothing to the printer and leaves the clipboard and all four lists as
    // they were.
    EXPECT_TRUE(printer.printed.isEmpty());
    EXPECT_EQ(clipboard.text(), "kept");
    EXPECT_EQ(listLines("File1"), kArchives);
    EXPECT_EQ(listLines("List1"), kUnits);
    EXPECT_EQ(listLines("List2"), kWeapons);
    EXPECT_EQ(listLines("List3"), kMenus);

    // The printer back: the next print goes out whole.
    printer.failWith.reset();
    ASSERT_TRUE(clickMenu("printallconflicts"));
    // After the failure is reset, the combined report must come out in one piece with its trailing
    // line end.
    EXPECT_EQ(printer.printed, QStringList{allConflicts() + CrLf});
}

TEST_F(ReportsTest, SentinelListsAndTheNoticeAboutPrinting)
{
    // Before any check the lists hold their design line, which the reports copy as it is.
    for (const char* item : {"copyunitconflicts", "copyhapi"})
        form()->menuItem(item)->setEnabled(true);
    ASSERT_TRUE(clickMenu("copyunitconflicts"));
    // Before a check, the unit list holds the single line "[Data not checked yet]", and it is
    // copied like any item. The archive list is empty, so only the title and underline are copied.
    EXPECT_EQ(clipboard.text(), "Unit ID Conflicts\r\n-----------------\r\n[Data not checked yet]\r\n");
    ASSERT_TRUE(clickMenu("copyhapi"));
    EXPECT_EQ(clipboard.text(), "Detected HAPI Archives\r\n----------------------\r\n");

    // Shown so that the notice's command plays its click sound; with the window hidden, the
    // earlier test expects no sound.
    form()->show();
    ASSERT_TRUE(clickMenu("printwarning"));
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const platform::MessageRequest& box = dialogs.last().request;
    // The heading and the body are separated by two bare CRs, not CR LF.
    EXPECT_EQ(box.text, "Printing Support\r\rVRNH offers the ability to print out lists of conflicts and other "
                        "information. However, I can only throw text at the printer driver, so it will print a long "
                        "list of all the items in a list. So the HAPI archive, when printed, may require over 6 "
                        "pages!!");
    EXPECT_EQ(box.title, "Varnholt");
    EXPECT_EQ(box.icon, platform::Icon::None);
    EXPECT_EQ(box.buttons, platform::Buttons::Ok);
}

} // namespace
