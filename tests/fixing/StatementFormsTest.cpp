// Free-form files: one table of the forms a unit, weapon or build-menu file may take (a block
// on one line, a statement before a closing brace or after an opening one, a section that
// opens on the line where the one before it closes, two whole sections on one line, nested
// blocks, comments, every kind of line end), and one of the ways a statement or a header may
// be spelled (blanks and TABs around the "=", the key and the value, a key's text inside
// another key's value, blanks inside a header's brackets), run through everything that reads
// or writes such a file: the extraction's tagging, the build-menu entry locator, the parsers
// of the check, the rewrite of a unit number or weapon ID, the move and the removal of a
// build-menu entry and the removal of a weapon. And the same forms met by a user: a check, a
// fix, a move and the orphan detector on a game folder.
#include "support/FixChainTestBase.h"
#include "support/FixingTestBase.h"

#include "GameFolderBuilder.h"
#include "buildmenus/MenuEntryBlocks.h"
#include "conflicts/BuildMenuLocator.h"
#include "conflicts/BuildMenuParser.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "fixing/Rewrites.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "platform/DefinitionTokens.h"
#include "platform/LineReader.h"
#include "tools/OrphanEdits.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

// ---- the table ----------------------------------------------------------------------------------

enum Kind { Menu = 1, Unit = 2, Weapon = 4 };

// A file form. In its text "H" stands for the section header, "S" for the statement the check
// reads and a fix rewrites, "O" for other statements of the same section, "N" for a nested
// block, "T" for the header of the section after it and "U" for that one's statements, and
// "|" for a line end. A form without "T" is followed by the next section on lines of its own.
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
    // Sections that share a line.
    {"the next section opening where this one closes", "H|{|\tS|\tO } T {|\tU|}|", Menu | Unit | Weapon},
    {"the next section opening after the statement", "H|{|\tO|\tS } T {|\tU|}|", Menu | Unit | Weapon},
    {"two whole sections on one line", "H { S O } T { U }|", Menu | Unit | Weapon},
    {"everything on one line without a line end", "H{S O}T{U}", Menu | Unit | Weapon},
    {"a commented-out header between two sections on one line", "H { S O } /* [X] */ T { U }|", Menu | Unit | Weapon},
    // Build-menu files know no nested blocks: a header there opens the next entry.
    {"a nested block before the statement", "H|{|\tN|\tS|\tO|}|", Unit | Weapon},
    {"a nested block on the statement's line", "H|{ N S|\tO|}|", Unit | Weapon},
    {"a nested block after the statement", "H|{|\tS N|\tO|}|", Unit | Weapon},
    {"the next section opening after a nested block", "H|{ S|\tO|\tN } T {|\tU|}|", Unit | Weapon},
};

struct FileKind {
    Kind kind;
    const char* name;
    std::string header, statement, others, nested;
    std::string nextHeader, next; // the section after it, which the fixes must not touch
    std::string tail;             // where a form without "T" puts that section
};

const FileKind Kinds[] = {
    {Menu, "build-menu file", "[MENUENTRY1]", "BUTTON=1;", "UNITMENU=ARMLAB; MENU=2; UNITNAME=ARMONE;", "",
     "[MENUENTRY2]", "UNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMTWO;", "T|{|\tU|}|"},
    {Unit, "unit file", "[UNITINFO]", "UnitNumber=5;", "UnitName=ONE; Side=ARM;", "[EXTRA] { Footprint=2; }", "[MORE]",
     "Footprint=3;", ""},
    {Weapon, "weapon file", "[LASER]", "ID=12;", "name=Laser; range=300;", "[DAMAGE] { default=10; id=3; }", "[LASER2]",
     "ID=12;", "T|{|\tU|}|"},
};

const char* const LineEnds[] = {"\r\n", "\n", "\r"};

// The form as a file of the kind, with the given line end.
std::string fileOf(const Form& form, const FileKind& kind, const std::string& end)
{
    std::string text = form.text;
    if (text.find('T') == std::string::npos) {
        // A form without its last line end is that of the whole file, the section after included.
        const bool lastEnd = text.ends_with('|');
        if (!lastEnd)
            text += '|';
        text += kind.tail;
        if (!lastEnd && text.ends_with('|'))
            text.pop_back();
    }
    std::string out;
    for (char c : text) {
        switch (c) {
        case 'H': out += kind.header; break;
        case 'S': out += kind.statement; break;
        case 'O': out += kind.others; break;
        case 'N': out += kind.nested; break;
        case 'T': out += kind.nextHeader; break;
        case 'U': out += kind.next; break;
        case '|': out += end; break;
        default: out += c;
        }
    }
    return out;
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

// Every token of the bytes.
std::vector<platform::Token> tokensOf(std::string_view bytes)
{
    std::vector<platform::Token> tokens;
    platform::TokenReader reader(bytes);
    platform::Token t;
    while (reader.next(t))
        tokens.push_back(t);
    return tokens;
}

// The offsets of the statements of the file whose key is lowKey.
std::vector<std::size_t> statementsOf(const std::string& bytes, std::string_view lowKey)
{
    std::vector<std::size_t> found;
    for (const platform::Token& t : tokensOf(bytes))
        if (platform::hasKey(bytes, t, lowKey))
            found.push_back(t.begin);
    return found;
}

// The weapons of a file where the check reads them.
std::vector<conflicts::WeaponSectionSpot> spotsOf(std::string_view bytes)
{
    std::vector<conflicts::WeaponSectionSpot> spots;
    conflicts::WeaponSections sections(bytes);
    conflicts::WeaponSectionSpot spot;
    while (sections.next(spot))
        spots.push_back(spot);
    return spots;
}

// The work copy holds each header, brace and statement on a line of its own, whatever the
// shape of the archive's file.
void expectCanonical(const std::string& copy)
{
    for (const platform::Token& t : tokensOf(copy)) {
        if (t.is(platform::Token::Kind::Comment))
            continue;
        EXPECT_TRUE(platform::lineHoldsOnly(copy, t.lineBegin, t.begin, t.end))
            << platform::tokenText(copy, t) << " shares its line in\n"
            << copy;
    }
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
         conflicts::ParseBuildMenuFile(workCopy, [](const std::string& name) { return name == "armlab"; }).entries)
        entries.push_back(std::to_string(e.MenuEntry) + ": " + e.UnitName + " for " + e.UnitMenu + " on " + e.Menu +
                          "/" + std::to_string(e.Button) + (e.rejected ? " (rejected)" : ""));
    return entries;
}

float parsedUnitNumber(const std::string& raw)
{
    const std::string tagged = TaggedUnitBytes(raw, "units.ufo");
    // The work copy reads as the archive's file does.
    EXPECT_EQ(conflicts::ParseUnitFile(tagged),
              conflicts::ParseUnitFile(raw + "\r\n" + TaggedUnitBytes("", "units.ufo")));
    return conflicts::ParseUnitFile(tagged).UnitNumber;
}

std::vector<std::pair<std::string, int>> parsedWeapons(const std::string& raw)
{
    const std::optional<std::string> tagged = TaggedWeaponBytes(raw, "weapons.ufo");
    EXPECT_TRUE(tagged);
    std::vector<std::pair<std::string, int>> found;
    for (const conflicts::WeaponSection& s : conflicts::ParseWeaponFile(tagged.value_or("")).sections)
        found.emplace_back(s.Section, s.ID);
    return found;
}

const std::string Note = " // Original ID was 5";

void checkMenuForm(const std::string& raw)
{
    // The tagger puts each header and statement on a line of its own, and the check reads
    // both entries from it.
    const std::string copy = taggedMenu(raw);
    expectCanonical(copy);
    EXPECT_NE(copy.find("\r\nBUTTON=1;\r\n"), std::string::npos) << copy;
    EXPECT_EQ(parsedMenu(copy),
              (std::vector<std::string>{"1: armone for armlab on 2/1", "2: armtwo for armlab on 2/1"}))
        << copy;

    // The locator finds the entry's button where it stands, in the archive's file and in the
    // work copy.
    BuildMenuRecord record;
    record.UnitMenu = QStringLiteral("armlab");
    record.UnitName = QStringLiteral("armone");
    record.Menu = QStringLiteral("2");
    record.Button = 1;
    record.MenuEntry = 1;
    for (const auto& [text, first] :
         {std::pair{std::string_view(raw), std::size_t(0)}, std::pair{std::string_view(copy), std::size_t(1)}}) {
        std::string reason;
        const std::optional<conflicts::BuildMenuBlock> block = conflicts::LocateMenuEntry(text, first, record, &reason);
        ASSERT_TRUE(block) << reason;
        std::vector<std::pair<std::size_t, std::string>> buttons;
        for (const conflicts::BuildMenuStatement& s : block->statements)
            if (s.key == conflicts::BuildMenuKey::Button)
                buttons.emplace_back(s.token.begin, std::string(conflicts::checkValue(text, s.token)));
        EXPECT_EQ(buttons, (std::vector{std::pair{text.find("BUTTON=1;"), std::string("1")}}));
    }

    // The move changes the two values in place, in both files, and nothing of the other entry.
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

    // The second entry is found, moved and removed without a byte of the first changing.
    BuildMenuRecord second = record;
    second.UnitName = QStringLiteral("armtwo");
    second.MenuEntry = 2;
    const std::size_t at = raw.find("[MENUENTRY2]");
    const std::string head = raw.substr(0, at);
    const fixing::Rewritten movedSecond = fixing::RewriteMenuPosition(raw, 0, second, 7, 5, "\t", &error);
    EXPECT_EQ(movedSecond.changes, 2) << error;
    EXPECT_TRUE(movedSecond.bytes.starts_with(head)) << movedSecond.bytes;
    EXPECT_EQ(parsedMenu(taggedMenu(movedSecond.bytes)),
              (std::vector<std::string>{"1: armone for armlab on 2/1", "2: armtwo for armlab on 7/5"}));
    const buildmenus::EntryRemoval removedSecond = buildmenus::WithMenuEntryRemoved(raw, 0, second, &error);
    EXPECT_TRUE(removedSecond.found) << error;
    EXPECT_EQ(parsedMenu(taggedMenu(removedSecond.bytes)), std::vector<std::string>{"1: armone for armlab on 2/1"});
    EXPECT_EQ(removedSecond.bytes.substr(0, removedSecond.bytes.find_last_not_of("\r\n") + 1),
              head.substr(0, head.find_last_not_of(" \t\r\n") + 1));
}

void checkUnitForm(const std::string& raw)
{
    // The tagger puts each statement on a line of its own; the rewrite finds the one
    // statement, and the check reads its number.
    expectCanonical(TaggedUnitBytes(raw, "units.ufo"));
    EXPECT_EQ(statementsOf(raw, "unitnumber"), std::vector{raw.find("UnitNumber=5;")});
    EXPECT_EQ(parsedUnitNumber(raw), 5.0f);
    const conflicts::UnitValues values = conflicts::ParseUnitFile(TaggedUnitBytes(raw, "units.ufo"));
    EXPECT_EQ(values.UnitName, "ONE");
    EXPECT_EQ(values.Side, "ARM");

    const fixing::Rewritten r = fixing::RewriteUnitFile(raw, "9", Note);
    EXPECT_EQ(r.bytes, lineAppended(firstReplaced(raw, "UnitNumber=5;", "UnitNumber=9;"), "UnitNumber=9;", Note));
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(parsedUnitNumber(r.bytes), 9.0f);
}

void checkWeaponForm(const std::string& raw)
{
    const std::optional<std::string> tagged = TaggedWeaponBytes(raw, "weapons.ufo");
    ASSERT_TRUE(tagged);
    expectCanonical(*tagged);
    const std::vector<conflicts::WeaponSectionSpot> spots = spotsOf(raw);
    ASSERT_EQ(spots.size(), 2u);
    ASSERT_TRUE(spots[0].id);
    EXPECT_EQ(spots[0].id->begin, raw.find("ID=12;"));
    EXPECT_EQ(platform::trimmedValue(raw, *spots[0].id), "12");
    ASSERT_TRUE(spots[1].id);
    EXPECT_EQ(spots[1].id->begin, raw.find("ID=12;", raw.find("[LASER2]")));
    EXPECT_EQ(parsedWeapons(raw), (std::vector<std::pair<std::string, int>>{{"LASER", 12}, {"LASER2", 12}}));

    const fixing::Rewritten r = fixing::RewriteWeaponFile(raw, "laser", "9", Note);
    EXPECT_EQ(r.bytes, lineAppended(firstReplaced(raw, "ID=12;", "ID=9;"), "ID=9;", Note));
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(parsedWeapons(r.bytes), (std::vector<std::pair<std::string, int>>{{"LASER", 9}, {"LASER2", 12}}));
    // The second weapon's ID, and nothing before its header.
    const std::size_t second = raw.find("[LASER2]");
    const fixing::Rewritten r2 = fixing::RewriteWeaponFile(raw, "laser2", "9", "");
    EXPECT_EQ(r2.bytes, raw.substr(0, second) + firstReplaced(raw.substr(second), "ID=12;", "ID=9;"));
    EXPECT_EQ(parsedWeapons(r2.bytes), (std::vector<std::pair<std::string, int>>{{"LASER", 12}, {"LASER2", 9}}));

    // The orphan detector's removal takes the whole weapon, and only it.
    const tools::FileEdit removed = tools::RemoveWeaponSection(raw, "laser");
    EXPECT_TRUE(removed.found);
    EXPECT_EQ(removed.bytes, raw.substr(second));
    const tools::FileEdit removedSecond = tools::RemoveWeaponSection(raw, "laser2");
    EXPECT_TRUE(removedSecond.found);
    EXPECT_EQ(parsedWeapons(removedSecond.bytes), (std::vector<std::pair<std::string, int>>{{"LASER", 12}}));
    EXPECT_TRUE(raw.starts_with(removedSecond.bytes.substr(0, removedSecond.bytes.find_last_not_of(" \r\n") + 1)))
        << removedSecond.bytes;
}

} // namespace

TEST(StatementForms, EveryReaderAndWriterTakesTheStatementWhereverItStands)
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

// ---- how statements and headers are spelled --------------------------------------------------

namespace {

// In statement "K" stands for the key and "V" for the value, in header "N" for the name.
struct Spelling {
    const char* what;
    const char* statement;
    const char* header;
};

const Spelling Spellings[] = {
    {"as the program writes it", "K=V;", "[N]"},
    {"blanks around \"=\"", "K = V;", "[ N ]"},
    {"a blank before \"=\"", "K =V;", "[N ]"},
    {"a blank after \"=\"", "K= V;", "[ N]"},
    {"TABs around key and value", "\tK\t=\tV\t;", "[\tN\t]"},
    {"blanks and a TAB before \";\"", "K=V \t;", "[N]"},
};

using Statements = std::vector<std::pair<std::string, std::string>>;

std::string spelled(std::string_view pattern, std::string_view name, std::string_view value = {})
{
    std::string out;
    for (char c : pattern) {
        if (c == 'K' || c == 'N')
            out += name;
        else if (c == 'V')
            out += value;
        else
            out += c;
    }
    return out;
}

// A section spelled so: each statement on a line of its own, or the whole block on the
// header's line.
std::string sectionOf(const Spelling& spelling, bool oneLine, const std::string& end, std::string_view name,
                      const Statements& statements)
{
    std::string out = spelled(spelling.header, name);
    out += oneLine ? " {" : end + "{" + end;
    for (const auto& [key, value] : statements)
        out += (oneLine ? " " : "\t") + spelled(spelling.statement, key, value) + (oneLine ? "" : end);
    return out + (oneLine ? " }" : "}") + end;
}

// A key's text inside another key's value comes first: only whole keys count.
const Statements UnitStatements{{"Description", "see unitname=x"},
                                {"UnitName", "ONE"},
                                {"Side", "ARM"},
                                {"Description", "Type name=x"},
                                {"GermanName", "Eins"},
                                {"Name", "One"},
                                {"UnitNumber", "5"},
                                {"Weapon1", "ARM_LASER"}};
const Statements LaserStatements{{"description", "see name=x and id=3"}, {"ID", "12"}, {"name", "Laser"}};
const Statements GunStatements{{"ID", "13"}, {"name", "Gun"}};
const Statements EntryOne{{"UNITMENU", "ARMLAB"}, {"MENU", "2"}, {"BUTTON", "1"}, {"UNITNAME", "ARMONE"}};
const Statements EntryTwo{{"UNITMENU", "ARMLAB"}, {"MENU", "3"}, {"BUTTON", "4"}, {"UNITNAME", "ARMTWO"}};

conflicts::UnitValues plainUnit(float number)
{
    conflicts::UnitValues v;
    v.SourceUFO = "units.ufo";
    v.UnitName = "ONE";
    v.Side = "ARM";
    v.Name = "One";
    v.Description = "Type name=x";
    v.Weapon1 = "ARM_LASER";
    v.UnitNumber = number;
    return v;
}

conflicts::UnitValues parsedUnit(const std::string& raw)
{
    const conflicts::UnitValues copy = conflicts::ParseUnitFile(TaggedUnitBytes(raw, "units.ufo"));
    // The archive's own file reads as its work copy does.
    conflicts::UnitValues own = conflicts::ParseUnitFile(raw + "\r\n" + TaggedUnitBytes("", "units.ufo"));
    EXPECT_EQ(own, copy);
    return copy;
}

std::vector<conflicts::WeaponSection> parsedSections(const std::string& raw)
{
    const std::optional<std::string> tagged = TaggedWeaponBytes(raw, "weapons.ufo");
    EXPECT_TRUE(tagged);
    return conflicts::ParseWeaponFile(tagged.value_or("")).sections;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

void checkSpelledUnit(const std::string& raw)
{
    EXPECT_EQ(parsedUnit(raw), plainUnit(5));
    // The number is rewritten where it stands, and no second one is added.
    const fixing::Rewritten r = fixing::RewriteUnitFile(raw, "9", Note);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(statementsOf(r.bytes, "unitnumber").size(), 1u) << r.bytes;
    EXPECT_EQ(parsedUnit(r.bytes), plainUnit(9)) << r.bytes;
}

void checkSpelledWeapons(const std::string& raw)
{
    using Sections = std::vector<conflicts::WeaponSection>;
    const Sections sections = parsedSections(raw);
    EXPECT_EQ(sections, (Sections{{"ARM_LASER", 12, "Laser"}, {"ARM_GUN", 13, "Gun"}}));
    // The unit's weapon is the weapon's section, as the orphan detector compares them.
    EXPECT_EQ(plainUnit(5).Weapon1, sections.front().Section);

    const fixing::Rewritten r = fixing::RewriteWeaponFile(raw, "arm_laser", "9", Note);
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(parsedSections(r.bytes), (Sections{{"ARM_LASER", 9, "Laser"}, {"ARM_GUN", 13, "Gun"}})) << r.bytes;
    const std::string digest =
        joined(conflicts::WeaponDigest(conflicts::ParseWeaponFile(*TaggedWeaponBytes(raw, "w"))));
    EXPECT_EQ(fixing::RewriteWeaponDigest(digest, "ARM_LASER", "9").changes, 1) << digest;

    const tools::FileEdit removed = tools::RemoveWeaponSection(raw, "arm_laser");
    EXPECT_TRUE(removed.found);
    EXPECT_EQ(parsedSections(removed.bytes), (Sections{{"ARM_GUN", 13, "Gun"}})) << removed.bytes;
    EXPECT_TRUE(tools::RemoveWeaponDigestSection(digest, "ARM_LASER").found) << digest;
}

void checkSpelledMenu(const std::string& raw)
{
    const std::string copy = taggedMenu(raw);
    EXPECT_EQ(parsedMenu(copy),
              (std::vector<std::string>{"1: armone for armlab on 2/1", "2: armtwo for armlab on 3/4"}));
    EXPECT_EQ(buildmenus::CountMenuHeaders(raw), 2);
    EXPECT_EQ(buildmenus::CountMenuHeaders(copy, 1), 2);

    BuildMenuRecord record;
    record.UnitMenu = QStringLiteral("armlab");
    record.UnitName = QStringLiteral("armone");
    record.Menu = QStringLiteral("2");
    record.Button = 1;
    record.MenuEntry = 1;
    std::string error;
    EXPECT_TRUE(conflicts::LocateMenuEntry(raw, 0, record, &error)) << error;
    EXPECT_TRUE(conflicts::LocateMenuEntry(copy, 1, record, &error)) << error;

    // The move changes the entry's MENU and BUTTON where they stand and adds none.
    const fixing::Rewritten moved = fixing::RewriteMenuPosition(raw, 0, record, 7, 5, "\t", &error);
    EXPECT_EQ(moved.changes, 2) << error;
    EXPECT_EQ(statementsOf(moved.bytes, "menu").size(), 2u) << moved.bytes;
    EXPECT_EQ(statementsOf(moved.bytes, "button").size(), 2u) << moved.bytes;
    const std::vector<std::string> after{"1: armone for armlab on 7/5", "2: armtwo for armlab on 3/4"};
    EXPECT_EQ(parsedMenu(taggedMenu(moved.bytes)), after) << moved.bytes;
    const fixing::Rewritten work = fixing::RewriteMenuPosition(copy, 1, record, 7, 5, "", &error);
    EXPECT_EQ(parsedMenu(work.bytes), after) << error;

    const std::vector<std::string> left{"1: armtwo for armlab on 3/4"};
    const buildmenus::EntryRemoval removed = buildmenus::WithMenuEntryRemoved(raw, 0, record, &error);
    EXPECT_TRUE(removed.found) << error;
    EXPECT_EQ(parsedMenu(taggedMenu(removed.bytes)), left);
    EXPECT_EQ(parsedMenu(buildmenus::WithMenuEntryRemoved(copy, 1, record, &error).bytes), left);
}

} // namespace

TEST(StatementForms, EveryKeyValueAndHeaderIsReadPlainHoweverItIsSpelled)
{
    for (const Spelling& spelling : Spellings) {
        for (const bool oneLine : {false, true}) {
            for (const char* end : LineEnds) {
                const auto section = [&](std::string_view name, const Statements& statements) {
                    return sectionOf(spelling, oneLine, end, name, statements);
                };
                const std::string unit = section("UNITINFO", UnitStatements);
                const std::string weapons = section("ARM_LASER", LaserStatements) + section("ARM_GUN", GunStatements);
                const std::string menu = section("MENUENTRY1", EntryOne) + section("MENUENTRY2", EntryTwo);
                SCOPED_TRACE(std::string(spelling.what) + (oneLine ? ", blocks on one line" : "") + ":\n" + unit +
                             weapons + menu);
                checkSpelledUnit(unit);
                checkSpelledWeapons(weapons);
                checkSpelledMenu(menu);
            }
        }
    }
}

// ---- a key a move adds --------------------------------------------------------------------------

namespace {

struct AddedKeyCase {
    const char* what;
    std::string raw;                  // with CR LF; run with each line end
    const char* unitName;             // the record's, and its builder ARMLAB (none: the entry names neither)
    int button;                       // the record's button; its menu is 2
    std::string moved;                // to menu 7, button 5
    std::vector<std::string> entries; // as the check reads them afterwards
};

std::vector<AddedKeyCase> addedKeyCases()
{
    const std::vector<std::string> first{"1: armone for armlab on 7/5"};
    const std::vector<std::string> two{"1: armone for armlab on 7/5", "2: armtwo for armlab on 2/1"};
    const std::string second = "\tUNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMTWO;\r\n}\r\n";
    return {
        {"the last statement before the closing brace",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; }\r\n", "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n }\r\n", first},
        {"the block on one line below the header", "[MENUENTRY1]\r\n{ UNITMENU=ARMLAB; MENU=2; UNITNAME=ARMONE; }\r\n",
         "armone", 0, "[MENUENTRY1]\r\n{ UNITMENU=ARMLAB; MENU=7; UNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n }\r\n", first},
        {"the closing brace on a line of its own",
         "[MENUENTRY1]\r\n{ UNITMENU=ARMLAB; MENU=2;\r\n\tUNITNAME=ARMONE;\r\n}\r\n", "armone", 0,
         "[MENUENTRY1]\r\n{ UNITMENU=ARMLAB; MENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n}\r\n", first},
        {"a comment that ends on the last statement's line",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; /* mine */ // the unit\r\n}\r\n",
         "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE; /* mine */ // the unit\r\n"
         "\tBUTTON=5;\r\n}\r\n",
         first},
        {"the next entry opening on the line of the last statement",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; } [MENUENTRY2] {\r\n" + second,
         "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n } "
         "[MENUENTRY2] {\r\n" +
             second,
         two},
        {"a comment after the last statement that runs on to later lines",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; /* button 0,\r\n\tBUTTON=4;\r\n"
         " as the game takes it */\r\n}\r\n",
         "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n /* button 0,"
         "\r\n\tBUTTON=4;\r\n as the game takes it */\r\n}\r\n",
         first},
        {"a comment, then the next entry, on the line of the last statement",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE; /* button 0 */ } [MENUENTRY2] "
         "{\r\n" +
             second,
         "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n /* button 0 */ "
         "} [MENUENTRY2] {\r\n" +
             second,
         two},
        {"an entry of one statement, a comment and the next header on its line",
         "[MENUENTRY1]\r\nMENU=2;/* c */[a]",
         nullptr,
         0,
         "[MENUENTRY1]\r\nMENU=7;\r\n\tBUTTON=5;\r\n/* c */[a]",
         {"1:  for  on 7/5", "2:  for  on 0/0"}},
        // A last statement without its ";" reads as before: a brace stops it and it is read
        // whole, or it runs to its line's end (or to a comment there) and the check takes its
        // last character for the ";".
        {"no key, the last statement stopped by the brace without \";\"",
         "[MENUENTRY1] { UNITMENU=ARMLAB; UNITNAME=ARMONE }\r\n", "armone", 0,
         "[MENUENTRY1] { UNITMENU=ARMLAB; UNITNAME=ARMONE;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n }\r\n", first},
        {"no key, the last statement without \";\" at its line's end",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tUNITNAME=ARMONE\r\n}\r\n",
         "armon",
         0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tUNITNAME=ARMONE\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n}\r\n",
         {"1: armon for armlab on 7/5"}},
        {"the last statement without \";\" before a comment that runs on",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE/* button 0,\r\n as the game "
         "takes it */\r\n}\r\n",
         "armon",
         0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE\r\n\tBUTTON=5;\r\n/* "
         "button 0,\r\n as the game takes it */\r\n}\r\n",
         {"1: armon for armlab on 7/5"}},
        {"the moved MENU last, stopped by the brace without \";\"",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tUNITNAME=ARMONE;\r\n\tMENU=2 }\r\n", "armone", 0,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tUNITNAME=ARMONE;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n }\r\n", first},
        // The entry has both keys; one is spelled with blanks around its "=".
        {"MENU spelled with blanks, on a line of its own",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU = 2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMONE;\r\n}\r\n",
         "armone", 1,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n\tUNITNAME=ARMONE;\r\n}\r\n", first},
        {"MENU spelled with blanks, on the block's line",
         "[MENUENTRY1] { UNITMENU=ARMLAB; MENU = 2; BUTTON=1; UNITNAME=ARMONE; }\r\n", "armone", 1,
         "[MENUENTRY1] { UNITMENU=ARMLAB; MENU = 7; BUTTON=5; UNITNAME=ARMONE; }\r\n", first},
    };
}

std::string withLineEnds(std::string text, const std::string& end)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") == 0) {
            out += end;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

TEST(StatementForms, AKeyAMoveAddsGoesInsideTheBlockOnALineOfItsOwn)
{
    for (const AddedKeyCase& c : addedKeyCases()) {
        for (const std::string end : LineEnds) {
            const std::string raw = withLineEnds(c.raw, end);
            SCOPED_TRACE(std::string(c.what) + ":\n" + raw);
            BuildMenuRecord record;
            if (c.unitName) {
                record.UnitMenu = QStringLiteral("armlab");
                record.UnitName = QString::fromLatin1(c.unitName);
            }
            record.Menu = QStringLiteral("2");
            record.Button = std::uint8_t(c.button);
            record.MenuEntry = 1;
            std::string error;
            const fixing::Rewritten archive = fixing::RewriteMenuPosition(raw, 0, record, 7, 5, "\t", &error);
            EXPECT_EQ(archive.bytes, withLineEnds(c.moved, end)) << error;
            EXPECT_EQ(archive.changes, 2);
            // The archive's file and the work copy read the same.
            const fixing::Rewritten work = fixing::RewriteMenuPosition(taggedMenu(raw), 1, record, 7, 5, "", &error);
            EXPECT_EQ(work.changes, 2) << error;
            EXPECT_EQ(parsedMenu(work.bytes), c.entries);
            EXPECT_EQ(parsedMenu(taggedMenu(archive.bytes)), parsedMenu(work.bytes));
        }
    }
}

// ---- met by a user ------------------------------------------------------------------------------

namespace {

class StatementFormsFixTest : public chain_tests::FixChainTestBase {
protected:
    void SetUp() override { setUpFixes(false, false); }
    // The record number of the unit the check read under name, or 0.
    static int unitNamed(const QString& name)
    {
        for (int i = 1; i <= NumberOfUnits; ++i)
            if (Units[i].UnitName == name)
                return i;
        return 0;
    }
    // pair.ufo holds weapons (LASER2 shares ID 13 with GUN) and the unit ONE (sharing number 7
    // with TWO and firing LASER2); GUN and TWO lie in an archive of the game's own. Checked:
    // one conflict of each kind, and ONE read as it is written; *one is its record.
    void checkPairBesideTheGame(const std::string& weapons, const std::string& unit, int* one)
    {
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("pair.ufo",
                     {ArchiveEntry::file("weapons\\pair.tdf", weapons), ArchiveEntry::file("units\\one.fbi", unit)})
            .archive("cavedog.ufo",
                     {ArchiveEntry::file("weapons\\gun.tdf", "[GUN]\r\n{\r\n\tID=13;\r\n\tname=Gun;\r\n}\r\n"),
                      ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 7, "GUN"))});
        check();
        ASSERT_EQ(listLines("List2").size(), 1);
        ASSERT_NE(listLines("List2"), QStringList{QStringLiteral("No conflicts found.")});
        ASSERT_EQ(listLines("List1").size(), 1);
        ASSERT_NE(listLines("List1"), QStringList{QStringLiteral("No conflicts found.")});
        *one = unitNamed(QStringLiteral("ONE"));
        ASSERT_GT(*one, 0);
        EXPECT_EQ(Units[*one].Side, QStringLiteral("ARM"));
        EXPECT_EQ(Units[*one].Name, QStringLiteral("One"));
        EXPECT_EQ(Units[*one].Weapon1, QStringLiteral("LASER2"));
    }
    // Fixes the listed weapon, then the listed unit, each on pair.ufo's side.
    void fixBothConflicts()
    {
        AutoFixing = 1;
        selectListLine("List2", 0);
        selectListLine("List1", 0);
    }
    void expectNothingLeftOrSaid()
    {
        EXPECT_EQ(listLines("List2"), QStringList{QStringLiteral("No conflicts found.")});
        EXPECT_EQ(listLines("List1"), QStringList{QStringLiteral("No conflicts found.")});
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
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

// Entries that share a line, met by a user: the entry whose place clashes with another
// add-on's is listed, and the move changes its button and no byte of the other entry.
struct SharedLineCase {
    const char* what;
    const char* file; // "%1" and "%2": the buttons of BONE's and BTWO's entries
    int clashing;     // the entry that shares ALPHA's button 1
};

void PrintTo(const SharedLineCase& c, std::ostream* os) { *os << c.what; }

class SharedLineEntriesTest : public StatementFormsFixTest, public testing::WithParamInterface<SharedLineCase> {};

TEST_P(SharedLineEntriesTest, TheClashOfEitherEntryIsListedAndMovingItLeavesTheOtherAlone)
{
    const SharedLineCase& c = GetParam();
    std::string file = c.file;
    file = firstReplaced(file, "%1", c.clashing == 1 ? "1" : "3");
    file = firstReplaced(file, "%2", c.clashing == 2 ? "1" : "3");
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("rev31.gp3", {ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 1))})
        .archive("cavedog.ufo", {ArchiveEntry::file("units\\alpha.fbi", menuUnitFile("ALPHA", 500)),
                                 ArchiveEntry::file("download\\alpha.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "ALPHA"))})
        .archive("shared.ufo", {ArchiveEntry::file("units\\bone.fbi", menuUnitFile("BONE", 501)),
                                ArchiveEntry::file("units\\btwo.fbi", menuUnitFile("BTWO", 502)),
                                ArchiveEntry::file("download\\shared.tdf", file)});
    check();
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{QStringLiteral("No conflicts found.")});
    ASSERT_TRUE(listLines("List3").front().contains(c.clashing == 1 ? QStringLiteral("bone") : QStringLiteral("btwo"),
                                                    Qt::CaseInsensitive))
        << listLines("List3").join('|').toStdString();

    // ALPHA's side lies in an archive of the game's own: automatic mode moves the shared
    // file's entry to the first free button.
    AutoFixing = 1;
    selectListLine("List3", 0);

    EXPECT_EQ(archiveEntry(game("shared.ufo"), "download\\shared.tdf"), firstReplaced(file, "BUTTON=1;", "BUTTON=0;"));
    EXPECT_EQ(listLines("List3"), QStringList{QStringLiteral("No conflicts found.")});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

const char* const NextOpensWhereOneCloses = "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=%1;\r\n"
                                            "\tUNITNAME=BONE; } [MENUENTRY2] {\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n"
                                            "\tBUTTON=%2;\r\n\tUNITNAME=BTWO;\r\n}\r\n";
const char* const TwoOnOneLine = "[MENUENTRY1] { UNITMENU=VRNLAB; MENU=2; BUTTON=%1; UNITNAME=BONE; } "
                                 "[MENUENTRY2] { UNITMENU=VRNLAB; MENU=2; BUTTON=%2; UNITNAME=BTWO; }\r\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, SharedLineEntriesTest,
    testing::Values(SharedLineCase{"NextOpensWhereOneClosesFirstClashes", NextOpensWhereOneCloses, 1},
                    SharedLineCase{"NextOpensWhereOneClosesSecondClashes", NextOpensWhereOneCloses, 2},
                    SharedLineCase{"TwoOnOneLineFirstClashes", TwoOnOneLine, 1},
                    SharedLineCase{"TwoOnOneLineSecondClashes", TwoOnOneLine, 2}),
    [](const testing::TestParamInfo<SharedLineCase>& info) { return std::string(info.param.what); });

TEST_F(StatementFormsFixTest, WeaponsAndUnitsOfOneLineAreListedAndFixedInPlace)
{
    // LASER2 opens on the line where LASER closes; the unit ONE is written on one line with a
    // section after it.
    const std::string weapons = "[LASER] { ID=12; name=Laser; } [LASER2] { ID=13; name=Laser Two; }\r\n";
    const std::string unit =
        "[UNITINFO] { UnitName=ONE; Side=ARM; Name=One; UnitNumber=7; Weapon1=LASER2; } [EXTRA] { Footprint=2; }";
    int one = 0;
    ASSERT_NO_FATAL_FAILURE(checkPairBesideTheGame(weapons, unit, &one));

    fixBothConflicts();

    EXPECT_EQ(archiveEntry(game("pair.ufo"), "weapons\\pair.tdf"),
              "[LASER] { ID=12; name=Laser; } [LASER2] { ID=1; name=Laser Two; }\r\n");
    EXPECT_EQ(archiveEntry(game("pair.ufo"), "units\\one.fbi"), firstReplaced(unit, "UnitNumber=7;", "UnitNumber=1;"));
    expectNothingLeftOrSaid();
}

TEST_F(StatementFormsFixTest, StatementsSpelledWithBlanksAreListedAndFixedWhereTheyStand)
{
    // pair.ufo writes its keys and headers with blanks and TABs, and puts a key's text inside
    // another key's value before the key itself.
    const std::string weapons = "[ LASER ] { ID = 12; name = Laser; }\r\n"
                                "[\tLASER2\t]\r\n{\r\n\tID\t=\t13\t;\r\n\tdescription=see name=x;\r\n"
                                "\tname= Laser Two ;\r\n}\r\n";
    const std::string unit =
        "[UNITINFO]\r\n{\r\n\tDescription=see unitname=x;\r\n\tUnitName = ONE;\r\n\tSide =ARM;\r\n"
        "\tDescription=Type name=x;\r\n\tName = One;\r\n\tUnitNumber = 7;\r\n\tWeapon1= LASER2;\r\n}\r\n";
    int one = 0;
    ASSERT_NO_FATAL_FAILURE(checkPairBesideTheGame(weapons, unit, &one));
    EXPECT_EQ(Units[one].Description, QStringLiteral("Type name=x"));
    QStringList sections;
    for (int i = 1; i <= NumberOfWeapons; ++i)
        sections << Weapons[i].Section + QLatin1Char('=') + Weapons[i].Name;
    EXPECT_TRUE(sections.contains(QStringLiteral("LASER=Laser"))) << sections.join('|').toStdString();
    EXPECT_TRUE(sections.contains(QStringLiteral("LASER2=Laser Two"))) << sections.join('|').toStdString();

    fixBothConflicts();

    EXPECT_EQ(archiveEntry(game("pair.ufo"), "weapons\\pair.tdf"), firstReplaced(weapons, "\tID\t=\t13\t;", "\tID=1;"));
    EXPECT_EQ(archiveEntry(game("pair.ufo"), "units\\one.fbi"),
              firstReplaced(unit, "\tUnitNumber = 7;", "\tUnitNumber=1;"));
    expectNothingLeftOrSaid();
}

// A move on a game folder, through the archive transaction: where the entry lacks a key, or
// spells one with blanks, the archive's file and the work copy read the same afterwards.
struct MoveCase {
    const char* what;
    const char* file;  // with CR LF
    const char* moved; // entry 1 on menu 3, button 5; nothing where the move is refused
    const char* end;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class MovedEntryTest : public StatementFormsFixTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(MovedEntryTest, TheArchivesFileAndTheWorkCopyReadTheSame)
{
    const MoveCase& c = GetParam();
    const std::string file = withLineEnds(c.file, c.end);
    std::vector<ArchiveEntry> builder{ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900)),
                                      ArchiveEntry::file("units\\vrnu1.fbi", menuUnitFile("VRNU1", 901)),
                                      ArchiveEntry::file("units\\vrnu2.fbi", menuUnitFile("VRNU2", 902))};
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", builder)
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", file)});
    check();
    int entry = 0;
    for (int i = 1; i <= NumberOfBM; ++i)
        if (BuildMenus[i].SourceUFO == QStringLiteral("menus.ufo") && BuildMenus[i].MenuEntry == 1)
            entry = i;
    ASSERT_GT(entry, 0);
    ASSERT_EQ(BuildMenus[entry].UnitName, QStringLiteral("vrnu1"));
    EXPECT_EQ(BuildMenus[entry].Menu, QStringLiteral("2"));

    if (!c.moved) {
        // A file the game refuses, before the move and after it: nothing changes.
        const std::string archiveBefore = fixtures::readFile(game("menus.ufo"));
        EXPECT_FALSE(fixing::SetMenuPosition(entry, 3, 5).done);
        EXPECT_EQ(fixtures::readFile(game("menus.ufo")), archiveBefore);
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(dialogs.last().request.text.contains("the game would refuse the file"))
            << dialogs.last().request.text.toStdString();
        return;
    }
    ASSERT_TRUE(fixing::SetMenuPosition(entry, 3, 5).done) << dialogs.texts().join('|').toStdString();

    const std::optional<std::string> archive = archiveEntry(game("menus.ufo"), "download\\vrnmenus.tdf");
    EXPECT_EQ(archive, withLineEnds(c.moved, c.end));
    const std::string work = fixtures::readFile(workFolder() / "DOWNLOAD" / "vrnmenus.tdf");
    const auto read = [](const std::string& copy) {
        std::vector<std::string> entries;
        for (const conflicts::BuildMenuEntry& e :
             conflicts::ParseBuildMenuFile(copy, [](const std::string&) { return true; }).entries)
            entries.push_back(e.UnitName + " " + e.Menu + "/" + std::to_string(e.Button));
        return entries;
    };
    EXPECT_EQ(read(work), read(taggedMenu(archive.value_or(""))));
    ASSERT_FALSE(read(work).empty());
    EXPECT_EQ(read(work).front(), "vrnu1 3/5");
}

const char* const RunOnComment =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=VRNU1; /* button 0,\r\n"
    "\tBUTTON=4;\r\n as the game takes it */\r\n}\r\n";
const char* const RunOnCommentMoved =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tUNITNAME=VRNU1;\r\n"
    "\tBUTTON=5;\r\n /* button 0,\r\n\tBUTTON=4;\r\n as the game takes it */\r\n}\r\n";
const char* const NextAfterComment =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=VRNU1; /* button 0 */ "
    "} [MENUENTRY2] {\r\n\tUNITMENU=VRNLAB; MENU=2; BUTTON=1; UNITNAME=VRNU2;\r\n}\r\n";
const char* const NextAfterCommentMoved =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tUNITNAME=VRNU1;\r\n\tBUTTON=5;\r\n /* button 0 */ "
    "} [MENUENTRY2] {\r\n\tUNITMENU=VRNLAB; MENU=2; BUTTON=1; UNITNAME=VRNU2;\r\n}\r\n";
const char* const HeaderAfterComment = "[MENUENTRY1]\r\nUNITMENU=VRNLAB; UNITNAME=VRNU1; MENU=2;/* c */[MENUENTRY2] "
                                       "UNITMENU=VRNLAB; UNITNAME=VRNU2; MENU=2; BUTTON=1;";
const char* const SpacedMenu =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU = 2;\r\n\tBUTTON=0;\r\n\tUNITNAME=VRNU1;\r\n}\r\n";
const char* const SpacedMenuMoved =
    "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tBUTTON=5;\r\n\tUNITNAME=VRNU1;\r\n}\r\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, MovedEntryTest,
    testing::Values(MoveCase{"RunOnCommentCRLF", RunOnComment, RunOnCommentMoved, "\r\n"},
                    MoveCase{"RunOnCommentLF", RunOnComment, RunOnCommentMoved, "\n"},
                    MoveCase{"RunOnCommentCR", RunOnComment, RunOnCommentMoved, "\r"},
                    MoveCase{"NextEntryAfterACommentCRLF", NextAfterComment, NextAfterCommentMoved, "\r\n"},
                    MoveCase{"NextEntryAfterACommentLF", NextAfterComment, NextAfterCommentMoved, "\n"},
                    MoveCase{"NextEntryAfterACommentCR", NextAfterComment, NextAfterCommentMoved, "\r"},
                    MoveCase{"NextHeaderAfterACommentCRLF", HeaderAfterComment, nullptr, "\r\n"},
                    MoveCase{"NextHeaderAfterACommentLF", HeaderAfterComment, nullptr, "\n"},
                    MoveCase{"NextHeaderAfterACommentCR", HeaderAfterComment, nullptr, "\r"},
                    MoveCase{"MenuWithBlanksCRLF", SpacedMenu, SpacedMenuMoved, "\r\n"},
                    MoveCase{"MenuWithBlanksLF", SpacedMenu, SpacedMenuMoved, "\n"},
                    MoveCase{"MenuWithBlanksCR", SpacedMenu, SpacedMenuMoved, "\r"}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.what); });
