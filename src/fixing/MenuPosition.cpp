#include "fixing/MenuPosition.h"

#include "conflicts/BuildMenuLocator.h"
#include "conflicts/Statements.h"
#include "files/FileServices.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "platform/LineReader.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCheckBox>

#include <map>

using conflicts::BuildMenuKey;
using conflicts::BuildMenuStatement;
using platform::TextLine;

namespace fixing {

namespace {

std::string keyText(BuildMenuKey key) { return key == BuildMenuKey::Menu ? "MENU" : "BUTTON"; }

// The value span of a statement replaced by value; a statement without its ";" gets one,
// so that the value is read whole.
void replaceValue(std::string& line, const BuildMenuStatement& s, const std::string& value)
{
    if (s.terminated)
        line.replace(s.valueBegin, s.valueLength, value);
    else
        line.replace(s.valueBegin, s.end - s.valueBegin, value + ";");
}

void refuse(const QString& text) { core::showWarning(nullptr, text, QStringLiteral("Fix refused")); }

} // namespace

Rewritten RewriteMenuPosition(std::string_view bytes, std::size_t firstLine, const BuildMenuRecord& entry, int newMenu,
                              int newButton, std::string_view lead, std::string* error)
{
    Rewritten result;
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(bytes);
    std::vector<std::string> text;
    text.reserve(lines.size());
    for (const TextLine& line : lines)
        text.push_back(line.text);

    std::string reason;
    const std::optional<conflicts::BuildMenuBlock> block = conflicts::LocateMenuEntry(text, firstLine, entry, &reason);
    if (!block) {
        if (error)
            *error = reason;
        return result;
    }
    const conflicts::BuildMenuLocator locator(text, firstLine);
    const std::vector<BuildMenuStatement> statements = locator.statements(text, *block);
    if (statements.empty()) {
        if (error)
            *error = "its build-menu entry " + std::to_string(block->ordinal) + " holds no keys";
        return result;
    }
    const std::map<BuildMenuKey, std::string> values{{BuildMenuKey::Menu, std::to_string(newMenu)},
                                                     {BuildMenuKey::Button, std::to_string(newButton)}};

    // The statements to change, line by line; and the keys the entry lacks.
    std::map<std::size_t, std::vector<BuildMenuStatement>> byLine;
    std::vector<BuildMenuKey> missing{BuildMenuKey::Menu, BuildMenuKey::Button};
    for (const BuildMenuStatement& s : statements) {
        if (s.key != BuildMenuKey::Menu && s.key != BuildMenuKey::Button)
            continue;
        byLine[s.line].push_back(s);
        std::erase(missing, s.key);
    }
    const BuildMenuStatement& last = statements.back();
    if (!missing.empty() && !last.terminated) {
        if (error)
            *error = "its build-menu entry " + std::to_string(block->ordinal) + " has no " + keyText(missing.front()) +
                     " key, and its last statement no \";\" to add one after";
        return result;
    }

    // A block on one line, or one that closes on the line of its last statement, gets a
    // missing key beside that statement (inside its braces), before any value of the line
    // changes length.
    const bool beside =
        last.line == block->headerLine || lines[last.line].text.find('}', last.end) != std::string::npos;
    if (!missing.empty() && beside) {
        std::string added;
        for (BuildMenuKey key : missing)
            added += " " + keyText(key) + "=" + values.at(key) + ";";
        lines[last.line].text.insert(last.end, added);
        result.changes += int(missing.size());
    }
    for (auto& [index, found] : byLine) {
        std::string& line = lines[index].text;
        if (found.size() == 1 && index != block->headerLine &&
            conflicts::holdsOnly(line, found.front().begin, found.front().end)) {
            line = std::string(lead) + keyText(found.front().key) + "=" + values.at(found.front().key) + ";";
        } else {
            for (auto it = found.rbegin(); it != found.rend(); ++it)
                replaceValue(line, *it, values.at(it->key));
        }
        result.changes += int(found.size());
    }
    if (!missing.empty() && !beside) {
        std::size_t at = last.line;
        for (BuildMenuKey key : missing) {
            // The new line ends as the line before it did; that one gets an end if it had none.
            const std::string end = lines[at].end;
            if (end.empty())
                lines[at].end = "\r\n";
            const TextLine added{std::string(lead) + keyText(key) + "=" + values.at(key) + ";", end};
            lines.insert(lines.begin() + std::ptrdiff_t(at + 1), added);
            ++at;
            ++result.changes;
        }
    }
    result.bytes = platform::joinLinesKeepingEnds(lines);
    return result;
}

core::ArchiveEditResult SetMenuPosition(int entryIndex, int newMenu, int newButton)
{
    core::ArchiveEditResult refused;
    if (entryIndex < 1 || entryIndex > NumberOfBM || !BuildMenus.has(entryIndex)) {
        refuse(QStringLiteral("This build menu entry is no longer listed. Nothing was changed."));
        return refused;
    }
    const BuildMenuRecord entry = BuildMenus[entryIndex];
    if (entry.FileName.isEmpty() || entry.MenuEntry < 1) {
        refuse(QStringLiteral("This build menu entry is built into the game and has no file to change."));
        return refused;
    }
    if (!FixAllowed(entry.SourceUFO, entry.SourceVerified, nullptr))
        return refused;

    const QString fileName = entry.FileName;
    const QString archivePath = QStringLiteral("download\\") + fileName;
    DebugLog(QStringLiteral("calling extract HPI"));
    const core::ArchiveEditResult result = core::EditArchive(
        {entry.SourceUFO, Preferences::instance()->makebackups()->isChecked(), PackMethod(),
         [&](core::ArchiveEditContext& edit) -> core::EditOutcome {
             std::string archiveCopy;
             QString readError;
             if (!edit.read(archivePath, archiveCopy, &readError))
                 return {0, readError};
             std::string why;
             const Rewritten archive = RewriteMenuPosition(archiveCopy, 0, entry, newMenu, newButton, "\t", &why);
             if (archive.changes == 0)
                 return {0, archivePath + QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             UpdateProgressMeter(100, 100, 10);
             DebugLog(QStringLiteral("sinking tempdir with mod & backup"));

             std::string workBytes;
             const std::optional<QString> work = ReadWorkCopy(QStringLiteral("download"), fileName, workBytes);
             if (!work)
                 return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
             const Rewritten copy = RewriteMenuPosition(workBytes, 1, entry, newMenu, newButton, "", &why);
             if (copy.changes == 0)
                 return {0, QStringLiteral("the work copy of ") + fileName +
                                QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             UpdateProgressMeter(100, 100, 10);

             QString writeError;
             if (!edit.write(archivePath, archive.bytes, &writeError))
                 return {0, writeError};
             edit.replaceWorkCopy(*work, copy.bytes);
             DebugLog(QStringLiteral("select comp. method"));
             UpdateProgressMeter(100, 100, 22);
             DebugLog(QStringLiteral("calling pack file (grr)"));
             return {archive.changes, {}};
         }});
    if (result.done)
        DebugLog(QStringLiteral("pack returned"));
    return result;
}

} // namespace fixing
