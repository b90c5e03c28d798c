#include "platform/PathResolver.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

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
        {"units/new.fbi", "UNITS/new.fbi"},             // new file beside the existing folder
        {"weapons/Gun.tdf", "weapons/Gun.tdf"},         // nothing exists: the given spelling
        {"units//armcom.fbi", "UNITS/ArmCom.FBI"},      // empty components are skipped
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
    EXPECT_EQ(resolveInside(work, QStringLiteral("units\\a.fbi")), std::optional<QString>(work + QStringLiteral("/UNITS/a.fbi")));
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
        {"totala1.hpi", "*.HPI", true}, {"TOTALA1.HPI", "*.hpi", true}, {"x.hpi2", "*.hpi", false},
        {"a.gp3", "*.GP?", true},        {"a.gp", "*.GP?", false},       {"a.gp34", "*.GP?", false},
        {"ab", "a?", true},              {"abc", "a*c", true},           {"ac", "a*c", true},
        {"abcb", "a*b", true},           {"abcd", "a*b", false},         {"readme", "*.*", true},
        {"x.ufo", "*", true},            {"", "*", true},                 {"x.ufo", "", false},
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

namespace {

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
    setChanged(temp / "game", 946684800); // long ago: the listing is kept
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
        setChanged(temp / "game", 946684800);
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
