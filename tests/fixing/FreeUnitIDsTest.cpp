/*
 * Tests of the FreeUnitIDs window: its design state, the one line per unit in the list, the
 * details shown for the selected line, the Check button's verdict on a typed number, the
 * statistics text, and Copy, Print and Done. Each test fills the shared Units table through
 * addUnit before calling FreeUnitIDs::instance(), and then drives the window through its controls.
 * SetUp and TearDown unload the window, so every test starts with a window built anew. The
 * dialogs, sound, clipboard, printer and modal recorders from the base fixture stand in for what
 * the user would see and hear.
 */
#include "support/FixingTestBase.h"

#include "fixing/FreeUnitIDs.h"
#include "support/ListGestures.h"
#include "windows/ListUtil.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;

// Text of the box shown when Check refuses what was typed as no usable number; the refusal branch
// of the Check test compares against it.
const QString UnableToComply = QStringLiteral("Please enter a unit ID to check into the text box");

class FreeUnitIDsTest : public FixingTest {
protected:
    // Unloads any window left from an earlier test, so that instance() builds the window from this
    // test's tables.
    void SetUp() override
    {
        FixingTest::SetUp();
        FreeUnitIDs::unload();
        // Sounds are turned on so that every test can assert the button.wav a click plays.
        Preferences::instance()->soundsyes()->setChecked(true);
    }
    void TearDown() override
    {
        FreeUnitIDs::unload();
        // Runs any deleteLater still pending, such as one the unload may have posted, so the
        // window is gone before the base fixture clears the shared state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FixingTest::TearDown();
    }

    // Finds the row whose line stands for the given record, through the record list kept per line;
    // QList::indexOf gives -1 when no line holds it. In OneLinePerUnitSortedAsText, rowOf(a) would
    // be 1, since f sorts first.
    static int rowOf(const QListWidget* list, int record) { return static_cast<int>(recordsOf(list).indexOf(record)); }
};

TEST_F(FreeUnitIDsTest, DesignState)
{
    FreeUnitIDs* w = FreeUnitIDs::instance();
    EXPECT_EQ(w->windowTitle(), "Unit ID's Currently being used");
    testing_platform::expectTexts(w, {{"Frame2", "Unit Information"},
                                      {"Frame15", "Unit Picture"},
                                      {"Frame3", "[UNITNAME]"},
                                      {"Label3", ""},
                                      {"Frame4", "Weapons"},
                                      {"Frame5", "Weapon 1"},
                                      {"Label4", ""},
                                      {"Frame6", "Weapon 2"},
                                      {"Label5", ""},
                                      {"Frame7", "Weapon 3"},
                                      {"Label6", ""},
                                      {"Frame8", "More Statistics"},
                                      {"Label2", "For more info click below"},
                                      {"Command5", "Stats Page"},
                                      {"Frame1", "Actions"},
                                      {"Label1", "Check ID"},
                                      {"Command2", "Check"},
                                      {"Command1", "Done"},
                                      {"Command3", "Copy"},
                                      {"Command4", "Print"}});
    EXPECT_EQ(testing_platform::hiddenControls(w).join(' ').toStdString(), "");
    // Stats Page stays disabled until a line is selected; the selection test below checks that it
    // becomes enabled.
    EXPECT_FALSE(w->Command5()->isEnabled());
    // Check is the default button, so Return in the text box runs a check (see
    // EnterInTheNumberBoxChecksOnce).
    EXPECT_TRUE(w->Command2()->isDefault());
    EXPECT_FALSE(w->Command3()->icon().isNull());
    EXPECT_FALSE(w->Command4()->icon().isNull());
    EXPECT_EQ(w->Text1()->text(), "");
    EXPECT_EQ(w->List1()->count(), 0); // no units loaded
    // The user reaches the list, the text box and every button offered by Tab.
    EXPECT_EQ(testing_platform::keyboardFaults(w).join("; ").toStdString(), "");
}

// Each line shows the number padded to seven digits, the side and the name, and the lines sort as
// text. -3 becomes "-0000003", which comes first because '-' sorts before '0'; arma and arme both
// show 0000005 and fall in name order.
TEST_F(FreeUnitIDsTest, OneLinePerUnitSortedAsText)
{
    const int a = addUnit(QStringLiteral("arma"), 5);
    const int b = addUnit(QStringLiteral("armb"), 1234567);
    const int c = addUnit(QStringLiteral("armc"), 12345678);
    const int d = addUnit(QStringLiteral("armd"), 2000000);
    const int e = addUnit(QStringLiteral("arme"), 5); // shares its number with arma
    const int f = addUnit(QStringLiteral("armf"), -3);
    // The side on a line comes from the record, so this one reads CORE.
    Units[f].Side = QStringLiteral("CORE");

    FreeUnitIDs* w = FreeUnitIDs::instance();
    // Eight digits sort as text, before the smaller 2000000.
    EXPECT_EQ(linesOf(w->List1()), (QStringList{
                                       "-0000003 - CORE armf name",
                                       "0000005 - ARM arma name",
                                       "0000005 - ARM arme name",
                                       "1234567 - ARM armb name",
                                       "12345678 - ARM armc name",
                                       "2000000 - ARM armd name",
                                   }));
    // Line i carries record i of this order, which is how rowOf and the selection find the unit
    // back.
    EXPECT_EQ(recordsOf(w->List1()), (QList<int>{f, a, e, b, c, d}));
}

// Selecting a line fills the name and weapon labels, writes "None" for an empty weapon slot and
// enables Stats Page.
TEST_F(FreeUnitIDsTest, SelectingALineShowsTheUnitAndEnablesTheStatistics)
{
    const int plain = addUnit(QStringLiteral("armgun"), 10);
    Units[plain].Weapon1 = QStringLiteral("ARM_GUN");
    Units[plain].Weapon3 = QStringLiteral("ARM_BOMB");
    const int armed = addUnit(QStringLiteral("armlaser"), 11);
    Units[armed].Weapon2 = QStringLiteral("LASER");
    const int bare = addUnit(QStringLiteral("armbare"), 12);
    // Only armgun gets a picture file; the other units have none.
    writePicture(QStringLiteral("armgun"), Red);

    FreeUnitIDs* w = FreeUnitIDs::instance();
    windows::selectLine(w->List1(), rowOf(w->List1(), plain));
    EXPECT_TRUE(w->Command5()->isEnabled());
    EXPECT_EQ(w->Label3()->text(), "armgun");
    EXPECT_EQ(w->Label4()->text(), "ARM_GUN");
    EXPECT_EQ(w->Label5()->text(), "None");
    EXPECT_EQ(w->Label6()->text(), "ARM_BOMB");
    EXPECT_EQ(shown(w->Image1()), Red);

    // No picture to be had: the grey box.
    windows::selectLine(w->List1(), rowOf(w->List1(), armed));
    EXPECT_EQ(w->Label3()->text(), "armlaser");
    EXPECT_EQ(w->Label5()->text(), "LASER");
    EXPECT_EQ(shown(w->Image1()), Grey);

    // Pictures off: the texts change, the picture stays.
    setPictures(false);
    // armgun has a picture, yet with pictures off it shows the grey box.
    windows::selectLine(w->List1(), rowOf(w->List1(), plain));
    EXPECT_EQ(shown(w->Image1()), Grey);
    windows::selectLine(w->List1(), rowOf(w->List1(), bare));
    EXPECT_EQ(w->Label4()->text(), "None");
    EXPECT_EQ(w->Label6()->text(), "None");
    EXPECT_TRUE(w->Command5()->isEnabled());
    // None of these selections opens a message box.
    EXPECT_TRUE(dialogs.messages().empty());
}

// Each gesture from listGestures moves the selection its own way; the labels must follow the row
// it lands on.
TEST_F(FreeUnitIDsTest, TheDetailsFollowTheSelectedLineHoweverItMoves)
{
    for (int i = 1; i <= 4; ++i)
        addUnit(QStringLiteral("armunit%1").arg(i), 10 + i);
    FreeUnitIDs* w = FreeUnitIDs::instance();
    w->show();
    // The window is shown and exposed first so that the gestures reach a visible list.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (const testing_platform::ListGesture& gesture : testing_platform::listGestures()) {
        SCOPED_TRACE(gesture.name);
        // Each gesture starts from the first line, so where it lands depends on the gesture alone.
        windows::selectLine(w->List1(), 0);
        gesture.act(w->List1());
        const int line = gesture.lineIn(w->List1());
        ASSERT_EQ(w->List1()->currentRow(), line);
        EXPECT_EQ(w->Label3()->text(), Units[recordsOf(w->List1())[line]].UnitName);
        // Numbers 11 to 14 sort in the order the units were added, so line n holds armunit n+1.
        EXPECT_EQ(w->Label3()->text(), QStringLiteral("armunit%1").arg(line + 1));
    }
}

TEST_F(FreeUnitIDsTest, CheckTellsWhetherATypedNumberIsFree)
{
    const int tank = addUnit(QStringLiteral("armtank"), 14);
    Units[tank].Name = QStringLiteral("Tank");
    // A unit numbered 7.5 is added to check how a fractional number compares with whole ones.
    addUnit(QStringLiteral("armhalf"), 7.5f);
    // 2147483520 is the largest float below 2^31, so this unit tests the top of the 32-bit range.
    const int big = addUnit(QStringLiteral("corbig"), 2147483520.0f);
    Units[big].Side = QStringLiteral("CORE");
    Units[big].Name = QStringLiteral("Big");

    // One typed text, with the box text and title expected for it.
    struct Case {
        const char* typed;
        const char* text; // nullptr: refused as no number
        const char* title;
    };
    // 12.5 rounds to 12, the even neighbour, and leading spaces are accepted. 2147483647 is the
    // highest number taken as valid, while 0 is refused like text that holds no number.
    const Case cases[] = {
        {"14", "ID 14 is taken by the\rARM Tank", "ID taken"},
        {"  13.5", "ID 14 is taken by the\rARM Tank", "ID taken"}, // halves to the even neighbour
        {"12.5", "ID 12 is free", "Unit ID Free"},
        {"-3", "ID -3 is free", "Unit ID Free"},
        {"7", "ID 7 is free", "Unit ID Free"}, // a unit numbered 7.5 takes no whole number
        {"8", "ID 8 is free", "Unit ID Free"},
        {"2147483520", "ID 2147483520 is taken by the\rCORE Big", "ID taken"},
        {"2147483647", "ID 2147483647 is free", "Unit ID Free"},
        {"0", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"tank", nullptr, nullptr},
        {"2147483648", nullptr, nullptr}, // beyond 32 bits
        {"-99999999999", nullptr, nullptr},
        {"1e400", nullptr, nullptr},
    };
    FreeUnitIDs* w = FreeUnitIDs::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The recorders are cleared for each case, so each case sees only its own box and sound.
        dialogs.clear();
        sound.paths.clear();
        w->Text1()->setText(QString::fromLatin1(c.typed));
        w->Command2()->click();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const platform::MessageRequest& box = dialogs.last().request;
        if (c.text) {
            EXPECT_EQ(box.text, QString::fromLatin1(c.text));
            EXPECT_EQ(box.title, QString::fromLatin1(c.title));
            // A taken ID gets the warning icon and a free one the information icon.
            EXPECT_EQ(box.icon, box.title == "ID taken" ? platform::Icon::Warning : platform::Icon::Information);
            // An accepted check empties the text box; a refused one leaves the typed text in place
            // (see the else branch).
            EXPECT_EQ(w->Text1()->text(), "");
        } else {
            EXPECT_EQ(box.text, UnableToComply);
            EXPECT_EQ(box.title, "Unable to comply");
            EXPECT_EQ(box.icon, platform::Icon::Warning);
            EXPECT_EQ(w->Text1()->text(), QString::fromLatin1(c.typed));
        }
        // Every click of Check plays button.wav once, whether the check is accepted or refused.
        EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    }
}

TEST_F(FreeUnitIDsTest, EnterInTheNumberBoxChecksOnce)
{
    addUnit(QStringLiteral("armtank"), 14);
    FreeUnitIDs* w = FreeUnitIDs::instance();
    // The action runs while showModal keeps the window up; a single Return must give exactly one
    // check box.
    modal.thenDo([&](QWidget*) {
        w->Text1()->setFocus();
        w->Text1()->setText(QStringLiteral("15"));
        QTest::keyClick(w->Text1(), Qt::Key_Return);
    });
    platform::modal().showModal(w);
    EXPECT_EQ(dialogs.texts(), QStringList{"ID 15 is free"});
}

// UnitStatsText builds the CR LF text that Stats Page shows, here for one unit with every field
// filled and one with its weapons empty.
TEST_F(FreeUnitIDsTest, StatisticsOfTheSelectedUnit)
{
    const int full = addUnit(QStringLiteral("armfull"), 1e7f);
    Units[full].Weapon1 = QStringLiteral("GUN");
    Units[full].Weapon2 = QStringLiteral("ROCKET");
    Units[full].ExplodeAs = QStringLiteral("BIG_BOOM");
    Units[full].SelfDestructAs = QStringLiteral("HUGE_BOOM");
    const int bare = addUnit(QStringLiteral("armbare"), 42);

    // 1e7 is written in exponent form as 1E+07, and an empty weapon is left blank here instead of
    // reading "None". The FBI name is the unit name in capitals with .FBI added.
    EXPECT_EQ(UnitStatsText(full), "Unit statistics:\r\n"
                                   "Name: armfull name\r\n"
                                   "Description: armfull description\r\n"
                                   "Unit ID: 1E+07\r\n"
                                   "Weapon 1: GUN\r\n"
                                   "Weapon 2: ROCKET\r\n"
                                   "Weapon 3: \r\n"
                                   "Explosion Weapon: BIG_BOOM\r\n"
                                   "Self Destruct Weapon: HUGE_BOOM\r\n"
                                   "\r\n"
                                   "HPI Filename: mine.ufo\r\n"
                                   "FBI Filename: ARMFULL.FBI\r\n");

    FreeUnitIDs* w = FreeUnitIDs::instance();
    QString shownText;
    // Captures the text of the GenericForm when it is shown, since it is gone by the time click()
    // returns.
    modal.thenDo([&](QWidget*) { shownText = GenericForm::instance()->text(); });
    windows::selectLine(w->List1(), rowOf(w->List1(), bare));
    w->Command5()->click();
    // Stats Page opens the GenericForm once, modally, with the statistics of the selected unit.
    EXPECT_EQ(modal.shownNames(), QStringList{"GenericForm"});
    EXPECT_TRUE(shownText.startsWith("Unit statistics:\r\nName: armbare name\r\n"));
    EXPECT_TRUE(shownText.contains("\r\nUnit ID: 42\r\nWeapon 1: \r\n"));
}

// Copy and Print report the lines in list order under a heading underlined to its length; arma (3)
// comes before armb (20) although armb was added first.
TEST_F(FreeUnitIDsTest, CopyAndPrintTheListAndDoneUnloads)
{
    addUnit(QStringLiteral("armb"), 20);
    addUnit(QStringLiteral("arma"), 3);
    const QString report = QStringLiteral("Taken Unit ID's\r\n---------------\r\n0000003 - ARM arma name\r\n"
                                          "0000020 - ARM armb name\r\n");
    FreeUnitIDs* w = FreeUnitIDs::instance();
    w->Command3()->click();
    w->Command4()->click();
    EXPECT_EQ(clipboard.text(), report);
    // The printout ends with one more line end.
    EXPECT_EQ(printer.printed, QStringList{report + "\r\n"});

    // From here the fake printer fails with this reason, so the next Print must report the
    // failure.
    printer.failWith = QStringLiteral("no printer");
    w->Command4()->click();
    EXPECT_EQ(dialogs.messages().size(), 1u); // the program's "Unable to print" box

    w->Command1()->click();
    EXPECT_FALSE(FreeUnitIDs::isLoaded());
    // Four clicks give four button.wav: Copy, both Prints including the failing one, and Done.
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "button.wav", "button.wav", "button.wav"}));
}

} // namespace
