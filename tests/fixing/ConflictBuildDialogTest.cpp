#include "FixingTestBase.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace fixing_tests;
using fixing::Stock;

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
        emptyButton = middleOf(fixing::stockPicture(Stock::EmptyButton));
    }

    // The builder armcom's page 2: armthree on button 0, armone (side 2) and then armtwo
    // (side 1) on the contested button 3, an unloaded unit on 1, a unit without a picture
    // on 5; entries of page 3 and of another builder around them.
    ConflictBuildDialog* contestedPage()
    {
        addUnit(QStringLiteral("armcom"), 1);
        addUnit(QStringLiteral("armone"), 10);
        addUnit(QStringLiteral("armtwo"), 20);
        addUnit(QStringLiteral("armthree"), 30);
        addUnit(QStringLiteral("armfive"), 50);
        writePicture(QStringLiteral("armone"), Red);
        writePicture(QStringLiteral("armtwo"), Green);
        writePicture(QStringLiteral("armthree"), Blue);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 2, 0);
        const int a = addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armone"), 2, 3, QStringLiteral("a.ufo"));
        const int b = addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armtwo"), 2, 3, QStringLiteral("b.ufo"));
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armfour"), 2, 1);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armfive"), 2, 5);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 3, 2);
        addMenuEntry(QStringLiteral("corcom"), QStringLiteral("armthree"), 2, 4);
        addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armthree"), 2, 7); // no square
        BuildMenuConflicts[1] = ConflictPair{a, b};

        ConflictBuildDialog* d = ConflictBuildDialog::instance();
        d->Label13()->setText(QStringLiteral("1"));
        d->Label12()->setText(QStringLiteral("1"));
        d->Label1()->setText(QStringLiteral("ARM armcom name"));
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

    QList<QColor> page(const ConflictBuildDialog* d) const
    {
        QList<QColor> colours;
        for (int i = 0; i < 6; ++i)
            colours << shown(d->Picture1(i));
        return colours;
    }

    QColor emptyButton;
};

const DesignRow kDesign[] = {
    {nullptr, "Frame1", "Build Menu Conflict", false},
    {"Frame1", "Frame4", "Builder", false},
    {"Frame4", "Frame5", "Name", false},
    {"Frame5", "Label1", nullptr, false},
    {"Frame5", "Label12", nullptr, true},
    {"Frame4", "Frame6", "Menu", false},
    {"Frame6", "Label2", nullptr, false},
    {"Frame4", "Frame7", "Button", false},
    {"Frame7", "Label3", nullptr, false},
    {"Frame4", "Picture1_0", nullptr, false},
    {"Frame4", "Picture1_5", nullptr, false},
    {"Frame1", "Frame3", "TDFname1", false},
    {"Frame3", "Frame2", "HPI Filename", false},
    {"Frame2", "Image3", nullptr, false},
    {"Frame2", "Label10", nullptr, false},
    {"Frame3", "Frame9", "Name", false},
    {"Frame9", "Label4", nullptr, false},
    {"Frame3", "Frame10", "Description", false},
    {"Frame10", "Label5", nullptr, false},
    {"Frame3", "Frame20", "ID", false},
    {"Frame20", "Label6", nullptr, false},
    {"Frame3", "Frame8", "Actions", false},
    {"Frame8", "Command5", "&Weapons", false},
    {"Frame8", "Command1", "Change &this build menu location so that it does not conflict", false},
    {"Frame1", "Frame11", "TDFname2", false},
    {"Frame11", "Frame16", "HPI Filename", false},
    {"Frame16", "Image1", nullptr, false},
    {"Frame16", "Label11", nullptr, false},
    {"Frame11", "Frame12", "Name", false},
    {"Frame12", "Label7", nullptr, false},
    {"Frame11", "Frame13", "Description", false},
    {"Frame13", "Label8", nullptr, false},
    {"Frame11", "Frame14", "ID", false},
    {"Frame14", "Label9", nullptr, false},
    {"Frame11", "Frame15", "Actions", false},
    {"Frame15", "Command3", "W&eapons", false},
    {"Frame15", "Command4", "C&hange this build menu location so that it does not conflict", false},
    {nullptr, "Label13", nullptr, true},
    {nullptr, "Picture2", nullptr, true},
    {nullptr, "Picture3", nullptr, true},
};

TEST_F(ConflictBuildDialogTest, DesignState)
{
    ConflictBuildDialog* d = ConflictBuildDialog::instance();
    EXPECT_EQ(d->windowTitle(), "Build Menu Conflict Dialog");
    expectDesign(d, kDesign, ParentBy::Name);
    // The page: two columns, three rows, 855 twips squares.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(d->Picture1(i));
        EXPECT_EQ(d->Picture1(i)->size(), QSize(57, 57));
        EXPECT_EQ(d->Picture1(i)->x() > d->Picture1(0)->x(), i % 2 == 1) << i;
        EXPECT_EQ(d->Picture1(i)->y() > d->Picture1(1)->y(), i >= 2) << i;
    }
    EXPECT_EQ(d->Timer1()->interval(), 500);
    EXPECT_FALSE(d->Timer1()->isActive());
    EXPECT_EQ(d->blinkFlag(), 0);
}

TEST_F(ConflictBuildDialogTest, ActivationDrawsThePageAndBlinksTheContestedButton)
{
    ConflictBuildDialog* d = contestedPage();
    QList<QList<QColor>> pages;
    modal.thenDo([&](QWidget*) {
        pages << page(d);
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
    EXPECT_TRUE(d->Timer1()->isActive());
    EXPECT_EQ(d->blinkFlag(), 1);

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

    ConflictBuildDialog::unload();
    EXPECT_FALSE(d->Timer1()->isActive());
}

TEST_F(ConflictBuildDialogTest, WithoutPicturesThePageIsEmptyAndNothingBlinks)
{
    setPictures(false);
    ConflictBuildDialog* d = contestedPage();
    d->showModally();
    const QColor e = emptyButton;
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
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    HPIViewPath = QString::fromStdString(viewer.string());
    ConflictBuildDialog* d = contestedPage();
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

TEST_F(ConflictBuildDialogTest, WeaponsButtonsFindTheUnitByItsNumber)
{
    ConflictBuildDialog* d = contestedPage();
    const int big = addUnit(QStringLiteral("armbig"), 1.0e7f);
    Units[big].Weapon1 = QStringLiteral("BIGGUN");
    d->Label6()->setText(QStringLiteral("1E+07"));
    d->Label9()->setText(QStringLiteral("0")); // an orphan side: no unit is numbered 0

    QStringList texts;
    auto readText = [&](QWidget*) { texts << GenericForm::instance()->text(); };
    modal.thenDo([&](QWidget*) {
        d->Command5()->click();
        d->Command3()->click();
    });
    modal.thenDo(readText);
    modal.thenDo(readText);
    d->showModally();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("Weapon 1: BIGGUN\r\n"));
    EXPECT_EQ(texts[1], "This unit has no weapons");
}

TEST_F(ConflictBuildDialogTest, MoveButtonsSayFixingIsNotAvailableYet)
{
    ConflictBuildDialog* d = contestedPage();
    modal.thenDo([&](QWidget*) {
        d->Command1()->click();
        d->Command4()->click();
    });
    d->showModally();
    EXPECT_EQ(dialogs.texts(), QStringList(2, "Fixing is not available in this version yet."));
    EXPECT_EQ(BuildMenus[2].Button, 3);
    EXPECT_EQ(BuildMenus[3].Button, 3);
}

TEST_F(ConflictBuildDialogTest, AutomaticModeClosesTheWindowWithoutDrawing)
{
    ConflictBuildDialog* d = contestedPage();
    AutoFixing = 1;
    d->showModally();
    EXPECT_FALSE(d->Timer1()->isActive());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ConflictBuildDialog::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
}

} // namespace
