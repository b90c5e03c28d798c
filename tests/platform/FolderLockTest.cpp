// The lock on a folder: one per process however often it is taken, refused to other
// processes while held, gone with the process, and not kept by a program it starts.
#include "platform/FolderLock.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FolderLock;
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

} // namespace
