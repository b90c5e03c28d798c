// A fix whose new archive went in place but whose swap back failed, seen from the commands
// that run fixes: nothing builds on that archive until the user has read the box.
#include "support/ChainTestBase.h"
#include "support/FailedSwapBack.h"
#include "support/FixingTestBase.h"

#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"
#include "fixing/AutoFixer.h"
#include "fixing/FixPipeline.h"
#include "gamedata/BuiltinLists.h"
#include "platform/ExchangeFiles.h"
#include "windows/ProgressWindows.h"

#include <QCheckBox>
#include <QPushButton>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace fixing_tests;

namespace {

class FailedSwapBackRunTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        gamedata::FillOfficialArchives();
        settings.values["Precache"] = "No";
        windows::Preferences::instance()->enablefixing()->setChecked(true);
        windows::Preferences::instance()->makebackups()->setChecked(true);
        windows::Preferences::instance()->WriteInfo()->setChecked(true);
    }
    void TearDown() override
    {
        fixing::AutoFixer::unload();
        fixing::ConflictResolved::unload();
        windows::ProgressOMeter::unload();
        gamedata::AutoFixing = 0;
        ChainTestBase::TearDown();
    }

    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

// Two pairs of add-ons share a unit number each. As the run writes the first archive it fixed,
// its new archive stands without being done: one box says so, the archive holds its one fix
// (one note) and its backup the archive as it was before the run, and the run ends as stopped,
// counting nothing from lists that no longer hold what the archives do.
TEST_F(FailedSwapBackRunTest, TheAutoFixerEndsStoppedAtIt)
{
    if (!chain_tests::FailedSwapBack::possibleIn(gameFolder()))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("one.ufo", {fixtures::ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 800))})
        .archive("two.ufo", {fixtures::ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 800))})
        .archive("three.ufo", {fixtures::ArchiveEntry::file("units\\three.fbi", menuUnitFile("THREE", 900))})
        .archive("four.ufo", {fixtures::ArchiveEntry::file("units\\four.fbi", menuUnitFile("FOUR", 900))});
    const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_EQ(listLines("List1").size(), 2);
    dialogs.clear();
    chain_tests::FailedSwapBack sabotage(gameFolder());

    fixing::AutoFixer::instance()->Command2()->click();

    ASSERT_TRUE(sabotage.replaced);
    const fs::path archive = sabotage.edited.front();
    const std::string name = archive.filename().string();
    const std::string unit = name.substr(0, name.size() - 4);
    const std::optional<std::string> fixed = archiveEntry(archive, "units\\" + unit + ".fbi");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(count(*fixed, "// Original ID was"), 1) << *fixed;
    EXPECT_TRUE(fixtures::readFile(game(name + ".bak")) == before.at(name)) << "the backup is not the archive before";
    ASSERT_FALSE(dialogs.messages().empty());
    EXPECT_EQ(dialogs.messages().front().request.title.toStdString(), "Archive replaced, another file kept");
    // Nothing is counted from lists that no longer hold what the archives do.
    EXPECT_EQ(dialogs.messages().size(), 1u) << dialogs.messages().back().request.text.toStdString();
    EXPECT_EQ(fixing::AutoFixer::instance()->statusthingy()->text(), "Auto Fixing stopped; read all data again.");
    EXPECT_EQ(fixing::AutoFixer::instance()->Command2()->text(), "Done");
}

// A fix from its dialog: no success sound, no box of the new number, no reload; the one box
// is the failure's.
TEST_F(FailedSwapBackRunTest, AFixFromItsDialogClaimsNoSuccess)
{
    if (!chain_tests::FailedSwapBack::possibleIn(gameFolder()))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("one.ufo", {fixtures::ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 800))})
        .archive("two.ufo", {fixtures::ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 800))});
    check();
    const QStringList listed = listLines("List1");
    ASSERT_EQ(listed.size(), 1);
    chain_tests::FailedSwapBack sabotage(gameFolder());

    modal.thenDo([](QWidget* dialog) {
        auto* fix = dialog->findChild<QPushButton*>(QStringLiteral("Command2"));
        ASSERT_TRUE(fix) << dialog->objectName().toStdString();
        fix->click();
    });
    selectListLine("List1", 0);

    ASSERT_TRUE(sabotage.replaced);
    EXPECT_EQ(sabotage.edited.size(), 1u);
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_FALSE(modal.shownNames().contains("ConflictResolved"));
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title.toStdString(), "Archive replaced, another file kept");
}

} // namespace
