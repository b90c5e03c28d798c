/*
 * Tests of the FreeWepIDs window, which shows one of two lists in the same place: the taken weapon
 * IDs in List1, worded by the two options as section names or name values, or the free IDs from 1
 * to 255 in List2. The Taken ID's and Free ID's buttons switch between them, and Copy and Print
 * report the list on view. Selecting a taken line opens a GenericForm listing the units that use
 * that weapon. Each test fills the Weapons and Units tables and then gets the window; later tests
 * check that a click or a new showing reads the tables as they are then.
 */
#include "support/FixingTestBase.h"

#include "fixing/FreeWepIDs.h"
#include "windows/ListUtil.h"

#include <QListWidget>
#include <QRadioButton>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;

class FreeWepIDsTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        // Drops any window left from an earlier test, so that instance() reads this test's
        // weapons.
        FreeWepIDs::unload();
        Preferences::instance()->soundsyes()->setChecked(true);
    }
    void TearDown() override
    {
        FreeWepIDs::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FixingTest::TearDown();
    }

    // Expected free-ID lines: every number from `from` to `to`, both included, except those in
    // `except`. For example, numbers(2, 5, {3}) gives "2", "4" and "5".
    static QStringList numbers(int from, int to, const QList<int>& except = {})
    {
        QStringList texts;
        for (int id = from; id <= to; ++id)
            if (!except.contains(id))
                texts << QString::number(id);
        return texts;
    }
    // The taken view: List1 and both options are shown, and List2 is hidden.
    static bool takenView(FreeWepIDs* w)
    {
        return !w->List1()->isHidden() && w->List2()->isHidden() && !w->Option1()->isHidden() &&
               !w->Option2()->isHidden();
    }
    // The free view, the reverse of takenView.
    static bool freeView(FreeWepIDs* w)
    {
        return w->List1()->isHidden() && !w->List2()->isHidden() && w->Option1()->isHidden() &&
               w->Option2()->isHidden();
    }
};

TEST_F(FreeWepIDsTest, DesignStateOpensOnTheTakenIDsWithNames)
{
    addWeapon(QStringLiteral("LASER"), 7);
    FreeWepIDs* w = FreeWepIDs::instance();
    EXPECT_EQ(w->windowTitle(), "Weapon ID's");
    testing_platform::expectTexts(w, {{"Command2", "Taken ID's"},
                                      {"Command3", "Free ID's"},
                                      {"Command4", "Copy"},
                                      {"Command5", "Print"},
                                      {"Command1", "Done"}});
    // The list of free IDs waits hidden for "Free ID's".
    EXPECT_EQ(testing_platform::hiddenControls(w).join(' ').toStdString(), "List2");
    // Option2 ("name=") starts checked, so the lines carry each weapon's name value; the ID is
    // padded to three digits, as in 007.
    EXPECT_EQ(w->Option1()->text(), "[name]");
    EXPECT_EQ(w->Option2()->text(), "name=");
    EXPECT_FALSE(w->Option1()->isChecked());
    EXPECT_TRUE(w->Option2()->isChecked());
    // Both lists take the same rectangle, so a switch replaces one with the other in place.
    EXPECT_EQ(w->List1()->geometry(), w->List2()->geometry());
    EXPECT_TRUE(w->Command1()->isDefault());
    EXPECT_EQ(linesOf(w->List1()), QStringList{"007 - LASER name"});
    // Opening the window plays no sound.
    EXPECT_TRUE(sound.paths.isEmpty());
    // The user reaches the list, the options and every button by Tab.
    EXPECT_EQ(testing_platform::keyboardFaults(w).join("; ").toStdString(), "");
}

// ID 0 is never listed, and IDs outside 1 to 255 (here -2 and 300) are listed as taken. "-002"
// sorts first as text, and the two weapons with ID 12 sort by name, ACID before ZAP.
TEST_F(FreeWepIDsTest, TakenAndFreeIDs)
{
    const int a = addWeapon(QStringLiteral("ZAP"), 12);
    addWeapon(QStringLiteral("NOID"), 0);
    const int b = addWeapon(QStringLiteral("ACID"), 12); // shares ID 12
    const int c = addWeapon(QStringLiteral("boom"), 255);
    const int d = addWeapon(QStringLiteral("Far"), 300);
    const int e = addWeapon(QStringLiteral("neg"), -2);
    // More than 255 records: the later ones are listed too.
    for (int i = 0; i < 260; ++i)
        addWeapon(QStringLiteral("filler"), 0);
    const int last = addWeapon(QStringLiteral("LAST"), 1);
    // With its name value set, this record's named line differs from its section line ("LAST").
    Weapons[last].Name = QStringLiteral("Last One");

    FreeWepIDs* w = FreeWepIDs::instance();
    const QStringList named = {"-002 - neg name", "001 - Last One",  "012 - ACID name",
                               "012 - ZAP name",  "255 - boom name", "300 - Far name"};
    EXPECT_EQ(linesOf(w->List1()), named);
    EXPECT_EQ(recordsOf(w->List1()), (QList<int>{e, last, b, a, c, d}));

    // Free IDs: 1 to 255, none taken, never 0.
    w->Command3()->click();
    EXPECT_TRUE(freeView(w));
    // IDs 1 (LAST), 12 and 255 are taken, so the free list runs from 2 to 254 without 12; -2 and
    // 300 remove nothing from it.
    EXPECT_EQ(linesOf(w->List2()), numbers(2, 254, {12}));
    // Free lines carry no record number.
    EXPECT_EQ(w->List2()->item(0)->data(Qt::UserRole), QVariant());

    // Back to the taken IDs with section names; the option stays for the next "Taken ID's".
    w->Command2()->click();
    EXPECT_TRUE(takenView(w));
    w->Option1()->click();
    // Section lines show the section as written, so boom stays lower case.
    const QStringList sections = {"-002 - neg", "001 - LAST", "012 - ACID", "012 - ZAP", "255 - boom", "300 - Far"};
    EXPECT_EQ(linesOf(w->List1()), sections);
    w->Command3()->click();
    w->Command2()->click();
    // The option stays as chosen across a switch to the free view and back.
    EXPECT_TRUE(w->Option1()->isChecked());
    EXPECT_EQ(linesOf(w->List1()), sections);
    w->Option2()->click();
    EXPECT_EQ(linesOf(w->List1()), named);
    // The buttons record button.wav, and each click of an option is followed by two select.wav.
    EXPECT_EQ(sound.names(), (QStringList{"button.wav", "button.wav", "select.wav", "select.wav", "button.wav",
                                          "button.wav", "select.wav", "select.wav"}));
}

// Copy and Print take whichever list is on view; with all 255 IDs taken, the free report holds
// only its heading.
TEST_F(FreeWepIDsTest, ReportsFollowTheListOnView)
{
    for (int id = 1; id <= 255; ++id)
        addWeapon(QStringLiteral("W") + QString::number(id), id);
    FreeWepIDs* w = FreeWepIDs::instance();
    w->Command3()->click();
    EXPECT_EQ(w->List2()->count(), 0);
    w->Command4()->click();
    EXPECT_EQ(clipboard.text(), "Free Weapon ID's\r\n----------------\r\n");

    // Records 7 and 9 lose their IDs; the next click of Free ID's builds the list anew and shows 7
    // and 9 as free.
    Weapons[7].ID = 0;
    Weapons[9].ID = 0;
    w->Command3()->click();
    w->Command4()->click();
    w->Command5()->click();
    EXPECT_EQ(clipboard.text(), "Free Weapon ID's\r\n----------------\r\n7\r\n9\r\n");
    // The printout is the copied text with one more line end.
    EXPECT_EQ(printer.printed.value(0), clipboard.text() + "\r\n");

    // With the record count cut to 2, a click of Taken ID's lists only W1 and W2, so that view is
    // built anew on each click too.
    NumberOfWeapons = 2;
    w->Command2()->click();
    w->Command4()->click();
    w->Command5()->click();
    const QString taken = "Taken Weapon ID's\r\n-----------------\r\n001 - W1 name\r\n002 - W2 name\r\n";
    EXPECT_EQ(clipboard.text(), taken);
    EXPECT_EQ(printer.printed.value(1), taken + "\r\n");
}

// Weapon names match in any case ("laser" and "Laser" both use LASER), and each slot that uses the
// weapon gives its own line, so armone appears twice. A weapon that no unit uses gets the heading
// alone.
TEST_F(FreeWepIDsTest, ALineListsTheUnitsThatUseItsWeapon)
{
    const int laser = addWeapon(QStringLiteral("LASER"), 5);
    const int lonely = addWeapon(QStringLiteral("LONELY"), 6);
    const int u1 = addUnit(QStringLiteral("armone"), 1);
    Units[u1].Weapon1 = QStringLiteral("laser");
    Units[u1].ExplodeAs = QStringLiteral("Laser");
    const int u2 = addUnit(QStringLiteral("armtwo"), 2);
    Units[u2].SelfDestructAs = QStringLiteral("LASER");

    FreeWepIDs* w = FreeWepIDs::instance();
    QStringList texts;
    // Records the GenericForm text each time it is shown; one selection each for LASER (row 0) and
    // LONELY (row 1).
    modal.whileShown = [&](QWidget*) { texts << GenericForm::instance()->text(); };
    windows::selectLine(w->List1(), 0);
    windows::selectLine(w->List1(), 1);
    EXPECT_EQ(texts, (QStringList{"The following units use the selected weapon:\r\n"
                                  "ARM armone name (armone description) - Weapon 1\r\n"
                                  "ARM armone name (armone description) - Unit Explosion\r\n"
                                  "ARM armtwo name (armtwo description) - Self Destruct Explosion\r\n",
                                  "The following units use the selected weapon:\r\n"}));
    // Each taken line keeps its weapon's record number as user data.
    EXPECT_EQ(w->List1()->item(0)->data(Qt::UserRole).toInt(), laser);
    EXPECT_EQ(w->List1()->item(1)->data(Qt::UserRole).toInt(), lonely);
}

TEST_F(FreeWepIDsTest, EveryShowingRebuildsTheViewFromTheTablesAsTheyAreNow)
{
    addWeapon(QStringLiteral("GUN"), 3);
    addWeapon(QStringLiteral("LASER"), 5);
    FreeWepIDs* w = FreeWepIDs::instance();

    // First showing: the user picks the section names, then "Done" hides the window.
    modal.thenDo([&](QWidget*) {
        w->Option1()->click();
        w->Command1()->click();
    });
    // Done hides the window without unloading it, so the next showing uses the same instance.
    w->showModally();
    EXPECT_TRUE(FreeWepIDs::isLoaded());
    EXPECT_FALSE(w->isVisible());

    // A fix reloads the tables: other records, other numbers.
    EmptyRecordAndConflictTables();
    // After the tables are emptied, LASER becomes record 1 with ID 9 and GUN record 2 with ID 3,
    // so GUN now takes row 0.
    const int laser = addWeapon(QStringLiteral("LASER"), 9);
    addWeapon(QStringLiteral("GUN"), 3);
    const int u = addUnit(QStringLiteral("armone"), 1);
    Units[u].Weapon2 = QStringLiteral("LASER");

    QString users;
    modal.thenDo([&](QWidget*) {
        // Same view and option, today's lines.
        EXPECT_TRUE(takenView(w));
        EXPECT_TRUE(w->Option1()->isChecked());
        EXPECT_EQ(linesOf(w->List1()), (QStringList{"003 - GUN", "009 - LASER"}));
        EXPECT_EQ(w->List1()->item(1)->data(Qt::UserRole).toInt(), laser);
        windows::selectLine(w->List1(), 1);
    });
    // The second queued action runs when the selection opens the GenericForm, and captures its
    // text.
    modal.thenDo([&](QWidget*) { users = GenericForm::instance()->text(); });
    w->showModally();
    EXPECT_EQ(users, "The following units use the selected weapon:\r\n"
                     "ARM armone name (armone description) - Weapon 2\r\n");

    // The free view is rebuilt too.
    modal.thenDo([&](QWidget*) { w->Command3()->click(); });
    w->showModally();
    // With record 1 (LASER) changed to ID 4 while the window is hidden, the next showing frees 9
    // and takes 3 and 4.
    Weapons[1].ID = 4;
    modal.thenDo([&](QWidget*) {
        EXPECT_TRUE(freeView(w));
        EXPECT_EQ(linesOf(w->List2()), numbers(1, 255, {3, 4}));
    });
    w->showModally();
}

} // namespace
