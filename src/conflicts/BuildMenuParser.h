#pragma once
// Build-menu files of the work folder: the normalised copies that the extraction wrote
// (first line the archive name, then the archive's lines without braces, comments, empty
// lines and leading blanks). Entries are numbered, and their statements read, by
// BuildMenuLocator, which every edit of a build-menu file uses too: a line may hold several
// statements, and a block written on one line holds them after its header.
#include <cstdint>
#include <functional>
#include <string>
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
BuildMenuFileValues ParseBuildMenuLines(const std::vector<std::string>& lines,
                                        const std::function<bool(const std::string&)>& unitExists,
                                        ParseNotes* notes = nullptr);

} // namespace conflicts
