/*
 * Edits the bytes of one file for the orphan repairs, each returning a FileEdit whose found flag
 * says whether its target was there; when it was not, the original bytes come back unchanged.
 * Weapon sections are found with conflicts::WeaponSections. Digest edits split the file into lines
 * that keep their own endings, change or drop whole lines, and join them back. HoldsNothing
 * decides whether a file has anything left besides comments.
 */
#include "tools/OrphanEdits.h"

#include "conflicts/WeaponParser.h"
#include "gamedata/GameData.h"
#include "platform/DefinitionTokens.h"
#include "platform/LineReader.h"
#include "platform/Text1252.h"

#include <optional>
#include <vector>

namespace tools {

using platform::TextLine;

namespace {

// Takes the lines by value, so the caller's vector is not touched; drops the half-open range
// [begin, end).
FileEdit without(std::vector<TextLine> lines, std::size_t begin, std::size_t end)
{
    lines.erase(lines.begin() + std::ptrdiff_t(begin), lines.begin() + std::ptrdiff_t(end));
    return {platform::joinLinesKeepingEnds(lines), true};
}

} // namespace

FileEdit RemoveWeaponSection(std::string_view bytes, std::string_view section)
{
    const std::string wanted = platform::lower1252(section);
    conflicts::WeaponSections sections(bytes);
    conflicts::WeaponSectionSpot spot;
    while (sections.next(spot)) {
        // Up to the next weapon the check reads; a damage block after the section's closing
        // brace goes with it.
        if (platform::equalsFolded(spot.Section, wanted)) {
            // The cut's own bounds are returned with the new bytes, so the caller knows which byte
            // range left the file.
            const platform::ByteEdit cut = platform::removalOf(bytes, spot.header.begin, spot.end);
            return {platform::applyEdits(bytes, {cut}), true, cut.begin, cut.end};
        }
    }
    return {std::string(bytes), false};
}

FileEdit RemoveWeaponDigestSection(std::string_view bytes, std::string_view section)
{
    const std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    std::string header = "[";
    header.append(platform::lower1252(section)).append("]");
    for (std::size_t i = 1; i < lines.size(); ++i) { // line 0 names the archive
        // The whole line must equal the lowercased header, so section "Laser" matches a line
        // "[LASER]".
        if (platform::lower1252(lines[i].text) != header)
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !lines[end].text.starts_with('['))
            ++end;
        return without(lines, i, end);
    }
    return {std::string(bytes), false};
}

bool HoldsNothing(std::string_view bytes)
{
    platform::TokenReader reader(bytes);
    platform::Token t;
    // Any token that is not a comment means the file still holds something; an empty text gives
    // true.
    while (reader.next(t))
        if (!t.is(platform::Token::Kind::Comment))
            return false;
    return true;
}

std::string_view fieldKey(WeaponField field)
{
    switch (field) {
    case WeaponField::Weapon1: return "Weapon1";
    case WeaponField::Weapon2: return "Weapon2";
    case WeaponField::Weapon3: return "Weapon3";
    case WeaponField::ExplodeAs: return "ExplodeAs";
    case WeaponField::SelfDestructAs: return "SelfDestructAs";
    }
    return {};
}

FileEdit RewriteUnitDigestField(std::string_view bytes, WeaponField field, std::string_view value)
{
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    const std::string key = std::string(fieldKey(field)) + "=";
    bool found = false;
    for (TextLine& line : lines) {
        // The match is case-sensitive and must start the line, and every matching line is
        // rewritten, not only the first; its line ending is kept.
        if (!line.text.starts_with(key))
            continue;
        line.text = key + std::string(value) + ";";
        found = true;
    }
    return {platform::joinLinesKeepingEnds(lines), found};
}

} // namespace tools
