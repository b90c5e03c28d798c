#include "fixing/Rewrites.h"

#include "conflicts/WeaponParser.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "gamedata/GameData.h"
#include "platform/DefinitionTokens.h"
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

namespace fixing {

using platform::ByteEdit;
using platform::TextLine;
using platform::Token;

namespace {

// True when a comment added at the end of the line of t stands as a comment of its own and
// leaves every statement of the line read as before: the line's last token is neither a
// statement that runs to the line's end (the comment would cut it short) nor a "/*" comment
// that closes on a later line (the note would go inside the user's comment). The line is read
// alone, so that a "/*" on it costs what the line holds: it closes on a later line where a "*/"
// of the file's (the last at lastClose) follows it.
bool commentFits(std::string_view bytes, const Token& t, std::size_t lastClose)
{
    platform::TokenReader reader(bytes.substr(0, platform::lineTextEnd(bytes, t.lineBegin)), t);
    Token last = t, next;
    while (reader.next(next))
        last = next;
    if (last.is(Token::Kind::Statement))
        return !last.toLineEnd;
    return !(last.is(Token::Kind::Comment) && !last.closed && bytes[last.begin + 1] == '*' &&
             lastClose != std::string_view::npos && lastClose >= last.begin + 2);
}

// The edits that give the found statements value, line by line: a line holding one of them
// alone becomes TAB + key + "=" + value + ";" + comment; on any other line only the values
// change, and the comment goes to the line's end. found is in file order.
void rewriteFound(std::string_view bytes, const std::vector<Token>& found, std::string_view key, std::string_view value,
                  std::string_view comment, std::vector<ByteEdit>& edits)
{
    const std::size_t lastClose = comment.empty() ? std::string_view::npos : bytes.rfind("*/");
    for (std::size_t i = 0; i < found.size();) {
        std::size_t next = i + 1;
        while (next < found.size() && found[next].lineBegin == found[i].lineBegin)
            ++next;
        const Token& first = found[i];
        const std::size_t lineEnd = platform::lineTextEnd(bytes, first.lineBegin);
        if (next == i + 1 && platform::lineHoldsOnly(bytes, first.lineBegin, first.begin, first.end)) {
            std::string text = "\t";
            text.append(key).append("=").append(value).append(";").append(comment);
            edits.push_back({first.lineBegin, lineEnd, std::move(text)});
        } else {
            for (std::size_t k = i; k < next; ++k) {
                // A statement without a value ("ID=;") gets it after its "=".
                const std::size_t at = platform::trimmedValueBegin(bytes, found[k]);
                edits.push_back({at, at + platform::trimmedValue(bytes, found[k]).size(), std::string(value)});
            }
            if (!comment.empty() && commentFits(bytes, first, lastClose))
                edits.push_back({lineEnd, lineEnd, std::string(comment)});
        }
        i = next;
    }
}

// The statements whose key is lowKey, in file order.
std::vector<Token> statementsKeyed(std::string_view bytes, std::string_view lowKey)
{
    std::vector<Token> found;
    platform::TokenReader reader(bytes);
    Token t;
    while (reader.next(t))
        if (platform::hasKey(bytes, t, lowKey))
            found.push_back(t);
    return found;
}

// The file with the found statements (in file order) given value, as rewriteFound writes them.
Rewritten rewritten(std::string_view bytes, const std::vector<Token>& found, std::string_view key,
                    std::string_view value, std::string_view comment)
{
    std::vector<ByteEdit> edits;
    rewriteFound(bytes, found, key, value, comment, edits);
    return {platform::applyEdits(bytes, std::move(edits)), int(found.size())};
}

bool isHeaderNamed(std::string_view bytes, const Token& t, std::string_view lowName)
{
    return t.is(Token::Kind::Header) && platform::equalsFolded(platform::headerName(bytes, t), lowName);
}

} // namespace

std::optional<QString> ReadWorkCopy(const QString& folder, const QString& fileName, std::string& bytes)
{
    const QString relative = folder + QLatin1Char('/') + fileName;
    if (!platform::isSafeRelativePath(relative))
        return std::nullopt;
    // The reading walks down from the work folder and follows no link, so the path found
    // needs no test of its own that it stays inside.
    const QString path = platform::resolvePath(platform::withoutTrailingSeparator(gamedata::TempDir), relative);
    if (!files::ReadWorkFile(path, bytes))
        return std::nullopt;
    return path;
}

QString EditComment(const QString& oldValue)
{
    if (!windows::Preferences::instance()->WriteInfo()->isChecked())
        return {};
    const QDateTime now = platform::system().now();
    const QString when = QLocale::c().toString(now, QStringLiteral("M/d/yyyy h:mm:ss AP"));
    return QStringLiteral(" // Original ID was ") + oldValue + QStringLiteral(" - Edited on ") + when +
           QStringLiteral(" using Varnholt - ") + settings::readText(settings::WebPage);
}

Rewritten RewriteUnitFile(std::string_view bytes, std::string_view newNumber, std::string_view comment)
{
    // The statements are found before anything is written, so that the file is copied once
    // whether the number is rewritten or added.
    const std::vector<Token> found = statementsKeyed(bytes, "unitnumber");
    if (!found.empty())
        return rewritten(bytes, found, "UnitNumber", newNumber, comment);
    Rewritten result;
    // No number at all: the statement opens the [UNITINFO] block, on a line of its own right
    // after the block's "{". What followed the brace on its line goes on the next line, so
    // that a block that closes on the same line ("[UNITINFO] { UnitName=A; }") gets the
    // number inside it.
    platform::TokenReader reader(bytes);
    Token t;
    bool inUnitInfo = false;
    while (reader.next(t) && !(inUnitInfo && t.is(Token::Kind::Open)))
        inUnitInfo = inUnitInfo || isHeaderNamed(bytes, t, "unitinfo");
    if (!inUnitInfo || !t.is(Token::Kind::Open)) {
        result.bytes = std::string(bytes);
        return result;
    }
    const Token open = t;
    const std::string end = platform::lineEndFor(bytes, open.begin);
    const std::string statement = "\tUnitNumber=" + std::string(newNumber) + ";" + std::string(comment);
    // Code after the brace on its line goes below the number; a comment that ends on that
    // line stays beside the brace.
    const std::size_t lineEnd = platform::lineTextEnd(bytes, open.begin);
    bool restHoldsCode = false;
    while (!restHoldsCode && reader.next(t) && t.begin < lineEnd)
        restHoldsCode = !t.is(Token::Kind::Comment) || t.end > lineEnd;
    // The brace's line keeps its own end, after the number where the number goes below it;
    // a last line without one still has none.
    const ByteEdit edit = restHoldsCode ? ByteEdit{open.end, open.end, end + statement + end}
                                        : ByteEdit{lineEnd, lineEnd, end + statement};
    result.bytes = platform::applyEdits(bytes, {edit});
    result.changes = 1;
    return result;
}

Rewritten RewriteStatements(std::string_view bytes, std::string_view lowKey, std::string_view key,
                            std::string_view value, std::string_view comment)
{
    return rewritten(bytes, statementsKeyed(bytes, lowKey), key, value, comment);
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
    std::vector<Token> found;
    const std::string wanted = platform::lower1252(section);
    conflicts::WeaponSections sections(bytes);
    conflicts::WeaponSectionSpot spot;
    while (sections.next(spot)) {
        if (!spot.id || !platform::equalsFolded(spot.Section, wanted))
            continue;
        // The check reads the first; an engine that takes the last statement reads another.
        found.push_back(*spot.id);
        found.insert(found.end(), spot.laterIds.begin(), spot.laterIds.end());
    }
    return rewritten(bytes, found, "ID", newID, comment);
}

Rewritten RewriteWeaponDigest(std::string_view bytes, std::string_view section, std::string_view newID,
                              const std::vector<bool>* withID)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    std::string header = "[";
    header.append(platform::lower1252(section)).append("]");
    bool inSection = false;
    std::size_t named = 0;                           // sections of the name so far
    for (std::size_t i = 1; i < lines.size(); ++i) { // line 0 names the archive
        std::string& text = lines[i].text;
        if (!text.empty() && text.front() == '[') {
            inSection = platform::lower1252(text) == header;
            // A section without an ID in the file keeps the 0 the check read for it.
            if (inSection && withID)
                inSection = named < withID->size() && (*withID)[named];
            named += platform::lower1252(text) == header;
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

std::vector<bool> WeaponSectionsWithID(std::string_view bytes, std::string_view section)
{
    std::vector<bool> withID;
    const std::string wanted = platform::lower1252(section);
    conflicts::WeaponSections sections(bytes);
    conflicts::WeaponSectionSpot spot;
    while (sections.next(spot))
        if (platform::equalsFolded(spot.Section, wanted))
            withID.push_back(spot.id.has_value());
    return withID;
}

archive::EditOutcome SetUnitNumber(archive::ArchiveEditContext& edit, const QString& fileName, const QString& oldNumber,
                                   const QString& newNumber)
{
    windows::DebugLog(QStringLiteral("about to open files for editing"));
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
    edit.expectGameValue(entry, {"UNITINFO"}, "UnitNumber", number);
    for (int i = 0; i < archive.changes; ++i)
        windows::DebugLog(QStringLiteral("writing new id"));
    windows::DebugLog(QStringLiteral("writing new id (in VRNH)"));
    edit.replaceWorkCopy(*work, digest.bytes);
    return {archive.changes, {}};
}

archive::EditOutcome SetWeaponID(archive::ArchiveEditContext& edit, const QString& fileName, const QString& oldID,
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
    const std::vector<bool> withID = WeaponSectionsWithID(archiveCopy, name);
    const Rewritten digest = RewriteWeaponDigest(workBytes, name, id, &withID);
    if (digest.changes == 0)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" holds no ID of ") + section};

    if (!edit.write(entry, archive.bytes, &error))
        return {0, error};
    edit.expectGameValue(entry, {name}, "ID", id);
    edit.replaceWorkCopy(*work, digest.bytes);
    return {archive.changes, {}};
}

} // namespace fixing
