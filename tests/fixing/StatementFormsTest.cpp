// Statements beside braces: one table of the forms a unit, weapon or build-menu file may take
// (a block on one line, a statement before a closing brace or after an opening one, nested
// blocks, comments, every kind of line end), run through everything that reads or writes
// such a file: the extraction's tagging, the build-menu entry locator, the parsers of the
// check, the rewrite of a unit number or weapon ID, and the move of a build-menu entry. And
// the same forms met by a user: a check and a fix on a game folder.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"

#include "GameFolderBuilder.h"
#include "buildmenus/MenuEntryBlocks.h"
#include "conflicts/BuildMenuLocator.h"
#include "conflicts/BuildMenuParser.h"
#include "conflicts/Statements.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "fixing/Rewrites.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "platform/LineReader.h"
#include "tools/OrphanEdits.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

// ---- the table ----------------------------------------------------------------------------------

enum Kind { Menu = 1, Unit = 2, Weapon = 4 };

// A file form. In its text "H" stands for the section header, "S" for the statement the check
// reads and a fix rewrites, "O" for other statements of the same section, "N" for a nested
// block and "|" for a line end.
struct Form {
    const char* name;
    const char* text;
    int kinds; // the kinds of file it is a form of
};

const Form Forms[] = {
    {"each on a line of its own", "H|{|\tS|\tO|}|", Menu | Unit | Weapon},
    {"header and opening brace on one line", "H {|\tS|\tO|}|", Menu | Unit | Weapon},
    {"the whole block on the header's line", "H { S O }|", Menu | Unit | Weapon},
    {"the block on one line below the header", "H|{ S O }|", Menu | Unit | Weapon},
    {"braces hugging the block", "H|{S O}|", Menu | Unit | Weapon},
    {"the statement before the closing brace", "H|{|\tO|\tS }|", Menu | Unit | Weapon},
    {"the statement after the opening brace", "H|{ S|\tO|}|", Menu | Unit | Weapon},
    {"header, brace and statement on one line", "H { S|\tO|}|", Menu | Unit | Weapon},
    {"a comment after the statement", "H|{|\tS // was 3|\tO|}|", Menu | Unit | Weapon},
    {"a comment after the closing brace", "H|{|\tO|\tS } // end of it|", Menu | Unit | Weapon},
    {"a comment after the opening brace", "H|{ // the block|\tS|\tO|}|", Menu | Unit | Weapon},
    {"no line end after the last line", "H|{|\tO|\tS }", Menu | Unit | Weapon},
    // Build-menu files know no nested blocks: a header there opens the next entry.
    {"a nested block before the statement", "H|{|\tN|\tS|\tO|}|", Unit | Weapon},
    {"a nested block on the statement's line", "H|{ N S|\tO|}|", Unit | Weapon},
    {"a nested block after the statement", "H|{|\tS N|\tO|}|", Unit | Weapon},
};

struct FileKind {
    Kind kind;
    const char* name;
    std::string header, statement, others, nested;
    std::string tail; // what follows the section: another one the fixes must not touch
};

const FileKind Kinds[] = {
    {Menu, "build-menu file", "[MENUENTRY1]", "BUTTON=1;", "UNITMENU=ARMLAB; MENU=2; UNITNAME=ARMONE;", "",
     "[MENUENTRY2]|{|\tUNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMTWO;|}|"},
    {Unit, "unit file", "[UNITINFO]", "UnitNumber=5;", "UnitName=ONE; Side=ARM;", "[EXTRA] { Footprint=2; }", ""},
    {Weapon, "weapon file", "[LASER]", "ID=12;", "name=Laser; range=300;", "[DAMAGE] { default=10; id=3; }",
     "[LASER2]|{|\tID=12;|}|"},
};

const char* const LineEnds[] = {"\r\n", "\n", "\r"};

std::string replaced(std::string text, char token, const std::string& by)
{
    std::string out;
    for (char c : text) {
        if (c == token)
            out += by;
        else
            out += c;
    }
    return out;
}

// The form as a file of the kind, with the given line end.
std::string fileOf(const Form& form, const FileKind& kind, const std::string& end)
{
    std::string text = form.text;
    // "O" and "N" first: the header and statement may hold those letters.
    text = replaced(text, 'O', "\x01");
    text = replaced(text, 'N', "\x02");
    text = replaced(text, 'S', "\x03");
    text = replaced(text, 'H', kind.header);
    text = replaced(text, '\x01', kind.others);
    text = replaced(text, '\x02', kind.nested);
    text = replaced(text, '\x03', kind.statement);
    // A form without its last line end is that of the whole file, the section after included.
    const bool lastEnd = text.ends_with('|');
    if (!lastEnd)
        text += '|';
    text += kind.tail;
    if (!lastEnd)
        text.pop_back();
    return replaced(text, '|', end);
}

// The text with the first from replaced by to.
std::string firstReplaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The text with what added at the end of the line that holds the first after.
std::string lineAppended(std::string text, const std::string& after, const std::string& what)
{
    const std::size_t at = text.find(after);
    const std::size_t end = text.find_first_of("\r\n", at);
    text.insert(end == std::string::npos ? text.size() : end, what);
    return text;
}

// Index of the first line holding text.
std::size_t lineOf(const std::vector<std::string>& lines, const std::string& text)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    ADD_FAILURE() << "no line holds " << text;
    return lines.size();
}

std::string taggedMenu(const std::string& raw)
{
    const std::optional<std::string> copy = TaggedDownloadBytes(raw, "menus.ufo");
    EXPECT_TRUE(copy);
    return copy.value_or(std::string());
}

// The entries the check reads from a work copy: "entry: unit for builder on menu/button".
std::vector<std::string> parsedMenu(const std::string& workCopy)
{
    std::vector<std::string> entries;
    for (const conflicts::BuildMenuEntry& e :
         conflicts::ParseBuildMenuLines(platform::splitLines(workCopy), [](const std::string& name) {
             return name == "armlab";
         }).entries)
        entries.push_back(std::to_string(e.MenuEntry) + ": " + e.UnitName + " for " + e.UnitMenu + " on " + e.Menu +
                          "/" + std::to_string(e.Button) + (e.rejected ? " (rejected)" : ""));
    return entries;
}

float parsedUnitNumber(const std::string& raw)
{
    return conflicts::ParseUnitLines(platform::splitLines(TaggedUnitBytes(raw, "units.ufo"))).UnitNumber;
}

std::vector<std::pair<std::string, int>> parsedWeapons(const std::string& raw)
{
    const std::optional<std::string> tagged = TaggedWeaponBytes(raw, "weapons.ufo");
    EXPECT_TRUE(tagged);
    std::vector<std::pair<std::string, int>> found;
    for (const conflicts::WeaponSection& s :
         conflicts::ParseWeaponLines(platform::splitLines(tagged.value_or(""))).sections)
        found.emplace_back(s.Section, s.ID);
    return found;
}

const std::string Note = " // Original ID was 5";

void checkMenuForm(const std::string& raw)
{
    // The tagger keeps the statement, and the check reads the entry's place from it.
    const std::string copy = taggedMenu(raw);
    EXPECT_NE(copy.find("BUTTON=1;"), std::string::npos) << copy;
    EXPECT_EQ(parsedMenu(copy),
              (std::vector<std::string>{"1: armone for armlab on 2/1", "2: armtwo for armlab on 2/1"}))
        << copy;

    // The locator finds it where it stands, in the archive's file and in the work copy.
    BuildMenuRecord record;
    record.UnitMenu = QStringLiteral("armlab");
    record.UnitName = QStringLiteral("armone");
    record.Menu = QStringLiteral("2");
    record.Button = 1;
    record.MenuEntry = 1;
    for (const auto& [text, first] : {std::pair{platform::splitLines(raw), std::size_t(0)},
                                      std::pair{platform::splitLines(copy), std::size_t(1)}}) {
        std::string reason;
        const std::optional<conflicts::BuildMenuBlock> block = conflicts::LocateMenuEntry(text, first, record, &reason);
        ASSERT_TRUE(block) << reason;
        std::vector<std::pair<std::size_t, std::string>> buttons;
        for (const conflicts::BuildMenuStatement& s : conflicts::BuildMenuLocator(text, first).statements(text, *block))
            if (s.key == conflicts::BuildMenuKey::Button)
                buttons.emplace_back(s.line, std::string(conflicts::statementValue(text, s)));
        EXPECT_EQ(buttons, (std::vector{std::pair{lineOf(text, "BUTTON=1;"), std::string("1")}}));
    }

    // The move changes the two values in place, in both files, and adds nothing.
    const std::string moved = firstReplaced(firstReplaced(raw, "BUTTON=1;", "BUTTON=5;"), "MENU=2;", "MENU=7;");
    std::string error;
    const fixing::Rewritten archive = fixing::RewriteMenuPosition(raw, 0, record, 7, 5, "\t", &error);
    EXPECT_EQ(archive.bytes, moved) << error;
    EXPECT_EQ(archive.changes, 2);
    const fixing::Rewritten work = fixing::RewriteMenuPosition(copy, 1, record, 7, 5, "", &error);
    EXPECT_EQ(work.bytes, taggedMenu(moved)) << error;
    EXPECT_EQ(parsedMenu(work.bytes),
              (std::vector<std::string>{"1: armone for armlab on 7/5", "2: armtwo for armlab on 2/1"}));

    // The editor's and the orphan detector's removal takes the whole entry, and only it.
    const std::string next = raw.substr(raw.find("[MENUENTRY2]"));
    const buildmenus::EntryRemoval removed = buildmenus::WithMenuEntryRemoved(raw, 0, record, &error);
    EXPECT_TRUE(removed.found) << error;
    EXPECT_EQ(removed.bytes, next);
    EXPECT_EQ(buildmenus::WithMenuEntryRemoved(copy, 1, record, &error).bytes, taggedMenu(next));
}

void checkUnitForm(const std::string& raw)
{
    // The tagger keeps the file; the splitter of the rewrites finds the one statement, and
    // the check reads its number.
    EXPECT_TRUE(TaggedUnitBytes(raw, "units.ufo").starts_with(raw));
    const std::vector<std::string> lines = platform::splitLines(raw);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (const conflicts::LinePiece& piece : conflicts::splitLine(lines[i]))
            if (conflicts::isStatement(lines[i], piece, "unitnumber"))
                found.push_back(i);
    EXPECT_EQ(found, std::vector{lineOf(lines, "UnitNumber=5;")});
    EXPECT_EQ(parsedUnitNumber(raw), 5.0f);

    const fixing::Rewritten r = fixing::RewriteUnitFile(raw, "9", Note);
    EXPECT_EQ(r.bytes, lineAppended(firstReplaced(raw, "UnitNumber=5;", "UnitNumber=9;"), "UnitNumber=9;", Note));
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(parsedUnitNumber(r.bytes), 9.0f);
}

void checkWeaponForm(const std::string& raw)
{
    const std::optional<std::string> tagged = TaggedWeaponBytes(raw, "weapons.ufo");
    ASSERT_TRUE(tagged);
    EXPECT_NE(tagged->find("ID=12;"), std::string::npos);
    const std::vector<std::string> lines = platform::splitLines(raw);
    const std::vector<conflicts::WeaponSectionSpot> spots = conflicts::LocateWeaponSections(lines);
    ASSERT_EQ(spots.size(), 2u);
    ASSERT_TRUE(spots[0].idLine);
    EXPECT_EQ(*spots[0].idLine, lineOf(lines, "ID=12;"));
    const conflicts::LinePiece& id = spots[0].idStatement;
    EXPECT_EQ(lines[*spots[0].idLine].substr(id.valueBegin, id.valueEnd - id.valueBegin), "12");
    EXPECT_EQ(parsedWeapons(raw), (std::vector<std::pair<std::string, int>>{{"LASER", 12}, {"LASER2", 12}}));

    const fixing::Rewritten r = fixing::RewriteWeaponFile(raw, "laser", "9", Note);
    EXPECT_EQ(r.bytes, lineAppended(firstReplaced(raw, "ID=12;", "ID=9;"), "ID=9;", Note));
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(parsedWeapons(r.bytes), (std::vector<std::pair<std::string, int>>{{"LASER", 9}, {"LASER2", 12}}));

    // The orphan detector's removal takes the whole weapon, and only it.
    const tools::FileEdit removed = tools::RemoveWeaponSection(raw, "laser");
    EXPECT_TRUE(removed.found);
    EXPECT_EQ(removed.bytes, raw.substr(raw.find("[LASER2]")));
}

} // namespace

TEST(StatementForms, EveryReaderAndWriterTakesTheStatementBesideItsBraces)
{
    for (const FileKind& kind : Kinds) {
        for (const Form& form : Forms) {
            if (!(form.kinds & kind.kind))
                continue;
            for (const char* end : LineEnds) {
                const std::string raw = fileOf(form, kind, end);
                SCOPED_TRACE(std::string(kind.name) + ", " + form.name + ", line end " +
                             (std::string(end) == "\r\n" ? "CR LF"
                              : std::string(end) == "\n" ? "LF"
                                                         : "CR") +
                             ":\n" + raw);
                switch (kind.kind) {
                case Menu: checkMenuForm(raw); break;
                case Unit: checkUnitForm(raw); break;
                case Weapon: checkWeaponForm(raw); break;
                }
            }
        }
    }
}

TEST(StatementForms, AKeyAMoveAddsGoesInsideTheBlock)
{
    BuildMenuRecord record;
    record.UnitMenu = QStringLiteral("armlab");
    record.UnitName = QStringLiteral("armone");
    record.Menu = QStringLiteral("2");
    record.MenuEntry = 1;
    const struct {
        const char* what;
        std::string raw;
        std::string moved;
    } cases[] = {
        {"the last statement before the closing brace",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; }\r\n",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE; BUTTON=5; }\r\n"},
        {"the block on one line below the header", "[MENUENTRY1]\n{ UNITMENU=ARMLAB; MENU=2; UNITNAME=ARMONE; }\n",
         "[MENUENTRY1]\n{ UNITMENU=ARMLAB; MENU=7; UNITNAME=ARMONE; BUTTON=5; }\n"},
        {"the closing brace on a line of its own", "[MENUENTRY1]\r{ UNITMENU=ARMLAB; MENU=2;\r\tUNITNAME=ARMONE;\r}\r",
         "[MENUENTRY1]\r{ UNITMENU=ARMLAB; MENU=7;\r\tUNITNAME=ARMONE;\r\tBUTTON=5;\r}\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const fixing::Rewritten archive = fixing::RewriteMenuPosition(c.raw, 0, record, 7, 5, "\t", &error);
        EXPECT_EQ(archive.bytes, c.moved) << error;
        EXPECT_EQ(archive.changes, 2);
        EXPECT_EQ(parsedMenu(taggedMenu(archive.bytes)), std::vector<std::string>{"1: armone for armlab on 7/5"});
    }
}

// ---- met by a user ------------------------------------------------------------------------------

namespace {

class StatementFormsFixTest : public chain_tests::ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        ConflictResolved::unload();
        FillOfficialArchives();
        settings.values["Precache"] = "No";
        Preferences::instance()->newidyes()->setChecked(false);
        Preferences::instance()->makebackups()->setChecked(true);
        Preferences::instance()->WriteInfo()->setChecked(false);
    }
    void TearDown() override
    {
        SelectNewMenu::unload();
        ConflictResolved::unload();
        ProgressOMeter::unload();
        AutoFixing = 0;
        ChainTestBase::TearDown();
    }

};

} // namespace

TEST_F(StatementFormsFixTest, AButtonBeforeItsClosingBraceIsListedAndMovedInPlace)
{
    // BRAVO's entry closes its block on the line of its BUTTON: it shares menu 2, button 1
    // with ALPHA's.
    const std::string bravo =
        "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=BRAVO;\r\n\tBUTTON=1; }\r\n";
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 1))})
        .archive("alpha.ufo", {ArchiveEntry::file("units\\alpha.fbi", menuUnitFile("ALPHA", 500)),
                               ArchiveEntry::file("download\\alpha.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "ALPHA"))})
        .archive("bravo.ufo", {ArchiveEntry::file("units\\bravo.fbi", menuUnitFile("BRAVO", 501)),
                               ArchiveEntry::file("download\\bravo.tdf", bravo)});
    check();
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{QStringLiteral("No conflicts found.")});

    // Automatic mode moves the first side, BRAVO, to the first free button.
    AutoFixing = 1;
    selectListLine("List3", 0);

    EXPECT_EQ(archiveEntry(game("bravo.ufo"), "download\\bravo.tdf"),
              "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=BRAVO;\r\n\tBUTTON=0; }\r\n");
    EXPECT_EQ(archiveEntry(game("alpha.ufo"), "download\\alpha.tdf"), menuEntryBlock(1, "VRNLAB", 2, 1, "ALPHA"));
    EXPECT_EQ(listLines("List3"), QStringList{QStringLiteral("No conflicts found.")});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

struct UnitCase {
    const char* what;
    const char* unit;
    const char* fixed;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.what; }

class UnitNumberAddedTest : public StatementFormsFixTest, public testing::WithParamInterface<UnitCase> {};

TEST_P(UnitNumberAddedTest, InsideTheUnitInfoBlockWhereverItCloses)
{
    // TWO, also without a number, lies in an archive of the game's own, which is not edited:
    // the fix goes to ONE.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("one.ufo", {ArchiveEntry::file("units\\one.fbi", GetParam().unit)})
        .archive("totala2.hpi", {ArchiveEntry::file("units\\two.fbi", "[UNITINFO]\r\n{\r\n\tUnitName=TWO;\r\n}\r\n")});
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{QStringLiteral("No conflicts found.")});

    AutoFixing = 1;
    selectListLine("List1", 0);

    EXPECT_EQ(archiveEntry(game("one.ufo"), "units\\one.fbi"), GetParam().fixed);
    EXPECT_EQ(listLines("List1"), QStringList{QStringLiteral("No conflicts found.")});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Forms, UnitNumberAddedTest,
                         testing::Values(UnitCase{"HeaderLine", "[UNITINFO] { UnitName=ONE; Side=ARM; }\r\n",
                                                  "[UNITINFO] {\r\n\tUnitNumber=1;\r\n UnitName=ONE; Side=ARM; }\r\n"},
                                         UnitCase{
                                             "LineBelowTheHeader", "[UNITINFO]\r\n{ UnitName=ONE; Side=ARM; }\r\n",
                                             "[UNITINFO]\r\n{\r\n\tUnitNumber=1;\r\n UnitName=ONE; Side=ARM; }\r\n"},
                                         UnitCase{"NoLastLineEnd", "[UNITINFO]\n{UnitName=ONE;Side=ARM;}",
                                                  "[UNITINFO]\n{\n\tUnitNumber=1;\nUnitName=ONE;Side=ARM;}"}),
                         [](const testing::TestParamInfo<UnitCase>& info) { return std::string(info.param.what); });
