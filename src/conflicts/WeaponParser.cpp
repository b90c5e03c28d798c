/*
 * Reads tagged weapon files into one ID and one name per section, writes them as a digest and
 * reads the digest back. readTag passes over the tag's two lines. WeaponSections then walks the
 * definition tokens, keeping one open section and a block depth that tells the section's own level
 * from nested blocks such as [DAMAGE]. Each section is handed out once the next section's header
 * or the end of the bytes shows where it ends. The digest is the archive name, then a header, an
 * ID and a Name line per section.
 */
#include "conflicts/WeaponParser.h"

#include "files/TaggedFiles.h"
#include "platform/LineReader.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace conflicts {

namespace {

// The section name of a digest line that starts with "[": up to the first "]", or the rest of
// the line when there is none.
std::string_view digestHeaderName(std::string_view line)
{
    // Searching from 1 passes over the "[". Both "[GUN]x" and "[GUN" give "GUN".
    const std::size_t close = line.find(']', 1);
    return close != std::string_view::npos ? line.substr(1, close - 1) : line.substr(1);
}

// The leading number, brought into the int16 range by clampRounded; the note names the value it
// was clamped to.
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
    // Unlike the unit tag, these lines carry no leading tab. Once the first line is the comment, 2
    // lines are passed over even when the source line is missing or malformed; tagged then stays
    // false and the archive empty.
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

bool isDamageSection(std::string_view name) { return platform::equalsFolded(name, "damage"); }

WeaponSections::WeaponSections(std::string_view bytes, std::size_t firstLine, ParseNotes* notes)
    : m_bytes(bytes)
    , m_reader(bytes, firstLine)
    , m_notes(notes)
{
}

bool WeaponSections::next(WeaponSectionSpot& spot)
{
    using platform::Token;
    Token t;
    while (m_reader.next(t)) {
        switch (t.kind) {
        case Token::Kind::Header:
            if (!isDamageSection(platform::headerName(m_bytes, t))) {
                const bool done = m_open.has_value();
                if (done) {
                    // The held section ends where this header begins and is handed out. The new
                    // header becomes the open section, so each section is returned one header
                    // late.
                    spot = std::move(*m_open);
                    spot.end = t.begin;
                }
                // The new section starts at depth 0 with no block of its own, whatever braces the
                // section before it left unbalanced.
                m_open = WeaponSectionSpot{platform::headerName(m_bytes, t), t, std::nullopt, {}, std::nullopt, 0};
                m_depth = 0;
                m_opened = false;
                m_nestedPending = false;
                if (done)
                    return true;
            } else {
                // A [DAMAGE] header opens no section. It only marks its coming "{" as nested, so
                // that block does not count as the section's own.
                m_nestedPending = true;
            }
            break;
        case Token::Kind::Open:
            ++m_depth;
            if (m_nestedPending)
                m_nestedPending = false;
            else if (!m_opened && m_depth == 1)
                m_opened = true;
            break;
        // Never below 0, so a stray "}" cannot push later statements off the section's level.
        case Token::Kind::Close: m_depth = std::max(0, m_depth - 1); break;
        case Token::Kind::Statement: {
            if (!t.isKeyed())
                break;
            const bool isID = platform::hasKey(m_bytes, t, "id");
            const bool isName = platform::hasKey(m_bytes, t, "name");
            if (!m_open) {
                if (m_notes && !m_notedStray && (isID || isName)) {
                    m_notes->add(t.line, "key line before the first section, skipped");
                    m_notedStray = true;
                }
                break;
            }
            // The own level is depth 1 inside the section's block, or depth 0 before that block
            // has begun. In "[GUN] { ID=3; [DAMAGE] { ID=9; } ID=4; }", ID=3 is the id and ID=4
            // goes to laterIds. ID=9, at depth 2, is passed over.
            if (isID && m_depth == (m_opened ? 1 : 0)) {
                if (!m_open->id)
                    m_open->id = t;
                else
                    m_open->laterIds.push_back(t);
            } else if (isName && !m_open->name) {
                m_open->name = t;
            }
            break;
        }
        case Token::Kind::Comment: break;
        }
    }
    // At the end, the last open section ends with the bytes. Resetting it makes every later call
    // return false.
    if (!m_open)
        return false;
    spot = std::move(*m_open);
    spot.end = m_bytes.size();
    m_open.reset();
    return true;
}

WeaponFileValues ParseWeaponFile(std::string_view bytes, ParseNotes* notes)
{
    WeaponFileValues file;
    bool tagged = false;
    const std::size_t first = readTag(bytes, &file.SourceUFO, &tagged);
    if (!tagged && notes)
        notes->add(first == 2 ? 1 : 0, "no source tag, archive unknown");

    WeaponSections sections(bytes, first, notes);
    WeaponSectionSpot spot;
    while (sections.next(spot)) {
        if (!spot.header.closed && notes)
            notes->add(spot.header.line, "header without \"]\", the name runs to the end of the line");
        WeaponSection section;
        section.Section = std::string(spot.Section);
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
        // A "[" line opens a new section with ID 0 and an empty name. ID and Name lines then fill
        // the newest section, the last of each winning; statements before any section are dropped.
        if (!line.empty() && line.front() == '[')
            file.sections.push_back({std::string(digestHeaderName(line)), 0, {}});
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
