// Adding and removing build-menu entries on the bytes of a file: the block the editor
// writes, its number, and the removal of exactly one entry's lines.
#include "buildmenus/MenuEntryBlocks.h"

#include "gamedata/GameData.h"
#include "support/Numbered.h"

#include <gtest/gtest.h>

using namespace gamedata;

namespace {

using namespace buildmenus;

// Sets only the four fields the added block's text is built from; every other field keeps its
// default.
UnitRecord unit(const char* unitName, const char* side, const char* name, const char* description)
{
    UnitRecord u;
    u.UnitName = QString::fromLatin1(unitName);
    u.Side = QString::fromLatin1(side);
    u.Name = QString::fromLatin1(name);
    u.Description = QString::fromLatin1(description);
    return u;
}

const UnitRecord Tank = unit("xyztank", "arm", "Xyz Tank", "Light Tank");
const UnitRecord Lab = unit("xyzlab", "arm", "Xyz Lab", "Makes Tanks");

// Builder and built names are passed in lower case while the files write them in upper case, so
// matching must ignore case. Menu is text and Button a byte, as the record holds them.
BuildMenuRecord record(const char* file, int ordinal, const char* builder, const char* built, const char* menu,
                       int button)
{
    BuildMenuRecord r;
    r.SourceUFO = QStringLiteral("menus.ufo");
    r.FileName = QString::fromLatin1(file);
    r.MenuEntry = std::int16_t(ordinal);
    r.UnitMenu = QString::fromLatin1(builder);
    r.UnitName = QString::fromLatin1(built);
    r.Menu = QString::fromLatin1(menu);
    r.Button = std::uint8_t(button);
    return r;
}

// block(1, "LAB", 2, 0, "A") gives "[MENUENTRY1]", "{", "\tUNITMENU=LAB;", "\tMENU=2;",
// "\tBUTTON=0;", "\tUNITNAME=A;" and "}", each followed by end.
std::string block(int n, const char* builder, int menu, int button, const char* built, const char* end = "\r\n")
{
    const std::string e = end;
    return "[MENUENTRY" + std::to_string(n) + "]" + e + "{" + e + "\tUNITMENU=" + builder + ";" + e +
           "\tMENU=" + std::to_string(menu) + ";" + e + "\tBUTTON=" + std::to_string(button) + ";" + e +
           "\tUNITNAME=" + built + ";" + e + "}" + e;
}

TEST(MenuEntryBlocks, TheAddedBlockInBothForms)
{
    const std::string two = block(1, "XYZLAB", 2, 0, "A") + block(2, "XYZLAB", 2, 1, "B");
    // The editor's block follows a blank CRLF line and takes number 3 because the file already
    // holds two headers. Its braces are indented, MENU and BUTTON come first, and UNITNAME and
    // UNITMENU carry a comment of side, name and description.
    EXPECT_EQ(WithMenuEntryAdded(two, Tank, Lab, 3, 4),
              two + "\r\n[MENUENTRY3]\r\n\t{\r\n\tMENU=3;\r\n\tBUTTON=4;\r\n"
                    "\tUNITNAME=XYZTANK;\t//ARM Xyz Tank (Light Tank)\r\n"
                    "\tUNITMENU=XYZLAB;\t//ARM Xyz Lab (Makes Tanks)\r\n\t}\r\n");
    const std::string work = "menus.ufo\r\n[MENUENTRY1]\r\nUNITMENU=XYZLAB;\r\n[MENUENTRY2]\r\nUNITMENU=XYZLAB;\r\n";
    // The work copy gets no blank line and no braces, and UNITMENU comes first.
    EXPECT_EQ(WithWorkEntryAdded(work, "menus.ufo", Tank, Lab, 3, 4),
              work + "[MENUENTRY3]\r\nUNITMENU=XYZLAB;\r\nMENU=3;\r\nBUTTON=4;\r\nUNITNAME=XYZTANK;\r\n");

    // New files: header 1, and the work copy starts with the archive's name.
    EXPECT_EQ(WithMenuEntryAdded("", Tank, Lab, 2, 0).substr(0, 14), "[MENUENTRY1]\r\n");
    // An empty work file is started with the archive's name line.
    EXPECT_EQ(WithWorkEntryAdded("", "tanks.ufo", Tank, Lab, 2, 0),
              "tanks.ufo\r\n[MENUENTRY1]\r\nUNITMENU=XYZLAB;\r\nMENU=2;\r\nBUTTON=0;\r\nUNITNAME=XYZTANK;\r\n");
}

TEST(MenuEntryBlocks, TheNumberCountsHeadersAndTheTextBeforeKeepsItsLineEnds)
{
    struct Case {
        const char* name;
        std::string file;
        std::string kept; // the file as it stands before the new block
        int n;
    };
    // kept is the old text, given a line end if its last line had none, followed by the CRLF blank
    // line; a file already ending in an empty line gets no second one. n is the number of counted
    // headers plus one, whatever numbers they carry: a lone [MENUENTRY7] gives 2.
    const std::vector<Case> cases = {
        {"empty last line: no second one", "[MENUENTRY7]\r\n\r\n", "[MENUENTRY7]\r\n\r\n", 2},
        {"last line without an end", "[MENUENTRY1]\r\n}", "[MENUENTRY1]\r\n}\r\n\r\n", 2},
        {"LF ends stay LF", "[MENUENTRY1]\n}\n", "[MENUENTRY1]\n}\n\r\n", 2},
        {"CR ends stay CR", "[MENUENTRY1]\r}\r", "[MENUENTRY1]\r}\r\r\n", 2},
        {"out of order headers count, commented-out ones not", "[MENUENTRY9]\r\n//[MENUENTRY2]\r\n[menuentry1]\r\n",
         "[MENUENTRY9]\r\n//[MENUENTRY2]\r\n[menuentry1]\r\n\r\n", 3},
        {"two headers on one line count twice", "[MENUENTRY1] { MENU=2; } [MENUENTRY2] { MENU=3; }",
         "[MENUENTRY1] { MENU=2; } [MENUENTRY2] { MENU=3; }\r\n\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added = WithMenuEntryAdded(c.file, Tank, Lab, 2, 0);
        EXPECT_EQ(added.substr(0, c.kept.size()), c.kept);
        // 14 is the length of "[MENUENTRY2]\r\n", so this reads exactly the new block's header
        // line.
        EXPECT_EQ(added.substr(c.kept.size(), 14), "[MENUENTRY" + std::to_string(c.n) + "]\r\n");
    }
}

TEST(MenuEntryBlocks, RemovalTakesExactlyTheRecordsBlock)
{
    // The same removals are made for each line-end style, and each must leave the other blocks
    // byte for byte.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string a = block(1, "LAB", 2, 0, "A", end), b = block(2, "LAB", 2, 1, "B", end),
                          c = block(3, "LAB", 2, 2, "C", end);
        std::string why;
        // Removing the middle entry must give exactly a + c: the neighbours keep all their lines
        // and line ends.
        EntryRemoval middle = WithMenuEntryRemoved(a + b + c, 0, record("m.tdf", 2, "lab", "b", "2", 1), &why);
        EXPECT_TRUE(middle.found) << why;
        EXPECT_EQ(middle.bytes, a + c);
        EntryRemoval last = WithMenuEntryRemoved(a + b + c, 0, record("m.tdf", 3, "lab", "c", "2", 2), &why);
        EXPECT_EQ(last.bytes, a + b);
        // While one header remains, the file still holds an entry. After removing the only entry,
        // just the leading comment line is left, and that counts as holding no entry.
        EXPECT_FALSE(HoldsNoEntry(last.bytes));
        EntryRemoval only = WithMenuEntryRemoved("// menus by someone" + std::string(end) + a, 0,
                                                 record("m.tdf", 1, "lab", "a", "2", 0), &why);
        EXPECT_TRUE(HoldsNoEntry(only.bytes)) << only.bytes;
    }

    // Another unit's block, or the record's block on another place, is not taken.
    const std::string file = block(1, "LAB", 2, 0, "A") + block(2, "LAB", 2, 1, "B");
    std::string why;
    // The reason names the entry's actual unit and builder against the record's, both in lower
    // case.
    EXPECT_FALSE(WithMenuEntryRemoved(file, 0, record("m.tdf", 2, "lab", "a", "2", 1), &why).found);
    EXPECT_EQ(why, "its build-menu entry 2 builds b for lab, not a for lab");
    EXPECT_FALSE(WithMenuEntryRemoved(file, 0, record("m.tdf", 2, "lab", "b", "3", 1), &why).found);
    EXPECT_EQ(why, "its build-menu entry 2 is on menu 2, button 1, not on menu 3, button 1");
    // Ordinal 3 is past the file's two blocks, so nothing is found.
    EXPECT_FALSE(WithMenuEntryRemoved(file, 0, record("m.tdf", 3, "lab", "b", "2", 1), &why).found);
}

TEST(MenuEntryBlocks, RemovalTakesABlockOnOneLineAndTheCommentsBehindABlock)
{
    const std::string one =
        "[MENUENTRY1]\r\n{\r\nUNITMENU=ARMLAB;\r\nMENU=2;\r\nBUTTON=0;\r\nUNITNAME=ARMONE;\r\n}\r\n";
    const std::string two = "[MENUENTRY2]\r\n{\r\nUNITMENU=ARMLAB;\r\nMENU=2;\r\nBUTTON=1;\r\nUNITNAME=ARMTWO;\r\n}\r\n"
                            "// a comment between the blocks\r\n";
    const std::string three = "[MENUENTRY3] { UNITMENU=ARMLAB; MENU=2; BUTTON=2; UNITNAME=ARMTHREE; }\r\n";
    BuildMenuRecord entry;
    entry.UnitMenu = "armlab";
    entry.UnitName = "armtwo";
    entry.MenuEntry = 2;
    entry.Menu = "2";
    entry.Button = 1;
    std::string reason;
    // Entry 2's removal also takes the comment line behind its closing brace. Block 3, written on
    // one line, stays whole.
    EntryRemoval edit = WithMenuEntryRemoved(one + two + three, 0, entry, &reason);
    EXPECT_TRUE(edit.found) << reason;
    EXPECT_EQ(edit.bytes, one + three);

    // The work folder's copy: the archive name first, no braces.
    const std::string work = "a.ufo\r\n[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=ARMONE;\r\n"
                             "[MENUENTRY2]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=ARMTWO;\r\nMENU=2;\r\nBUTTON=1;\r\n";
    edit = WithMenuEntryRemoved(work, 1, entry, &reason);
    EXPECT_TRUE(edit.found) << reason;
    EXPECT_EQ(edit.bytes, "a.ufo\r\n[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nUNITNAME=ARMONE;\r\n");

    // An ordinal that now names another unit's entry takes nothing.
    entry.MenuEntry = 1;
    entry.Button = 0;
    // Ordinal 1 now holds armone, not armtwo, so the bytes come back unchanged and the reason
    // names armone.
    edit = WithMenuEntryRemoved(one + two + three, 0, entry, &reason);
    EXPECT_FALSE(edit.found);
    EXPECT_EQ(edit.bytes, one + two + three);
    EXPECT_NE(reason.find("armone"), std::string::npos) << reason;
}

TEST(MenuEntryBlocks, LongFilesHaveNoLineLimit)
{
    // More than the 1000 lines an old line table held, and more than 32 KiB.
    std::string file;
    // 450 blocks put the file over 32768 bytes. Entry 299 gets menu 2 + 299 % 7 = 7 and button 299
    // % 6 = 5, matching the record below.
    for (int i = 1; i <= 450; ++i)
        file += block(i, "LAB", 2 + i % 7, i % 6, numbered("U", i).c_str());
    ASSERT_GT(file.size(), 32768u);
    std::string why;
    const EntryRemoval removed = WithMenuEntryRemoved(file, 0, record("m.tdf", 299, "lab", "u299", "7", 5), &why);
    ASSERT_TRUE(removed.found) << why;
    EXPECT_EQ(removed.bytes.size(), file.size() - block(299, "LAB", 7, 5, "U299").size());
    // 450 counted headers plus the added block gives 451.
    EXPECT_EQ(CountMenuHeaders(WithMenuEntryAdded(file, Tank, Lab, 2, 0)), 451);
}

} // namespace
