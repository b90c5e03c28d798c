// Fixes of files the game reads otherwise than the check: each layout met by a user, fixed
// as the user fixes it. Either the game then reads the fixed value where the check does, or
// the edit is refused with one box and nothing changes: the archive byte for byte, its
// backup, the conflict listed, and no success told.
#include "support/FixChainTestBase.h"
#include "support/FixingTestBase.h"

#include "GameFolderBuilder.h"
#include "conflicts/ConflictScans.h"
#include "conflicts/UnitParser.h"
#include "files/TaggedFiles.h"
#include "fixing/AutoFixer.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "fixing/SelectNewMenu.h"
#include "gamedata/BuiltinLists.h"
#include "platform/GameReading.h"
#include "platform/Text1252.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

enum class Kind { Unit, Weapon, Menu };

// Fixed: the game reads the fixed value where the check does. Refused: nothing changes.
enum class Outcome { Fixed, Refused };

struct Layout {
    const char* what;
    Kind kind;
    std::string file; // the fixed side's file
    // The other side, in an archive of the game's own, so that the fix goes to this file.
    std::string other;
    Outcome outcome;
    std::string told = {};          // in the refusal's box, where the layout says why
    const char* builder = "VRNLAB"; // of a build-menu entry, as the check reads it
    // The block of the fixed side: its weapon's section (which its unit fires) or its
    // build-menu entry's header; the kind's own where empty.
    std::string block = {};
    std::string name = {}; // of the test: what, and the line ends where they are not CR LF

    std::string blockName() const
    {
        return !block.empty() ? block : kind == Kind::Unit ? "UNITINFO" : kind == Kind::Weapon ? "GUN" : "MENUENTRY1";
    }
};

void PrintTo(const Layout& c, std::ostream* os) { *os << c.name; }

const char* const ListOf[] = {"List1", "List2", "List3"};

// Blocks nested deeper than any bound a reader might set.
std::string deepBlocks()
{
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "\t[DEEP]\r\n\t{\r\n";
    for (int i = 0; i < 70; ++i)
        deep += "\t}\r\n";
    return deep;
}

std::vector<Layout> layouts()
{
    const std::string alpha = menuEntryBlock(1, "VRNLAB", 2, 0, "ALPHA");
    const std::string unit = "[UNITINFO]\r\n{\r\n\tUnitName=ONE;\r\n\tSide=ARM;\r\n";
    const std::string laser = "[LASER]\r\n{\r\n\tID=5;\r\n\tname=Laser;\r\n}\r\n";
    const std::string bravo =
        "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=0;\r\n\tUNITNAME=BRAVO;\r\n";
    const Outcome Fixed = Outcome::Fixed, Refused = Outcome::Refused;
    return {
        {"WeaponIdAfterANestedBlock", Kind::Weapon,
         "[GUN]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n\t[SOUND]\r\n\t{\r\n\t}\r\n\tID=5;\r\n\t[DAMAGE]\r\n\t{\r\n"
         "\t\tdefault=10;\r\n\t}\r\n}\r\n",
         laser, Refused},
        {"UnitNumberWithACommentInside", Kind::Unit, unit + "\tUnitNumber=1/*old*/0;\r\n}\r\n", "", Refused},
        {"UnitNumberOnTheNextLine", Kind::Unit, unit + "\tUnitNumber=\r\n\t633;\r\n}\r\n", "", Refused},
        {"UnitNumberKeyBeforeALineEnd", Kind::Unit, unit + "\tUnitNumber\r\n=53;\r\n}\r\n", "", Refused},
        {"UnitNumberKeyBeforeAComment", Kind::Unit, unit + "\tUnitNumber/*c*/=602;\r\n}\r\n", "", Refused},
        {"MenuButtonAfterANestedBlock", Kind::Menu,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=BRAVO;\r\n\t[EXTRA]\r\n\t{\r\n\t}\r\n"
         "\tBUTTON=2;\r\n}\r\n",
         alpha, Refused},
        {"MenuUnitNameWithoutItsSemicolon", Kind::Menu,
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tUNITNAME=BRAVOS\r\n}\r\n[MENUENTRY2]\r\n{\r\n"
         "\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tBUTTON=4;\r\n\tUNITNAME=BRAVO;\r\n}\r\n",
         alpha, Refused},
        // The check reads the builder as "V".
        {"MenuBuilderWithACommentInside",
         Kind::Menu,
         "[MENUENTRY1]\r\n{\r\n\tUNITNAME=BRAVO;\r\n\tMENU=2;\r\n\tUNITMENU=VR/*c*/NLAB;\r\n}\r\n",
         menuEntryBlock(1, "V", 2, 0, "ALPHA"),
         Refused,
         {},
         "V"},
        // A key is trimmed of VT and FF, and so is a value.
        {"UnitNumberAgainBeforeAVerticalTab", Kind::Unit, unit + "\tUnitNumber=500;\r\n\tUnitNumber\x0b=389;\r\n}\r\n",
         "", Refused, "[UNITINFO] UnitNumber would read \"389\""},
        {"WeaponIdAgainBeforeAFormFeed", Kind::Weapon,
         "[GUN]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n\tID\x0c=\x0b"
         "219;\r\n}\r\n",
         laser, Refused, "[GUN] ID would read \"219\""},
        // The key after the comment is read by the game; the line after it would have made our
        // reading take the file for one the game refuses.
        {"UnitNumberAgainAfterACommentAndAKeyWithABrace", Kind::Unit,
         unit + "\tUnitNumber=500;\r\n\tUnitNumber/*old*/=389;\r\n\tNote{=1;\r\n}\r\n", "", Refused,
         "[UNITINFO] UnitNumber would read \"389\""},
        {"UnitNumberAgainAfterACommentAndAStrayBrace", Kind::Unit,
         unit + "\tUnitNumber=500;\r\n\tUnitNumber/*old*/=389;\r\n{\r\n\tDescription=One;\r\n}\r\n", "", Refused,
         "[UNITINFO] UnitNumber would read \"389\""},
        {"UnitNumberAgainAfterACommentAndDeepBlocks", Kind::Unit,
         unit + "\tUnitNumber=500;\r\n\tUnitNumber/*old*/=389;\r\n" + deepBlocks() + "}\r\n", "", Refused,
         "[UNITINFO] UnitNumber would read \"389\""},
        {"WeaponIdAgainAfterACommentAndAKeyWithABrace", Kind::Weapon,
         "[GUN]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n\tID/*old*/=219;\r\n\tNote{=1;\r\n}\r\n", laser, Refused,
         "[GUN] ID would read \"219\""},
        {"WeaponIdAgainAfterACommentAndAStrayBrace", Kind::Weapon,
         "[GUN]\r\n{\r\n\tID=5;\r\n\tID/*old*/=219;\r\n{\r\n\tname=Gun;\r\n}\r\n", laser, Refused,
         "[GUN] ID would read \"219\""},
        {"MenuPageAgainAfterACommentAndAKeyWithABrace", Kind::Menu, bravo + "\tMENU/*old*/=3;\r\n\tNote{=1;\r\n}\r\n",
         alpha, Refused, "[MENUENTRY1] MENU would read \"3\""},
        {"MenuPageAgainAfterACommentAndAStrayBrace", Kind::Menu, bravo + "\tMENU/*old*/=3;\r\n{\r\n\tNote=1;\r\n}\r\n",
         alpha, Refused, "[MENUENTRY1] MENU would read \"3\""},
        // Files the game reads, with a key that takes in a brace or blocks nested deep: fixed.
        {"UnitNumberBesideAKeyWithABrace", Kind::Unit, unit + "\tNote{=1;\r\n\tUnitNumber=500;\r\n}\r\n", "", Fixed},
        {"WeaponIdBesideDeepBlocks", Kind::Weapon, "[GUN]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n" + deepBlocks() + "}\r\n",
         laser, Fixed},
        // NUL is part of a value: the number rewritten beside it is read with it.
        {"UnitNumberAfterANul", Kind::Unit,
         unit + std::string("\tName=One; UnitNumber=\0"
                            "500;\r\n}\r\n",
                            32),
         "", Refused, std::string("[UNITINFO] UnitNumber would read \"\0", 35)},
        // The game's reader keeps the later of two [UNITINFO] blocks alone.
        {"UnitNumberInTheEarlierOfTwoBlocks", Kind::Unit,
         unit + "\tUnitNumber=500;\r\n}\r\n[UNITINFO]\r\n{\r\n\tDescription=One;\r\n}\r\n", "", Refused,
         "where of two blocks of one name the later is read alone"},
        {"UnitNumberInTheLaterOfTwoBlocks", Kind::Unit,
         "[UNITINFO]\r\n{\r\n\tUnitName=ONE;\r\n}\r\n" + unit + "\tUnitNumber=500;\r\n}\r\n", "", Fixed},
        {"WeaponIdInTheEarlierOfTwoBlocks", Kind::Weapon,
         "[GUN]\r\n{\r\n\tID=5;\r\n}\r\n[GUN]\r\n{\r\n\tname=Gun;\r\n}\r\n", laser, Refused,
         "where of two blocks of one name the later is read alone"},
        // The block without an ID keeps the 0 the check read for it: no conflict of the two.
        {"WeaponIdInTheLaterOfTwoBlocks", Kind::Weapon,
         "[GUN]\r\n{\r\n\tname=Gun;\r\n}\r\n[GUN]\r\n{\r\n\tID=5;\r\n}\r\n", laser, Fixed},
        // Names fold in ASCII letters alone: the game reads [GUN\xc9] and [GUN\xe9] as two blocks.
        {"WeaponIdBesideABlockOfItsNameInAnotherCaseOfALetterBeyondASCII",
         Kind::Weapon,
         "[GUN\xc9]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n}\r\n[GUN\xe9]\r\n{\r\n\tname=Other gun;\r\n}\r\n",
         laser,
         Fixed,
         {},
         "VRNLAB",
         "GUN\xc9"},
        {"MenuPageBesideABlockOfItsNameInAnotherCaseOfALetterBeyondASCII",
         Kind::Menu,
         "[MENUENTRY\xc9]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=0;\r\n\tUNITNAME=BRAVO;\r\n}\r\n"
         "[MENUENTRY\xe9]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tBUTTON=4;\r\n\tUNITNAME=BRAVO;\r\n}\r\n",
         alpha,
         Fixed,
         {},
         "VRNLAB",
         "MENUENTRY\xc9"},
        // The check takes the two for one weapon and rewrites both IDs; the game reads the
        // other's ID changed.
        {"WeaponIdOfABlockWhoseNameDiffersInTheCaseOfALetterBeyondASCII", Kind::Weapon,
         "[GUN\xc9]\r\n{\r\n\tID=5;\r\n\tname=Gun;\r\n}\r\n[GUN\xe9]\r\n{\r\n\tID=6;\r\n\tname=Other gun;\r\n}\r\n",
         laser, Refused, "[GUN\xe9] ID would read", "VRNLAB", "GUN\xc9"},
    };
}

// The layouts again with LF and with lone CR line ends: the game, the check and the fix read
// each as they read it with CR LF.
std::vector<Layout> layoutsInEachLineEnd()
{
    const auto withEnds = [](std::string text, const char* end) {
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += std::strlen(end))
            text.replace(at, 2, end);
        return text;
    };
    std::vector<Layout> all = layouts();
    const std::size_t n = all.size();
    for (const auto& [end, name] : {std::pair{"\n", "WithLF"}, std::pair{"\r", "WithLoneCR"}}) {
        for (std::size_t i = 0; i < n; ++i) {
            Layout c = all[i];
            c.file = withEnds(c.file, end);
            c.other = withEnds(c.other, end);
            c.name = std::string(c.what) + name;
            all.push_back(std::move(c));
        }
    }
    for (Layout& c : all)
        if (c.name.empty())
            c.name = c.what;
    return all;
}

class GameReadingFixTest : public chain_tests::FixChainTestBase, public testing::WithParamInterface<Layout> {
protected:
    void SetUp() override { setUpFixes(true, true); }

    static std::string entryOf(Kind kind)
    {
        return kind == Kind::Unit     ? "units\\one.fbi"
               : kind == Kind::Weapon ? "weapons\\pair.tdf"
                                      : "download\\bravo.tdf";
    }

    // The layout in pair.ufo, the other side in cavedog.ufo (one of the game's own archives).
    void build(const Layout& c)
    {
        fixtures::GameFolderBuilder folder(gameFolder());
        folder.totalaExe();
        switch (c.kind) {
        case Kind::Unit:
            // TWO shares the number the check reads for ONE.
            folder.archive("pair.ufo", {ArchiveEntry::file(entryOf(c.kind), c.file)})
                .archive(
                    "cavedog.ufo",
                    {ArchiveEntry::file(
                        "units\\two.fbi",
                        menuUnitFile(
                            "TWO",
                            int(conflicts::ParseUnitFile(files::TaggedUnitBytes(c.file, "pair.ufo")).UnitNumber)))});
            break;
        case Kind::Weapon:
            // Weapons are listed where units fire them.
            folder
                .archive("pair.ufo", {ArchiveEntry::file(entryOf(c.kind), c.file),
                                      ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 7, c.blockName()))})
                .archive("cavedog.ufo", {ArchiveEntry::file("weapons\\laser.tdf", c.other),
                                         ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 8, "LASER"))});
            break;
        case Kind::Menu:
            folder.archive("rev31.gp3", {ArchiveEntry::file("units\\builder.fbi", menuUnitFile(c.builder, 1))})
                .archive("cavedog.ufo", {ArchiveEntry::file("units\\alpha.fbi", menuUnitFile("ALPHA", 500)),
                                         ArchiveEntry::file("download\\alpha.tdf", c.other)})
                .archive("pair.ufo", {ArchiveEntry::file("units\\bravo.fbi", menuUnitFile("BRAVO", 501)),
                                      ArchiveEntry::file(entryOf(c.kind), c.file)});
            break;
        }
    }
};

} // namespace

TEST_P(GameReadingFixTest, TheGameReadsTheFixWhereTheCheckDoesOrNothingChanges)
{
    const Layout& c = GetParam();
    build(c);
    check();
    const char* list = ListOf[int(c.kind)];
    const QStringList listed = listLines(list);
    ASSERT_EQ(listed.size(), 1);
    ASSERT_NE(listed.front(), conflicts::noConflictsLine());
    const std::string archiveBefore = fixtures::readFile(game("pair.ufo"));

    // Automatic mode fixes the side in pair.ufo, as a click on the listed line does.
    AutoFixing = 1;
    selectListLine(list, 0);

    const std::string entry = entryOf(c.kind);
    const std::string after = archiveEntry(game("pair.ufo"), entry).value_or("");
    const bool unchanged = fixtures::readFile(game("pair.ufo")) == archiveBefore;
    EXPECT_EQ(unchanged, c.outcome == Outcome::Refused) << after;
    if (unchanged) {
        // Refused: one box names the archive, the file and what the game would read.
        EXPECT_EQ(listLines(list), listed);
        EXPECT_FALSE(fs::exists(game("pair.ufo.bak")));
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, "Edit refused");
        const QString text = dialogs.last().request.text;
        EXPECT_TRUE(text.startsWith("The archive pair.ufo was not changed: after this edit, in its file " +
                                    QString::fromStdString(entry) + ", "))
            << text.toStdString();
        EXPECT_TRUE(text.contains(" would ")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.told.data(), qsizetype(c.told.size())))) << text.toStdString();
        EXPECT_TRUE(sound.paths.filter("success").isEmpty()) << sound.paths.join('|').toStdString();
        EXPECT_FALSE(modal.shownNames().contains("ConflictResolved"));
        return;
    }
    // Changed: the game reads what the check reads after the reload.
    const platform::GameReading game = platform::ReadAsTheGame(after);
    ASSERT_FALSE(game.refused) << game.refusal << "\n" << after;
    // Where the file holds two blocks of one name, both ways of reading them.
    const auto read = [&](std::vector<std::string> path, const char* key) {
        const std::optional<std::string> later = game.value(path, key, platform::TwinBlocks::Later);
        const std::optional<std::string> merged = game.value(path, key, platform::TwinBlocks::Merged);
        return later != merged ? "later " + later.value_or("(none)") + ", merged " + merged.value_or("(none)")
                               : merged.value_or("(none)");
    };
    switch (c.kind) {
    case Kind::Unit: {
        ASSERT_EQ(NumberOfUnits, 2);
        const int one = Units[1].UnitName == "ONE" ? 1 : 2;
        EXPECT_EQ(read({"UNITINFO"}, "UnitNumber"), std::to_string(int(Units[one].UnitNumber))) << after;
        break;
    }
    case Kind::Weapon: {
        QString checked;
        for (int i = 1; i <= NumberOfWeapons; ++i)
            if (Weapons[i].Section == platform::decode1252(c.blockName()))
                checked = QString::number(Weapons[i].ID);
        EXPECT_EQ(read({c.blockName()}, "ID"), checked.toStdString()) << after;
        break;
    }
    case Kind::Menu: {
        QString checked;
        for (int i = 1; i <= NumberOfBM; ++i)
            if (BuildMenus[i].SourceUFO == "pair.ufo" && BuildMenus[i].MenuEntry == 1)
                checked = BuildMenus[i].Menu + "/" + QString::number(BuildMenus[i].Button);
        EXPECT_EQ(read({c.blockName()}, "MENU") + "/" + read({c.blockName()}, "BUTTON"), checked.toStdString())
            << after;
        break;
    }
    }
    EXPECT_EQ(listLines(list), QStringList{conflicts::noConflictsLine()}) << listLines(list).join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, GameReadingFixTest, testing::ValuesIn(layoutsInEachLineEnd()),
                         [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

// A run of the Auto Fixer: every fix the game's reading refuses is told in one box at its end,
// none as a success, each tried once; the other conflicts are fixed.
TEST_F(GameReadingFixTest, TheAutoFixerTellsEveryRefusalInOneBoxAtItsEnd)
{
    const std::vector<Layout> all = layouts();
    const Layout& weapon = all[0];
    const Layout& unit = all[1];
    ASSERT_EQ(weapon.kind, Kind::Weapon);
    ASSERT_EQ(unit.kind, Kind::Unit);
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("cavedog.ufo", {ArchiveEntry::file("weapons\\laser.tdf", weapon.other),
                                 ArchiveEntry::file("units\\two.fbi", menuUnitFile("TWO", 1, "LASER"))})
        .archive("pair.ufo", {ArchiveEntry::file("weapons\\pair.tdf", weapon.file),
                              ArchiveEntry::file("units\\one.fbi", menuUnitFile("ONE", 7, "GUN"))})
        .archive("numbers.ufo", {ArchiveEntry::file("units\\three.fbi", unit.file)})
        .archive("four.ufo", {ArchiveEntry::file("units\\four.fbi", menuUnitFile("FOUR", 800))})
        .archive("five.ufo", {ArchiveEntry::file("units\\five.fbi", menuUnitFile("FIVE", 800))});
    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_TRUE(AutoFixer::isLoaded());
    ASSERT_EQ(listLines("List1").size(), 2) << listLines("List1").join('|').toStdString();
    ASSERT_EQ(listLines("List2").size(), 1) << listLines("List2").join('|').toStdString();
    const QStringList weapons = listLines("List2");
    const std::string pair = fixtures::readFile(game("pair.ufo"));
    const std::string numbers = fixtures::readFile(game("numbers.ufo"));
    dialogs.clear();
    sound.paths.clear();
    modal.clear();

    AutoFixer* w = AutoFixer::instance();
    w->Command2()->click();

    EXPECT_EQ(fixtures::readFile(game("pair.ufo")), pair);
    EXPECT_EQ(fixtures::readFile(game("numbers.ufo")), numbers);
    // FOUR and FIVE are fixed (FOUR to 2), ONE in numbers.ufo is left.
    EXPECT_EQ(listLines("List1").size(), 1);
    EXPECT_EQ(listLines("List2"), weapons);
    EXPECT_FALSE(modal.shownNames().contains("ConflictResolved"));
    EXPECT_NE(w->statusthingy()->text(), "Auto Fixing completed!");
    ASSERT_EQ(dialogs.messages().size(), 2u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.messages()[0].request.title, "Edits refused");
    EXPECT_EQ(dialogs.messages()[0].request.text.toStdString(),
              "Auto Fixing left 2 archives unchanged, because the game would not read the edited file as meant "
              "(it reads the file otherwise than Varnholt's check; edit it by hand):\r"
              "numbers.ufo: after this edit, in its file units\\three.fbi, [UNITINFO] UnitNumber would read \"30\" "
              "(before: \"10\"), not \"3\"\r"
              "pair.ufo: after this edit, in its file weapons\\pair.tdf, [GUN] ID would read \"5\" (before: \"5\"), "
              "not \"1\"");
    EXPECT_EQ(dialogs.messages()[1].request.title, "Auto Fixing");
    EXPECT_EQ(w->Command2()->text(), "Done");
}
