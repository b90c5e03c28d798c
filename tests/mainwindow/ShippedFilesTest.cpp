// The texts that come with the program stand beside the built executable, where the
// history notice and the mail command look for them.
#include "support/GuiTestBase.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/StartupNotices.h"
#include "support/WindowChecks.h"
#include "windows/GenericForm.h"
#include "windows/Preferences.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <functional>

using namespace files;
using namespace gamedata;
using namespace mainwindow;
using namespace windows;

namespace {

using testing_platform::GuiTestBase;

// Adds nothing to GuiTestBase; it gives these tests a name of their own.
class ShippedFilesTest : public GuiTestBase {};

TEST_F(ShippedFilesTest, HistoryAndFaqStandBesideTheProgram)
{
    // Points the program folder at the build's executable folder, set at compile time, so the
    // tests find the texts that are actually shipped.
    ProgramDir = QStringLiteral(VRNH_PROGRAM_DIR);
    for (const char* name : {"history.txt", "faq.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(FileExists(ProgramDir + QLatin1Char('/') + QLatin1String(name)));
    }

    // A new version's first start opens the shipped history.
    Preferences::instance()->NoHistory()->setChecked(false);
    // The NoHistory box is unchecked just above, so the history is expected to be offered and
    // handed to the launcher once, as one document.
    ShowHistory();
    EXPECT_EQ(launcher.documents, QStringList{ProgramDir + QStringLiteral("/history.txt")});
}

TEST_F(ShippedFilesTest, WithoutADesktopOpenerHistoryAndFaqShowLineForLineInTheViewer)
{
    ProgramDir = QStringLiteral(VRNH_PROGRAM_DIR);
    launcher.succeed = false; // the desktop has no opener
    Preferences::instance()->NoHistory()->setChecked(false);
    // Two routes to the same viewer: the history notice, and the mail command after the user
    // answers No to having read the FAQ.
    const struct {
        const char* file;
        std::function<void()> open;
    } ways[] = {
        {"history.txt", [] { ShowHistory(); }},
        {"faq.txt",
         [this] {
             answerNextBox(platform::Answer::No); // not read the FAQ yet
             ASSERT_TRUE(clickMenu("mailvrnh"));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.file);
        // Cleared per route, so shownNames lists only the windows opened by this route.
        modal.clear();
        int lines = 0;
        // The starting values fail the checks below if the viewer never appears. A joined "not
        // shown" is not empty, and -1 is not 0.
        QStringList broken{"not shown"};
        int outOfReach = -1;
        // Runs while the modal viewer is open, so its text widget can be measured before it
        // closes.
        modal.thenDo([&](QWidget* w) {
            auto* viewer = qobject_cast<GenericForm*>(w);
            ASSERT_TRUE(viewer);
            lines = viewer->Text1()->document()->blockCount();
            broken = testing_platform::linesShownBroken(viewer->Text1());
            outOfReach = testing_platform::widthOutOfReach(viewer->Text1());
        });
        way.open();
        EXPECT_EQ(modal.shownNames(), QStringList{"GenericForm"});
        EXPECT_GT(lines, 10);
        EXPECT_EQ(broken.join('\n').toStdString(), "") << "lines the viewer broke again";
        EXPECT_EQ(outOfReach, 0) << "pixels of the widest line that cannot be scrolled to";
    }
}

} // namespace
