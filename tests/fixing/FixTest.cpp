// Fixing a unit-number or weapon-ID conflict from its dialog, on a game folder read and
// checked as a user does it: what the archive, its backup and the work folder hold
// afterwards, and that a failure at any step changes none of them.
#include "support/FixChainTestBase.h"

#include "ExtractionFixture.h"
#include "FileSizeLimit.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "archive/ArchiveEdit.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/FileServices.h"
#include "files/TaggedFiles.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "fixing/FixPipeline.h"
#include "gamedata/BuiltinLists.h"
#include "hpi/hpi.h"
#include "platform/ExchangeFiles.h"
#include "support/Records.h"
#include "windows/MainWindowLink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixing;
using namespace gamedata;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using fixtures::noise;

const QString NoConflicts = QStringLiteral("No conflicts found.");

// A case's description as the name of its test: its letters and digits.
std::string nameOfCase(const char* what)
{
    std::string name;
    for (const char* c = what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

std::string unitFile(const std::string& unitName, const std::string& number)
{
    std::string text = "[UNITINFO]\r\n{\r\n\tUnitName=" + unitName + ";\r\n\tSide=ARM;\r\n\tName=" + unitName +
                       " name;\r\n\tDescription=Does things;\r\n";
    if (!number.empty())
        text += "\tUnitNumber=" + number + ";\r\n";
    return text + "\tWeapon1=" + unitName + "_GUN;\r\n}\r\n";
}

std::string weaponFile(const std::string& section, const std::string& id)
{
    return "[" + section + "]\r\n{\r\n\tname=" + section + " name;\r\n\tid=" + id +
           ";\r\n\t[DAMAGE]\r\n\t{\r\n\tdefault=10;\r\n\t}\r\n}\r\n";
}

// An add-on of one unit with one weapon, and files of its own that no fix touches.
std::vector<ArchiveEntry> addOn(const std::string& unit, const std::string& number, const std::string& weaponID)
{
    return {
        ArchiveEntry::file("units\\" + unit + ".fbi", unitFile(unit, number)),
        ArchiveEntry::file("weapons\\" + unit + ".tdf", weaponFile(unit + "_GUN", weaponID)),
        ArchiveEntry::file("objects3d\\" + unit + ".3do", noise(150000, unsigned(unit.size()))),
        ArchiveEntry::file("scripts\\" + unit + ".cob", noise(40000, 7)),
        ArchiveEntry::dir("sounds"),
        ArchiveEntry::file("readme.txt", "An add-on for tests.\r\n"),
    };
}

// Every entry of an archive: path -> bytes ("\" at the end of a folder's path).
std::map<std::string, std::string> archiveContents(const fs::path& archive)
{
    std::map<std::string, std::string> contents;
    hpi::Reader reader;
    const hpi::Result opened = reader.open(archive.string());
    EXPECT_TRUE(opened.ok()) << opened.message() << " " << archive;
    for (const hpi::Entry& e : reader.entries()) {
        if (e.isFolder) {
            contents[e.path + "\\"] = "";
            continue;
        }
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(reader.extract(e.path, bytes).ok()) << e.path;
        contents[e.path] = std::string(bytes.begin(), bytes.end());
    }
    return contents;
}

class FixTest : public chain_tests::FixChainTestBase {
protected:
    void SetUp() override
    {
        setUpFixes(true, true);
        readFixedBoxes();
    }
    void TearDown() override
    {
        archive::setEditStepProbe({});
        platform::setExchangeUnsupported(false);
        FixChainTestBase::TearDown();
    }

    // Two add-ons whose units share number 10 and whose weapons share ID 5; the game's own
    // units take 1 to 3 (and a stray 4.5, which takes nothing).
    void buildFolder()
    {
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("Alpha.ufo", addOn("alpha", "10", "5"))
            .archive("beta.ufo", addOn("beta", "10", "5"), 2)
            .archive("rev31.gp3", {ArchiveEntry::file("units\\armcom.fbi", unitFile("ARMCOM", "1")),
                                   ArchiveEntry::file("units\\corcom.fbi", unitFile("CORCOM", "2")),
                                   ArchiveEntry::file("units\\armpw.fbi", unitFile("ARMPW", "3")),
                                   ArchiveEntry::file("units\\armflea.fbi", unitFile("ARMFLEA", "4.5"))});
    }

    // Clicks the fix button of one side once the list click has shown the dialog; the
    // fixed box that follows is read and closed.
    void fixFromList(const QString& list, const char* button)
    {
        modal.thenDo([button](QWidget* w) {
            auto* fix = w->findChild<QPushButton*>(QString::fromLatin1(button));
            ASSERT_TRUE(fix) << w->objectName().toStdString();
            fix->click();
        });
        selectListLine(list, 0);
    }

    // The work folder's files, without the ones a check may rewrite on its own.
    std::map<std::string, std::string> workFiles() const { return fixtures::readTree(workFolder()); }

    // The body of AKillAtAnyPointOfAFixLosesNothing, once for each way the archive goes in.
    void killAtEveryStepOfAFix();
};

struct Side {
    const char* button;
    const char* archive; // the side's archive
    const char* unit;
};

class UnitFixTest : public FixTest, public testing::WithParamInterface<Side> {};

TEST_P(UnitFixTest, ChangesOnlyThatNumber)
{
    const Side& side = GetParam();
    {
        buildFolder();
        fixtures::writeFile(game("Beta.UFO.BAK"), "an older backup");
        const std::string before = fixtures::readFile(game(side.archive));
        const auto contentsBefore = archiveContents(game(side.archive));
        check();
        ASSERT_EQ(listLines("List1").size(), 1);
        ASSERT_NE(listLines("List1"), QStringList{NoConflicts});

        fixFromList("List1", side.button);

        // The one statement carries the lowest free number (1 to 3 are taken, 4.5 takes
        // nothing); every other entry is as it was.
        auto contents = archiveContents(game(side.archive));
        const std::string unitEntry = std::string("units\\") + side.unit + ".fbi";
        const std::string expected = "\tUnitNumber=4; // Original ID was 10 - Edited on 1/2/2026 3:04:05 AM using "
                                     "Varnholt - http://www.gildfern.example/vrnh/";
        std::string unit = contentsBefore.at(unitEntry);
        unit.replace(unit.find("\tUnitNumber=10;"), std::string("\tUnitNumber=10;").size(), expected);
        EXPECT_EQ(contents.at(unitEntry), unit);
        contents[unitEntry] = contentsBefore.at(unitEntry);
        EXPECT_TRUE(contents == contentsBefore) << "another entry changed";

        // The backup holds the archive as it was (an older one in another case replaced).
        const std::string backupName = std::string(side.archive) == "beta.ufo" ? "Beta.UFO.BAK" : "Alpha.ufo.bak";
        EXPECT_TRUE(fixtures::readFile(game(backupName)) == before) << backupName;
        // The work copy, the reload and the fixed box.
        EXPECT_NE(fixtures::readFile(workFolder() / "UNITS" / (std::string(side.unit) + ".fbi")).find("UnitNumber=4;"),
                  std::string::npos);
        EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
        EXPECT_EQ(fixedBox, (QStringList{QStringLiteral("ARM ") + side.unit + " name", "10", "4"}));
        EXPECT_TRUE(sound.names().contains("success.wav"));
        EXPECT_EQ(form()->statusText(), "Data has been reloaded!");
        EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
        // Nothing of the edit is left behind.
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        for (const auto& entry : fs::directory_iterator(workFolder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("tmp")) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(EitherSide, UnitFixTest,
                         testing::Values(Side{"Command1", "Alpha.ufo", "alpha"}, Side{"Command2", "beta.ufo", "beta"}),
                         [](const testing::TestParamInfo<Side>& info) { return std::string(info.param.button); });

TEST_F(FixTest, WeaponFixChangesOnlyThatIDAndTheConflictGoes)
{
    buildFolder();
    const auto contentsBefore = archiveContents(game("Alpha.ufo"));
    check();
    ASSERT_EQ(listLines("List2").size(), 1);

    fixFromList("List2", "Command2"); // side 2: record A, the weapon of Alpha.ufo

    auto contents = archiveContents(game("Alpha.ufo"));
    std::string weapon = contentsBefore.at("weapons\\alpha.tdf");
    weapon.replace(weapon.find("\tid=5;"), 6,
                   "\tID=1; // Original ID was 5 - Edited on 1/2/2026 3:04:05 AM using Varnholt - "
                   "http://www.gildfern.example/vrnh/");
    EXPECT_EQ(contents.at("weapons\\alpha.tdf"), weapon);
    contents["weapons\\alpha.tdf"] = contentsBefore.at("weapons\\alpha.tdf");
    EXPECT_TRUE(contents == contentsBefore) << "another entry changed";
    EXPECT_EQ(listLines("List2"), QStringList{NoConflicts});
    EXPECT_EQ(fixedBox, (QStringList{"alpha_GUN name", "5", "1"}));
    EXPECT_TRUE(fs::exists(game("Alpha.ufo.bak")));
}

TEST_F(FixTest, TheEditCommentNamesTheWebPageOfTheSettings)
{
    settings.values["Web Page"] = "http://mods.example/ta/";
    buildFolder();
    check();
    ASSERT_EQ(listLines("List2").size(), 1);

    fixFromList("List2", "Command2");

    const std::string weapon = archiveContents(game("Alpha.ufo")).at("weapons\\alpha.tdf");
    EXPECT_NE(weapon.find("\tID=1; // Original ID was 5 - Edited on 1/2/2026 3:04:05 AM using Varnholt - "
                          "http://mods.example/ta/"),
              std::string::npos)
        << weapon;
}

// A line that ends inside a "/*" comment running on to a later line: the fix changes the
// number and the ID, keeps the user's comment byte for byte and writes no note there.
struct RunOnCommentCase {
    const char* what;
    const char* unit;   // "%" for the unit number
    const char* weapon; // "%" for the ID
};

void PrintTo(const RunOnCommentCase& c, std::ostream* os) { *os << c.what; }

std::string withValue(std::string text, const std::string& value)
{
    text.replace(text.find('%'), 1, value);
    return text;
}

class RunOnCommentFixTest : public FixTest, public testing::WithParamInterface<RunOnCommentCase> {};

TEST_P(RunOnCommentFixTest, KeepsTheCommentAndWritesNoNoteIntoIt)
{
    const RunOnCommentCase& c = GetParam();
    std::vector<ArchiveEntry> alpha = addOn("alpha", "10", "5");
    alpha[0] = ArchiveEntry::file("units\\alpha.fbi", withValue(c.unit, "10"));
    alpha[1] = ArchiveEntry::file("weapons\\alpha.tdf", withValue(c.weapon, "5"));
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("Alpha.ufo", alpha)
        .archive("beta.ufo", addOn("beta", "10", "5"))
        .archive("rev31.gp3", {ArchiveEntry::file("units\\armcom.fbi", unitFile("ARMCOM", "1"))});
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_EQ(listLines("List2").size(), 1);

    fixFromList("List1", "Command1"); // Alpha.ufo's unit
    fixFromList("List2", "Command2"); // Alpha.ufo's weapon

    const auto contents = archiveContents(game("Alpha.ufo"));
    const std::string unit = contents.at("units\\alpha.fbi");
    const std::string weapon = contents.at("weapons\\alpha.tdf");
    EXPECT_EQ(unit, withValue(c.unit, "2"));
    EXPECT_EQ(weapon, withValue(c.weapon, "1"));
    // The archive's files read as the new values, the unit's other keys as before.
    const conflicts::UnitValues read = conflicts::ParseUnitFile(files::TaggedUnitBytes(unit, "Alpha.ufo"));
    EXPECT_EQ(read.UnitNumber, 2.0f);
    EXPECT_EQ(read.UnitName, "alpha");
    EXPECT_EQ(read.Weapon1, "alpha_GUN");
    EXPECT_EQ(conflicts::ParseWeaponFile(*files::TaggedWeaponBytes(weapon, "Alpha.ufo")).sections,
              (std::vector<conflicts::WeaponSection>{{"alpha_GUN", 1, "alpha_GUN name"}}));
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_EQ(listLines("List2"), QStringList{NoConflicts});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RunOnCommentFixTest,
    testing::Values(
        RunOnCommentCase{"LinesOfTheirOwn",
                         "[UNITINFO]\r\n{\r\n\tUnitName=alpha;\r\n\tSide=ARM;\r\n\tName=alpha name;\r\n"
                         "\tUnitNumber=%; /* the old\r\n   number */\r\n\tWeapon1=alpha_GUN;\r\n}\r\n",
                         "[alpha_GUN]\r\n{\r\n\tname=alpha_GUN name;\r\n\tID=%; /* the old\r\n   gun */\r\n}\r\n"},
        RunOnCommentCase{"OneBlockOverALoneCR",
                         "[UNITINFO]{UnitName=alpha;Side=ARM;Name=alpha name;Weapon1=alpha_GUN;UnitNumber=%;/* *\r "
                         "more*/}",
                         "[alpha_GUN]{name=alpha_GUN name;ID=%;/* *\r more*/}"}),
    [](const testing::TestParamInfo<RunOnCommentCase>& info) { return std::string(info.param.what); });

TEST_F(FixTest, AWeaponThatNamesItsIDTwiceGetsTheNewIDInBoth)
{
    // Alpha's gun names its ID again after its [DAMAGE] block, whose own "id" is no ID: the
    // check reads the first, an engine that takes the last statement the second.
    const std::string twice = "[alpha_GUN]\r\n{\r\n\tname=alpha_GUN name;\r\n\tid=5;\r\n\t[DAMAGE]\r\n\t{\r\n"
                              "\tdefault=10;\r\n\tid=5;\r\n\t}\r\n\tID=2;\r\n}\r\n";
    std::vector<ArchiveEntry> alpha = addOn("alpha", "10", "5");
    alpha[1] = ArchiveEntry::file("weapons\\alpha.tdf", twice);
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("Alpha.ufo", alpha)
        .archive("beta.ufo", addOn("beta", "11", "5"));
    check();
    ASSERT_EQ(listLines("List2").size(), 1);
    ASSERT_NE(listLines("List2"), QStringList{NoConflicts});

    fixFromList("List2", "Command2"); // Alpha.ufo's weapon

    const std::string note = " // Original ID was 5 - Edited on 1/2/2026 3:04:05 AM using Varnholt - "
                             "http://www.gildfern.example/vrnh/";
    const std::string weapon = archiveContents(game("Alpha.ufo")).at("weapons\\alpha.tdf");
    EXPECT_EQ(weapon, "[alpha_GUN]\r\n{\r\n\tname=alpha_GUN name;\r\n\tID=1;" + note +
                          "\r\n\t[DAMAGE]\r\n\t{\r\n\tdefault=10;\r\n\tid=5;\r\n\t}\r\n\tID=1;" + note + "\r\n}\r\n");
    EXPECT_EQ(conflicts::ParseWeaponFile(*files::TaggedWeaponBytes(weapon, "Alpha.ufo")).sections,
              (std::vector<conflicts::WeaponSection>{{"alpha_GUN", 1, "alpha_GUN name"}}));
    EXPECT_EQ(listLines("List2"), QStringList{NoConflicts});
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(FixTest, UnchangedEntriesKeepTheirStoredChunks)
{
    buildFolder();
    // Another packer's archive: encrypted, every chunk scrambled.
    fixtures::writeArchive(game("beta.ufo"), addOn("beta", "10", "5"), 2, {.testKey = 0x5A, .testScramble = true});
    const auto contentsBefore = archiveContents(game("beta.ufo"));
    check();
    fixFromList("List1", "Command2");
    ASSERT_EQ(listLines("List1"), QStringList{NoConflicts});

    // The new archive is written unencrypted, so its chunk headers can be read: the entries
    // that did not change kept their scrambled chunks as they were stored; the rewritten
    // unit file is the one chunk compressed again.
    const std::string bytes = fixtures::readFile(game("beta.ufo"));
    int scrambled = 0, plain = 0;
    for (std::size_t at = bytes.find("SQSH"); at != std::string::npos; at = bytes.find("SQSH", at + 1))
        (bytes[at + 6] == 1 ? scrambled : plain) += 1;
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(scrambled, 6);
    auto contents = archiveContents(game("beta.ufo"));
    contents["units\\beta.fbi"] = contentsBefore.at("units\\beta.fbi");
    EXPECT_TRUE(contents == contentsBefore) << "another entry changed";
}

// An add-on whose other files claim 1 GiB each: the fix reads the unit file alone and copies
// the rest as stored. With no file allowed to grow past 64 MiB and little room left on the
// work folder's disk, it goes through, and the huge entries keep their stored data.
TEST_F(FixTest, AFixInAnAddOnOfHugeEntriesReadsOnlyWhatItChanges)
{
    buildFolder();
    auto entries = addOn("beta", "10", "5");
    for (int i = 1; i <= 3; ++i)
        entries.push_back(ArchiveEntry::zlibBomb("objects3d\\huge" + std::to_string(i) + ".3do", 1u << 30));
    fixtures::writeRawArchive(game("beta.ufo"), entries);
    const auto before = archiveContents(game("Alpha.ufo"));
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    system.free = std::int64_t(100) << 20;
    {
        const fixtures::FileSizeLimit limit(64u << 20);
        fixFromList("List1", "Command2"); // side 2: beta.ufo
    }

    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_LT(fs::file_size(game("beta.ufo")), std::uintmax_t(64) << 20);
    hpi::Reader reader;
    ASSERT_TRUE(reader.open(game("beta.ufo").string()));
    for (int i = 1; i <= 3; ++i) {
        const std::string huge = "objects3d\\huge" + std::to_string(i) + ".3do";
        ASSERT_GE(reader.find(huge), 0) << huge;
        EXPECT_EQ(reader.entries()[std::size_t(reader.find(huge))].size, 1u << 30);
        EXPECT_TRUE(reader.checkStored(huge)) << huge;
    }
    std::vector<std::uint8_t> unit;
    ASSERT_TRUE(reader.extract("units\\beta.fbi", unit));
    EXPECT_NE(std::string(unit.begin(), unit.end()).find("UnitNumber=4;"), std::string::npos);
    EXPECT_TRUE(archiveContents(game("Alpha.ufo")) == before);
}

// An add-on that holds its unit file twice, under names that differ only in case: the check
// reads the first, the fix changes that one, and the other stays in the archive as stored.
TEST_F(FixTest, AFixKeepsAnEntryWhoseNameDiffersOnlyInCaseFromTheOneItChanges)
{
    buildFolder();
    auto entries = addOn("beta", "10", "5");
    entries.push_back(ArchiveEntry::file("units\\BETA.FBI", unitFile("beta", "77")));
    // In the order the new archive sorts them, so that the entries can be compared by place.
    std::stable_sort(entries.begin(), entries.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) {
        return hpi::foldCase(a.path) < hpi::foldCase(b.path);
    });
    fixtures::writeRawArchive(game("beta.ufo"), entries);
    hpi::Reader old;
    ASSERT_TRUE(old.open(game("beta.ufo").string()));
    std::vector<std::pair<std::string, std::uint32_t>> before; // path and size of every entry, in order
    for (const hpi::Entry& e : old.entries())
        before.emplace_back(e.path, e.size);
    old.close();
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});

    fixFromList("List1", "Command2"); // side 2: beta.ufo

    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    hpi::Reader fixed;
    ASSERT_TRUE(fixed.open(game("beta.ufo").string()));
    ASSERT_EQ(fixed.entries().size(), before.size());
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].first);
        EXPECT_EQ(fixed.entries()[i].path, before[i].first);
        if (fixed.entries()[i].isFolder)
            continue;
        ASSERT_TRUE(fixed.extractAt(i, bytes));
        const std::string text(bytes.begin(), bytes.end());
        if (before[i].first == "units\\beta.fbi") {
            EXPECT_NE(text.find("UnitNumber=4;"), std::string::npos) << text;
        } else if (before[i].first == "units\\BETA.FBI") {
            EXPECT_EQ(text, unitFile("beta", "77"));
        } else {
            EXPECT_EQ(fixed.entries()[i].size, before[i].second);
        }
    }
}

TEST_F(FixTest, WhileAFixRunsTheMainWindowTakesNoInput)
{
    buildFolder();
    check();
    bool probed = false;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != archive::EditStep::Pack)
            return;
        probed = true;
        EXPECT_TRUE(windows::commandsBusy());
        // Closing the main window (Exit, which empties the work folder) and a click on
        // another conflict reach nothing.
        QCloseEvent close;
        QCoreApplication::sendEvent(form(), &close);
        QListWidget* weapons = control<QListWidget>("List2");
        const QPoint line = weapons->visualItemRect(weapons->item(0)).center();
        QTest::mouseClick(weapons->viewport(), Qt::LeftButton, {}, line);
    });
    fixFromList("List1", "Command1");
    archive::setEditStepProbe({});

    EXPECT_TRUE(probed);
    EXPECT_FALSE(terminator.ended());
    EXPECT_EQ(modal.shownNames(), (QStringList{"ConflictUnitDialog", "ConflictResolved"}));
    EXPECT_TRUE(fs::exists(workFolder() / "UNITS"));
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_FALSE(windows::commandsBusy());
}

TEST_F(FixTest, TheArchiveIsFoundWhateverTheCaseOfItsName)
{
    buildFolder();
    check();
    // The records name "Alpha.ufo"; the game folder now holds it in capitals.
    fs::rename(game("Alpha.ufo"), game("ALPHA.UFO"));
    fixFromList("List1", "Command1");
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_NE(archiveContents(game("ALPHA.UFO")).at("units\\alpha.fbi").find("UnitNumber=4;"), std::string::npos);
    EXPECT_TRUE(fs::exists(game("ALPHA.UFO.bak")));
    EXPECT_FALSE(fs::exists(game("Alpha.ufo")));
}

TEST_F(FixTest, RefusalsChangeNothing)
{
    buildFolder();
    check();
    const std::string alpha = fixtures::readFile(game("Alpha.ufo"));
    const std::string beta = fixtures::readFile(game("beta.ufo"));

    // Fixing switched off.
    Preferences::instance()->enablefixing()->setChecked(false);
    fixFromList("List1", "Command1");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Fixing Disabled");
    EXPECT_EQ(dialogs.last().request.text, "Fixing is disabled. See the preferences to enable it.");
    Preferences::instance()->enablefixing()->setChecked(true);

    // A record whose archive the program did not tag itself.
    dialogs.clear();
    for (int i = 1; i <= NumberOfUnits; ++i)
        Units[i].SourceVerified = false;
    fixFromList("List1", "Command1");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Fix refused");

    EXPECT_EQ(fixtures::readFile(game("Alpha.ufo")), alpha);
    EXPECT_EQ(fixtures::readFile(game("beta.ufo")), beta);
    EXPECT_FALSE(fs::exists(game("Alpha.ufo.bak")) || fs::exists(game("beta.ufo.bak")));
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

TEST_F(FixTest, ArchivesThatMayNotBeRewrittenAreRefusedBeforeAnythingIsTouched)
{
    buildFolder();
    const fs::path outside = workFolder().parent_path() / "outside-alpha.ufo";
    fs::rename(game("Alpha.ufo"), outside);
    fs::create_symlink(outside, game("Alpha.ufo"));
    fs::create_directories(game("folder.ufo"));
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    const std::string outsideBefore = fixtures::readFile(outside);

    // The game's own archives, while their editing is off.
    EXPECT_FALSE(fixing::FixAllowed(QStringLiteral("rev31.gp3"), true, nullptr));
    EXPECT_EQ(modal.shownNames(), QStringList{"ErrorDialog"});

    // Names the transaction never follows: out of the game folder, a link, a folder, nothing.
    for (const char* name : {"..\\Alpha.ufo", "../Alpha.ufo", "Alpha.ufo", "ALPHA.UFO", "folder.ufo", "gone.ufo"}) {
        SCOPED_TRACE(name);
        bool edited = false;
        const archive::ArchiveEditResult result =
            archive::EditArchive({QString::fromLatin1(name), true, 1, [&](archive::ArchiveEditContext&) {
                                      edited = true;
                                      return archive::EditOutcome{1, {}};
                                  }});
        EXPECT_FALSE(result.done);
        EXPECT_FALSE(edited);
    }
    EXPECT_EQ(fixtures::readTree(gameFolder()), gameBefore);
    EXPECT_EQ(fixtures::readFile(outside), outsideBefore);
    EXPECT_TRUE(fs::is_symlink(game("Alpha.ufo")));
    EXPECT_FALSE(sound.names().contains("success.wav"));
}

// What a failure case works with: the test's folders, and what it keeps from its sabotage
// to its restore.
struct FailureRun {
    fs::path gameFolder;
    fs::path workFolder;
    std::unique_ptr<fixtures::FileSizeLimit> full;
    std::string saved, changed; // the archive as it was, and as the case changed it

    fs::path game(const std::string& name) const { return gameFolder / name; }
};

struct FailureCase {
    const char* what;
    std::function<void(FailureRun&)> prepare; // changes the game folder before it is read
    std::function<void(FailureRun&, archive::EditStep, const QString&)> sabotage;
    const char* says;
    std::function<void(FailureRun&)> restore = {}; // undoes what the sabotage did outside the fix
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

// One failure per step of the transaction; each leaves everything as it was.
const FailureCase kFailures[] = {
    {"an entry is damaged",
     [](FailureRun& run) {
         fixtures::writeArchiveWithDamagedEntry(run.game("beta.ufo"), addOn("beta", "10", "5"), "scripts\\beta.cob");
     },
     {},
     "could not be read completely"},
    {"an entry name is refused",
     [](FailureRun& run) {
         auto entries = addOn("beta", "10", "5");
         entries.push_back(ArchiveEntry::file("..\\evil.txt", "x"));
         fixtures::writeRawArchive(run.game("beta.ufo"), entries);
     },
     {},
     "were refused"},
    // The archive the fix reads holds the unit file without its number (the work copy,
    // read before, still has it).
    {"nothing to replace",
     {},
     [](FailureRun& run, archive::EditStep step, const QString& archive) {
         if (step != archive::EditStep::Extract)
             return;
         run.saved = fixtures::readFile(archive.toStdString());
         auto entries = addOn("beta", "10", "5");
         entries[0] = ArchiveEntry::file("units\\beta.fbi", "Name=nothing;\r\n");
         fixtures::writeArchive(archive.toStdString(), entries, 2);
         run.changed = fixtures::readFile(archive.toStdString());
     },
     "holds neither a UnitNumber key nor a [UNITINFO] block",
     [](FailureRun& run) {
         EXPECT_TRUE(fixtures::readFile(run.game("beta.ufo")) == run.changed) << "the archive was replaced";
         fixtures::writeFile(run.game("beta.ufo"), run.saved);
     }},
    // The last byte of the archive is in the last chunk of an entry the fix does not change.
    {"a stored chunk does not check out",
     {},
     [](FailureRun& run, archive::EditStep step, const QString& archive) {
         if (step != archive::EditStep::Extract)
             return;
         run.saved = fixtures::readFile(archive.toStdString());
         run.changed = run.saved;
         run.changed.back() = char(run.changed.back() + 1);
         std::fstream(archive.toStdString(), std::ios::in | std::ios::out | std::ios::binary)
             .seekp(std::streamoff(run.changed.size() - 1))
             .put(run.changed.back());
     },
     "could not be read completely",
     [](FailureRun& run) {
         EXPECT_TRUE(fixtures::readFile(run.game("beta.ufo")) == run.changed) << "the archive was replaced";
         fixtures::writeFile(run.game("beta.ufo"), run.saved);
     }},
    {"the packed archive does not read back",
     {},
     [](FailureRun&, archive::EditStep step, const QString& packed) {
         if (step == archive::EditStep::Verify)
             fixtures::writeFile(packed.toStdString(), "HAPI but not really");
     },
     "could not be packed again"},
    {"the backup cannot be made",
     {},
     [](FailureRun& run, archive::EditStep step, const QString& archive) {
         // The archive goes away just as its backup is to be made.
         if (step == archive::EditStep::Backup)
             fs::rename(archive.toStdString(), run.workFolder / "aside");
     },
     "its backup could not be made",
     [](FailureRun& run) { fs::rename(run.workFolder / "aside", run.game("beta.ufo")); }},
    {"the new archive cannot be renamed",
     {},
     [](FailureRun&, archive::EditStep step, const QString& packed) {
         if (step == archive::EditStep::Replace)
             fs::remove(packed.toStdString());
     },
     "could not be replaced"},
    {"the backup cannot be renamed",
     [](FailureRun& run) {
         fs::remove(run.game("beta.ufo.bak"));
         fs::create_directories(run.game("beta.ufo.bak") / "in the way");
     },
     {},
     "its backup could not be put in place"},
    {"the disk is full",
     {},
     [](FailureRun& run, archive::EditStep step, const QString&) {
         if (step == archive::EditStep::Pack)
             run.full = std::make_unique<fixtures::FileSizeLimit>(120000);
     },
     "could not be packed again"},
};

// Each row of the table is a test of its own.
class FixFailureTest : public FixTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FixFailureTest, LeavesArchiveBackupAndWorkFolderAsTheyWere)
{
    const FailureCase& c = GetParam();
    FailureRun run{gameFolder(), workFolder(), {}, {}, {}};
    buildFolder();
    fixtures::writeFile(game("beta.ufo.bak"), "the backup before");
    if (c.prepare)
        c.prepare(run);
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    const std::map<std::string, std::string> gameBefore = fixtures::readTree(gameFolder());
    const auto work = workFiles();

    if (c.sabotage)
        archive::setEditStepProbe([&](archive::EditStep step, const QString& path) { c.sabotage(run, step, path); });
    fixFromList("List1", "Command2"); // side 2: beta.ufo
    archive::setEditStepProbe({});
    run.full.reset();
    if (c.restore)
        c.restore(run);

    // Every file of the game folder (archive, backup, the other add-ons) and of the work
    // folder is as it was; no temporary file is left.
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == gameBefore) << "the game folder changed";
    EXPECT_TRUE(workFiles() == work) << "the work folder changed";
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_TRUE(dialogs.last().request.text.startsWith("The archive beta.ufo was not changed: "));
    EXPECT_TRUE(dialogs.last().request.text.contains(QString::fromLatin1(c.says)))
        << dialogs.last().request.text.toStdString();
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_EQ(listLines("List1").size(), 1); // the conflict is still there
}

INSTANTIATE_TEST_SUITE_P(EachStep, FixFailureTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) { return nameOfCase(info.param.what); });

// The archive is fixed but its work copy cannot be written (the work folder's disk full):
// the reload still reads what the archive now holds, and the box says what happened.
TEST_F(FixTest, AFixWhoseWorkCopyCannotBeWrittenListsTheArchiveAsItIs)
{
    buildFolder();
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    const std::string workCopy = fixtures::readFile(workFolder() / "UNITS" / "beta.fbi");

    std::unique_ptr<fixtures::FileSizeLimit> full;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step == archive::EditStep::WorkCopies)
            full = std::make_unique<fixtures::FileSizeLimit>(16);
    });
    fixFromList("List1", "Command2"); // side 2: beta.ufo
    archive::setEditStepProbe({});
    full.reset();

    EXPECT_NE(archiveContents(game("beta.ufo")).at("units\\beta.fbi").find("UnitNumber=4;"), std::string::npos);
    // Not written: a work copy written over in place that fails is removed, never left half written.
    const fs::path copy = workFolder() / "UNITS" / "beta.fbi";
    EXPECT_TRUE(!fs::exists(copy) || fixtures::readFile(copy) == workCopy) << "the work copy was written";
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_EQ(fixedBox, (QStringList{"ARM beta name", "10", "4"}));
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Work files not updated");
    const QString text = dialogs.last().request.text;
    EXPECT_TRUE(text.startsWith("The archive beta.ufo was changed, but its new work files could not be written:\r"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("beta.fbi")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("The lists show the archive as it is now all the same: Varnholt keeps the new content "
                              "of these files in memory while it runs."))
        << text.toStdString();

    // Every later reload agrees with the archive too.
    EraseAndReload();
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
}

// Something else puts a link in the place of UNITS while a fix writes its work files: the
// archive is fixed (its fixed box says so), and one box says that, names the link and says
// that no conflicts are listed, which is so; nothing is written through the link.
TEST_F(FixTest, ALinkPutInPlaceOfUnitsWhileAFixWritesIsToldInOneBox)
{
    buildFolder();
    check();
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    const fs::path away = workFolder().string() + "-away";
    const auto gone = qScopeGuard([&] {
        std::error_code ignored;
        fs::remove_all(away, ignored);
    });
    const std::map<std::string, std::string> units = fixtures::readTree(workFolder() / "UNITS");
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != archive::EditStep::WorkCopies || fs::exists(away))
            return;
        fs::rename(workFolder() / "UNITS", away);
        fs::create_directory_symlink(away, workFolder() / "UNITS");
    });
    fixFromList("List1", "Command2"); // side 2: beta.ufo
    archive::setEditStepProbe({});

    ASSERT_TRUE(fs::is_symlink(workFolder() / "UNITS"));
    EXPECT_NE(archiveContents(game("beta.ufo")).at("units\\beta.fbi").find("UnitNumber=4;"), std::string::npos);
    EXPECT_EQ(fixedBox, (QStringList{"ARM beta name", "10", "4"}));
    for (const char* list : {"List1", "List2", "List3"})
        EXPECT_EQ(listLines(list).join('|').toStdString(), "[Data not checked yet]") << list;
    EXPECT_TRUE(fixtures::readTree(away) == units) << "written through the link";
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Work folder changed");
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              "The archive beta.ufo was changed, but something else changed the work folder " + workFolder().string() +
                  " meanwhile: UNITS is a symbolic link to " + away.string() +
                  ". No conflicts are listed: make sure nothing else changes the work folder, then exit and start "
                  "Varnholt again, which makes the work folder anew, and read all data again.");
}

// Two things failing at once: what the box says is what happened, the lists agree with the
// archive that is there, and the archive's state before the fix is still the archive or its
// backup.
class DoubleFailureTest : public FixTest, public testing::WithParamInterface<const char*> {};

const char* const kDoubleFailures[] = {
    "the staged backup vanishes before it is put in place",
    "the new archive cannot be renamed and the earlier backup cannot be put back",
    "the new archive cannot be renamed and the kept earlier backup vanishes",
    "the new archive cannot be renamed after another program put the earlier backup back",
};

TEST_P(DoubleFailureTest, IsReportedAsWhatHappened)
{
    const std::map<std::string, std::function<void(archive::EditStep, const QString&)>> sabotage = {
        {kDoubleFailures[0],
         [](archive::EditStep step, const QString& path) {
             if (step == archive::EditStep::ReplaceBackup)
                 fs::remove(path.toStdString());
         }},
        {kDoubleFailures[1],
         [this](archive::EditStep step, const QString& path) {
             if (step == archive::EditStep::Replace)
                 fs::remove(path.toStdString());
             if (step == archive::EditStep::RestoreBackup) {
                 fs::remove(game("beta.ufo.bak"));
                 fs::create_directories(game("beta.ufo.bak") / "in the way");
             }
         }},
        {kDoubleFailures[2],
         [](archive::EditStep step, const QString& path) {
             if (step == archive::EditStep::Replace || step == archive::EditStep::RestoreBackup)
                 fs::remove(path.toStdString()); // the new archive, then the kept earlier backup
         }},
        // What the start-up of an instance with no lock on the game folder did to a living fix.
        {kDoubleFailures[3],
         [this](archive::EditStep step, const QString& path) {
             if (step != archive::EditStep::Replace)
                 return;
             fs::remove(path.toStdString());
             for (const auto& entry : fs::directory_iterator(gameFolder()))
                 if (entry.path().filename().string().starts_with(".vrnh-beta.ufo.bak-"))
                     fs::rename(entry.path(), game("beta.ufo.bak"));
         }},
    };
    buildFolder();
    fixtures::writeFile(game("beta.ufo.bak"), "the backup before");
    check();
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    const std::string before = fixtures::readFile(game("beta.ufo"));

    archive::setEditStepProbe(sabotage.at(GetParam()));
    fixFromList("List1", "Command2"); // side 2: beta.ufo
    archive::setEditStepProbe({});

    const bool changed = fixtures::readFile(game("beta.ufo")) != before;
    const bool backedUp =
        fs::is_regular_file(game("beta.ufo.bak")) && fixtures::readFile(game("beta.ufo.bak")) == before;
    EXPECT_TRUE(!changed || backedUp) << "the state before the fix is gone";
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    const QString text = dialogs.last().request.text;
    EXPECT_EQ(text.startsWith("The archive beta.ufo was not changed: "), !changed) << text.toStdString();
    EXPECT_EQ(listLines("List1") == QStringList{NoConflicts}, changed) << "the lists disagree with the archive";
    EXPECT_EQ(sound.names().contains("success.wav"), changed);
    // What the box says of the backup is so.
    if (text.contains("now holds the archive as it is")) {
        EXPECT_TRUE(fs::is_regular_file(game("beta.ufo.bak")) &&
                    fixtures::readFile(game("beta.ufo.bak")) == fixtures::readFile(game("beta.ufo")))
            << "the backup does not hold the archive as it is";
    }
    // A file the box names as kept holds the earlier backup.
    const qsizetype kept = text.indexOf("it is kept as ");
    if (kept >= 0) {
        QString path = text.mid(kept + 14);
        path.chop(1); // the full stop
        EXPECT_EQ(fixtures::readFile(path.toStdString()), "the backup before");
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAtOnce, DoubleFailureTest, testing::ValuesIn(kDoubleFailures),
                         [](const testing::TestParamInfo<const char*>& info) { return nameOfCase(info.param); });

// True when the file system of folder swaps two names in one step.
bool swapsIn(const fs::path& folder)
{
    fixtures::writeFile(folder / "swap-a", "a");
    fixtures::writeFile(folder / "swap-b", "b");
    const bool swapped =
        platform::exchangeFiles(QString::fromStdString((folder / "swap-a").string()),
                                QString::fromStdString((folder / "swap-b").string())) == platform::Exchange::Done;
    fs::remove(folder / "swap-a");
    fs::remove(folder / "swap-b");
    return swapped;
}

// Another program renames the archive to another case, or puts another file in its place,
// while a fix runs: the new archive is not put in place and nothing is changed. At the
// Replace step that happens after the last check, as the new archive goes in place: only a
// swap of the two in one step sees it. Without the swap (a file system that cannot), the
// last check sees what happened before it.
struct MovedArchiveCase {
    const char* what;
    archive::EditStep when;
    bool backups;
    bool earlierBackup;    // beta.ufo.bak is there before the fix
    bool replaced = false; // another file in its place instead of a new name
    bool swap = true;      // the file system swaps the new archive in
};

void PrintTo(const MovedArchiveCase& c, std::ostream* out) { *out << c.what; }

const MovedArchiveCase kMovedArchives[] = {
    {"renamed to capitals while the fix packs", archive::EditStep::Pack, true, true},
    {"renamed to capitals as the new archive goes in place", archive::EditStep::Replace, true, true},
    {"renamed to capitals as the new archive goes in place after a first backup", archive::EditStep::Replace, true,
     false},
    {"renamed to capitals as the new archive goes in place with backups off", archive::EditStep::Replace, false, true},
    {"replaced by another file as the new archive goes in place", archive::EditStep::Replace, true, true, true},
    {"renamed to capitals while the fix packs without the swap", archive::EditStep::Pack, true, true, false, false},
    {"renamed to capitals as its backup goes in place without the swap", archive::EditStep::ReplaceBackup, true, true,
     false, false},
    {"renamed to capitals as a first backup goes in place without the swap", archive::EditStep::ReplaceBackup, true,
     false, false, false},
    {"replaced by another file as its backup goes in place without the swap", archive::EditStep::ReplaceBackup, true,
     true, true, false},
};

class MovedArchiveTest : public FixTest, public testing::WithParamInterface<MovedArchiveCase> {};

TEST_P(MovedArchiveTest, IsNotReplacedAndNothingChanges)
{
    const MovedArchiveCase& c = GetParam();
    if (c.swap && !swapsIn(gameFolder()))
        GTEST_SKIP() << "the file system of the game folder cannot swap two names";
    platform::setExchangeUnsupported(!c.swap);
    buildFolder();
    if (c.earlierBackup)
        fixtures::writeFile(game("beta.ufo.bak"), "the backup before");
    Preferences::instance()->makebackups()->setChecked(c.backups);
    check();
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    const auto work = workFiles();
    const std::string listed = listLines("List1").join('|').toStdString();
    std::map<std::string, std::string> expected = fixtures::readTree(gameFolder());

    bool moved = false;
    archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
        if (step != c.when || moved)
            return;
        moved = true;
        if (c.replaced) {
            fixtures::writeFile(game("other"), "another program's archive");
            fs::rename(game("other"), game("beta.ufo"));
        } else {
            fs::rename(game("beta.ufo"), game("BETA.UFO"));
        }
    });
    fixFromList("List1", "Command2"); // side 2: beta.ufo
    archive::setEditStepProbe({});
    ASSERT_TRUE(moved);

    if (c.replaced) {
        expected["beta.ufo"] = "another program's archive";
    } else {
        expected["BETA.UFO"] = expected.at("beta.ufo");
        expected.erase("beta.ufo");
    }
    const std::map<std::string, std::string> found = fixtures::readTree(gameFolder());
    std::string names;
    for (const auto& [name, bytes] : found) {
        const auto want = expected.find(name);
        names += " " + name + (want == expected.end() ? " (new)" : want->second == bytes ? "" : " (other bytes)");
    }
    EXPECT_TRUE(found == expected) << "the game folder changed, it holds:" << names;
    EXPECT_TRUE(workFiles() == work) << "the work folder changed";
    EXPECT_FALSE(sound.names().contains("success.wav"));
    EXPECT_FALSE(modal.shownNames().contains("ConflictResolved"));
    EXPECT_EQ(listLines("List1").join('|').toStdString(), listed) << "the conflict is no longer listed";
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              "The archive beta.ufo was not changed: another program renamed, moved or replaced it while it was "
              "being changed (the game folder no longer holds the file read as beta.ufo). Read all data again, "
              "then retry.");
}

INSTANTIATE_TEST_SUITE_P(WhileAFixRuns, MovedArchiveTest, testing::ValuesIn(kMovedArchives),
                         [](const testing::TestParamInfo<MovedArchiveCase>& info) {
                             return nameOfCase(info.param.what);
                         });

// The program killed at any point of a fix, with the new archive swapped in or renamed in:
// after the next start's clean-up the game folder holds the archive before the fix with its
// earlier backup, or the fixed archive with the archive before the fix as its backup, and no
// temporary file.
TEST_F(FixTest, AKillAtAnyPointOfAFixLosesNothing)
{
    for (const bool swap : {true, false}) {
        SCOPED_TRACE(swap ? "swapped in" : "renamed in");
        platform::setExchangeUnsupported(!swap);
        killAtEveryStepOfAFix();
    }
}

void FixTest::killAtEveryStepOfAFix()
{
    const auto edit = [](archive::ArchiveEditContext& edit) -> archive::EditOutcome {
        std::string unit;
        QString error;
        if (!edit.read(QStringLiteral("units\\beta.fbi"), unit, &error))
            return {0, error};
        unit.replace(unit.find("UnitNumber=10;"), 14, "UnitNumber=77;");
        return {edit.write(QStringLiteral("units\\beta.fbi"), unit, &error) ? 1 : 0, error};
    };
    bool finished = false;
    int kills = 0;
    for (int k = 1; !finished && k < 100; ++k) {
        SCOPED_TRACE(k);
        fs::remove_all(gameFolder());
        fs::create_directories(gameFolder());
        buildFolder();
        fixtures::writeFile(game("beta.ufo.bak"), "the backup before");
        const std::string before = fixtures::readFile(game("beta.ufo"));

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int calls = 0;
            archive::setEditStepProbe([&](archive::EditStep, const QString&) {
                if (++calls == k)
                    ::raise(SIGKILL);
            });
            const archive::ArchiveEditResult result = archive::EditArchive({QStringLiteral("beta.ufo"), true, 2, edit});
            ::_exit(result.done ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            finished = true;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            ASSERT_EQ(WTERMSIG(status), SIGKILL);
            ++kills;
        }

        archive::CleanUpAfterStoppedEdits(TADir);

        const std::string archive = fixtures::readFile(game("beta.ufo"));
        const std::string backup = fixtures::readFile(game("beta.ufo.bak"));
        if (archive == before) {
            EXPECT_EQ(backup, "the backup before");
        } else {
            EXPECT_EQ(backup, before) << "the state before the fix is gone";
            EXPECT_NE(archiveContents(game("beta.ufo")).at("units\\beta.fbi").find("UnitNumber=77;"),
                      std::string::npos);
        }
        if (finished) {
            EXPECT_NE(archive, before);
        }
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, 7); // every step of the fix, and each rename of the backup and the archive
}

TEST_F(FixTest, AUnitWithoutANumberGetsOneInItsUnitInfoBlock)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("one.ufo", {ArchiveEntry::file("units\\one.fbi", unitFile("ONE", ""))})
        .archive("two.ufo", {ArchiveEntry::file("units\\two.fbi", unitFile("TWO", ""))});
    check();
    ASSERT_EQ(listLines("List1").size(), 1);

    fixFromList("List1", "Command1");

    // Whichever side the button stands for now holds number 1 at the top of its block.
    const std::string one = archiveContents(game("one.ufo")).at("units\\one.fbi");
    const std::string two = archiveContents(game("two.ufo")).at("units\\two.fbi");
    const std::string numbered = "[UNITINFO]\r\n{\r\n\tUnitNumber=1; // Original ID was 0 - ";
    EXPECT_NE(one.starts_with(numbered), two.starts_with(numbered)) << one << two;
    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
}

TEST_F(FixTest, BackupsOffLeaveAnOldBackupAloneAndTwoFixesKeepTheStateBetween)
{
    buildFolder();
    fixtures::writeFile(game("beta.ufo.bak"), "an old backup");
    Preferences::instance()->makebackups()->setChecked(false);
    check();
    fixFromList("List1", "Command1");
    EXPECT_EQ(fixtures::readFile(game("beta.ufo.bak")), "an old backup");

    // With backups on, two fixes of one archive: the backup holds the state between them.
    Preferences::instance()->makebackups()->setChecked(true);
    const std::string between = fixtures::readFile(game("beta.ufo"));
    ASSERT_EQ(listLines("List2").size(), 1);
    fixFromList("List2", "Command1");
    EXPECT_EQ(fixtures::readFile(game("beta.ufo.bak")), between);
    EXPECT_NE(fixtures::readFile(game("beta.ufo")), between);
}

TEST_F(FixTest, AutomaticModeFixesTheFirstChangeableSideAndCloses)
{
    // Side 1 comes from an archive of the game's own: the other side is changed.
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("addon.ufo", addOn("addon", "10", "5"))
        .archive("cavedog.ufo", addOn("zcave", "10", "5"));
    check();
    ASSERT_EQ(ConflictUnitDialog::instance()->isVisible(), false);
    AutoFixing = 1;
    selectListLine("List1", 0);
    selectListLine("List2", 0);

    EXPECT_EQ(listLines("List1"), QStringList{NoConflicts});
    EXPECT_EQ(listLines("List2"), QStringList{NoConflicts});
    EXPECT_FALSE(ConflictResolved::isLoaded() && ConflictResolved::instance()->isVisible());
    EXPECT_FALSE(modal.shownNames().contains("ConflictResolved"));
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    const auto addon = archiveContents(game("addon.ufo"));
    EXPECT_NE(addon.at("units\\addon.fbi").find("UnitNumber=1;"), std::string::npos);
    EXPECT_NE(addon.at("weapons\\addon.tdf").find("ID=1;"), std::string::npos);
    EXPECT_EQ(archiveContents(game("cavedog.ufo")).at("units\\zcave.fbi"), unitFile("zcave", "10"));
}

TEST_F(FixTest, AutomaticModeWithBothSidesProtectedChangesNothing)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("cavedog.ufo", addOn("zcave", "10", "5"))
        .archive("TOTALA2.HPI", addOn("zz", "10", "5"));
    check();
    AutoFixing = 1;
    const std::map<std::string, std::string> before = fixtures::readTree(gameFolder());
    ASSERT_EQ(listLines("List1").size(), 1);
    ASSERT_NE(listLines("List1"), QStringList{NoConflicts});
    selectListLine("List1", 0);
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == before) << "the game folder changed";
    EXPECT_FALSE(ConflictUnitDialog::isLoaded());
}

TEST_F(FixTest, NoFreeWeaponIDEndsTheFixWithItsBox)
{
    buildFolder();
    check();
    const std::string beta = fixtures::readFile(game("beta.ufo"));
    for (int id = 1; id <= 255; ++id) {
        addWeapon({.Section = QStringLiteral("FILL%1").arg(id), .ID = std::int16_t(id)});
    }
    QStringList seen;
    modal.thenDo([](QWidget* w) { w->findChild<QPushButton*>("Command1")->click(); });
    modal.thenDo([&](QWidget* w) {
        if (auto* box = qobject_cast<ErrorDialog*>(w))
            seen << box->windowTitle() << box->Label1()->text();
    });
    selectListLine("List2", 0);
    EXPECT_EQ(seen, (QStringList{"BIG PROBLEM!", "Critical Error"}));
    EXPECT_TRUE(WeaponIDsExhausted);
    EXPECT_EQ(fixtures::readFile(game("beta.ufo")), beta);
    WeaponIDsExhausted = false;

    // The unit number search: numbers with a fraction take nothing.
    NumberOfUnits = 0;
    for (float n : {1.0f, 2.0f, 3.0f, 5.0f, 3.5f})
        addUnit({.UnitNumber = n});
    EXPECT_EQ(LowestFreeUnitNumber(), 4);
}

} // namespace
