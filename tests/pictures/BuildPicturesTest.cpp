/*
 * Tests EnsureBuildPicture, which takes a unit index and returns the path of that unit's build
 * picture in BMPICS under the work folder. When no non-empty picture is there, it makes one from a
 * GAF file in ANIMS. The source is the unit's own "<name>_gadget.gaf" or, failing that, the menu
 * file of the first builder whose menu record has no conflict. The fixture resets the game data
 * around each test, creates both folders and points the global TempDir at the work folder, so
 * units and menu records added through unit and builds exist only within one test.
 */
#include "ExtractionFixture.h"
#include "TempDir.h"
#include "support/GafTestFile.h"
#include "support/Records.h"
#include "support/TestPlatform.h"

#include "gamedata/GameData.h"
#include "pictures/BuildPictures.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace gamedata;
using namespace pictures;
using fixtures::gafFile;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// A 64 x 64 picture file as the export writes it.
constexpr std::uintmax_t PictureSize = 1078 + 64 * 64;

class BuildPicturesTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
        ResetGameData();
        fs::create_directory(m_work.path() / "ANIMS");
        fs::create_directory(m_work.path() / "BMPICS");
        TempDir = QString::fromStdString(m_work.path().string()) + "/";
    }
    void TearDown() override
    {
        ResetGameData();
        PlatformTest::TearDown();
    }

public:
    fs::path anims(const std::string& name) const { return m_work.path() / "ANIMS" / name; }
    fs::path bmpics(const std::string& name) const { return m_work.path() / "BMPICS" / name; }
    QString expected(const std::string& name) const { return QString::fromStdString(bmpics(name).string()); }

    // Returns the index that addUnit gives the new unit, which is what EnsureBuildPicture takes.
    int unit(const QString& name) { return addUnit({.UnitName = name}); }
    // Adds a record saying that builder builds unitName on menu page menu; a nonzero conflict
    // makes EnsureBuildPicture pass the record over.
    void builds(const QString& builder, const QString& unitName, const QString& menu, std::uint8_t conflict = 0)
    {
        addMenuEntry({.UnitMenu = builder, .UnitName = unitName, .Menu = menu, .Conflict = conflict});
    }

private:
    fixtures::TempFolder m_work;
};

TEST_F(BuildPicturesTest, ExistingPictureIsReturnedWithoutReadingAnyFile)
{
    const int armcom = unit(QStringLiteral("armcom"));
    writeFile(bmpics("ARMCOM_01.bmp"), "cached");
    // The cached picture is returned without regard to the GAF file, and its content is left as it
    // is.
    writeFile(anims("armcom_gadget.gaf"), gafFile({"ARMCOM"}, 64)); // changed since: not looked at
    EXPECT_EQ(EnsureBuildPicture(armcom), expected("ARMCOM_01.bmp"));
    EXPECT_EQ(readFile(bmpics("ARMCOM_01.bmp")), "cached");

    // An empty file does not count: the picture is made again.
    writeFile(bmpics("ARMCOM_01.bmp"), "");
    EXPECT_EQ(EnsureBuildPicture(armcom), expected("ARMCOM_01.bmp"));
    // The size is PictureSize, 1078 + 64 * 64 with no row padding at width 64, which shows the
    // picture was rebuilt from the 64-sided gadget entry.
    EXPECT_EQ(fs::file_size(bmpics("ARMCOM_01.bmp")), PictureSize);
}

TEST_F(BuildPicturesTest, PictureComesFromTheGadgetFileOrTheFirstBuildersMenuPage)
{
    // Gadget file, entry name in another case.
    writeFile(anims("ARMCOM_GADGET.GAF"), gafFile({"other", "ArmCom"}, 64));
    // The file name takes the entry's spelling, ArmCom, while the unit is armcom; only the
    // matching entry is exported.
    EXPECT_EQ(EnsureBuildPicture(unit(QStringLiteral("armcom"))), expected("ArmCom_01.bmp"));
    EXPECT_EQ(fs::file_size(bmpics("ArmCom_01.bmp")), PictureSize);
    EXPECT_FALSE(fs::exists(bmpics("other_01.bmp")));

    // No gadget file: menu page 3 of the first builder without a conflict is file 2.
    builds(QStringLiteral("armalab"), QStringLiteral("armfoo"), QStringLiteral("4"), 1);
    builds(QStringLiteral("armlab"), QStringLiteral("armfoo"), QStringLiteral("3"));
    builds(QStringLiteral("armvp"), QStringLiteral("armfoo"), QStringLiteral("2"));
    // The three files differ in their second argument, and PictureSize matches only the one given
    // 64, which is armlab2.gaf.
    writeFile(anims("armalab3.gaf"), gafFile({"ARMFOO"}, 16));
    writeFile(anims("armlab2.gaf"), gafFile({"ARMFOO"}, 64));
    writeFile(anims("armvp1.gaf"), gafFile({"ARMFOO"}, 32));
    EXPECT_EQ(EnsureBuildPicture(unit(QStringLiteral("ARMFOO"))), expected("ARMFOO_01.bmp"));
    EXPECT_EQ(fs::file_size(bmpics("ARMFOO_01.bmp")), PictureSize);
}

TEST_F(BuildPicturesTest, WithoutAPictureThePathNamesAMissingFile)
{
    struct Case {
        const char* name;
        QString unitName;
        std::function<void(BuildPicturesTest&)> setUp;
        std::vector<std::string> written; // files that must appear in bmpics
    };
    const Case cases[] = {
        {"no file at all", QStringLiteral("armnone"), [](BuildPicturesTest&) {}, {}},
        {"only conflicting menu records",
         QStringLiteral("armcon"),
         [](BuildPicturesTest& t) {
             // The file this record would point to exists, so only the conflict keeps it from
             // being used.
             t.builds(QStringLiteral("armlab"), QStringLiteral("armcon"), QStringLiteral("2"), 1);
             writeFile(t.anims("armlab1.gaf"), gafFile({"armcon"}, 64));
         },
         {}},
        {"menu without a number",
         QStringLiteral("armodd"),
         [](BuildPicturesTest& t) {
             // A page that is not a number selects no file, even though armlab1.gaf is there.
             t.builds(QStringLiteral("armlab"), QStringLiteral("armodd"), QStringLiteral("two"));
             writeFile(t.anims("armlab1.gaf"), gafFile({"armodd"}, 64));
         },
         {}},
        {"first frame of subframes",
         QStringLiteral("armsub"),
         [](BuildPicturesTest& t) { writeFile(t.anims("armsub_gadget.gaf"), gafFile({"armsub"}, 8, 2)); },
         {"armsub_01_01.bmp", "armsub_01_02.bmp"}},
    };
    // The cases run one after another in the same folders, each with its own unit name, so files
    // from one case cannot satisfy another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp(*this);
        // Even when no picture could be made, the path is returned, named after the unit with
        // "_01.bmp".
        const QString path = EnsureBuildPicture(unit(c.unitName));
        EXPECT_EQ(path, expected(c.unitName.toStdString() + "_01.bmp"));
        EXPECT_FALSE(fs::exists(path.toStdString()));
        // For the subframe case the numbered subframe files are written, yet the returned
        // "_01.bmp" path still names no file.
        for (const std::string& file : c.written)
            EXPECT_TRUE(fs::exists(bmpics(file))) << file;
    }
}

TEST_F(BuildPicturesTest, UnsafeUnitNamesAndOutOfRangeRecordsAreRefused)
{
    // Names with "..", a slash or a control character give an empty path, even with a menu record
    // for them.
    for (const QString& name : {QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral("x\ty")}) {
        SCOPED_TRACE(name.toStdString());
        builds(QStringLiteral("armlab"), name, QStringLiteral("2"));
        EXPECT_EQ(EnsureBuildPicture(unit(name)), QString());
    }
    // An index past the table's capacity or below zero throws TableIndexError instead of returning
    // a path.
    EXPECT_THROW(EnsureBuildPicture(Units.capacity() + 1), TableIndexError);
    EXPECT_THROW(EnsureBuildPicture(-1), TableIndexError);
}

} // namespace

TEST_F(BuildPicturesTest, APictureLargerThanItsCapIsNotWritten)
{
    // A gadget file of a few hundred bytes naming a 4096 x 4096 frame (16 MiB as a BMP), and
    // one of 256 x 256 subframes in a 2 x 2 frame (four pictures, over the cap together).
    const auto gaf = [](const std::string& name, const gaftest::Frame& frame) {
        const std::vector<std::uint8_t> bytes = gaftest::gafFile({{name, {frame}}});
        return std::string(bytes.begin(), bytes.end());
    };
    const gaftest::Frame blank{256, 256, 2, {}, {}}; // no pixel data: all background
    const int huge = unit(QStringLiteral("armhuge"));
    writeFile(anims("armhuge_gadget.gaf"), gaf("ARMHUGE", gaftest::Frame{4096, 4096, 2, {}, {}}));
    const int split = unit(QStringLiteral("armsplit"));
    writeFile(anims("armsplit_gadget.gaf"), gaf("ARMSPLIT", gaftest::parentFrame(2, 2, {blank, blank, blank, blank})));
    // Together the inputs stay under 1000 bytes, so any refusal comes from the size of the output
    // pictures.
    ASSERT_LT(fs::file_size(anims("armhuge_gadget.gaf")) + fs::file_size(anims("armsplit_gadget.gaf")), 1000u);
    const int fine = unit(QStringLiteral("armfine"));
    writeFile(anims("armfine_gadget.gaf"), gafFile({"ARMFINE"}, 256));

    // Refused pictures still get their path returned; only the file is not written.
    EXPECT_EQ(EnsureBuildPicture(huge), expected("armhuge_01.bmp"));
    EXPECT_EQ(EnsureBuildPicture(split), expected("armsplit_01.bmp"));
    EXPECT_EQ(EnsureBuildPicture(fine), expected("ARMFINE_01.bmp"));

    std::set<std::string> written;
    // bmpics("") is the BMPICS folder itself.
    for (const auto& entry : fs::directory_iterator(bmpics("")))
        written.insert(entry.path().filename().string());
    // Only armfine is written, at 1078 + 256 * 256 = 66614 bytes, which is exactly
    // PictureBytesMax, so the cap admits a picture of its own size. armsplit's four subframes
    // would each be that size as well, but together they are refused.
    EXPECT_EQ(written, std::set<std::string>({"ARMFINE_01.bmp"}));
    EXPECT_EQ(fs::file_size(bmpics("ARMFINE_01.bmp")), std::uintmax_t(PictureBytesMax));
}
