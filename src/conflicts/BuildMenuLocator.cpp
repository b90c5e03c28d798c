/*
 * Splits a build-menu file into entries numbered by their headers and finds the entry that an edit
 * may change. BuildMenuLocator pulls tokens from a single TokenReader. On its first call, next
 * skips keyed lines that come before the first header and notes them once. It then collects the
 * statements of the four known keys until the following header, which it keeps in m_nextHeader to
 * open the entry of the next call. identityOf reads UNITNAME and UNITMENU from a block.
 * LocateMenuEntry walks the entries to the wanted ordinal and compares that identity; its record
 * form also compares MENU and BUTTON.
 */
#include "conflicts/BuildMenuLocator.h"

#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

namespace conflicts {

namespace {

using platform::Token;

std::optional<BuildMenuKey> knownKey(std::string_view bytes, const Token& t)
{
    // Keys other than these four are dropped from the block, so a block holds only what the check
    // reads.
    if (platform::hasKey(bytes, t, "unitmenu"))
        return BuildMenuKey::UnitMenu;
    if (platform::hasKey(bytes, t, "menu"))
        return BuildMenuKey::Menu;
    if (platform::hasKey(bytes, t, "button"))
        return BuildMenuKey::Button;
    if (platform::hasKey(bytes, t, "unitname"))
        return BuildMenuKey::UnitName;
    return std::nullopt;
}

// An empty value reads as "(none)" in a reason, so a missing UNITNAME still shows as a word.
std::string shown(const std::string& value) { return value.empty() ? std::string("(none)") : value; }

} // namespace

BuildMenuLocator::BuildMenuLocator(std::string_view bytes, std::size_t firstLine, ParseNotes* notes)
    : m_bytes(bytes)
    , m_reader(bytes, firstLine)
    , m_notes(notes)
{
}

bool BuildMenuLocator::next(BuildMenuBlock& block)
{
    Token t;
    // Up to the first header, statements belong to no entry.
    while (!m_started && m_reader.next(t)) {
        if (t.is(Token::Kind::Header)) {
            m_started = true;
            m_nextHeader = t;
            break;
        }
        if (!t.isKeyed())
            continue;
        noteEmptyByLineEnd(m_bytes, t, m_notes);
        // m_notedStray limits the note to the first stray key line, while noteEmptyByLineEnd still
        // sees every stray line.
        if (m_notes && !m_notedStray)
            m_notes->add(t.line, "key line before the first entry, skipped");
        m_notedStray = true;
    }
    // With no header pending, the reader has run out: either the file had no header at all or the
    // previous entry ran to the end of the file.
    if (!m_nextHeader)
        return false;
    // Ordinals count headers from 1, so the entry opened by the k-th header is MenuEntry k.
    block.ordinal = ++m_count;
    block.header = *m_nextHeader;
    // The entry runs to the end of the file unless another header turns up. That header ends this
    // entry and is kept as the start of the next one.
    block.end = m_bytes.size();
    block.statements.clear();
    m_nextHeader.reset();
    while (m_reader.next(t)) {
        if (t.is(Token::Kind::Header)) {
            block.end = t.begin;
            m_nextHeader = t;
            break;
        }
        if (!t.isKeyed())
            continue;
        noteEmptyByLineEnd(m_bytes, t, m_notes);
        if (const std::optional<BuildMenuKey> key = knownKey(m_bytes, t))
            block.statements.push_back({*key, t});
    }
    return true;
}

std::string_view BuildMenuLocator::value(const BuildMenuStatement& statement) const
{
    return checkValue(m_bytes, statement.token);
}

BuildMenuIdentity identityOf(std::string_view bytes, const BuildMenuBlock& block)
{
    BuildMenuIdentity identity;
    for (const BuildMenuStatement& s : block.statements) {
        if (s.key == BuildMenuKey::UnitName)
            identity.UnitName = platform::lower1252(checkValue(bytes, s.token));
        else if (s.key == BuildMenuKey::UnitMenu)
            identity.UnitMenu = platform::lower1252(checkValue(bytes, s.token));
    }
    return identity;
}

std::optional<BuildMenuBlock> LocateMenuEntry(std::string_view bytes, std::size_t firstLine, int menuEntry,
                                              std::string_view unitName, std::string_view unitMenu, std::string* reason)
{
    BuildMenuLocator locator(bytes, firstLine);
    BuildMenuBlock block;
    bool found = false;
    // A menuEntry below 1 never matches, so the loop does not start and the count in the reason is
    // 0.
    while (menuEntry >= 1 && !found && locator.next(block))
        found = block.ordinal == menuEntry;
    const std::string number = std::to_string(menuEntry);
    if (!found) {
        if (reason) {
            // After a search, block still holds the last entry read, so counting on from its
            // ordinal gives the file's total. For example, asking for entry 9 in a file of 6
            // entries reports "it holds 6". A file with no entries leaves the ordinal at 0.
            int count = menuEntry >= 1 ? block.ordinal : 0;
            while (locator.next(block))
                count = block.ordinal;
            *reason = "it has no build-menu entry " + number + " (it holds " + std::to_string(count) + ")";
        }
        return std::nullopt;
    }
    const BuildMenuIdentity identity = identityOf(bytes, block);
    const std::string name = platform::lower1252(unitName);
    const std::string menu = platform::lower1252(unitMenu);
    // Both sides are lower-cased first, so ARMSOLAR matches armsolar. An entry that lacks either
    // key compares as empty and matches only an empty value given by the caller.
    if (identity.UnitName != name || identity.UnitMenu != menu) {
        if (reason)
            *reason = "its build-menu entry " + number + " builds " + shown(identity.UnitName) + " for " +
                      shown(identity.UnitMenu) + ", not " + shown(name) + " for " + shown(menu);
        return std::nullopt;
    }
    return block;
}

std::optional<BuildMenuBlock> LocateMenuEntry(std::string_view bytes, std::size_t firstLine,
                                              const gamedata::BuildMenuRecord& record, std::string* reason)
{
    std::optional<BuildMenuBlock> block =
        LocateMenuEntry(bytes, firstLine, record.MenuEntry, platform::encode1252(record.UnitName),
                        platform::encode1252(record.UnitMenu), reason);
    if (!block)
        return block;
    // The place as the check read it, where the block gives one: a block that was moved
    // since is not the record's any more.
    std::optional<std::string> menu;
    // Only non-empty MENU and BUTTON values are read, each the same way the parser reads them, and
    // the last statement of each key wins.
    std::optional<int> button;
    for (const BuildMenuStatement& s : block->statements) {
        const std::string value = platform::lower1252(checkValue(bytes, s.token));
        if (s.key == BuildMenuKey::Menu && !value.empty())
            menu = platform::encode1252(platform::generalForm(platform::numericPrefix(value)));
        else if (s.key == BuildMenuKey::Button && !value.empty()) {
            bool clamped = false;
            // Values outside 0 to 255 are clamped, so a BUTTON of 300 compares as 255.
            button = clampRounded(platform::numericPrefix(value), 0, 255, &clamped);
        }
    }
    const std::string recordMenu = platform::encode1252(record.Menu);
    // A key the block lacks is not compared, so a block without MENU or BUTTON still matches. In
    // the reason, a missing side falls back to the record's own value.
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
