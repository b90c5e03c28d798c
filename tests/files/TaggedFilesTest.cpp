/*
 * Tests that turn unit, weapon and build-menu work files into their tagged form and check the
 * read, write, rewrite and remove calls for work files. Each tagging call reads a file and puts
 * every header, brace and statement on a CRLF line of its own. Comments and blank lines are
 * dropped, and a missing final ";" of a statement inside braces is added. The archive's name is
 * then written in a tag, and the result is given as a TagOutcome. WorkFolder points the global
 * TempDir at a temporary folder for the life of each test, because work files are written only
 * inside TempDir. The last tests check that no link in or towards the work folder is followed for
 * a read, write or removal.
 */
#include "ExtractionFixture.h"
#include "TempDir.h"

#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace files;
using namespace gamedata;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A temporary folder that is the work folder while it lives: work files are written only
// inside TempDir.
class WorkFolder : public fixtures::TempFolder {
public:
    // Saves the global TempDir so that the destructor can put it back, and each test leaves it as
    // it found it.
    WorkFolder()
        : m_saved(TempDir)
    {
        // The new value ends in '/', like the form TempDir is given here.
        TempDir = qs(path()) + '/';
    }
    ~WorkFolder() { TempDir = m_saved; }

private:
    QString m_saved;
};

// The comment line that every tagged unit file and weapon file carries before its SourceUFO line.
const std::string Comment = "// Varnholt data (not part of the unit file)";

// Concatenates times copies of line; a count of 0 or less gives an empty string. For example,
// repeatLine("A=1;\r\n", 2) is "A=1;\r\nA=1;\r\n".
std::string repeatLine(const std::string& line, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

} // namespace

// A unit file's tag goes after its body, as two TAB-indented lines. The cases cover a missing last
// line end, LF line ends, removed comments, and sections on one line split apart with
// "Footprint=2" given its ";". Text without structure gets only its CRLF, and an empty file
// becomes the tag alone.
TEST(TaggedUnitFile, EachHeaderBraceAndStatementOnALineOfItsOwnThenTheTag)
{
    struct Case {
        const char* name;
        std::string body;
        std::string expectedHead; // what stands before the tag's TAB lines
    };
    const Case cases[] = {
        {"no line end", "[UNITINFO]\r\n\tUnitName=ARMCOM;", "[UNITINFO]\r\nUnitName=ARMCOM;\r\n"},
        {"CR LF", "[UNITINFO]\r\n\tUnitName=ARMCOM;\r\n", "[UNITINFO]\r\nUnitName=ARMCOM;\r\n"},
        {"LF only, a comment", "[UNITINFO]\n// the commander\n\tUnitName=ARMCOM; // him\n",
         "[UNITINFO]\r\nUnitName=ARMCOM;\r\n"},
        {"sections sharing a line", "[UNITINFO] { UnitName=ARMCOM; Side=ARM; } [EXTRA] {Footprint=2}",
         "[UNITINFO]\r\n{\r\nUnitName=ARMCOM;\r\nSide=ARM;\r\n}\r\n[EXTRA]\r\n{\r\nFootprint=2;\r\n}\r\n"},
        {"text without structure", "just words", "just words\r\n"},
        {"empty file", "", ""},
    };
    // One WorkFolder serves all the cases; each case writes armcom.fbi over again before tagging
    // it.
    WorkFolder work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = work / "armcom.fbi";
        writeFile(file, c.body);
        // The archive name keeps its space inside the SourceUFO value.
        EXPECT_EQ(TaggedUnitFile(qs(file), QStringLiteral("Stinger Pack.ufo")), TagOutcome::Tagged);
        EXPECT_EQ(readFile(file), c.expectedHead + "\t" + Comment + "\r\n\tSourceUFO=Stinger Pack.ufo;\r\n");
    }
}

TEST(TaggedWeaponFile, PutsTheTagFirstThenEachHeaderBraceAndStatementOnALineOfItsOwn)
{
    WorkFolder work;
    const fs::path file = work / "w.tdf";
    // A weapon file's tag comes first, and its two lines are not indented, unlike a unit file's.
    const std::string head = Comment + "\r\nSourceUFO=a.ufo;\r\n";

    writeFile(file, "[LASER]");
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Tagged);
    EXPECT_EQ(readFile(file), head + "[LASER]\r\n");

    // LF and lone CR end lines too; empty lines and comments go.
    writeFile(file, "[LASER]\n{\n\n// old id\r\tID=12;\r\n}");
    // The lone CR after "// old id" ends the comment, so "ID=12;" survives on its own line.
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Tagged);
    EXPECT_EQ(readFile(file), head + "[LASER]\r\n{\r\nID=12;\r\n}\r\n");

    // A section closing and the next opening on one line.
    writeFile(file, "[LASER] { ID=12; [DAMAGE] { default=5; } } [LASER2] { ID=13; }\r\n");
    // The nested [DAMAGE] block stays inside [LASER], with its braces in order.
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Tagged);
    EXPECT_EQ(readFile(file), head + "[LASER]\r\n{\r\nID=12;\r\n[DAMAGE]\r\n{\r\ndefault=5;\r\n}\r\n}\r\n"
                                     "[LASER2]\r\n{\r\nID=13;\r\n}\r\n");

    // The archive name is written as its Windows-1252 bytes.
    writeFile(file, "x");
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("caf\u00e9.ufo")), TagOutcome::Tagged);
    // The one character é becomes the single byte 0xE9, so the tag line is not UTF-8.
    EXPECT_EQ(readFile(file), Comment + "\r\nSourceUFO=caf\xe9.ufo;\r\nx\r\n");
}

TEST(TaggedWeaponFile, FileWithoutLinesOrWithTooManyIsRemoved)
{
    WorkFolder work;
    const fs::path file = work / "w.tdf";
    writeFile(file, "");
    // A weapon file with no lines is Deleted, not tagged.
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Deleted);
    EXPECT_FALSE(fs::exists(file));

    writeFile(file, repeatLine("A=1;\r\n", int(WeaponLinesMax)));
    // Exactly WeaponLinesMax statement lines still tag, even though the tag adds two lines, so the
    // two tag lines are not counted against the limit.
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Tagged);
    writeFile(file, repeatLine("A=1;\r\n", int(WeaponLinesMax) + 1));
    // One line over the limit gives GivenUp, and the file is removed.
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::GivenUp);
    EXPECT_FALSE(fs::exists(file));
    // The limit counts the lines of the work copy, also of statements that share a line.
    writeFile(file, repeatLine("A=1; ", int(WeaponLinesMax) + 1));
    EXPECT_EQ(TaggedWeaponFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::GivenUp);
    EXPECT_FALSE(fs::exists(file));
}

// A build-menu file's tag is the archive name alone on the first line, and its braces are dropped
// entirely, unlike those of unit and weapon files. A statement that does not end in ";" loses its
// comment but gets no ";" added.
TEST(TaggedDownloadFile, EachHeaderAndStatementOnALineOfItsOwn)
{
    struct Case {
        const char* name;
        std::string file;
        std::string expected; // after the archive-name line
    };
    const Case cases[] = {
        {"a block of seven lines",
         "[MENUENTRY1]\r\n\t{\r\n\t\tUNITMENU=ARMLAB;\r\n\t\tMENU=2;\r\n\t\tBUTTON=0;\r\n\t\tUNITNAME=ARMFOO;\r\n\t}"
         "\r\n",
         "[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nMENU=2;\r\nBUTTON=0;\r\nUNITNAME=ARMFOO;\r\n"},
        {"a key before a closing brace", "[MENUENTRY1]\r\n\tMENU=2; }\r\n\tBUTTON=1;\r\n",
         "[MENUENTRY1]\r\nMENU=2;\r\nBUTTON=1;\r\n"},
        {"braces around statements and headers go",
         "[MENUENTRY1]\r\n\t{ MENU=2;\r\n{UNITNAME=ARMFOO;}\r\n} [MENUENTRY2] {\r\n",
         "[MENUENTRY1]\r\nMENU=2;\r\nUNITNAME=ARMFOO;\r\n[MENUENTRY2]\r\n"},
        {"the next entry opening where one closes",
         "[MENUENTRY1]\r\n{\r\n\tUNITNAME=B1; } [MENUENTRY2] {\r\n\tUNITNAME=B2;\r\n}\r\n",
         "[MENUENTRY1]\r\nUNITNAME=B1;\r\n[MENUENTRY2]\r\nUNITNAME=B2;\r\n"},
        {"two entries on one line", "[MENUENTRY1] { MENU=2; BUTTON=1; } [MENUENTRY2] {MENU=3}\r\n",
         "[MENUENTRY1]\r\nMENU=2;\r\nBUTTON=1;\r\n[MENUENTRY2]\r\nMENU=3;\r\n"},
        {"a statement without \";\" at its line's end stays as written", "MENU=2\r\nBUTTON=1 // moved\r\n",
         "MENU=2\r\nBUTTON=1 \r\n"},
        {"braces with a comment after them are dropped", "\t{ // the entry\r\n\t} // its end\r\n{}\r\n", ""},
        {"comments and blank lines", "  // indented comment\r\n   \r\n\r\n\tMENU=2; // moved\r\n", "MENU=2;\r\n"},
        {"a block comment over lines", "/* [MENUENTRY9]\r\nMENU=9; */ MENU=2;\r\n", "MENU=2;\r\n"},
        {"leading NULs and blanks", std::string("\0\t [MENUENTRY2]  \r\n", 19), "[MENUENTRY2]\r\n"},
        {"only braces and comments", "{\r\n// x\r\n}\r\n", ""},
        {"a header with its brace keeps its number",
         "[MENUENTRY1] {\r\n\tMENU=2;\r\n}\r\n[MENUENTRY2]{\r\n\tMENU=3;\r\n}\r\n",
         "[MENUENTRY1]\r\nMENU=2;\r\n[MENUENTRY2]\r\nMENU=3;\r\n"},
        {"LF line ends", "[MENUENTRY1]\n\t{\n\tMENU=2;\n\t}\n", "[MENUENTRY1]\r\nMENU=2;\r\n"},
    };
    WorkFolder work;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte form and the file form must give the same result for each case.
        EXPECT_EQ(TaggedDownloadBytes(c.file, "Stinger.ufo"), "Stinger.ufo\r\n" + c.expected);
        const fs::path file = work / "armlab.tdf";
        writeFile(file, c.file);
        EXPECT_EQ(TaggedDownloadFile(qs(file), QStringLiteral("Stinger.ufo")), TagOutcome::Tagged);
        EXPECT_EQ(readFile(file), "Stinger.ufo\r\n" + c.expected);
    }
}

TEST(TaggedDownloadFile, OverTheLimitTheFileIsGivenUp)
{
    WorkFolder work;
    const fs::path file = work / "m.tdf";
    // The two brace lines go, so BuildMenuLinesMax statements between braces still fit.
    writeFile(file, "{\r\n" + repeatLine("\tMENU=2;\r\n", int(BuildMenuLinesMax)) + "}\r\n");
    EXPECT_EQ(TaggedDownloadFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::Tagged);
    EXPECT_EQ(readFile(file), "a.ufo\r\n" + repeatLine("MENU=2;\r\n", int(BuildMenuLinesMax)));

    writeFile(file, repeatLine("MENU=2;\r\n", int(BuildMenuLinesMax) + 1));
    EXPECT_EQ(TaggedDownloadFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::GivenUp);
    EXPECT_FALSE(fs::exists(file));
    // Statements that share one line count one each, as in the weapon test.
    writeFile(file, "{ " + repeatLine("MENU=2; ", int(BuildMenuLinesMax) + 1) + "}");
    EXPECT_EQ(TaggedDownloadFile(qs(file), QStringLiteral("a.ufo")), TagOutcome::GivenUp);
    EXPECT_FALSE(fs::exists(file));
}

TEST(TaggedFiles, AFileThatCannotBeReadIsReportedNotInvented)
{
    WorkFolder work;
    const fs::path missing = work / "gone.tdf";
    // A missing file makes every tagging call report Failed, and none of them creates the file.
    EXPECT_EQ(TaggedWeaponFile(qs(missing), QStringLiteral("a.ufo")), TagOutcome::Failed);
    EXPECT_EQ(TaggedDownloadFile(qs(missing), QStringLiteral("a.ufo")), TagOutcome::Failed);
    EXPECT_EQ(TaggedUnitFile(qs(missing), QStringLiteral("a.ufo")), TagOutcome::Failed);
    EXPECT_FALSE(fs::exists(missing));

    // A link in a work file's place is not followed: tagging fails, writing replaces the link.
    const fs::path outside = work / "outside.txt";
    writeFile(outside, "keep\r\n");
    fs::create_symlink(outside, work / "link.fbi");
    // A link in a unit file's place makes tagging fail rather than read the file the link points
    // to.
    EXPECT_EQ(TaggedUnitFile(qs(work / "link.fbi"), QStringLiteral("a.ufo")), TagOutcome::Failed);
    // Both write calls replace the link with a file of its own, and outside.txt keeps "keep\r\n".
    for (const auto write : {WriteWorkFile, RewriteWorkFile}) {
        // The previous round left a regular file under this name, so it is removed before the link
        // is made again.
        fs::remove(work / "link.tdf");
        fs::create_symlink(outside, work / "link.tdf");
        EXPECT_TRUE(write(qs(work / "link.tdf"), "new", nullptr));
        EXPECT_FALSE(fs::is_symlink(work / "link.tdf"));
        EXPECT_EQ(readFile(work / "link.tdf"), "new");
        EXPECT_EQ(readFile(outside), "keep\r\n");
    }
}

// An edit's work file is written over in place; one that is not a file of its own there is
// replaced as a new file, so that nothing else that shares it changes.
TEST(WorkFiles, ARewriteWritesInPlaceOnlyAFileOfItsOwn)
{
    WorkFolder work;
    fs::create_directory(work / "UNITS");
    const fs::path file = work / "UNITS" / "armcom.fbi";
    writeFile(file, "UnitNumber=401;\r\nName=Commander with a long name;\r\n");
    // A failed stat gives inode 0, so a missing file never matches an inode taken earlier.
    const auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode(file);
    // The new content is shorter than the old, so the file must also be cut to the new length.
    ASSERT_TRUE(RewriteWorkFile(qs(file), "UnitNumber=1;\r\n"));
    EXPECT_EQ(readFile(file), "UnitNumber=1;\r\n"); // cut to the new length
    EXPECT_EQ(inode(file), before);

    // A second name elsewhere keeps the old content.
    const fs::path other = work / "other.fbi";
    // Once the file has a second name, RewriteWorkFile puts a new file under its name, and other
    // keeps the earlier content.
    fs::create_hard_link(file, other);
    ASSERT_TRUE(RewriteWorkFile(qs(file), "UnitNumber=2;\r\n"));
    EXPECT_EQ(readFile(file), "UnitNumber=2;\r\n");
    EXPECT_EQ(readFile(other), "UnitNumber=1;\r\n");

    // A file that is not there yet is made.
    ASSERT_TRUE(RewriteWorkFile(qs(work / "UNITS" / "new.fbi"), "x"));
    EXPECT_EQ(readFile(work / "UNITS" / "new.fbi"), "x");
}

TEST(WorkFiles, NoLinkInTheWorkFolderLeadsAWriteARemovalOrAReadOutside)
{
    fixtures::TempFolder elsewhere;
    writeFile(elsewhere / "armcom.fbi", "outside");
    WorkFolder work;
    fs::create_directory(work / "UNITS");
    // A folder of the work folder replaced by a link to a folder outside it, and a link
    // from inside to inside: neither is followed.
    fs::create_directory_symlink(elsewhere.path(), work / "WEAPONS");
    fs::create_directory_symlink(work / "UNITS", work / "DOWNLOAD");
    struct Case {
        const char* what;
        fs::path target;
    };
    // Each target is reached through a link, through "..", or lies outside the work folder
    // altogether; every call on it must fail.
    const Case refused[] = {
        {"a folder link leading outside", work / "WEAPONS" / "armcom.fbi"},
        {"a folder link leading inside", work / "DOWNLOAD" / "armcom.fbi"},
        {"a path that climbs out", work / "UNITS" / ".." / ".." / "armcom.fbi"},
        {"a path outside the work folder", elsewhere / "armcom.fbi"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_FALSE(WriteWorkFile(qs(c.target), "digest", &error));
        EXPECT_FALSE(error.isEmpty());
        // Cleared so that the next check sees only the error from RewriteWorkFile.
        error.clear();
        EXPECT_FALSE(RewriteWorkFile(qs(c.target), "digest", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(RemoveWorkFile(qs(c.target)));
        std::string bytes;
        EXPECT_FALSE(ReadWorkFile(qs(c.target), bytes));
    }
    EXPECT_EQ(fixtures::readFile(elsewhere / "armcom.fbi"), "outside");
    // The folder outside still holds armcom.fbi as its entry.
    EXPECT_EQ(fs::directory_iterator(elsewhere.path())->path().filename(), "armcom.fbi");
    // Nothing reached UNITS by way of the DOWNLOAD link either.
    EXPECT_TRUE(fs::is_empty(work / "UNITS"));

    // A real folder of the work folder takes the write.
    ASSERT_TRUE(WriteWorkFile(qs(work / "UNITS" / "armcom.fbi"), "digest"));
    std::string bytes;
    ASSERT_TRUE(ReadWorkFile(qs(work / "UNITS" / "armcom.fbi"), bytes));
    EXPECT_EQ(bytes, "digest");
    EXPECT_TRUE(RemoveWorkFile(qs(work / "UNITS" / "armcom.fbi")));
    EXPECT_TRUE(fs::is_empty(work / "UNITS"));
}
