/*
 * Tests the unit-file parser, the digest it writes and reads back, and the text form of
 * UnitNumber. Most cases go through parse, which wraps a body with taggedUnit under the archive
 * name "stinger.ufo" before ParseUnitFile, so SourceUFO can only come from that tag. Table cases
 * pair a body with the expected value of one field, and SCOPED_TRACE prints the body of any case
 * that fails. The digest tests chain ParseUnitFile, UnitDigest and ReadUnitDigest, and require the
 * same values and the same digest text on the way back.
 */
#include "support/ConflictTestUtil.h"

#include "conflicts/UnitParser.h"
#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using conflict_tests::lines;
using conflict_tests::taggedUnit;
using conflicts::ParseNotes;
using conflicts::UnitValues;

namespace {

// Wraps a bare body in the program's tag so each test sees a tagged file; callers that do not
// check the parser's remarks leave notes as nullptr.
UnitValues parse(const std::string& body, ParseNotes* notes = nullptr)
{
    return conflicts::ParseUnitFile(taggedUnit(body, "stinger.ufo"), notes);
}

} // namespace

TEST(UnitParser, KeyTable)
{
    struct Case {
        const char* body;
        // Pointer to the UnitValues member the case checks, so one table can cover every string
        // field; it is applied with .* in the loop.
        std::string UnitValues::*field;
        const char* expected;
    };
    // 300 blanks push the key, "=" and ";" far into the line, so the case checks that a statement
    // is still found that deep.
    const std::string farOut = std::string(300, ' ') + "\tSide=FAR;";
    // Keys match in any case (unitname, SIDE, frenchname), but only whole keys count: GermanName,
    // ShowPlayerName, Weapon1Old and MyWeapon1 never fill Name or Weapon1, and "name=" or
    // "unitname=" inside another key's value is part of that value.
    const Case cases[] = {
        {"[UNITINFO]\r\n\tUnitName=ARMFOO;", &UnitValues::UnitName, "ARMFOO"},
        {"\tUnitName=ARMFOO;\r\n\tunitname=ARMBAR;", &UnitValues::UnitName, "ARMFOO"}, // first one only
        {"UnitName=ARMCOM", &UnitValues::UnitName, "ARMCO"},                           // no ";": last character lost
        {"\tSide=ARM;\r\n\tSIDE=CORE;", &UnitValues::Side, "CORE"},                    // last one wins
        {"\tName=Stinger;\r\n\tName=Other;", &UnitValues::Name, "Stinger"},
        {"\tObjectName=stinger.3do;\r\n\tName=Stinger;", &UnitValues::Name, "Stinger"},
        {"\tUnitName=ARMFOO;", &UnitValues::Name, ""},
        {"\tGermanName=Stachel;\r\n\tfrenchname=Dard;\r\n\tShowPlayerName=1;", &UnitValues::Name, ""},
        {"\t\t   Name=Indented;", &UnitValues::Name, "Indented"},
        {"\tDescription=Fast;\r\n\tGermanDescription=Schnell;\r\n\tDescription=Faster;", &UnitValues::Description,
         "Faster"},
        {"\tExplodeAs=BIG_UNIT;\r\n\tSelfDestructAs=CRAWL_BLAST;", &UnitValues::SelfDestructAs, "CRAWL_BLAST"},
        {"\tWeapon1=LASER;\r\n\tWeapon2=ROCKET;\r\n\tWeapon3=NUKE;", &UnitValues::Weapon3, "NUKE"},
        {"// Name=Commented;\r\n\tName=Real;", &UnitValues::Name, "Real"},
        {"\tName=\xC4rger \xE9t\xE9;", &UnitValues::Name, "\xC4rger \xE9t\xE9"}, // Windows-1252 bytes kept
        // Statements wherever they stand.
        {"[UNITINFO] { UnitName=ARMFOO; Side=ARM; Name=Foo; } [EXTRA] { Name=Other; }", &UnitValues::Side, "ARM"},
        {"[UNITINFO] { UnitName=ARMFOO; Side=ARM; Name=Foo; } [EXTRA] { Name=Other; }", &UnitValues::Name, "Foo"},
        {"\tName=Tank // the tank", &UnitValues::Name, "Tank"},       // no ";": the comment is none of the value
        {"{Description=Braced}", &UnitValues::Description, "Braced"}, // stopped by a brace: the value whole
        {"/* Name=Old;\r\n Side=CORE; */ Side=ARM;", &UnitValues::Side, "ARM"},
        // Read as data instead of failing the check:
        {"\tx;Name=First;\r\n\tName=Second;", &UnitValues::Name, "First"}, // "x;" is a statement of its own
        {"\tName=", &UnitValues::Name, ""},                                // no value at all
        {farOut.c_str(), &UnitValues::Side, "FAR"},                        // "=" and ";" far out on the line
        // Keys whole, whatever the blanks around them; values without their blanks.
        {"\tUnitName = ARMXYZ;", &UnitValues::UnitName, "ARMXYZ"},
        {"\tSide =ARM;", &UnitValues::Side, "ARM"},
        {"\tWeapon1= ARM_LASER;", &UnitValues::Weapon1, "ARM_LASER"},
        {"\tExplodeAs\t=\tBIG_UNIT\t;", &UnitValues::ExplodeAs, "BIG_UNIT"},
        {"\tName = Tank ;", &UnitValues::Name, "Tank"},
        {"UnitName = ARMCOM", &UnitValues::UnitName, "ARMCO"}, // no ";": last character lost, then trimmed
        {"\tDescription=Type name=x;\r\n\tName=Tank;", &UnitValues::Name, "Tank"},
        {"\tDescription=Type name=x;\r\n\tName=Tank;", &UnitValues::Description, "Type name=x"},
        {"\tDescription=see unitname=x;\r\n\tUnitName=ARMFOO;", &UnitValues::UnitName, "ARMFOO"},
        {"\tWeapon1Old=X;\r\n\tMyWeapon1=Y;", &UnitValues::Weapon1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Reads the field named by the member pointer from a fresh parse, so no case can see
        // values left over from an earlier one.
        EXPECT_EQ(parse(c.body).*c.field, c.expected);
    }
}

// UnitNumber is read as a float: text that is not a number gives 0, and out-of-range text is
// clamped to the largest finite float with its sign.
TEST(UnitParser, UnitNumbers)
{
    struct Case {
        const char* body;
        float expected;
    };
    // The last case shows that only a real statement counts: the commented line and the
    // "UnitNumber=10" inside Description's value are skipped, so 8 stays.
    const Case cases[] = {
        {"\tUnitNumber=123;", 123.0f},
        {"\tUnitNumber=123", 123.0f}, // no ";": all digits kept
        {"\tunitnumber= 12.5;", 12.5f},
        {"\tUnitNumber=12345678;", 12345678.0f},
        {"\tUnitNumber=abc;", 0.0f},
        {"\tSide=ARM;", 0.0f},
        {"\tUnitNumber=1e99;", std::numeric_limits<float>::max()}, // clamped, not a failure
        {"\tUnitNumber=-1e99;", -std::numeric_limits<float>::max()},
        // Read where the unit-number fix finds it: any statement of its line, not a comment.
        {"[UNITINFO] { UnitName=ARMFOO; Side=ARM; UnitNumber=42; }", 42.0f},
        {"\tName=Tank; UnitNumber=123; Side=ARM;", 123.0f},
        {"\tUNITNUMBER = 7 ;", 7.0f},
        {"\tUnitNumber=8;\r\n\t// UnitNumber=9;\r\n\tDescription=UnitNumber=10;", 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Exact float equality holds here because every expected value fits a float exactly; for
        // example 12345678 is below 2^24 = 16777216.
        EXPECT_EQ(parse(c.body).UnitNumber, c.expected);
    }
}

// The body's own SourceUFO statements are ignored; the archive name comes only from the tag that
// parse adds.
TEST(UnitParser, ArchiveComesOnlyFromTheTag)
{
    const std::string body = "[UNITINFO]\r\n\tSourceUFO=totala1.hpi;\r\n\tUnitName=ARMFOO;\r\n\tSide=ARM;";
    EXPECT_EQ(parse(body).SourceUFO, "stinger.ufo");

    // Without the program's tag the archive stays unknown whatever the text says.
    ParseNotes notes;
    // Parsed with no tag, the other keys are still read, and the parser leaves a note about the
    // missing tag.
    const UnitValues untagged = conflicts::ParseUnitFile(body + "\r\n\tSourceUFO=cavedog.ufo;\r\n", &notes);
    EXPECT_EQ(untagged.SourceUFO, "");
    EXPECT_EQ(untagged.UnitName, "ARMFOO");
    EXPECT_FALSE(notes.empty());

    // The tag's lines are not searched for keys.
    EXPECT_EQ(conflicts::ParseUnitFile(taggedUnit("", "name=x;")).Name, "");
}

// Files with bare line feeds must give the same values as CRLF files, and a 100000-character value
// must survive whole.
TEST(UnitParser, LineFeedFilesAndHugeLinesParseLikeOthers)
{
    const std::string crlf = "[UNITINFO]\r\n{\r\n\tUnitName=ARMFOO;\r\n\tSide=ARM;\r\n\tUnitNumber=77;\r\n}";
    std::string lf = crlf;
    // Erases only the "\r" of each "\r\n", turning the CRLF text into LF text.
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;)
        lf.erase(p, 1);
    // Compares whole UnitValues, so every field has to match, not just the ones spelled out below.
    EXPECT_EQ(parse(lf), parse(crlf));
    EXPECT_EQ(parse(lf).UnitNumber, 77.0f);

    const std::string longValue(100000, 'x');
    EXPECT_EQ(parse("\tDescription=" + longValue + ";\r\n\tUnitNumber=5;").Description, longValue);
}

// The digest is written in a fixed key order. In this case Description is written although it is
// empty, while the empty Weapon1, Weapon3, ExplodeAs and SelfDestructAs are left out, and 12345678
// is written with neither exponent nor decimals.
TEST(UnitParser, DigestForm)
{
    UnitValues v;
    v.UnitName = "ARMFOO";
    v.Name = "Stinger";
    v.Side = "ARM";
    v.Weapon2 = "ROCKET";
    v.UnitNumber = 12345678.0f;
    v.SourceUFO = "stinger.ufo";
    EXPECT_EQ(conflicts::UnitDigest(v),
              (std::vector<std::string>{"UnitName=ARMFOO;", "Side=ARM;", "Name=Stinger;", "Description=;",
                                        "UnitNumber=12345678;", "Weapon2=ROCKET;", "SourceUFO=stinger.ufo;"}));
}

// Round trips include floats that cannot hold their text: 16777217 parses to 16777216, and 0.1 and
// 12.345678 to their nearest floats. Whatever float the parse produced must come back unchanged.
TEST(UnitParser, DigestReadsBackTheParsedValues)
{
    const char* const bodies[] = {
        "[UNITINFO]\r\n\tUnitName=ARMFOO;\r\n\tSide=ARM;\r\n\tName=Stinger;\r\n\tDescription=Fast = deadly;\r\n"
        "\tExplodeAs=BIG;\r\n\tSelfDestructAs=SMALL;\r\n\tUnitNumber=98765432;\r\n\tWeapon1=A;\r\n\tWeapon2=B;\r\n"
        "\tWeapon3=C;",
        "\tUnitNumber=12.345678;",
        "\tUnitNumber=0.1;\r\n\tName=;",
        "\tUnitNumber=16777217;",
        "\tUnitNumber=-3.5e30;",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const UnitValues first = parse(body);
        // The digest is written from the parsed values and read back in the same process.
        const UnitValues later = conflicts::ReadUnitDigest(conflicts::UnitDigest(first));
        EXPECT_EQ(later, first);
        // And a digest read back and written again is the same file.
        EXPECT_EQ(conflicts::UnitDigest(later), conflicts::UnitDigest(first));
    }
}

// The digest reader matches keys by exact case, so "unitname=lower" is ignored, and "Side;=x;" has
// ";" before "=" and sets nothing.
TEST(UnitParser, DigestReaderKeysAreCaseExact)
{
    const UnitValues v = conflicts::ReadUnitDigest(lines("unitname=lower;\r\nUnitName=Upper;\r\nSide;=x;\r\n"));
    EXPECT_EQ(v.UnitName, "Upper");
    EXPECT_EQ(v.Side, "");
}

// Of the four broken lines only the first gets a note. "=Side;" (empty key) and "Side=ARM" (no
// ";") are dropped without one, and "UnitName=A;B;" keeps everything up to its first ";", giving
// "A".
TEST(UnitParser, DigestReaderSkipsBrokenLines)
{
    ParseNotes notes;
    const UnitValues v =
        conflicts::ReadUnitDigest(lines("Name;=x;\r\n=Side;\r\nSide=ARM\r\nUnitName=A;B;\r\n"), &notes);
    EXPECT_EQ(v.Name, "");
    EXPECT_EQ(v.Side, "");
    EXPECT_EQ(v.UnitName, "A");
    // Notes count lines from 1, as read by the digest reader.
    EXPECT_EQ(notes.lines(), (std::vector<std::string>{"line 1: \";\" before \"=\", key skipped"}));
}

// UnitNumberText must never use an exponent, and its text must read back through numericPrefix to
// the same float.
TEST(UnitParser, UnitNumberTextReadsBackExactly)
{
    EXPECT_EQ(conflicts::UnitNumberText(12345678.0f), "12345678");
    EXPECT_EQ(conflicts::UnitNumberText(12.5f), "12.5");
    EXPECT_EQ(conflicts::UnitNumberText(0.0f), "0");
    EXPECT_EQ(conflicts::UnitNumberLine(255.0f), "UnitNumber=255;");

    // Floats whose shortest text, read as a 64-bit number first, rounds to another float.
    const std::uint32_t doubleRounding = 0x15ae43fd;
    float tricky;
    // Builds the float from its bit pattern; memcpy avoids aliasing problems.
    std::memcpy(&tricky, &doubleRounding, sizeof tricky);

    // A fixed seed makes the 20000 random floats the same on every run, so a failure can be
    // reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::vector<float> numbers{1.0f,
                               0.1f,
                               16777216.0f,
                               16777218.0f,
                               123456789.0f,
                               1e-30f,
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               tricky};
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        // NaN and infinity are skipped because they have no plain decimal form to round trip.
        if (std::isfinite(f))
            numbers.push_back(f);
    }
    for (float f : numbers) {
        const std::string text = conflicts::UnitNumberText(f);
        // ASSERT stops at the first bad float and prints its text, instead of flooding the log
        // with up to 20000 failures.
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        ASSERT_EQ(static_cast<float>(platform::numericPrefix(text)), f) << text;
    }
}
