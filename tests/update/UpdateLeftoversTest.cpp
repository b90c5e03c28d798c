// Start-up removes the update files a former run left in the update folder.

#include "support/StartupTestBase.h"

#include "update/UpdateFiles.h"

namespace {

using startup_tests::text;
namespace fs = std::filesystem;

// The start-up fixture, used unchanged.
class UpdateLeftoversTest : public startup_tests::StartupTestBase {};

TEST_F(UpdateLeftoversTest, StartUpRemovesTheUpdateFilesOfTheUpdateFolder)
{
    fixtures::TempFolder cache;
    // The cache folder is taken from XDG_CACHE_HOME, so pointing it at a temporary folder places
    // the update folder below it.
    system.environmentValues[QStringLiteral("XDG_CACHE_HOME")] = text(cache.path());
    const fs::path folder = cache.path() / "Varnholt" / "update";
    fixtures::writeFile(folder / "launch.exe", "old updater");
    // An empty aupdate.exe is still an update file and must go.
    fixtures::writeFile(folder / "aupdate.exe", "");
    // Only the two update file names are removed; any other file in the folder stays.
    fixtures::writeFile(folder / "notes.txt", "not ours to remove");

    // startUp is expected to return false here; the checks that follow concern only the folder's
    // contents.
    ASSERT_FALSE(startUp());

    EXPECT_FALSE(fs::exists(folder / "launch.exe"));
    EXPECT_FALSE(fs::exists(folder / "aupdate.exe"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

} // namespace
