#pragma once
// Builders of the game-data tables for tests. Each appends one record and returns its
// record number. The short forms make the record most tests want; the record forms append
// exactly what the test spells out:
//   addUnit("armcom", 5);                                   // ARMCOM.FBI of mine.ufo, side ARM
//   addUnit({.Name = "One", .Side = "CORE", .UnitNumber = 7}); // only these fields set

#include "gamedata/GameData.h"

#include <QString>

int addUnit(const gamedata::UnitRecord& record);
int addWeapon(const gamedata::WeaponRecord& record);
int addMenuEntry(const gamedata::BuildMenuRecord& record);

// UnitName as given, FileName its upper case + ".FBI", Name and Description made from it,
// Side "ARM".
int addUnit(const QString& unitName, float number, const QString& archive = QStringLiteral("mine.ufo"));
// FileName section + ".tdf", Name section + " name".
int addWeapon(const QString& section, int id, const QString& archive = QStringLiteral("mine.ufo"));
// FileName builder + ".tdf" (none for a built-in row, archive "Cavedog Unit"), Menu as text.
int addMenuEntry(const QString& builder, const QString& unit, int menu, int button,
                 const QString& archive = QStringLiteral("mine.ufo"));
