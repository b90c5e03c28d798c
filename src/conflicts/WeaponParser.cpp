#include "conflicts/WeaponParser.h"

#include "conflicts/BuildMenuLocator.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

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
    if (lines.size() < 2 || lines[0] != TagCommentText)
        return false;
    const std::string& source = lines[1];
    if (source.size() < TagSourceKey.size() + 1 || !source.starts_with(TagSourceKey) || source.back() != ';')
        return false;
    *archive = source.substr(TagSourceKey.size(), source.size() - TagSourceKey.size() - 1);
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

WeaponFileValues ParseWeaponLines(const std::vector<std::string>& lines, ParseNotes* notes)
{
    WeaponFileValues file;
    std::size_t first = 0;
    if (readTag(lines, &file.SourceUFO)) {
        first = 2;
    } else {
        // A file that starts with the comment but lost its source line still skips both.
        first = !lines.empty() && lines[0] == TagCommentText ? 2 : 0;
        if (notes)
            notes->add(first == 2 ? 1 : 0, "no source tag, archive unknown");
    }

    bool idTaken = false;
    bool nameTaken = false;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string_view raw = BuildMenuLocator::stripLead(lines[i]);
        if (raw.empty() || raw.starts_with("//") || raw.starts_with("/*"))
            continue;
        const std::string low = platform::lower1252(raw);
        if (low.front() == '[' && !isDamageHeader(low)) {
            bool closed = false;
            WeaponSection section;
            section.Section = std::string(headerName(raw, &closed));
            if (!closed && notes)
                notes->add(i, "header without \"]\", the name runs to the end of the line");
            file.sections.push_back(std::move(section));
            idTaken = false;
            nameTaken = false;
        }
        const bool holdsID = !idTaken && low.find("id=") != std::string::npos;
        const bool holdsName = !holdsID && !nameTaken && low.find("name=") != std::string::npos;
        if (!holdsID && !holdsName)
            continue;
        if (file.sections.empty()) {
            if (notes)
                notes->add(i, "key line before the first section, skipped");
            continue;
        }
        const std::optional<KeyValue> found = readKeyLine(low, i, notes);
        if (!found)
            continue;
        const KeyValue& kv = *found;
        WeaponSection& section = file.sections.back();
        if (holdsID) {
            section.ID = readID(valueText(low, kv), i, notes);
            idTaken = true;
        } else {
            section.Name = std::string(valueText(raw, kv));
            nameTaken = true;
        }
    }
    return file;
}

std::string WeaponIDLine(std::int16_t id)
{
    return "ID=" + std::to_string(id) + ";";
}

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
        const std::size_t e = line.find('=');
        const std::size_t s = line.find(';');
        if (e == std::string_view::npos || s == std::string_view::npos || e == 0)
            continue;
        if (s < e) {
            if (notes)
                notes->add(i, "\";\" before \"=\", key skipped");
            continue;
        }
        if (file.sections.empty())
            continue;
        const std::string_view key = line.substr(0, e);
        const std::string_view value = line.substr(e + 1, s - e - 1);
        if (key == "ID")
            file.sections.back().ID = readID(value, i, notes);
        else if (key == "Name")
            file.sections.back().Name = std::string(value);
    }
    return file;
}

} // namespace conflicts
