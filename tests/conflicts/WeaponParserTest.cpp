/*
 * Tests the weapon-file parser. Each "[NAME]" header starts a WeaponSection that holds the header
 * name, the ID from its own statements and the first name line found; nested "[DAMAGE]" blocks
 * stay inside that section. parse wraps bodies with taggedWeapon under "stinger.ufo", and
 * kTwoWeapons is shared by the section, line-feed and digest tests. Digest tests check that
 * WeaponDigest and ReadWeaponDigest give back equal values.
 */
#include "support/ConflictTestUtil.h"

#include "conflicts/WeaponParser.h"

#include <gtest/gtest.h>

using conflict_tests::lines;
using conflict_tests::taggedWeapon;
using conflicts::ParseNotes;
using conflicts::WeaponFileValues;
using conflicts::WeaponSection;

namespace {

// Adds the program's tag so SourceUFO is expected to read "stinger.ufo"; the notes are ignored
// unless a caller passes a collector.
WeaponFileValues parse(const std::string& body, ParseNotes* notes = nullptr)
{
    return conflicts::ParseWeaponFile(taggedWeapon(body, "stinger.ufo"), notes);
}

// ARM_LASER gets ID 12 from its own id line. CORE_ROCKET has only ids inside its DAMAGE block, so
// its ID stays 0.
const char* const kTwoWeapons = "[ARM_LASER]\r\n"
                                "\t{\r\n"
                                "\tname=Light Laser;\r\n"
                                "\tid=12;\r\n"
                                "\t[DAMAGE]\r\n"
                                "\t\t{\r\n"
                                "\t\tdefault=10;\r\n"
                                "\t\t}\r\n"
                                "\t}\r\n"
                                "[CORE_ROCKET]\r\n"
                                "\t{\r\n"
                                "\tname=Rocket;\r\n"
                                "\t[DAMAGE]\r\n"
                                "\t\t{\r\n"
                                "\t\tweaponid=40;\r\n" // a damage key ending in "id" is no ID
                                "\t\tid=41;\r\n"       // nor is a key of the nested block

                                "\t\t}\r\n"
                                "\t}\r\n";

} // namespace

// Expected order follows the file, so sections stay in the order their headers appear.
TEST(WeaponParser, SectionsTakeTheirOwnIdStatementAndFirstNameLine)
{
    const WeaponFileValues file = parse(kTwoWeapons);
    EXPECT_EQ(file.SourceUFO, "stinger.ufo");
    EXPECT_EQ(file.sections,
              (std::vector<WeaponSection>{{"ARM_LASER", 12, "Light Laser"}, {"CORE_ROCKET", 0, "Rocket"}}));
}

// All six header spellings must count as DAMAGE, so the nested block does not open a new section.
// The name line inside it still becomes the section's Name, and id=3 from the outer block stays
// the ID.
TEST(WeaponParser, DamageHeadersInEveryForm)
{
    const char* const headers[] = {"[DAMAGE]",    "[damage]",         "[ DAMAGE ]",
                                   "[DAMAGE]   ", "[DAMAGE] // hits", "[\tDamage\t]"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        const WeaponFileValues file =
            parse(std::string("[GUN]\r\n{\r\nid=3;\r\n") + header + "\r\n{\r\nname=Hit;\r\n}\r\n}\r\n");
        ASSERT_EQ(file.sections.size(), 1u);
        EXPECT_EQ(file.sections[0].ID, 3);
        EXPECT_EQ(file.sections[0].Name, "Hit");
    }
    // Only the exact word, once trimmed and in any case, counts: a longer word or an inner blank
    // does not.
    EXPECT_FALSE(conflicts::isDamageSection("DAMAGES"));
    EXPECT_FALSE(conflicts::isDamageSection("DAM AGE"));
}

// IDs are clamped to the 16-bit signed range (99999 to 32767, -40000 to -32768) and rounded half
// to even (2.5 to 2). A first, empty name line still wins over a later one.
TEST(WeaponParser, RuleBreakersAreReadAsData)
{
    struct Case {
        const char* body;
        std::vector<WeaponSection> expected;
    };
    const Case cases[] = {
        {"[GUN\r\nid=3;", {{"GUN", 3, ""}}},              // header without "]"
        {"[GUN]\r\nid=99999;\r\n", {{"GUN", 32767, ""}}}, // ID clamped to 16 bits
        {"[GUN]\r\nid=-40000;\r\n", {{"GUN", -32768, ""}}},
        {"[GUN]\r\nx;id=5;\r\nid=6;", {{"GUN", 5, ""}}},              // statements share a line
        {"[GUN]\r\nname=\r\nname=Late;", {{"GUN", 0, ""}}},           // a key without a value is an empty value
        {"[GUN]\r\nid=2.5;", {{"GUN", 2, ""}}},                       // halves to even
        {"id=5;\r\nname=Lost;\r\n[GUN]\r\n", {{"GUN", 0, ""}}},       // key lines before the first section
        {"SourceUFO=other.ufo;\r\n[GUN]\r\nid=1;", {{"GUN", 1, ""}}}, // text of the add-on is no tag
        {"\r\n// [NOT]\r\n/* [NOT] */\r\n  [GUN]  \r\nid=1;", {{"GUN", 1, ""}}},
        // Keys whole, whatever the blanks around them; values and names without their blanks.
        {"[ ARM_GUN ]\r\nname = Gun;\r\nid = 3;", {{"ARM_GUN", 3, "Gun"}}},
        {"[\tGUN\t]\r\n{\r\n\tname\t=\tBig Gun\t;\r\n}", {{"GUN", 0, "Big Gun"}}},
        {"[GUN]\r\ndescription=Type name=x;\r\nname=Gun;", {{"GUN", 0, "Gun"}}},
        {"[GUN]\r\nWeaponName=x;\r\nname=Gun;", {{"GUN", 0, "Gun"}}},
        {"[GUN]\r\ndescription=see id=7;\r\nid=2;", {{"GUN", 2, ""}}},
    };
    // Every case also checks SourceUFO, so no body text can replace the tag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const WeaponFileValues file = parse(c.body);
        EXPECT_EQ(file.sections, c.expected);
        EXPECT_EQ(file.SourceUFO, "stinger.ufo");
    }
}

// Untagged, SourceUFO stays empty and a note is left, but sections are still read. A second line
// of "SourceUFO=" with no value gives an empty archive name too.
TEST(WeaponParser, ArchiveComesOnlyFromTheSecondLine)
{
    ParseNotes notes;
    const WeaponFileValues untagged = conflicts::ParseWeaponFile("SourceUFO=cavedog.ufo;\r\n[GUN]\r\nid=4;", &notes);
    EXPECT_EQ(untagged.SourceUFO, "");
    EXPECT_EQ(untagged.sections, (std::vector<WeaponSection>{{"GUN", 4, ""}}));
    EXPECT_FALSE(notes.empty());

    const WeaponFileValues brokenTag =
        conflicts::ParseWeaponFile("// Varnholt data (not part of the unit file)\r\nSourceUFO=\r\n[GUN]\r\nid=4;");
    EXPECT_EQ(brokenTag.SourceUFO, "");
    EXPECT_EQ(brokenTag.sections.size(), 1u);
}

TEST(WeaponParser, DigestReaderSkipsBrokenLines)
{
    ParseNotes notes;
    const WeaponFileValues v = conflicts::ReadWeaponDigest(
        lines("stinger.ufo\r\nx;=1;\r\n[GUN]\r\nID;=5;\r\n=9;\r\nID=7\r\nName=Gun;x;\r\n"), &notes);
    ASSERT_EQ(v.sections.size(), 1u);
    EXPECT_EQ(v.sections[0].ID, 0);
    EXPECT_EQ(v.sections[0].Name, "Gun");
    EXPECT_EQ(notes.lines(), (std::vector<std::string>{"line 2: \";\" before \"=\", key skipped",
                                                       "line 4: \";\" before \"=\", key skipped"}));
}

// Dropping each "\r" must not change which sections or values are found.
TEST(WeaponParser, LineFeedFileKeepsAllItsSections)
{
    std::string lf = kTwoWeapons;
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    EXPECT_EQ(parse(lf), parse(kTwoWeapons));
}

// The digest writes the archive line, then a header, an ID line (even when 0) and a Name line for
// each section. Odd headers such as "A=B;C" and "[]", an empty body and sections without keys must
// all read back equal.
TEST(WeaponParser, DigestFormAndReadBack)
{
    const WeaponFileValues first = parse(kTwoWeapons);
    const std::vector<std::string> digest = conflicts::WeaponDigest(first);
    EXPECT_EQ(digest, (std::vector<std::string>{"stinger.ufo", "[ARM_LASER]", "ID=12;", "Name=Light Laser;",
                                                "[CORE_ROCKET]", "ID=0;", "Name=Rocket;"}));
    EXPECT_EQ(conflicts::ReadWeaponDigest(digest), first);

    const char* const bodies[] = {"[GUN\r\nid=-7;\r\nname=a=b;", "[A=B;C]\r\nname=x;", "[]\r\nid=1;", "", "[X]\r\n[Y]"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const WeaponFileValues values = parse(body);
        EXPECT_EQ(conflicts::ReadWeaponDigest(conflicts::WeaponDigest(values)), values);
    }
    // Negative IDs are written with their sign and no padding.
    EXPECT_EQ(conflicts::WeaponIDLine(-5), "ID=-5;");
}
