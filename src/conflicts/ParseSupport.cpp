#include "conflicts/ParseSupport.h"

#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace conflicts {

void ParseNotes::add(std::size_t lineIndex, const std::string& text)
{
    if (static_cast<int>(m_lines.size()) >= MaxNotes) {
        ++m_dropped;
        return;
    }
    m_lines.push_back("line " + std::to_string(lineIndex + 1) + ": " + text);
}

KeyValue findKeyValue(std::string_view line)
{
    KeyValue kv;
    const std::size_t e = line.find('=');
    if (e == std::string_view::npos) {
        kv.problem = KeyValue::Problem::NoEquals;
        return kv;
    }
    kv.equals = e;
    kv.start = e + 1;
    const std::size_t s = line.find(';');
    if (s != std::string_view::npos) {
        if (s < e) {
            kv.problem = KeyValue::Problem::SemicolonFirst;
            return kv;
        }
        kv.length = s - e - 1;
        kv.numberLength = s - e; // the ";" goes with the number text
        return kv;
    }
    // No ";": the line's last character is taken for the terminator.
    kv.numberLength = line.size() - e - 1;
    if (line.size() - e < 2) {
        kv.emptyByLineEnd = true;
        kv.length = 0;
    } else {
        kv.length = line.size() - e - 2;
    }
    return kv;
}

std::string_view valueText(std::string_view line, const KeyValue& kv) { return line.substr(kv.start, kv.length); }

std::string_view numberText(std::string_view line, const KeyValue& kv)
{
    return line.substr(kv.start, kv.numberLength);
}

std::string keyProblemNote(const KeyValue& kv)
{
    if (kv.problem == KeyValue::Problem::SemicolonFirst)
        return "\";\" before \"=\", key skipped";
    if (kv.emptyByLineEnd)
        return "key without a value, read as empty";
    return {};
}

std::optional<KeyValue> readKeyLine(std::string_view low, std::size_t lineIndex, ParseNotes* notes)
{
    const KeyValue kv = findKeyValue(low);
    if (kv.problem == KeyValue::Problem::NoEquals)
        return std::nullopt;
    if (kv.problem != KeyValue::Problem::None || kv.emptyByLineEnd) {
        if (notes)
            notes->add(lineIndex, keyProblemNote(kv));
    }
    if (kv.problem != KeyValue::Problem::None)
        return std::nullopt;
    return kv;
}

std::optional<DigestLine> readDigestLine(std::string_view line, std::size_t lineIndex, ParseNotes* notes)
{
    const std::size_t e = line.find('=');
    const std::size_t s = line.find(';');
    if (e == std::string_view::npos || s == std::string_view::npos || e == 0)
        return std::nullopt;
    if (s < e) {
        if (notes) {
            KeyValue skipped;
            skipped.problem = KeyValue::Problem::SemicolonFirst;
            notes->add(lineIndex, keyProblemNote(skipped));
        }
        return std::nullopt;
    }
    return DigestLine{line.substr(0, e), line.substr(e + 1, s - e - 1)};
}

int clampRounded(double value, int low, int high, bool* clamped)
{
    *clamped = false;
    if (std::isnan(value)) {
        *clamped = true;
        return 0 >= low && 0 <= high ? 0 : low;
    }
    const double r = platform::roundHalfEven(value);
    if (r < low) {
        *clamped = true;
        return low;
    }
    if (r > high) {
        *clamped = true;
        return high;
    }
    return static_cast<int>(r);
}

float clampToFloat(double value, bool* clamped)
{
    constexpr double top = std::numeric_limits<float>::max();
    *clamped = false;
    if (std::isnan(value)) {
        *clamped = true;
        return 0.0f;
    }
    if (value > top) {
        *clamped = true;
        return std::numeric_limits<float>::max();
    }
    if (value < -top) {
        *clamped = true;
        return -std::numeric_limits<float>::max();
    }
    return static_cast<float>(value);
}

bool isGameFolderArchive(std::string_view name)
{
    const QString text = platform::decode1252(name);
    if (!platform::isSafeName(text) || TADir.isEmpty())
        return false;
    const std::optional<QString> path = platform::resolveInside(TADir, text);
    return path && QFileInfo(*path).isFile();
}

} // namespace conflicts
