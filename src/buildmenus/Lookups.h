#pragma once
// Look-ups in the unit and build-menu tables that the explorer, the editor and the aligner
// share.

#include "windows/ListUtil.h"

#include <QString>

#include <functional>
#include <vector>

namespace gamedata {
struct BuildMenuRecord;
}

namespace buildmenus {

// The SourceUFO of the game's built-in build-menu rows.
inline const QString BuiltInArchive = QStringLiteral("Cavedog Unit");
bool isBuiltIn(const gamedata::BuildMenuRecord& entry);

// The first unit record whose UnitName equals name without regard to case; 0 when none.
int unitNamed(const QString& name);
// The first unit record whose FileName, up to its first ".", equals stem without regard
// to case; 0 when none.
int unitWithFileStem(const QString& stem);
// The first unit record whose FileName is name + ".fbi" without regard to case; 0 when none.
int unitWithFbi(const QString& name);

// Side, a blank and Name of unit record u (the side in upper case when asked); a single
// blank when u is 0 or not loaded.
QString sideAndName(int u, bool upperSide = false);

// One line per loaded unit that is the builder of at least one build-menu entry: its side,
// a blank and its name, carrying its record number. beforeRecord(k) runs before record k
// of BuildMenus is looked at (progress, yields).
std::vector<windows::NumberedLine> FindBuilderLines(const std::function<void(int k)>& beforeRecord);

} // namespace buildmenus
