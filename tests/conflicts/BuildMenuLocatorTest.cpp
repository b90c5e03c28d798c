#include "support/ConflictTestUtil.h"

#include "conflicts/BuildMenuLocator.h"

#include <gtest/gtest.h>

using conflict_tests::lines;
using conflict_tests::normalisedMenu;
using conflicts::BuildMenuLineKind;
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

std::vector<std::string> blockText(const std::vector<std::string>& file, const BuildMenuLocator& locator, int ordinal)
{
    std::vector<std::string> text;
    const conflicts::BuildMenuBlock* block = locator.find(ordinal);
    if (!block)
        return text;
    for (std::size_t i = block->headerLine; i < block->endLine; ++i) {
        if (locator.kinds()[i] != BuildMenuLineKind::Ignored)
            text.emplace_back(BuildMenuLocator::stripLead(file[i]));
    }
    return text;
}

} // namespace

TEST(BuildMenuLocator, NumbersRealHeadersOnlyAndAgreesWithTheNormalisedCopy)
{
    const std::vector<std::string> raw = lines(kRawMenu);
    const std::vector<std::string> copy = normalisedMenu(raw, "stinger.ufo");
    const BuildMenuLocator onRaw(raw);
    const BuildMenuLocator onCopy(copy, 1);

    ASSERT_EQ(onRaw.blocks().size(), 3u);
    ASSERT_EQ(onCopy.blocks().size(), 3u);
    EXPECT_EQ(blockText(raw, onRaw, 1), (std::vector<std::string>{"[MENUENTRY1]", "UNITMENU=ARMLAB;", "MENU=2;"}));
    EXPECT_EQ(blockText(raw, onRaw, 2),
              (std::vector<std::string>{"[MENUENTRY2]", "UNITMENU=ARMVP;", "BUTTON=3; // moved"}));
    EXPECT_EQ(blockText(raw, onRaw, 3), (std::vector<std::string>{"[ENTRY_WITHOUT_NUMBER]", "UNITNAME=ARMFOO;"}));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(blockText(raw, onRaw, k), blockText(copy, onCopy, k)) << "entry " << k;
    EXPECT_EQ(onRaw.find(4), nullptr);
    EXPECT_EQ(onRaw.find(0), nullptr);
}

TEST(BuildMenuLocator, ArchiveNameLineIsNeverAnEntry)
{
    const std::vector<std::string> copy{"[odd].ufo", "[MENUENTRY1]", "MENU=2;"};
    const BuildMenuLocator locator(copy, 1);
    ASSERT_EQ(locator.blocks().size(), 1u);
    EXPECT_EQ(locator.blocks()[0].headerLine, 1u);
    EXPECT_EQ(locator.kinds()[0], BuildMenuLineKind::Ignored);
    EXPECT_EQ(locator.kinds()[2], BuildMenuLineKind::Key);
}

namespace {

// Entries around the things that must not shift the numbering: a commented-out entry, a
// header with its brace behind it, a block on one line, a section of another kind.
const char* const kTrickyMenu = "//[MENUENTRY1]\r\n"
                                "//{\r\n"
                                "//\tUNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMOLD;\r\n"
                                "//}\r\n"
                                "[MENUENTRY1] {\r\n"
                                "\tUNITMENU=ARMLAB;\r\n"
                                "\tMENU=2;BUTTON=1;\r\n"
                                "\tUNITNAME=ARMONE;\r\n"
                                "}\r\n"
                                "[OTHERS]\r\n"
                                "{\r\n"
                                "\tUNITNAME=ARMNONE;\r\n"
                                "}\r\n"
                                "[MENUENTRY2] { UNITMENU=ArmLab; MENU=3; BUTTON=4; UNITNAME=ArmTwo; }\r\n";

} // namespace

TEST(BuildMenuLocator, HeadersWithBracesAndOneLineBlocksCountInBothForms)
{
    const std::vector<std::string> raw = lines(kTrickyMenu);
    const std::vector<std::string> copy = normalisedMenu(raw, "stinger.ufo");
    const BuildMenuLocator onRaw(raw);
    const BuildMenuLocator onCopy(copy, 1);
    ASSERT_EQ(onRaw.blocks().size(), 3u);
    ASSERT_EQ(onCopy.blocks().size(), 3u);
    EXPECT_EQ(blockText(raw, onRaw, 1),
              (std::vector<std::string>{"[MENUENTRY1] {", "UNITMENU=ARMLAB;", "MENU=2;BUTTON=1;", "UNITNAME=ARMONE;"}));
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(blockText(raw, onRaw, k), blockText(copy, onCopy, k)) << "entry " << k;

    // Both keys of a line, and the statements of a block on one line, are read.
    const auto keysOf = [&](const BuildMenuLocator& locator, const std::vector<std::string>& file, int k) {
        std::vector<std::string> values;
        for (const conflicts::BuildMenuStatement& s : locator.statements(file, *locator.find(k)))
            values.emplace_back(conflicts::statementValue(file, s));
        return values;
    };
    EXPECT_EQ(keysOf(onRaw, raw, 1), (std::vector<std::string>{"ARMLAB", "2", "1", "ARMONE"}));
    EXPECT_EQ(keysOf(onRaw, raw, 3), (std::vector<std::string>{"ArmLab", "3", "4", "ArmTwo"}));
    EXPECT_EQ(keysOf(onCopy, copy, 3), keysOf(onRaw, raw, 3));
}

TEST(BuildMenuLocator, AnEditFindsTheRecordsEntryOrSaysWhyNot)
{
    const std::vector<std::string> raw = lines(kTrickyMenu);
    const std::vector<std::string> copy = normalisedMenu(raw, "stinger.ufo");
    struct Case {
        int entry;
        const char* unitName;
        const char* unitMenu;
        int headerLine;     // in the archive's file; -1: refused
        const char* reason; // part of the reason when refused
    };
    const Case cases[] = {
        {1, "armone", "armlab", 4, nullptr},
        {3, "armtwo", "armlab", 13, nullptr}, // case does not matter
        {2, "armnone", "", 9, nullptr},       // the other section is entry 2, as the check numbers it
        {1, "armold", "armlab", -1, "its build-menu entry 1 builds armone for armlab, not armold for armlab"},
        {2, "armnone", "armlab", -1, "builds armnone for (none), not armnone for armlab"},
        {3, "armtwo", "corlab", -1, "not armtwo for corlab"},
        {4, "armone", "armlab", -1, "it has no build-menu entry 4 (it holds 3)"},
        {0, "armone", "armlab", -1, "no build-menu entry 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " " + c.unitName);
        std::string reason;
        const auto onRaw = conflicts::LocateMenuEntry(raw, 0, c.entry, c.unitName, c.unitMenu, &reason);
        const auto onCopy = conflicts::LocateMenuEntry(copy, 1, c.entry, c.unitName, c.unitMenu, &reason);
        if (c.headerLine < 0) {
            EXPECT_FALSE(onRaw);
            EXPECT_FALSE(onCopy);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        } else {
            ASSERT_TRUE(onRaw && onCopy) << reason;
            EXPECT_EQ(onRaw->headerLine, std::size_t(c.headerLine));
            EXPECT_EQ(onCopy->ordinal, c.entry);
        }
    }
}
