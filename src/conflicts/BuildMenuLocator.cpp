#include "conflicts/BuildMenuLocator.h"

#include "core/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

namespace {

bool isLead(char c) { return c == '\t' || c == ' ' || c == '\0'; }

std::optional<BuildMenuKey> knownKey(std::string_view lowKey)
{
    if (lowKey == "unitmenu")
        return BuildMenuKey::UnitMenu;
    if (lowKey == "menu")
        return BuildMenuKey::Menu;
    if (lowKey == "button")
        return BuildMenuKey::Button;
    if (lowKey == "unitname")
        return BuildMenuKey::UnitName;
    return std::nullopt;
}

// The statements of line lineIndex from pos up to stop. atLineStart: the first statement
// starts the line, and a ";" before its "=" makes the whole line no key line.
void readStatements(const std::string& line, std::size_t lineIndex, std::size_t pos, std::size_t stop,
                    bool atLineStart, std::vector<BuildMenuStatement>& out, ParseNotes* notes)
{
    bool first = atLineStart;
    while (pos < stop) {
        while (pos < stop && isLead(line[pos]))
            ++pos;
        if (pos >= stop)
            break;
        const std::string low = platform::lower1252(std::string_view(line).substr(pos, stop - pos));
        if (low.starts_with("//"))
            break;
        const KeyValue kv = findKeyValue(low);
        if (kv.problem == KeyValue::Problem::NoEquals)
            break;
        const std::size_t semicolon = low.find(';');
        if (kv.problem == KeyValue::Problem::SemicolonFirst) {
            if (notes)
                notes->add(lineIndex, keyProblemNote(kv));
            if (first)
                break;
            pos += semicolon + 1;
            continue;
        }
        if (kv.emptyByLineEnd && notes)
            notes->add(lineIndex, keyProblemNote(kv));
        const bool terminated = semicolon != std::string::npos;
        if (const std::optional<BuildMenuKey> key = knownKey(std::string_view(low).substr(0, kv.equals))) {
            BuildMenuStatement s;
            s.key = *key;
            s.line = lineIndex;
            s.begin = pos;
            s.end = terminated ? pos + semicolon + 1 : stop;
            s.valueBegin = pos + kv.start;
            s.valueLength = kv.length;
            s.terminated = terminated;
            out.push_back(s);
        }
        if (!terminated)
            break;
        pos += semicolon + 1;
        first = false;
    }
}

std::string shown(const std::string& value) { return value.empty() ? std::string("(none)") : value; }

} // namespace

std::string_view BuildMenuLocator::stripLead(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && isLead(line[i]))
        ++i;
    return line.substr(i);
}

BuildMenuLocator::BuildMenuLocator(const std::vector<std::string>& lines, std::size_t firstLine)
    : m_kinds(lines.size(), BuildMenuLineKind::Ignored)
{
    bool inBlockComment = false;
    for (std::size_t i = firstLine; i < lines.size(); ++i) {
        const std::string_view text = stripLead(lines[i]);
        if (text.empty() || text.starts_with("//"))
            continue;
        const bool header = text.front() == '[';
        // The normalised copy drops these lines, so the archive's file must not count them;
        // a header keeps its place with a brace behind it.
        if (!header && text.find_first_of("{}") != std::string_view::npos)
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
        if (header) {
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

std::vector<BuildMenuStatement> BuildMenuLocator::statements(const std::vector<std::string>& lines,
                                                             const BuildMenuBlock& block, ParseNotes* notes) const
{
    std::vector<BuildMenuStatement> found;
    const std::size_t end = std::min({block.endLine, lines.size(), m_kinds.size()});
    for (std::size_t i = block.headerLine; i < end; ++i) {
        const std::string& line = lines[i];
        if (m_kinds[i] == BuildMenuLineKind::Key) {
            readStatements(line, i, line.size() - stripLead(line).size(), line.size(), true, found, notes);
        } else if (i == block.headerLine && m_kinds[i] == BuildMenuLineKind::Header) {
            // A block on one line: its statements follow the header, inside its braces.
            const std::size_t close = line.find(']');
            if (close == std::string::npos)
                continue;
            std::size_t pos = close + 1;
            const std::size_t stop = std::min(line.find('}', pos), line.size());
            while (pos < stop && (isLead(line[pos]) || line[pos] == '{'))
                ++pos;
            readStatements(line, i, pos, stop, false, found, notes);
        }
    }
    return found;
}

std::string_view statementValue(const std::vector<std::string>& lines, const BuildMenuStatement& statement)
{
    if (statement.line >= lines.size())
        return {};
    const std::string& line = lines[statement.line];
    if (statement.valueBegin > line.size())
        return {};
    return std::string_view(line).substr(statement.valueBegin, statement.valueLength);
}

BuildMenuIdentity identityOf(const std::vector<std::string>& lines, const BuildMenuLocator& locator,
                             const BuildMenuBlock& block)
{
    BuildMenuIdentity identity;
    for (const BuildMenuStatement& s : locator.statements(lines, block)) {
        if (s.key == BuildMenuKey::UnitName)
            identity.UnitName = platform::lower1252(statementValue(lines, s));
        else if (s.key == BuildMenuKey::UnitMenu)
            identity.UnitMenu = platform::lower1252(statementValue(lines, s));
    }
    return identity;
}

std::optional<BuildMenuBlock> LocateMenuEntry(const std::vector<std::string>& lines, std::size_t firstLine,
                                              int menuEntry, std::string_view unitName, std::string_view unitMenu,
                                              std::string* reason)
{
    const BuildMenuLocator locator(lines, firstLine);
    const BuildMenuBlock* block = locator.find(menuEntry);
    const std::string number = std::to_string(menuEntry);
    if (!block) {
        if (reason)
            *reason = "it has no build-menu entry " + number + " (it holds " + std::to_string(locator.blocks().size()) +
                      ")";
        return std::nullopt;
    }
    const BuildMenuIdentity found = identityOf(lines, locator, *block);
    const std::string name = platform::lower1252(unitName);
    const std::string menu = platform::lower1252(unitMenu);
    if (found.UnitName != name || found.UnitMenu != menu) {
        if (reason)
            *reason = "its build-menu entry " + number + " builds " + shown(found.UnitName) + " for " +
                      shown(found.UnitMenu) + ", not " + shown(name) + " for " + shown(menu);
        return std::nullopt;
    }
    return *block;
}

std::optional<BuildMenuBlock> LocateMenuEntry(const std::vector<std::string>& lines, std::size_t firstLine,
                                              const BuildMenuRecord& record, std::string* reason)
{
    std::optional<BuildMenuBlock> block = LocateMenuEntry(lines, firstLine, record.MenuEntry,
                                                          platform::encode1252(record.UnitName),
                                                          platform::encode1252(record.UnitMenu), reason);
    if (!block)
        return block;
    // The place as the check read it, where the block gives one: a block that was moved
    // since is not the record's any more.
    const BuildMenuLocator locator(lines, firstLine);
    std::optional<std::string> menu;
    std::optional<int> button;
    for (const BuildMenuStatement& s : locator.statements(lines, *block)) {
        const std::string value = platform::lower1252(statementValue(lines, s));
        if (s.key == BuildMenuKey::Menu && !value.empty())
            menu = platform::encode1252(platform::generalForm(platform::numericPrefix(value)));
        else if (s.key == BuildMenuKey::Button && !value.empty()) {
            bool clamped = false;
            button = clampRounded(platform::numericPrefix(value), 0, 255, &clamped);
        }
    }
    const std::string recordMenu = platform::encode1252(record.Menu);
    if ((menu && *menu != recordMenu) || (button && *button != record.Button)) {
        if (reason)
            *reason = "its build-menu entry " + std::to_string(record.MenuEntry) + " is on menu " +
                      menu.value_or(recordMenu) + ", button " + std::to_string(button.value_or(record.Button)) +
                      ", not on menu " + recordMenu + ", button " + std::to_string(record.Button);
        return std::nullopt;
    }
    return block;
}

} // namespace conflicts
