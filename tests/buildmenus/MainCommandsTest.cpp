// The main window's build-menu commands on the demo game folder, read and checked as a user
// does it.
#include "support/ChainTestBase.h"

#include "DemoGameFolder.h"
#include "buildmenus/PagePictures.h"
#include "support/BuildMenusTestBase.h"

#include <QPushButton>

using namespace buildmenus;

namespace {

using fixing_tests::linesOf;

class MainCommandsTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        // Unloading the build-menu windows here and again in TearDown keeps a window one test
        // loaded, and whatever it still shows, from carrying into the next test.
        buildmenus_tests::unloadBuildMenuWindows();
        settings.values["Precache"] = "No";
        fixtures::buildDemoGameFolder(gameFolder());
    }
    void TearDown() override
    {
        buildmenus_tests::unloadBuildMenuWindows();
        ChainTestBase::TearDown();
    }
};

TEST_F(MainCommandsTest, ExplorerOpensOnceTheConflictsAreChecked)
{
    // The check command is refused until "auto" has run. The modal and sound records are then
    // cleared so that the asserts below see only what checkbm shows and plays.
    EXPECT_FALSE(clickMenu("checkbm"));
    ASSERT_TRUE(clickMenu("auto"));
    modal.clear();
    sound.paths.clear();

    modal.thenDo([this](QWidget* w) {
        auto* explorer = qobject_cast<FreeBuildIDs*>(w);
        ASSERT_TRUE(explorer);
        modal.thenDo([](QWidget* chooser) {
            auto* builders = qobject_cast<SelectBMUnit*>(chooser);
            ASSERT_TRUE(builders);
            EXPECT_EQ(linesOf(builders->List1()), (QStringList{"ARM Kbot Lab", "CORE Kbot Lab"}));
            windows::selectLine(builders->List1(), 0);
            builders->Command1()->click();
        });
        explorer->Command2()->click();
        EXPECT_EQ(explorer->Label9()->text(), "ARMLAB");
        // The Acme tank's picture is made from its own GAF.
        EXPECT_FALSE(buildmenus::showsPicture(explorer->Image(4), explorer->Image9()->pixmap()));
        const QImage picture = explorer->Image(4)->pixmap().toImage();
        // A centre pixel other than Grey shows that something was drawn into slot 4.
        EXPECT_NE(picture.pixelColor(picture.width() / 2, picture.height() / 2), fixing_tests::Grey);
        explorer->Command1()->click();
    });
    ASSERT_TRUE(clickMenu("checkbm"));
    EXPECT_EQ(modal.shownNames(), (QStringList{"FreeBuildIDs", "SelectBMUnit"}));
    // Only the first sound is checked: the button click that opened the explorer.
    EXPECT_EQ(sound.names().front(), "button.wav");
}

} // namespace
