// Why a settings file cannot be written: the system's reason, found for QSettings, which
// reports only that the write failed.
#include "platform/WhyNotWritable.h"
#include "platform/RealPlatform.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

namespace fs = std::filesystem;

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

// An empty reason means the file can be written; otherwise the reason is the system's message,
// naming the folder at fault when a folder is at fault.
TEST(WhyNotWritable, NamesTheSystemsReasonAndTheFolderAtFault)
{
    fixtures::TempFolder temp;
    fixtures::writeFile(temp / "blocker", "a file where a folder should be");
    fixtures::writeFile(temp / "old.ini", "[Settings]\n");
    fs::create_directory(temp / "shut");
    fixtures::writeFile(temp / "shut" / "old.ini", "[Settings]\n");
    ::chmod((temp / "shut").c_str(), 0555);
    const std::string root = temp.path().string();
    // Root ignores permission bits, so the cases marked failsForRoot = false expect no reason when
    // run as root.
    const bool asRoot = ::geteuid() == 0;

    struct Case {
        const char* name;
        fs::path file;
        std::string reason;
        bool failsForRoot = true;
    };
    const Case cases[] = {
        {"a new file", temp / "new.ini", ""},
        {"an existing file", temp / "old.ini", ""},
        {"folders still to make", temp / "a" / "b" / "new.ini", ""},
        {"a folder that is a file", temp / "blocker" / "new.ini",
         "Not a directory (the folder \"" + root + "/blocker\")"},
        {"below a folder that is a file", temp / "blocker" / "a" / "new.ini",
         "Not a directory (the folder \"" + root + "/blocker\")"},
        {"a file that is a folder", temp.path(), "Is a directory"},
        {"a folder that takes no new file", temp / "shut" / "old.ini",
         "Permission denied (the folder \"" + root + "/shut\")", false},
        {"folders to make in one that takes none", temp / "shut" / "a" / "new.ini",
         "Permission denied (the folder \"" + root + "/shut\")", false},
    };
    for (const Case& c : cases) {
        const std::string expected = asRoot && !c.failsForRoot ? "" : c.reason;
        EXPECT_EQ(whyNotWritable(qpath(c.file)).toStdString(), expected) << c.name;
    }
    ::chmod((temp / "shut").c_str(), 0755);
    // The checks only look; they create neither the file nor the missing folders.
    EXPECT_FALSE(fs::exists(temp / "new.ini")) << "looking writes nothing";
    EXPECT_FALSE(fs::exists(temp / "a"));
}

// When sync fails, the store's syncFailure gives the same reason whyNotWritable would.
TEST(WhyNotWritable, IsWhatTheSettingsStoreSaysWhenItCannotSave)
{
    fixtures::TempFolder temp;
    fixtures::writeFile(temp / "blocker", "a file where a folder should be");
    const QString file = qpath(temp / "blocker" / "Varnholt.ini");
    IniSettingsStore store(file);
    store.setValue(QStringLiteral("Executions"), QStringLiteral("3"));
    EXPECT_FALSE(store.sync());
    // fileName stays the requested path even though it could not be written.
    EXPECT_EQ(store.fileName(), file);
    EXPECT_EQ(store.syncFailure().toStdString(),
              "Not a directory (the folder \"" + (temp / "blocker").string() + "\")");

    IniSettingsStore fine(qpath(temp / "Varnholt.ini"));
    fine.setValue(QStringLiteral("Executions"), QStringLiteral("3"));
    EXPECT_TRUE(fine.sync());
    // After a successful sync there is no reason to report.
    EXPECT_EQ(fine.syncFailure(), QString());
}

} // namespace
