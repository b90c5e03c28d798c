#include "tools/OrphanEdits.h"

#include "conflicts/BuildMenuLocator.h"
#include "conflicts/Statements.h"
#include "conflicts/WeaponParser.h"
#include "gamedata/GameData.h"
#include "platform/LineReader.h"
#include "platform/Text1252.h"

#include <algorithm>
#include <optional>
#include <vector>

using conflicts::LinePiece;
using platform::TextLine;

namespace tools {

namespace {

// Lines the weapon reader passes over: empty, or starting with a comment.
bool skipped(std::string_view line)
{
    const std::string_view raw = conflicts::BuildMenuLocator::stripLead(line);
    return raw.empty() || raw.starts_with("//") || raw.starts_with("/*");
}

FileEdit without(std::vector<TextLine> lines, std::size_t begin, std::size_t end)
{
    lines.erase(lines.begin() + std::ptrdiff_t(begin), lines.begin() + std::ptrdiff_t(end));
    return {platform::joinLinesKeepingEnds(lines), true};
}

} // namespace

FileEdit RemoveWeaponSection(std::string_view bytes, std::string_view section)
{
    const std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    const std::vector<std::string> plain = platform::splitLines(bytes); // the same lines, without their ends
    const std::vector<conflicts::WeaponSectionSpot> spots = conflicts::LocateWeaponSections(plain);
    const std::string wanted = platform::lower1252(section);
    const auto spot = std::find_if(spots.begin(), spots.end(), [&](const conflicts::WeaponSectionSpot& s) {
        return platform::lower1252(s.Section) == wanted;
    });
    if (spot == spots.end())
        return {std::string(bytes), false};

    const std::size_t start = spot->headerLine;
    // Never past the next weapon the check reads.
    std::size_t end = std::next(spot) != spots.end() ? std::next(spot)->headerLine : lines.size();
    int depth = 0;
    for (std::size_t i = start; i < end; ++i) {
        if (skipped(plain[i]))
            continue;
        const std::vector<LinePiece> pieces = conflicts::splitLine(plain[i]);
        for (std::size_t p = i == start ? 1 : 0; p < pieces.size(); ++p) {
            const LinePiece& piece = pieces[p];
            if (piece.kind == LinePiece::Kind::Open) {
                ++depth;
            } else if (piece.kind == LinePiece::Kind::Close) {
                depth = std::max(0, depth - 1);
            } else if (piece.kind == LinePiece::Kind::Header && depth == 0 &&
                       !conflicts::isDamageHeader(
                           std::string_view(plain[i]).substr(piece.begin, piece.end - piece.begin))) {
                end = std::max(start + 1, i);
                break;
            }
        }
    }
    return without(lines, start, end);
}

FileEdit RemoveWeaponDigestSection(std::string_view bytes, std::string_view section)
{
    const std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    std::string header = "[";
    header.append(platform::lower1252(section)).append("]");
    for (std::size_t i = 1; i < lines.size(); ++i) { // line 0 names the archive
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
    for (const TextLine& line : platform::splitLinesKeepingEnds(bytes))
        if (!conflicts::splitLine(line.text).empty())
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
        if (!line.text.starts_with(key))
            continue;
        line.text = key + std::string(value) + ";";
        found = true;
    }
    return {platform::joinLinesKeepingEnds(lines), found};
}

} // namespace tools
