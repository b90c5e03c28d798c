// The new-position chooser on a builder's menus: its grid, the preselection of the first
// free button, the user's own choice, and a builder whose menus are full.
#include "support/FixingTestBase.h"

#include "fixing/SelectNewMenu.h"
#include "windows/WindowParts.h"

#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace fixing_tests;
using windows::Stock;

const QColor Yellow(255, 255, 0);
const QColor Cyan(0, 255, 255);

class SelectNewMenuTest : public FixingTest {
protected:
    void SetUp() override
    {
        FixingTest::SetUp();
        Preferences::instance()->soundsyes()->setChecked(true);
        emptyButton = shownOf(windows::stockPicture(Stock::EmptyButton));
    }
    void TearDown() override
    {
        SelectNewMenu::unload();
        AutoFixing = 0;
        FixingTest::TearDown();
    }

    static QColor shownOf(const QPixmap& p)
    {
        const QImage image = p.toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // The builder's unit is named ARMCOMX although the menus name their builder armcom: the
    // grid follows the entries' own builder. Page 2 is full, the moving entry (armfour) on
    // its button 3 together with armseven; page 3 holds a built-in row of a unit that is not
    // loaded on button 0 and armeight on button 1; entries off the grid and of another
    // builder around them.
    SelectNewMenu* builderWithAFullPage()
    {
        addUnit(QStringLiteral("armcomx"), 1);
        const char* const names[] = {"armone",  "armtwo", "armthree", "armfour",
                                     "armfive", "armsix", "armseven", "armeight"};
        for (const char* name : names)
            addUnit(QString::fromLatin1(name), 100);
        writePicture(QStringLiteral("armfour"), Red);
        writePicture(QStringLiteral("armeight"), Blue);
        writePicture(QStringLiteral("armone"), Yellow);
        const QString com = QStringLiteral("armcom");
        for (int b = 0; b < 6; ++b)
            addMenuEntry(com, QString::fromLatin1(names[b == 3 ? 6 : b]), 2, b);
        const int moving = addMenuEntry(com, QStringLiteral("armfour"), 2, 3, QStringLiteral("a.ufo"));
        addMenuEntry(com, QStringLiteral("armgone"), 3, 0, QStringLiteral("Cavedog Unit"));
        addMenuEntry(com, QStringLiteral("armeight"), 3, 1);
        addMenuEntry(com, QStringLiteral("armone"), 9, 2);  // no such menu
        addMenuEntry(com, QStringLiteral("armone"), 3, 7);  // no such button
        addMenuEntry(com, QStringLiteral("armone"), -1, 3); // no such menu
        addMenuEntry(com, QStringLiteral("armone"), 0, 2);  // a menu the chooser never shows
        addMenuEntry(QStringLiteral("corcom"), QStringLiteral("armone"), 3, 2);

        SelectNewMenu* chooser = SelectNewMenu::instance();
        chooser->Label4()->setText(QStringLiteral("1"));
        chooser->Label5()->setText(QString::number(moving));
        chooser->Image1()->setPixmap(QPixmap::fromImage([] {
            QImage picture(64, 64, QImage::Format_RGB32);
            picture.fill(Cyan);
            return picture;
        }()));
        chooser->ReloadInfo();
        return chooser;
    }

    QList<QColor> page(const SelectNewMenu* chooser) const
    {
        QList<QColor> colours;
        for (int i = 0; i < 6; ++i)
            colours << shown(chooser->Picture1(i));
        return colours;
    }

    // Every cell of menus 2 to 8 as a letter: . free, X taken, O chosen.
    static QString grid(const SelectNewMenu* chooser)
    {
        QStringList rows;
        for (int m = 2; m <= 8; ++m) {
            QString row;
            for (int b = 0; b < 6; ++b)
                row += QLatin1Char(".XO"[chooser->cell(m, b).State]);
            rows << row;
        }
        return rows.join(QLatin1Char(' '));
    }

    QColor emptyButton;
};

TEST_F(SelectNewMenuTest, DesignState)
{
    SelectNewMenu* chooser = SelectNewMenu::instance();
    EXPECT_EQ(chooser->windowTitle(), "Select the new menu location");
    EXPECT_TRUE(chooser->Label1()->text().startsWith("Please select the new menu position of the conflicting build "
                                                     "menu. Red squares are already occupied slots."));
    EXPECT_EQ(chooser->Label2()->text(), "&Menu 2");
    EXPECT_EQ(chooser->Label3()->text(), "Remember: Menus range from 2-8");
    EXPECT_EQ(chooser->Command1()->text(), "&Automatic selection");
    EXPECT_EQ(chooser->Command2()->text(), "&Proceed");
    EXPECT_EQ(chooser->Command3()->text(), "Cancel");
    EXPECT_TRUE(chooser->Command1()->isDefault());
    EXPECT_EQ(chooser->HScroll1()->minimum(), 2);
    EXPECT_EQ(chooser->HScroll1()->maximum(), 8);
    EXPECT_EQ(chooser->HScroll1()->value(), 2);
    for (const QWidget* hidden : {static_cast<QWidget*>(chooser->Image1()), static_cast<QWidget*>(chooser->Label4()),
                                  static_cast<QWidget*>(chooser->Label5())})
        EXPECT_TRUE(hidden->isHidden());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chooser->Picture1(i)->size(), QSize(57, 57));
        EXPECT_EQ(chooser->Picture1(i)->x() > chooser->Picture1(0)->x(), i % 2 == 1) << i;
        EXPECT_EQ(chooser->Picture1(i)->y() > chooser->Picture1(1)->y(), i >= 2) << i;
    }
}

TEST_F(SelectNewMenuTest, TheFirstFreeButtonOfTheEntrysBuilderIsPreselected)
{
    SelectNewMenu* chooser = builderWithAFullPage();
    QList<QColor> drawn;
    modal.thenDo([&](QWidget*) { drawn = page(chooser); });
    chooser->showModally();

    EXPECT_EQ(grid(chooser), "XXXXXX XXO... ...... ...... ...... ...... ......");
    EXPECT_EQ(chooser->cell(0, 2).State, SelectNewMenu::Taken);  // marked, never shown
    EXPECT_EQ(chooser->cell(3, 0).UnitIndex, NumberOfUnits + 1); // the built-in row's unit is not loaded
    EXPECT_EQ(chooser->HScroll1()->value(), 3);
    EXPECT_EQ(chooser->Label2()->text(), "Menu 3");
    EXPECT_TRUE(chooser->Command2()->isDefault());
    const QColor e = emptyButton;
    // Taken: the unit's picture, grey without one; chosen: the moving unit's picture.
    EXPECT_EQ(drawn, (QList<QColor>{Grey, Blue, Cyan, e, e, e}));
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(SelectNewMenuTest, TheUserPicksAnotherFreeButtonOnAnyPage)
{
    SelectNewMenu* chooser = builderWithAFullPage();
    QStringList grids;
    QList<QList<QColor>> pages;
    modal.thenDo([&](QWidget*) {
        auto press = [&](int square, Qt::MouseButton button) {
            QTest::mousePress(chooser->Picture1(square), button);
            grids << grid(chooser);
        };
        press(4, Qt::RightButton); // the right button chooses nothing
        press(1, Qt::LeftButton);  // a taken button neither
        sound.paths.clear();
        press(5, Qt::LeftButton);
        pages << page(chooser);
        chooser->HScroll1()->setValue(4); // the choice stays on its own page
        grids << grid(chooser);
        pages << page(chooser);
        press(0, Qt::LeftButton);
        pages << page(chooser);
    });
    chooser->showModally();

    EXPECT_EQ(grids, (QStringList{
                         "XXXXXX XXO... ...... ...... ...... ...... ......",
                         "XXXXXX XXO... ...... ...... ...... ...... ......",
                         "XXXXXX XX...O ...... ...... ...... ...... ......",
                         "XXXXXX XX...O ...... ...... ...... ...... ......",
                         "XXXXXX XX.... O..... ...... ...... ...... ......",
                     }));
    const QColor e = emptyButton;
    EXPECT_EQ(pages[0], (QList<QColor>{Grey, Blue, e, e, e, Cyan}));
    EXPECT_EQ(pages[1], (QList<QColor>{e, e, e, e, e, e}));
    EXPECT_EQ(pages[2], (QList<QColor>{Cyan, e, e, e, e, e}));
    EXPECT_EQ(chooser->Label2()->text(), "Menu 4");
    EXPECT_TRUE(sound.names().contains("scroll.wav"));
}

TEST_F(SelectNewMenuTest, ComingBackKeepsTheUsersChoiceAndEnterProceeds)
{
    SelectNewMenu* chooser = builderWithAFullPage();
    QStringList grids;
    QSignalSpy automatic(chooser->Command1(), &QPushButton::clicked);
    QSignalSpy proceed(chooser->Command2(), &QPushButton::clicked);
    modal.thenDo([&](QWidget*) {
        chooser->HScroll1()->setValue(5);
        QTest::mousePress(chooser->Picture1(4), Qt::LeftButton);
        grids << grid(chooser);
        // The window activated again (a box closed over it, another window left): the
        // preselection does not come back over the user's choice.
        chooser->activateWindow();
        QCoreApplication::processEvents();
        grids << grid(chooser);
        // Enter while the focus is on "Automatic selection" presses Proceed.
        chooser->Command1()->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(chooser->Command1(), Qt::Key_Return);
    });
    chooser->showModally();
    EXPECT_EQ(grids, QStringList(2, "XXXXXX XX.... ...... ....O. ...... ...... ......"));
    EXPECT_EQ(automatic.count(), 0);
    EXPECT_EQ(proceed.count(), 1);
}

TEST_F(SelectNewMenuTest, AFullMenuSaysSoOncePerShowingAndOnEveryRequest)
{
    SelectNewMenu* chooser = builderWithAFullPage();
    for (int m = 3; m <= 8; ++m)
        for (int b = 0; b < 6; ++b)
            addMenuEntry(QStringLiteral("armcom"), QStringLiteral("armone"), m, b);
    chooser->ReloadInfo();
    modal.thenDo([&](QWidget*) {
        // Coming back to the window (a box closed over it) chooses nothing again.
        chooser->activateWindow();
        chooser->Command1()->click();
        chooser->Command2()->click();
    });
    chooser->showModally();
    EXPECT_EQ(dialogs.texts(), (QStringList{"Unable to auto select!", "Unable to auto select!",
                                            "Please choose a new menu location by clicking on a free (grey) square "
                                            "in the diagram."}));
    EXPECT_EQ(dialogs.titles(), QStringList(3, "Error"));
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Warning);
    EXPECT_EQ(grid(chooser), "XXXXXX XXXXXX XXXXXX XXXXXX XXXXXX XXXXXX XXXXXX");

    // While fixing automatically: no box, the chooser closes, nothing is applied.
    dialogs.clear();
    AutoFixing = 1;
    chooser->ActivateNewMenu();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(SelectNewMenu::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(SelectNewMenuTest, CancelAndEscapeCloseWithoutAChange)
{
    SelectNewMenu* chooser = builderWithAFullPage();
    modal.thenDo([&](QWidget*) { chooser->Command3()->click(); });
    chooser->showModally();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(SelectNewMenu::isLoaded());

    chooser = builderWithAFullPage();
    modal.thenDo([&](QWidget*) { QTest::keyClick(chooser, Qt::Key_Escape); });
    chooser->showModally();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(SelectNewMenu::isLoaded());
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(sound.names().contains("button.wav"));
}

} // namespace
