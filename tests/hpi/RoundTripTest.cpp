// Archives written by our writer read back exactly, for every method and every variant of
// encryption and scrambling the reader must understand.
#include "support/ArchiveBytes.h"
#include "support/Numbered.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

using namespace hpitest;

namespace {

// One parametrized run: the method, the key byte and whether to scramble; `name` shows only
// whether the key is nonzero, so two variants that differ only in a nonzero key would get the same
// test name.
struct Variant {
    hpi::Method method;
    std::uint8_t key;
    bool scramble;
};

// Indexes `methods` by the enum's integer value, so Stored, Lz77 and Zlib must be 0, 1 and 2. For
// example, {Lz77, 0x7B, true} gives "Lz77_Key_Scrambled". The eight instantiated variants all give
// different names, which the parametrized suite needs.
std::string name(const testing::TestParamInfo<Variant>& info)
{
    const char* methods[] = {"Stored", "Lz77", "Zlib"};
    return std::string(methods[int(info.param.method)]) + (info.param.key ? "_Key" : "") +
           (info.param.scramble ? "_Scrambled" : "");
}

class RoundTrip : public testing::TestWithParam<Variant> {
protected:
    // The main pack passes a thread count of 0. `options(1)` is the one-thread pack whose bytes
    // must equal it.
    hpi::PackOptions options(unsigned threads = 0) const { return {threads, GetParam().key, GetParam().scramble}; }

    fixtures::TempFolder tmp;
};

// From disk and from memory; a file of several MiB is read and packed in segments.
TEST_P(RoundTrip, FilesOfEverySizeAtChunkEdgesComeBackExactly)
{
    // Covers 0 and 1 byte, one below, at and above 65536, three chunks plus 17 bytes, and 9633797
    // bytes (9 MiB + 3 chunks + 5), large enough for the segmented path.
    const std::map<std::string, std::size_t> sizes = {
        {"empty.txt", 0},
        {"one.txt", 1},
        {"a\\below.bin", 65535},
        {"a\\exact.bin", 65536},
        {"a\\above.bin", 65537},
        {"a\\b\\big.bin", 3 * 65536 + 17},
        {"a\\segments.bin", (9u << 20) + 3 * 65536 + 5},
    };
    // The same entries are packed once from files and once from `addBytes`, each with a new
    // writer. The disk files are written in both passes, but the memory pass never reads them.
    for (const bool fromMemory : {false, true}) {
        SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
        hpi::Writer writer;
        std::map<std::string, Bytes> expected;
        // `seed` is incremented before the disk name is built, so the files are "src2" to "src8".
        // Each entry gets its own file and its own sample bytes.
        std::uint32_t seed = 1;
        for (const auto& [path, size] : sizes) {
            expected[path] = sampleBytes(size, seed++);
            const auto disk = tmp / ("src" + std::to_string(seed));
            writeBytes(disk, expected[path]);
            ASSERT_TRUE(fromMemory ? writer.addBytes(path, expected[path]) : writer.addFile(path, disk.string()))
                << path;
        }
        const auto archive = (tmp / "out.hpi").string();
        const hpi::Result packed = writer.pack(archive, GetParam().method, options());
        ASSERT_TRUE(packed) << packed.message();
        const auto single = (tmp / "single.hpi").string();
        // Packs the same writer a second time with one thread. The archive must be byte-identical
        // to the one from the default thread count.
        ASSERT_TRUE(writer.pack(single, GetParam().method, options(1)));
        EXPECT_EQ(readBytes(archive), readBytes(single)) << "the bytes depend on the threads";

        hpi::Reader reader;
        const hpi::Result opened = reader.open(archive);
        ASSERT_TRUE(opened) << opened.message();
        Bytes out;
        for (const auto& [path, bytes] : expected) {
            const hpi::Result r = reader.extract(path, out);
            ASSERT_TRUE(r) << r.message();
            EXPECT_EQ(out, bytes) << path;
            // `find` is cast to an index here; this relies on `path` being present. The listed
            // size must equal the original length, including 0 for the empty file.
            EXPECT_EQ(reader.entries()[std::size_t(reader.find(path))].size, bytes.size());
            // Streamed, one chunk at a time, the same bytes.
            Bytes streamed;
            std::size_t largest = 0;
            // The callback gets the data piece by piece and returns true for each. `largest`
            // records the biggest piece, so the check below proves no piece exceeds one 65536-byte
            // chunk.
            ASSERT_TRUE(reader.extractTo(path, [&](const std::uint8_t* data, std::size_t size) {
                streamed.insert(streamed.end(), data, data + size);
                largest = std::max(largest, size);
                return true;
            }));
            EXPECT_EQ(streamed, bytes) << path;
            EXPECT_LE(largest, 65536u);
            // Checks the stored data of every entry as well, across every size and variant.
            EXPECT_TRUE(reader.checkStored(path)) << path;
        }
    }
}

// Each folder is followed by its contents, and siblings are sorted by their upper-cased names.
// "_top" comes last because '_' (0x5F) sorts after 'U' in upper case, though it would sort before
// 'u' in lower case. "units\\ARMA.fbi" and "UNITS\\Arma.FBI" become one entry, spelled as first
// added, and the folder keeps the spelling "units" from the first path that named it.
TEST_P(RoundTrip, TreeIsListedFoldersFirstInUpperCaseOrderAndFoundWithoutCase)
{
    hpi::Writer writer;
    const auto disk = tmp / "x";
    writeBytes(disk, sampleBytes(100, 7));
    // Added out of order, with a deep chain and names that differ only in case.
    for (const char* path : {"units\\zed.fbi", "Units\\arm_b.fbi", "units\\ARMA.fbi", "deep\\1\\2\\3\\4\\5\\6\\7\\8\\f",
                             "_top", "UNITS\\Arma.FBI"})
        ASSERT_TRUE(writer.addFile(path, disk.string())) << path;
    // "empty" has no files but is still listed. "units\\sub" joins a folder that already exists.
    ASSERT_TRUE(writer.addFolder("empty"));
    ASSERT_TRUE(writer.addFolder("units\\sub"));
    const auto archive = (tmp / "out.hpi").string();
    ASSERT_TRUE(writer.pack(archive, GetParam().method, options()));

    hpi::Reader reader;
    ASSERT_TRUE(reader.open(archive));
    std::vector<std::string> listed;
    for (const hpi::Entry& e : reader.entries())
        listed.push_back(e.path + (e.isFolder ? "/" : ""));
    const std::vector<std::string> expected = {"deep/",
                                               "deep\\1/",
                                               "deep\\1\\2/",
                                               "deep\\1\\2\\3/",
                                               "deep\\1\\2\\3\\4/",
                                               "deep\\1\\2\\3\\4\\5/",
                                               "deep\\1\\2\\3\\4\\5\\6/",
                                               "deep\\1\\2\\3\\4\\5\\6\\7/",
                                               "deep\\1\\2\\3\\4\\5\\6\\7\\8/",
                                               "deep\\1\\2\\3\\4\\5\\6\\7\\8\\f",
                                               "empty/",
                                               "units/",
                                               "units\\ARMA.fbi",
                                               "units\\arm_b.fbi",
                                               "units\\sub/",
                                               "units\\zed.fbi",
                                               "_top"};
    EXPECT_EQ(listed, expected);

    Bytes out;
    // A leading backslash and a different case still find the entry.
    ASSERT_TRUE(reader.extract("\\UNITS\\arma.fbi", out));
    EXPECT_EQ(out, sampleBytes(100, 7));
    // Extracting a folder is InvalidArgument, while a name that is not there at all is NotFound.
    EXPECT_EQ(reader.extract("units", out).status, hpi::Status::InvalidArgument);
    EXPECT_EQ(reader.extract("units\\none", out).status, hpi::Status::NotFound);
}

INSTANTIATE_TEST_SUITE_P(Archive, RoundTrip,
                         testing::Values(Variant{hpi::Method::Stored, 0, false}, Variant{hpi::Method::Lz77, 0, false},
                                         Variant{hpi::Method::Zlib, 0, false},
                                         Variant{hpi::Method::Stored, 0x7B, false},
                                         Variant{hpi::Method::Lz77, 0x7B, true}, Variant{hpi::Method::Zlib, 0xFF, true},
                                         Variant{hpi::Method::Lz77, 0, true}, Variant{hpi::Method::Zlib, 0x01, false}),
                         name);

class ManyFiles : public testing::TestWithParam<hpi::Method> {};

// Entry i of the many files: "<folder><i mod 7>\\<file><i><ext>".
std::string manyFilesEntry(std::string_view folder, int i, std::string_view file, std::string_view ext)
{
    std::string name = numbered(folder, i % 7, "\\");
    name += numbered(file, i, ext);
    return name;
}

TEST_P(ManyFiles, ThousandsOfFilesAndTheSameBytesWhateverTheThreads)
{
    fixtures::TempFolder tmp;
    hpi::Writer writer;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        const auto disk = tmp / "src" / std::to_string(i);
        // The size runs from 0 to 4999 bytes (i = 0 is empty). The seed is i, so the loop below
        // can regenerate the expected bytes.
        writeBytes(disk, sampleBytes(std::size_t(i * 37 % 5000), std::uint32_t(i)));
        ASSERT_TRUE(writer.addFile(manyFilesEntry("d", i, "file", ".txt"), disk.string()));
    }
    const auto one = (tmp / "one.hpi").string();
    const auto many = (tmp / "many.hpi").string();
    ASSERT_TRUE(writer.pack(one, GetParam(), hpi::PackOptions{1}));
    ASSERT_TRUE(writer.pack(many, GetParam(), hpi::PackOptions{6}));
    EXPECT_EQ(readBytes(one), readBytes(many));

    hpi::Reader reader;
    ASSERT_TRUE(reader.open(many));
    // 3000 files plus the seven folders d0 to d6.
    EXPECT_EQ(reader.entries().size(), std::size_t(kFiles + 7));
    Bytes out;
    for (int i = 0; i < kFiles; ++i) {
        // Looks each file up in upper case, so every one of the 3000 lookups also tests
        // case-insensitive finding.
        const hpi::Result r = reader.extract(manyFilesEntry("D", i, "FILE", ".TXT"), out);
        ASSERT_TRUE(r) << r.message();
        ASSERT_EQ(out, sampleBytes(std::size_t(i * 37 % 5000), std::uint32_t(i))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, ManyFiles, testing::Values(hpi::Method::Stored, hpi::Method::Lz77, hpi::Method::Zlib),
                         [](const testing::TestParamInfo<hpi::Method>& info) {
                             // Reuses `name` with key 0 and no scrambling, so the tests are named
                             // "Stored", "Lz77" and "Zlib".
                             return name({{info.param, 0, false}, info.index});
                         });

// A second file whose name differs only in case replaces the first file's contents but keeps its
// spelling. That name cannot then become a folder or hold a child.
TEST(Writer, NameEqualIgnoringCaseIsOneEntryWithTheLastContents)
{
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "first", "first");
    fixtures::writeFile(tmp / "second", "second");
    hpi::Writer writer;
    ASSERT_TRUE(writer.addFile("Dir\\Name.txt", (tmp / "first").string()));
    ASSERT_TRUE(writer.addFile("DIR\\name.TXT", (tmp / "second").string()));
    EXPECT_EQ(writer.addFolder("dir\\NAME.txt").status, hpi::Status::BadName);
    EXPECT_EQ(writer.addFile("dir\\name.txt\\x", (tmp / "first").string()).status, hpi::Status::BadName);
    const auto archive = (tmp / "a.hpi").string();
    ASSERT_TRUE(writer.pack(archive, hpi::Method::Zlib));

    hpi::Reader reader;
    ASSERT_TRUE(reader.open(archive));
    // Two entries: the folder "Dir" and the file after it.
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[1].path, "Dir\\Name.txt");
    Bytes out;
    ASSERT_TRUE(reader.extract("dir\\name.txt", out));
    EXPECT_EQ(text(out), "second");
}

TEST(Writer, PackReplacesAnOlderLargerFile)
{
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "f", "small");
    const auto archive = tmp / "a.hpi";
    // A 1 MiB file already sits at the archive path. The size check below shows that pack
    // truncates it rather than writing over its start.
    fixtures::writeFile(archive, std::string(1 << 20, 'x'));
    hpi::Writer writer;
    ASSERT_TRUE(writer.addFile("f", (tmp / "f").string()));
    ASSERT_TRUE(writer.pack(archive.string(), hpi::Method::Zlib));
    EXPECT_LT(std::filesystem::file_size(archive), 200u);
    hpi::Reader reader;
    Bytes out;
    ASSERT_TRUE(reader.open(archive.string()));
    ASSERT_TRUE(reader.extract("f", out));
    EXPECT_EQ(text(out), "small");
}

TEST(Writer, RefusesBadNamesAndMissingSourcesAndLeavesNoPartialArchive)
{
    fixtures::TempFolder tmp;
    fixtures::writeFile(tmp / "f", "x");
    hpi::Writer writer;
    // Rejected names: a parent step, an empty component, a forward slash, a drive prefix, a "."
    // component, a control character and the empty name.
    for (const char* bad : {"..\\x", "a\\\\b", "a/b", "c:x", "a\\.", "tab\there", ""})
        EXPECT_EQ(writer.addFile(bad, (tmp / "f").string()).status, hpi::Status::BadName) << bad;
    EXPECT_EQ(writer.addFile("ok", (tmp / "missing").string()).status, hpi::Status::IoError);
    // A path that is a folder, not a file, is an IoError just like a missing path.
    EXPECT_EQ(writer.addFile("ok", tmp.path().string()).status, hpi::Status::IoError);

    ASSERT_TRUE(writer.addFile("gone", (tmp / "f").string()));
    // The source is removed only after `addFile` succeeded, so the failure shows up in `pack`. The
    // result names the entry, and no archive file is left behind, even with four threads.
    std::filesystem::remove(tmp / "f");
    const auto archive = tmp / "a.hpi";
    const hpi::Result r = writer.pack(archive.string(), hpi::Method::Zlib, {4, 0, false});
    EXPECT_EQ(r.status, hpi::Status::IoError);
    EXPECT_EQ(r.entry, "gone");
    EXPECT_FALSE(std::filesystem::exists(archive));
}

} // namespace
