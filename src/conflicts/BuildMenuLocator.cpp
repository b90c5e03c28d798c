#include "conflicts/BuildMenuLocator.h"

#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

namespace {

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

bool isBrace(char c) { return c == '{' || c == '}'; }

void note(ParseNotes* notes, std::size_t lineIndex, KeyValue::Problem problem, bool emptyByLineEnd)
{
    if (!notes)
        return;
    KeyValue kv;
    kv.problem = problem;
    kv.emptyByLineEnd = emptyByLineEnd;
    notes->add(lineIndex, keyProblemNote(kv));
}

// The statements of line lineIndex from pos on. A statement ends at its ";" or at a brace;
// braces and blanks between statements are passed over, and a "//" there ends the line.
// atLineStart: the first statement starts the line, and a ";" before its "=" makes the
// whole line no key line.
void readStatements(const std::string& line, std::size_t lineIndex, std::size_t pos, bool atLineStart,
                    std::vector<BuildMenuStatement>& out, ParseNotes* notes)
{
    bool first = atLineStart;
    const std::size_t size = line.size();
    while (pos < size) {
        while (pos < size && (IsBlankByte(line[pos]) || isBrace(line[pos])))
            ++pos;
        if (pos >= size || line.compare(pos, 2, "//") == 0)
            break;
        const std::size_t stop = line.find_first_of(";{}", pos);
        const bool terminated = stop != std::string::npos && line[stop] == ';';
        const bool braced = stop != std::string::npos && !terminated;
        const std::size_t textEnd = stop == std::string::npos ? size : stop;
        const std::size_t equals = line.find('=', pos);
        if (equals == std::string::npos)
            break; // nothing on the rest of the line carries a key
        if (equals > textEnd) {
            if (braced) {
                pos = stop; // text in front of a brace carries no key
                first = false;
                continue;
            }
            note(notes, lineIndex, KeyValue::Problem::SemicolonFirst, false);
            if (first)
                break;
            pos = stop + 1;
            continue;
        }
        BuildMenuStatement s;
        s.line = lineIndex;
        s.begin = pos;
        s.valueBegin = equals + 1;
        s.terminated = terminated;
        if (stop != std::string::npos) {
            s.valueLength = stop - s.valueBegin;
            s.end = terminated ? stop + 1 : stop;
        } else {
            // Without a ";" the line's last character is taken for it.
            const bool empty = size - equals < 2;
            if (empty)
                note(notes, lineIndex, KeyValue::Problem::None, true);
            s.valueLength = empty ? 0 : size - equals - 2;
            s.end = size;
        }
        const std::string key = platform::lower1252(std::string_view(line).substr(pos, equals - pos));
        if (const std::optional<BuildMenuKey> known = knownKey(key)) {
            s.key = *known;
            out.push_back(s);
        }
        if (stop == std::string::npos)
            break;
        pos = terminated ? stop + 1 : stop;
        first = false;
    }
}

std::string shown(const std::string& value) { return value.empty() ? std::string("(none)") : value; }

} // namespace

std::string_view BuildMenuLocator::stripLead(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && IsBlankByte(line[i]))
        ++i;
    return line.substr(i);
}

BuildMenuLocator::BuildMenuLocator(const std::vector<std::string>& lines, std::size_t firstLine)
    : m_kinds(lines.size(), BuildMenuLineKind::Ignored)
{
    bool inBlockComment = false;
    for (std::size_t i = firstLine; i < lines.size(); ++i) {
        // The lines the work copy keeps, read as it keeps them.
        const std::optional<std::string_view> text = BuildMenuLineText(lines[i]);
        if (!text)
            continue;
        if (inBlockComment) {
            if (text->find("*/") != std::string_view::npos)
                inBlockComment = false;
            continue;
        }
        if (text->starts_with("/*")) {
            inBlockComment = text->find("*/", 2) == std::string_view::npos;
            continue;
        }
        if (text->front() == '[') {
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
            readStatements(line, i, line.size() - BuildMenuLineText(line)->size(), true, found, notes);
        } else if (i == block.headerLine && m_kinds[i] == BuildMenuLineKind::Header) {
            // A block begun or written whole on its header's line: statements after the "]".
            const std::size_t close = line.find(']');
            if (close != std::string::npos)
                readStatements(line, i, close + 1, false, found, notes);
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
            *reason =
                "it has no build-menu entry " + number + " (it holds " + std::to_string(locator.blocks().size()) + ")";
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
    std::optional<BuildMenuBlock> block =
        LocateMenuEntry(lines, firstLine, record.MenuEntry, platform::encode1252(record.UnitName),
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
