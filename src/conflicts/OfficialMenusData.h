#pragma once
// The game's own build menus, which no build-menu file in an archive describes: one table
// for an installation without the expansion and one for an installation with it.
#include <cstdint>
#include <span>

namespace conflicts {

struct OfficialMenuRow {
    const char* UnitMenu; // builder, upper case
    const char* UnitName; // unit built, upper case
    std::uint8_t Menu;
    std::uint8_t Button;
};

// Rows in the order the merge appends them.
std::span<const OfficialMenuRow> baseMenuTable();      // without the expansion
std::span<const OfficialMenuRow> expansionMenuTable(); // with "ccdata.ccx"

} // namespace conflicts
