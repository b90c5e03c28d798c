#include "fixing/Rewrites.h"

#include "conflicts/Statements.h"
#include "conflicts/WeaponParser.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "settings/SettingKeys.h"
#include "windows/DebugLog.h"
#include "windows/Preferences.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <utility>

using conflicts::LinePiece;
using platform::TextLine;

namespace fixing {

namespace {

// Puts value into the statements' value spans (a line holding the one statement alone
// becomes standard) and appends the comment.
void rewriteStatements(TextLine& line, const std::vector<LinePiece>& found, std::string_view key,
                       std::string_view value, std::string_view comment)
{
    if (found.size() == 1 && conflicts::holdsOnly(line.text, found.front())) {
        std::string text = "\t";
        text.append(key).append("=").append(value).append(";").append(comment);
        line.text = std::move(text);
        return;
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        // A statement without a value ("ID=;") gets it after its "=".
        const std::size_t at = it->valueEnd > it->valueBegin ? it->valueBegin : line.text.find('=', it->keyEnd) + 1;
        line.text.replace(at, it->valueEnd > it->valueBegin ? it->valueEnd - it->valueBegin : 0, value);
    }
    line.text += comment;
}

// The line end a line added after line i takes: that line's own, else the nearest one
// before it, else CR LF.
std::string lineEndOf(const std::vector<TextLine>& lines, std::size_t i)
{
    for (std::size_t k = i + 1; k-- > 0;)
        if (!lines[k].end.empty())
            return lines[k].end;
    return "\r\n";
}

std::vector<std::string> texts(const std::vector<TextLine>& lines)
{
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const TextLine& line : lines)
        result.push_back(line.text);
    return result;
}

bool isHeaderNamed(std::string_view text, std::string_view lowName)
{
    const std::vector<LinePiece> pieces = conflicts::splitLine(text);
    if (pieces.empty() || pieces.front().kind != LinePiece::Kind::Header)
        return false;
    std::string_view header = text.substr(pieces.front().begin + 1, pieces.front().end - pieces.front().begin - 1);
    if (header.ends_with(']'))
        header.remove_suffix(1);
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
        header.remove_prefix(1);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
        header.remove_suffix(1);
    return platform::lower1252(header) == lowName;
}

} // namespace

std::optional<QString> ReadWorkCopy(const QString& folder, const QString& fileName, std::string& bytes)
{
    const std::optional<QString> path =
        platform::resolveInside(withoutTrailingSeparator(TempDir), folder + QLatin1Char('/') + fileName);
    if (!path || !ReadWorkFile(*path, bytes))
        return std::nullopt;
    return path;
}

QString EditComment(const QString& oldValue)
{
    if (!Preferences::instance()->WriteInfo()->isChecked())
        return {};
    const QDateTime now = platform::system().now();
    const QString when = QLocale::c().toString(now, QStringLiteral("M/d/yyyy h:mm:ss AP"));
    return QStringLiteral(" // Original ID was ") + oldValue + QStringLiteral(" - Edited on ") + when +
           QStringLiteral(" using Varnholt - ") + setting::readText(setting::WebPage);
}

Rewritten RewriteUnitFile(std::string_view bytes, std::string_view newNumber, std::string_view comment)
{
    Rewritten result = RewriteStatements(bytes, "unitnumber", "UnitNumber", newNumber, comment);
    if (result.changes > 0)
        return result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    // No number at all: the statement opens the [UNITINFO] block, on a line of its own right
    // after the block's "{". What followed the brace on its line goes on the next line, so
    // that a block that closes on the same line ("[UNITINFO] { UnitName=A; }") gets the
    // number inside it.
    bool inHeader = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<LinePiece> pieces = conflicts::splitLine(lines[i].text);
        std::size_t from = 0;
        if (!inHeader && isHeaderNamed(lines[i].text, "unitinfo")) {
            inHeader = true;
            from = 1;
        }
        if (!inHeader)
            continue;
        const auto open = std::find_if(pieces.begin() + std::ptrdiff_t(std::min(from, pieces.size())), pieces.end(),
                                       [](const LinePiece& p) { return p.kind == LinePiece::Kind::Open; });
        if (open == pieces.end())
            continue;
        const std::string end = lineEndOf(lines, i);
        const bool restHoldsCode = std::next(open) != pieces.end();
        TextLine rest;
        if (restHoldsCode) {
            rest = {lines[i].text.substr(open->end), lines[i].end};
            lines[i].text.erase(open->end);
            lines[i].end = end;
        } else if (lines[i].end.empty()) {
            lines[i].end = end;
        }
        const bool last = i + 1 == lines.size() && !restHoldsCode;
        const TextLine added{"\tUnitNumber=" + std::string(newNumber) + ";" + std::string(comment),
                             last ? std::string() : end};
        lines.insert(lines.begin() + std::ptrdiff_t(i + 1), added);
        if (restHoldsCode)
            lines.insert(lines.begin() + std::ptrdiff_t(i + 2), rest);
        result.changes = 1;
        break;
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

Rewritten RewriteStatements(std::string_view bytes, std::string_view lowKey, std::string_view key,
                            std::string_view value, std::string_view comment)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    for (TextLine& line : lines) {
        std::vector<LinePiece> found;
        for (const LinePiece& piece : conflicts::splitLine(line.text))
            if (conflicts::isStatement(line.text, piece, lowKey))
                found.push_back(piece);
        if (found.empty())
            continue;
        rewriteStatements(line, found, key, value, comment);
        result.changes += int(found.size());
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

Rewritten RewriteUnitDigest(std::string_view bytes, std::string_view newNumber)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    for (TextLine& line : lines) {
        if (line.text.starts_with("UnitNumber=")) {
            line.text = "UnitNumber=" + std::string(newNumber) + ";";
            ++result.changes;
        }
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

Rewritten RewriteWeaponFile(std::string_view bytes, std::string_view section, std::string_view newID,
                            std::string_view comment)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    const std::string wanted = platform::lower1252(section);
    std::vector<std::vector<LinePiece>> byLine(lines.size());
    for (const conflicts::WeaponSectionSpot& spot : conflicts::LocateWeaponSections(texts(lines))) {
        if (spot.idLine && platform::lower1252(spot.Section) == wanted)
            byLine[*spot.idLine].push_back(spot.idStatement);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (byLine[i].empty())
            continue;
        rewriteStatements(lines[i], byLine[i], "ID", newID, comment);
        result.changes += int(byLine[i].size());
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

Rewritten RewriteWeaponDigest(std::string_view bytes, std::string_view section, std::string_view newID)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    std::string header = "[";
    header.append(platform::lower1252(section)).append("]");
    bool inSection = false;
    for (std::size_t i = 1; i < lines.size(); ++i) { // line 0 names the archive
        std::string& text = lines[i].text;
        if (!text.empty() && text.front() == '[') {
            inSection = platform::lower1252(text) == header;
            continue;
        }
        if (inSection && text.starts_with("ID=")) {
            text = "ID=" + std::string(newID) + ";";
            ++result.changes;
            inSection = false;
        }
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

core::EditOutcome SetUnitNumber(core::ArchiveEditContext& edit, const QString& fileName, const QString& oldNumber,
                                const QString& newNumber)
{
    DebugLog(QStringLiteral("about to open files for editing"));
    const QString entry = QStringLiteral("units\\") + fileName;
    std::string archiveCopy;
    QString error;
    if (!edit.read(entry, archiveCopy, &error))
        return {0, error};
    const std::string number = platform::encode1252(newNumber);
    const Rewritten archive = RewriteUnitFile(archiveCopy, number, platform::encode1252(EditComment(oldNumber)));
    if (archive.changes == 0)
        return {0, entry + QStringLiteral(" holds neither a UnitNumber key nor a [UNITINFO] block")};

    std::string workBytes;
    const std::optional<QString> work = ReadWorkCopy(QStringLiteral("units"), fileName, workBytes);
    if (!work)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
    const Rewritten digest = RewriteUnitDigest(workBytes, number);
    if (digest.changes == 0)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" holds no unit number")};

    if (!edit.write(entry, archive.bytes, &error))
        return {0, error};
    for (int i = 0; i < archive.changes; ++i)
        DebugLog(QStringLiteral("writing new id"));
    DebugLog(QStringLiteral("writing new id (in VRNH)"));
    edit.replaceWorkCopy(*work, digest.bytes);
    return {archive.changes, {}};
}

core::EditOutcome SetWeaponID(core::ArchiveEditContext& edit, const QString& fileName, const QString& oldID,
                              const QString& section, const QString& newID)
{
    const QString entry = QStringLiteral("weapons\\") + fileName;
    std::string archiveCopy;
    QString error;
    if (!edit.read(entry, archiveCopy, &error))
        return {0, error};
    const std::string id = platform::encode1252(newID);
    const std::string name = platform::encode1252(section);
    const Rewritten archive = RewriteWeaponFile(archiveCopy, name, id, platform::encode1252(EditComment(oldID)));
    if (archive.changes == 0)
        return {0, entry + QStringLiteral(" holds no ID key of the weapon ") + section};

    std::string workBytes;
    const std::optional<QString> work = ReadWorkCopy(QStringLiteral("weapons"), fileName, workBytes);
    if (!work)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
    const Rewritten digest = RewriteWeaponDigest(workBytes, name, id);
    if (digest.changes == 0)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" holds no ID of ") + section};

    if (!edit.write(entry, archive.bytes, &error))
        return {0, error};
    edit.replaceWorkCopy(*work, digest.bytes);
    return {archive.changes, {}};
}

} // namespace fixing
