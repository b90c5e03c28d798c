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

// The headers and statements of entry ordinal, as written.
std::vector<std::string> blockText(const BuildMenuLocator& locator, int ordinal)
{
    std::vector<std::string> text;
    const conflicts::BuildMenuBlock* block = locator.find(ordinal);
    if (!block)
        return text;
    platform::TokenReader reader(locator.bytes(), block->header);
    platform::Token t;
    while (reader.next(t) && t.begin < block->end)
        if (t.is(platform::Token::Kind::Header) || t.is(platform::Token::Kind::Statement))
            text.emplace_back(platform::tokenText(locator.bytes(), t));
    return text;
}

} // namespace

TEST(BuildMenuLocator, NumbersRealHeadersOnlyAndAgreesWithTheNormalisedCopy)
{
    const std::string raw = kRawMenu;
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    const BuildMenuLocator onRaw(raw);
    const BuildMenuLocator onCopy(copy, 1);

    ASSERT_EQ(onRaw.blocks().size(), 3u);
    ASSERT_EQ(onCopy.blocks().size(), 3u);
    EXPECT_EQ(blockText(onRaw, 1), (std::vector<std::string>{"[MENUENTRY1]", "UNITMENU=ARMLAB;", "MENU=2;"}));
    EXPECT_EQ(blockText(onRaw, 2), (std::vector<std::string>{"[MENUENTRY2]", "UNITMENU=ARMVP;", "BUTTON=3;"}));
    EXPECT_EQ(blockText(onRaw, 3), (std::vector<std::string>{"[ENTRY_WITHOUT_NUMBER]", "UNITNAME=ARMFOO;"}));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(blockText(onRaw, k), blockText(onCopy, k)) << "entry " << k;
    EXPECT_EQ(onRaw.find(4), nullptr);
    EXPECT_EQ(onRaw.find(0), nullptr);
}

TEST(BuildMenuLocator, ArchiveNameLineIsNeverAnEntry)
{
    const std::string copy = "[odd].ufo\r\n[MENUENTRY1]\r\nMENU=2;\r\n";
    const BuildMenuLocator locator(copy, 1);
    ASSERT_EQ(locator.blocks().size(), 1u);
    EXPECT_EQ(locator.blocks()[0].header.line, 1u);
    EXPECT_EQ(blockText(locator, 1), (std::vector<std::string>{"[MENUENTRY1]", "MENU=2;"}));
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
    const BuildMenuLocator onRaw(raw);
    const BuildMenuLocator onCopy(copy, 1);
    ASSERT_EQ(onRaw.blocks().size(), 5u);
    ASSERT_EQ(onCopy.blocks().size(), 5u);
    EXPECT_EQ(blockText(onRaw, 1),
              (std::vector<std::string>{"[MENUENTRY1]", "UNITMENU=ARMLAB;", "MENU=2;", "BUTTON=1;", "UNITNAME=ARMONE;"}));
    EXPECT_EQ(blockText(onRaw, 2), (std::vector<std::string>{"[OTHERS]", "UNITNAME=ARMNONE;"}));
    EXPECT_EQ(blockText(onRaw, 4), (std::vector<std::string>{"[MENUENTRY3]", "UNITMENU=ARMLAB;", "UNITNAME=ARMTHREE;"}));
    EXPECT_EQ(blockText(onRaw, 5), (std::vector<std::string>{"[MENUENTRY4]", "UNITMENU=ARMLAB;", "UNITNAME=ARMFOUR;"}));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(blockText(onRaw, k), blockText(onCopy, k)) << "entry " << k;

    // Both keys of a line, and the statements of a block on one line, are read.
    const auto keysOf = [&](const BuildMenuLocator& locator, int k) {
        std::vector<std::string> values;
        for (const conflicts::BuildMenuStatement& s : locator.statements(*locator.find(k)))
            values.emplace_back(locator.value(s));
        return values;
    };
    EXPECT_EQ(keysOf(onRaw, 1), (std::vector<std::string>{"ARMLAB", "2", "1", "ARMONE"}));
    EXPECT_EQ(keysOf(onRaw, 3), (std::vector<std::string>{"ArmLab", "3", "4", "ArmTwo"}));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(keysOf(onCopy, k), keysOf(onRaw, k)) << "entry " << k;
}

TEST(BuildMenuLocator, AnEditFindsTheRecordsEntryOrSaysWhyNot)
{
    const std::string raw = kTrickyMenu;
    const std::string copy = normalisedMenu(raw, "stinger.ufo");
    const BuildMenuLocator onRaw(raw);
    const BuildMenuLocator onCopy(copy, 1);
    struct Case {
        int entry;
        const char* unitName;
        const char* unitMenu;
        const char* header; // the header of the block found; nullptr: refused
        const char* reason; // part of the reason when refused
    };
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
        const auto foundRaw = conflicts::LocateMenuEntry(onRaw, c.entry, c.unitName, c.unitMenu, &reason);
        const auto foundCopy = conflicts::LocateMenuEntry(onCopy, c.entry, c.unitName, c.unitMenu, &reason);
        if (!c.header) {
            EXPECT_FALSE(foundRaw);
            EXPECT_FALSE(foundCopy);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        } else {
            ASSERT_TRUE(foundRaw && foundCopy) << reason;
            EXPECT_EQ(platform::tokenText(raw, foundRaw->header), c.header);
            EXPECT_EQ(platform::tokenText(copy, foundCopy->header), c.header);
            EXPECT_EQ(foundCopy->ordinal, c.entry);
        }
    }
}
