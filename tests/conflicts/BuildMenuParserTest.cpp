/*
 * Tests ParseBuildMenuFile on text whose first line names the archive and whose [MENUENTRYn]
 * sections hold builder, menu, button and unit keys. The local parse helper adds that first line
 * and passes a predicate that reports only armlab and armvp as loaded. Each test compares the
 * parser's entries as a whole against entries made with the entry helper.
 */
#include "support/ConflictTestUtil.h"

#include "conflicts/BuildMenuParser.h"

#include <gtest/gtest.h>

#include <set>

using conflicts::BuildMenuEntry;
using conflicts::BuildMenuFileValues;
using conflicts::ParseNotes;

namespace {

// Builders the predicate reports as loaded, in lower case. "ARMLAB" and "armvp" both match in the
// first test, so names are lowered before the lookup.
const std::set<std::string> kLoaded{"armlab", "armvp"};

// Each copy is parsed as if it followed the line "stinger.ufo", which the first test reads back as
// SourceUFO.
BuildMenuFileValues parse(const std::string& copy, ParseNotes* notes = nullptr)
{
    return conflicts::ParseBuildMenuFile(
        "stinger.ufo\r\n" + copy, [](const std::string& name) { return kLoaded.count(name) > 0; }, notes);
}

// Builds one expected entry. The button is cast to the field's std::uint8_t, and an entry counts
// as accepted unless rejected is given.
BuildMenuEntry entry(int ordinal, const char* builder, const char* unit, const char* menu, int button,
                     bool rejected = false)
{
    BuildMenuEntry e;
    e.MenuEntry = ordinal;
    e.UnitMenu = builder;
    e.UnitName = unit;
    e.Menu = menu;
    e.Button = static_cast<std::uint8_t>(button);
    e.rejected = rejected;
    return e;
}

} // namespace

TEST(BuildMenuParser, EntriesAndTheirKeys)
{
    const BuildMenuFileValues file =
        parse("[MENUENTRY1]\r\nUNITMENU=ARMLAB;\r\nMENU=02;\r\nBUTTON=3;\r\nUNITNAME=ARMSTING;\r\n"
              "[MENUENTRY2]\r\nUNITMENU=CORLAB;\r\nMENU=2;\r\nUNITNAME=CORSTING;\r\n" // builder not loaded
              "[MENUENTRY3]\r\nunitmenu=armvp;\r\nunitname=armsting;\r\n"             // no menu, no button
              "[MENUENTRY4]\r\nUNITMENU=ARMLAB;\r\nMENU=;\r\nUNITNAME=A;\r\n"         // empty menu
              "[MENUENTRY5]\r\nUNITMENU=ARMLAB;\r\nBUTTON=\r\nUNITNAME=A;\r\n"        // key without a value
              "[MENUENTRY6]\r\nUNITMENU =ARMLAB;\r\nMENU=abc;\r\nBUTTON=2.5;\r\nUNITNAME=B;\r\n"
              "[MENUENTRY7]\r\nUNITMENU=ARMVP;\r\nBUTTON=300;\r\nUNITNAME=C;\r\n" // clamped, not a failure
              "[MENUENTRY8]\r\nUNITMENU=ARMVP;\r\n/* MENU=9; */\r\nMENU;=4;\r\nUNITNAME=D;\r\n");
    EXPECT_EQ(file.SourceUFO, "stinger.ufo");
    // An entry whose builder is not loaded keeps an empty builder and is rejected. An empty MENU,
    // or a key with no value, rejects the entry. A missing or unreadable menu reads as "0", "2.5"
    // reads as button 2, and 300 clamps to 255. Names come out in lower case. A commented-out MENU
    // and the malformed "MENU;=4" leave the menu at "0".
    EXPECT_EQ(file.entries, (std::vector<BuildMenuEntry>{
                                entry(1, "armlab", "armsting", "2", 3),
                                entry(2, "", "corsting", "2", 0, true),
                                entry(3, "armvp", "armsting", "0", 0),
                                entry(4, "armlab", "a", "0", 0, true),
                                entry(5, "armlab", "a", "0", 0, true),
                                entry(6, "armlab", "b", "0", 2), // blanks around "=" do not matter
                                entry(7, "armvp", "c", "0", 255),
                                entry(8, "armvp", "d", "0", 0),
                            }));
}

TEST(BuildMenuParser, KeysBeforeTheFirstEntryBelongToNone)
{
    ParseNotes notes;
    // The UNITMENU and MENU lines come before any section, so entry 1 gets no builder and menu
    // "0". The entry is still not rejected, and the stray keys leave a note.
    const BuildMenuFileValues file = parse("UNITMENU=ARMLAB;\r\nMENU=5;\r\n[MENUENTRY1]\r\nUNITNAME=X;\r\n", &notes);
    EXPECT_EQ(file.entries, (std::vector<BuildMenuEntry>{entry(1, "", "x", "0", 0)}));
    EXPECT_FALSE(notes.empty());
}

TEST(BuildMenuParser, FileOfTheArchiveNameAloneHasNoEntry)
{
    // An empty copy leaves only the archive line. The second call passes no text at all and no
    // notes, and it accepts every builder.
    EXPECT_TRUE(parse("").entries.empty());
    EXPECT_TRUE(conflicts::ParseBuildMenuFile("", [](const std::string&) { return true; }).entries.empty());
}
