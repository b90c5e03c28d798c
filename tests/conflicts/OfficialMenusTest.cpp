/*
 * Checks the two built-in build-menu tables and how they are copied into the game data. The base
 * and expansion tables are compared on row counts, builders, positions and names. The expansion
 * table must equal the base table on the base builders' rows, apart from two sea-yard buttons. The
 * global `OfficialMenus` array is filled starting at index 1, and the tests reset the game data
 * first so no earlier fill is left in it.
 */
#include "conflicts/CheckPhases.h"
#include "conflicts/OfficialMenusData.h"
#include "gamedata/GameData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace gamedata;

using conflicts::OfficialMenuRow;

namespace {

// Collapses each run of consecutive rows with one `UnitMenu` into a single entry, so a builder
// whose rows are split appears twice. Rows A, A, B, A give A, B, A.
std::vector<std::string> buildersInOrder(std::span<const OfficialMenuRow> rows)
{
    std::vector<std::string> blocks;
    for (const OfficialMenuRow& row : rows) {
        // Only a change of builder from the previous row starts a new block.
        if (blocks.empty() || blocks.back() != row.UnitMenu)
            blocks.emplace_back(row.UnitMenu);
    }
    return blocks;
}

// The distinct builders, with no regard to their order.
std::set<std::string> builders(std::span<const OfficialMenuRow> rows)
{
    std::set<std::string> names;
    for (const OfficialMenuRow& row : rows)
        names.insert(row.UnitMenu);
    return names;
}

} // namespace

TEST(OfficialMenus, TablesHaveTheirRowsBuildersAndPositions)
{
    struct Case {
        const char* name;
        std::span<const OfficialMenuRow> rows;
        std::size_t rowCount;
        std::size_t builderCount;
        int lastMenu;
    };
    // Base has 263 rows from 30 builders on menus 2 to 4. The expansion has 462 rows from 45
    // builders on menus 2 to 6.
    const Case cases[] = {
        {"base", conflicts::baseMenuTable(), 263, 30, 4},
        {"expansion", conflicts::expansionMenuTable(), 462, 45, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows.size(), c.rowCount);
        EXPECT_EQ(builders(c.rows).size(), c.builderCount);
        std::set<std::tuple<std::string, int, int>> positions;
        // The start values are beaten by the first row, so the checks below see the table's real
        // lowest and highest menu.
        int lowest = 255, highest = 0;
        for (const OfficialMenuRow& row : c.rows) {
            // `insert` returns false in `.second` when the builder already has a row on this menu
            // and button.
            EXPECT_TRUE(positions.insert({row.UnitMenu, row.Menu, row.Button}).second)
                << row.UnitMenu << " has two rows on " << int(row.Menu) << "." << int(row.Button);
            EXPECT_LE(row.Button, 5);
            // Both names may hold only upper-case ASCII letters and digits.
            for (const char* name : {row.UnitMenu, row.UnitName})
                EXPECT_EQ(std::string(name).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
                          std::string::npos);
            lowest = std::min<int>(lowest, row.Menu);
            highest = std::max<int>(highest, row.Menu);
        }
        EXPECT_EQ(lowest, 2);
        EXPECT_EQ(highest, c.lastMenu);
    }
}

TEST(OfficialMenus, ExpansionDiffersFromBaseOnlyAsStated)
{
    const auto base = conflicts::baseMenuTable();
    const auto expansion = conflicts::expansionMenuTable();

    // The base builders' rows, taken from the expansion table in order, are the base table
    // but for the two sea yards' first buttons.
    const std::set<std::string> baseBuilders = builders(base);
    std::vector<OfficialMenuRow> shared;
    // Filtering keeps the expansion's order, so the filtered rows can be compared with the base
    // table index by index.
    for (const OfficialMenuRow& row : expansion) {
        if (baseBuilders.count(row.UnitMenu))
            shared.push_back(row);
    }
    ASSERT_EQ(shared.size(), base.size());
    int differences = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
        EXPECT_STREQ(shared[i].UnitMenu, base[i].UnitMenu);
        EXPECT_EQ(shared[i].Menu, base[i].Menu);
        EXPECT_EQ(shared[i].Button, base[i].Button);
        if (std::string(shared[i].UnitName) == base[i].UnitName)
            continue;
        ++differences;
        const std::string builder = base[i].UnitMenu;
        EXPECT_TRUE(builder == "ARMASY" || builder == "CORASY") << builder;
        // 20 encodes menu 2, button 0.
        EXPECT_EQ(base[i].Menu * 10 + base[i].Button, 20);
        EXPECT_EQ(std::string(base[i].UnitName), builder == "ARMASY" ? "ARMCS" : "CORCS");
        EXPECT_EQ(std::string(shared[i].UnitName), builder == "ARMASY" ? "ARMACSUB" : "CORACSUB");
    }
    EXPECT_EQ(differences, 2);

    std::set<std::string> added;
    for (const std::string& b : builders(expansion)) {
        if (!baseBuilders.count(b))
            added.insert(b);
    }
    EXPECT_EQ(added,
              (std::set<std::string>{"ARMACSUB", "ARMCH", "ARMCOM", "ARMCSA", "ARMHP", "ARMMLV", "ARMPLAT", "CORACSUB",
                                     "CORCH", "CORCOM", "CORCSA", "CORGANT", "CORHP", "CORMLV", "CORPLAT"}));

    // Builders in alphabetical order, then five more ARMCSA rows at the very end.
    std::vector<std::string> order = buildersInOrder(expansion);
    // 46 blocks for 45 builders: only ARMCSA's rows are split, into the alphabetical block and the
    // tail.
    ASSERT_EQ(order.size(), 46u);
    EXPECT_EQ(order.back(), "ARMCSA");
    order.pop_back();
    EXPECT_TRUE(std::ranges::is_sorted(order));
    EXPECT_TRUE(std::ranges::is_sorted(buildersInOrder(base)));
    for (std::size_t i = expansion.size() - 5; i < expansion.size(); ++i)
        EXPECT_STREQ(expansion[i].UnitMenu, "ARMCSA");
    // The row before the tail belongs to another builder, so the tail is exactly five rows.
    EXPECT_STRNE(expansion[expansion.size() - 6].UnitMenu, "ARMCSA");
}

TEST(OfficialMenus, FillsWriteRowsFromOne)
{
    // Starts from empty game data, so the count reflects this fill alone.
    ResetGameData();
    conflicts::AddNonCCtoDatabase();
    EXPECT_EQ(OfficialMenuCount(), 263);
    EXPECT_EQ(OfficialMenus[1].UnitMenu, "ARMAAP");
    EXPECT_EQ(OfficialMenus[1].UnitName, "ARMACA");

    conflicts::AddOfficalToDataBase();
    EXPECT_EQ(OfficialMenuCount(), 462);
    // Index 462 is the table's last row, the end of the ARMCSA tail.
    EXPECT_EQ(OfficialMenus[462].UnitMenu, "ARMCSA");
    EXPECT_EQ(OfficialMenus[462].UnitName, "ARMDRAG");
    EXPECT_EQ(OfficialMenus[462].Menu, 4);
    EXPECT_EQ(OfficialMenus[462].Button, 4);

    // The smaller fill leaves the larger one's later rows as they were.
    conflicts::AddNonCCtoDatabase();
    // The base fill rewrote rows 1 to 263 and left row 264 from the expansion fill in place.
    EXPECT_EQ(OfficialMenus[263].UnitMenu, "CORVP");
    EXPECT_FALSE(OfficialMenus[264].UnitMenu.isEmpty());
    // Clears the global tables so later tests do not see these rows.
    ResetGameData();
}
