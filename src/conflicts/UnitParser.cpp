/*
 * Reads a tagged unit file into UnitValues, writes those values as a digest of "Key=value;" lines,
 * and reads such a digest back. ParseUnitFile first finds the extraction's two tag lines at the
 * end with readTag and cuts them off. It then walks the definition tokens of what is left and
 * matches each keyed statement against kRules. The Key enum indexes kRules, the stored flags and
 * textField alike. UnitDigest writes the fields in a fixed order, and ReadUnitDigest maps the same
 * key names back through textField and readUnitNumber.
 */
#include "conflicts/UnitParser.h"

#include "files/TaggedFiles.h"
#include "platform/DefinitionTokens.h"
#include "platform/LineReader.h"
#include "platform/Numbers.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace conflicts {

namespace {

// Indexes kRules, the stored flags of ParseUnitFile and the digest key table, and KeyCount is
// their size. A new key therefore needs an entry in kRules at the same position, and a case in
// textField when it holds text.
enum Key {
    KUnitName,
    KSide,
    KName,
    KDescription,
    KExplodeAs,
    KSelfDestructAs,
    KUnitNumber,
    KWeapon1,
    KWeapon2,
    KWeapon3,
    KSourceUFO,
    KeyCount
};

struct KeyRule {
    std::string_view key; // the whole key, in lower case
    bool once;            // only the first statement of the key is taken; else the last wins
};

// In the order of Key.
constexpr std::array<KeyRule, KeyCount> kRules{{
    {"unitname", true},
    {"side", false},
    {"name", true},
    {"description", false},
    {"explodeas", false},
    {"selfdestructas", false},
    {"unitnumber", false},
    {"weapon1", false},
    {"weapon2", false},
    {"weapon3", false},
    {"sourceufo", false},
}};

// The string field a key stores into. KUnitNumber, the one float field, and any value outside the
// enum give nullptr, so both callers handle KUnitNumber before they reach this.
std::string* textField(UnitValues& v, int key)
{
    switch (key) {
    case KUnitName: return &v.UnitName;
    case KSide: return &v.Side;
    case KName: return &v.Name;
    case KDescription: return &v.Description;
    case KExplodeAs: return &v.ExplodeAs;
    case KSelfDestructAs: return &v.SelfDestructAs;
    case KWeapon1: return &v.Weapon1;
    case KWeapon2: return &v.Weapon2;
    case KWeapon3: return &v.Weapon3;
    case KSourceUFO: return &v.SourceUFO;
    default: return nullptr;
    }
}

// Takes the leading number of the text with platform::numericPrefix and narrows it with
// clampToFloat. A note is added at lineIndex only when that call reports clamping.
float readUnitNumber(std::string_view text, std::size_t lineIndex, ParseNotes* notes)
{
    bool clamped = false;
    const float number = clampToFloat(platform::numericPrefix(text), &clamped);
    if (clamped && notes)
        notes->add(lineIndex, "unit number out of range, clamped");
    return number;
}

// The tag the extraction appends: TAB + comment, TAB + "SourceUFO=" + archive + ";". The
// offset where it begins, or nothing.
std::optional<std::size_t> readTag(std::string_view bytes, std::string* archive)
{
    // The tag is the last two lines. The source line is found first, then the comment line, as the
    // last line of the bytes before the source line begins.
    const std::optional<std::string_view> source = platform::lastLine(bytes);
    if (!source)
        return std::nullopt;
    const std::optional<std::string_view> comment =
        platform::lastLine(bytes.substr(0, std::size_t(source->data() - bytes.data())));
    if (!comment)
        return std::nullopt;
    const std::string_view c = *comment;
    if (c.size() != files::TaggedFileComment.size() + 1 || c[0] != '\t' || c.substr(1) != files::TaggedFileComment)
        return std::nullopt;
    const std::string_view s = *source;
    const std::size_t head = files::TaggedFileSourceKey.size() + 1;
    // The source line needs the tab, the key and at least the closing ";", so an empty archive
    // name is accepted. For "\tSourceUFO=abc.ufo;" (19 bytes, key of 10), head is 11 and the
    // archive is the 7 bytes from offset 11, "abc.ufo".
    if (s.size() < head + 1 || s[0] != '\t' ||
        s.substr(1, files::TaggedFileSourceKey.size()) != files::TaggedFileSourceKey || s.back() != ';')
        return std::nullopt;
    *archive = std::string(s.substr(head, s.size() - head - 1));
    // The offset of the comment line's tab. The content given to the token reader stops there, so
    // neither tag line is searched for keys.
    return std::size_t(comment->data() - bytes.data());
}

std::size_t lineCount(std::string_view bytes)
{
    std::size_t count = 0;
    platform::LineReader reader(bytes);
    std::string_view line;
    while (reader.next(line))
        ++count;
    return count;
}

} // namespace

UnitValues ParseUnitFile(std::string_view bytes, ParseNotes* notes)
{
    using platform::Token;
    UnitValues values;
    std::size_t contentEnd = bytes.size();
    if (const std::optional<std::size_t> tag = readTag(bytes, &values.SourceUFO)) {
        contentEnd = *tag;
    } else if (notes) {
        const std::size_t lines = lineCount(bytes);
        notes->add(lines == 0 ? 0 : lines - 1, "no source tag at the end, archive unknown");
    }

    const std::string_view content = bytes.substr(0, contentEnd);
    std::array<bool, KeyCount> stored{};
    platform::TokenReader reader(content);
    Token t;
    while (reader.next(t)) {
        if (!t.isKeyed())
            continue;
        int key = 0;
        while (key < KeyCount && !platform::hasKey(content, t, kRules[std::size_t(key)].key))
            ++key;
        // The archive is the tag's alone: a "SourceUFO" statement of the unit's own text is
        // ignored.
        if (key == KeyCount || key == KSourceUFO)
            continue;
        // The unit number bypasses stored and the once flag. A value too large for a float is
        // clamped, with a note at the statement's line.
        if (key == KUnitNumber) {
            // Read where the unit-number fix rewrites it; the last one wins.
            values.UnitNumber = readUnitNumber(platform::trimmedValue(content, t), t.line, notes);
            continue;
        }
        // UnitName and Name keep their first statement: two "Name=" lines leave the first value in
        // place. Every other key is overwritten by each later statement.
        if (kRules[std::size_t(key)].once && stored[std::size_t(key)])
            continue;
        noteEmptyByLineEnd(content, t, notes);
        *textField(values, key) = std::string(checkValue(content, t));
        stored[std::size_t(key)] = true;
    }
    return values;
}

std::string UnitNumberText(float number)
{
    if (number == 0.0f)
        return "0"; // also for -0
    // The shortest text names the float, but the reader goes through a 64-bit number
    // first; for the rare float where that second rounding lands elsewhere, more digits
    // are written (a float's exact decimal value always reads back).
    char buffer[256];
    // Without a precision, to_chars writes the shortest fixed text that reads back as this float.
    // 12.5f gives "12.5", so precision starts at 1, the digits after the point.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    const std::size_t point = text.find('.');
    int precision = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    // Each pass adds one digit. 160 lies past the at most 149 fraction digits of a float's exact
    // decimal value. With the at most 39 integer digits of the largest float, the text stays
    // inside the 256-byte buffer.
    while (static_cast<float>(platform::numericPrefix(text)) != number && precision < 160) {
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, ++precision);
        text.assign(buffer, result.ptr);
    }
    return text;
}

std::string UnitNumberLine(float number) { return "UnitNumber=" + UnitNumberText(number) + ";"; }

// UnitName, Side, Name, Description, the unit number and SourceUFO are always written, even when
// empty. The other keys are written only when not empty, and ReadUnitDigest reads a missing line
// back as the same empty field.
std::vector<std::string> UnitDigest(const UnitValues& v)
{
    std::vector<std::string> lines;
    lines.push_back("UnitName=" + v.UnitName + ";");
    lines.push_back("Side=" + v.Side + ";");
    lines.push_back("Name=" + v.Name + ";");
    lines.push_back("Description=" + v.Description + ";");
    if (!v.ExplodeAs.empty())
        lines.push_back("ExplodeAs=" + v.ExplodeAs + ";");
    if (!v.SelfDestructAs.empty())
        lines.push_back("SelfDestructAs=" + v.SelfDestructAs + ";");
    lines.push_back(UnitNumberLine(v.UnitNumber));
    if (!v.Weapon1.empty())
        lines.push_back("Weapon1=" + v.Weapon1 + ";");
    if (!v.Weapon2.empty())
        lines.push_back("Weapon2=" + v.Weapon2 + ";");
    if (!v.Weapon3.empty())
        lines.push_back("Weapon3=" + v.Weapon3 + ";");
    lines.push_back("SourceUFO=" + v.SourceUFO + ";");
    return lines;
}

UnitValues ReadUnitDigest(const std::vector<std::string>& lines, ParseNotes* notes)
{
    // Matched exactly, case included, against the key names UnitDigest writes.
    static constexpr std::array<std::pair<std::string_view, int>, KeyCount> digestKeys{{
        {"UnitName", KUnitName},
        {"Side", KSide},
        {"Name", KName},
        {"Description", KDescription},
        {"ExplodeAs", KExplodeAs},
        {"SelfDestructAs", KSelfDestructAs},
        {"UnitNumber", KUnitNumber},
        {"Weapon1", KWeapon1},
        {"Weapon2", KWeapon2},
        {"Weapon3", KWeapon3},
        {"SourceUFO", KSourceUFO},
    }};
    UnitValues values;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines that readDigestLine rejects are skipped. Keys not in the table are ignored, and a
        // repeated key overwrites the earlier one, so the last one stands.
        const std::optional<DigestLine> statement = readDigestLine(lines[i], i, notes);
        if (!statement)
            continue;
        const std::string_view key = statement->key;
        const std::string_view value = statement->value;
        for (const auto& [name, field] : digestKeys) {
            if (key != name)
                continue;
            if (field == KUnitNumber) {
                values.UnitNumber = readUnitNumber(value, i, notes);
            } else {
                *textField(values, field) = std::string(value);
            }
            break;
        }
    }
    return values;
}

} // namespace conflicts
