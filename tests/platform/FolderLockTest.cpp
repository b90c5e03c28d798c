// The lock on a folder: one per process however often it is taken, refused to other
// processes while held, gone with the process, and not kept by a program it starts. A
// folder held for the program's own use: taken only when nobody else can have put or
// swapped anything in it, locked through the descriptor it was opened with, and removed by
// its path only while that path still names it.
#include "platform/FolderLock.h"
#include "platform/HeldFolder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FolderLock;
using platform::HeldFolder;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Whether a process of its own could lock the folder now, as another instance would try.
bool freeForAnotherProcess(const fs::path& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLock, TheLocksOfOneProcessAreOneAndHoldTheFolderUntilTheLast)
{
    fixtures::TempFolder tmp;
    fs::create_directories(tmp / "game");
    fs::create_directory_symlink(tmp / "game", tmp / "link");
    ASSERT_TRUE(freeForAnotherProcess(tmp / "game"));
    {
        FolderLock instance(q(tmp / "game"));
        ASSERT_TRUE(instance.held()) << instance.error().toStdString();
        EXPECT_FALSE(freeForAnotherProcess(tmp / "game"));
        {
            // An edit inside the instance, the folder named another way.
            FolderLock edit(q(tmp / "link"));
            EXPECT_TRUE(edit.held()) << edit.error().toStdString();
            FolderLock moved = std::move(edit);
            EXPECT_TRUE(moved.held());
            EXPECT_FALSE(edit.held());
        }
        EXPECT_FALSE(freeForAnotherProcess(tmp / "game")) << "the edit's end released the instance's lock";
        instance.release();
        EXPECT_FALSE(instance.held());
        EXPECT_TRUE(freeForAnotherProcess(tmp / "game"));
    }
    FolderLock missing(q(tmp / "gone"));
    EXPECT_EQ(missing.state(), FolderLock::State::NotLocked);
    EXPECT_FALSE(missing.error().isEmpty());
}

// A folder that must not be reached through a link (the work folder) is not locked through
// one: the link is no lock on what it points to.
TEST(FolderLock, WithoutFollowingLinksALinkInTheFolderPlaceIsNotLocked)
{
    fixtures::TempFolder tmp;
    fs::create_directories(tmp / "work");
    fs::create_directory_symlink(tmp / "work", tmp / "link");

    FolderLock link(q(tmp / "link"), FolderLock::Links::NoFollow);
    EXPECT_EQ(link.state(), FolderLock::State::NotLocked);
    EXPECT_FALSE(link.error().isEmpty());
    EXPECT_TRUE(freeForAnotherProcess(tmp / "work"));

    FolderLock work(q(tmp / "work"), FolderLock::Links::NoFollow);
    EXPECT_TRUE(work.held()) << work.error().toStdString();
    EXPECT_FALSE(freeForAnotherProcess(tmp / "work"));
}

TEST(FolderLock, AnotherProcessHoldingTheFolderIsToldAndItsLockGoesWithIt)
{
    fixtures::TempFolder tmp;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        FolderLock lock(q(tmp.path()));
        char c = lock.held() ? 1 : 0;
        if (::write(ready[1], &c, 1) == 1)
            ::pause(); // until killed
        ::_exit(1);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 1);

    FolderLock refused(q(tmp.path()));
    EXPECT_EQ(refused.state(), FolderLock::State::HeldElsewhere);

    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    FolderLock taken(q(tmp.path()));
    EXPECT_TRUE(taken.held()) << taken.error().toStdString();
}

// A program started while the folder is held (the game, an editor) does not keep it locked
// once this process lets it go.
TEST(FolderLock, AProgramStartedMeanwhileDoesNotKeepTheFolder)
{
    fixtures::TempFolder tmp;
    FolderLock lock(q(tmp.path()));
    ASSERT_TRUE(lock.held());
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char c = 0;
    EXPECT_EQ(::read(started[0], &c, 1), 0); // the end of the pipe: the program runs
    ::close(started[0]);

    lock.release();
    EXPECT_TRUE(freeForAnotherProcess(tmp.path()));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
}

// ---- the folder held ---------------------------------------------------------------------------

TEST(HeldFolder, OnlyAFolderOfTheUsersOwnThatNobodyElseCanWriteToIsHeld)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& other)> arrange;
        HeldFolder::State state;
        const char* why;
        bool needsRoot = false;
    };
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
             [[maybe_unused]] const int r = ::chown(folder.c_str(), 65534, 65534);
         },
         HeldFolder::State::Refused, "it belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        fixtures::TempFolder tmp;
        const fs::path folder = tmp / "work";
        fs::create_directories(tmp / "other");
        c.arrange(folder, tmp / "other");

        HeldFolder held = HeldFolder::take(q(folder));

        EXPECT_EQ(held.state(), c.state);
        EXPECT_EQ(held.why(), QString::fromLatin1(c.why));
        EXPECT_EQ(held.fd() >= 0, held.held());
        EXPECT_TRUE(freeForAnotherProcess(tmp / "other")) << "a link is no lock on what it points to";
        if (held.held()) {
            EXPECT_TRUE(held.locked()) << held.lockError().toStdString();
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
    HeldFolder first = HeldFolder::take(q(work) + '/');
    ASSERT_TRUE(first.held()) << first.why().toStdString();
    EXPECT_EQ(first.path(), q(work));

    fs::rename(work, tmp / "moved");
    fs::create_directories(work);
    EXPECT_TRUE(freeForAnotherProcess(work));
    HeldFolder second = HeldFolder::take(q(work));
    ASSERT_TRUE(second.held()) << second.why().toStdString();

    EXPECT_FALSE(first.remove());
    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_directory(tmp / "moved"));
    EXPECT_TRUE(first.held()) << "a folder that stays is still held";
    first.release();
    EXPECT_TRUE(freeForAnotherProcess(tmp / "moved"));
    EXPECT_FALSE(freeForAnotherProcess(work)) << "the second keeps its lock";

    EXPECT_TRUE(second.remove());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(second.held());
}

// A folder taken by a relative path (a relative TMP) is the folder that path named then: it
// is removed by that folder's place, whatever the current folder is by then.
TEST(HeldFolder, AFolderTakenByARelativePathIsRemovedAfterTheCurrentFolderChanged)
{
    fixtures::TempFolder tmp;
    fs::create_directories(tmp / "start" / "work");
    fs::create_directories(tmp / "elsewhere" / "work");
    const fs::path before = fs::current_path();
    fs::current_path(tmp / "start");

    HeldFolder held = HeldFolder::take(QStringLiteral("work"));
    fs::current_path(tmp / "elsewhere");
    const bool removed = held.remove();
    fs::current_path(before);

    ASSERT_TRUE(removed);
    EXPECT_EQ(held.path(), q(fs::canonical(tmp.path()) / "start" / "work"));
    EXPECT_FALSE(fs::exists(tmp / "start" / "work"));
    EXPECT_TRUE(fs::is_directory(tmp / "elsewhere" / "work"));
}

} // namespace
