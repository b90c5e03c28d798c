#pragma once
// The one numbering of build-menu entries. The conflict check reads the work folder's
// normalised copy of a build-menu file; the fixers, the editor, the aligner and the orphan
// repairs rewrite the archive's own file. All of them find an entry through this file, so
// entry k means the same block in both forms of the file, and an edit changes exactly the
// statements the check read.
//
// A line counts only as the extraction's normalising reads it (BuildMenuLineText): from its
// first statement or header on, past the TABs, blanks, NULs and braces in front of it; a
// line of nothing else, or of a "//" comment after that, is ignored. Lines inside a
// "/* ... */" comment are ignored as well. Of the remaining lines, one whose text starts
// with "[" is an entry's header; every other line is a key line of the entry above it.
//
// Statements: a key line holds one or more "key=value;" statements, with braces before,
// between or after them ("{ MENU=2;", "BUTTON=1; }"); a header line may hold some after its
// "]" (a block begun or written whole on one line). A statement's key is the text before
// its first "=" (compared without regard to case, a blank before the "=" makes it another
// key), its value the text up to the next ";" or brace; with neither, the value is the
// rest of the line less its last character.
//
// An edit finds the entry of a record with LocateMenuEntry: the record's MenuEntry, and the
// block only when its UNITNAME and UNITMENU (and its MENU and BUTTON where it has them) are
// the record's, so that an edit never changes another unit's entry.
#include "conflicts/ParseSupport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BuildMenuRecord;

namespace conflicts {

enum class BuildMenuLineKind { Ignored, Header, Key };

struct BuildMenuBlock {
    int ordinal = 0;            // 1-based, the entry's MenuEntry
    std::size_t headerLine = 0; // index of the header line
    std::size_t endLine = 0;    // one past the entry's last line (next header or end of file)
};

// The keys of an entry the conflict check reads.
enum class BuildMenuKey { UnitMenu, Menu, Button, UnitName };

// One statement of an entry with one of the four keys, where the check reads it.
struct BuildMenuStatement {
    BuildMenuKey key = BuildMenuKey::Menu;
    std::size_t line = 0;       // index of its line
    std::size_t begin = 0;      // first byte of its key in the line
    std::size_t end = 0;        // one past the statement: past its ";", or the end of its text
    std::size_t valueBegin = 0; // the value as the check reads it (after the "=")
    std::size_t valueLength = 0;
    bool terminated = true; // false: no ";" ends it (a brace does, or the line's end, whose
                            // last character was then cut off)
};

class BuildMenuLocator {
public:
    // firstLine: index of the first line that may belong to an entry (1 for the work
    // folder's copy, whose first line is the archive name; 0 for an archive's own file).
    explicit BuildMenuLocator(const std::vector<std::string>& lines, std::size_t firstLine = 0);

    // One kind per line; lines before firstLine are Ignored.
    const std::vector<BuildMenuLineKind>& kinds() const { return m_kinds; }
    const std::vector<BuildMenuBlock>& blocks() const { return m_blocks; }
    // The block with the given ordinal, or nullptr.
    const BuildMenuBlock* find(int ordinal) const;

    // The statements of the four keys in the block, in file order (lines are the ones the
    // locator was made from). notes receives what was odd about any statement of the block.
    std::vector<BuildMenuStatement> statements(const std::vector<std::string>& lines, const BuildMenuBlock& block,
                                               ParseNotes* notes = nullptr) const;

    // The line without its leading run of TABs, blanks and NULs.
    static std::string_view stripLead(std::string_view line);

private:
    std::vector<BuildMenuLineKind> m_kinds;
    std::vector<BuildMenuBlock> m_blocks;
};

// The value of a statement as the check reads it (bytes of the line, case as written).
std::string_view statementValue(const std::vector<std::string>& lines, const BuildMenuStatement& statement);

// The UNITNAME and UNITMENU of a block as the check reads them, in lower case (the last
// statement of each key wins; empty when there is none).
struct BuildMenuIdentity {
    std::string UnitName;
    std::string UnitMenu;
};
BuildMenuIdentity identityOf(const std::vector<std::string>& lines, const BuildMenuLocator& locator,
                             const BuildMenuBlock& block);

// The block an edit of a build-menu record must change: entry menuEntry of the file (lines,
// with firstLine as for BuildMenuLocator), and only when its UNITNAME and UNITMENU equal
// unitName and unitMenu without regard to case (bytes, Windows-1252). Otherwise nothing,
// and *reason says why in plain words ("entry 3 builds armsolar for armcom, not ..."). A
// commented-out header, a header sharing its line with a brace or a section of another kind
// never lets another unit's entry be taken for the record's.
std::optional<BuildMenuBlock> LocateMenuEntry(const std::vector<std::string>& lines, std::size_t firstLine,
                                              int menuEntry, std::string_view unitName, std::string_view unitMenu,
                                              std::string* reason);
// The same for a record of BuildMenus (its MenuEntry, UnitName and UnitMenu), and only
// when the block's MENU and BUTTON, where it has them, read as the record's Menu and
// Button: a block moved since the check is not taken for the record's.
std::optional<BuildMenuBlock> LocateMenuEntry(const std::vector<std::string>& lines, std::size_t firstLine,
                                              const BuildMenuRecord& record, std::string* reason);

} // namespace conflicts
