/*
 * Tests writes that replace a file through a temporary file beside it. writeFileAtomic and
 * AtomicWriter do this in one go; in the staged form, stageCopy, stageLinkOrCopy or stageEmpty
 * make the temporary, then commitStaged puts it in place or discardStaged removes it. Each test
 * checks contents and modes, and uses namesIn to see that no temporary survives either success or
 * failure. Temporary names take the form ".vrnh-" target "-" six characters ".tmp", or a "~" form
 * that keeps only the start of a target too long to fit; isAtomicTemporaryName and
 * atomicTemporaryTarget read them back.
 */
#include "platform/AtomicFile.h"

#include "FileSizeLimit.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// lstat reports a link itself, not what it points at, and a failed call leaves the zeroed st. The
// mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so a 0640
// file compares equal to 0640.
mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The names in a folder, to see that no temporary file is left behind.
QStringList namesIn(const fs::path& folder)
{
    // Hidden lets the dot-prefixed temporaries show, System lets broken links show, and sorting by
    // name makes whole lists comparable.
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
    // The explicit length keeps the NUL at index 3, so all six bytes must arrive.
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

    // The new bytes go into a new file put at the link's name, so the link is gone and the file it
    // pointed to keeps its old bytes.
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
        // The limit lives only in this block, so the read below and the write to a missing folder
        // run without it.
        const fixtures::FileSizeLimit full(4096);
        QString error;
        EXPECT_FALSE(writeFileAtomic(q(file), std::string(10000, 'b'), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fixtures::readFile(file), std::string(100, 'a'));
    // Temporaries start with ".vrnh-", and none may be left after the failed write.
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

    // The copy of the archive waits beside the backup under a temporary name, and the backup stays
    // untouched until commitStaged.
    const std::optional<QString> staged = stageCopy(q(archive), q(backup));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(isAtomicTemporaryName(QFileInfo(*staged).fileName()));
    EXPECT_EQ(fixtures::readFile(backup), "old backup");
    ASSERT_TRUE(commitStaged(*staged, q(backup)));
    EXPECT_EQ(fixtures::readFile(backup), "new state");
    // After the commit the backup carries the 0604 that was set on the archive.
    EXPECT_EQ(modeOf(backup), 0604u);

    const std::optional<QString> dropped = stageCopy(q(archive), q(backup));
    ASSERT_TRUE(dropped);
    // Discarding instead of committing must remove the temporary, so only the two original files
    // remain.
    discardStaged(*dropped);
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"mod.ufo", "mod.ufo.bak"}));
}

TEST(AtomicFile, AStagedBackupIsASecondNameOfTheFileWhereItCanBe)
{
    fixtures::TempFolder dir;
    const fs::path archive = dir / "mod.ufo";
    fixtures::writeFile(archive, "the archive");
    // Where a hard link can be made, the staged name is a second name of the archive itself, as
    // fs::equivalent shows.
    const std::optional<QString> staged = stageLinkOrCopy(q(archive), q(dir / "mod.ufo.bak"));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(fs::equivalent(archive, staged->toStdString()));
    // The archive replaced by a new file, the backup keeps the old bytes.
    ASSERT_TRUE(commitStaged(*staged, q(dir / "mod.ufo.bak")));
    // writeFileAtomic puts a new file at the archive's name instead of writing into the shared
    // one. The backup, still naming the old file, therefore keeps "the archive"; a write in place
    // would have changed both names at once.
    ASSERT_TRUE(writeFileAtomic(q(archive), "the new archive"));
    EXPECT_EQ(fixtures::readFile(dir / "mod.ufo.bak"), "the archive");

    // A missing source gives no staged name and leaves nothing behind in the folder.
    EXPECT_FALSE(stageLinkOrCopy(q(dir / "missing.ufo"), q(dir / "missing.ufo.bak")));
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"mod.ufo", "mod.ufo.bak"}));
}

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNamesAndTheTargetTheyStandBeside)
{
    // As ".vrnh-a-b-abcdef.tmp" shows, the target runs from ".vrnh-" to the last "-", so a target
    // containing "-" survives whole; a "~" in place of the first "-" marks a shortened target.
    const struct {
        const char* name;
        bool ours;
        const char* target; // nullptr: none told by the name
    } cases[] = {
        {".vrnh-mod.ufo-a1B2c3.tmp", true, "mod.ufo"},
        {".vrnh-mod.ufo.bak-a1B2c3.tmp", true, "mod.ufo.bak"},
        {".vrnh-x-abcdef.tmp", true, "x"},
        {".vrnh-a-b-abcdef.tmp", true, "a-b"},
        // The start of a name too long to stand whole: ours, but it tells no target.
        {".vrnh~nnnn-a1B2c3.tmp", true, nullptr},
        {".vrnh~a.bak-a1B2c3.tmp", true, nullptr},
        {".vrnh-abcdef.tmp", false, nullptr}, // no target name
        {".vrnh~abcdef.tmp", false, nullptr},
        {"vrnh-mod.ufo-a1B2c3.tmp", false, nullptr},
        {".vrnh-mod.ufo-a1B2c3.tmp.bak", false, nullptr},
        {"mod.ufo", false, nullptr},
        {".mod.ufo.abcdef.tmp", false, nullptr},
    };
    // Each name is checked both ways: foreign names and shortened ones give no target.
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(isAtomicTemporaryName(name), c.ours) << c.name;
        EXPECT_EQ(atomicTemporaryTarget(name),
                  c.target ? std::optional<QString>(QString::fromLatin1(c.target)) : std::optional<QString>())
            << c.name;
    }
}

TEST(AtomicFile, TemporaryNamesFitTheFolderWhateverTheNameTheyStandFor)
{
    fixtures::TempFolder dir;
    const QString accents = QString(127, QChar(0xE9)) + QLatin1Char('x'); // 255 bytes, two to a letter
    // The temporary name adds 17 bytes around the target: six for ".vrnh-", one "-", six
    // characters and four for ".tmp". A 204-byte name gives 221 bytes, which fits the 255-byte
    // limit checked below; 244 and 255 give 261 and 272, so those names are shortened. The
    // accented name has 128 letters but counts as 255 bytes.
    const struct {
        QString name;
        bool whole; // the temporary name holds it whole
    } cases[] = {
        {QString(200, QLatin1Char('n')) + QStringLiteral(".fbi"), true},
        {QString(240, QLatin1Char('n')) + QStringLiteral(".fbi"), false},
        {QString(251, QLatin1Char('n')) + QStringLiteral(".fbi"), false},
        {accents, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString target = q(dir.path()) + QLatin1Char('/') + c.name;
        QString error;
        ASSERT_TRUE(writeFileAtomic(target, "bytes", &error)) << error.toStdString();
        EXPECT_EQ(fixtures::readFile(QFile::encodeName(target).toStdString()), "bytes");
        // Only the target is left in the folder, even when its temporary name had to be shortened.
        EXPECT_EQ(namesIn(dir.path()), QStringList{c.name});

        // Written in pieces, beside the file in its open folder.
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        {
            // The writer has its own block so that it is destroyed before the folder descriptor is
            // closed.
            AtomicWriter writer(folder, c.name, target);
            EXPECT_TRUE(writer.write("piece", 5) && writer.commit()) << writer.error().toStdString();
        }
        ::close(folder);
        EXPECT_EQ(fixtures::readFile(QFile::encodeName(target).toStdString()), "piece");

        // stageEmpty is used only to see which temporary name it picks. The staged file is then
        // discarded and the target removed, so the next case starts from an empty folder.
        const std::optional<QString> staged = stageEmpty(target, &error);
        ASSERT_TRUE(staged) << error.toStdString();
        const QString tempName = QFileInfo(*staged).fileName();
        EXPECT_LE(QFile::encodeName(tempName).size(), 255);
        EXPECT_TRUE(isAtomicTemporaryName(tempName)) << tempName.toStdString();
        // A target held whole is read back from the name; a shortened one reads back as no target.
        EXPECT_EQ(atomicTemporaryTarget(tempName), c.whole ? std::optional<QString>(c.name) : std::nullopt);
        discardStaged(*staged);
        fs::remove(QFile::encodeName(target).toStdString());
        EXPECT_TRUE(namesIn(dir.path()).isEmpty());
    }
}

TEST(AtomicFile, AFileKeptAsideBesideItselfGetsATemporaryNameThatHoldsItsNameWhole)
{
    // The start-up puts such a file back by the name it holds: a shortened one would lose it.
    fixtures::TempFolder dir;
    for (const int length : {200, 240}) {
        SCOPED_TRACE(length);
        // A length of 200 gives a 200-byte name, whose temporary takes 217 bytes and fits. A
        // length of 240 would need a 257-byte temporary, over 255, and a shortened name cannot
        // hold the name whole.
        const fs::path file = dir / (std::string(std::size_t(length) - 4, 'n') + ".bak");
        fixtures::writeFile(file, "earlier backup");
        QString error;
        // Source and target are the same file, which is to be kept aside beside itself.
        const std::optional<QString> kept = stageLinkOrCopy(q(file), q(file), &error);
        const std::optional<QString> copied = stageCopy(q(file), q(file), &error);
        if (length == 200) {
            ASSERT_TRUE(kept && copied) << error.toStdString();
            EXPECT_EQ(atomicTemporaryTarget(QFileInfo(*kept).fileName()), q(file.filename()));
            EXPECT_EQ(atomicTemporaryTarget(QFileInfo(*copied).fileName()), q(file.filename()));
            discardStaged(*kept);
            discardStaged(*copied);
        } else {
            EXPECT_FALSE(kept);
            EXPECT_FALSE(copied);
            EXPECT_EQ(error.toStdString(), "cannot keep " + file.string() +
                                               " aside: its name is too long for a temporary name that holds it whole");
            // A copy of another file under that name needs no such name.
            fixtures::writeFile(dir / "other", "other");
            // Staging a different file to the same long target succeeds, because its temporary
            // name may be shortened.
            const std::optional<QString> other = stageLinkOrCopy(q(dir / "other"), q(file), &error);
            ASSERT_TRUE(other) << error.toStdString();
            EXPECT_TRUE(isAtomicTemporaryName(QFileInfo(*other).fileName()));
            discardStaged(*other);
            fs::remove(dir / "other");
        }
        fs::remove(file);
        EXPECT_TRUE(namesIn(dir.path()).isEmpty());
    }
}
