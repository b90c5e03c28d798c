#include "conflicts/CheckPhases.h"

#include "conflicts/BuildMenuParser.h"
#include "conflicts/ParseSupport.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"

#include "core/DebugLog.h"
#include "core/FileServices.h"
#include "core/GameData.h"
#include "core/TaggedFiles.h"
#include "platform/LineReader.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <limits>
#include <map>

namespace conflicts {
namespace {

// Start-up creates the subfolders in upper case; names match without regard to case.
QString subfolder(const char* name)
{
    return platform::resolvePath(withTrailingSeparator(TempDir), QLatin1String(name));
}

QString text(const std::string& bytes) { return platform::decode1252(bytes); }

void run(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void logNotes(const QString& fileName, const ParseNotes& notes)
{
    for (const std::string& note : notes.lines())
        DebugLog(fileName + QLatin1Char(' ') + text(note));
    if (notes.dropped() > 0)
        DebugLog(fileName + QStringLiteral(" %1 more notes").arg(notes.dropped()));
}

CheckFailure unreadable(const QString& path, const QString& reason)
{
    return {CheckFailureUnreadableFile, QStringLiteral("Cannot read %1: %2").arg(path, reason)};
}

CheckFailure unwritable(const QString& path, const QString& reason)
{
    return {CheckFailureUnwritableFile, QStringLiteral("Cannot write %1: %2").arg(path, reason)};
}

// A folder that is missing holds no files; one that exists but cannot be listed fails, and
// so does a link in its place: it is never followed.
std::optional<CheckFailure> checkListable(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink())
        return CheckFailure{CheckFailureUnlistableFolder,
                            QStringLiteral("Cannot list %1: it is a symbolic link").arg(folder)};
    if (info.exists() && (!info.isDir() || !info.isReadable() || !info.isExecutable()))
        return CheckFailure{CheckFailureUnlistableFolder, QStringLiteral("Cannot list %1").arg(folder)};
    return std::nullopt;
}

// Work files are read and rewritten without following a link (core/TaggedFiles.h).
std::optional<CheckFailure> readFile(const QString& path, std::vector<std::string>& lines, CheckTrace& trace)
{
    trace.currentFile = path;
    QString error;
    std::string bytes;
    if (!ReadWorkFile(path, bytes, &error))
        return unreadable(path, error);
    lines = platform::splitLines(bytes);
    return std::nullopt;
}

std::optional<CheckFailure> writeDigest(const QString& path, const std::vector<std::string>& lines)
{
    QString error;
    if (!WriteWorkFile(path, platform::joinLines(lines), &error))
        return unwritable(path, error);
    return std::nullopt;
}

// The error report shows the line last read, lower-cased where the parser lower-cases.
void noteLastLine(const std::vector<std::string>& lines, bool lowered, CheckTrace& trace)
{
    if (!lines.empty())
        trace.lastLine = lowered ? platform::lower1252(lines.back()) : lines.back();
}

// The archive test looks into the game folder; a phase asks it once per archive name.
class ArchiveCheck {
public:
    bool operator()(const std::string& archive)
    {
        const auto found = m_known.find(archive);
        if (found != m_known.end())
            return found->second;
        const bool verified = isGameFolderArchive(archive);
        m_known.emplace(archive, verified);
        return verified;
    }

private:
    std::map<std::string, bool> m_known;
};

} // namespace

QString unitsFolder() { return subfolder("units"); }
QString weaponsFolder() { return subfolder("weapons"); }
QString downloadFolder() { return subfolder("download"); }
QStringList unitFiles() { return listWorkFiles(unitsFolder(), QStringLiteral(".fbi")); }
QStringList weaponFiles() { return listWorkFiles(weaponsFolder(), QStringLiteral(".tdf")); }
QStringList buildMenuFiles() { return listWorkFiles(downloadFolder(), QStringLiteral(".tdf")); }

std::optional<CheckFailure> ParseUnitFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace)
{
    trace.phase = CheckPhase::Units;
    if (auto failure = checkListable(unitsFolder()))
        return failure;
    const QString folder = unitsFolder() + QLatin1Char('/');
    const QStringList files = unitFiles();
    NumberOfUnits = 0;
    ArchiveCheck sourceVerified;

    for (const QString& name : files) {
        const int k = NumberOfUnits + 1;
        // Filled locally: other handlers may run during the yields.
        UnitRecord record;
        record.FileName = name;
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::Units);
        run(hooks.yield);

        const QString path = folder + name;
        std::vector<std::string> lines;
        if (auto failure = readFile(path, lines, trace))
            return failure;
        ParseNotes notes;
        UnitValues values;
        if (digested) {
            values = ReadUnitDigest(lines, &notes);
        } else {
            values = ParseUnitLines(lines, &notes);
            trace.lastUnitNumber = values.UnitNumber;
        }
        noteLastLine(lines, !digested, trace);
        if (!digested) {
            if (auto failure = writeDigest(path, UnitDigest(values)))
                return failure;
        }
        logNotes(name, notes);

        record.SourceUFO = text(values.SourceUFO);
        record.UnitName = text(values.UnitName);
        record.Name = text(values.Name);
        record.Description = text(values.Description);
        record.Side = text(values.Side);
        record.Weapon1 = text(values.Weapon1);
        record.Weapon2 = text(values.Weapon2);
        record.Weapon3 = text(values.Weapon3);
        record.SelfDestructAs = text(values.SelfDestructAs);
        record.ExplodeAs = text(values.ExplodeAs);
        record.UnitNumber = values.UnitNumber;
        record.SourceVerified = sourceVerified(values.SourceUFO);
        if (!record.SourceVerified)
            DebugLog(name + QStringLiteral(" archive \"") + record.SourceUFO
                     + QStringLiteral("\" is not an archive of the game folder, no fix will edit it"));
        Units.slot(k) = record;
        NumberOfUnits = k;

        if (hooks.unitRead)
            hooks.unitRead(k);
        run(hooks.yield);
    }
    return std::nullopt;
}

std::optional<CheckFailure> ParseWeaponFiles(bool digested, const CheckHooks& hooks, CheckTrace& trace)
{
    trace.phase = CheckPhase::Weapons;
    DebugLog(QStringLiteral("init do"));
    NumberOfWeapons = 0;
    if (auto failure = checkListable(weaponsFolder()))
        return failure;
    const QString folder = weaponsFolder() + QLatin1Char('/');
    ArchiveCheck sourceVerified;
    for (const QString& name : weaponFiles()) {
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::Weapons);
        const QString path = folder + name;
        std::vector<std::string> lines;
        if (auto failure = readFile(path, lines, trace))
            return failure;
        ParseNotes notes;
        const WeaponFileValues values = digested ? ReadWeaponDigest(lines, &notes) : ParseWeaponLines(lines, &notes);
        noteLastLine(lines, !digested, trace);
        run(hooks.yield);
        if (!digested) {
            if (auto failure = writeDigest(path, WeaponDigest(values)))
                return failure;
        }
        logNotes(name, notes);

        const QString archive = text(values.SourceUFO);
        const bool verified = sourceVerified(values.SourceUFO);
        if (!verified && !values.sections.empty())
            DebugLog(name + QStringLiteral(" archive \"") + archive
                     + QStringLiteral("\" is not an archive of the game folder, no fix will edit it"));
        for (const WeaponSection& section : values.sections) {
            WeaponRecord record;
            record.SourceUFO = archive;
            record.Section = text(section.Section);
            record.FileName = name;
            record.Name = text(section.Name);
            record.ID = section.ID;
            record.SourceVerified = verified;
            Weapons.append(NumberOfWeapons, record);
        }
    }
    return std::nullopt;
}

std::optional<CheckFailure> ParseBuildMenuFiles(const CheckHooks& hooks, CheckTrace& trace)
{
    trace.phase = CheckPhase::BuildMenus;
    NumberOfBM = 0;
    if (auto failure = checkListable(downloadFolder()))
        return failure;
    const QString folder = downloadFolder() + QLatin1Char('/');
    ArchiveCheck sourceVerified;
    // The answers of UnitNameExists, looked up at once: a table of entries times a table of
    // units would make the phase quadratic.
    QSet<QString> loadedUnits;
    for (int u = 1; u <= NumberOfUnits; ++u)
        loadedUnits.insert(platform::lower1252(Units[u].UnitName));
    const auto unitExists = [&loadedUnits](const std::string& unitName) {
        return loadedUnits.contains(platform::lower1252(text(unitName)));
    };
    for (const QString& name : buildMenuFiles()) {
        if (hooks.fileStarted)
            hooks.fileStarted(CheckPhase::BuildMenus);
        const QString path = folder + name;
        std::vector<std::string> lines;
        if (auto failure = readFile(path, lines, trace))
            return failure;
        ParseNotes notes;
        const BuildMenuFileValues values = ParseBuildMenuLines(lines, unitExists, &notes);
        noteLastLine(lines, true, trace);
        logNotes(name, notes);

        const QString archive = text(values.SourceUFO);
        const bool verified = sourceVerified(values.SourceUFO);
        if (!verified && !values.entries.empty())
            DebugLog(name + QStringLiteral(" archive \"") + archive
                     + QStringLiteral("\" is not an archive of the game folder, no fix will edit it"));
        for (const BuildMenuEntry& entry : values.entries) {
            if (entry.rejected)
                continue;
            BuildMenuRecord record;
            record.SourceUFO = archive;
            record.FileName = name;
            record.UnitMenu = text(entry.UnitMenu);
            record.UnitName = text(entry.UnitName);
            record.Menu = text(entry.Menu);
            record.Button = entry.Button;
            // An ordinal beyond the field's range could not find its block again.
            const bool fits = entry.MenuEntry <= std::numeric_limits<std::int16_t>::max();
            record.MenuEntry = static_cast<std::int16_t>(fits ? entry.MenuEntry : 0);
            record.SourceVerified = verified && fits;
            BuildMenus.append(NumberOfBM, record);
        }
    }
    DebugLog(QStringLiteral("bmstuff = '' (bm load complete)"));
    MergeOfficialMenus();
    return std::nullopt;
}

void MergeOfficialMenus()
{
    qint64 length = 0;
    if (const auto path = platform::resolveInside(TADir, QStringLiteral("ccdata.ccx"))) {
        const QFileInfo info(*path);
        if (info.isFile())
            length = info.size();
    }
    if (length == 0)
        AddNonCCtoDatabase();
    else
        AddOfficalToDataBase();
    DebugLog(QStringLiteral("cd units in memory"));

    const int rows = OfficialMenuCount();
    DebugLog(QString::number(rows));
    DebugLog(QString::number(rows + 1));
    for (int k = 1; k <= rows; ++k) {
        const OfficialMenuRecord& row = OfficialMenus[k];
        BuildMenuRecord record;
        record.UnitMenu = platform::lower1252(row.UnitMenu);
        record.UnitName = platform::lower1252(row.UnitName);
        record.Menu = QString::number(row.Menu);
        record.Button = row.Button;
        record.SourceUFO = QStringLiteral("Cavedog Unit");
        BuildMenus.append(NumberOfBM, record);
    }
}

} // namespace conflicts
