#pragma once
// Build-menu files of the work folder: the canonical copies that the extraction wrote (first
// line the archive name, then each header and statement of the archive's file on a line of
// its own). Entries are numbered, and their statements read, by BuildMenuLocator, which every
// edit of a build-menu file uses too.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conflicts/ParseSupport.h"

namespace conflicts {

struct BuildMenuEntry {
    int MenuEntry = 0;      // the entry's ordinal in its file
    std::string UnitMenu;   // lower case
    std::string UnitName;   // lower case
    std::string Menu = "0"; // the page as decimal text
    std::uint8_t Button = 0;
    bool rejected = false; // builder not loaded, or an empty menu, button or unit name

    bool operator==(const BuildMenuEntry&) const = default;
};

struct BuildMenuFileValues {
    std::string SourceUFO;               // the first line
    std::vector<BuildMenuEntry> entries; // every entry, rejected ones included
};

// unitExists answers whether a loaded unit has the given (lower-case) unit name.
BuildMenuFileValues ParseBuildMenuFile(std::string_view bytes,
                                       const std::function<bool(const std::string&)>& unitExists,
                                       ParseNotes* notes = nullptr);

} // namespace conflicts
