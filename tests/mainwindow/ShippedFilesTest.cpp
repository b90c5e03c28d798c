// The texts that come with the program stand beside the built executable, where the
// history notice and the mail command look for them.
#include "support/GuiTestBase.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/StartupNotices.h"
#include "windows/Preferences.h"

#include <QCheckBox>

namespace {

using testing_platform::GuiTestBase;

class ShippedFilesTest : public GuiTestBase {};

TEST_F(ShippedFilesTest, HistoryAndFaqStandBesideTheProgram)
{
    ProgramDir = QStringLiteral(VRNH_PROGRAM_DIR);
    for (const char* name : {"history.txt", "faq.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FileExists(ProgramDir + QLatin1Char('/') + QLatin1String(name)));
    }

    // A new version's first start opens the shipped history.
    Preferences::instance()->NoHistory()->setChecked(false);
    ShowHistory();
    EXPECT_EQ(launcher.documents, QStringList{ProgramDir + QStringLiteral("/history.txt")});
}

} // namespace
