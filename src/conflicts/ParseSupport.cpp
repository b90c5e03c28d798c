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

std::string_view checkValue(std::string_view bytes, const platform::Token& statement)
{
    std::string_view value = platform::rawValue(bytes, statement);
    if (statement.toLineEnd && !value.empty())
        value.remove_suffix(1);
    return value;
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

QStringList listWorkFiles(const QString& folder, const QString& extension)
{
    const QString wanted = platform::lower1252(extension);
    QStringList names;
    // The folder itself must be one: a link in its place is not followed.
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : entries) {
        if (name.size() <= wanted.size() || platform::lower1252(name.right(wanted.size())) != wanted)
            continue;
        // Regular files, and links (never followed) so that the reading reports them: a file
        // of the work folder that is a link was not put there by the program.
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        names.push_back(name);
    }
    platform::sortNoCase(names);
    return names;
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
