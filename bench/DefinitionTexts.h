#pragma once
// The definition files the check benchmarks read: one unit file, one file of four weapon
// sections, with numbers drawn from the caller's generator in a fixed order.
#include <random>
#include <string>

namespace bench {

inline std::string generatedUnitText(int k, std::mt19937& random)
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=UNIT" + std::to_string(k) +
                       ";\r\n\tVersion=1.2;\r\n\tSide=ARM;\r\n\tName=Unit " + std::to_string(k) +
                       ";\r\n\tObjectName=unit" + std::to_string(k) +
                       ";\r\n\tDescription=A test unit;\r\n\tUnitNumber=" + std::to_string(1 + random() % 2000);
    return text + ";\r\n\tWeapon1=WEAPON_" + std::to_string(random() % 512) +
           ";\r\n\tExplodeAs=BIG_UNITEX;\r\n\tMaxDamage=1200;\r\n\tBuildCostEnergy=1500;\r\n"
           "\tBuildCostMetal=150;\r\n}";
}

inline std::string generatedWeaponFileText(int f, std::mt19937& random)
{
    std::string text;
    for (int s = 0; s < 4; ++s) {
        const int k = f * 4 + s;
        text += "[WEAPON_" + std::to_string(k) + "]\r\n{\r\n\tID=" + std::to_string(1 + random() % 255) +
                ";\r\n\tname=Weapon " + std::to_string(k) +
                ";\r\n\trange=500;\r\n\treloadtime=1.5;\r\n\t[DAMAGE]\r\n\t{\r\n\tdefault=100;\r\n\t}\r\n}\r\n";
    }
    return text;
}

} // namespace bench
