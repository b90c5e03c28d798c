#include "ConflictTestUtil.h"

#include "conflicts/BuildMenuLocator.h"

#include <gtest/gtest.h>

using conflicts::BuildMenuLineKind;
using conflicts::BuildMenuLocator;
using conflict_tests::lines;
using conflict_tests::normalisedMenu;

namespace {

// An archive's own build-menu file with the things that must not count as entries.
const char* const kRawMenu =
    "// menus of the stinger\r\n"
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
