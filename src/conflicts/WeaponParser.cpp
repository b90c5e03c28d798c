#include "conflicts/WeaponParser.h"

#include "conflicts/BuildMenuLocator.h"
#include "files/TaggedFiles.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

#include <algorithm>
#include <limits>

namespace conflicts {
namespace {

// The section name of a header line that starts with "[": up to the first "]", or the
// rest of the line when there is none.
std::string_view headerName(std::string_view line, bool* closed)
{
    const std::size_t close = line.find(']', 1);
    *closed = close != std::string_view::npos;
    return *closed ? line.substr(1, close - 1) : line.substr(1);
}

std::int16_t readID(std::string_view text, std::size_t lineIndex, ParseNotes* notes)
{
    bool clamped = false;
    const int id = clampRounded(platform::numericPrefix(text), std::numeric_limits<std::int16_t>::min(),
                                std::numeric_limits<std::int16_t>::max(), &clamped);
    if (clamped && notes)
        notes->add(lineIndex, "weapon ID out of range, clamped to " + std::to_string(id));
    return static_cast<std::int16_t>(id);
}

bool readTag(const std::vector<std::string>& lines, std::string* archive)
{
    if (lines.size() < 2 || lines[0] != TaggedFileComment)
        return false;
    const std::string& source = lines[1];
    if (source.size() < TaggedFileSourceKey.size() + 1 || !source.starts_with(TaggedFileSourceKey) ||
        source.back() != ';')
        return false;
    *archive = source.substr(TaggedFileSourceKey.size(), source.size() - TaggedFileSourceKey.size() - 1);
    return true;
}

} // namespace

bool isDamageHeader(std::string_view line)
{
    if (line.empty() || line.front() != '[')
        return false;
    bool closed = false;
    std::string_view name = headerName(line, &closed);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return platform::lower1252(name) == "damage";
}

std::vector<WeaponSectionSpot> LocateWeaponSections(const std::vector<std::string>& lines, std::size_t firstLine)
{
    std::vector<WeaponSectionSpot> sections;
    int depth = 0;
    bool opened = false;        // the section's own block has begun
    bool nestedPending = false; // the next "{" opens a nested block
    for (std::size_t i = firstLine; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view raw = BuildMenuLocator::stripLead(line);
        if (raw.empty() || raw.starts_with("//") || raw.starts_with("/*"))
            continue;
        const std::vector<LinePiece> pieces = splitLine(line);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const LinePiece& piece = pieces[p];
            switch (piece.kind) {
            case LinePiece::Kind::Header: {
                const std::string_view header = line.substr(piece.begin, piece.end - piece.begin);
                if (p == 0 && !isDamageHeader(header)) {
                    bool closed = false;
                    sections.push_back({std::string(headerName(header, &closed)), i, closed, std::nullopt, {}});
                    depth = 0;
                    opened = false;
                    nestedPending = false;
                } else {
                    nestedPending = true;
                }
                break;
            }
            case LinePiece::Kind::Open:
                ++depth;
                if (nestedPending)
                    nestedPending = false;
                else if (!opened && depth == 1)
                    opened = true;
                break;
            case LinePiece::Kind::Close: depth = std::max(0, depth - 1); break;
            case LinePiece::Kind::Statement:
                if (!sections.empty() && !sections.back().idLine && depth == (opened ? 1 : 0) &&
                    isStatement(line, piece, "id")) {
                    sections.back().idLine = i;
                    sections.back().idStatement = piece;
                }
                break;
            }
        }
    }
    return sections;
}

WeaponFileValues ParseWeaponLines(const std::vector<std::string>& lines, ParseNotes* notes)
{
    WeaponFileValues file;
    std::size_t first = 0;
    if (readTag(lines, &file.SourceUFO)) {
        first = 2;
    } else {
        // A file that starts with the comment but lost its source line still skips both.
        first = !lines.empty() && lines[0] == TaggedFileComment ? 2 : 0;
        if (notes)
            notes->add(first == 2 ? 1 : 0, "no source tag, archive unknown");
    }

    const std::vector<WeaponSectionSpot> spots = LocateWeaponSections(lines, first);
    std::size_t next = 0; // the spot whose header comes next
    bool nameTaken = false;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string_view raw = BuildMenuLocator::stripLead(lines[i]);
        if (raw.empty() || raw.starts_with("//") || raw.starts_with("/*"))
            continue;
        if (next < spots.size() && spots[next].headerLine == i) {
            const WeaponSectionSpot& spot = spots[next++];
            if (!spot.closed && notes)
                notes->add(i, "header without \"]\", the name runs to the end of the line");
            WeaponSection section;
            section.Section = spot.Section;
            if (spot.idLine) {
                const std::string& idLine = lines[*spot.idLine];
                const LinePiece& id = spot.idStatement;
                section.ID = readID(std::string_view(idLine).substr(id.valueBegin, id.valueEnd - id.valueBegin),
                                    *spot.idLine, notes);
            }
            file.sections.push_back(std::move(section));
            nameTaken = false;
        }
        const bool isIDLine = next > 0 && spots[next - 1].idLine == i;
        const std::string low = platform::lower1252(raw);
        const bool holdsName = !isIDLine && !nameTaken && low.find("name=") != std::string::npos;
        if (file.sections.empty()) {
            if (notes && (holdsName || low.find("id=") != std::string::npos))
                notes->add(i, "key line before the first section, skipped");
            continue;
        }
        if (!holdsName)
            continue;
        const std::optional<KeyValue> found = readKeyLine(low, i, notes);
        if (!found)
            continue;
        file.sections.back().Name = std::string(valueText(raw, *found));
        nameTaken = true;
    }
    return file;
}

std::string WeaponIDLine(std::int16_t id) { return "ID=" + std::to_string(id) + ";"; }

std::vector<std::string> WeaponDigest(const WeaponFileValues& values)
{
    std::vector<std::string> lines;
    lines.reserve(1 + 3 * values.sections.size());
    lines.push_back(values.SourceUFO);
    for (const WeaponSection& s : values.sections) {
        lines.push_back("[" + s.Section + "]");
        lines.push_back(WeaponIDLine(s.ID));
        lines.push_back("Name=" + s.Name + ";");
    }
    return lines;
}

WeaponFileValues ReadWeaponDigest(const std::vector<std::string>& lines, ParseNotes* notes)
{
    WeaponFileValues file;
    if (lines.empty())
        return file;
    file.SourceUFO = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.empty() && line.front() == '[') {
            bool closed = false;
            file.sections.push_back({std::string(headerName(line, &closed)), 0, {}});
        }
        const std::optional<DigestLine> statement = readDigestLine(line, i, notes);
        if (!statement || file.sections.empty())
            continue;
        const std::string_view key = statement->key;
        const std::string_view value = statement->value;
        if (key == "ID")
            file.sections.back().ID = readID(value, i, notes);
        else if (key == "Name")
            file.sections.back().Name = std::string(value);
    }
    return file;
}

} // namespace conflicts
