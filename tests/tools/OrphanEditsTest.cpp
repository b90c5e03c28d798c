// The file edits of the orphan repairs and the meteor-weapon lines of the map scan.
#include "tools/OrphanEdits.h"
#include "tools/MapEffectScan.h"

#include "gamedata/GameData.h"

#include <gtest/gtest.h>

namespace {

using tools::FileEdit;

// A weapon section whose own [DAMAGE] block sits inside its braces; lines end in CR LF. Removing
// LASER must take the nested block with it.
const std::string Laser = "[LASER]\r\n"
                          "\t{\r\n"
                          "\tname=Laser;\r\n"
                          "\tid=5;\r\n"
                          "\t[DAMAGE]\r\n"
                          "\t\t{\r\n"
                          "\t\tdefault=10;\r\n"
                          "\t\t}\r\n"
                          "\t}\r\n";
// Its header holds the word DAMAGE. When LASER is removed, this section must stay whole and not be
// taken for LASER's damage block.
const std::string Ray = "[CORE_DAMAGE_RAY]\r\n"
                        "\t{\r\n"
                        "\tid=6;\r\n"
                        "\t}\r\n";

TEST(RemoveWeaponSection, TakesTheSectionAndItsDamageBlockOnly)
{
    // One removal: the input text, the section name asked for, and the exact bytes that must be
    // left.
    struct Case {
        const char* what;
        std::string file;
        std::string section;
        std::string left;
    };
    // BOMB's [DAMAGE] block stands after BOMB's closing brace, at the top level. The expected
    // result shows that this block still goes out with BOMB.
    const std::string damageAfter = "[BOMB]\r\n{\r\nid=7;\r\n}\r\n[DAMAGE]\r\n{\r\ndefault=1;\r\n}\r\n";
    // Names match in any letter case ("laser", "LASER" and "Laser" all take [LASER]). Only the
    // first of two equal headers goes. With several weapons on one line, the blank before a
    // removed weapon goes too: removing y from "[X] { id=1; } [Y] { id=2; }\r\n[Z]\r\n" leaves
    // "[X] { id=1; }\r\n[Z]\r\n".
    const Case cases[] = {
        {"followed by a weapon whose name holds DAMAGE", Laser + Ray, "laser", Ray},
        {"the last section of its file", Ray + Laser, "LASER", Ray},
        {"between two others", Ray + Laser + "[THIRD]\r\n{\r\nid=8;\r\n}\r\n", "Laser",
         Ray + "[THIRD]\r\n{\r\nid=8;\r\n}\r\n"},
        {"a damage block after its closing brace", damageAfter + Ray, "bomb", Ray},
        {"a header with blanks before it, as the check reads it", "  [GUN]\r\n{\r\nid=9;\r\n}\r\n" + Ray, "gun", Ray},
        {"the first of two sections of one name", Laser + Ray + Laser, "laser", Ray + Laser},
        {"lines ending in LF alone", "[X]\n{\nid=1;\n}\n[Y]\n{\nid=2;\n}", "x", "[Y]\n{\nid=2;\n}"},
        {"the next weapon opening where it closes", "[X]\r\n{\r\nid=1; } [Y] {\r\nid=2;\r\n}\r\n", "x",
         "[Y] {\r\nid=2;\r\n}\r\n"},
        {"the second of two weapons on one line", "[X] { id=1; } [Y] { id=2; }\r\n[Z]\r\n", "y",
         "[X] { id=1; }\r\n[Z]\r\n"},
        {"the last of two weapons on one line", "[X] { id=1; } [Y] { id=2; }\r\n", "Y", "[X] { id=1; }\r\n"},
    };
    // Every case must report the section as found and leave exactly the expected bytes; c.what
    // names the case that fails.
    for (const Case& c : cases) {
        const FileEdit edit = tools::RemoveWeaponSection(c.file, c.section);
        EXPECT_TRUE(edit.found) << c.what;
        EXPECT_EQ(edit.bytes, c.left) << c.what;
    }
}

TEST(RemoveWeaponSection, ANameThatIsNoSectionChangesNothing)
{
    // A prefix (LASE), a longer name (LASER2), the nested block's name (DAMAGE) and the empty name
    // all miss. Each must report not found and hand back the input unchanged.
    for (const char* name : {"LASE", "LASER2", "DAMAGE", ""}) {
        const FileEdit edit = tools::RemoveWeaponSection(Laser + Ray, name);
        EXPECT_FALSE(edit.found) << name;
        EXPECT_EQ(edit.bytes, Laser + Ray) << name;
    }
}

TEST(RemoveWeaponDigestSection, TakesTheHeaderAndItsKeyLines)
{
    // A digest is a file-name line followed by headers, each with key lines of its own. Removing a
    // section takes its header and its key lines up to the next header.
    const std::string digest = "addon.ufo\r\n[LASER]\r\nID=5;\r\nName=Laser;\r\n[RAY]\r\nID=6;\r\nName=Ray;\r\n";
    const FileEdit edit = tools::RemoveWeaponDigestSection(digest, "laser");
    EXPECT_TRUE(edit.found);
    EXPECT_EQ(edit.bytes, "addon.ufo\r\n[RAY]\r\nID=6;\r\nName=Ray;\r\n");
    EXPECT_EQ(tools::RemoveWeaponDigestSection(digest, "RAY").bytes,
              "addon.ufo\r\n[LASER]\r\nID=5;\r\nName=Laser;\r\n");
    // The leading file-name line is no header, so asking for it finds nothing.
    EXPECT_FALSE(tools::RemoveWeaponDigestSection(digest, "addon.ufo").found);
}

TEST(HoldsNothing, OnlyBlanksAndCommentsCount)
{
    EXPECT_TRUE(tools::HoldsNothing(""));
    // Blank lines and line comments count as nothing.
    EXPECT_TRUE(tools::HoldsNothing("\r\n\t \r\n// all weapons went\r\n"));
    // A block comment may run over lines and be followed by a line comment.
    EXPECT_TRUE(tools::HoldsNothing("/* all\r\nweapons went */ // x"));
    // Small but not empty: a whole weapon fits in 13 bytes.
    EXPECT_FALSE(tools::HoldsNothing("[X]\r\n{id=3;}"));
    // A lone brace is content, though it holds no weapon.
    EXPECT_FALSE(tools::HoldsNothing("}\r\n"));
}

TEST(RewriteUnitDigestField, OnlyTheFieldsLine)
{
    // A unit digest, one "Key=Value;" field per CR LF line.
    const std::string digest =
        "UnitName=ARMZAP;\r\nExplodeAs=BOOM;\r\nWeapon1=GUN;\r\nWeapon2=GONE;\r\nSourceUFO=a.ufo;\r\n";
    // Only the Weapon2 line changes; the lines before and after it stay byte for byte.
    const FileEdit edit = tools::RewriteUnitDigestField(digest, tools::WeaponField::Weapon2, "LASER");
    EXPECT_TRUE(edit.found);
    EXPECT_EQ(edit.bytes,
              "UnitName=ARMZAP;\r\nExplodeAs=BOOM;\r\nWeapon1=GUN;\r\nWeapon2=LASER;\r\nSourceUFO=a.ufo;\r\n");
    // An empty value keeps the key and the semicolon: "ExplodeAs=;".
    EXPECT_EQ(tools::RewriteUnitDigestField(digest, tools::WeaponField::ExplodeAs, "").bytes,
              "UnitName=ARMZAP;\r\nExplodeAs=;\r\nWeapon1=GUN;\r\nWeapon2=GONE;\r\nSourceUFO=a.ufo;\r\n");
    // The digest has no Weapon3 line, so nothing is found to rewrite.
    EXPECT_FALSE(tools::RewriteUnitDigestField(digest, tools::WeaponField::Weapon3, "X").found);
}

TEST(MeteorWeaponName, ReadsTheValueAfterTheEquals)
{
    // A line to scan and the weapon name expected from it, or nullopt when there is none.
    struct Case {
        std::string line;
        std::optional<std::string> name;
    };
    // 300 blanks, placed before the key or inside the value, push the "=" and the ";" past
    // position 255.
    const std::string far(300, ' ');
    // The value runs from just after the first "=" to the next ";" or to the line's end. Blanks
    // inside it are kept (" Rock"). An empty value gives nullopt, and so does the line with the
    // key "weapon" alone.
    const Case cases[] = {
        {"meteorweapon=METEOR;", "METEOR"},
        {"\tMeteorWeapon=;", std::nullopt},
        {"meteorweapon=Rock", "Rock"},
        {"meteorweapon = Rock;", " Rock"},
        {"meteorweapon;=Rock;", "Rock"},                     // the ";" is looked for after the "="
        {far + "meteorweapon=" + far + "FAR;", far + "FAR"}, // positions beyond 255
        {"meteorweapon=" + far, far},
        {"meteorweapon Rock;", "meteorweapon Rock"}, // no "=": the line from its start
        {"weapon=ROCK;", std::nullopt},
    };
    // The line itself labels any case that fails.
    for (const Case& c : cases)
        EXPECT_EQ(tools::MeteorWeaponName(c.line), c.name) << c.line;
}

} // namespace
