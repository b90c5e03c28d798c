// The unit chooser that fills the editor's scratch slots.
#include "support/BuildMenusTestBase.h"

#include "fixing/FreeUnitIDs.h"
#include "support/ListGestures.h"
#include "windows/GenericForm.h"

#include <QGroupBox>
#include <QTest>

using namespace buildmenus;
using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

using namespace buildmenus_tests;

// BuildMenusTest supplies addUnit, Units, the picture helpers and the modal and sound records used
// below.
class UnitChooserTest : public BuildMenusTest {};

TEST_F(UnitChooserTest, PickedUnitShowsItsDetailsAndStaysPicked)
{
    const int tank = addUnit(QStringLiteral("armtank"), 7);
    Units[tank].Weapon1 = QStringLiteral("ARM_GUN");
    Units[tank].Weapon3 = QStringLiteral("ARM_ROCKET");
    const int lab = addUnit(QStringLiteral("armlab"), 8);
    Units[lab].Side = QStringLiteral("CORE");
    const int twin = addUnit(QStringLiteral("armtwin"), 9);
    Units[twin].Name = Units[tank].Name;
    writePicture(QStringLiteral("armtank"), Red);

    ListOfUnits* chooser = ListOfUnits::instance();
    // twin shares tank's Name, so their lines read alike; recordsOf tells them apart by unit
    // index.
    EXPECT_EQ(linesOf(chooser->List1()), (QStringList{"ARM armtank name", "ARM armtank name", "CORE armlab name"}));
    EXPECT_EQ(recordsOf(chooser->List1()), (QList<int>{tank, twin, lab}));
    // With no line selected, the details button is disabled and a click shows nothing.
    EXPECT_FALSE(chooser->Command5()->isEnabled());
    chooser->Command5()->click();
    EXPECT_TRUE(modal.shown().empty());

    windows::selectLine(chooser->List1(), 0);
    EXPECT_EQ(chooser->Label3()->text(), "armtank");
    EXPECT_EQ(chooser->Label4()->text(), "ARM_GUN");
    // The unset Weapon2 is shown as "None".
    EXPECT_EQ(chooser->Label5()->text(), "None");
    EXPECT_EQ(chooser->Label6()->text(), "ARM_ROCKET");
    EXPECT_EQ(chooser->Frame3()->title(), "[UNITNAME]");
    EXPECT_EQ(shown(chooser->Image1()), Red);
    ASSERT_TRUE(chooser->Command5()->isEnabled());

    QString stats;
    // The handler reads GenericForm's text while the stats window is shown modally.
    modal.thenDo([&](QWidget*) { stats = GenericForm::instance()->text(); });
    chooser->Command5()->click();
    EXPECT_EQ(stats, UnitStatsText(tank));

    // Without pictures the texts change and the picture stays.
    setPictures(false);
    windows::selectLine(chooser->List1(), 2);
    EXPECT_EQ(chooser->Label3()->text(), "armlab");
    EXPECT_EQ(chooser->Label4()->text(), "None");
    EXPECT_EQ(shown(chooser->Image1()), Red);

    // Done hides: the next use finds the same choice.
    chooser->show();
    sound.paths.clear();
    chooser->Command1()->click();
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    EXPECT_TRUE(chooser->isHidden());
    // instance() returns the same hidden chooser, so lab, the last line selected, is still the
    // choice.
    EXPECT_EQ(ListOfUnits::instance()->selectedUnit(), lab);
}

TEST_F(UnitChooserTest, TheDetailsFollowTheSelectedLineHoweverItMoves)
{
    for (int i = 1; i <= 4; ++i)
        addUnit(QStringLiteral("armunit%1").arg(i), 10 + i);
    ListOfUnits* chooser = ListOfUnits::instance();
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    for (const testing_platform::ListGesture& gesture : testing_platform::listGestures()) {
        SCOPED_TRACE(gesture.name);
        windows::selectLine(chooser->List1(), 0);
        gesture.act(chooser->List1());
        const int line = gesture.lineIn(chooser->List1());
        ASSERT_EQ(chooser->List1()->currentRow(), line);
        EXPECT_EQ(chooser->Label3()->text(), QStringLiteral("armunit%1").arg(line + 1));
        EXPECT_EQ(chooser->selectedUnit(), recordsOf(chooser->List1())[line]);
    }
}

TEST_F(UnitChooserTest, ClosingDiscardsTheChoice)
{
    addUnit(QStringLiteral("armtank"), 7);
    ListOfUnits* chooser = ListOfUnits::instance();
    windows::selectLine(chooser->List1(), 0);
    chooser->show();
    chooser->close();
    // Delivering the posted deferred deletions destroys the closed chooser, so instance()
    // afterwards builds a new one with no selection and a disabled details button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ListOfUnits::isLoaded());
    EXPECT_EQ(ListOfUnits::instance()->selectedUnit(), std::nullopt);
    EXPECT_FALSE(ListOfUnits::instance()->Command5()->isEnabled());
}

} // namespace
