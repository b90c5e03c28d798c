#include "conflicts/WeaponParser.h"

#include "files/TaggedFiles.h"
#include "platform/LineReader.h"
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

// The tag the extraction puts first: the comment line, then "SourceUFO=" + archive + ";".
// The number of lines to pass over before the file's own: 2 with a tag (or its comment
// line alone), else 0.
std::size_t readTag(std::string_view bytes, std::string* archive, bool* tagged)
{
    platform::LineReader reader(bytes);
    std::string_view comment, source;
    *tagged = false;
    if (!reader.next(comment) || comment != files::TaggedFileComment)
        return 0;
    if (reader.next(source) && source.size() >= files::TaggedFileSourceKey.size() + 1 &&
        source.starts_with(files::TaggedFileSourceKey) && source.back() == ';') {
        *archive = std::string(
            source.substr(files::TaggedFileSourceKey.size(), source.size() - files::TaggedFileSourceKey.size() - 1));
        *tagged = true;
    }
    return 2;
}

} // namespace

bool isDamageHeader(std::string_view header)
{
    if (header.empty() || header.front() != '[')
        return false;
    bool closed = false;
    std::string_view name = headerName(header, &closed);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return platform::equalsFolded(name, "damage");
}

std::vector<WeaponSectionSpot> LocateWeaponSections(std::string_view bytes, std::size_t firstLine, ParseNotes* notes)
{
    using platform::Token;
    std::vector<WeaponSectionSpot> sections;
    int depth = 0;
    bool opened = false;        // the section's own block has begun
    bool nestedPending = false; // the next "{" opens a nested block
    bool notedStray = false;
    platform::TokenReader reader(bytes, firstLine);
    Token t;
    while (reader.next(t)) {
        switch (t.kind) {
        case Token::Kind::Header:
            if (!isDamageHeader(platform::tokenText(bytes, t))) {
                sections.push_back({std::string(platform::headerName(bytes, t)), t, std::nullopt, std::nullopt});
                depth = 0;
                opened = false;
                nestedPending = false;
            } else {
                nestedPending = true;
            }
            break;
        case Token::Kind::Open:
            ++depth;
            if (nestedPending)
                nestedPending = false;
            else if (!opened && depth == 1)
                opened = true;
            break;
        case Token::Kind::Close: depth = std::max(0, depth - 1); break;
        case Token::Kind::Statement: {
            if (!t.isKeyed())
                break;
            const bool holdsName = platform::containsFolded(platform::tokenText(bytes, t), "name=");
            if (sections.empty()) {
                if (notes && !notedStray &&
                    (holdsName || platform::containsFolded(platform::tokenText(bytes, t), "id="))) {
                    notes->add(t.line, "key line before the first section, skipped");
                    notedStray = true;
                }
                break;
            }
            WeaponSectionSpot& section = sections.back();
            if (!section.id && depth == (opened ? 1 : 0) && platform::hasKey(bytes, t, "id"))
                section.id = t;
            else if (!section.name && holdsName)
                section.name = t;
            break;
        }
        case Token::Kind::Comment: break;
        }
    }
    return sections;
}

WeaponFileValues ParseWeaponFile(std::string_view bytes, ParseNotes* notes)
{
    WeaponFileValues file;
    bool tagged = false;
    const std::size_t first = readTag(bytes, &file.SourceUFO, &tagged);
    if (!tagged && notes)
        notes->add(first == 2 ? 1 : 0, "no source tag, archive unknown");

    for (const WeaponSectionSpot& spot : LocateWeaponSections(bytes, first, notes)) {
        if (!spot.header.closed && notes)
            notes->add(spot.header.line, "header without \"]\", the name runs to the end of the line");
        WeaponSection section;
        section.Section = spot.Section;
        if (spot.id)
            section.ID = readID(platform::trimmedValue(bytes, *spot.id), spot.id->line, notes);
        if (spot.name) {
            noteEmptyByLineEnd(bytes, *spot.name, notes);
            section.Name = std::string(checkValue(bytes, *spot.name));
        }
        file.sections.push_back(std::move(section));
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
