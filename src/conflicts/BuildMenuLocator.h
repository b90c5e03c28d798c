#pragma once
// The one numbering of build-menu entries. The conflict check reads the work folder's
// canonical copy of a build-menu file; the fixers, the editor, the aligner and the orphan
// repairs rewrite the archive's own file. All of them find an entry through this file, on
// the tokens of the one reader of definition files (platform/DefinitionTokens.h), so entry k
// means the same block in both forms of the file, and an edit changes exactly the
// statements the check read.
//
// Every header opens an entry, wherever it stands: at the start of a line, after the "}" that
// closes the entry before it, or between two whole entries on one line. Headers and
// statements inside comments count for nothing. An entry runs from its header up to the
// next header, or to the end of the file.
//
// Statements: a statement's key is its whole key (platform::hasKey: without the blanks around
// it, compared without regard to case), its value as the check reads it
// (conflicts::checkValue).
//
// The locator walks a file's entries one at a time and holds only the entry in hand, so that
// a file of many tiny entries costs no more memory than one of a few.
//
// An edit finds the entry of a record with LocateMenuEntry: the record's MenuEntry, and the
// block only when its UNITNAME and UNITMENU (and its MENU and BUTTON where it has them) are
// the record's, so that an edit never changes another unit's entry.
#include "conflicts/ParseSupport.h"
#include "platform/DefinitionTokens.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gamedata {
struct BuildMenuRecord;
}

namespace conflicts {

// The keys of an entry the conflict check reads.
enum class BuildMenuKey { UnitMenu, Menu, Button, UnitName };

// One statement of an entry with one of the four keys.
struct BuildMenuStatement {
    BuildMenuKey key = BuildMenuKey::Menu;
    platform::Token token;
};

struct BuildMenuBlock {
    int ordinal = 0;        // 1-based, the entry's MenuEntry
    platform::Token header; // its header
    std::size_t end = 0;    // where the next header begins, or the end of the file
    // The statements of the four keys, in file order.
    std::vector<BuildMenuStatement> statements;
};

class BuildMenuLocator {
public:
    // firstLine: index of the first line that may belong to an entry (1 for the work
    // folder's copy, whose first line is the archive name; 0 for an archive's own file).
    // notes receives what was odd about the file's statements. bytes must outlive the
    // locator.
    explicit BuildMenuLocator(std::string_view bytes, std::size_t firstLine = 0, ParseNotes* notes = nullptr);

    std::string_view bytes() const { return m_bytes; }
    // The next entry, in file order; false after the last. block's list of statements is
    // reused from one entry to the next.
    bool next(BuildMenuBlock& block);
    // A statement's value as the check reads it (bytes of the file, case as written).
    std::string_view value(const BuildMenuStatement& statement) const;

private:
    std::string_view m_bytes;
    platform::TokenReader m_reader;
    ParseNotes* m_notes;
    std::optional<platform::Token> m_nextHeader; // the header that ended the entry given last
    int m_count = 0;
    bool m_started = false;
    bool m_notedStray = false;
};

// The UNITNAME and UNITMENU of a block as the check reads them, in lower case (the last
// statement of each key wins; empty when there is none).
struct BuildMenuIdentity {
    std::string UnitName;
    std::string UnitMenu;
};
BuildMenuIdentity identityOf(std::string_view bytes, const BuildMenuBlock& block);

// The block an edit of a build-menu record must change, in the file (bytes, from line
// firstLine on, as for BuildMenuLocator): entry menuEntry of the file, and only when its
// UNITNAME and UNITMENU equal unitName and unitMenu without regard to case (bytes,
// Windows-1252). Otherwise nothing, and *reason says why in plain words ("entry 3 builds
// armsolar for armcom, not ..."). A commented-out header or a section of another kind never
// lets another unit's entry be taken for the record's.
std::optional<BuildMenuBlock> LocateMenuEntry(std::string_view bytes, std::size_t firstLine, int menuEntry,
                                              std::string_view unitName, std::string_view unitMenu,
                                              std::string* reason);
// The same for a record of BuildMenus (its MenuEntry, UnitName and UnitMenu), and only
// when the block's MENU and BUTTON, where it has them, read as the record's Menu and
// Button: a block moved since the check is not taken for the record's.
std::optional<BuildMenuBlock> LocateMenuEntry(std::string_view bytes, std::size_t firstLine,
                                              const gamedata::BuildMenuRecord& record, std::string* reason);

} // namespace conflicts
