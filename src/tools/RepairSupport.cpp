/*
 * Removes a weapon section or a build-menu entry, or rewrites a unit's weapon key, both in the
 * archive's extracted file and in the matching work-folder copy, through an ArchiveEditContext.
 * Each edit reads the archive entry, edits it in memory, then reads and edits the work copy, and
 * only after that writes or removes the archive entry. The caller gets an EditOutcome: a count and
 * an empty error text on success, or zero and a message. On success the edit tells the context
 * what the game should read afterwards and queues the work copy's replacement. The file also
 * builds the text keys that identify orphan lines and shows the box that refuses an untagged
 * archive.
 */
#include "tools/RepairSupport.h"

#include "buildmenus/MenuEntryBlocks.h"
#include "files/FileServices.h"
#include "fixing/Rewrites.h"
#include "gamedata/GameData.h"
#include "platform/AtomicFile.h"
#include "platform/Text1252.h"
#include "windows/Boxes.h"

namespace tools {

namespace {

// Shared by all three edits, so each one reports an absent work copy in the same words.
QString missingWorkCopy(const QString& fileName)
{
    return QStringLiteral("the work copy of ") + fileName + QStringLiteral(" is missing");
}

} // namespace

archive::EditOutcome RemoveWeaponFromCopies(archive::ArchiveEditContext& edit, const QString& fileName,
                                            const QString& section, bool& missing)
{
    // Archive entries are named with a backslash after the folder, and the same folder name is
    // used to find the work copy.
    const QString entry = QStringLiteral("weapons\\") + fileName;
    std::string archiveCopy;
    QString error;
    // A failed read leaves the error text filled in by the context and returns zero changes;
    // missing is left as the caller set it.
    if (!edit.read(entry, archiveCopy, &error))
        return {0, error};
    // The section name is turned into the files' byte encoding before it is searched for. Only
    // this case sets missing, so the caller can tell an absent section apart from read, write or
    // work-copy failures.
    const FileEdit archive = RemoveWeaponSection(archiveCopy, platform::encode1252(section));
    if (!archive.found) {
        missing = true;
        return {0, entry + QStringLiteral(" holds no weapon [") + section + QLatin1Char(']')};
    }
    std::string workBytes;
    // On success workBytes holds the work copy's bytes, and the returned text names that copy for
    // replaceWorkCopy later; nullopt means there is no work copy.
    const std::optional<QString> work = fixing::ReadWorkCopy(QStringLiteral("weapons"), fileName, workBytes);
    if (!work)
        return {0, missingWorkCopy(fileName)};
    // The game is to read nothing of the section taken out, and the rest as before.
    edit.expectGameBlocksRemoved(entry, archive.begin, archive.end);

    // Once the section is gone, a file with nothing left is removed instead of written. Passing
    // nullopt to replaceWorkCopy asks for the work copy to go as well, so the work copy is never
    // searched for the section in this case.
    if (HoldsNothing(archive.bytes)) {
        // The file's last weapon: the file goes.
        if (!edit.remove(entry, &error))
            return {0, error};
        edit.replaceWorkCopy(*work, std::nullopt);
        return {1, {}};
    }
    // The work copy keeps its own layout, so it is searched with a separate function. The archive
    // entry is still untouched if the section is absent there.
    const FileEdit digest = RemoveWeaponDigestSection(workBytes, platform::encode1252(section));
    if (!digest.found)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" holds no weapon ") + section};
    // The write comes only after both copies have been edited in memory.
    if (!edit.write(entry, archive.bytes, &error))
        return {0, error};
    edit.replaceWorkCopy(*work, digest.bytes);
    return {1, {}};
}

// Unlike the removals, a key absent from the archive file is reported only through the error text,
// because there is no missing flag.
archive::EditOutcome RewriteUnitWeapon(archive::ArchiveEditContext& edit, const QString& fileName, WeaponField field,
                                       const QString& value)
{
    const QString entry = QStringLiteral("units\\") + fileName;
    std::string archiveCopy;
    QString error;
    if (!edit.read(entry, archiveCopy, &error))
        return {0, error};
    // Both the lowered key and the key as written are passed to the rewrite. The value is encoded
    // the same way for the archive file and for the work copy, so both receive identical bytes.
    const std::string_view key = fieldKey(field);
    const std::string newValue = platform::encode1252(value);
    const fixing::Rewritten archive =
        fixing::RewriteStatements(archiveCopy, platform::lower1252(key), key, newValue, {});
    // A change count of zero means no statement with that key was found, and nothing has been
    // written yet.
    if (archive.changes == 0)
        return {0, entry + QStringLiteral(" holds no ") + QString::fromLatin1(key.data(), qsizetype(key.size())) +
                       QStringLiteral(" key")};
    std::string workBytes;
    const std::optional<QString> work = fixing::ReadWorkCopy(QStringLiteral("units"), fileName, workBytes);
    if (!work)
        return {0, missingWorkCopy(fileName)};
    const FileEdit digest = RewriteUnitDigestField(workBytes, field, newValue);
    if (!digest.found)
        return {0, QStringLiteral("the work copy of ") + fileName + QStringLiteral(" holds no ") +
                       QString::fromLatin1(key.data(), qsizetype(key.size()))};
    if (!edit.write(entry, archive.bytes, &error))
        return {0, error};
    // The context is told that the game should read the new value under UNITINFO, and only after
    // the write has succeeded.
    edit.expectGameValue(entry, {"UNITINFO"}, std::string(key), newValue);
    edit.replaceWorkCopy(*work, digest.bytes);
    // The count is the number of statements rewritten, so it can be more than one when the key
    // occurs several times.
    return {archive.changes, {}};
}

// Shows only a warning and changes nothing; the message asks the user to read the data again.
void refuseUntaggedArchive(const QString& archive, QWidget* parent)
{
    windows::showWarning(
        parent,
        QStringLiteral("The archive \"") + archive +
            QStringLiteral("\" is not one that Varnholt read from the game folder, so it is not changed. "
                           "Read all data again and retry."),
        QStringLiteral("Repair refused"));
}

// Records are numbered from 1. A number outside 1..count returns the bare number; for example,
// record 0 gives "0".
QString orphanKey(bool weapon, int record)
{
    const QChar bar = QLatin1Char('|');
    if (weapon) {
        if (record < 1 || record > gamedata::NumberOfWeapons)
            return QString::number(record);
        const gamedata::WeaponRecord& w = gamedata::Weapons[record];
        // A weapon in archive "A.ufo", file "x.tdf" and section "GUN" gives "a.ufo|x.tdf|gun".
        return platform::lower1252(w.SourceUFO + bar + w.FileName + bar + w.Section);
    }
    if (record < 1 || record > gamedata::NumberOfBM)
        return QString::number(record);
    const gamedata::BuildMenuRecord& m = gamedata::BuildMenus[record];
    // A build-menu key also carries the unit menu, unit name, menu and button number, so two
    // entries differ when any of these differ.
    return platform::lower1252(m.SourceUFO + bar + m.FileName + bar + m.UnitMenu + bar + m.UnitName + bar + m.Menu +
                               bar + QString::number(m.Button));
}

archive::EditOutcome RemoveMenuEntryFromCopies(archive::ArchiveEditContext& edit,
                                               const gamedata::BuildMenuRecord& entry, bool& missing)
{
    // Build-menu entries live in the download folder, so the same folder name is used for the work
    // copy below.
    const QString name = QStringLiteral("download\\") + entry.FileName;
    std::string archiveCopy;
    QString error;
    if (!edit.read(name, archiveCopy, &error))
        return {0, error};
    std::string reason;
    // The archive copy is edited with 0 as the second argument and the work copy with 1. On
    // failure reason is filled in and becomes part of the message.
    const buildmenus::EntryRemoval archive = buildmenus::WithMenuEntryRemoved(archiveCopy, 0, entry, &reason);
    if (!archive.found) {
        missing = true;
        return {0, name + QStringLiteral(": ") + QString::fromStdString(reason)};
    }
    std::string workBytes;
    const std::optional<QString> work = fixing::ReadWorkCopy(QStringLiteral("download"), entry.FileName, workBytes);
    if (!work)
        return {0, missingWorkCopy(entry.FileName)};
    // The game is to read nothing of the block taken out, and the rest as before.
    edit.expectGameBlocksRemoved(name, archive.begin, archive.end);

    if (HoldsNothing(archive.bytes)) {
        // The file's last entry: the file goes.
        if (!edit.remove(name, &error))
            return {0, error};
        edit.replaceWorkCopy(*work, std::nullopt);
        return {1, {}};
    }
    // reason is reused here, so a failure message describes the work copy's search only.
    const buildmenus::EntryRemoval digest = buildmenus::WithMenuEntryRemoved(workBytes, 1, entry, &reason);
    if (!digest.found)
        return {0, QStringLiteral("the work copy of ") + entry.FileName + QStringLiteral(": ") +
                       QString::fromStdString(reason)};
    if (!edit.write(name, archive.bytes, &error))
        return {0, error};
    edit.replaceWorkCopy(*work, digest.bytes);
    return {1, {}};
}

} // namespace tools
