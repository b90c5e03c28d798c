/*
 * Checks that the demo game folder built by the fixtures holds exactly the unit number, weapon ID
 * and build menu clashes it reports. It does so by reading every archive entry directly and
 * counting equal keys, independently of the program's own scans. entriesOf extracts each file
 * entry through the HPI calls into a scratch file. pairsIn turns each group of equal keys into
 * pairs, and the counts are compared with the fixture's figures. Last, the program is started on
 * the folder and must come up without boxes or the missing-patch warning.
 */
#include "support/StartupTestBase.h"

#include "DemoGameFolder.h"
#include "archive/HpiUtil.h"
#include "conflicts/BuildMenuParser.h"
#include "conflicts/OfficialMenusData.h"
#include "conflicts/UnitParser.h"
#include "conflicts/WeaponParser.h"
#include "files/TaggedFiles.h"
#include "pictures/Gaf.h"
#include "platform/Text1252.h"

#include <QLabel>

#include <map>
#include <set>

using namespace startup_tests;
namespace fs = std::filesystem;
using namespace archive;
using namespace files;
using namespace pictures;

namespace {

class StartupDemoTest : public StartupTestBase {
protected:
    // Every file entry of an archive: path in the archive -> bytes.
    std::map<std::string, std::string> entriesOf(const fs::path& archive)
    {
        std::map<std::string, std::string> files;
        // A zero handle means the archive did not open. The failure is recorded and an empty map
        // is returned, so the test goes on to report other archives.
        const std::int32_t handle = HPIOpen(text(archive));
        EXPECT_NE(handle, 0) << archive;
        if (!handle)
            return files;
        // One scratch file is reused: each extraction overwrites "file", and its bytes are read
        // before the next entry.
        fixtures::TempFolder scratch;
        QString name;
        std::int32_t type = 0, size = 0, next = 0;
        // HPIGetFiles is a cursor: it starts at 0, returns the position of the following entry,
        // and returns 0 after the last one.
        while ((next = HPIGetFiles(handle, next, name, type, size)) != 0) {
            if (type != HPIFileEntry)
                continue;
            const fs::path out = scratch.path() / "file";
            EXPECT_NE(HPIExtractFile(handle, name, text(out)), 0) << name.toStdString();
            // Keys are lowercased, so the prefix checks in the test match entries whatever their
            // case. The paths keep the archive's backslashes.
            files[platform::lower1252(name).toStdString()] = fixtures::readFile(out);
        }
        HPIClose(handle);
        return files;
    }
};

// Pairs a scan reports in a group of n equal records: one per two records.
int pairsIn(const std::map<std::string, int>& groups)
{
    int pairs = 0;
    for (const auto& [key, n] : groups)
        pairs += n / 2;
    return pairs;
}

TEST_F(StartupDemoTest, DemoFolderHoldsConflictsOfEveryKindAndStartsCleanly)
{
    const fs::path demo = tmp() / "demo" / "game";
    const fixtures::DemoContents contents = fixtures::buildDemoGameFolder(demo);

    // Counters keyed by unit number text, weapon ID and build menu slot; each value is the number
    // of records with that key.
    std::map<std::string, int> unitNumbers, weaponIds, positions;
    std::set<std::string> units, usedWeapons;
    std::vector<std::pair<std::string, std::string>> menuFiles; // archive, bytes
    for (const std::string& archive : contents.archives) {
        SCOPED_TRACE(archive);
        for (const auto& [entry, bytes] : entriesOf(demo / archive)) {
            if (entry.starts_with("units\\")) {
                const conflicts::UnitValues u = conflicts::ParseUnitFile(bytes);
                ++unitNumbers[conflicts::UnitNumberText(u.UnitNumber)];
                units.insert(platform::lower1252(u.UnitName));
                // Only the first weapon slot of a unit is collected, for the check that all four
                // demo weapons are in use.
                if (!u.Weapon1.empty())
                    usedWeapons.insert(u.Weapon1);
            } else if (entry.starts_with("weapons\\")) {
                for (const auto& w : conflicts::ParseWeaponFile(bytes).sections)
                    ++weaponIds[std::to_string(w.ID)];
            } else if (entry.starts_with("download\\")) {
                // Menu files are kept for later because judging their builders needs the full set
                // of unit names, which is only known after every archive has been read.
                menuFiles.emplace_back(archive, bytes);
            } else if (entry.starts_with("anims\\")) {
                // Each animation entry must hold one animation whose first frame is 64 pixels wide
                // and whose name, followed by "_gadget.gaf", ends the entry's path.
                classGAF gaf;
                gaf.LoadBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
                ASSERT_EQ(gaf.Animations.size(), 1u) << entry;
                ASSERT_FALSE(gaf.Animations[0].Frames.empty()) << entry;
                EXPECT_EQ(gaf.Animations[0].Frames[0].Width(), 64);
                EXPECT_TRUE(entry.ends_with(platform::lower1252(gaf.Animations[0].Name) + "_gadget.gaf")) << entry;
            }
        }
    }
    for (const auto& [archive, bytes] : menuFiles) {
        // The download bytes are tagged with the archive they came from; no tagged bytes give an
        // empty file. The lambda tells the parser which builders exist in the folder.
        const auto parsed =
            conflicts::ParseBuildMenuFile(TaggedDownloadBytes(bytes, archive).value_or(""),
                                          [&](const std::string& name) { return units.count(name) > 0; });
        for (const auto& e : parsed.entries) {
            EXPECT_FALSE(e.rejected) << archive << ": the builder is a unit of the folder";
            // A slot key is "builder menu button", so two entries that fill the same button of the
            // same menu share a key.
            ++positions[e.UnitMenu + " " + e.Menu + " " + std::to_string(e.Button)];
        }
    }
    // Built-in menu rows count only for builders the folder contains, under the same lowercased
    // key. A demo entry on a built-in slot therefore counts as a clash.
    for (const auto& row : conflicts::baseMenuTable())
        if (units.count(platform::lower1252(std::string(row.UnitMenu))))
            ++positions[platform::lower1252(std::string(row.UnitMenu)) + " " + std::to_string(row.Menu) + " " +
                        std::to_string(row.Button)];

    EXPECT_EQ(pairsIn(unitNumbers), contents.unitNumberClashes);
    EXPECT_EQ(pairsIn(weaponIds), contents.weaponIdClashes);
    EXPECT_EQ(pairsIn(positions), contents.buildMenuClashes);
    EXPECT_EQ(usedWeapons.size(), std::size_t(4)) << "every weapon is used, so no conflict hides";

    // The folder is passed as if given on the command line, which the program prefers over the
    // stored one.
    QCoreApplication::instance()->setProperty("vrnhGameFolder", text(demo));
    // False means the start went on to the main window rather than ending early.
    ASSERT_FALSE(startUp());
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("Warning"))) << "the patch archive is there";
    EXPECT_EQ(form()->Label1()->text(), text(demo));
}

} // namespace
