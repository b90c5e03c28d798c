/*
 * Appends records to the gamedata tables for tests: each record form passes a table's count
 * variable and the record to that table's append and returns what append returns as the record
 * number. The short forms fill a record with derived names and defaults and hand it to the
 * matching record form.
 */
#include "Records.h"

using namespace gamedata;

int addUnit(const UnitRecord& record) { return Units.append(NumberOfUnits, record); }

int addWeapon(const WeaponRecord& record) { return Weapons.append(NumberOfWeapons, record); }

int addMenuEntry(const BuildMenuRecord& record) { return BuildMenus.append(NumberOfBM, record); }

int addUnit(const QString& unitName, float number, const QString& archive)
{
    UnitRecord u;
    u.SourceUFO = archive;
    // For "armcom": FileName "ARMCOM.FBI", Name "armcom name", Description "armcom description".
    u.FileName = unitName.toUpper() + QStringLiteral(".FBI");
    u.UnitName = unitName;
    u.Name = unitName + QStringLiteral(" name");
    u.Description = unitName + QStringLiteral(" description");
    u.Side = QStringLiteral("ARM");
    u.UnitNumber = number;
    return addUnit(u);
}

int addWeapon(const QString& section, int id, const QString& archive)
{
    WeaponRecord w;
    w.SourceUFO = archive;
    w.Section = section;
    w.FileName = section + QStringLiteral(".tdf");
    w.Name = section + QStringLiteral(" name");
    // Narrowed to 16 bits.
    w.ID = static_cast<std::int16_t>(id);
    return addWeapon(w);
}

int addMenuEntry(const QString& builder, const QString& unit, int menu, int button, const QString& archive)
{
    BuildMenuRecord e;
    e.SourceUFO = archive;
    // Only an exact "Cavedog Unit" archive gets an empty FileName.
    e.FileName = archive == QLatin1String("Cavedog Unit") ? QString() : builder + QStringLiteral(".tdf");
    e.UnitMenu = builder;
    e.UnitName = unit;
    e.Menu = QString::number(menu);
    // Narrowed to 8 bits: 300 would be stored as 44.
    e.Button = static_cast<std::uint8_t>(button);
    return addMenuEntry(e);
}
