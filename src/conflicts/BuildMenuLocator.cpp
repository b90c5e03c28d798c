#include "conflicts/BuildMenuLocator.h"

#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

namespace {

using platform::Token;

std::optional<BuildMenuKey> knownKey(std::string_view rawKey)
{
    if (platform::equalsFolded(rawKey, "unitmenu"))
        return BuildMenuKey::UnitMenu;
    if (platform::equalsFolded(rawKey, "menu"))
        return BuildMenuKey::Menu;
    if (platform::equalsFolded(rawKey, "button"))
        return BuildMenuKey::Button;
    if (platform::equalsFolded(rawKey, "unitname"))
        return BuildMenuKey::UnitName;
    return std::nullopt;
}

std::string shown(const std::string& value) { return value.empty() ? std::string("(none)") : value; }

} // namespace

BuildMenuLocator::BuildMenuLocator(std::string_view bytes, std::size_t firstLine, ParseNotes* notes)
    : m_bytes(bytes)
{
    platform::TokenReader reader(bytes, firstLine);
    Token t;
    bool notedStray = false;
    while (reader.next(t)) {
        if (t.is(Token::Kind::Header)) {
            if (!m_blocks.empty())
                m_blocks.back().end = t.begin;
            BuildMenuBlock block;
            block.ordinal = static_cast<int>(m_blocks.size()) + 1;
            block.header = t;
            block.end = bytes.size();
            block.firstStatement = m_statements.size();
            m_blocks.push_back(block);
            continue;
        }
        if (!t.isKeyed())
            continue;
        noteEmptyByLineEnd(bytes, t, notes);
        if (m_blocks.empty()) {
            if (notes && !notedStray)
                notes->add(t.line, "key line before the first entry, skipped");
            notedStray = true;
            continue;
        }
        if (const std::optional<BuildMenuKey> key = knownKey(platform::rawKey(bytes, t))) {
            m_statements.push_back({*key, t});
            ++m_blocks.back().statementCount;
        }
    }
}

const BuildMenuBlock* BuildMenuLocator::find(int ordinal) const
{
    if (ordinal < 1 || static_cast<std::size_t>(ordinal) > m_blocks.size())
        return nullptr;
    return &m_blocks[static_cast<std::size_t>(ordinal) - 1];
}

std::span<const BuildMenuStatement> BuildMenuLocator::statements(const BuildMenuBlock& block) const
{
    if (block.firstStatement + block.statementCount > m_statements.size())
        return {};
    return std::span<const BuildMenuStatement>(m_statements).subspan(block.firstStatement, block.statementCount);
}

std::string_view BuildMenuLocator::value(const BuildMenuStatement& statement) const
{
    return checkValue(m_bytes, statement.token);
}

BuildMenuIdentity identityOf(const BuildMenuLocator& locator, const BuildMenuBlock& block)
{
    BuildMenuIdentity identity;
    for (const BuildMenuStatement& s : locator.statements(block)) {
        if (s.key == BuildMenuKey::UnitName)
            identity.UnitName = platform::lower1252(locator.value(s));
        else if (s.key == BuildMenuKey::UnitMenu)
            identity.UnitMenu = platform::lower1252(locator.value(s));
    }
    return identity;
}

std::optional<BuildMenuBlock> LocateMenuEntry(const BuildMenuLocator& locator, int menuEntry, std::string_view unitName,
                                              std::string_view unitMenu, std::string* reason)
{
    const BuildMenuBlock* block = locator.find(menuEntry);
    const std::string number = std::to_string(menuEntry);
    if (!block) {
        if (reason)
            *reason =
                "it has no build-menu entry " + number + " (it holds " + std::to_string(locator.blocks().size()) + ")";
        return std::nullopt;
    }
    const BuildMenuIdentity found = identityOf(locator, *block);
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

std::optional<BuildMenuBlock> LocateMenuEntry(const BuildMenuLocator& locator, const gamedata::BuildMenuRecord& record,
                                              std::string* reason)
{
    std::optional<BuildMenuBlock> block =
        LocateMenuEntry(locator, record.MenuEntry, platform::encode1252(record.UnitName),
                        platform::encode1252(record.UnitMenu), reason);
    if (!block)
        return block;
    // The place as the check read it, where the block gives one: a block that was moved
    // since is not the record's any more.
    std::optional<std::string> menu;
    std::optional<int> button;
    for (const BuildMenuStatement& s : locator.statements(*block)) {
        const std::string value = platform::lower1252(locator.value(s));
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
