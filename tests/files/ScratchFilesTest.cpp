// Folders of the work folder opened once, and the scratch files read and rewritten in them.
#include "TempDir.h"

#include "platform/WorkFolderFile.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fixtures::readFile;
using fixtures::writeFile;
using platform::OwnedFolder;
using platform::ScratchFile;

namespace {

// Converts a filesystem path to the QString form that OwnedFolder and ScratchFile take, by way of
// its narrow string.
QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// Uses lstat, so a link is described as itself and never as its target; a failed call is recorded
// as a test failure but still returns the zeroed struct, so the comparison that follows fails as
// well.
struct stat statOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// Two times are equal only when both the seconds and the nanoseconds match; this is used to show
// that the folder's modification time did not move.
bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Each test gets two fresh temporary folders: work is the root that every OwnedFolder is opened
// under, and elsewhere stands outside that root.
class ScratchFilesTest : public ::testing::Test {
protected:
    fixtures::TempFolder work;
    fixtures::TempFolder elsewhere;
    // Depends on member order: work is declared and built before root reads its path.
    QString root = qs(work.path());

    // Every test opens UNITS inside the root, so it is made before each test.
    void SetUp() override { fs::create_directory(work / "UNITS"); }

    // Reads the file and makes content its whole content, as the check makes a digest.
    bool rewrite(const OwnedFolder& folder, const std::string& name, const std::string& content,
                 std::string* old = nullptr, QString* error = nullptr)
    {
        // The name is the file's name inside the opened folder, and the full path under work/UNITS
        // is what error texts quote, as in "cannot write <work>/UNITS/big.fbi".
        ScratchFile file(folder, QString::fromStdString(name), qs(work / "UNITS" / name), true);
        std::string bytes;
        // A failed read returns before anything is written, and error keeps what the read put
        // there.
        if (!file.read(bytes, error))
            return false;
        // old receives the bytes as read, before the rewrite, so the caller can compare them with
        // what the file held.
        if (old)
            *old = bytes;
        return file.rewrite(content, error);
    }
};

} // namespace

TEST_F(ScratchFilesTest, AreRewrittenWhereTheyStandWithoutChangingTheFolder)
{
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"shorter", "UnitName=ARMCOM;\r\nSide=ARM;\r\nName=Commander;\r\n", "UnitName=ARMCOM;\r\n"},
        {"longer", "x", "UnitName=ARMCOM;\r\nSide=ARM;\r\n"},
        {"as long", "abcd", "wxyz"},
        {"emptied", "abcd", ""},
        {"from nothing", "", "abcd"},
    };
    // n names the files f0.fbi to f4.fbi; the second loop counts from 0 again so each case finds
    // its own file, and at the end n (5) is the number of entries UNITS must hold.
    int n = 0;
    for (const auto& c : cases)
        writeFile(work / "UNITS" / ("f" + std::to_string(n++) + ".fbi"), c.before);
    // Taken before the folder is opened, so any entry made, removed or renamed during the rewrites
    // (a temporary file, for instance) would change this time.
    const struct stat folderBefore = statOf(work / "UNITS");

    const OwnedFolder units(root, qs(work / "UNITS"));
    ASSERT_TRUE(units.isOpen());
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "f" + std::to_string(n++) + ".fbi";
        // An unchanged inode after the rewrite shows that the file was written where it stands and
        // was not replaced by a new file.
        const ino_t inode = statOf(work / "UNITS" / name).st_ino;
        std::string old;
        ASSERT_TRUE(rewrite(units, name, c.after, &old));
        EXPECT_EQ(old, c.before);
        EXPECT_EQ(readFile(work / "UNITS" / name), c.after);
        EXPECT_EQ(statOf(work / "UNITS" / name).st_ino, inode);
    }
    // No entry of the folder was made, removed or renamed.
    EXPECT_TRUE(sameTime(statOf(work / "UNITS").st_mtim, folderBefore.st_mtim));
    EXPECT_EQ(std::distance(fs::directory_iterator(work / "UNITS"), fs::directory_iterator()), n);
}

// A hard link gives linked.fbi a second name outside the root, and a read-only file cannot be
// opened for writing; in both cases the rewrite must put a new file under the name.
TEST_F(ScratchFilesTest, AFileWithASecondNameOrWithoutWriteAccessIsReplacedNotWrittenThrough)
{
    writeFile(elsewhere / "keep.txt", "outside, keep");
    fs::create_hard_link(elsewhere / "keep.txt", work / "UNITS" / "linked.fbi");
    writeFile(work / "UNITS" / "readonly.fbi", "tagged");
    // Only the owner may read the file; the rewrite still succeeds, so it does not depend on
    // opening this file for writing.
    fs::permissions(work / "UNITS" / "readonly.fbi", fs::perms::owner_read);

    const OwnedFolder units(root, qs(work / "UNITS"));
    for (const char* name : {"linked.fbi", "readonly.fbi"}) {
        SCOPED_TRACE(name);
        QString error;
        ASSERT_TRUE(rewrite(units, name, "digest", nullptr, &error)) << error.toStdString();
        EXPECT_EQ(readFile(work / "UNITS" / name), "digest");
    }
    EXPECT_EQ(readFile(elsewhere / "keep.txt"), "outside, keep");
    // A link count of 1 shows that linked.fbi no longer names the same inode as keep.txt.
    EXPECT_EQ(statOf(elsewhere / "keep.txt").st_nlink, 1u);
}

TEST_F(ScratchFilesTest, AWriteThatFailsLeavesNoPartOfTheFile)
{
    // A file size limit makes the write fail halfway, as a full disk would.
    writeFile(work / "UNITS" / "big.fbi", "tagged unit file");
    const OwnedFolder units(root, qs(work / "UNITS"));
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // SIGXFSZ is ignored because its default action ends the process; the write then fails with
    // EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    // With a limit of 64 bytes, the 1000-byte content cannot be written whole.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool written = rewrite(units, "big.fbi", std::string(1000, 'x'), nullptr, &error);
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write ") + qs(work / "UNITS" / "big.fbi")))
        << error.toStdString();
    // After the failure, no file stands under the name at all: neither the old content nor a part
    // of the new one.
    EXPECT_FALSE(fs::exists(work / "UNITS" / "big.fbi"));
}

TEST_F(ScratchFilesTest, NoLinkOnTheWayToAFolderOrInAFilesPlaceIsFollowed)
{
    // armcom.fbi lies outside the root, where only the WEAPONS link leads; its content must stay
    // "outside".
    writeFile(elsewhere / "UNITS" / "armcom.fbi", "outside");
    fs::create_directory_symlink(elsewhere / "UNITS", work / "WEAPONS");
    writeFile(work / "DOWNLOAD", "a file in the folder's place");
    // Each way a folder can be refused has its own errno: ELOOP for a link, ENOTDIR for a file,
    // ENOENT for a missing folder, and EXDEV for a folder outside the root, even one reached by
    // climbing up with "..".
    const struct {
        const char* what;
        fs::path folder;
        int error;
    } refused[] = {
        {"a link in the folder's place", work / "WEAPONS", ELOOP},
        {"a file in the folder's place", work / "DOWNLOAD", ENOTDIR},
        {"a missing folder", work / "ANIMS", ENOENT},
        {"a folder outside the root", elsewhere / "UNITS", EXDEV},
        {"a path that climbs out", work / "UNITS" / ".." / ".." / "x", EXDEV},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Opening does not report failure by throwing; it reports it through isOpen and openError,
        // and a folder that is not open refuses both listing and reading.
        const OwnedFolder folder(root, qs(c.folder));
        EXPECT_FALSE(folder.isOpen());
        EXPECT_EQ(folder.openError(), c.error);
        std::vector<std::string> names;
        EXPECT_FALSE(folder.files(names));
        std::string bytes;
        EXPECT_FALSE(ScratchFile(folder, QStringLiteral("armcom.fbi"), qs(c.folder / "armcom.fbi"), true).read(bytes));
    }

    // In an opened folder: files and links are listed, a link is not read, anything else is
    // not listed.
    writeFile(work / "UNITS" / "armcom.fbi", "inside");
    fs::create_symlink(elsewhere / "UNITS" / "armcom.fbi", work / "UNITS" / "leak.fbi");
    fs::create_directory(work / "UNITS" / "sub.fbi");
    // A FIFO is neither a file nor a link, so it is not listed, and reading it fails.
    ASSERT_EQ(::mkfifo((work / "UNITS" / "pipe.fbi").c_str(), 0600), 0);
    const OwnedFolder units(root, qs(work / "UNITS"));
    ASSERT_TRUE(units.isOpen());
    std::vector<std::string> names;
    ASSERT_TRUE(units.files(names));
    // files gives its names in no set order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"armcom.fbi", "leak.fbi"}));
    std::string bytes;
    QString error;
    EXPECT_FALSE(
        ScratchFile(units, QStringLiteral("leak.fbi"), qs(work / "UNITS" / "leak.fbi"), true).read(bytes, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read "))) << error.toStdString();
    EXPECT_FALSE(ScratchFile(units, QStringLiteral("pipe.fbi"), qs(work / "UNITS" / "pipe.fbi"), true).read(bytes));
    EXPECT_EQ(readFile(elsewhere / "UNITS" / "armcom.fbi"), "outside");
    // The root itself also opens as a folder of the root.
    ASSERT_TRUE(OwnedFolder(root, root).isOpen()) << "the root itself";
}
