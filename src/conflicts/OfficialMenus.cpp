/*
 * Fills the official build-menu records from one compiled-in table, turning each row's Latin-1
 * texts into strings and copying its menu and button numbers.
 */
#include "conflicts/CheckPhases.h"
#include "conflicts/OfficialMenusData.h"

#include "gamedata/GameData.h"

namespace conflicts {

namespace {

void fillOfficialMenus(std::span<const OfficialMenuRow> rows)
{
    int k = 0;
    for (const OfficialMenuRow& row : rows) {
        // Record numbers start at 1 on each call, so row k of the table goes into record k.
        gamedata::OfficialMenuRecord& record = gamedata::OfficialMenus.slot(++k);
        record.UnitMenu = QString::fromLatin1(row.UnitMenu);
        record.UnitName = QString::fromLatin1(row.UnitName);
        record.Menu = row.Menu;
        record.Button = row.Button;
    }
}

} // namespace

void AddNonCCtoDatabase() { fillOfficialMenus(baseMenuTable()); }
void AddOfficalToDataBase() { fillOfficialMenus(expansionMenuTable()); }

} // namespace conflicts
