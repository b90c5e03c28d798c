// Moving a build-menu entry: the rewrite of its MENU and BUTTON values agrees with what the
// extraction tags and the check reads, on every form of build-menu file; and the move of a
// listed entry through the archive transaction.
#include "support/ChainTestBase.h"
#include "support/FixingTestBase.h"

#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "conflicts/BuildMenuParser.h"
#include "files/TaggedFiles.h"
#include "fixing/FixPipeline.h"
#include "fixing/MenuPosition.h"
#include "gamedata/BuiltinLists.h"
#include "platform/LineReader.h"

#include <QCheckBox>
#include <QRadioButton>

using namespace files;
using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using namespace fixing_tests;

const QString NoConflicts = QStringLiteral("No conflicts found.");

// Runs the raw bytes through TaggedDownloadBytes as if they came from menus.ufo. An empty result
// fails the test and comes back as an empty string, so later comparisons fail instead of throwing.
std::string tagged(const std::string& raw)
{
    const std::optional<std::string> copy = TaggedDownloadBytes(raw, "menus.ufo");
    EXPECT_TRUE(copy);
    return copy.value_or(std::string());
}

// The predicate answers true only for "armlab". The tests match entries against lower-case names
// such as "armtwo", so they rely on the parsed names coming out lower case.
std::vector<conflicts::BuildMenuEntry> parsed(const std::string& workCopy)
{
    return conflicts::ParseBuildMenuFile(workCopy, [](const std::string& name) { return name == "armlab"; }).entries;
}

// The record the check makes of the entry that builds unit.
BuildMenuRecord recordOf(const std::string& raw, const std::string& unit)
{
    // Takes the first parsed entry whose UnitName matches and copies its fields into the form the
    // rewrite expects. MenuEntry is narrowed to std::int16_t. If no entry matches, the test fails
    // and a default record comes back.
    for (const conflicts::BuildMenuEntry& e : parsed(tagged(raw))) {
        if (e.UnitName == unit) {
            BuildMenuRecord r;
            r.UnitMenu = QString::fromStdString(e.UnitMenu);
            r.UnitName = QString::fromStdString(e.UnitName);
            r.Menu = QString::fromStdString(e.Menu);
            r.Button = e.Button;
            r.MenuEntry = std::int16_t(e.MenuEntry);
            return r;
        }
    }
    ADD_FAILURE() << "no entry builds " << unit;
    return {};
}

// One form of build-menu file. The raw bytes and the expected bytes differ only in the moved
// entry's MENU and BUTTON values.
struct FileCase {
    const char* what;
    std::string raw;      // the archive's own file
    const char* unit;     // the entry moved to menu 7, button 5
    std::string expected; // the archive's file afterwards
};

std::vector<FileCase> fileCases()
{
    const std::string one =
        "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMONE;\r\n}\r\n";
    const std::string two =
        "[MENUENTRY2]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMTWO;\r\n}\r\n";
    const std::string twoMoved =
        "[MENUENTRY2]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n\tUNITNAME=ARMTWO;\r\n}\r\n";
    const std::string commented = "//[MENUENTRY1]\r\n//{ UNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMOLD; }\r\n";
    // Removes every '\r', so the same file and its expected result can also be tried with LF-only
    // line ends.
    auto lf = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    return {
        {"comment headers", commented + one + two, "armtwo", commented + one + twoMoved},
        {"brace on the header line",
         "[MENUENTRY1] {\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMONE;\r\n}\r\n"
         "[MENUENTRY2]{\r\n    UNITMENU=ARMLAB;\r\n    MENU = 2;\r\n    menu=2;\r\n    Button=1;\r\n    "
         "UNITNAME=ARMTWO;\r\n}\r\n",
         "armtwo",
         "[MENUENTRY1] {\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=ARMONE;\r\n}\r\n"
         "[MENUENTRY2]{\r\n    UNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n    "
         "UNITNAME=ARMTWO;\r\n}\r\n"},
        {"one-line blocks",
         "[MENUENTRY1] { UNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMONE; }\r\n"
         "[MENUENTRY2] { UNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMTWO; }\r\n",
         "armtwo",
         "[MENUENTRY1] { UNITMENU=ARMLAB; MENU=2; BUTTON=1; UNITNAME=ARMONE; }\r\n"
         "[MENUENTRY2] { UNITMENU=ARMLAB; MENU=7; BUTTON=5; UNITNAME=ARMTWO; }\r\n"},
        {"LF line ends", lf(commented + one + two), "armtwo", lf(commented + one + twoMoved)},
        {"a section of another kind", "[GADGETS]\r\n{\r\n\tMENU=9;\r\n}\r\n" + one + two, "armtwo",
         "[GADGETS]\r\n{\r\n\tMENU=9;\r\n}\r\n" + one + twoMoved},
        {"two keys on a line, a comment behind them",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;BUTTON=1; // mine\r\n\tUNITNAME=ARMONE;\r\n}\r\n" + two,
         "armone",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;BUTTON=5; // mine\r\n\tUNITNAME=ARMONE;\r\n}\r\n" + two},
        {"a key the entry lacks", "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=2;\r\n\tUNITNAME=ARMONE;\r\n}\r\n",
         "armone",
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tUNITNAME=ARMONE;\r\n\tBUTTON=5;\r\n}\r\n"},
        {"an entry inside a block comment", "/* old\r\n[MENUENTRY1]\r\n\tMENU=3;\r\n*/\r\n" + one + two, "armone",
         "/* old\r\n[MENUENTRY1]\r\n\tMENU=3;\r\n*/\r\n"
         "[MENUENTRY1]\r\n{\r\n\tUNITMENU=ARMLAB;\r\n\tMENU=7;\r\n\tBUTTON=5;\r\n\tUNITNAME=ARMONE;\r\n}\r\n" +
             two},
    };
}

TEST(MenuPositionRewrite, LocatorParserAndRewriteAgreeOnEveryFormOfFile)
{
    // The raw bytes go through three paths: the archive rewrite, the work-copy rewrite, and the
    // check's parser. All three must agree on every case.
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.what);
        const BuildMenuRecord record = recordOf(c.raw, c.unit);
        std::string error;
        // The archive pass gets the raw bytes, 0 and "\t". The work-copy pass below gets the
        // tagged bytes, 1 and "". The record, the place (7, 5) and the error output are the same
        // in both passes. A positive change count proves something was actually rewritten, not
        // just passed through.
        const fixing::Rewritten archive = fixing::RewriteMenuPosition(c.raw, 0, record, 7, 5, "\t", &error);
        EXPECT_EQ(archive.bytes, c.expected) << error;
        EXPECT_GT(archive.changes, 0);

        // The work copy rewritten is the rewritten archive file as the extraction tags it.
        const fixing::Rewritten work = fixing::RewriteMenuPosition(tagged(c.raw), 1, record, 7, 5, "", &error);
        EXPECT_EQ(work.bytes, tagged(c.expected)) << error;

        // The check reads the moved entry at its new place and every other entry as before.
        std::vector<conflicts::BuildMenuEntry> expected = parsed(tagged(c.raw));
        // Builds the expected parse by hand: Menu is the string "7" and Button the integer 5, and
        // every other field and entry is left as parsed. Equality with the rewritten work copy
        // therefore proves nothing else moved.
        for (conflicts::BuildMenuEntry& e : expected) {
            if (e.UnitName == c.unit) {
                e.Menu = "7";
                e.Button = 5;
            }
        }
        EXPECT_EQ(parsed(work.bytes), expected);
    }
}

TEST(MenuPositionRewrite, AnotherUnitsEntryIsNeverChanged)
{
    // This is the "comment headers" case: a commented-out entry, then entry 1 for armone and entry
    // 2 for armtwo.
    const std::string raw = fileCases().front().raw;
    BuildMenuRecord record = recordOf(raw, "armtwo");
    std::string error;
    // The file changed since the check: the entry number now names another unit's block.
    record.MenuEntry = 1;
    // The number check comes first. The rewrite refuses with zero changes and reports what block 1
    // actually builds.
    fixing::Rewritten result = fixing::RewriteMenuPosition(raw, 0, record, 7, 5, "\t", &error);
    EXPECT_EQ(result.changes, 0);
    EXPECT_EQ(error, "its build-menu entry 1 builds armone for armlab, not armtwo for armlab");
    // The record's builder differs.
    record = recordOf(raw, "armtwo");
    // The entry number and unit still match here; only the builder in the record differs. That
    // alone must also stop the rewrite.
    record.UnitMenu = QStringLiteral("corlab");
    result = fixing::RewriteMenuPosition(raw, 0, record, 7, 5, "\t", &error);
    EXPECT_EQ(result.changes, 0);
    // Only the end of the message is pinned down for this case.
    EXPECT_NE(error.find("not armtwo for corlab"), std::string::npos);
}

// ---- moving a listed entry ---------------------------------------------------------------------

class MenuPositionTest : public chain_tests::ChainTestBase {
protected:
    // Turns backups on, which is what later lets the tests find menus.ufo.bak holding the archive
    // as it was before the move.
    void SetUp() override
    {
        ChainTestBase::SetUp();
        FillOfficialArchives();
        settings.values["Precache"] = "No";
        Preferences::instance()->makebackups()->setChecked(true);
    }
    void TearDown() override
    {
        // Unloads the two shared singletons before the base tears down the folders, so each test
        // starts with fresh ones.
        ProgressOMeter::unload();
        ConflictResolved::unload();
        ChainTestBase::TearDown();
    }

    // The record of the entry from that archive with that number.
    static int recordOf(const QString& archive, int menuEntry)
    {
        // BuildMenus is indexed from 1 to NumberOfBM. The first row with that source archive and
        // entry number wins. Returning 0 means none was found, which the tests reject with
        // ASSERT_GT.
        for (int i = 1; i <= NumberOfBM; ++i)
            if (BuildMenus[i].SourceUFO == archive && BuildMenus[i].MenuEntry == menuEntry)
                return i;
        return 0;
    }

    // Builder VRNLAB (no builder of the game's own menus) and the units it builds.
    std::vector<ArchiveEntry> builderArchive() const
    {
        // Each unit file gets a distinct number: 900 for the builder and 901 to 906 for VRNU1 to
        // VRNU6.
        std::vector<ArchiveEntry> entries{ArchiveEntry::file("units\\vrnlab.fbi", menuUnitFile("VRNLAB", 900))};
        for (int i = 1; i <= 6; ++i)
            entries.push_back(ArchiveEntry::file("units\\vrnu" + std::to_string(i) + ".fbi",
                                                 menuUnitFile("VRNU" + std::to_string(i), 900 + i)));
        return entries;
    }
};

TEST_F(MenuPositionTest, MovesOnlyThatEntryInTheArchiveAndTheWorkCopy)
{
    std::string menus;
    // Five entries on VRNLAB's menu 2, one per button 1 to 5, building VRNU1 to VRNU5. other.ufo
    // then also puts VRNU6 on menu 2, button 3, so exactly one conflict is listed: the one with
    // entry 3.
    for (int i = 1; i <= 5; ++i)
        menus += menuEntryBlock(i, "VRNLAB", 2, i, "VRNU" + std::to_string(i));
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", builderArchive())
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", menus),
                               ArchiveEntry::file("readme.txt", "Menus for tests.\r\n")})
        .archive("other.ufo", {ArchiveEntry::file("download\\other.tdf", menuEntryBlock(1, "VRNLAB", 2, 3, "VRNU6"))});
    const std::string before = fixtures::readFile(game("menus.ufo"));
    check();
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{NoConflicts});

    // Entry 3 of menus.ufo is the one that collides with other.ufo. Moving it to menu 4, button 2
    // should leave no conflict after the reload.
    const int entry = recordOf(QStringLiteral("menus.ufo"), 3);
    ASSERT_GT(entry, 0);
    ASSERT_TRUE(fixing::SetMenuPosition(entry, 4, 2).done);

    // Only the third block's two values changed, in both copies.
    std::string expected = menus;
    const std::string third = menuEntryBlock(3, "VRNLAB", 2, 3, "VRNU3");
    // The expected file is the original with only the third block swapped for its moved form; the
    // other four blocks must match byte for byte.
    expected.replace(expected.find(third), third.size(), menuEntryBlock(3, "VRNLAB", 4, 2, "VRNU3"));
    EXPECT_EQ(archiveEntry(game("menus.ufo"), "download\\vrnmenus.tdf"), expected);
    // Other files in the same archive must survive the rewrite of the archive unchanged.
    EXPECT_EQ(archiveEntry(game("menus.ufo"), "readme.txt"), "Menus for tests.\r\n");
    // The work copy must equal the rewritten archive file as the extraction tags it, not the raw
    // bytes.
    EXPECT_EQ(fixtures::readFile(workFolder() / "DOWNLOAD" / "vrnmenus.tdf"), tagged(expected));
    // The backup holds the whole archive as it was before the move.
    EXPECT_EQ(fixtures::readFile(game("menus.ufo.bak")), before);
    // The tables still hold the old place until the caller reloads.
    EXPECT_EQ(BuildMenus[entry].Button, 3);
    // Only after the reload do the tables read the new place. No dialog may have been raised on
    // the whole path.
    EraseAndReload();
    EXPECT_EQ(listLines("List3"), QStringList{NoConflicts});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(MenuPositionTest, AnEntryWhoseHeaderHoldsItsBraceIsCheckedAndMoved)
{
    // Two add-ons put a unit on VRNLAB's menu 2, button 1; one writes its header with the
    // brace behind it.
    const std::string braced =
        "[MENUENTRY1] {\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=2;\r\n\tBUTTON=1;\r\n\tUNITNAME=VRNU2;\r\n}\r\n";
    // Both add-ons claim VRNLAB menu 2, button 1. The entry in braced.ufo is the one to be moved.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", builderArchive())
        .archive("plain.ufo", {ArchiveEntry::file("download\\plain.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "VRNU1"))})
        .archive("braced.ufo", {ArchiveEntry::file("download\\braced.tdf", braced)});
    check();
    ASSERT_EQ(listLines("List3").size(), 1);
    ASSERT_NE(listLines("List3"), QStringList{NoConflicts});

    const int entry = recordOf(QStringLiteral("braced.ufo"), 1);
    ASSERT_GT(entry, 0);
    // The check read the braced header correctly; names in the tables are lower case.
    EXPECT_EQ(BuildMenus[entry].UnitName, "vrnu2");
    // Button 0 is a valid target.
    ASSERT_TRUE(fixing::SetMenuPosition(entry, 3, 0).done);
    // The header line keeps its brace; only the two values change.
    EXPECT_EQ(archiveEntry(game("braced.ufo"), "download\\braced.tdf"),
              "[MENUENTRY1] {\r\n\tUNITMENU=VRNLAB;\r\n\tMENU=3;\r\n\tBUTTON=0;\r\n\tUNITNAME=VRNU2;\r\n}\r\n");
    EraseAndReload();
    EXPECT_EQ(listLines("List3"), QStringList{NoConflicts});
}

// Entries the check lists although their last statement lacks its ";" and that have neither
// MENU nor BUTTON: the move adds both, and the check reads the entry as before, at its new
// place. Where the game would read the added statements into the name's value, the move is
// refused and nothing changes.
struct UnfinishedEntryCase {
    // Names the case; PrintTo and the test-name generator both use it.
    const char* what;
    const char* file;
    const char* moved; // to menu 3, button 5; nothing where the move is refused
};

// Lets gtest print a parameter by its name instead of by its bytes.
void PrintTo(const UnfinishedEntryCase& c, std::ostream* os) { *os << c.what; }

// Runs each unfinished-entry case inside the full folder setup of MenuPositionTest.
class UnfinishedEntryTest : public MenuPositionTest, public testing::WithParamInterface<UnfinishedEntryCase> {};

TEST_P(UnfinishedEntryTest, IsMovedAndReadAsBefore)
{
    const UnfinishedEntryCase& c = GetParam();
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", builderArchive())
        .archive("menus.ufo", {ArchiveEntry::file("download\\vrnmenus.tdf", c.file)});
    check();
    const int entry = recordOf(QStringLiteral("menus.ufo"), 1);
    ASSERT_GT(entry, 0);
    // A copy of the row taken before the move, so the builder and unit can be compared after the
    // reload.
    const BuildMenuRecord before = BuildMenus[entry];

    // A null expected result marks a refused move. The archive must be unchanged byte for byte,
    // and exactly one "Edit refused" dialog must name the MENU statement that would read nothing.
    if (!c.moved) {
        const std::string archiveBefore = fixtures::readFile(game("menus.ufo"));
        EXPECT_FALSE(fixing::SetMenuPosition(entry, 3, 5).done);
        EXPECT_EQ(fixtures::readFile(game("menus.ufo")), archiveBefore);
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.title, "Edit refused");
        EXPECT_TRUE(dialogs.last().request.text.contains("[MENUENTRY1] MENU would read nothing"))
            << dialogs.last().request.text.toStdString();
        return;
    }
    ASSERT_TRUE(fixing::SetMenuPosition(entry, 3, 5).done) << dialogs.texts().join('|').toStdString();

    const std::optional<std::string> archive = archiveEntry(game("menus.ufo"), "download\\vrnmenus.tdf");
    EXPECT_EQ(archive, c.moved);
    // Parses with a predicate that accepts every builder, and reduces each entry to builder, unit,
    // menu and button. That compares what is read rather than the bytes.
    const auto read = [](const std::string& copy) {
        std::vector<std::string> entries;
        for (const conflicts::BuildMenuEntry& e :
             conflicts::ParseBuildMenuFile(copy, [](const std::string&) { return true; }).entries)
            entries.push_back(e.UnitMenu + " " + e.UnitName + " " + e.Menu + "/" + std::to_string(e.Button));
        return entries;
    };
    const std::string work = fixtures::readFile(workFolder() / "DOWNLOAD" / "vrnmenus.tdf");
    // The work copy must read like the tagged form of the rewritten archive file.
    EXPECT_EQ(read(work), read(tagged(archive.value_or(""))));

    EraseAndReload();
    // After the reload the entry keeps its builder and unit and sits at menu 3, button 5.
    const int after = recordOf(QStringLiteral("menus.ufo"), 1);
    ASSERT_GT(after, 0);
    EXPECT_EQ(BuildMenus[after].UnitName, before.UnitName);
    EXPECT_EQ(BuildMenus[after].UnitMenu, before.UnitMenu);
    EXPECT_EQ(BuildMenus[after].Menu, QStringLiteral("3"));
    EXPECT_EQ(BuildMenus[after].Button, 5);
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

// The first case gets a ";" after VRNU1, then MENU and BUTTON on new tab-indented lines before the
// brace. The last two cases differ in line ends and in the final line end, and both are refused.
// Each test takes its name from the case.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnfinishedEntryTest,
    testing::Values(
        UnfinishedEntryCase{"StoppedByTheBrace", "[MENUENTRY1] { UNITMENU=VRNLAB; UNITNAME=VRNU1 }\r\n",
                            "[MENUENTRY1] { UNITMENU=VRNLAB; UNITNAME=VRNU1;\r\n\tMENU=3;\r\n\tBUTTON=5;\r\n }\r\n"},
        // The check takes the last character of "VRNU12" for the missing ";": it lists vrnu1.
        // The game would read the name's value on to the added MENU's ";".
        UnfinishedEntryCase{"BraceOnTheNextLine",
                            "[MENUENTRY1]\r\n{\r\n\tUNITMENU=VRNLAB;\r\n\tUNITNAME=VRNU12\r\n}\r\n", nullptr},
        UnfinishedEntryCase{"NoLastLineEnd", "[MENUENTRY1]\n{\n\tUNITMENU=VRNLAB;\n\tUNITNAME=VRNU12\n}", nullptr}),
    [](const testing::TestParamInfo<UnfinishedEntryCase>& info) { return std::string(info.param.what); });

TEST_F(MenuPositionTest, AnEntryThatIsNoLongerTheCheckedOneIsRefusedAndNothingChanges)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("builder.ufo", builderArchive())
        .archive("plain.ufo", {ArchiveEntry::file("download\\plain.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "VRNU1"))})
        .archive("menus.ufo",
                 {ArchiveEntry::file("download\\vrnmenus.tdf", menuEntryBlock(1, "VRNLAB", 2, 1, "VRNU2"))});
    // The check lists the menus.ufo entry as entry 1, building VRNU2. The file is then replaced so
    // that entry 1 builds VRNU3 and VRNU2 moves to entry 2.
    check();
    const int entry = recordOf(QStringLiteral("menus.ufo"), 1);
    ASSERT_GT(entry, 0);
    // Since the check, another add-on's entry was put first into the archive's file.
    fixtures::GameFolderBuilder(gameFolder())
        .archive("menus.ufo",
                 {ArchiveEntry::file("download\\vrnmenus.tdf", menuEntryBlock(1, "VRNLAB", 5, 5, "VRNU3") +
                                                                   menuEntryBlock(2, "VRNLAB", 2, 1, "VRNU2"))});
    // Snapshots of both folders, taken after the archive was replaced, to prove the refused move
    // writes nothing to either one.
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    const std::map<std::string, std::string> workBefore = fixtures::readTree(workFolder());

    // The move still names entry 1. The file's entry 1 now builds another unit, so the archive is
    // left alone. The message says why, using the rewrite's own error text.
    EXPECT_FALSE(fixing::SetMenuPosition(entry, 3, 0).done);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_EQ(dialogs.last().request.text,
              "The archive menus.ufo was not changed: download\\vrnmenus.tdf does not hold the entry the check listed: "
              "its build-menu entry 1 builds vrnu3 for vrnlab, not vrnu2 for vrnlab.");
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    EXPECT_TRUE(fixtures::readTree(workFolder()) == workBefore) << "the work folder changed";

    // A built-in row has no file; a number that names no entry is refused as well.
    dialogs.clear();
    EXPECT_FALSE(fixing::SetMenuPosition(NumberOfBM, 3, 0).done);
    // NumberOfBM + 1 lies past the last row of the tables.
    EXPECT_FALSE(fixing::SetMenuPosition(NumberOfBM + 1, 3, 0).done);
    // Both refusals use the same title, and neither touches the game folder.
    EXPECT_EQ(dialogs.titles(), (QStringList{"Fix refused", "Fix refused"}));
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
}

} // namespace
