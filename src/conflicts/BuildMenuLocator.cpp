#include "conflicts/BuildMenuLocator.h"

namespace conflicts {

std::string_view BuildMenuLocator::stripLead(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == '\t' || line[i] == ' ' || line[i] == '\0'))
        ++i;
    return line.substr(i);
}

BuildMenuLocator::BuildMenuLocator(const std::vector<std::string>& lines, std::size_t firstLine)
    : m_kinds(lines.size(), BuildMenuLineKind::Ignored)
{
    bool inBlockComment = false;
    for (std::size_t i = firstLine; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        // The normalised copy drops these lines, so the archive's file must not count them.
        if (raw.find_first_of("{}") != std::string::npos)
            continue;
        const std::string_view text = stripLead(raw);
        if (text.empty() || text.starts_with("//"))
            continue;
        if (inBlockComment) {
            if (text.find("*/") != std::string_view::npos)
                inBlockComment = false;
            continue;
        }
        if (text.starts_with("/*")) {
            inBlockComment = text.find("*/", 2) == std::string_view::npos;
            continue;
        }
        if (text.front() == '[') {
            m_kinds[i] = BuildMenuLineKind::Header;
            if (!m_blocks.empty())
                m_blocks.back().endLine = i;
            m_blocks.push_back({static_cast<int>(m_blocks.size()) + 1, i, lines.size()});
        } else {
            m_kinds[i] = BuildMenuLineKind::Key;
        }
    }
}

const BuildMenuBlock* BuildMenuLocator::find(int ordinal) const
{
    if (ordinal < 1 || static_cast<std::size_t>(ordinal) > m_blocks.size())
        return nullptr;
    return &m_blocks[static_cast<std::size_t>(ordinal) - 1];
}

} // namespace conflicts
