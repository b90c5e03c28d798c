#include "fixing/MenuPosition.h"

#include "conflicts/BuildMenuLocator.h"
#include "files/FileServices.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "platform/DefinitionTokens.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCheckBox>

#include <map>

namespace fixing {

using conflicts::BuildMenuKey;
using conflicts::BuildMenuStatement;
using platform::ByteEdit;
using platform::Token;

namespace {

std::string keyText(BuildMenuKey key) { return key == BuildMenuKey::Menu ? "MENU" : "BUTTON"; }

// The value of a statement replaced by value, where the check reads it (without the blanks
// around it); a statement without its ";" gets one, so that the value is read whole.
ByteEdit valueEdit(std::string_view bytes, const Token& t, const std::string& value)
{
    const std::size_t begin = platform::trimmedValueBegin(bytes, t);
    const std::size_t end = begin + platform::trimmedValue(bytes, t).size();
    return {begin, end, t.closed ? value : value + ";"};
}

// True when nothing but comments that end on its line follows t there. A key added below
// that line then stands right after t; anything else after t (the block's "}", the next
// entry's header, a comment that runs on to later lines) would take a key added below it
// into itself.
bool onlyCommentsEndFollow(std::string_view bytes, const Token& t)
{
    platform::TokenReader reader(bytes, t);
    Token next;
    reader.next(next); // t itself
    while (reader.next(next) && next.line == t.line) {
        if (!next.is(Token::Kind::Comment) ||
            platform::tokenText(bytes, next).find_first_of("\r\n") != std::string_view::npos)
            return false;
    }
    return true;
}

void refuse(const QString& text) { windows::showWarning(nullptr, text, QStringLiteral("Fix refused")); }

} // namespace

Rewritten RewriteMenuPosition(std::string_view bytes, std::size_t firstLine, const gamedata::BuildMenuRecord& entry,
                              int newMenu, int newButton, std::string_view lead, std::string* error)
{
    Rewritten result;
    std::string reason;
    const std::optional<conflicts::BuildMenuBlock> block = conflicts::LocateMenuEntry(bytes, firstLine, entry, &reason);
    if (!block) {
        if (error)
            *error = reason;
        return result;
    }
    const std::vector<BuildMenuStatement>& statements = block->statements;
    if (statements.empty()) {
        if (error)
            *error = "its build-menu entry " + std::to_string(block->ordinal) + " holds no keys";
        return result;
    }
    const std::map<BuildMenuKey, std::string> values{{BuildMenuKey::Menu, std::to_string(newMenu)},
                                                     {BuildMenuKey::Button, std::to_string(newButton)}};

    // The statements to change; and the keys the entry lacks.
    std::vector<BuildMenuStatement> found;
    std::vector<BuildMenuKey> missing{BuildMenuKey::Menu, BuildMenuKey::Button};
    for (const BuildMenuStatement& s : statements) {
        if (s.key != BuildMenuKey::Menu && s.key != BuildMenuKey::Button)
            continue;
        found.push_back(s);
        std::erase(missing, s.key);
    }
    const Token& last = statements.back().token;

    std::vector<ByteEdit> edits;
    for (std::size_t i = 0; i < found.size();) {
        std::size_t next = i + 1;
        while (next < found.size() && found[next].token.lineBegin == found[i].token.lineBegin)
            ++next;
        const Token& t = found[i].token;
        if (next == i + 1 && t.lineBegin != block->header.lineBegin &&
            platform::lineHoldsOnly(bytes, t.lineBegin, t.begin, t.end)) {
            // A line of the statement alone is written in the program's form.
            edits.push_back({t.lineBegin, platform::lineTextEnd(bytes, t.lineBegin),
                             std::string(lead) + keyText(found[i].key) + "=" + values.at(found[i].key) + ";"});
        } else {
            for (std::size_t k = i; k < next; ++k)
                edits.push_back(valueEdit(bytes, found[k].token, values.at(found[k].key)));
        }
        result.changes += int(next - i);
        i = next;
    }

    if (!missing.empty()) {
        // A key the entry lacks goes after its last statement, inside the entry's own block,
        // on a line of its own that ends as the statement's line does: below that line when
        // nothing but comments that end there follows the statement; else right after the
        // statement, what followed it moving to the line after the key.
        const std::string end = platform::lineEndFor(bytes, last.begin);
        std::size_t at = last.end;
        std::string added;
        if (!last.closed && !last.toLineEnd) {
            // A brace stops it without its ";": its value, read whole, gets one (a MENU or
            // BUTTON has it with its new value) and the keys follow it. A statement that runs
            // to its line's end or to a comment there keeps its bytes and stays the last of
            // its line, so that the check reads it as before (it takes the last character for
            // the missing ";").
            at = platform::trimmedValueBegin(bytes, last) + platform::trimmedValue(bytes, last).size();
            const bool rewritten = !found.empty() && found.back().token.begin == last.begin;
            if (!rewritten)
                added = ";";
        }
        for (BuildMenuKey key : missing)
            added += end + std::string(lead) + keyText(key) + "=" + values.at(key) + ";";
        if (onlyCommentsEndFollow(bytes, last)) {
            const std::size_t lineEnd = platform::lineTextEnd(bytes, last.begin);
            edits.push_back({lineEnd, lineEnd, added});
        } else {
            edits.push_back({at, at, added + end});
        }
        result.changes += int(missing.size());
    }
    result.bytes = platform::applyEdits(bytes, std::move(edits));
    return result;
}

archive::ArchiveEditResult SetMenuPosition(int entryIndex, int newMenu, int newButton, archive::EditRun* run)
{
    archive::ArchiveEditResult refused;
    if (entryIndex < 1 || entryIndex > gamedata::NumberOfBM || !gamedata::BuildMenus.has(entryIndex)) {
        refuse(QStringLiteral("This build menu entry is no longer listed. Nothing was changed."));
        return refused;
    }
    const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[entryIndex];
    if (entry.FileName.isEmpty() || entry.MenuEntry < 1) {
        refuse(QStringLiteral("This build menu entry is built into the game and has no file to change."));
        return refused;
    }
    if (!FixAllowed(entry.SourceUFO, entry.SourceVerified, nullptr))
        return refused;

    const QString fileName = entry.FileName;
    const QString archivePath = QStringLiteral("download\\") + fileName;
    windows::DebugLog(QStringLiteral("calling extract HPI"));
    const archive::ArchiveEditResult result = archive::EditArchive(
        {entry.SourceUFO, windows::Preferences::instance()->makebackups()->isChecked(), PackMethod(),
         [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string archiveCopy;
             QString readError;
             if (!edit.read(archivePath, archiveCopy, &readError))
                 return {0, readError};
             std::string why;
             const Rewritten archive = RewriteMenuPosition(archiveCopy, 0, entry, newMenu, newButton, "\t", &why);
             if (archive.changes == 0)
                 return {0, archivePath + QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             windows::UpdateProgressMeter(100, 100, 10);
             windows::DebugLog(QStringLiteral("sinking tempdir with mod & backup"));

             std::string workBytes;
             const std::optional<QString> work = ReadWorkCopy(QStringLiteral("download"), fileName, workBytes);
             if (!work)
                 return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
             const Rewritten copy = RewriteMenuPosition(workBytes, 1, entry, newMenu, newButton, "", &why);
             if (copy.changes == 0)
                 return {0, QStringLiteral("the work copy of ") + fileName +
                                QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             windows::UpdateProgressMeter(100, 100, 10);

             QString writeError;
             if (!edit.write(archivePath, archive.bytes, &writeError))
                 return {0, writeError};
             // The game is to read the new place in the entry's block, and nothing else otherwise.
             if (const std::optional<conflicts::BuildMenuBlock> block =
                     conflicts::LocateMenuEntry(archiveCopy, 0, entry, &why)) {
                 const std::vector<std::string> path{std::string(platform::headerName(archiveCopy, block->header))};
                 edit.expectGameValue(archivePath, path, "MENU", std::to_string(newMenu));
                 edit.expectGameValue(archivePath, path, "BUTTON", std::to_string(newButton));
             }
             edit.replaceWorkCopy(*work, copy.bytes);
             windows::DebugLog(QStringLiteral("select comp. method"));
             windows::UpdateProgressMeter(100, 100, 22);
             windows::DebugLog(QStringLiteral("calling pack file (grr)"));
             return {archive.changes, {}};
         },
         false, run});
    if (result.done)
        windows::DebugLog(QStringLiteral("pack returned"));
    return result;
}

} // namespace fixing
