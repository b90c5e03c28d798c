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
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

using testing_support::setImmutable;

class TrashTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        m_saved = qgetenv("XDG_DATA_HOME");
        useDataHome(m_home.path());
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_saved);
        PlatformTest::TearDown();
    }
    static void useDataHome(const fs::path& home)
    {
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
    }

    fs::path trash() const { return m_home.path() / "Trash"; }
    fs::path folder() const { return m_folder.path(); }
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
    const fs::path archive = folder() / "my mod%.ufo";
    fixtures::writeFile(archive, "first");
    QString error;
    const std::optional<QString> first = platform::moveToTrash(q(archive), &error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(*first, q(trash() / "files" / "my mod%.ufo"));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(fixtures::readFile(first->toStdString()), "first");
    // The information file a file manager restores it by: where it was (in URL form), and when.
    EXPECT_EQ(
        fixtures::readFile(trash() / "info" / "my mod%.ufo.trashinfo"),
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(q(fs::canonical(folder()) / "my mod%.ufo"), "/").toStdString() +
            "\nDeletionDate=2026-01-02T03:04:05\n");
    EXPECT_EQ(fs::status(trash()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second file of that name takes a name of its own; the first stays.
    fixtures::writeFile(archive, "second");
    const std::optional<QString> second = platform::moveToTrash(q(archive), &error);
    ASSERT_TRUE(second) << error.toStdString();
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
    const std::string name = std::string(251, 'n') + ".ufo";
    fixtures::writeFile(folder() / name, "long");
    QString error;
    const std::optional<QString> trashed = platform::moveToTrash(q(folder() / name), &error);
    ASSERT_TRUE(trashed) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(trashed->toStdString()), "long");
    const QStringList info = inTrash("info");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0], QFileInfo(*trashed).fileName() + ".trashinfo");
    EXPECT_NE(fixtures::readFile(trash() / "info" / info[0].toStdString()).find(name), std::string::npos);
    EXPECT_FALSE(fs::exists(folder() / name));
}

TEST_F(TrashTest, WhereNoTrashTakesAFileItStaysAndTheReasonIsGiven)
{
    fixtures::TempFolder elsewhere;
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
             fs::create_directory_symlink(elsewhere / "linked", trash() / "files");
             return true;
         },
         [] {},
         QStringLiteral("the trash folder ") + q(trash() / "files") + QStringLiteral(" is not a folder of this user")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(trash());
        const fs::path archive = folder() / "mod.ufo";
        fixtures::writeFile(archive, "keep");
        if (!c.block()) {
            ADD_FAILURE() << "cannot be set up here";
            continue;
        }
        QString error;
        const std::optional<QString> trashed = platform::moveToTrash(q(archive), &error);
        c.unblock();
        useDataHome(trash().parent_path());
        EXPECT_FALSE(trashed);
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(fixtures::readFile(archive), "keep");
        EXPECT_TRUE(inTrash("files").isEmpty());
        EXPECT_TRUE(inTrash("info").isEmpty());
    }

    // Nothing there to move.
    QString error;
    EXPECT_FALSE(platform::moveToTrash(q(folder() / "missing.ufo"), &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

} // namespace
