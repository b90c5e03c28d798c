/*
 * Checks the rewrites that move a unit's UnitNumber and a weapon's ID to a new value, on every
 * form of unit and weapon file. Each case gives the bytes before and after and the number of
 * statements changed. RewriteUnitFile and RewriteWeaponFile put the note C behind the line they
 * rewrite, where a comment allows it. Each weapon result is parsed again with ParseWeaponFile, so
 * the ID the rewrite wrote must be the one the check reads. The digest rewrites change only the
 * value line of the work copy's digest and add no note.
 */
#include "fixing/Rewrites.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "platform/LineReader.h"

#include <QString>

#include <gtest/gtest.h>

using fixing::Rewritten;

namespace {

// The note the rewrite puts behind each changed line. The cases show where it lands and where it
// is left out.
const std::string C = " // note";

// What the check reads from a weapon file after the rewrite.
std::vector<conflicts::WeaponSection> parsedWeapons(const std::string& bytes)
{
    // Only the sections matter here; the parse's other results are dropped.
    return conflicts::ParseWeaponFile(bytes).sections;
}

} // namespace

TEST(Rewrites, UnitNumberStatementIsFoundWhereverItStands)
{
    // changes counts the statements rewritten. It is 2 where two UnitNumber statements are set,
    // and 0 where the bytes come back unchanged. Keys that only contain the word, and values that
    // hold it, are not statements of it. Where no key exists, the statement is added as the first
    // line inside the [UNITINFO] block, using the file's own line end: "\n" or a lone "\r".
    const struct {
        const char* what;
        std::string before;
        std::string after;
        int changes;
    } cases[] = {
        {"alone on its line", "[UNITINFO]\r\n{\r\n\tUnitNumber=123;\r\n}\r\n",
         "[UNITINFO]\r\n{\r\n\tUnitNumber=4;" + C + "\r\n}\r\n", 1},
        {"capitals and blanks around \"=\"", "\tUNITNUMBER = 7 ;\r\n", "\tUnitNumber=4;" + C + "\r\n", 1},
        {"among other statements", "\tName=Tank; UnitNumber=123; Side=ARM;\r\n",
         "\tName=Tank; UnitNumber=4; Side=ARM;" + C + "\r\n", 1},
        {"line feeds only", "[UNITINFO]\n{\n\tName=Tank;\n\tUnitNumber=123;\n\tSide=ARM;\n}",
         "[UNITINFO]\n{\n\tName=Tank;\n\tUnitNumber=4;" + C + "\n\tSide=ARM;\n}", 1},
        {"commented-out line stays", "// UnitNumber=9;\r\n\tUnitNumber=123; // was 9\r\n",
         "// UnitNumber=9;\r\n\tUnitNumber=4; // was 9" + C + "\r\n", 1},
        {"a key that only holds the word", "\tUnitNumberOld=5;\r\n\tDescription=UnitNumber=5;\r\n[UNITINFO]\r\n{\r\n}",
         "\tUnitNumberOld=5;\r\n\tDescription=UnitNumber=5;\r\n[UNITINFO]\r\n{\r\n\tUnitNumber=4;" + C + "\r\n}", 1},
        {"no key: the [UNITINFO] block gets it", "[UNITINFO] {\r\n\tName=Tank;\r\n}\r\n",
         "[UNITINFO] {\r\n\tUnitNumber=4;" + C + "\r\n\tName=Tank;\r\n}\r\n", 1},
        {"no key: a block that closes on its header's line gets it inside",
         "[UNITINFO] { Name=Tank; Side=ARM; }\r\n[OTHER]\r\n{\r\n}\r\n",
         "[UNITINFO] {\r\n\tUnitNumber=4;" + C + "\r\n Name=Tank; Side=ARM; }\r\n[OTHER]\r\n{\r\n}\r\n", 1},
        {"no key: a block on one line below its header, the file's own line ends", "[UNITINFO]\n{Name=Tank;} // tank",
         "[UNITINFO]\n{\n\tUnitNumber=4;" + C + "\nName=Tank;} // tank", 1},
        {"no key: a comment after the opening brace stays beside it", "[UNITINFO]\r{ // the unit\r\tName=Tank;\r}",
         "[UNITINFO]\r{ // the unit\r\tUnitNumber=4;" + C + "\r\tName=Tank;\r}", 1},
        {"neither key nor block", "Name=Tank;\r\n", "Name=Tank;\r\n", 0},
        // The note never goes inside the user's comment: one that closes on the line gets it
        // behind, one that runs on to a later line keeps its bytes and the line no note.
        {"a comment that closes on the line", "\tUnitNumber=5; /* the old */\r\n",
         "\tUnitNumber=4; /* the old */" + C + "\r\n", 1},
        {"a comment that runs on to the next line", "\tUnitNumber=5; /* the old\r\n   number */\r\n",
         "\tUnitNumber=4; /* the old\r\n   number */\r\n", 1},
        {"a comment that runs on over a lone CR", "[UNITINFO]{UnitNumber=110;/* *\r more*/}",
         "[UNITINFO]{UnitNumber=4;/* *\r more*/}", 1},
        // A "/*" never closed reads to its line's end: the note goes behind it.
        {"a comment never closed, after one that closes", "/* old */\r\n\tUnitNumber=5; /* never closed\r\n",
         "/* old */\r\n\tUnitNumber=4; /* never closed" + C + "\r\n", 1},
        {"a comment that runs on, then one never closed", "\tUnitNumber=5; /* a\r\n*/ UnitNumber=6; /* b\r\n",
         "\tUnitNumber=4; /* a\r\n*/ UnitNumber=4; /* b" + C + "\r\n", 2},
        {"a \"/*/\" that runs on", "\tUnitNumber=5; /*/ a\r*/\r", "\tUnitNumber=4; /*/ a\r*/\r", 1},
    };
    // Every case sets the number to "4" with the note C.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rewritten r = fixing::RewriteUnitFile(c.before, "4", C);
        EXPECT_EQ(r.bytes, c.after);
        EXPECT_EQ(r.changes, c.changes);
    }

    // The work copy's digest line, and nothing else of it.
    const Rewritten digest =
        fixing::RewriteUnitDigest("UnitName=TANK;\r\nUnitNumber=123;\r\nSourceUFO=a.ufo;\r\n", "4");
    // The digest line is replaced in place and gets no note. The lines around it stay as they
    // were.
    EXPECT_EQ(digest.bytes, "UnitName=TANK;\r\nUnitNumber=4;\r\nSourceUFO=a.ufo;\r\n");
    EXPECT_EQ(digest.changes, 1);
}

TEST(Rewrites, WeaponIDIsTheOneTheCheckReads)
{
    // Two sections, each with its own ID, to show that only the named section's ID changes.
    const std::string twoWeapons = "[LASER]\r\n{\r\n\tID=5;\r\n\tname=Laser;\r\n}\r\n"
                                   "[LASER2]\r\n{\r\n\tID=6;\r\n\tname=Laser Two;\r\n}\r\n";
    // The section name is matched case-insensitively: "laser2" finds [LASER2]. IDs inside a nested
    // [DAMAGE] block never count as the section's own. A header that only appears in a comment is
    // no section.
    const struct {
        const char* what;
        std::string before;
        std::string section;
        std::string after;
        int changes;
    } cases[] = {
        {"second of two weapons", twoWeapons, "laser2",
         "[LASER]\r\n{\r\n\tID=5;\r\n\tname=Laser;\r\n}\r\n[LASER2]\r\n{\r\n\tID=9;" + C +
             "\r\n\tname=Laser Two;\r\n}\r\n",
         1},
        {"ID after the [DAMAGE] block, damage key ending in \"id\" left alone",
         "[GUN]\n{\n\t[DAMAGE]\n\t{\n\tcorvoid=10;\n\tid=3;\n\t}\n\tName=Gun;  ID = 5 ;\n}\n", "GUN",
         "[GUN]\n{\n\t[DAMAGE]\n\t{\n\tcorvoid=10;\n\tid=3;\n\t}\n\tName=Gun;  ID = 9 ;" + C + "\n}\n", 1},
        {"header sharing its line with the brace and the ID", "[GUN] { ID=5; name=Gun; }\r\n", "gun",
         "[GUN] { ID=9; name=Gun; }" + C + "\r\n", 1},
        {"a header and keys spelled with blanks", "[ GUN ] { ID = 5; name = Gun; }\r\n", "gun",
         "[ GUN ] { ID = 9; name = Gun; }" + C + "\r\n", 1},
        {"a header only mentioned in a comment", "// [GUN]\r\n[OTHER]\r\n{\r\n\tID=5;\r\n}\r\n", "GUN",
         "// [GUN]\r\n[OTHER]\r\n{\r\n\tID=5;\r\n}\r\n", 0},
        {"a section without an ID key", "[GUN]\r\n{\r\n\tname=Gun;\r\n}\r\n", "GUN",
         "[GUN]\r\n{\r\n\tname=Gun;\r\n}\r\n", 0},
        {"a comment that runs on after the ID keeps its bytes, the line no note",
         "[GUN]\r\n{\r\n\tID=5; /* the old\r\n   gun */\r\n}\r\n", "gun",
         "[GUN]\r\n{\r\n\tID=9; /* the old\r\n   gun */\r\n}\r\n", 1},
        // An engine that takes the last statement reads the second ID: both change, the
        // nested block's one stays.
        {"two IDs of the section on one line", "[GUN]{ID=1;name=Gun;ID=2;}\r\n", "gun",
         "[GUN]{ID=9;name=Gun;ID=9;}" + C + "\r\n", 2},
        {"two IDs of the section around a [DAMAGE] block",
         "[GUN]\n{\n\tID=1;\n\t[DAMAGE]\n\t{\n\tid=3;\n\t}\n\tid = 2;\n}\n[LASER]\n{\n\tID=2;\n}\n", "gun",
         "[GUN]\n{\n\tID=9;" + C + "\n\t[DAMAGE]\n\t{\n\tid=3;\n\t}\n\tID=9;" + C + "\n}\n[LASER]\n{\n\tID=2;\n}\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case sets the ID to "9" with the note C.
        const Rewritten r = fixing::RewriteWeaponFile(c.before, c.section, "9", C);
        EXPECT_EQ(r.bytes, c.after);
        EXPECT_EQ(r.changes, c.changes);
        // Wherever the rewrite put the new ID, the check reads it there, and only there.
        for (const auto& s : parsedWeapons(r.bytes)) {
            // A section is the target when its name matches the case's section, ignoring case.
            // Where nothing changed, no section may read 9, not even the target.
            const bool target =
                QString::fromStdString(s.Section).compare(QString::fromStdString(c.section), Qt::CaseInsensitive) == 0;
            if (target && r.changes > 0)
                EXPECT_EQ(s.ID, 9) << s.Section;
            else
                EXPECT_NE(s.ID, 9) << s.Section;
        }
    }

    // The digest starts with the archive name, followed by sections in any case. "LASER2" finds
    // [laser2], and only that section's ID line changes.
    const Rewritten digest = fixing::RewriteWeaponDigest(
        "mod.ufo\r\n[LASER]\r\nID=5;\r\nName=L;\r\n[laser2]\r\nID=6;\r\nName=L2;\r\n", "LASER2", "9");
    EXPECT_EQ(digest.bytes, "mod.ufo\r\n[LASER]\r\nID=5;\r\nName=L;\r\n[laser2]\r\nID=9;\r\nName=L2;\r\n");
    // Exactly one ID line of the digest changed, and the note C was not added.
    EXPECT_EQ(digest.changes, 1);
}
