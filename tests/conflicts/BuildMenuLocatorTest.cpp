#include "support/ConflictTestUtil.h"

#include "conflicts/BuildMenuLocator.h"

#include <gtest/gtest.h>

using conflict_tests::normalisedMenu;
using conflicts::BuildMenuLocator;

namespace {

// An archive's own build-menu file with the things that must not count as entries.
const char* const kRawMenu = "// menus of the stinger\r\n"
                             "[MENUENTRY1]\r\n"
                             "\t{\r\n"
                             "\t\tUNITMENU=ARMLAB;\r\n"
                             "\t\tMENU=2;\r\n"
                             "\t}\r\n"
                             "//[MENUENTRY2]\r\n"
                             "//\t{\r\n"
                             "//\t\tUNITMENU=ARMLAB;\r\n"
                             "//\t}\r\n"
                             "/* an older entry\r\n"
                             "[MENUENTRY2]\r\n"
                             "\tMENU=9;\r\n"
                             "*/\r\n"
                             "   [MENUENTRY2]\r\n"
                             "\t{\r\n"
                             "\t\tUNITMENU=ARMVP;\r\n"
                             "\t\tBUTTON=3; // moved\r\n"
                             "\t}\r\n"
                             "\r\n"
                             "[ENTRY_WITHOUT_NUMBER]\r\n"
                             "\t{\r\n"
                             "\t\tUNITNAME=ARMFOO;\r\n"
                             "\t}\r\n";

// Every entry of the file.
std::vector<conflicts::BuildMenuBlock> blocksOf(std::string_view bytes, std::size_t firstLine = 0)
{
    // Collects blocks by calling next until it returns false. The firstLine passed on decides
    // where the locator may find entries, so the copy's archive name line is never read as a
    // header.
    std::vector<conflicts::BuildMenuBlock> blocks;
    BuildMenuLocator locator(bytes, firstLine);
    conflicts::BuildMenuBlock block;
    while (locator.next(block))
        blocks.push_back(block);
    return blocks;
}

// The headers and statements of entry ordinal, as written.
std::vector<std::string> blockText(std::string_view bytes, const std::vector<conflicts::BuildMenuBlock>& blocks,
                                   int ordinal)
{
    // Out-of-range ordinals give an empty list. Tokens are read from the block's header until one
    // begins at or past block.end, and only headers and statements are kept, so braces and
    // comments such as "// moved" drop out.
    std::vector<std::string> text;
    if (ordinal < 1 || std::size_t(ordinal) > blocks.size())
        return text;
    const conflicts::BuildMenuBlock& block = blocks[std::size_t(ordinal) - 1];
    EXPECT_EQ(block.ordinal, ordinal);
    platform::TokenReader reader(bytes, block.header);
    platform::Token t;
    while (reader.next(t) && t.begin < block.end)
        if (t.is(platform::Token::Kind::Header) || t.is(platform::Token::Kind::Statement))
            text.emplace_back(platform::tokenText(bytes, t));
    return text;
}

} // namespace

TEST(BuildMenuLocator, NumbersRealHeadersOnlyAndAgreesWithTheNormalisedCopy)
{
    const std::string raw = kRawMenu;
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    const auto onRaw = blocksOf(raw);
    const auto onCopy = blocksOf(copy, 1);

    ASSERT_EQ(onRaw.size(), 3u);
    ASSERT_EQ(onCopy.size(), 3u);
    EXPECT_EQ(blockText(raw, onRaw, 1), (std::vector<std::string>{"[MENUENTRY1]", "UNITMENU=ARMLAB;", "MENU=2;"}));
    EXPECT_EQ(blockText(raw, onRaw, 2), (std::vector<std::string>{"[MENUENTRY2]", "UNITMENU=ARMVP;", "BUTTON=3;"}));
    EXPECT_EQ(blockText(raw, onRaw, 3), (std::vector<std::string>{"[ENTRY_WITHOUT_NUMBER]", "UNITNAME=ARMFOO;"}));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(blockText(raw, onRaw, k), blockText(copy, onCopy, k)) << "entry " << k;
}

TEST(BuildMenuLocator, ArchiveNameLineIsNeverAnEntry)
{
    const std::string copy = "[odd].ufo\r\n[MENUENTRY1]\r\nMENU=2;\r\n";
    const auto blocks = blocksOf(copy, 1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].header.line, 1u);
    EXPECT_EQ(blockText(copy, blocks, 1), (std::vector<std::string>{"[MENUENTRY1]", "MENU=2;"}));
}

namespace {

// Entries around the things that must not shift the numbering: a commented-out entry, a
// header with its brace behind it, a section of another kind opening on the line where an
// entry closes, blocks on one line, two whole entries on one line with a commented-out
// header between them.
const char* const kTrickyMenu = "//[MENUENTRY1]\r\n"
                                "//{\r\n"
                                "//\tUNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMOLD;\r\n"
                                "//}\r\n"
                                "[MENUENTRY1] {\r\n"
                                "\tUNITMENU=ARMLAB;\r\n"
                                "\tMENU=2;BUTTON=1;\r\n"
                                "\tUNITNAME=ARMONE;\r\n"
                                "} [OTHERS]\r\n"
                                "{\r\n"
                                "\tUNITNAME=ARMNONE;\r\n"
                                "}\r\n"
                                "[MENUENTRY2] { UNITMENU=ArmLab; MENU=3; BUTTON=4; UNITNAME=ArmTwo; }\r\n"
                                "[MENUENTRY3] { UNITMENU=ARMLAB; UNITNAME=ARMTHREE; } /* [MENUENTRY9] */ "
                                "[MENUENTRY4] {UNITMENU=ARMLAB;UNITNAME=ARMFOUR;}\r\n";

} // namespace

TEST(BuildMenuLocator, HeadersWhereverTheyStandCountInBothForms)
{
    const std::string raw = kTrickyMenu;
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    const auto onRaw = blocksOf(raw);
    const auto onCopy = blocksOf(copy, 1);
    // The five blocks are [MENUENTRY1], [OTHERS], [MENUENTRY2], [MENUENTRY3] and [MENUENTRY4].
    // [MENUENTRY9] is inside a comment, and [OTHERS] takes ordinal 2, so [MENUENTRY2] is entry 3.
    ASSERT_EQ(onRaw.size(), 5u);
    ASSERT_EQ(onCopy.size(), 5u);
    EXPECT_EQ(blockText(raw, onRaw, 1), (std::vector<std::string>{"[MENUENTRY1]", "UNITMENU=ARMLAB;", "MENU=2;",
                                                                  "BUTTON=1;", "UNITNAME=ARMONE;"}));
    // [OTHERS] opens on the line where entry 1's brace closes, yet still starts its own block.
    EXPECT_EQ(blockText(raw, onRaw, 2), (std::vector<std::string>{"[OTHERS]", "UNITNAME=ARMNONE;"}));
    EXPECT_EQ(blockText(raw, onRaw, 4),
              (std::vector<std::string>{"[MENUENTRY3]", "UNITMENU=ARMLAB;", "UNITNAME=ARMTHREE;"}));
    EXPECT_EQ(blockText(raw, onRaw, 5),
              (std::vector<std::string>{"[MENUENTRY4]", "UNITMENU=ARMLAB;", "UNITNAME=ARMFOUR;"}));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(blockText(raw, onRaw, k), blockText(copy, onCopy, k)) << "entry " << k;

    // Both keys of a line, and the statements of a block on one line, are read.
    const auto keysOf = [](std::string_view bytes, const conflicts::BuildMenuBlock& block) {
        std::vector<std::string> values;
        for (const conflicts::BuildMenuStatement& s : block.statements)
            values.emplace_back(conflicts::checkValue(bytes, s.token));
        return values;
    };
    // "MENU=2;BUTTON=1;" on one line yields both values, in written order.
    EXPECT_EQ(keysOf(raw, onRaw[0]), (std::vector<std::string>{"ARMLAB", "2", "1", "ARMONE"}));
    EXPECT_EQ(keysOf(raw, onRaw[2]), (std::vector<std::string>{"ArmLab", "3", "4", "ArmTwo"}));
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_EQ(keysOf(copy, onCopy[k]), keysOf(raw, onRaw[k])) << "entry " << k + 1;
}

TEST(BuildMenuLocator, KeysAreWholeAndTrimmedHeadersAndValuesToo)
{
    // Blanks and TABs around keys and values, a key's text in another key's value, a header
    // with blanks in its brackets.
    const std::string raw = "[ MENUENTRY1 ]\r\n{\r\n\tUNITMENU = ARMLAB ;\r\n\tNOTE=MENU=9;\r\n\tMENU = 2;\r\n"
                            "\tBUTTON\t=\t1\t;\r\n\tUNIT NAME=ARMX;\r\n\tUNITNAME= ARMONE;\r\n}\r\n";
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    for (const auto& [bytes, first] : {std::pair{std::string_view(raw), 0}, std::pair{std::string_view(copy), 1}}) {
        const auto blocks = blocksOf(bytes, std::size_t(first));
        ASSERT_EQ(blocks.size(), 1u);
        std::vector<std::pair<conflicts::BuildMenuKey, std::string>> read;
        for (const conflicts::BuildMenuStatement& s : blocks[0].statements)
            read.emplace_back(s.key, conflicts::checkValue(bytes, s.token));
        using K = conflicts::BuildMenuKey;
        EXPECT_EQ(read, (std::vector<std::pair<K, std::string>>{
                            {K::UnitMenu, "ARMLAB"}, {K::Menu, "2"}, {K::Button, "1"}, {K::UnitName, "ARMONE"}}));
        std::string reason;
        // The lower-case names match ARMONE and ARMLAB.
        EXPECT_TRUE(conflicts::LocateMenuEntry(bytes, std::size_t(first), 1, "armone", "armlab", &reason)) << reason;
    }
}

TEST(BuildMenuLocator, AnEditFindsTheRecordsEntryOrSaysWhyNot)
{
    const std::string raw = kTrickyMenu;
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    struct Case {
        int entry;
        const char* unitName;
        const char* unitMenu;
        const char* header; // the header of the block found; nullptr: refused
        const char* reason; // part of the reason when refused
    };
    // Entry 2 with an empty unitMenu matches [OTHERS], which has no UNITMENU; the reason writes
    // that missing builder as "(none)". Past the last entry, the reason gives how many the file
    // holds.
    const Case cases[] = {
        {1, "armone", "armlab", "[MENUENTRY1]", nullptr},
        {3, "armtwo", "armlab", "[MENUENTRY2]", nullptr}, // case does not matter
        {2, "armnone", "", "[OTHERS]", nullptr},          // the other section is entry 2, as the check numbers it
        {4, "armthree", "armlab", "[MENUENTRY3]", nullptr},
        {5, "armfour", "armlab", "[MENUENTRY4]", nullptr}, // on the line of entry 4, the comment between counts not
        {1, "armold", "armlab", nullptr, "its build-menu entry 1 builds armone for armlab, not armold for armlab"},
        {2, "armnone", "armlab", nullptr, "builds armnone for (none), not armnone for armlab"},
        {3, "armtwo", "corlab", nullptr, "not armtwo for corlab"},
        {4, "armfour", "armlab", nullptr, "entry 4 builds armthree for armlab, not armfour for armlab"},
        {6, "armone", "armlab", nullptr, "it has no build-menu entry 6 (it holds 5)"},
        {0, "armone", "armlab", nullptr, "no build-menu entry 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + c.unitName);
        std::string reason;
        const auto foundRaw = conflicts::LocateMenuEntry(raw, 0, c.entry, c.unitName, c.unitMenu, &reason);
        // Both calls write into reason, so a refused case checks the copy's reason.
        const auto foundCopy = conflicts::LocateMenuEntry(copy, 1, c.entry, c.unitName, c.unitMenu, &reason);
        if (!c.header) {
            EXPECT_FALSE(foundRaw);
            EXPECT_FALSE(foundCopy);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        } else {
            ASSERT_TRUE(foundRaw && foundCopy) << reason;
            EXPECT_EQ(platform::tokenText(raw, foundRaw->header), c.header);
            EXPECT_EQ(platform::tokenText(copy, foundCopy->header), c.header);
            // Only the copy's ordinal is compared, since the raw ordinals were checked against the
            // copy's in the tests above.
            EXPECT_EQ(foundCopy->ordinal, c.entry);
        }
    }
}
