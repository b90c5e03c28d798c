#pragma once
// The one numbering of build-menu entries. The conflict check reads the work folder's
// normalised copy of a build-menu file; the fixers, the editor, the aligner and the orphan
// repairs rewrite the archive's own file. All of them find an entry through this class, so
// entry k means the same block in both forms of the file.
//
// A line counts only as it survives the extraction's normalising: lines holding "{" or "}",
// empty lines and "//" comments are ignored, leading TABs, blanks and NULs do not matter.
// Lines inside a "/* ... */" comment are ignored as well. Of the remaining lines, one that
// starts with "[" is an entry's header; every other line is a key line of the entry above it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace conflicts {

enum class BuildMenuLineKind { Ignored, Header, Key };

struct BuildMenuBlock {
    int ordinal = 0;             // 1-based, the entry's MenuEntry
    std::size_t headerLine = 0;  // index of the header line
    std::size_t endLine = 0;     // one past the entry's last line (next header or end of file)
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

    // The line without its leading run of TABs, blanks and NULs.
    static std::string_view stripLead(std::string_view line);

private:
    std::vector<BuildMenuLineKind> m_kinds;
    std::vector<BuildMenuBlock> m_blocks;
};

} // namespace conflicts
