/*
 * Tests of the build-menu conflict dialog: its design state, the page of six button pictures it
 * draws when shown, the timer-driven blink of the contested button, and the view-picture, weapons
 * and move buttons. contestedPage fills the unit and build-menu tables and the dialog's labels,
 * then each test shows the dialog modally. Actions queued on modal run in order while a window is
 * open. Pictures are told apart by the colour at their centre, so each unit's picture is a flat
 * colour and the empty button is read from its stock picture.
 */
#include "support/FixingTestBase.h"

#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "windows/WindowParts.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;
using windows::Stock;

// One pixel at the centre is enough to tell the flat test pictures apart. The same sampling of the
// stock empty-button picture gives the reference colour for unfilled squares.
QColor middleOf(const QPixmap& p)
{
    const QImage image = p.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class ConflictBuildDialogTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        // The reference is read from the stock picture each time, so the expectations do not
        // depend on that picture's actual colour.
        emptyButton = middleOf(windows::stockPicture(Stock::EmptyButton));
    }
    void TearDown() override
    {
        // Unloading the chooser before the base teardown keeps a SelectNewMenu left open by a move
        // test from reaching the next test.
        SelectNewMenu::unload();
        FixingTest::TearDown();
    }

    // The builder armcom's page 2: armthree on button 0, armone (side 2) and then armtwo
    // (side 1) on the contested button 3, an unloaded unit on 1, a unit without a picture
    // on 5; entries of page 3 and of another builder around them.
    ConflictBuildDialog* contestedPage()
    {
        // Units are added in this order, so armcom, armone, armtwo, armthree and armfive become
        // Units[1] to Units[5], as the weapons test relies on (Units[2] is armone, Units[3]
        // armtwo). armfour is never added, which makes its entry the unloaded unit.
        addUnit(QStringLiteral("armcom"), 1);
        addUnit(QStringLiteral("armone"), 10);
        addUnit(QStringLiteral("armtwo"), 20);
        addUnit(QStringLiteral("armthree"), 30);
        addUnit(QStringLiteral("armfive"), 50);
        // armfive gets no picture, so its square is the grey one.
        writePicture(QStringLiteral("armone"), Red);
        writePicture(QStringLiteral("armtwo"), Green);
        writePicture(QStringLiteral("armthree"), Blue);
        // Menu entries become records in order: armthree's 2/0 is record 1, a is 2 and b is 3.
        // Because b comes after a on button 3, side 1's armtwo is the unit drawn there first.
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 2, 0);
        const int a = addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armone"), 2, 3, QStringLiteral("a.ufo"));
        const int b = addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armtwo"), 2, 3, QStringLiteral("b.ufo"));
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armfour"), 2, 1);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armfive"), 2, 5);
        // This entry and the next two sit on page 3, on another builder, and beyond the six
        // squares; none of them may change the page.
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 3, 2);
        addMenuEntry(QStringLiteral("corcom"), QStringLiteral("armthree"), 2, 4);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 2, 7); // no square
        // Label13 is set to "1" below, which selects this pair.
        BuildMenuConflicts[1] = ConflictPair{a, b};

        ConflictBuildDialog* d = ConflictBuildDialog::instance();
        d->Label13()->setText(QStringLiteral("1"));
        d->Label12()->setText(QStringLiteral("1"));
        d->Label1()->setText(QStringLiteral("ARM armcom name"));
        // Menu 2, button 3: the contested place that blinks.
        d->Label2()->setText(QStringLiteral("2"));
        d->Label3()->setText(QStringLiteral("3"));
        d->Frame3()->setTitle(QStringLiteral("armtwo"));
        d->Label10()->setText(QStringLiteral("b.ufo"));
        d->Label4()->setText(QStringLiteral("armtwo name"));
        d->Label5()->setText(QStringLiteral("armtwo description"));
        d->Label6()->setText(QStringLiteral("20"));
        d->Frame11()->setTitle(QStringLiteral("armone"));
        d->Label11()->setText(QStringLiteral("a.ufo"));
        d->Label7()->setText(QStringLiteral("armone name"));
        d->Label8()->setText(QStringLiteral("armone description"));
        d->Label9()->setText(QStringLiteral("10"));
        return d;
    }

    // The squares are read in index order: left then right column, top row first, as DesignState
    // checks.
    QList<QColor> page(const ConflictBuildDialog* d) const
    {
        QList<QColor> colours;
        for (int i = 0; i < 6; ++i)
            colours << shown(d->Picture1(i));
        return colours;
    }

    QColor emptyButton;
};

TEST_F(ConflictBuildDialogTest, DesignState)
{
    ConflictBuildDialog* d = ConflictBuildDialog::instance();
    EXPECT_EQ(d->windowTitle(), "Build Menu Conflict Dialog");
    testing_platform::expectTexts(d, {{"Frame1", "Build Menu Conflict"},
                                      {"Frame4", "Builder"},
                                      {"Frame3", "TDFname1"},
                                      {"Command5", "&Weapons"},
                                      {"Command1", "Change &this build menu location so that it does not conflict"},
                                      {"Frame11", "TDFname2"},
                                      {"Command3", "W&eapons"},
                                      {"Command4", "C&hange this build menu location so that it does not conflict"}});
    EXPECT_EQ(headingsIn(d->findChild<QGroupBox*>("Frame4")).join(" | ").toStdString(), "Name | Menu | Button");
    EXPECT_EQ(headingsIn(d->Frame3()).join(" | ").toStdString(), "HPI Filename | Name | Description | ID | Actions");
    // Both entries are shown alike; hidden are the record numbers the fixes read and the
    // two units' pictures the blink takes turns with.
    EXPECT_EQ(sideDifferences(d->Frame3(), d->Frame11()).join("; ").toStdString(), "");
    EXPECT_EQ(testing_platform::hiddenControls(d).join(' ').toStdString(), "Label12 Label13 Picture2 Picture3");
    // The page: two columns, three rows, 855 twips squares.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(d->Picture1(i));
        // 855 twips at 15 twips per pixel is 57 pixels.
        EXPECT_EQ(d->Picture1(i)->size(), QSize(57, 57));
        // Odd indices are in the right column; indices 2 to 5 lie below the first row.
        EXPECT_EQ(d->Picture1(i)->x() > d->Picture1(0)->x(), i % 2 == 1) << i;
        EXPECT_EQ(d->Picture1(i)->y() > d->Picture1(1)->y(), i >= 2) << i;
    }
    EXPECT_EQ(d->Timer1()->interval(), 500);
    EXPECT_FALSE(d->Timer1()->isActive());
    EXPECT_EQ(d->blinkFlag(), 0);

    // As it opens, the user reaches every button by Tab and by its access key.
    QStringList keyboardFaults{"not shown"};
    // The placeholder fault stays if the dialog never opens, so an unshown dialog fails this check
    // rather than passing with an empty list.
    modal.thenDo([&](QWidget* w) { keyboardFaults = testing_platform::keyboardFaults(w); });
    d->showModally();
    EXPECT_EQ(keyboardFaults.join("; ").toStdString(), "");
}

TEST_F(ConflictBuildDialogTest, ActivationDrawsThePageAndBlinksTheContestedButton)
{
    ConflictBuildDialog* d = contestedPage();
    QList<QList<QColor>> pages;
    modal.thenDo([&](QWidget*) {
        pages << page(d);
        // Each call swaps the contested square between the two units: green (side 1) at first,
        // then red (side 2), then green again.
        d->BlinkContestedButton();
        pages << page(d);
        d->BlinkContestedButton();
        pages << page(d);
    });
    d->showModally();

    ASSERT_EQ(pages.size(), 3);
    const QColor e = emptyButton;
    // The last loaded entry on a button wins; unloaded units leave the empty button; a
    // loaded unit without a picture is grey.
    EXPECT_EQ(pages[0], (QList<QColor>{Blue, e, e, Green, e, Grey}));
    EXPECT_EQ(shown(d->Picture2()), Red);   // side 2's unit
    EXPECT_EQ(shown(d->Picture3()), Green); // side 1's unit
    // Side 2's unit first, then side 1's.
    EXPECT_EQ(pages[1], (QList<QColor>{Blue, e, e, Red, e, Grey}));
    EXPECT_EQ(pages[2], (QList<QColor>{Blue, e, e, Green, e, Grey}));
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ConflictBuildDialogTest, TheBlinkStopsOnceTheWindowIsHiddenAndGoesOnWhereItStood)
{
    ConflictBuildDialog* d = contestedPage();
    modal.thenDo([&](QWidget*) { d->BlinkContestedButton(); });
    d->showModally();
    // One blink while shown starts the timer and leaves the flag at 1, meaning side 2's unit is
    // showing.
    EXPECT_TRUE(d->Timer1()->isActive());
    EXPECT_EQ(d->blinkFlag(), 1);

    // A call while hidden stops the timer but keeps the flag, so the next blink continues from
    // where it stood.
    d->BlinkContestedButton(); // the window is hidden now
    EXPECT_FALSE(d->Timer1()->isActive());
    EXPECT_EQ(d->blinkFlag(), 1);

    // Showing it again continues the alternation: side 1's unit next.
    QColor next;
    modal.thenDo([&](QWidget*) {
        d->BlinkContestedButton();
        next = shown(d->Picture1(3));
    });
    d->showModally();
    EXPECT_EQ(next, Green);
    EXPECT_EQ(d->blinkFlag(), 0);

    // Unloading the dialog must stop the timer as well.
    ConflictBuildDialog::unload();
    EXPECT_FALSE(d->Timer1()->isActive());
}

TEST_F(ConflictBuildDialogTest, WithoutPicturesThePageIsEmptyAndNothingBlinks)
{
    setPictures(false);
    ConflictBuildDialog* d = contestedPage();
    d->showModally();
    const QColor e = emptyButton;
    // Only the contested square, at button 3, is grey; the other squares stay empty and the timer
    // never starts.
    EXPECT_EQ(page(d), (QList<QColor>{e, e, e, Grey, e, e}));
    EXPECT_FALSE(d->Timer1()->isActive());
}

TEST_F(ConflictBuildDialogTest, StaleOrOddLabelsDoNotStopTheDialog)
{
    ConflictBuildDialog* d = contestedPage();
    const QColor e = emptyButton;
    // A pair number that names no pair of the current check, or lies beyond the table.
    for (const char* pair : {"7", "0", "-3", "99999999", "x"}) {
        SCOPED_TRACE(pair);
        d->Label13()->setText(QString::fromLatin1(pair));
        d->showModally();
        EXPECT_EQ(page(d), (QList<QColor>{e, e, e, Grey, e, e}));
        EXPECT_FALSE(d->Timer1()->isActive());
    }
    // A pair whose records were dropped by a reload.
    d->Label13()->setText(QStringLiteral("1"));
    // With only two records counted, record b (3) of pair 1 is beyond the loaded menus, as after a
    // reload.
    NumberOfBM = 2;
    d->showModally();
    EXPECT_FALSE(d->Timer1()->isActive());

    // A contested button outside the page: drawn, blinks without a square.
    NumberOfBM = 8;
    d->Label3()->setText(QStringLiteral("9"));
    modal.thenDo([&](QWidget*) { d->BlinkContestedButton(); });
    d->showModally();
    EXPECT_EQ(page(d), (QList<QColor>{Blue, e, e, Green, e, Grey}));
    EXPECT_EQ(d->blinkFlag(), 1);
}

TEST_F(ConflictBuildDialogTest, ViewPicturesRefuseBuiltInRowsAndOpenArchives)
{
    const auto viewer = gameFolder() / "viewer";
    // A script in the game folder serves as the viewer; the fake launcher records the call rather
    // than running it.
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString(viewer.string());
    ConflictBuildDialog* d = contestedPage();
    // Side 1 is made built in. Image3 then gives the Cavedog error, while Image1 opens side 2's
    // archive under the game folder.
    d->Label10()->setText(QStringLiteral("Cavedog Unit"));
    modal.thenDo([&](QWidget*) {
        QTest::mouseClick(d->Image3(), Qt::LeftButton);
        QTest::mouseClick(d->Image1(), Qt::LeftButton);
    });
    d->showModally();

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.text, "This is an internal Cavedog menu and cannot be viewed. Sorry.");
    EXPECT_EQ(dialogs.last().request.title, "Error");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Warning);
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].arguments, QStringList{TADir + "a.ufo"});
    EXPECT_TRUE(sound.names().isEmpty()); // the view pictures make no sound
}

TEST_F(ConflictBuildDialogTest, WeaponsButtonsFindTheUnitByItsFileName)
{
    ConflictBuildDialog* d = contestedPage();
    // Both units share their number, as conflicting units may; each side shows its own.
    Units[3].UnitNumber = 10;
    Units[2].Weapon1 = QStringLiteral("ONEGUN");
    Units[3].Weapon1 = QStringLiteral("TWOGUN");
    d->Label6()->setText(QStringLiteral("10"));
    d->Label9()->setText(QStringLiteral("10"));

    QStringList texts;
    auto readText = [&](QWidget*) { texts << GenericForm::instance()->text(); };
    modal.thenDo([&](QWidget*) {
        d->Command5()->click();
        d->Command3()->click();
        // The third click finds no unit file for this name and shows the no-weapons text.
        d->Frame11()->setTitle(QStringLiteral("armgone")); // an orphan side: no unit file of that name
        d->Command3()->click();
    });
    // There is one reader for each window opened by the three clicks, queued after the clicking
    // action so they run as each window appears.
    modal.thenDo(readText);
    modal.thenDo(readText);
    modal.thenDo(readText);
    d->showModally();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].startsWith("Weapon 1: TWOGUN\r\n")) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith("Weapon 1: ONEGUN\r\n")) << texts[1].toStdString();
    EXPECT_EQ(texts[2], "This unit has no weapons");
}

TEST_F(ConflictBuildDialogTest, MoveButtonsRefuseWhatMayNotBeMovedWithTheirBoxes)
{
    struct Case {
        const char* what;
        int side;
        std::function<void(ConflictBuildDialog*)> prepare;
        const char* says; // message box text, or error box heading | title | message
    };
    // Error boxes are recorded as heading, title and message joined by bars; plain message boxes
    // by their text alone.
    const char* const builtIn = "Error|Warning|This is an internal Cavedog unit and can not be edited.";
    const char* const disabled = "Fixing is disabled. See the preferences to enable it.";
    auto fixingOff = [](ConflictBuildDialog*) { Preferences::instance()->enablefixing()->setChecked(false); };
    // The cases fix the order of checks: on side 1 the built-in check comes before the fixing
    // preference, on side 2 after it.
    const Case cases[] = {
        {"side 1 built in", 1, [](ConflictBuildDialog* d) { d->Label10()->setText("Cavedog Unit"); }, builtIn},
        {"side 1 built in, fixing off: built in first", 1,
         [&](ConflictBuildDialog* d) {
             fixingOff(d);
             d->Label10()->setText("Cavedog Unit");
         },
         builtIn},
        {"side 2 built in, fixing off: fixing first", 2,
         [&](ConflictBuildDialog* d) {
             fixingOff(d);
             d->Label11()->setText("Cavedog Unit");
         },
         disabled},
        {"side 2 built in", 2, [](ConflictBuildDialog* d) { d->Label11()->setText("Cavedog Unit"); }, builtIn},
        {"protected archive", 1, [](ConflictBuildDialog* d) { d->Label10()->setText("TOTALA1.HPI"); },
         "Editing of Cavedog archives is disabled. See the preferences if you want to enable it"},
        {"side 1 an orphan", 1,
         [](ConflictBuildDialog* d) {
             d->Label5()->setText("Use the orphan checker to remove this orphan build menu.");
         },
         "ERROR|Orphan Menu|This is an orphaned build menu, Varnholt cannot fix orphans. Use the Orphan Checker to "
         "remove this orphan menu."},
        {"a pair the lists no longer show", 1, [](ConflictBuildDialog* d) { d->Frame3()->setTitle("armother"); },
         "This conflict is no longer listed as shown. Close this window and pick the conflict again from the list."},
    };
    // Filling the official archive list makes TOTALA1.HPI count as a protected archive.
    FillOfficialArchives();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fixing is switched back on each pass, because two cases switch it off.
        Preferences::instance()->enablefixing()->setChecked(true);
        ConflictBuildDialog* d = contestedPage();
        c.prepare(d);
        QString said;
        modal.thenDo([&](QWidget*) { (c.side == 1 ? d->Command1() : d->Command4())->click(); });
        modal.thenDo([&](QWidget* w) {
            // Only error boxes are read here; plain message boxes go through dialogs and are read
            // after the dialog closes.
            if (auto* box = qobject_cast<ErrorDialog*>(w))
                said = box->Label1()->text() + "|" + box->windowTitle() + "|" + box->Label2()->text();
        });
        d->showModally();
        if (said.isEmpty() && !dialogs.messages().empty())
            said = dialogs.last().request.text;
        EXPECT_EQ(said, QString::fromLatin1(c.says));
        // No refusal may go on to open the chooser.
        EXPECT_FALSE(modal.shownNames().contains("SelectNewMenu"));
        dialogs.clear();
        modal.clear();
        // Unloading the windows and zeroing the counts lets the next contestedPage number units
        // and records from 1 again.
        unloadDialogs();
        NumberOfUnits = 0;
        NumberOfBM = 0;
    }
}

TEST_F(ConflictBuildDialogTest, MoveButtonsOpenTheChooserForTheirSidesEntry)
{
    ConflictBuildDialog* d = contestedPage();
    // Side 2 an orphan: it may be moved, and the chooser shows the grey placeholder for it.
    d->Label8()->setText(QStringLiteral("Use the orphan checker to remove this orphan build menu."));
    BuildMenus[2].UnitName = QStringLiteral("armgone");
    d->Frame11()->setTitle(QStringLiteral("armgone"));
    QStringList entries;
    QList<QColor> pictures;
    auto readChooser = [&](QWidget* w) {
        auto* chooser = qobject_cast<SelectNewMenu*>(w);
        ASSERT_TRUE(chooser);
        // The chooser shows the builder's unit number and the record being moved.
        entries << chooser->Label4()->text() + "/" + chooser->Label5()->text();
        pictures << shown(chooser->Image1());
    };
    modal.thenDo([&](QWidget*) {
        d->Command1()->click();
        d->Command4()->click();
    });
    modal.thenDo(readChooser);
    modal.thenDo(readChooser);
    d->showModally();
    // Side 1 is record B (3), side 2 record A (2); the builder is unit 1.
    EXPECT_EQ(entries, (QStringList{"1/3", "1/2"}));
    // The orphan side has no unit to take a picture from, so the chooser shows the grey
    // placeholder.
    EXPECT_EQ(pictures, (QList<QColor>{Green, Grey}));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(ConflictBuildDialogTest, AutomaticModeWithNoSideToMoveClosesTheWindowWithoutDrawing)
{
    ConflictBuildDialog* d = contestedPage();
    // Side 1 is built in and side 2 lies in one of the game's own archives, so neither side may be
    // moved.
    d->Label10()->setText(QStringLiteral("Cavedog Unit"));
    d->Label11()->setText(QStringLiteral("totala2.hpi"));
    AutoFixing = 1;
    d->AutoFixOnActivate();
    EXPECT_FALSE(d->Timer1()->isActive());
    // The window closes by deferred deletion, so posted deletions must run before isLoaded can
    // report false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ConflictBuildDialog::isLoaded());
    EXPECT_FALSE(SelectNewMenu::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(modal.shownNames().isEmpty());
    // AutoFixing is shared state and is reset so later tests start in manual mode.
    AutoFixing = 0;
}

} // namespace
