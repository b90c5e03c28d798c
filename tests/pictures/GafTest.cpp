/*
 * Tests the GAF reader classGAF and its name helpers, using byte images assembled by gafFile.
 * Layout reports where entries and frames were placed, and ByteWriter patches single fields to
 * damage a good file. In these tests a load reports success even on damaged input, and what is
 * refused shows up as entries or frames left out. They cover name trimming and Windows-1252
 * folding, first-come entries, bounds on offsets, counts and frame sides, raw and run-length
 * pixels over background 9, subframes with their loop and depth guards, the per-load work budget,
 * and a fuzz corpus read from disk.
 */
#include "TempDir.h"
#include "support/GafTestFile.h"

#include "pictures/Gaf.h"
#include "platform/Text1252.h"
#include "support/Numbered.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace gaftest;
using namespace pictures;

namespace {

classGAF load(const std::vector<std::uint8_t>& bytes)
{
    // Every call expects LoadBytes to return true, including for the damaged and cut files below.
    classGAF reader;
    EXPECT_TRUE(reader.LoadBytes(bytes));
    return reader;
}

// The first frame of the only entry of a file holding one frame; nullptr when refused.
std::optional<classGAFFrame> loadOne(const Frame& frame)
{
    // Returning the frame by value lets the reader be dropped here.
    const classGAF reader = load(gafFile({{"unit", {frame}}}));
    if (reader.Animations.size() != 1 || reader.Animations[0].Frames.empty())
        return std::nullopt;
    return reader.Animations[0].Frames[0];
}

// 9 is what the reader puts into every pixel that no data sets.
std::vector<std::uint8_t> background(std::size_t n) { return std::vector<std::uint8_t>(n, 9); }

// ---- names --------------------------------------------------------------------------------

TEST(GafNames, TrimGafNameCutsAtFirstNul)
{
    // Trimming stops at the first NUL whatever follows; spaces are kept, and a leading NUL leaves
    // an empty name.
    EXPECT_EQ(TrimGafName(std::string_view("armcom\0\0\0", 9)), "armcom");
    EXPECT_EQ(TrimGafName(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(TrimGafName(" a b "), " a b ");
    EXPECT_EQ(TrimGafName(std::string_view("\0x", 2)), "");
}

TEST(GafNames, EntryNameOf32BytesWithoutNulKeepsAll32)
{
    const std::string full = "abcdefghijklmnopqrstuvwxyz012345";
    ASSERT_EQ(full.size(), 32u);
    // The full name fills the 32-byte name field with no terminator; neither entry has frames.
    const classGAF reader = load(gafFile({{full, {}}, {"ARMCOM", {}}}));
    ASSERT_EQ(reader.Animations.size(), 2u);
    EXPECT_EQ(reader.Animations[0].Name, full);
    EXPECT_EQ(reader.Animations[1].Name, "ARMCOM"); // six letters and 26 NULs
}

TEST(GafNames, FoldingIsTheProgramsWindows1252Folding)
{
    // Every one of the 256 byte values must fold the same way as platform::lower1252.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, char(b));
        EXPECT_EQ(pictures::foldName(one), platform::lower1252(one)) << "byte " << b;
    }
}

// ---- entries -----------------------------------------------------------------------------

TEST(GafEntries, FirstEntryOfANameWinsWithinAFileAndAcrossLoads)
{
    fixtures::TempFolder dir;
    // a.gaf spells armcom twice, and b.gaf repeats corcom in capitals and holds one more name
    // twice, the two differing only by a Windows-1252 capital.
    const auto first =
        gafFile({{"ArmCom", {rawFrame(1, 1, 10)}}, {"armcom", {rawFrame(1, 1, 20)}}, {"corcom", {rawFrame(1, 1, 30)}}});
    const auto second = gafFile(
        {{"CORCOM", {rawFrame(1, 1, 40)}}, {"\xC9lan", {rawFrame(1, 1, 50)}}, {"\xE9LAN", {rawFrame(1, 1, 60)}}});
    fixtures::writeFile(dir / "a.gaf", std::string(first.begin(), first.end()));
    fixtures::writeFile(dir / "b.gaf", std::string(second.begin(), second.end()));

    classGAF reader;
    EXPECT_TRUE(reader.Load(dir / "a.gaf"));
    EXPECT_TRUE(reader.Load(dir / "b.gaf"));
    // Three names survive: the first ArmCom, the first corcom and the first of the pair in b.gaf,
    // each with the pixel value of that first entry.
    ASSERT_EQ(reader.Animations.size(), 3u);
    EXPECT_EQ(reader.Animations[0].Name, "ArmCom");
    EXPECT_EQ(reader.Animations[0].Frames[0].Pixels[0], 10);
    EXPECT_EQ(reader.Animations[1].Name, "corcom");
    EXPECT_EQ(reader.Animations[1].Frames[0].Pixels[0], 30);
    EXPECT_EQ(reader.Animations[2].Frames[0].Pixels[0], 50); // Windows-1252 capitals fold too
    // find matches regardless of case and returns a pointer into Animations, or nullptr.
    EXPECT_EQ(reader.find("ARMCOM"), &reader.Animations[0]);
    EXPECT_EQ(reader.find("nothing"), nullptr);
}

TEST(GafEntries, MissingOrEmptyFileGivesNoEntriesAndCreatesNothing)
{
    fixtures::TempFolder dir;
    classGAF reader;
    // A missing file counts as success with no entries, and it is not created.
    EXPECT_TRUE(reader.Load(dir / "missing.gaf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.gaf"));
    fixtures::writeFile(dir / "empty.gaf", "");
    EXPECT_TRUE(reader.Load(dir / "empty.gaf"));
    // A folder in place of a file is likewise success with no entries.
    EXPECT_TRUE(reader.Load(dir.path())); // a folder is not read either
    EXPECT_TRUE(reader.Animations.empty());
}

TEST(GafEntries, OnlyTheFirstTwoFrameRecordsCount)
{
    // "gap" has no first frame record and "refused" has a zero-width one; in both, the one record
    // that can be read is kept at index 0.
    const classGAF reader = load(gafFile({
        {"none", {}},
        {"five", {rawFrame(1, 1, 1), rawFrame(1, 1, 2), rawFrame(1, 1, 3), rawFrame(1, 1, 4), rawFrame(1, 1, 5)}},
        {"gap", {std::nullopt, rawFrame(1, 1, 7)}},
        {"refused", {Frame{0, 4, 0, {}, {}}, rawFrame(1, 1, 8)}},
    }));
    ASSERT_EQ(reader.Animations.size(), 4u);
    EXPECT_TRUE(reader.Animations[0].Frames.empty());
    // Of five frames, only the first two are read.
    ASSERT_EQ(reader.Animations[1].Frames.size(), 2u);
    EXPECT_EQ(reader.Animations[1].Frames[1].Pixels[0], 2);
    ASSERT_EQ(reader.Animations[2].Frames.size(), 1u);
    EXPECT_EQ(reader.Animations[2].Frames[0].Pixels[0], 7);
    ASSERT_EQ(reader.Animations[3].Frames.size(), 1u);
    EXPECT_EQ(reader.Animations[3].Frames[0].Pixels[0], 8);
}

TEST(GafEntries, OffsetsAndCountsAreCheckedAgainstTheFile)
{
    Layout layout;
    // Layout receives the positions of each entry record and frame record.
    auto bytes = gafFile({{"a", {rawFrame(2, 2)}}, {"b", {rawFrame(2, 2)}}, {"c", {rawFrame(2, 2)}}}, &layout);

    auto damaged = bytes;
    ByteWriter w{damaged};
    // Offsets 12 and 16 hold the first two entries' offsets, and an entry record holds its first
    // frame's offset at 40.
    w.patch32(12, -40);                                                // entry a before the start
    w.patch32(16, std::int32_t(bytes.size()) - 10);                    // entry b runs past the end
    w.patch32(layout.entries[2] + 40, std::int32_t(bytes.size()) - 4); // c's frame runs past the end
    // Only c survives, and without its frame: an entry whose frame is refused is still kept as a
    // name.
    classGAF reader = load(w.bytes);
    ASSERT_EQ(reader.Animations.size(), 1u);
    EXPECT_EQ(reader.Animations[0].Name, "c");
    EXPECT_TRUE(reader.Animations[0].Frames.empty());

    // A count far beyond the file: the offsets that are in the file are still taken.
    auto huge = bytes;
    ByteWriter h{huge};
    h.patch32(4, 0x7FFFFFFF);
    const classGAF many = load(h.bytes);
    ASSERT_GE(many.Animations.size(), 3u);
    EXPECT_EQ(many.Animations[2].Name, "c");
    EXPECT_EQ(many.Animations[2].Frames.size(), 1u);

    auto negative = bytes;
    ByteWriter n{negative};
    // A negative count gives no entries at all.
    n.patch32(4, -5);
    EXPECT_TRUE(load(n.bytes).Animations.empty());

    // Every prefix of a good file reads what it can and nothing more.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // Every cut file is loaded, and any frame that appears must be complete at 2 x 2 = 4
        // pixels, never partly filled.
        const classGAF part = load(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(size)));
        for (const classGAFAnimation& a : part.Animations)
            for (const classGAFFrame& f : a.Frames)
                EXPECT_EQ(f.Pixels.size(), 4u);
    }
}

// ---- frames ------------------------------------------------------------------------------

TEST(GafFrames, FrameSidesOutsideOneTo4096AreRefused)
{
    const struct {
        std::int16_t width, height;
        bool kept;
    } cases[] = {
        {0, 5, false},    {5, 0, false},    {-4, 4, false}, {4, -4, false},     {-4, -4, false},
        {4097, 1, false}, {1, 4097, false}, {1, 1, true},   {4096, 4096, true},
    };
    for (const auto& c : cases) {
        // Compression 2 needs no pixel data: only the sides decide.
        const auto frame = loadOne(Frame{c.width, c.height, 2, {}, {}});
        EXPECT_EQ(frame.has_value(), c.kept) << c.width << " x " << c.height;
        if (frame) {
            EXPECT_EQ(frame->Width(), c.width);
            EXPECT_EQ(frame->Pixels, background(std::size_t(c.width) * std::size_t(c.height)));
        }
    }
}

TEST(GafFrames, RawPixelsAreCopiedAndMustBeInTheFile)
{
    // rawFrame fills upward from the given start, 100 to 105 in row order.
    const auto frame = loadOne(rawFrame(3, 2, 100));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Pixels, (std::vector<std::uint8_t>{100, 101, 102, 103, 104, 105}));

    Frame shortData = rawFrame(3, 2);
    // Being one byte short of 3 x 2 refuses the whole frame.
    shortData.data.pop_back();
    EXPECT_FALSE(loadOne(shortData));
}

// The run-length control bytes: bit 0 skips c >> 1 pixels, else bit 1 repeats the next
// byte (c >> 2) + 1 times, else (c >> 2) + 1 literal bytes follow.
TEST(GafFrames, RunLengthControlBytes)
{
    std::vector<std::uint8_t> literal64{0xFC};
    for (int i = 1; i <= 64; ++i)
        literal64.push_back(std::uint8_t(i));
    // Worked from the rule above: 0xFF has bit 0 set, so it skips 0xFF >> 1 = 127; 0xFE repeats
    // (0xFE >> 2) + 1 = 64 times; 0xFC copies 63 + 1 = 64 literal bytes. In the last case 0x05
    // skips 2, 0x04 copies 2 bytes and 0x0A repeats 3 three times, so writing starts at 2.
    const struct {
        const char* what;
        std::vector<std::uint8_t> row;
        std::size_t start; // where the written bytes begin; the rest stays 9
        std::vector<std::uint8_t> written;
    } cases[] = {
        {"0x00 copies one literal byte", {0x00, 7}, 0, {7}},
        {"0x01 skips no pixel", {0x01, 0x00, 7}, 0, {7}},
        {"0x02 writes the next byte once", {0x02, 7}, 0, {7}},
        {"0x06 writes the next byte twice", {0x06, 7}, 0, {7, 7}},
        {"0xFF skips 127 pixels", {0xFF, 0x00, 7}, 127, {7}},
        {"0xFE writes the next byte 64 times", {0xFE, 7}, 0, std::vector<std::uint8_t>(64, 7)},
        {"0xFC copies 64 literal bytes", literal64, 0,
         std::vector<std::uint8_t>(literal64.begin() + 1, literal64.end())},
        {"runs follow each other", {0x05, 0x04, 1, 2, 0x0A, 3}, 2, {1, 2, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        // A single row 130 wide leaves room for the 127 skipped pixels plus the one that is
        // written.
        const auto frame = loadOne(rleFrame(130, {c.row}));
        ASSERT_TRUE(frame) << c.what;
        auto expected = background(130);
        std::copy(c.written.begin(), c.written.end(), expected.begin() + long(c.start));
        EXPECT_EQ(frame->Pixels, expected) << c.what;
    }
}

TEST(GafFrames, RunsGoOnIntoTheNextRowAndEmptyRowsStayBackground)
{
    // 0x16 repeats 6 times in a 4-wide picture: two pixels land in row 1. Row 1 is empty
    // (length 0) and row 2 has a negative length: both keep what they have.
    ByteWriter w;
    // 0x16 has bit 1 set, so it repeats the next byte (0x16 >> 2) + 1 = 6 times, filling row 0 and
    // two pixels of row 1.
    w.raw(rows({{0x16, 3}, {}}));
    // The length -3 for row 2 is written by hand.
    w.i16(-3);
    const auto frame = loadOne(Frame{4, 3, 1, w.bytes, {}});
    ASSERT_TRUE(frame);
    // Row 1 keeps the two carried pixels, and row 2 stays background.
    EXPECT_EQ(frame->Pixels, (std::vector<std::uint8_t>{3, 3, 3, 3, 3, 3, 9, 9, 9, 9, 9, 9}));
}

TEST(GafFrames, RunsThatOverrunTheRowOrThePictureAreRefused)
{
    const struct {
        const char* what;
        std::int16_t width;
        std::vector<std::vector<std::uint8_t>> rows;
    } cases[] = {
        {"literal of 4 with 2 bytes left", 8, {{0x0C, 1, 2}}},
        {"repeat without its byte", 8, {{0x02}}},
        {"repeat past the last pixel", 4, {{0x12, 5}}},
        {"literal past the last pixel", 2, {{0x08, 1, 2, 3}}},
        {"skip then write past the last pixel", 4, {{0x09, 0x00, 1}}},
    };
    // A run past the last pixel refuses the whole frame, unlike a run past a row's end. 0x0C wants
    // (0x0C >> 2) + 1 = 4 literal bytes, 0x12 repeats 5 into 4 pixels, 0x08 copies 3 into 2, and
    // 0x09 skips 4, so its literal would land on pixel 4 when only 0 to 3 exist.
    for (const auto& c : cases)
        EXPECT_FALSE(loadOne(rleFrame(c.width, c.rows))) << c.what;

    // A row whose length runs past the end of the file.
    Frame cut = rleFrame(4, {{0x00, 1}});
    // The first data byte is the first row's length, and 50 reaches past the end of the file.
    cut.data[0] = 50;
    EXPECT_FALSE(loadOne(cut));
}

TEST(GafFrames, OtherCompressionLeavesEveryPixelBackground)
{
    // With compression 2 the nine bytes given are ignored.
    const auto frame = loadOne(Frame{3, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Pixels, background(9));
}

// ---- subframes ---------------------------------------------------------------------------

TEST(GafSubframes, SubframesAreKeptInOrderAndNotDrawnIntoTheirParent)
{
    // The second subframe has width 0 and is refused.
    const auto frame = loadOne(
        parentFrame(5, 5, {rawFrame(1, 1, 1), Frame{0, 1, 0, {}, {}}, rawFrame(2, 1, 2), rleFrame(3, {{0x02, 4}})}));
    ASSERT_TRUE(frame);
    // The parent stays background, because subframes are kept as frames of their own and not drawn
    // into it.
    EXPECT_EQ(frame->Pixels, background(25));
    ASSERT_EQ(frame->Subframes.size(), 3u); // the refused one moves the later ones down
    EXPECT_EQ(frame->Subframes[0].Pixels, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(frame->Subframes[1].Pixels, (std::vector<std::uint8_t>{2, 3}));
    // The run-length subframe writes 4 once, and its other two pixels stay 9.
    EXPECT_EQ(frame->Subframes[2].Pixels, (std::vector<std::uint8_t>{4, 9, 9}));
}

TEST(GafSubframes, ASubframeThatLeadsBackToItsParentIsNotFollowed)
{
    Layout layout;
    auto bytes = gafFile({{"loop", {parentFrame(2, 2, {rawFrame(1, 1, 5), rawFrame(1, 1, 6)})}}}, &layout);
    const std::int32_t frame = layout.frames[0][0];
    ByteWriter w{bytes};
    // Offset 24 of a frame record holds its first subframe's offset, which is patched here to
    // point at the frame itself.
    w.patch32(frame + 24, frame); // the first subframe is the frame itself
    const classGAF reader = load(w.bytes);
    // The looping subframe is dropped, and the second one, pixel 6, becomes index 0.
    ASSERT_EQ(reader.Animations[0].Frames.size(), 1u);
    const classGAFFrame& f = reader.Animations[0].Frames[0];
    ASSERT_EQ(f.Subframes.size(), 1u);
    EXPECT_EQ(f.Subframes[0].Pixels[0], 6);
}

TEST(GafSubframes, NestingEndsAtTheDepthLimit)
{
    // Wraps the raw frame in the given number of parents, each with one subframe.
    auto nested = [](int levels) {
        Frame f = rawFrame(1, 1, 42);
        for (int i = 0; i < levels; ++i)
            f = parentFrame(1, 1, {f});
        return f;
    };
    const auto ok = loadOne(nested(pictures::kMaxSubframeDepth));
    ASSERT_TRUE(ok);
    const classGAFFrame* f = &*ok;
    // At kMaxSubframeDepth levels the whole chain is kept, down to the raw frame.
    for (int i = 0; i < pictures::kMaxSubframeDepth; ++i) {
        ASSERT_EQ(f->Subframes.size(), 1u);
        f = &f->Subframes[0];
    }
    EXPECT_EQ(f->Pixels[0], 42);

    // One level more: the deepest frame with subframes is refused, its parents keep the rest.
    const auto deep = loadOne(nested(pictures::kMaxSubframeDepth + 1));
    ASSERT_TRUE(deep);
    f = &*deep;
    // The frame kMaxSubframeDepth - 1 levels down keeps none of its subframes, while every level
    // above it keeps its own.
    for (int i = 0; i < pictures::kMaxSubframeDepth - 1; ++i)
        f = &f->Subframes.at(0);
    EXPECT_TRUE(f->Subframes.empty());
}

// ---- limits ------------------------------------------------------------------------------

TEST(GafLimits, AFileThatNamesOneBigFrameManyTimesStopsAtTheBudget)
{
    // Twenty entries share one 4096 x 4096 frame record; decoding each copy would take
    // 320 MiB. The budget of one Load lets a few through and refuses the rest.
    Layout layout;
    std::vector<Entry> entries;
    // Each entry starts as a tiny raw frame, so the file stays small.
    for (int i = 0; i < 20; ++i)
        entries.push_back({numbered("u", i), {Frame{1, 1, 0, {0}, {}}}});
    auto bytes = gafFile(entries, &layout);
    ByteWriter w{bytes};
    const std::int32_t shared = layout.frames[0][0];
    // The first record becomes 4096 x 4096, with byte 9 set to compression 2, which needs no pixel
    // data.
    w.patch16(shared, 4096);
    w.patch16(shared + 2, 4096);
    w.bytes[std::size_t(shared) + 9] = 2;
    // Entries 1 to 19 have their frame offset at 40 pointed at the shared record.
    for (int i = 1; i < 20; ++i)
        w.patch32(layout.entries[std::size_t(i)] + 40, shared);

    const classGAF reader = load(w.bytes);
    ASSERT_EQ(reader.Animations.size(), 20u);
    std::int64_t kept = 0;
    for (const classGAFAnimation& a : reader.Animations)
        for (const classGAFFrame& f : a.Frames)
            kept += std::int64_t(f.Pixels.size());
    // Only whole frames count: the budget divided by 4096 * 4096 pixels, rounded down, times that
    // size.
    EXPECT_EQ(kept, pictures::kWorkBudget / (4096 * 4096) * (4096 * 4096));

    // A smaller budget shows the same: the first frame fits, the second does not.
    classGAF small;
    // With a budget of 100 the first 8 x 8 frame uses 64, and the second would bring the total to
    // 128.
    small.LoadBytes(gafFile({{"a", {rawFrame(8, 8)}}, {"b", {rawFrame(8, 8)}}}), 100);
    EXPECT_EQ(small.Animations[0].Frames.size(), 1u);
    EXPECT_TRUE(small.Animations[1].Frames.empty());
}

// Every file of the fuzz corpus (seeds and inputs that once found faults) goes through the
// reader from disk.
TEST(GafCorpus, EveryCorpusFileLoadsWithinTheLimits)
{
    // VRNH_TEST_DATA is a path given at build time.
    const std::filesystem::path corpus = std::filesystem::path(VRNH_TEST_DATA) / "pictures" / "gaf_corpus";
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(corpus)) {
        ++files;
        classGAF reader;
        ASSERT_TRUE(reader.Load(item.path())) << item.path();
        // A std::function, so the lambda can call itself for subframes.
        std::function<void(const classGAFFrame&)> check = [&](const classGAFFrame& f) {
            ASSERT_GT(f.Width(), 0) << item.path();
            ASSERT_GT(f.Height(), 0) << item.path();
            ASSERT_LE(f.Width(), pictures::kMaxFrameSide) << item.path();
            ASSERT_LE(f.Height(), pictures::kMaxFrameSide) << item.path();
            ASSERT_EQ(f.Pixels.size(), std::size_t(f.Width()) * std::size_t(f.Height())) << item.path();
            for (const classGAFFrame& sub : f.Subframes)
                check(sub);
        };
        for (const classGAFAnimation& a : reader.Animations) {
            // The same rules as in the tests above apply: at most two frames per entry, sides from
            // 1 to kMaxFrameSide, and width times height pixels at every level.
            ASSERT_LE(a.Frames.size(), 2u);
            for (const classGAFFrame& f : a.Frames)
                check(f);
        }
    }
    // Fails on an empty or moved corpus folder, which would otherwise pass without checking
    // anything.
    EXPECT_GT(files, 0);
}

} // namespace
