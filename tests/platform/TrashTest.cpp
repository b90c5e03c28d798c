// The desktop's trash: what goes in can be put back, by a file manager (its information
// file) or by the program, and what no trash can take stays where it is, with the reason.
#include "platform/Trash.h"

#include "support/Immutable.h"
#include "support/TestPlatform.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Converts the path's narrow string to QString as UTF-8.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

using testing_support::setImmutable;

// Points XDG_DATA_HOME at a fresh temporary folder, so the home trash is <that folder>/Trash and
// every test starts with no trash; the variable's old value is put back afterwards.
class TrashTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // Saved before it is overridden, so TearDown can restore what the process had.
        m_saved = qgetenv("XDG_DATA_HOME");
        useDataHome(m_home.path());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_saved);
        PlatformTest::TearDown();
    }
    // Static, so the case lambdas below can repoint the data home in the middle of a test.
    static void useDataHome(const fs::path& home)
    {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
    }

    fs::path trash() const { return m_home.path() / "Trash"; }
    fs::path folder() const { return m_folder.path(); }
    // Lists hidden files too, sorted by name, so the results can be compared with a QStringList in
    // a fixed order; a folder that does not exist yet gives an empty list.
    QStringList inTrash(const char* part) const
    {
        return QDir(q(trash() / part)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private:
    fixtures::TempFolder m_home;
    fixtures::TempFolder m_folder;
    QByteArray m_saved;
};

TEST_F(TrashTest, AFileGoesToTheHomeTrashAndComesBack)
{
    // The space and the '%' check that the Path= line is percent-encoded.
    const fs::path archive = folder() / "my mod%.ufo";
    fixtures::writeFile(archive, "first");
    QString error;
    EXPECT_TRUE(platform::trashCanTake(q(archive), &error)) << error.toStdString();
    EXPECT_EQ(inTrash("files"), QStringList()) << "the question leaves nothing behind";
    EXPECT_EQ(inTrash("info"), QStringList());
    const std::optional<QString> first = platform::moveToTrash(q(archive), &error);
    ASSERT_TRUE(first) << error.toStdString();
    // With no clash, the trashed file keeps its own name.
    EXPECT_EQ(*first, q(trash() / "files" / "my mod%.ufo"));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(fixtures::readFile(first->toStdString()), "first");
    // The information file a file manager restores it by: where it was (in URL form), and when.
    EXPECT_EQ(
        fixtures::readFile(trash() / "info" / "my mod%.ufo.trashinfo"),
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(q(fs::canonical(folder()) / "my mod%.ufo"), "/").toStdString() +
            "\nDeletionDate=2026-01-02T03:04:05\n");
    // The trash folder is made with mode 0700: only its owner may enter it.
    EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second file of that name takes a name of its own; the first stays.
    fixtures::writeFile(archive, "second");
    const std::optional<QString> second = platform::moveToTrash(q(archive), &error);
    ASSERT_TRUE(second) << error.toStdString();
    // The clash makes the second file take a new name; the sorted listing below shows that the new
    // name sorts after the first.
    EXPECT_NE(*second, *first);
    EXPECT_EQ(inTrash("files"), (QStringList{"my mod%.ufo", QFileInfo(*second).fileName()}));
    EXPECT_EQ(inTrash("info").size(), 2);

    // Put back where it was, without its information file.
    ASSERT_TRUE(platform::putBackFromTrash(*second, q(archive), &error)) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(archive), "second");
    EXPECT_EQ(inTrash("files"), QStringList{"my mod%.ufo"});
    EXPECT_EQ(inTrash("info"), QStringList{"my mod%.ufo.trashinfo"});
    // Never over a file that stands there by now.
    EXPECT_FALSE(platform::putBackFromTrash(*first, q(archive), &error));
    EXPECT_EQ(fixtures::readFile(archive), "second");
    EXPECT_EQ(fixtures::readFile(first->toStdString()), "first");
}

TEST_F(TrashTest, AFileWithTheLongestNameTheFolderTakesGoesInToo)
{
    // 251 'n's plus ".ufo" make a 255-byte name, so the name plus ".trashinfo" would not fit; the
    // test asks only that the information file follow whatever name the trashed file got, and that
    // the full original name stay inside it.
    const std::string name = std::string(251, 'n') + ".ufo";
    fixtures::writeFile(folder() / name, "long");
    QString error;
    const std::optional<QString> trashed = platform::moveToTrash(q(folder() / name), &error);
    ASSERT_TRUE(trashed) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(trashed->toStdString()), "long");
    const QStringList info = inTrash("info");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0], QFileInfo(*trashed).fileName() + ".trashinfo");
    // The 'n's need no percent-encoding, so the original name appears verbatim in the Path= line.
    EXPECT_NE(fixtures::readFile(trash() / "info" / info[0].toStdString()).find(name), std::string::npos);
    EXPECT_FALSE(fs::exists(folder() / name));
}

TEST_F(TrashTest, WhereNoTrashTakesAFileItStaysAndTheReasonIsGiven)
{
    fixtures::TempFolder elsewhere;
    // Each case blocks the trash one way; trashCanTake and moveToTrash must then both fail with
    // the same reason and leave the file in place.
    const struct {
        const char* what;
        std::function<bool()> block; // false: cannot be set up here
        std::function<void()> unblock;
        QString reason;
    } cases[] = {
        {"a file where the trash would be made",
         [&] {
             fixtures::writeFile(elsewhere / "blocked", "x");
             useDataHome(elsewhere / "blocked" / "share");
             return true;
         },
         [] {},
         QStringLiteral("the trash folder ") + q(elsewhere / "blocked" / "share" / "Trash") +
             QStringLiteral(" cannot be made: Not a directory")},
        {"an information folder nothing can be written into",
         [&] {
             fs::create_directories(trash() / "files");
             fs::create_directories(trash() / "info");
             fs::permissions(trash() / "info", fs::perms::owner_read | fs::perms::owner_exec,
                             fs::perm_options::replace);
             // For a non-root user the 0500 mode is enough, but root ignores modes, so the folder
             // is also made immutable; that is why the expected reason differs by user.
             return ::geteuid() != 0 || setImmutable(trash() / "info", true);
         },
         [&] {
             setImmutable(trash() / "info", false);
             fs::permissions(trash() / "info", fs::perms::owner_all, fs::perm_options::replace);
         },
         ::geteuid() == 0 ? QStringLiteral("the trash cannot take it: Operation not permitted")
                          : QStringLiteral("the trash cannot take it: Permission denied")},
        {"a link where the trash's files go",
         [&] {
             fs::create_directories(trash());
             fs::create_directories(elsewhere / "linked");
             // Makes files a link that leads outside the trash.
             fs::create_directory_symlink(elsewhere / "linked", trash() / "files");
             return true;
         },
         [] {},
         QStringLiteral("the trash folder ") + q(trash() / "files") + QStringLiteral(" is not a folder of this user")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the link itself, not what it leads to, so every case starts with no trash.
        fs::remove_all(trash());
        const fs::path archive = folder() / "mod.ufo";
        fixtures::writeFile(archive, "keep");
        if (!c.block()) {
            ADD_FAILURE() << "cannot be set up here";
            continue;
        }
        QString asked;
        const bool takes = platform::trashCanTake(q(archive), &asked);
        QString error;
        const std::optional<QString> trashed = platform::moveToTrash(q(archive), &error);
        // Unblocks before the checks, so inTrash can read the folder and the next case's
        // remove_all can delete it.
        c.unblock();
        EXPECT_FALSE(takes);
        EXPECT_EQ(asked, c.reason);
        // The first case moved the data home; pointing it back at the fixture's home makes inTrash
        // and later cases look at the home trash.
        useDataHome(trash().parent_path());
        EXPECT_FALSE(trashed);
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(fixtures::readFile(archive), "keep");
        EXPECT_TRUE(inTrash("files").isEmpty());
        EXPECT_TRUE(inTrash("info").isEmpty());
    }

    // Nothing there to move.
    QString error;
    // A missing source gives only the system's message, with no prefix.
    EXPECT_FALSE(platform::moveToTrash(q(folder() / "missing.ufo"), &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

// A home trash that is a link (as dotfile managers make) is followed where it leads to a folder
// of the user's, and the file lands there; a link to anything else is refused.
TEST_F(TrashTest, AHomeTrashThatLinksToAFolderOfTheUsersIsFollowed)
{
    fixtures::TempFolder elsewhere;
    const fs::path target = elsewhere.path() / "real trash";
    const QString refused =
        QStringLiteral("the trash folder ") + q(trash()) + QStringLiteral(" is not a folder of this user");
    // In each case the home trash is a link to target, which is a folder, a folder of another
    // owner, missing, or a file.
    const struct {
        const char* what;
        std::function<bool()> make; // false: cannot be set up here
        QString reason;             // empty: taken
    } cases[] = {
        {"a folder of the user's", [&] { return fs::create_directory(target); }, {}},
        {"a folder of another user",
         [&] { return fs::create_directory(target) && ::geteuid() == 0 && ::chown(target.c_str(), 65534, 65534) == 0; },
         refused},
        {"nothing", [] { return true; }, refused},
        {"a file",
         [&] {
             fixtures::writeFile(target, "x");
             return true;
         },
         refused},
    };
    // Counts the cases that ran; only the other-owner case depends on root, so at least three must
    // run.
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(trash());
        fs::remove_all(target);
        if (!c.make()) {
            if (::geteuid() != 0)
                continue; // only root makes a folder of another user
            ADD_FAILURE() << "cannot be set up here";
            continue;
        }
        // Makes the home trash a link to target, whatever target is by then.
        fs::create_directory_symlink(target, trash());
        const fs::path archive = folder() / "mod.ufo";
        fixtures::writeFile(archive, "keep");
        QString asked;
        const bool takes = platform::trashCanTake(q(archive), &asked);
        QString error;
        const std::optional<QString> trashed = platform::moveToTrash(q(archive), &error);
        // Whether or not the move succeeds, the link must not be replaced by a folder.
        EXPECT_TRUE(fs::is_symlink(trash())) << "the link stays";
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(takes) << asked.toStdString();
            ASSERT_TRUE(trashed) << error.toStdString();
            // The reported path goes through the link, while the bytes land in the target folder.
            EXPECT_EQ(*trashed, q(trash() / "files" / "mod.ufo"));
            EXPECT_EQ(fixtures::readFile(target / "files" / "mod.ufo"), "keep");
            EXPECT_TRUE(fs::exists(target / "info" / "mod.ufo.trashinfo"));
            EXPECT_FALSE(fs::exists(archive));
        } else {
            EXPECT_FALSE(takes);
            EXPECT_EQ(asked, c.reason);
            EXPECT_FALSE(trashed);
            EXPECT_EQ(error, c.reason);
            EXPECT_EQ(fixtures::readFile(archive), "keep");
        }
        ++ran;
    }
    // Removes the link before the temporary folders are cleaned up.
    fs::remove_all(trash());
    EXPECT_GE(ran, 3);
}

// A file of another file system goes to the trash at its top: $topdir/.Trash/$uid where .Trash
// is a real folder with the sticky bit, never through a link there (it could lead anywhere),
// else $topdir/.Trash-$uid.
TEST_F(TrashTest, ASharedTrashThatIsALinkIsPassedOver)
{
    // A file system of the test's own, mounted in a mount namespace of its thread: its mounts
    // reach no other process.
    fixtures::TempFolder top;
    // A new mount namespace whose root mounts are recursively private keeps the tmpfs mount from
    // spreading to the parent namespace; if any of the three steps fails, the test is skipped.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", top.path().c_str(), "tmpfs", 0, "mode=0755") != 0)
        GTEST_SKIP() << "no file system can be mounted here (it takes the privilege to mount)";
    // Detaches the tmpfs when the test leaves scope, even after a failed ASSERT; a lazy detach
    // succeeds even while the mount is busy.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{top.path()};
    // The uid in decimal, as used in .Trash/$uid and .Trash-$uid.
    const std::string user = std::to_string(::getuid());
    const fs::path shared = top.path() / "shared";
    const struct {
        const char* what;
        std::function<void()> make;
        fs::path lands;
    } cases[] = {
        {"a sticky folder",
         [&] {
             fs::create_directory(top.path() / ".Trash");
             // Mode 1777: everyone may write, and the sticky bit is set.
             fs::permissions(top.path() / ".Trash", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
         },
         top.path() / ".Trash" / user / "files" / "mod.ufo"},
        {"a link to a sticky folder",
         [&] {
             fs::create_directory(shared);
             fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
             // .Trash is now a link, even though it leads to a sticky folder, so the file must go
             // to .Trash-$uid instead.
             fs::create_directory_symlink(shared, top.path() / ".Trash");
         },
         top.path() / (".Trash-" + user) / "files" / "mod.ufo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the mount's top between cases but keeps the mount point itself.
        for (const auto& entry : fs::directory_iterator(top.path()))
            fs::remove_all(entry.path());
        c.make();
        const fs::path archive = top.path() / "mod.ufo";
        fixtures::writeFile(archive, "keep");
        QString error;
        const std::optional<QString> trashed = platform::moveToTrash(q(archive), &error);
        ASSERT_TRUE(trashed) << error.toStdString();
        EXPECT_EQ(*trashed, q(c.lands));
        EXPECT_EQ(fixtures::readFile(c.lands), "keep");
        // shared/$uid would exist only if something had gone through the link.
        EXPECT_FALSE(fs::exists(shared / user)) << "nothing goes through the link";
        EXPECT_TRUE(inTrash("files").isEmpty()) << "not the home trash";
    }
}

} // namespace
