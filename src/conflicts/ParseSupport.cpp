/*
 * Holds helpers shared by the check's parsers: per-file notes with a cap, statement values trimmed
 * the way the check reads them, the split of digest lines, the rounding and clamping of numbers,
 * and a test that a tag's archive name is a regular file in the game folder. Apart from a
 * ParseNotes object, none of them keeps state.
 */
#include "conflicts/ParseSupport.h"

#include "gamedata/GameData.h"
#include "platform/FileNames.h"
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
    // Once MaxNotes lines are kept, later notes only raise m_dropped, so a file's 21st and later
    // notes are counted but not stored.
    if (static_cast<int>(m_lines.size()) >= MaxNotes) {
        ++m_dropped;
        return;
    }
    m_lines.push_back("line " + std::to_string(lineIndex + 1) + ": " + text);
}

std::string_view checkValue(std::string_view bytes, const platform::Token& statement)
{
    std::string_view value = platform::rawValue(bytes, statement);
    // The last character stands in for the missing ";", so "Name=Arm" at a line's end reads as
    // "Ar".
    if (statement.toLineEnd && !value.empty())
        value.remove_suffix(1);
    return platform::trimBlanks(value);
}

void noteEmptyByLineEnd(std::string_view bytes, const platform::Token& statement, ParseNotes* notes)
{
    if (notes && statement.isKeyed() && statement.toLineEnd && platform::rawValue(bytes, statement).empty())
        notes->add(statement.line, "key without a value, read as empty");
}

std::optional<DigestLine> readDigestLine(std::string_view line, std::size_t lineIndex, ParseNotes* notes)
{
    const std::size_t e = line.find('=');
    const std::size_t s = line.find(';');
    if (e == std::string_view::npos || s == std::string_view::npos || e == 0)
        return std::nullopt;
    if (s < e) {
        if (notes)
            notes->add(lineIndex, "\";\" before \"=\", key skipped");
        return std::nullopt;
    }
    // The first "=" and the first ";" bound the value, untrimmed: "Key=12;x" gives key "Key" and
    // value "12".
    return DigestLine{line.substr(0, e), line.substr(e + 1, s - e - 1)};
}

int clampRounded(double value, int low, int high, bool* clamped)
{
    *clamped = false;
    if (std::isnan(value)) {
        *clamped = true;
        // A NaN becomes 0 when the range holds 0, and low otherwise.
        return 0 >= low && 0 <= high ? 0 : low;
    }
    // Rounding comes before the range test, so 2.5 with high 2 becomes 2 and is not clamped, while
    // 3.5 rounds to 4 and is clamped to 2.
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
    if (!platform::isSafeName(text) || gamedata::TADir.isEmpty())
        return false;
    const std::optional<QString> path = platform::resolveInside(gamedata::TADir, text);
    struct stat st {};
    // Only a regular file counts; a folder of that name, a path that resolveInside refuses, or a
    // failed stat gives false.
    return path && ::stat(platform::nativePath(*path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace conflicts
