#include "buildmenus/MenuEntryBlocks.h"

#include "buildmenus/Lookups.h"
#include "conflicts/BuildMenuLocator.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "platform/DefinitionTokens.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"

#include <QFileInfo>

#include <optional>

namespace buildmenus {

using platform::TextLine;

namespace {

const std::string CrLf = "\r\n";

// Encodes the text to Windows-1252 first and then upper-cases the bytes, so the result is in the
// same encoding as the files.
std::string upper(const QString& text) { return platform::upper1252(platform::encode1252(text)); }

// "//ARM Xyz Tank (Light Tank)": what the archive's form says of a unit in its comment.
std::string described(const gamedata::UnitRecord& unit)
{
    return "//" + upper(unit.Side) + " " + platform::encode1252(unit.Name) + " (" +
           platform::encode1252(unit.Description) + ")";
}

// Every line keeps its end; a last line without one gets CR LF, so that text can follow.
std::string closedText(std::vector<TextLine> lines)
{
    // Only a last line with no line end gets CR LF. Every other line keeps its own ending, LF or
    // CR LF.
    if (!lines.empty() && lines.back().end.empty())
        lines.back().end = CrLf;
    return platform::joinLinesKeepingEnds(lines);
}

void refuse(const QString& text) { windows::showWarning(nullptr, text, QStringLiteral("Edit refused")); }

// The work folder's copy of a build-menu file: its path (whether or not it exists) and
// its bytes (empty when it does not exist).
struct WorkCopy {
    QString path;
    bool exists = false;
    std::string bytes;
};

// Returns nullopt when the path cannot be resolved inside TempDir or when reading fails. A missing
// file is not an error: it gives exists false and empty bytes. A copy held in memory is used
// before the file on disk.
std::optional<WorkCopy> workCopyOf(const QString& fileName, QString* error)
{
    const std::optional<QString> path = platform::resolveInside(platform::withoutTrailingSeparator(gamedata::TempDir),
                                                                QStringLiteral("download/") + fileName);
    if (!path) {
        *error = QStringLiteral("the work folder's download\\") + fileName + QStringLiteral(" cannot be used");
        return std::nullopt;
    }
    WorkCopy copy;
    copy.path = *path;
    // A copy held in memory, whose last write failed, stands for the file.
    if (files::ReadHeldWorkFile(*path, copy.bytes)) {
        copy.exists = true;
        return copy;
    }
    const QFileInfo info(*path);
    if (!info.exists())
        return copy;
    if (!files::ReadWorkFile(*path, copy.bytes, error)) {
        // Fills in a general message only when ReadWorkFile gave no reason of its own.
        if (error->isEmpty())
            *error = QStringLiteral("the work folder's download\\") + fileName + QStringLiteral(" cannot be read");
        return std::nullopt;
    }
    copy.exists = true;
    return copy;
}

// The archive a work copy says it came from: its first line.
std::string taggedArchive(std::string_view work)
{
    std::string_view first;
    platform::LineReader reader(work);
    reader.next(first);
    return std::string(first);
}

// Refusal text when a work copy came from another archive than the one edited.
std::optional<QString> shadowedBy(const WorkCopy& work, const QString& archive, const QString& fileName)
{
    // An absent or empty copy hides nothing. The tag and the archive name are compared as
    // Windows-1252 bytes without regard to case.
    if (!work.exists || work.bytes.empty())
        return std::nullopt;
    const std::string tag = taggedArchive(work.bytes);
    if (platform::equalsNoCase(tag, platform::encode1252(archive)))
        return std::nullopt;
    return QStringLiteral("download\\") + fileName + QStringLiteral(" of ") + archive +
           QStringLiteral(" is hidden by the file of the same name in ") + platform::decode1252(tag) +
           QStringLiteral(", so the game would not see the change");
}

} // namespace

// Counts the headers whose name starts with "menuentry" in any case, from firstLine onward. Work
// copies pass 1 to skip their tag line. For example, [MENUENTRY1], [MENUENTRY2] and [OTHER] give
// 2, so the next block is numbered 3.
int CountMenuHeaders(std::string_view bytes, std::size_t firstLine)
{
    int count = 0;
    platform::TokenReader reader(bytes, firstLine);
    platform::Token t;
    while (reader.next(t))
        if (t.is(platform::Token::Kind::Header) && platform::startsFolded(platform::headerName(bytes, t), "menuentry"))
            ++count;
    return count;
}

// The archive form, with braces, tab-indented keys and the units' described comments after
// UNITNAME and UNITMENU.
std::string MenuEntryBlock(int n, const gamedata::UnitRecord& unit, const gamedata::UnitRecord& builder, int page,
                           int button)
{
    return "[MENUENTRY" + std::to_string(n) + "]" + CrLf + "\t{" + CrLf + "\tMENU=" + std::to_string(page) + ";" +
           CrLf + "\tBUTTON=" + std::to_string(button) + ";" + CrLf + "\tUNITNAME=" + upper(unit.UnitName) + ";\t" +
           described(unit) + CrLf + "\tUNITMENU=" + upper(builder.UnitName) + ";\t" + described(builder) + CrLf +
           "\t}" + CrLf;
}

// The work form, with no braces or comments and with UNITMENU first. Its number m comes from
// counting the headers in the work copy, not in the archive file.
std::string MenuEntryWorkBlock(int m, const gamedata::UnitRecord& unit, const gamedata::UnitRecord& builder, int page,
                               int button)
{
    return "[MENUENTRY" + std::to_string(m) + "]" + CrLf + "UNITMENU=" + upper(builder.UnitName) + ";" + CrLf +
           "MENU=" + std::to_string(page) + ";" + CrLf + "BUTTON=" + std::to_string(button) + ";" + CrLf +
           "UNITNAME=" + upper(unit.UnitName) + ";" + CrLf;
}

// The number is counted over the whole file. When the last line holds text, an extra CR LF follows
// it, so one blank line separates the old text from the new block.
std::string WithMenuEntryAdded(std::string_view file, const gamedata::UnitRecord& unit,
                               const gamedata::UnitRecord& builder, int page, int button)
{
    std::vector<TextLine> lines = platform::splitLinesKeepingEnds(file);
    const int headers = CountMenuHeaders(file);
    const bool lastHasText = !lines.empty() && !lines.back().text.empty();
    std::string text = closedText(std::move(lines));
    if (lastHasText)
        text += CrLf;
    return text + MenuEntryBlock(headers + 1, unit, builder, page, button);
}

// An empty work copy is started with the archive's name as its tag line, followed by block 1.
std::string WithWorkEntryAdded(std::string_view work, std::string_view archive, const gamedata::UnitRecord& unit,
                               const gamedata::UnitRecord& builder, int page, int button)
{
    if (work.empty())
        return std::string(archive) + CrLf + MenuEntryWorkBlock(1, unit, builder, page, button);
    const int headers = CountMenuHeaders(work, 1);
    return closedText(platform::splitLinesKeepingEnds(work)) +
           MenuEntryWorkBlock(headers + 1, unit, builder, page, button);
}

// When the entry is not found, it returns the bytes unchanged with found false, and reason says
// why. Otherwise it cuts from the block's header to its end and reports that byte range.
EntryRemoval WithMenuEntryRemoved(std::string_view bytes, std::size_t firstLine, const gamedata::BuildMenuRecord& entry,
                                  std::string* reason)
{
    const std::optional<conflicts::BuildMenuBlock> block = conflicts::LocateMenuEntry(bytes, firstLine, entry, reason);
    if (!block)
        return {std::string(bytes), false};
    const platform::ByteEdit cut = platform::removalOf(bytes, block->header.begin, block->end);
    return {platform::applyEdits(bytes, {cut}), true, cut.begin, cut.end};
}

// True when no header or statement is left, for example when only blank lines or comments remain.
bool HoldsNoEntry(std::string_view bytes)
{
    platform::TokenReader reader(bytes);
    platform::Token t;
    while (reader.next(t))
        if (t.is(platform::Token::Kind::Header) || t.is(platform::Token::Kind::Statement))
            return false;
    return true;
}

namespace {

// What AddMenuEntry needs and refuses, with the refusal's box.
struct AddPlan {
    gamedata::UnitRecord unit;
    gamedata::UnitRecord builder;
    QString fileName;
    WorkCopy work;
};

// The checks run in order: both records still loaded, a usable unit name and ".tdf" file name,
// FixAllowed for the unit's archive, a readable work copy, and a work copy not tagged with another
// archive. The first failure shows its box and ends the plan.
std::optional<AddPlan> planAdd(int unitIndex, int builderIndex)
{
    if (unitIndex < 1 || unitIndex > gamedata::NumberOfUnits || builderIndex < 1 ||
        builderIndex > gamedata::NumberOfUnits) {
        refuse(QStringLiteral("This unit is no longer loaded. Nothing was changed."));
        return std::nullopt;
    }
    AddPlan plan{gamedata::Units[unitIndex],
                 gamedata::Units[builderIndex],
                 gamedata::Units[unitIndex].UnitName + QStringLiteral(".tdf"),
                 {}};
    if (!platform::isSafeName(plan.unit.UnitName) || !platform::isSafeName(plan.fileName)) {
        refuse(QStringLiteral("The unit name \"") + plan.unit.UnitName +
               QStringLiteral("\" cannot be used as a file name, so no build menu can be made for it. Nothing was "
                              "changed."));
        return std::nullopt;
    }
    if (!fixing::FixAllowed(plan.unit.SourceUFO, plan.unit.SourceVerified, nullptr))
        return std::nullopt;
    QString error;
    const std::optional<WorkCopy> work = workCopyOf(plan.fileName, &error);
    if (!work) {
        refuse(QStringLiteral("The build menu cannot be made: ") + error + QStringLiteral(". Nothing was changed."));
        return std::nullopt;
    }
    if (const std::optional<QString> hidden = shadowedBy(*work, plan.unit.SourceUFO, plan.fileName)) {
        refuse(QStringLiteral("The build menu cannot be made: ") + *hidden + QStringLiteral(". Nothing was changed."));
        return std::nullopt;
    }
    plan.work = *work;
    return plan;
}

// A built-in entry, an entry with no file name and an entry whose MenuEntry is below 1 all get the
// same refusal.
std::optional<gamedata::BuildMenuRecord> planRemove(int entryIndex)
{
    if (entryIndex < 1 || entryIndex > gamedata::NumberOfBM || !gamedata::BuildMenus.has(entryIndex)) {
        refuse(QStringLiteral("This build menu entry is no longer listed. Nothing was changed."));
        return std::nullopt;
    }
    const gamedata::BuildMenuRecord entry = gamedata::BuildMenus[entryIndex];
    if (isBuiltIn(entry) || entry.FileName.isEmpty() || entry.MenuEntry < 1) {
        refuseBuiltIn();
        return std::nullopt;
    }
    if (!platform::isSafeName(entry.FileName)) {
        refuse(QStringLiteral("The file name \"") + entry.FileName +
               QStringLiteral("\" of this build menu is not a plain file name. Nothing was changed."));
        return std::nullopt;
    }
    if (!fixing::FixAllowed(entry.SourceUFO, entry.SourceVerified, nullptr))
        return std::nullopt;
    return entry;
}

} // namespace

void refuseBuiltIn()
{
    windows::showMessage(nullptr, QStringLiteral("Unable to move this menu - it is a GUI"), QStringLiteral("Error"));
}

// Run the same checks and show the same boxes as the edits, but change nothing.
bool MayAddMenuEntry(int unit, int builder) { return planAdd(unit, builder).has_value(); }
bool MayRemoveMenuEntry(int entry) { return planRemove(entry).has_value(); }

archive::ArchiveEditResult AddMenuEntry(int unitIndex, int builderIndex, int page, int button, archive::EditRun* run)
{
    // A refused plan returns an empty result without calling EditArchive.
    const std::optional<AddPlan> plan = planAdd(unitIndex, builderIndex);
    if (!plan)
        return {};
    const gamedata::UnitRecord& unit = plan->unit;
    const gamedata::UnitRecord& builder = plan->builder;
    const QString& fileName = plan->fileName;
    const WorkCopy* work = &plan->work;
    const QString archivePath = QStringLiteral("download\\") + fileName;
    return archive::EditArchive(
        {unit.SourceUFO, false, fixing::PackMethod(),
         [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string archiveCopy;
             QString readError;
             // A file the archive does not hold leaves archiveCopy empty, so the new file starts
             // with block 1.
             if (edit.find(archivePath) && !edit.read(archivePath, archiveCopy, &readError))
                 return {0, readError};
             // The work copy follows the archive's file: a file the archive holds whose
             // work copy is gone was not read by the check (or was given up), so adding
             // to a copy made afresh would hide its other entries.
             if (!archiveCopy.empty() && !work->exists)
                 return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
             // The archive's name, in the bytes used for the tag line when the work copy is new.
             const std::string archive = platform::encode1252(unit.SourceUFO);
             QString writeError;
             if (!edit.write(archivePath, WithMenuEntryAdded(archiveCopy, unit, builder, page, button), &writeError))
                 return {0, writeError};
             // The game is to read the new block, named as WithMenuEntryAdded names it, with
             // the entry's four values, and nothing else otherwise.
             const std::vector<std::string> path{"MENUENTRY" + std::to_string(CountMenuHeaders(archiveCopy) + 1)};
             // The path's number comes from the same count WithMenuEntryAdded uses, so the
             // expected block is the one just written.
             edit.expectGameBlock(archivePath, path);
             edit.expectGameValue(archivePath, path, "MENU", std::to_string(page));
             edit.expectGameValue(archivePath, path, "BUTTON", std::to_string(button));
             edit.expectGameValue(archivePath, path, "UNITNAME", upper(unit.UnitName));
             edit.expectGameValue(archivePath, path, "UNITMENU", upper(builder.UnitName));
             // The work copy is replaced only after the archive write has succeeded. Every failure
             // before this point returns 0 with a reason, and success returns 1.
             edit.replaceWorkCopy(work->path, WithWorkEntryAdded(work->bytes, archive, unit, builder, page, button));
             windows::DebugLog(QStringLiteral("menu entry added to ") + archivePath);
             return {1, {}};
         },
         false, run});
}

// Checks the entry against both the archive file and the work copy before changing either one, and
// refuses if either no longer holds it.
archive::ArchiveEditResult RemoveMenuEntry(int entryIndex, archive::EditRun* run)
{
    const std::optional<gamedata::BuildMenuRecord> planned = planRemove(entryIndex);
    if (!planned)
        return {};
    const gamedata::BuildMenuRecord& entry = *planned;
    const QString fileName = entry.FileName;
    const QString archivePath = QStringLiteral("download\\") + fileName;
    return archive::EditArchive(
        {entry.SourceUFO, false, fixing::PackMethod(),
         [&](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
             std::string archiveCopy;
             QString error;
             if (!edit.read(archivePath, archiveCopy, &error))
                 return {0, error};
             std::string why;
             const EntryRemoval archive = WithMenuEntryRemoved(archiveCopy, 0, entry, &why);
             if (!archive.found)
                 return {0, archivePath + QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             // The work copy is read here, inside the edit, after the archive has been checked.
             const std::optional<WorkCopy> work = workCopyOf(fileName, &error);
             if (!work)
                 return {0, error};
             if (!work->exists)
                 return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing")};
             if (const std::optional<QString> hidden = shadowedBy(*work, entry.SourceUFO, fileName))
                 return {0, *hidden};
             const EntryRemoval copy = WithMenuEntryRemoved(work->bytes, 1, entry, &why);
             if (!copy.found)
                 return {0, QStringLiteral("the work copy of ") + fileName +
                                QStringLiteral(" does not hold the entry the check listed: ") +
                                platform::decode1252(why)};
             // The game is to read nothing of the block taken out, and the rest as before.
             edit.expectGameBlocksRemoved(archivePath, archive.begin, archive.end);

             // Whether the file is now empty is decided on the archive bytes after the cut.
             if (HoldsNoEntry(archive.bytes)) {
                 // The file's last entry: the file leaves the archive and the work folder.
                 if (!edit.remove(archivePath, &error))
                     return {0, error};
                 edit.replaceWorkCopy(work->path, std::nullopt);
             } else {
                 // Otherwise the shortened archive file is written back, and then the shortened
                 // work copy replaces the old one.
                 if (!edit.write(archivePath, archive.bytes, &error))
                     return {0, error};
                 edit.replaceWorkCopy(work->path, copy.bytes);
             }
             windows::DebugLog(QStringLiteral("menu entry removed from ") + archivePath);
             return {1, {}};
         },
         false, run});
}

} // namespace buildmenus
