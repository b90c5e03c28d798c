/*
 * Case-insensitive look-ups over the unit table, using Windows-1252 lower-casing. Each scans
 * records 1 to NumberOfUnits and returns the first match, or 0 for none, since no record is
 * numbered 0. FindBuilderLines lists, once each, the units named as builders by the build-menu
 * entries.
 */
#include "buildmenus/Lookups.h"

#include "gamedata/GameData.h"
#include "platform/Text1252.h"
#include "windows/DebugLog.h"
#include "windows/ListUtil.h"

#include <QHash>
#include <QSet>

namespace buildmenus {

bool isBuiltIn(const gamedata::BuildMenuRecord& entry) { return entry.SourceUFO == BuiltInArchive; }

int unitNamed(const QString& name)
{
    const QString wanted = platform::lower1252(name);
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        if (platform::lower1252(gamedata::Units[u].UnitName) == wanted)
            return u;
    return 0;
}

namespace {

QString fileStem(const QString& fileName) { return platform::lower1252(fileName.section(QLatin1Char('.'), 0, 0)); }

} // namespace

int unitWithFileStem(const QString& stem)
{
    const QString wanted = platform::lower1252(stem);
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        if (fileStem(gamedata::Units[u].FileName) == wanted)
            return u;
    return 0;
}

int unitWithFbi(const QString& name)
{
    const QString wanted = platform::lower1252(name) + QStringLiteral(".fbi");
    for (int u = 1; u <= gamedata::NumberOfUnits; ++u)
        if (platform::lower1252(gamedata::Units[u].FileName) == wanted)
            return u;
    return 0;
}

QString sideAndName(int u, bool upperSide)
{
    if (u < 1 || u > gamedata::NumberOfUnits)
        return QStringLiteral(" ");
    const gamedata::UnitRecord& unit = gamedata::Units[u];
    return (upperSide ? platform::upper1252(unit.Side) : unit.Side) + QLatin1Char(' ') + unit.Name;
}

std::vector<windows::NumberedLine> FindBuilderLines(const std::function<void(int k)>& beforeRecord)
{
    // The first unit of each file stem, looked up once: a scan of the units per entry
    // would make the search quadratic.
    QHash<QString, int> byStem;
    // Walks from the last unit to the first so that earlier records overwrite later ones. The map
    // ends up holding the first unit per stem, as unitWithFileStem does. For example, if units 7
    // and 3 share "armcom", 7 goes in first and then 3 replaces it.
    for (int u = gamedata::NumberOfUnits; u >= 1; --u)
        byStem.insert(fileStem(gamedata::Units[u].FileName), u);

    std::vector<windows::NumberedLine> lines;
    QSet<int> listed;
    for (int k = 1; k <= gamedata::NumberOfBM; ++k) {
        if (beforeRecord)
            beforeRecord(k);
        const int u = byStem.value(platform::lower1252(gamedata::BuildMenus[k].UnitMenu), 0);
        // A stem with no unit gives 0. listed keeps a builder to one line however many entries
        // name it.
        if (u == 0 || listed.contains(u))
            continue;
        listed.insert(u);
        lines.push_back({sideAndName(u), u});
        windows::DebugLog(QStringLiteral("found builder: ") + lines.back().text);
    }
    return lines;
}

} // namespace buildmenus
