// The build-button page pictures, the build-menu explorer and the builder chooser, on
// tables and work-folder files made by the tests.
#include "support/BuildMenusTestBase.h"

#include "ExtractionFixture.h"
#include "buildmenus/MoveMenu.h"
#include "buildmenus/PagePictures.h"
#include "pictures/BuildPictures.h"
#include "support/GafTestFile.h"
#include "support/ListGestures.h"
#include "windows/GenericForm.h"
#include "windows/ProgressBar.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace buildmenus;
using namespace gamedata;
using namespace pictures;
using namespace windows;

namespace {

using namespace buildmenus_tests;

// Fixture for the explorer tests. pageTwo builds a shared scene of tables and work-folder files.
// chooseBuilder drives the builder chooser through the modal hook. isEmptyButton compares a button
// with the explorer's template picture.
class ExplorerTest : public BuildMenusTest {
protected:
    // The builder armlab's page 2 and the units on it:
    //   0: armone (red), and after it armtwo (green) on the same button;
    //   1: armfour, whose unit is not loaded;     2: armfive, no picture at all;
    //   3: armthree, whose picture only its own GAF holds;  4: free;
    //   5: armsix, an empty picture file; the builder's page GAF holds armsix and armseven.
    void pageTwo()
    {
        addUnit(QStringLiteral("armlab"), 1);
        // armfour gets no unit record, so its menu entry points at a unit that is not loaded.
        for (const char* unit : {"armone", "armtwo", "armthree", "armfive", "armsix", "armseven"})
            addUnit(QString::fromLatin1(unit), 2);
        // armone and armtwo share button 0, and each gets its own colour, so the colour shown
        // tells which of the two entries won.
        writePicture(QStringLiteral("armone"), Red);
        writePicture(QStringLiteral("armtwo"), Green);
        // This is a zero-byte picture file; the test later expects it to be non-empty, so it must
        // be rewritten from the page GAF.
        writeWorkFile("BMPICS", "armsix_01.bmp", "");
        writeWorkFile("ANIMS", "armthree_gadget.gaf", fixtures::gafFile({"armthree"}));
        // The page GAF is named after the builder plus the page number. It also holds armseven,
        // whose entry is on page 3, so the test can check that the whole GAF is exported.
        writeWorkFile("ANIMS", "ARMLAB1.GAF", fixtures::gafFile({"armsix", "armseven"}));
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armone"), 2, 0);
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armtwo"), 2, 0);
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armfour"), 2, 1);
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armfive"), 2, 2);
        // A page written with a leading zero is page 2 all the same.
        BuildMenus[addMenuEntry(QStringLiteral("ARMLAB"), QStringLiteral("armthree"), 2, 3)].Menu =
            QStringLiteral("02");
        // Button 4 gets no armlab entry, so it stays free.
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armsix"), 2, 5);
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armseven"), 3, 0);
        // This entry belongs to a different builder, so it must not fill button 4 on armlab's
        // page.
        addMenuEntry(QStringLiteral("otherlab"), QStringLiteral("armone"), 2, 4);
    }

    // Picks the builder through "Choose builder unit", the chooser and its OK.
    void chooseBuilder(const QString& line)
    {
        // The queued action runs on the next modal window, and that window must be the chooser. It
        // is queued before the click below because that click opens the modal.
        modal.thenDo([line](QWidget* w) {
            auto* chooser = qobject_cast<SelectBMUnit*>(w);
            ASSERT_TRUE(chooser);
            const auto found = chooser->List1()->findItems(line, Qt::MatchExactly);
            // Exactly one line must match; otherwise the pick would be ambiguous.
            ASSERT_EQ(found.size(), 1) << line.toStdString();
            windows::selectLine(chooser->List1(), chooser->List1()->row(found.front()));
            chooser->Command1()->click();
        });
        FreeBuildIDs::instance()->Command2()->click();
    }

    // A button counts as empty when it shows the same picture as Image9, the template picture.
    static bool isEmptyButton(int b)
    {
        FreeBuildIDs* w = FreeBuildIDs::instance();
        return buildmenus::showsPicture(w->Image(b), w->Image9()->pixmap());
    }
};

TEST_F(ExplorerTest, PageShowsEachButtonsPictureAndMakesMissingOnes)
{
    pageTwo();
    FreeBuildIDs* w = FreeBuildIDs::instance();
    // Setting Label9 directly names the builder without going through the chooser.
    // UpdateICONSdamit then redraws the page shown in Text1, which starts at 2.
    w->Label9()->setText(QStringLiteral("ARMLAB"));
    w->UpdateICONSdamit();

    EXPECT_EQ(shown(w->Image(0)), Red) << "the entry with the lower record number wins";
    EXPECT_TRUE(isEmptyButton(1)) << "a unit that is not loaded leaves the button empty";
    // armfive has no picture anywhere, so it gets the grey box rather than the template. That
    // makes the button count as taken.
    EXPECT_EQ(shown(w->Image(2)), greyBox());
    EXPECT_FALSE(isEmptyButton(2));
    EXPECT_TRUE(isEmptyButton(4));
    // Button 3 is drawn from armthree's own gadget GAF, and button 5 from the page GAF that
    // replaces the empty file.
    for (int b : {3, 5}) {
        EXPECT_FALSE(isEmptyButton(b)) << b;
        EXPECT_NE(shown(w->Image(b)), greyBox()) << b;
    }
    // The page GAF is exported whole: the next page's unit has its picture already.
    EXPECT_TRUE(workFileExists("BMPICS", "armthree_01.bmp"));
    EXPECT_GT(std::filesystem::file_size(workFolder() / "BMPICS" / "armsix_01.bmp"), 0u);
    EXPECT_TRUE(workFileExists("BMPICS", "armseven_01.bmp"));
}

// armlab has no unit record here. Its page GAF armlab1.gaf is therefore not read, and armone gets
// neither a picture nor an exported bmp.
TEST_F(ExplorerTest, BuilderWithoutUnitRecordUsesOnlyGadgetFiles)
{
    addUnit(QStringLiteral("armone"), 2);
    writeWorkFile("ANIMS", "armlab1.gaf", fixtures::gafFile({"armone"}));
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armone"), 2, 0);
    FreeBuildIDs* w = FreeBuildIDs::instance();
    w->Label9()->setText(QStringLiteral("ARMLAB"));
    w->UpdateICONSdamit();
    EXPECT_EQ(shown(w->Image(0)), greyBox());
    EXPECT_FALSE(workFileExists("BMPICS", "armone_01.bmp"));
}

TEST_F(ExplorerTest, PageGafsWriteNoPictureLargerThanItsCap)
{
    // The builder's page GAF, under a hundred bytes, names a 4096 x 4096 frame: 16 MiB as a
    // picture file. Beside it a fine picture, which is written.
    const std::vector<std::uint8_t> bomb = gaftest::gafFile({{"ARMHUGE", {gaftest::Frame{4096, 4096, 2, {}, {}}}}});
    // The input must stay tiny, so the test really checks output size against a small file that
    // names a huge frame.
    ASSERT_LT(bomb.size(), 100u);
    addUnit(QStringLiteral("armlab"), 1);
    addUnit(QStringLiteral("armhuge"), 2);
    addUnit(QStringLiteral("armfine"), 3);
    writeWorkFile("ANIMS", "ARMLAB1.GAF", std::string(bomb.begin(), bomb.end()));
    writeWorkFile("ANIMS", "armfine_gadget.gaf", fixtures::gafFile({"armfine"}));
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armhuge"), 2, 0);
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armfine"), 2, 1);

    // Both windows draw their pages the same way.
    const std::function<std::array<QLabel*, 6>()> windows[] = {
        [] {
            FreeBuildIDs* w = FreeBuildIDs::instance();
            w->Label9()->setText(QStringLiteral("ARMLAB"));
            w->UpdateICONSdamit();
            return std::array<QLabel*, 6>{w->Image(0), w->Image(1), w->Image(2), w->Image(3), w->Image(4), w->Image(5)};
        },
        [] {
            MoveMenu* w = MoveMenu::instance();
            w->Form_Activate();
            windows::selectLine(w->List1(), 0);
            EXPECT_EQ(w->Label9()->text(), "ARMLAB");
            return std::array<QLabel*, 6>{w->Image3(0), w->Image3(1), w->Image3(2),
                                          w->Image3(3), w->Image3(4), w->Image3(5)};
        },
    };
    for (const auto& draw : windows) {
        // BMPICS is emptied before each window, so the second window cannot reuse pictures the
        // first one wrote.
        std::filesystem::remove_all(workFolder() / "BMPICS");
        std::filesystem::create_directory(workFolder() / "BMPICS");
        const std::array<QLabel*, 6> buttons = draw();
        EXPECT_EQ(shown(buttons[0]), greyBox()) << "no picture could be had";
        EXPECT_NE(shown(buttons[1]), greyBox());
        EXPECT_FALSE(workFileExists("BMPICS", "ARMHUGE_01.bmp"));
        // All bytes written to BMPICS are summed, so an oversized picture fails the check even if
        // it lands under another file name.
        std::uintmax_t written = 0;
        for (const auto& file : std::filesystem::directory_iterator(workFolder() / "BMPICS"))
            written += file.file_size();
        EXPECT_LE(written, std::uintmax_t(PictureBytesMax));
    }
    // Unloads the MoveMenu instance opened by the second draw function.
    MoveMenu::unload();
}

TEST_F(ExplorerTest, FreeButtonCopiesTheTemplateAndTakenButtonNamesItsUnits)
{
    pageTwo();
    addUnit(QStringLiteral("armeight"), 3);
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armeight"), 4, 2);
    FreeBuildIDs* w = FreeBuildIDs::instance();
    // Before a builder is chosen no button is free and no entry is found.
    w->MenuButtonClick(4);
    EXPECT_TRUE(clipboard.history.isEmpty());
    EXPECT_TRUE(modal.shown().empty());

    // Chooser lines read side, then the unit's name.
    chooseBuilder(QStringLiteral("ARM armlab name"));
    EXPECT_EQ(w->Label9()->text(), "ARMLAB");
    EXPECT_EQ(w->Label10()->text(), "ARM armlab name");
    // Image1 is the next-page arrow; it is enabled once a builder is chosen.
    EXPECT_TRUE(w->Image1()->isEnabled());

    QStringList texts;
    // Collects the GenericForm text each time that form is shown modally, one message per entry on
    // a taken button.
    modal.whileShown = [&](QWidget* shownWindow) {
        if (shownWindow == GenericForm::instance())
            texts << GenericForm::instance()->text();
    };
    // Button 0 holds two entries, so two messages appear in entry order and the clipboard is left
    // untouched.
    QTest::mouseClick(w->Image(0), Qt::LeftButton);
    EXPECT_EQ(texts,
              (QStringList{
                  "Button 0, Menu 2 on the ARM armlab name (ARMLAB) is being used by the ARM armone name (ARMONE)",
                  "Button 0, Menu 2 on the ARM armlab name (ARMLAB) is being used by the ARM armtwo name (ARMTWO)"}));
    EXPECT_TRUE(clipboard.history.isEmpty());

    // A button whose entry's unit is not loaded counts as free.
    QTest::mouseClick(w->Image(1), Qt::LeftButton);
    // Button 1's only entry names the unloaded armfour, so clicking it copies the template.
    ASSERT_EQ(clipboard.history.size(), 1);

    sound.paths.clear();
    // Two presses on the next arrow move the page from 2 to 4, with one scroll sound per press.
    QTest::mousePress(w->Image1(), Qt::LeftButton);
    QTest::mousePress(w->Image1(), Qt::LeftButton);
    EXPECT_EQ(w->Text1()->text(), "4");
    EXPECT_EQ(sound.names(), (QStringList{"scroll.wav", "scroll.wav"}));
    // On page 4, button 2 holds armeight.
    EXPECT_FALSE(isEmptyButton(2));
    // Button 4 on page 4 is free. The template carries that page and button and names the builder
    // in upper case.
    QTest::mouseClick(w->Image(4), Qt::LeftButton);
    EXPECT_EQ(clipboard.text(), "[MENUENTRYx]\t //Replace X\r\n"
                                "\t{\r\n"
                                "\tUNITNAME=YourUnitFBIName;\r\n"
                                "\tMENU=4;\r\n"
                                "\tBUTTON=4;\r\n"
                                "\tUNITMENU=ARMLAB;\r\n"
                                "\t}\r\n");
}

TEST_F(ExplorerTest, PagesWrapAndABuilderKeepsThePage)
{
    pageTwo();
    FreeBuildIDs* w = FreeBuildIDs::instance();
    // Both arrows start disabled.
    EXPECT_FALSE(w->Image1()->isEnabled());
    EXPECT_FALSE(w->Image2()->isEnabled());
    // The arrows take no press before a builder was chosen.
    QTest::mousePress(w->Image2(), Qt::LeftButton);
    // A press on the disabled arrow leaves the page at 2.
    EXPECT_EQ(w->Text1()->text(), "2");

    // A chooser closed by its close box leaves the builder as it was, but the arrows and the
    // button work from then on.
    modal.thenDo([](QWidget* chooser) { chooser->close(); });
    w->Command2()->click();
    EXPECT_EQ(w->Label9()->text(), "None");
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_TRUE(w->Image2()->isEnabled());

    // Pages wrap: previous from page 2 goes to 8, and next from 8 returns to 2.
    w->PreviousMenuPage();
    EXPECT_EQ(w->Text1()->text(), "8");
    w->NextMenuPage();
    EXPECT_EQ(w->Text1()->text(), "2");
    // This step moves to page 3. Choosing a builder afterwards keeps page 3 rather than resetting
    // it.
    w->NextMenuPage();
    chooseBuilder(QStringLiteral("ARM armlab name"));
    EXPECT_EQ(w->Text1()->text(), "3");
    EXPECT_FALSE(isEmptyButton(0)) << "armseven is drawn on page 3";
    EXPECT_TRUE(isEmptyButton(1));
}

TEST_F(ExplorerTest, ChooserListsEachLoadedBuilderOnce)
{
    addUnit(QStringLiteral("corlab"), 1);
    const int armlab = addUnit(QStringLiteral("armlab"), 2);
    addUnit(QStringLiteral("armone"), 3);
    // A second unit with the same side and name.
    const int twin = addUnit(QStringLiteral("armtwin"), 4);
    Units[twin].Name = QStringLiteral("armlab name");
    writePicture(QStringLiteral("armlab"), Blue);
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armone"), 2, 0);
    // An upper-case builder name still matches armlab's unit, so armlab is listed only once.
    addMenuEntry(QStringLiteral("ARMLAB"), QStringLiteral("armone"), 2, 1, QStringLiteral("Cavedog Unit"));
    // nolab has entries but no unit, so it is not listed.
    addMenuEntry(QStringLiteral("nolab"), QStringLiteral("armone"), 2, 0);
    addMenuEntry(QStringLiteral("corlab"), QStringLiteral("armone"), 2, 0);
    addMenuEntry(QStringLiteral("armtwin"), QStringLiteral("armone"), 2, 0);
    // Forty more corlab entries still give corlab a single line.
    for (int i = 0; i < 40; ++i)
        addMenuEntry(QStringLiteral("corlab"), QStringLiteral("armone"), 3, 0);

    SelectBMUnit* chooser = SelectBMUnit::instance();
    EXPECT_TRUE(FreeBuildIDs::instance()->bar1()->isHidden());
    // corlab was added first yet is listed last, so lines follow their text. The twin shares
    // armlab's text but keeps its own record.
    EXPECT_EQ(linesOf(chooser->List1()), (QStringList{"ARM armlab name", "ARM armlab name", "ARM corlab name"}));
    EXPECT_EQ(recordsOf(chooser->List1()), (QList<int>{armlab, twin, 1}));

    windows::selectLine(chooser->List1(), 0);
    // armlab has a blue picture; the twin has none and shows the grey box.
    EXPECT_EQ(shown(chooser->Image1()), Blue);
    windows::selectLine(chooser->List1(), 1);
    EXPECT_EQ(shown(chooser->Image1()), greyBox());

    // Command2 copies the list as text: a header line, then one line per builder, each ended by
    // CRLF.
    chooser->Command2()->click();
    EXPECT_EQ(clipboard.text(), "Detected Builders\r\nARM armlab name\r\nARM armlab name\r\nARM corlab name\r\n");
    chooser->Command3()->click();
    // Command3 prints text that starts with the same listing. When the printer fails, a dialog
    // reports the error instead.
    ASSERT_EQ(printer.printed.size(), 1);
    EXPECT_TRUE(printer.printed.front().startsWith(clipboard.text()));
    printer.failWith = QStringLiteral("no printer");
    chooser->Command3()->click();
    EXPECT_EQ(dialogs.last().request.text, "Generic Printer Error");
    EXPECT_EQ(dialogs.last().request.title, "Unable to print");

    // Esc is OK: the explorer's button works again and the chooser keeps its choice.
    FreeBuildIDs::instance()->Command2()->setEnabled(false);
    chooser->show();
    QTest::keyClick(chooser, Qt::Key_Escape);
    EXPECT_TRUE(chooser->isHidden());
    EXPECT_TRUE(FreeBuildIDs::instance()->Command2()->isEnabled());
    EXPECT_EQ(chooser->selectedUnit(), twin);
}

TEST_F(ExplorerTest, TheChoosersPictureFollowsTheSelectedLineHoweverItMoves)
{
    // lab4 gets no picture, so any line at index 3 must show the grey box.
    const QColor colours[] = {Red, Green, Blue, Red};
    for (int i = 0; i < 4; ++i) {
        const QString lab = QStringLiteral("lab%1").arg(i + 1);
        addUnit(lab, i + 1);
        addMenuEntry(lab, QStringLiteral("armone"), 2, 0);
        if (i < 3)
            writePicture(lab, colours[i]);
    }
    SelectBMUnit* chooser = SelectBMUnit::instance();
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    for (const testing_platform::ListGesture& gesture : testing_platform::listGestures()) {
        SCOPED_TRACE(gesture.name);
        windows::selectLine(chooser->List1(), 0);
        gesture.act(chooser->List1());
        const int line = gesture.lineIn(chooser->List1());
        ASSERT_EQ(chooser->List1()->currentRow(), line);
        EXPECT_EQ(shown(chooser->Image1()), line < 3 ? colours[line] : greyBox());
    }
}

TEST_F(ExplorerTest, EnterInTheChoosersListPressesOK)
{
    addUnit(QStringLiteral("armlab"), 1);
    addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armone"), 2, 0);
    FreeBuildIDs::instance()->Command2()->setEnabled(false);
    SelectBMUnit* chooser = SelectBMUnit::instance();
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    windows::selectLine(chooser->List1(), 0);
    chooser->List1()->setFocus();
    sound.paths.clear();
    QTest::keyClick(chooser->List1(), Qt::Key_Return);
    EXPECT_TRUE(chooser->isHidden());
    EXPECT_TRUE(FreeBuildIDs::instance()->Command2()->isEnabled());
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    EXPECT_EQ(chooser->selectedUnit(), 1);
}

TEST_F(ExplorerTest, SearchTakesNoInputAndKeepsTheExplorerOpen)
{
    addUnit(QStringLiteral("armlab"), 1);
    for (int i = 0; i < 45; ++i)
        addMenuEntry(QStringLiteral("armlab"), QStringLiteral("armone"), 2, 0);
    FreeBuildIDs* explorer = FreeBuildIDs::instance();
    // Modal, as the main window shows it.
    explorer->setWindowModality(Qt::ApplicationModal);
    explorer->show();
    // What reaches the explorer while the search yields is dropped.
    QCoreApplication::postEvent(explorer, new QCloseEvent);
    QCoreApplication::postEvent(explorer->Command1(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    // Creating the chooser runs the builder search over the 45 entries.
    SelectBMUnit::instance();
    QCoreApplication::processEvents();
    // Deferred deletes are flushed, so an explorer deleted by the close would show as not loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(FreeBuildIDs::isLoaded());
    EXPECT_TRUE(explorer->isVisible());
    // After the search, the progress bar stays at its final value and is hidden.
    EXPECT_EQ(explorer->bar1()->value(), 89);
    EXPECT_TRUE(explorer->bar1()->isHidden());
}

TEST_F(ExplorerTest, EmptyTablesGiveAnEmptyListing)
{
    SelectBMUnit* chooser = SelectBMUnit::instance();
    EXPECT_EQ(chooser->List1()->count(), 0);
    // With no tables, the copied listing holds only the header line.
    chooser->Command2()->click();
    EXPECT_EQ(clipboard.text(), "Detected Builders\r\n");
}

} // namespace
