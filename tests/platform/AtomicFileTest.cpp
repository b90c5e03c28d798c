#include "platform/AtomicFile.h"

#include "FileSizeLimit.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The names in a folder, to see that no temporary file is left behind.
QStringList namesIn(const fs::path& folder)
{
    return QDir(q(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(AtomicFile, WritesNewAndReplacesKeepingTheMode)
{
    fixtures::TempFolder dir;
    const fs::path file = dir / "unit.fbi";
    ASSERT_TRUE(writeFileAtomic(q(file), "first"));
    EXPECT_EQ(fixtures::readFile(file), "first");

    ::chmod(file.c_str(), 0640);
    QString error;
    ASSERT_TRUE(writeFileAtomic(q(file), std::string_view("sec\0nd", 6), &error)) << error.toStdString();
    EXPECT_EQ(fixtures::readFile(file), std::string("sec\0nd", 6));
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(namesIn(dir.path()), QStringList{"unit.fbi"});
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedNeverFollowed)
{
    fixtures::TempFolder dir;
    const fs::path outside = dir / "outside.txt";
    fixtures::writeFile(outside, "keep me");
    const fs::path link = dir / "work.tdf";
    fs::create_symlink(outside, link);

    ASSERT_TRUE(writeFileAtomic(q(link), "new", nullptr, Durability::NoFlush));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(fixtures::readFile(link), "new");
    EXPECT_EQ(fixtures::readFile(outside), "keep me");
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile)
{
    fixtures::TempFolder dir;
    const fs::path file = dir / "big.ufo";
    fixtures::writeFile(file, std::string(100, 'a'));
    {
        const fixtures::FileSizeLimit full(4096);
        QString error;
        EXPECT_FALSE(writeFileAtomic(q(file), std::string(10000, 'b'), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fixtures::readFile(file), std::string(100, 'a'));
    EXPECT_EQ(namesIn(dir.path()).filter(QStringLiteral(".vrnh-")).size(), 0);

    // A folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(writeFileAtomic(q(dir / "missing" / "x.tdf"), "x"));
}

TEST(AtomicFile, StagedCopyIsPutInPlaceOnlyOnCommit)
{
    fixtures::TempFolder dir;
    const fs::path archive = dir / "mod.ufo";
    const fs::path backup = dir / "mod.ufo.bak";
    fixtures::writeFile(archive, "new state");
    fixtures::writeFile(backup, "old backup");
    ::chmod(archive.c_str(), 0604);

    const std::optional<QString> staged = stageCopy(q(archive), q(backup));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(isAtomicTemporaryName(QFileInfo(*staged).fileName()));
    EXPECT_EQ(fixtures::readFile(backup), "old backup");
    ASSERT_TRUE(commitStaged(*staged, q(backup)));
    EXPECT_EQ(fixtures::readFile(backup), "new state");
    EXPECT_EQ(modeOf(backup), 0604u);

    const std::optional<QString> dropped = stageCopy(q(archive), q(backup));
    ASSERT_TRUE(dropped);
    discardStaged(*dropped);
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"mod.ufo", "mod.ufo.bak"}));
}

TEST(AtomicFile, AStagedBackupIsASecondNameOfTheFileWhereItCanBe)
{
    fixtures::TempFolder dir;
    const fs::path archive = dir / "mod.ufo";
    fixtures::writeFile(archive, "the archive");
    const std::optional<QString> staged = stageLinkOrCopy(q(archive), q(dir / "mod.ufo.bak"));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(fs::equivalent(archive, staged->toStdString()));
    // The archive replaced by a new file, the backup keeps the old bytes.
    ASSERT_TRUE(commitStaged(*staged, q(dir / "mod.ufo.bak")));
    ASSERT_TRUE(writeFileAtomic(q(archive), "the new archive"));
    EXPECT_EQ(fixtures::readFile(dir / "mod.ufo.bak"), "the archive");

    EXPECT_FALSE(stageLinkOrCopy(q(dir / "missing.ufo"), q(dir / "missing.ufo.bak")));
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"mod.ufo", "mod.ufo.bak"}));
}

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNamesAndTheTargetTheyStandBeside)
{
    const struct {
        const char* name;
        const char* target; // nullptr: not a name of ours
    } cases[] = {
        {".vrnh-mod.ufo-a1B2c3.tmp", "mod.ufo"},
        {".vrnh-mod.ufo.bak-a1B2c3.tmp", "mod.ufo.bak"},
        {".vrnh-x-abcdef.tmp", "x"},
        {".vrnh-a-b-abcdef.tmp", "a-b"},
        {".vrnh-abcdef.tmp", nullptr}, // no target name
        {"vrnh-mod.ufo-a1B2c3.tmp", nullptr},
        {".vrnh-mod.ufo-a1B2c3.tmp.bak", nullptr},
        {"mod.ufo", nullptr},
        {".mod.ufo.abcdef.tmp", nullptr},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(isAtomicTemporaryName(name), c.target != nullptr) << c.name;
        EXPECT_EQ(atomicTemporaryTarget(name),
                  c.target ? std::optional<QString>(QString::fromLatin1(c.target)) : std::optional<QString>())
            << c.name;
    }
}
