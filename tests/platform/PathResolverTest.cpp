#include "platform/PathResolver.h"

#include "platform/AtomicFile.h"
#include "platform/Text1252.h"
#include "platform/WorkFolderFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

class PathResolverTest : public ::testing::Test {
protected:
    fixtures::TempFolder temp;
    QString base = QString::fromStdString(temp.path().string());

    void file(const std::string& relative) { fixtures::writeFile(temp / relative, "x"); }
    void folder(const std::string& relative) { fs::create_directories(temp / relative); }
    QString at(const QString& relative) const { return base + QLatin1Char('/') + relative; }
};

} // namespace

TEST_F(PathResolverTest, FindsExistingEntriesWhateverTheirCase)
{
    folder("UNITS");
    file("UNITS/ArmCom.FBI");
    file("TotalA1.HPI");
    const struct {
        const char* relative;
        const char* resolved;
    } cases[] = {
        {"units/armcom.fbi", "UNITS/ArmCom.FBI"},
        {"Units\\ARMCOM.fbi", "UNITS/ArmCom.FBI"},
        {"totala1.hpi", "TotalA1.HPI"},
        {"units/new.fbi", "UNITS/new.fbi"},        // new file beside the existing folder
        {"weapons/Gun.tdf", "weapons/Gun.tdf"},    // nothing exists: the given spelling
        {"units//armcom.fbi", "UNITS/ArmCom.FBI"}, // empty components are skipped
        {"units/armcom.fbi/x", "UNITS/ArmCom.FBI/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePath(base, QString::fromLatin1(c.relative)), at(QString::fromLatin1(c.resolved)))
            << c.relative;
}

TEST_F(PathResolverTest, FoldsWindows1252Capitals)
{
    file("\xC3\x89T\xC3\x89.txt"); // "ÉTÉ.txt" in UTF-8 on disk
    EXPECT_EQ(resolvePath(base, QString::fromUtf8("été.TXT")), at(QString::fromUtf8("ÉTÉ.txt")));
}

TEST_F(PathResolverTest, SeveralCaseVariantsResolveToTheSortedFirst)
{
    file("units.txt");
    file("Units.txt");
    file("UNITS.txt");
    for (const char* spelling : {"units.txt", "Units.txt", "uNITS.TXT"})
        EXPECT_EQ(resolvePath(base, QString::fromLatin1(spelling)), at(QStringLiteral("UNITS.txt"))) << spelling;
    EXPECT_EQ(findNoCase(base, QStringLiteral("UNITS.TXT")), std::optional<QString>(QStringLiteral("UNITS.txt")));
    EXPECT_EQ(findNoCase(base, QStringLiteral("none")), std::nullopt);
}

TEST(PathNames, SafeNamesAndRelativePaths)
{
    const struct {
        const char* text;
        bool name, relative;
    } cases[] = {
        {"armcom.fbi", true, true},
        {"units\\armcom.fbi", false, true},
        {"units/armcom.fbi", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"units\\..\\..\\etc", false, false},
        {"units\\.\\x", false, false},
        {"units\\\\x", false, false},
        {"units\\", false, false},
        {"\\units", false, false},
        {"/etc/passwd", false, false},
        {"C:\\x", false, false},
        {"C:x", false, false},
        {"a:b", false, false},
        {"bad\x01name", false, false},
        {"tab\tname", false, false},
        {"...", true, true},
        {"name with blanks", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeName(QString::fromLatin1(c.text)), c.name) << c.text;
        EXPECT_EQ(isSafeRelativePath(QString::fromLatin1(c.text)), c.relative) << c.text;
    }
    EXPECT_FALSE(isSafeName(QString(QChar(0x81))));
    EXPECT_TRUE(isSafeName(QString::fromUtf8("ßeta€")));
}

TEST_F(PathResolverTest, ResolveInsideRefusesWhatLeavesTheFolder)
{
    folder("work/UNITS");
    folder("outside");
    const QString work = at(QStringLiteral("work"));
    EXPECT_EQ(resolveInside(work, QStringLiteral("units\\a.fbi")),
              std::optional<QString>(work + QStringLiteral("/UNITS/a.fbi")));
    EXPECT_EQ(resolveInside(work, QStringLiteral("..\\outside\\a")), std::nullopt);
    EXPECT_EQ(resolveInside(work, QStringLiteral("/tmp/a")), std::nullopt);

    // A link inside the folder that leads out of it, existing or dangling.
    fs::create_directory_symlink(temp / "outside", temp / "work" / "escape");
    fs::create_symlink(temp / "outside" / "nothing-yet", temp / "work" / "dangling");
    EXPECT_EQ(resolveInside(work, QStringLiteral("escape/a.fbi")), std::nullopt);
    EXPECT_EQ(resolveInside(work, QStringLiteral("ESCAPE")), std::nullopt);
    EXPECT_EQ(resolveInside(work, QStringLiteral("dangling")), std::nullopt);

    // A link that stays inside is fine.
    fs::create_directory_symlink(temp / "work" / "UNITS", temp / "work" / "alias");
    EXPECT_TRUE(resolveInside(work, QStringLiteral("alias/x.fbi")).has_value());
    EXPECT_TRUE(isInside(work, work));
    EXPECT_FALSE(isInside(work, at(QStringLiteral("workshop"))));
}

TEST(Wildcards, MatchIgnoringCase)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"totala1.hpi", "*.HPI", true},
        {"TOTALA1.HPI", "*.hpi", true},
        {"x.hpi2", "*.hpi", false},
        {"a.gp3", "*.GP?", true},
        {"a.gp", "*.GP?", false},
        {"a.gp34", "*.GP?", false},
        {"ab", "a?", true},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcb", "a*b", true},
        {"abcd", "a*b", false},
        {"readme", "*.*", true},
        {"x.ufo", "*", true},
        {"", "*", true},
        {"x.ufo", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
            << c.name << " " << c.pattern;
    EXPECT_TRUE(wildcardMatch(QString::fromUtf8("ÉTÉ.UFO"), QStringLiteral("été.*")));
}

TEST_F(PathResolverTest, ListsMatchingFilesSortedWithoutRegardToCase)
{
    for (const char* name : {"rev31.GP3", "b.ufo", "A.HPI", "ccdata.ccx", "c.HPi", "notes.txt", "Z.gp4", "a.hpi"})
        file(name);
    folder("dir.hpi");
    EXPECT_EQ(listFolder(base, QStringLiteral("*.HPI;*.UFO;*.GP?;*.CCX")),
              (QStringList{"A.HPI", "a.hpi", "b.ufo", "c.HPi", "ccdata.ccx", "rev31.GP3", "Z.gp4"}));
    EXPECT_EQ(listFolder(base, QStringLiteral(" *.txt ; ")), QStringList{"notes.txt"});
    EXPECT_EQ(listFolder(base, QStringLiteral("*.hpi"), ListKind::Folders), QStringList{"dir.hpi"});
    EXPECT_EQ(listFolder(base, QString()).size(), 8);
    EXPECT_TRUE(listFolder(at(QStringLiteral("missing")), QStringLiteral("*")).isEmpty());

    QStringList names{"b", "B", "a", "C"};
    sortNoCase(names);
    EXPECT_EQ(names, (QStringList{"a", "B", "b", "C"}));
}

// The sort keys names once and compares their first bytes as a number: it must give the
// order of lessNoCase for names that share long beginnings, differ only in case, are
// prefixes of each other or hold characters of Windows-1252's upper half or of no byte.
TEST(SortNoCase, GivesTheOrderOfLessNoCase)
{
    const std::vector<QString> alphabets = {
        QStringLiteral("aAbB_1"),
        QStringLiteral("aAzZ\u0160\u0161\u00e9\u00c9\u0178\u00ff~_"), // Š š é É Ÿ ÿ
        QStringLiteral("aA\u00e9\u4e00\u0100\uff21\uff41_"),          // characters without a byte
    };
    std::mt19937 random(11);
    for (const QString& alphabet : alphabets) {
        QStringList names;
        for (int n = 0; n < 3000; ++n) {
            QString name = n % 3 ? QStringLiteral("unitname") : QString(); // a shared first eight
            for (int k = int(random() % 12); k > 0; --k)
                name += alphabet[qsizetype(random() % std::size_t(alphabet.size()))];
            names << name;
        }
        QStringList expected = names;
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return lessNoCase(a, b); });
        sortNoCase(names);
        EXPECT_EQ(names, expected) << alphabet.toStdString();
    }
}

TEST_F(PathResolverTest, FolderIndexFindsFilesWhateverTheirCaseAndStaysInsideItsRoot)
{
    folder("UNITS");
    file("UNITS/ArmCom.FBI");
    fixtures::TempFolder outside;
    fixtures::writeFile(outside / "secret.txt", "x");
    fs::create_directory_symlink(outside.path(), temp / "away");
    fs::create_symlink(outside / "secret.txt", temp / "UNITS" / "leak.fbi");

    FolderIndex index(base + QStringLiteral("//"));
    const std::optional<FolderIndex::Target> found = index.resolve(QStringLiteral("units\\armcom.fbi"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, at(QStringLiteral("UNITS/ArmCom.FBI")));

    // A new file keeps its spelling; once written, a name differing in case finds it.
    const std::optional<FolderIndex::Target> fresh = index.resolve(QStringLiteral("Units/New.fbi"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->path, at(QStringLiteral("UNITS/New.fbi")));
    index.noteWritten(*fresh, true);
    EXPECT_EQ(index.resolve(QStringLiteral("UNITS/NEW.FBI"))->path, at(QStringLiteral("UNITS/New.fbi")));

    for (const char* refused : {"../x", "/etc/passwd", "units/../../x", "away/secret.txt", ""})
        EXPECT_FALSE(index.resolve(QString::fromLatin1(refused))) << refused;
    EXPECT_EQ(index.existingInside(QStringLiteral("UNITS/armcom.fbi")), at(QStringLiteral("UNITS/ArmCom.FBI")));
    EXPECT_FALSE(index.existingInside(QStringLiteral("units/leak.fbi"))) << "a link out of the root is not read";
}

TEST_F(PathResolverTest, AFolderWhoseNameEndsInABackslashIsItselfTheRoot)
{
    // On disk a backslash is part of a name: "TA\" and "TA" are two folders.
    file("TA\\/Pack.ufo");
    file("TA/Pack.ufo");

    FolderIndex index(at(QStringLiteral("TA\\/")));
    const std::optional<FolderIndex::Target> found = index.resolve(QStringLiteral("pack.UFO"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, at(QStringLiteral("TA\\/Pack.ufo")));
    EXPECT_EQ(index.existingInside(QStringLiteral("PACK.ufo")), at(QStringLiteral("TA\\/Pack.ufo")));
}

TEST(PathNames, TrailingSeparatorsAreDropped)
{
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/games/ta/", "/games/ta"},
        {"/games/ta///", "/games/ta"},
        {"/games/ta", "/games/ta"},
        {"/", "/"},
        {"//", "/"},
        {"", ""},
        {"ta\\", "ta\\"}, // a backslash is part of a name on disk
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::withoutTrailingSeparator(QString::fromLatin1(c.path)), QString::fromLatin1(c.expected))
            << c.path;
}

namespace {

// A time long ago, another one at each call: a folder made in the place (and with the
// inode) of one removed before must not look unchanged since that one was listed.
time_t longAgo()
{
    static time_t next = 946684800;
    return next += 100;
}

// Sets a folder's modification time as if it had last changed at that many seconds.
void setChanged(const fs::path& folder, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

} // namespace

TEST_F(PathResolverTest, LookupsSeeEveryChangeOfTheFolderSinceItWasListed)
{
    folder("game");
    file("game/TotalA1.HPI");
    file("game/Pack.ufo");
    setChanged(temp / "game", longAgo()); // long ago: the listing is kept
    const QString game = at(QStringLiteral("game"));
    ASSERT_EQ(findNoCase(game, QStringLiteral("totala1.hpi")), QStringLiteral("TotalA1.HPI"));

    const struct {
        const char* change;
        std::function<void()> act;
        const char* name;
        std::optional<QString> found;
    } cases[] = {
        {"a file made", [&] { file("game/NEW.UFO"); }, "new.ufo", QStringLiteral("NEW.UFO")},
        {"a file renamed to another case", [&] { fs::rename(temp / "game/Pack.ufo", temp / "game/PACK.UFO"); },
         "pack.ufo", QStringLiteral("PACK.UFO")},
        {"a file removed", [&] { fs::remove(temp / "game/TotalA1.HPI"); }, "totala1.hpi", std::nullopt},
        {"a case variant made that sorts first", [&] { file("game/NEW.ufo"); }, "new.ufo", QStringLiteral("NEW.UFO")},
        {"the first variant removed", [&] { fs::remove(temp / "game/NEW.UFO"); }, "New.Ufo", QStringLiteral("NEW.ufo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.act();
        EXPECT_EQ(findNoCase(game, QString::fromLatin1(c.name)), c.found);
        EXPECT_EQ(resolvePath(base, QStringLiteral("GAME/") + QString::fromLatin1(c.name)),
                  at(QStringLiteral("game/") + c.found.value_or(QString::fromLatin1(c.name))));
        setChanged(temp / "game", longAgo());
        findNoCase(game, QStringLiteral("x")); // listed again, and kept
    }
}

TEST_F(PathResolverTest, AListingIsNotKeptWhileTheFoldersTimeIsNotBeforeIt)
{
    // A change in the clock tick of a listing can leave the folder's time as it was, so a
    // listing made in that tick (or with the folder's time ahead of the clock) is not kept.
    folder("work");
    timespec ahead{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ahead);
    ahead.tv_sec += 3600;
    const auto sameTime = [&] {
        const timespec times[2] = {ahead, ahead};
        ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "work").c_str(), times, 0), 0);
    };
    file("work/A.FBI");
    sameTime();
    const QString work = at(QStringLiteral("work"));
    ASSERT_EQ(findNoCase(work, QStringLiteral("a.fbi")), QStringLiteral("A.FBI"));
    file("work/B.FBI");
    sameTime();
    EXPECT_EQ(findNoCase(work, QStringLiteral("b.fbi")), QStringLiteral("B.FBI"));
}

// ---- the program's own writes keep the listings true ------------------------------------------------

namespace {

class OwnChangesTest : public PathResolverTest {
protected:
    void SetUp() override
    {
        folder("game");
        file("game/TotalA1.HPI");
        file("game/Pack.ufo");
        fixtures::writeFile(outside / "source.hpi", "archive");
        setChanged(temp / "game", longAgo()); // long ago: the first listings are kept
        setChanged(temp.path(), longAgo());
        ASSERT_EQ(findNoCase(game, QStringLiteral("totala1.hpi")), QStringLiteral("TotalA1.HPI"));
        resolvePath(base, QStringLiteral("GAME/x")); // the root listed too
    }

    // The folder's time, as a change from outside leaves it. Where the file system's clock
    // is coarse, a change in the tick of the last one can leave the time as it was; such a
    // change is seen only with the folder's next one, so the tests move the time on.
    void changedFromOutside(const std::function<void()>& act) { changedFromOutside(temp / "game", act); }
    void changedFromOutside(const fs::path& folder, const std::function<void()>& act)
    {
        struct stat was {};
        ASSERT_EQ(::stat(folder.c_str(), &was), 0);
        act();
        struct stat now {};
        ASSERT_EQ(::stat(folder.c_str(), &now), 0);
        if (now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec)
            setChanged(folder, was.st_mtim.tv_sec + 1);
    }

    QString in(const QString& name) const { return game + QLatin1Char('/') + name; }

    fixtures::TempFolder outside;
    QString game = at(QStringLiteral("game"));
};

} // namespace

TEST_F(OwnChangesTest, EachKindOfOwnWriteIsSeenWithoutListingTheFolderAgain)
{
    QString staged; // a temporary file made by one case and put in place by a later one
    const struct {
        const char* change;
        std::function<bool()> act;
        const char* name;
        std::optional<QString> found;
    } cases[] = {
        {"a file written", [&] { return writeFileAtomic(in("New.ufo"), "x"); }, "NEW.UFO", QStringLiteral("New.ufo")},
        {"a case variant written that sorts first", [&] { return writeFileAtomic(in("PACK.UFO"), "x"); }, "pack.ufo",
         QStringLiteral("PACK.UFO")},
        {"a work-folder file written", [&] { return writeFileInside(base, in("Unit.fbi"), "x"); }, "unit.FBI",
         QStringLiteral("Unit.fbi")},
        {"a work-folder file written in pieces",
         [&] {
             return writeFileInside(base, in("Big.tdf"),
                                    [](AtomicWriter& w) { return w.write("ab", 2) && w.write("c", 1); });
         },
         "big.tdf", QStringLiteral("Big.tdf")},
        {"a work-folder file given up",
         [&] { return !writeFileInside(base, in("Gone.tdf"), [](AtomicWriter&) { return false; }); }, "gone.tdf",
         std::nullopt},
        {"a staged file made",
         [&] {
             staged = stageEmpty(in("Packed.hpi")).value_or(QString());
             return !staged.isEmpty() && findNoCase(game, QFileInfo(staged).fileName()).has_value();
         },
         "packed.hpi", std::nullopt},
        {"the staged file renamed into place", [&] { return commitStaged(staged, in("Packed.hpi")); }, "PACKED.HPI",
         QStringLiteral("Packed.hpi")},
        {"a staged copy renamed into place",
         [&] {
             const std::optional<QString> copy = stageCopy(q(outside / "source.hpi"), in("Copy.hpi"));
             return copy && commitStaged(*copy, in("Copy.hpi")) && !findNoCase(game, QFileInfo(*copy).fileName());
         },
         "copy.hpi", QStringLiteral("Copy.hpi")},
        {"a staged second name renamed into place",
         [&] {
             const std::optional<QString> link = stageLinkOrCopy(in("Copy.hpi"), in("Copy.hpi.bak"));
             return link && commitStaged(*link, in("Copy.HPI.bak"));
         },
         "copy.hpi.bak", QStringLiteral("Copy.HPI.bak")},
        {"a staged file discarded",
         [&] {
             staged = stageEmpty(in("Other.hpi")).value_or(QString());
             discardStaged(staged);
             return !staged.isEmpty() && !findNoCase(game, QFileInfo(staged).fileName());
         },
         "other.hpi", std::nullopt},
        {"a file removed", [&] { return removeFileInside(base, in("TotalA1.HPI")); }, "totala1.hpi", std::nullopt},
        {"the first case variant removed", [&] { return removeFileInside(base, in("PACK.UFO")); }, "PACK.ufo",
         QStringLiteral("Pack.ufo")},
        {"a folder made", [&] { return makeFolder(in("Maps"), 0700); }, "maps", QStringLiteral("Maps")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::uint64_t listings = folderListingsMade();
        ASSERT_TRUE(c.act());
        EXPECT_EQ(findNoCase(game, QString::fromLatin1(c.name)), c.found);
        EXPECT_EQ(resolvePath(base, QStringLiteral("Game/") + QString::fromLatin1(c.name)),
                  in(c.found.value_or(QString::fromLatin1(c.name))));
        EXPECT_EQ(folderListingsMade(), listings) << "listed again";
    }

    // What the listing says is what a new listing of the folder says.
    QStringList onDisk = QDir(game).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    sortNoCase(onDisk);
    EXPECT_EQ(onDisk.join(' ').toStdString(),
              "Big.tdf Copy.hpi Copy.HPI.bak Maps New.ufo Pack.ufo Packed.hpi Unit.fbi");
    setChanged(temp / "game", longAgo());
    for (const QString& name : onDisk)
        EXPECT_EQ(findNoCase(game, name.toUpper()), name);
}

TEST_F(OwnChangesTest, ChangesFromOutsideAreStillSeenBetweenOwnWrites)
{
    const struct {
        const char* change;
        std::function<void()> act;
        const char* name;
        std::optional<QString> found;
    } cases[] = {
        {"a file made", [&] { file("game/Outside.UFO"); }, "outside.ufo", QStringLiteral("Outside.UFO")},
        {"a file removed", [&] { fs::remove(temp / "game/TotalA1.HPI"); }, "totala1.hpi", std::nullopt},
        {"a file renamed to another case", [&] { fs::rename(temp / "game/Pack.ufo", temp / "game/PACK.UFO"); },
         "pack.ufo", QStringLiteral("PACK.UFO")},
        {"a folder made", [&] { folder("game/Maps"); }, "MAPS", QStringLiteral("Maps")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // One of ours, then one from outside.
        const QString own = QStringLiteral("Own%1.tdf").arg(++n);
        ASSERT_TRUE(writeFileAtomic(in(own), "x"));
        ASSERT_EQ(findNoCase(game, own.toLower()), own);
        const std::uint64_t listings = folderListingsMade();
        changedFromOutside(c.act);
        EXPECT_EQ(findNoCase(game, QString::fromLatin1(c.name)), c.found);
        EXPECT_EQ(folderListingsMade(), listings + 1);
        EXPECT_EQ(findNoCase(game, own.toUpper()), own);
    }
}

TEST_F(OwnChangesTest, AnOwnWriteAfterAnOutsideChangeLeavesTheListingToBeMadeAgain)
{
    // The listing missed the outside change, so it cannot take ours: both are seen.
    changedFromOutside([&] { file("game/Outside.UFO"); });
    ASSERT_TRUE(writeFileAtomic(in("Own.tdf"), "x"));
    const std::uint64_t listings = folderListingsMade();
    EXPECT_EQ(findNoCase(game, QStringLiteral("outside.ufo")), QStringLiteral("Outside.UFO"));
    EXPECT_EQ(folderListingsMade(), listings + 1);
    EXPECT_EQ(findNoCase(game, QStringLiteral("own.tdf")), QStringLiteral("Own.tdf"));
}

TEST_F(OwnChangesTest, WritingAndLookingUpInOneFolderListsItOnceWhateverTheNumberOfFiles)
{
    // Pictures written one by one into a folder, each looked up first and after (through
    // another spelling of the folder's path), every other one removed again.
    const QString sameFolder = base + QStringLiteral("//game/");
    const std::uint64_t listings = folderListingsMade();
    constexpr int Count = 400;
    for (int i = 0; i < Count; ++i) {
        const QString name = QStringLiteral("Pic%1_01.bmp").arg(i);
        ASSERT_FALSE(findNoCase(sameFolder, name.toUpper()));
        ASSERT_TRUE(writeFileInside(base, in(name), "BM"));
        ASSERT_EQ(findNoCase(sameFolder, name.toLower()), name);
        if (i % 2 == 1) {
            ASSERT_TRUE(removeFileInside(base, in(name)));
            ASSERT_FALSE(findNoCase(game, name));
        }
    }
    EXPECT_EQ(folderListingsMade(), listings);
    EXPECT_EQ(QDir(game).entryList(QDir::Files).size(), 2 + Count / 2);
}

TEST_F(OwnChangesTest, OwnWritesOnSeveralThreadsAreAllSeen)
{
    // The check writes its digests on several threads into one folder: each thread's new
    // file must be in the listing, however the threads' changes interleave, and no thread's
    // change may make the folder listed again.
    constexpr int Threads = 8;
    constexpr int PerThread = 300;
    const std::uint64_t listings = folderListingsMade();
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                writeFileAtomic(in(QStringLiteral("T%1_%2.fbi").arg(t).arg(i)), "x", nullptr, Durability::NoFlush);
                findNoCase(game, QStringLiteral("totala1.hpi"));
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(folderListingsMade(), listings); // every change was entered as it happened
    int missing = 0;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i)
            if (!findNoCase(game, QStringLiteral("t%1_%2.FBI").arg(t).arg(i)))
                ++missing;
    EXPECT_EQ(missing, 0);
}

namespace {

// A file made the way a program other than ours makes it: no listing is told.
void makeFromOutside(const fs::path& file) { fixtures::writeFile(file, "outside"); }

// The names of the folder's entries that match name ignoring case.
QStringList caseVariants(const QString& folder, const QString& name)
{
    QStringList found;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            found.push_back(entry);
    return found;
}

} // namespace

TEST_F(OwnChangesTest, AChangeFromOutsideWhileOwnChangesAreUnderWayIsSeen)
{
    // An own change is under way (begun, its step done or doing nothing, not ended) when a
    // program other than ours changes the folder, and another write of ours follows. The
    // listing may not take the folder's new time as true when the own changes end: the other
    // program's change is seen, and a write under a name differing only in case lands on its
    // file.
    const struct {
        const char* change;
        std::function<void(const fs::path&)> act;
        const char* name;
        std::optional<QString> found;
    } outsideChanges[] = {
        {"a file made", [](const fs::path& f) { makeFromOutside(f / "Outside.UFO"); }, "OUTSIDE.ufo",
         QStringLiteral("Outside.UFO")},
        {"a file removed", [](const fs::path& f) { fs::remove(f / "TotalA1.HPI"); }, "totala1.hpi", std::nullopt},
        {"a file renamed to another case", [](const fs::path& f) { fs::rename(f / "Pack.ufo", f / "PACK.UFO"); },
         "pack.ufo", QStringLiteral("PACK.UFO")},
    };
    int n = 0;
    for (const bool begunMakesAFile : {true, false}) {
        for (const auto& c : outsideChanges) {
            SCOPED_TRACE(std::string(c.change) + (begunMakesAFile ? ", the begun change made a file" : ""));
            // A folder of its own for each case, listed while nothing changes in it.
            const std::string sub = "case" + std::to_string(++n);
            folder(sub);
            file(sub + "/TotalA1.HPI");
            file(sub + "/Pack.ufo");
            setChanged(temp / sub, longAgo());
            const QString where = at(QString::fromStdString(sub));
            ASSERT_EQ(findNoCase(where, QStringLiteral("pack.ufo")), QStringLiteral("Pack.ufo"));
            {
                OwnFolderChange begun(where);
                if (begunMakesAFile) {
                    fixtures::writeFile(temp / sub / "Begun.tdf", "x"); // the begun change itself
                    begun.after(QStringLiteral("Begun.tdf"));
                } else {
                    begun.after(QString());
                }
                changedFromOutside(temp / sub, [&] { c.act(temp / sub); });
                ASSERT_TRUE(writeFileAtomic(where + QStringLiteral("/Own.tdf"), "x"));
            }
            EXPECT_EQ(findNoCase(where, QString::fromLatin1(c.name)), c.found);
            EXPECT_EQ(findNoCase(where, QStringLiteral("OWN.TDF")), QStringLiteral("Own.tdf"));
            if (begunMakesAFile) {
                EXPECT_EQ(findNoCase(where, QStringLiteral("begun.TDF")), QStringLiteral("Begun.tdf"));
            }
            // A write through the resolver under another spelling replaces the file found.
            const QString written =
                resolvePath(base, QString::fromStdString(sub).toUpper() + QLatin1Char('/') + QLatin1String(c.name));
            ASSERT_TRUE(writeFileAtomic(written, "ours"));
            EXPECT_EQ(caseVariants(where, QString::fromLatin1(c.name)),
                      QStringList{c.found.value_or(QString::fromLatin1(c.name))});
        }
    }
}

TEST_F(OwnChangesTest, AChangeFromOutsideWhileAnotherThreadsChangeIsUnderWayIsSeen)
{
    // One thread has made a file as an own change that has not ended yet; another program
    // makes a file, a second thread writes one of ours, and only then does the first
    // thread's change end.
    std::promise<void> begun, resume;
    std::thread first([&] {
        OwnFolderChange change(game);
        fixtures::writeFile(temp / "game" / "First.tdf", "x");
        change.after(QStringLiteral("First.tdf"));
        begun.set_value();
        resume.get_future().wait();
    });
    begun.get_future().wait();
    changedFromOutside([&] { makeFromOutside(temp / "game/Outside.UFO"); });
    std::thread second([&] { writeFileAtomic(in(QStringLiteral("Second.tdf")), "x"); });
    second.join();
    resume.set_value();
    first.join();

    for (const QString& name :
         {QStringLiteral("Outside.UFO"), QStringLiteral("First.tdf"), QStringLiteral("Second.tdf")})
        EXPECT_EQ(findNoCase(game, name.toLower()), name);
    ASSERT_TRUE(writeFileAtomic(resolvePath(base, QStringLiteral("game/OUTSIDE.UFO")), "ours"));
    EXPECT_EQ(caseVariants(game, QStringLiteral("outside.ufo")), QStringList{QStringLiteral("Outside.UFO")});
}

TEST_F(OwnChangesTest, ChangesFromOutsideBetweenThreadsOwnWritesAreSeen)
{
    // Threads write into the folder while others of theirs are under way; between their
    // rounds, with every thread waiting, another program makes a file. Each round's file from
    // outside is found afterwards, and so is every file of theirs.
    constexpr int Threads = 6;
    constexpr int Rounds = 20;
    std::barrier roundDone(Threads + 1), outsideDone(Threads + 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int r = 0; r < Rounds; ++r) {
                // A change of this thread, which does nothing, stays under way across the
                // round, so that the runs of own changes overlap the changes from outside.
                OwnFolderChange held(game);
                held.after(QString());
                for (int i = 0; i < 5; ++i)
                    writeFileAtomic(in(QStringLiteral("T%1_%2_%3.fbi").arg(t).arg(r).arg(i)), "x", nullptr,
                                    Durability::NoFlush);
                roundDone.arrive_and_wait();
                outsideDone.arrive_and_wait();
                for (int i = 5; i < 10; ++i)
                    writeFileAtomic(in(QStringLiteral("T%1_%2_%3.fbi").arg(t).arg(r).arg(i)), "x", nullptr,
                                    Durability::NoFlush);
            }
        });
    for (int r = 0; r < Rounds; ++r) {
        roundDone.arrive_and_wait();
        changedFromOutside([&] { makeFromOutside(temp / ("game/Outside" + std::to_string(r) + ".UFO")); });
        outsideDone.arrive_and_wait();
    }
    for (std::thread& writer : writers)
        writer.join();

    QStringList missing;
    for (int r = 0; r < Rounds; ++r) {
        const QString name = QStringLiteral("Outside%1.UFO").arg(r);
        if (findNoCase(game, name.toLower()) != name)
            missing.push_back(name);
    }
    for (int t = 0; t < Threads; ++t)
        for (int r = 0; r < Rounds; ++r)
            for (int i = 0; i < 10; ++i) {
                const QString name = QStringLiteral("T%1_%2_%3.fbi").arg(t).arg(r).arg(i);
                if (findNoCase(game, name.toUpper()) != name)
                    missing.push_back(name);
            }
    EXPECT_EQ(missing.join(' ').toStdString(), "");
}
