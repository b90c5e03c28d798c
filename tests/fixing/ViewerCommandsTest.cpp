// The main window's commands that open the ID viewers and the backup manager, on the demo
// game folder read and checked as a user does it.
#include "support/ChainTestBase.h"

#include "support/FixingTestBase.h"

#include "DemoGameFolder.h"
#include "TempDir.h"
#include "conflicts/CheckConflicts.h"
#include "fixing/BackupMan.h"
#include "fixing/FreeUnitIDs.h"
#include "fixing/FreeWepIDs.h"
#include "windows/ListUtil.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace conflicts;
using namespace fixing;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixing_tests::linesOf;

const QStringList kDemoTakenUnits = {
    "0000008 - ARM Kbot Lab",      "0000009 - CORE Kbot Lab",   "0000401 - ARM Acme Tank",  "0000401 - ARM Bolt Walker",
    "0000402 - CORE Core Striker", "0000402 - CORE Dune Drake", "0000403 - ARM Arm Shield",
};
const QStringList kDemoTakenWeapons = {"180 - Acme Cannon", "180 - Bolt Laser", "181 - Drake Flamer",
                                       "181 - Striker Rocket"};

class ViewerCommandsTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        unloadViewers();
        settings.values["Precache"] = "No";
        fixtures::buildDemoGameFolder(gameFolder());
    }
    void TearDown() override
    {
        unloadViewers();
        ChainTestBase::TearDown();
    }
    static void unloadViewers()
    {
        FreeUnitIDs::unload();
        FreeWepIDs::unload();
        BackupMan::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows a window from the main window and hands it to act while it is up.
    template <typename Window> void whileShown(const std::function<void(Window*)>& act)
    {
        modal.thenDo([act](QWidget* w) {
            auto* window = qobject_cast<Window*>(w);
            ASSERT_TRUE(window) << w->objectName().toStdString();
            act(window);
        });
    }

    // The work copy of a weapon file that holds the section, as the check left it.
    fs::path weaponWorkCopy(const std::string& section) const
    {
        for (const auto& entry : fs::directory_iterator(workFolder() / "WEAPONS"))
            if (fixtures::readFile(entry.path()).find("[" + section + "]") != std::string::npos)
                return entry.path();
        ADD_FAILURE() << "no work copy holds " << section;
        return {};
    }
};

TEST_F(ViewerCommandsTest, ViewersOpenOnceTheConflictsAreChecked)
{
    for (const char* item : {"takenuids", "takenwep"})
        EXPECT_FALSE(clickMenu(item)) << item;
    for (const char* button : {"Command2", "Command3"})
        EXPECT_FALSE(clickButton(button)) << button;
    EXPECT_TRUE(modal.shown().empty());

    ASSERT_TRUE(clickMenu("auto"));
    modal.clear();

    whileShown<FreeUnitIDs>([](FreeUnitIDs* w) { EXPECT_EQ(linesOf(w->List1()), kDemoTakenUnits); });
    ASSERT_TRUE(clickMenu("takenuids"));
    whileShown<FreeUnitIDs>([](FreeUnitIDs* w) { EXPECT_EQ(linesOf(w->List1()), kDemoTakenUnits); });
    ASSERT_TRUE(clickButton("Command3"));
    whileShown<FreeWepIDs>([](FreeWepIDs* w) { EXPECT_EQ(linesOf(w->List1()), kDemoTakenWeapons); });
    ASSERT_TRUE(clickMenu("takenwep"));
    whileShown<FreeWepIDs>([](FreeWepIDs* w) {
        w->Command3()->click();
        EXPECT_EQ(w->List2()->count(), 253);
    });
    ASSERT_TRUE(clickButton("Command2"));
    EXPECT_EQ(modal.shownNames(), (QStringList{"FreeUnitIDs", "FreeUnitIDs", "FreeWepIDs", "FreeWepIDs"}));

    // The backup manager stays out of reach after the whole chain, too.
    EXPECT_FALSE(clickMenu("backupmanager"));
    EXPECT_FALSE(clickButton("Command8"));
    form()->backupmanager_Click();
    EXPECT_EQ(modal.shown().size(), 4u);
}

TEST_F(ViewerCommandsTest, ViewersShowTheTablesAfterAReload)
{
    ASSERT_TRUE(clickMenu("auto"));
    modal.clear();
    whileShown<FreeWepIDs>([](FreeWepIDs* w) { w->Command1()->click(); });
    ASSERT_TRUE(clickMenu("takenwep"));

    // A fix gives the Bolt Laser ID 1 in its work copy, and the Acme Cannon's section is
    // removed; the reload reads the work folder again and renumbers the records.
    {
        const fs::path laser = weaponWorkCopy("BLT_LASER");
        std::string bytes = fixtures::readFile(laser);
        const auto at = bytes.find("ID=180;");
        ASSERT_NE(at, std::string::npos) << bytes;
        bytes.replace(at, 7, "ID=1;");
        fixtures::writeFile(laser, bytes);
        const fs::path cannon = weaponWorkCopy("ACM_CANNON");
        const std::string tag = fixtures::readFile(cannon);
        fixtures::writeFile(cannon, tag.substr(0, tag.find('\n') + 1));
    }
    CheckConflicts::instance()->CheckUnits();

    QString users;
    whileShown<FreeWepIDs>([&](FreeWepIDs* w) {
        EXPECT_EQ(linesOf(w->List1()), (QStringList{"001 - Bolt Laser", "181 - Drake Flamer", "181 - Striker Rocket"}));
        modal.thenDo([&](QWidget*) { users = GenericForm::instance()->text(); });
        windows::selectLine(w->List1(), 0);
    });
    ASSERT_TRUE(clickMenu("takenwep"));
    EXPECT_EQ(users, "The following units use the selected weapon:\r\n"
                     "ARM Bolt Walker (Fast Laser Walker) - Weapon 1\r\n");

    whileShown<FreeUnitIDs>([](FreeUnitIDs* w) {
        EXPECT_EQ(linesOf(w->List1()), kDemoTakenUnits);
        w->Text1()->setText(QStringLiteral("403"));
        w->Command2()->click();
    });
    ASSERT_TRUE(clickMenu("takenuids"));
    EXPECT_EQ(dialogs.texts().value(0), "ID 403 is taken by the\rARM Arm Shield");
}

} // namespace
