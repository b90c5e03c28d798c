/*
 * Tests for the BMP writer SaveBMP and for classGAF::ExportAllImages, which turns the first frame
 * of each selected entry into such files. expectedBmp builds the expected file byte by byte from
 * the palette and the pixels, so the writer is checked against something it did not produce
 * itself. filesIn lists a folder's whole tree, so a test can see that no stray or temporary file
 * was left behind. Each test gets a fresh TempFolder through the BmpTest fixture, whose SetUp
 * loads DaPalette before any picture is written or expected.
 */
#include "TempDir.h"
#include "support/GafTestFile.h"

#include "pictures/Bmp.h"
#include "pictures/Palette.h"

#include <gtest/gtest.h>

#include <QString>

#include <csignal>
#include <filesystem>
#include <set>
#include <sys/resource.h>

using namespace gaftest;
namespace fs = std::filesystem;
using namespace gamedata;
using namespace pictures;

namespace {

QString qs(const fs::path& p) { return QString::fromStdString(p.string()); }

// A BMP file put together field by field, independently of the writer.
std::string expectedBmp(int width, int height, const std::vector<std::uint8_t>& pixels)
{
    // Rows are padded to a multiple of four bytes: width 30 gives (33 / 4) * 4 = 32, and width 64
    // stays 64.
    const int stride = (width + 3) / 4 * 4;
    std::string out;
    // Both helpers append little-endian, and u32 writes its low half first, so 1078 (0x436) comes
    // out as 36 04 00 00.
    auto u16 = [&](std::uint32_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8 & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    // 1078 is the 14-byte file header plus the 40-byte info header plus 256 four-byte palette
    // entries; 64 x 64 gives 1078 + 4096 = 5174 bytes.
    u32(1078 + std::uint32_t(stride * height));
    u16(0);
    u16(0);
    u32(1078);
    // The info header holds its own size 40, then the width and a positive height, which marks the
    // rows as stored bottom-up, then one plane and 8 bits per pixel.
    u32(40);
    u32(std::uint32_t(width));
    u32(std::uint32_t(height));
    u16(1);
    u16(8);
    // Four zero fields come before the two colour counts of 256.
    for (int i = 0; i < 4; ++i)
        u32(0);
    u32(256);
    u32(256);
    // Palette entries go out as blue, green, red, then a zero byte.
    for (const PaletteEntry& e : DaPalette) {
        out += char(e.rgbBlue);
        out += char(e.rgbGreen);
        out += char(e.rgbRed);
        out += char(0);
    }
    // The last picture row is written first, and each row is followed by stride - width zero
    // bytes.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x)
            out += char(pixels[std::size_t(row * width + x)]);
        out.append(std::size_t(stride - width), '\0');
    }
    return out;
}

std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> names;
    // The iterator is recursive, so a subfolder shows up as an entry of its own as well as through
    // its files, as in "bmpics" and "bmpics/good_01.bmp".
    for (const auto& item : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(item.path(), dir).string());
    return names;
}

class BmpTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDaPalette(); }

    // Ends in "/", the form in which these tests hand ExportAllImages its target folder.
    QString location() const { return qs(dir.path()) + "/"; }
    void exportFile(const std::vector<Entry>& entries, const QString& want)
    {
        // A new reader per call, so entries from an earlier export in the same test are not
        // carried along; only the folder and its files persist.
        classGAF reader;
        reader.LoadBytes(gafFile(entries));
        reader.ExportAllImages(location(), want);
    }

    fixtures::TempFolder dir;
};

// ---- SaveBMP -----------------------------------------------------------------------------

TEST_F(BmpTest, BuildPictureOf64By64IsTheExactFile)
{
    std::vector<std::uint8_t> pixels(64 * 64);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i % 251 + 1); // no zero byte anywhere in the rows
    SaveBMP(qs(dir / "armcom_01.bmp"), pixels, DaPalette, 64, 64);
    const std::string file = fixtures::readFile(dir / "armcom_01.bmp");
    EXPECT_EQ(file.size(), 5174u);
    EXPECT_EQ(file, expectedBmp(64, 64, pixels));
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"armcom_01.bmp"}); // no temporary left
}

TEST_F(BmpTest, RowsArePaddedAndStoredBottomUp)
{
    std::vector<std::uint8_t> pixels(30 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i < 30 ? 0xAA : 0xBB); // top row AA, bottom row BB
    SaveBMP(qs(dir / "p.bmp"), pixels, DaPalette, 30, 2);
    const std::string file = fixtures::readFile(dir / "p.bmp");
    // 30 pixels pad to a 32-byte stride: 1078 + 2 * 32 = 1142.
    ASSERT_EQ(file.size(), 1142u);
    EXPECT_EQ(file, expectedBmp(30, 2, pixels));
    // The first stored row is the bottom one (BB), then the top one (AA).
    EXPECT_EQ(file.substr(1078, 32), std::string(30, '\xBB') + std::string(2, '\0'));
    EXPECT_EQ(file.substr(1110, 32), std::string(30, '\xAA') + std::string(2, '\0'));
    // Offset 18 is the width field: 14 bytes of file header plus the 4-byte header size.
    EXPECT_EQ(std::uint8_t(file[18]), 30);
}

TEST_F(BmpTest, FileWithContentIsLeftAloneAndAnEmptyOneIsWritten)
{
    const std::vector<std::uint8_t> pixels(4, 9);
    fixtures::writeFile(dir / "ARMCOM_01.BMP", "old");
    // Writing "armcom_01.bmp" finds the existing "ARMCOM_01.BMP" regardless of case; because that
    // file has content, it is kept and no second file is added.
    SaveBMP(qs(dir / "armcom_01.bmp"), pixels, DaPalette, 2, 2); // the same file in another case
    EXPECT_EQ(fixtures::readFile(dir / "ARMCOM_01.BMP"), "old");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"ARMCOM_01.BMP"});

    fixtures::writeFile(dir / "Empty_01.bmp", "");
    // An empty file under another case is filled with the picture under its existing name, and no
    // lowercase file is created, which a case-sensitive file system makes visible.
    SaveBMP(qs(dir / "empty_01.bmp"), pixels, DaPalette, 2, 2);
    EXPECT_EQ(fixtures::readFile(dir / "Empty_01.bmp"), expectedBmp(2, 2, pixels));
    EXPECT_FALSE(fs::exists(dir / "empty_01.bmp"));
}

TEST_F(BmpTest, FailedWriteLeavesNoShortPicture)
{
    // The file-size limit makes the write fail part way; nothing may be left behind,
    // neither under the picture's name nor under a temporary one.
    const std::vector<std::uint8_t> pixels(64 * 64, 9);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; while it is
    // ignored, the write fails with an error instead. A limit of 2000 bytes lets the 5174-byte
    // picture start but not finish.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SaveBMP(qs(dir / "big_01.bmp"), pixels, DaPalette, 64, 64);
    // Limit and handler are restored before any expectation, so the rest of this test and later
    // tests write normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(filesIn(dir.path()).empty());

    // A folder that does not exist: nothing is written, nothing is created.
    SaveBMP(qs(dir / "missing" / "x_01.bmp"), pixels, DaPalette, 64, 64);
    EXPECT_TRUE(filesIn(dir.path()).empty());
    // Sizes that do not match the pixels write nothing either.
    SaveBMP(qs(dir / "y_01.bmp"), pixels, DaPalette, 65, 64);
    SaveBMP(qs(dir / "z_01.bmp"), pixels, DaPalette, 0, 64);
    EXPECT_TRUE(filesIn(dir.path()).empty());
}

// ---- export ------------------------------------------------------------------------------

TEST_F(BmpTest, ExportsTheFirstFrameOfWantedEntries)
{
    const std::vector<Entry> entries{
        {"ArmCom", {rawFrame(2, 2, 20), rawFrame(2, 2, 40)}},
        {"corcom", {Frame{2, 1, 2, {}, {}}}},
        {"noframes", {}},
    };
    // Output names use the entry's own spelling plus "_01", not the spelling that was requested.
    exportFile(entries, "armcom"); // a name in another case: that entry only
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"ArmCom_01.bmp"});
    // Only the first frame is written.
    EXPECT_EQ(fixtures::readFile(dir / "ArmCom_01.bmp"), expectedBmp(2, 2, {20, 21, 22, 23}));

    exportFile(entries, "*.*");
    // The entry with no frames writes nothing, and corcom's frame has compression 2 and so no
    // pixel data.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"ArmCom_01.bmp", "corcom_01.bmp"}));
    // The background shows as entry 9 of the palette, 5454FC.
    const std::string background = fixtures::readFile(dir / "corcom_01.bmp");
    // The pixel rows begin at offset 1078, and 54 + 4 * 9 is palette entry 9, stored blue first.
    EXPECT_EQ(background.substr(1078, 2), std::string(2, '\x09'));
    EXPECT_EQ(background.substr(54 + 4 * 9, 4), std::string("\xFC\x54\x54\x00", 4));

    // "*.*" is taken literally; no other pattern selects anything.
    exportFile({{"pattern", {rawFrame(1, 1)}}}, "*");
    EXPECT_FALSE(fs::exists(dir / "pattern_01.bmp"));
}

TEST_F(BmpTest, ExistingPictureIsNotReplacedEvenWhenTheEntryChanged)
{
    fixtures::writeFile(dir / "armcom_01.bmp", "cached");
    exportFile({{"ARMCOM", {rawFrame(2, 2)}}}, "*.*");
    EXPECT_EQ(filesIn(dir.path()), std::set<std::string>{"armcom_01.bmp"});
    EXPECT_EQ(fixtures::readFile(dir / "armcom_01.bmp"), "cached");
}

TEST_F(BmpTest, SubframesAreWrittenOneFileEachWithNumberedNames)
{
    std::vector<Frame> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(rawFrame(1, 1, std::uint8_t(i)));
    // Parent frames that have subframes get no file of their own; each subframe gets its position
    // appended as a further number.
    exportFile(
        {
            {"two", {parentFrame(4, 4, {rawFrame(1, 1, 1), rawFrame(1, 1, 2)})}},
            {"nest", {parentFrame(4, 4, {rawFrame(1, 1), parentFrame(2, 2, {rawFrame(1, 1, 7)})})}},
            {"many", {parentFrame(4, 4, many)}},
        },
        "*.*");
    const auto files = filesIn(dir.path());
    EXPECT_TRUE(files.count("two_01_01.bmp") && files.count("two_01_02.bmp"));
    EXPECT_FALSE(files.count("two_01.bmp"));
    EXPECT_EQ(fixtures::readFile(dir / "two_01_02.bmp"), expectedBmp(1, 1, {2}));
    EXPECT_TRUE(files.count("nest_01_01.bmp") && files.count("nest_01_02_01.bmp"));
    EXPECT_FALSE(files.count("nest_01_02.bmp"));
    // Numbers have at least two digits and gain a third from 100 on, so "_09" but "_100".
    EXPECT_TRUE(files.count("many_01_09.bmp") && files.count("many_01_99.bmp") && files.count("many_01_100.bmp") &&
                files.count("many_01_120.bmp"));
    // two gives 2 files, nest gives 2 (nest_01_01 and nest_01_02_01), and many gives 120.
    EXPECT_EQ(files.size(), 2u + 2u + 120u);
}

TEST_F(BmpTest, EntryNamesThatAreNoBareFileNameAreSkipped)
{
    const fs::path inner = dir / "bmpics";
    fs::create_directory(inner);
    const std::vector<std::string> bad{"..", ".", "../evil", "a/b", "a\\b", "c:x", std::string("x\x01y"), ""};
    std::vector<Entry> entries;
    for (const std::string& name : bad)
        entries.push_back({name, {rawFrame(1, 1)}});
    entries.push_back({"good", {rawFrame(1, 1)}});
    classGAF reader;
    reader.LoadBytes(gafFile(entries));
    // The reader keeps every entry whatever its name; refusing them is left to the export.
    ASSERT_EQ(reader.Animations.size(), bad.size() + 1);
    // Each name is tried through "*.*" and also as the wanted name itself.
    reader.ExportAllImages(qs(inner) + "/", "*.*");
    for (const std::string& name : bad)
        reader.ExportAllImages(qs(inner) + "/", QString::fromLatin1(name.c_str()));
    // Listing the outer folder also shows anything that a name like "../evil" would have put
    // beside bmpics.
    EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"bmpics", "bmpics/good_01.bmp"}));
}

} // namespace
