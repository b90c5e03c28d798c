// A folder held for the program's own use: taken only when nobody else can have put or
// swapped anything in it, locked through the descriptor it was opened with, and removed by
// its path only while that path still names it.
#include "platform/HeldFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::HeldFolder;
namespace fs = std::filesystem;

namespace {

// Converts a filesystem path to the QString form that HeldFolder::take takes and path() returns,
// using the path's native string.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Whether a process of its own could lock the folder now, as another instance would try.
bool freeForAnotherProcess(const fs::path& folder)
{
    // A separate process opens its own descriptor, and flock locks belong to each open file
    // description, so the child's lock attempt conflicts with a lock this test process holds
    // through HeldFolder.
    const pid_t child = ::fork();
    // The child tries a non-blocking exclusive flock on its own descriptor and reports success as
    // exit status 0; _exit leaves without running the copied process's atexit handlers.
    if (child == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    // A failed fork, a failed wait and an abnormal exit all count as not free.
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HeldFolder, OnlyAFolderOfTheUsersOwnThatNobodyElseCanWriteToIsHeld)
{
    // Each row has an arrange step that builds what sits at the path, the expected state and
    // reason, and needsRoot for rows that need chown to another owner.
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& other)> arrange;
        HeldFolder::State state;
        const char* why;
        bool needsRoot = false;
    };
    // Builds an arrange step that makes the folder and then replaces its mode outright, so the
    // process umask cannot add or remove bits.
    const auto folderWithMode = [](fs::perms mode) {
        return [mode](const fs::path& folder, const fs::path&) {
            fs::create_directories(folder);
            fs::permissions(folder, mode, fs::perm_options::replace);
        };
    };
    const Case cases[] = {
        {"private", folderWithMode(fs::perms::owner_all), HeldFolder::State::Held, ""},
        {"readable by all", folderWithMode(fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read),
         HeldFolder::State::Held, ""},
        {"missing", [](const fs::path&, const fs::path&) {}, HeldFolder::State::Missing, "it cannot be found"},
        {"a file",
         [](const fs::path& folder, const fs::path&) {
             // Only the regular file at the folder's path matters here; the descriptor exists just
             // to create it.
             const int fd = ::open(folder.c_str(), O_WRONLY | O_CREAT, 0600);
             ::close(fd);
         },
         HeldFolder::State::Refused, "it is not a folder"},
        {"a link to a folder of the user's",
         [](const fs::path& folder, const fs::path& other) { fs::create_directory_symlink(other, folder); },
         HeldFolder::State::Refused, "it is a symbolic link"},
        {"writable by the group", folderWithMode(fs::perms::owner_all | fs::perms::group_all),
         HeldFolder::State::Refused, "other users can write to it"},
        {"writable by all", folderWithMode(fs::perms::all), HeldFolder::State::Refused, "other users can write to it"},
        {"another user's",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
             // chown to uid and gid 65534 gives the folder an owner other than root, who runs this
             // row; the result is deliberately ignored.
             [[maybe_unused]] const int r = ::chown(folder.c_str(), 65534, 65534);
         },
         HeldFolder::State::Refused, "it belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that need root are skipped, not failed, when the effective uid is not 0.
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // A fresh temporary folder for each row means no lock or entry carries over between rows;
        // "other" is the target for the symlink row.
        fixtures::TempFolder tmp;
        const fs::path folder = tmp / "work";
        fs::create_directories(tmp / "other");
        c.arrange(folder, tmp / "other");

        HeldFolder held = HeldFolder::take(q(folder));

        EXPECT_EQ(held.state(), c.state);
        EXPECT_EQ(held.why(), QString::fromLatin1(c.why));
        // A descriptor is open exactly when the folder is held; missing and refused folders hold
        // none.
        EXPECT_EQ(held.fd() >= 0, held.held());
        // For the symlink row this shows that take locked nothing through the link; for every
        // other row "other" is simply untouched.
        EXPECT_TRUE(freeForAnotherProcess(tmp / "other")) << "a link is no lock on what it points to";
        if (held.held()) {
            EXPECT_TRUE(held.locked()) << held.lockError().toStdString();
            // While held, a separate process cannot lock the folder; after release it can, and fd
            // returns to -1.
            EXPECT_FALSE(freeForAnotherProcess(folder));
            held.release();
            EXPECT_TRUE(freeForAnotherProcess(folder));
            EXPECT_EQ(held.fd(), -1);
        }
    }
}

// A folder removed and made anew at the same path (by another instance) is not the one
// held: it is neither locked nor removed in its place.
TEST(HeldFolder, TheFolderAtItsPathIsRemovedOnlyWhileItIsTheOneHeld)
{
    fixtures::TempFolder tmp;
    const fs::path work = tmp / "work";
    fs::create_directories(work);
    // The trailing slash checks that path() reports the folder without it.
    HeldFolder first = HeldFolder::take(q(work) + '/');
    ASSERT_TRUE(first.held()) << first.why().toStdString();
    EXPECT_EQ(first.path(), q(work));

    // The held folder is moved and a new one made at its path; first still holds and locks the
    // moved folder through its descriptor, so the new one is free for second.
    fs::rename(work, tmp / "moved");
    fs::create_directories(work);
    EXPECT_TRUE(freeForAnotherProcess(work));
    HeldFolder second = HeldFolder::take(q(work));
    ASSERT_TRUE(second.held()) << second.why().toStdString();

    // The folder now at first's path is not the one first holds, so remove refuses; both folders
    // survive and first stays held.
    EXPECT_FALSE(first.remove());
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_directory(tmp / "moved"));
    EXPECT_TRUE(first.held()) << "a folder that stays is still held";
    first.release();
    EXPECT_TRUE(freeForAnotherProcess(tmp / "moved"));
    EXPECT_FALSE(freeForAnotherProcess(work)) << "the second keeps its lock";

    // second's folder is the one at the path, so remove deletes it and second is no longer held.
    EXPECT_TRUE(second.remove());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(second.held());
}

} // namespace
