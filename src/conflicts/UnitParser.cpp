#include "conflicts/UnitParser.h"

#include "conflicts/Statements.h"
#include "files/TaggedFiles.h"
#include "platform/Numbers.h"
#include "platform/Text1252.h"

#include <array>
#include <charconv>
#include <string_view>

namespace conflicts {
namespace {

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
    std::string_view text;                       // searched anywhere in the lower-cased line
    bool once;                                   // only the first line holding it is taken
    std::array<std::string_view, 7> refusedWith; // the line is not taken when it holds one of these
};

// The order in which a line is tested; the first key that applies takes the line.
constexpr std::array<KeyRule, KeyCount> kRules{{
    {"unitname=", true, {}},
    {"side=", false, {}},
    {"name=", true, {"objectname", "unitname", "german", "french", "italian", "spanish", "showplayername"}},
    {"description=", false, {"german", "french", "italian", "spanish"}},
    {"explodeas=", false, {}},
    {"selfdestructas=", false, {}},
    {"unitnumber=", false, {}},
    {"weapon1=", false, {}},
    {"weapon2=", false, {}},
    {"weapon3=", false, {}},
    {"sourceufo=", false, {}},
}};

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

bool applies(const KeyRule& rule, std::string_view low)
{
    if (low.find(rule.text) == std::string_view::npos)
        return false;
    for (std::string_view refused : rule.refusedWith) {
        if (!refused.empty() && low.find(refused) != std::string_view::npos)
            return false;
    }
    return true;
}

float readUnitNumber(std::string_view text, std::size_t lineIndex, ParseNotes* notes)
{
    bool clamped = false;
    const float number = clampToFloat(platform::numericPrefix(text), &clamped);
    if (clamped && notes)
        notes->add(lineIndex, "unit number out of range, clamped");
    return number;
}

// The tag the extraction appends: TAB + comment, TAB + "SourceUFO=" + archive + ";".
bool readTag(const std::vector<std::string>& lines, std::string* archive)
{
    const std::size_t n = lines.size();
    if (n < 2)
        return false;
    const std::string& comment = lines[n - 2];
    const std::string& source = lines[n - 1];
    if (comment.size() != TaggedFileComment.size() + 1 || comment[0] != '\t' ||
        std::string_view(comment).substr(1) != TaggedFileComment)
        return false;
    const std::size_t head = TaggedFileSourceKey.size() + 1;
    if (source.size() < head + 1 || source[0] != '\t' ||
        std::string_view(source).substr(1, TaggedFileSourceKey.size()) != TaggedFileSourceKey || source.back() != ';')
        return false;
    *archive = source.substr(head, source.size() - head - 1);
    return true;
}

} // namespace

UnitValues ParseUnitLines(const std::vector<std::string>& lines, ParseNotes* notes)
{
    UnitValues values;
    std::size_t contentEnd = lines.size();
    if (readTag(lines, &values.SourceUFO)) {
        contentEnd -= 2;
    } else if (notes) {
        notes->add(lines.empty() ? 0 : lines.size() - 1, "no source tag at the end, archive unknown");
    }

    std::array<bool, KeyCount> stored{};
    for (std::size_t i = 0; i < contentEnd; ++i) {
        const std::string& raw = lines[i];
        // The number is read statement by statement, where the unit-number fix rewrites it:
        // a line may hold it beside other statements and braces ("[UNITINFO] { UnitName=A;
        // UnitNumber=5; }"). The last one wins.
        for (const LinePiece& piece : splitLine(raw)) {
            if (isStatement(raw, piece, "unitnumber"))
                values.UnitNumber = readUnitNumber(
                    std::string_view(raw).substr(piece.valueBegin, piece.valueEnd - piece.valueBegin), i, notes);
        }
        if (raw.empty() || raw.starts_with("//"))
            continue;
        const std::string low = platform::lower1252(raw);
        int key = 0;
        for (; key < KeyCount; ++key) {
            const KeyRule& rule = kRules[static_cast<std::size_t>(key)];
            if (rule.once && stored[static_cast<std::size_t>(key)])
                continue;
            if (applies(rule, low))
                break;
        }
        // The archive is the tag's alone: a "SourceUFO=" line of the unit's own text is
        // taken by its key and ignored. A line taken by the number's key keeps the later
        // keys from it; the number itself was read above.
        if (key == KeyCount || key == KSourceUFO || key == KUnitNumber)
            continue;
        const std::optional<KeyValue> found = readKeyLine(low, i, notes);
        if (!found)
            continue;
        *textField(values, key) = std::string(valueText(raw, *found));
        stored[static_cast<std::size_t>(key)] = true;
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
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    const std::size_t point = text.find('.');
    int precision = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    while (static_cast<float>(platform::numericPrefix(text)) != number && precision < 160) {
        result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, ++precision);
        text.assign(buffer, result.ptr);
    }
    return text;
}

std::string UnitNumberLine(float number) { return "UnitNumber=" + UnitNumberText(number) + ";"; }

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
