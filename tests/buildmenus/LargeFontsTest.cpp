// The build-menu editor on the desktop of a user with large fonts: 1920 x 1080 pixels with
// every pixel scaled by 2 (QT_FONT_DPI=192), so that the windows see a screen of 960 x 540.
// The editor's design is taller than that: it must still fit the screen, and the user must
// reach every control, the seventh row of slots too.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"
#include "support/WindowChecks.h"

#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "buildmenus/MoveMenu.h"
#include "gamedata/BuiltinLists.h"
#include "windows/ListUtil.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

using namespace buildmenus;
using namespace windows;

namespace {

using fixtures::ArchiveEntry;
using namespace fixing_tests;

constexpr const char* ChildMark = "VRNH_LARGE_FONTS_CHILD";

// Runs the current test again in a child process of this test program whose screen is the
// large-fonts desktop (a logical DPI of 192 on a base of 96 is what QT_FONT_DPI=192 gives
// an X11 screen); true in that child, which goes on with the test. In the test program
// itself it checks that the child passed and returns false.
bool onLargeFontsDesktop()
{
    if (qEnvironmentVariableIsSet(ChildMark))
        return true;
    fixtures::TempFolder temp;
    const std::filesystem::path config = temp / "screen.json";
    fixtures::writeFile(config, R"({"screens": [{"name": "LargeFonts", "x": 0, "y": 0, "width": 1920, )"
                                R"("height": 1080, "logicalDpi": 192, "logicalBaseDpi": 96}]})");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + QString::fromStdString(config.string()));
    env.insert(QString::fromLatin1(ChildMark), QStringLiteral("1"));
    // The child runs this one test, whatever share of the program's tests this process runs.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    const bool finished = child.waitForFinished(120000);
    const std::string output = child.readAll().toStdString();
    EXPECT_TRUE(finished) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return false;
}

class LargeFontsTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        MoveMenu::unload();
        gamedata::FillOfficialArchives();
        settings.values["Precache"] = "No";
    }
    void TearDown() override
    {
        MoveMenu::unload();
        ChainTestBase::TearDown();
    }

    // Builder VRNLAB with one unit on its first page, and the check run.
    void checkedGame()
    {
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("builder.ufo", {ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900)),
                                     ArchiveEntry::file("units\\vrnu1.fbi", menuUnitFile("VRNU1", 901))})
            .archive("menus.ufo",
                     {ArchiveEntry::file("download\\vrnmenus.tdf", menuEntryBlock(1, "VRNLAB", 2, 0, "VRNU1"))});
        ASSERT_TRUE(clickMenu("auto"));
        dialogs.clear();
        modal.clear();
    }
};

TEST_F(LargeFontsTest, TheEditorFitsTheScreenAndTheUserReachesEveryControl)
{
    if (!onLargeFontsDesktop())
        return;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 960, 540)) << "the child's screen";
    checkedGame();

    QRect frame;
    QStringList unreached;
    modal.thenDo([](QWidget*) {}); // the beta warning
    modal.thenDo([&](QWidget* shown) {
        auto* editor = qobject_cast<MoveMenu*>(shown);
        ASSERT_TRUE(editor);
        windows::selectLine(editor->List1(), 0);
        frame = editor->frameGeometry();
        unreached = testing_platform::outOfReach(editor);
        editor->hide();
    });
    ASSERT_TRUE(clickMenu("menumodifier"));

    EXPECT_TRUE(screen.contains(frame)) << "the editor at " << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height();
    EXPECT_EQ(unreached.join("; ").toStdString(), "");
}

} // namespace
