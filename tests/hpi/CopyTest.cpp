// A new archive made from an old one: unchanged entries keep their stored data (copied as
// it is stored, checked, never decompressed), whatever method the new archive packs its own
// files with; files given in memory are packed.
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <map>

using namespace hpitest;
namespace fs = std::filesystem;

namespace {

struct Layout {
    hpi::Method method;
    std::uint8_t key;
    bool scramble;
};

std::string layoutName(const Layout& l)
{
    const char* methods[] = {"Stored", "Lz77", "Zlib"};
    return std::string(methods[int(l.method)]) + (l.key ? "_Key" : "") + (l.scramble ? "_Scrambled" : "");
}

// Sizes at the chunk edges, one stored file larger than a copy piece, and an empty one.
const std::map<std::string, std::size_t> kSizes = {
    {"units\\small.fbi", 700},         {"units\\edge.fbi", 65536},          {"anims\\above.3do", 65537},
    {"anims\\big.3do", 5 * 65536 + 3}, {"anims\\huge.bmp", (2u << 20) + 5}, {"empty.txt", 0},
};
const std::string kChanged = "units\\small.fbi";

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Fixture {
    fixtures::TempFolder tmp;
    std::map<std::string, Bytes> inArchive; // what the source archive holds
    Bytes changed = sampleBytes(900, 4242); // the new bytes of kChanged

    // Packs the source archive from files of the disk.
    std::string makeSource(const Layout& layout, const std::string& name, std::uint32_t seed)
    {
        hpi::Writer w;
        for (const auto& [entry, size] : kSizes) {
            inArchive[entry] = sampleBytes(size, seed++);
            const fs::path disk = tmp / "src" / std::to_string(seed);
            writeBytes(disk, inArchive[entry]);
            EXPECT_TRUE(w.addFile(entry, disk.string()));
        }
        const std::string archive = (tmp / name).string();
        const hpi::Result r = w.pack(archive, layout.method, {0, layout.key, layout.scramble});
        EXPECT_TRUE(r) << r.message();
        fs::remove_all(tmp / "src");
        return archive;
    }

    // A writer with every entry of the source: the changed one from memory, the others copied.
    void addAll(hpi::Writer& w, const hpi::Reader& source, const std::string& prefix = {}) const
    {
        for (const auto& [entry, size] : kSizes) {
            const hpi::Result r = entry == kChanged
                                      ? w.addBytes(prefix + entry, changed)
                                      : w.addCopy(prefix + entry, source, std::size_t(source.find(entry)));
            ASSERT_TRUE(r) << r.message();
        }
    }
};

void expectContents(const std::string& archive, const std::map<std::string, Bytes>& expected)
{
    hpi::Reader reader;
    const hpi::Result opened = reader.open(archive);
    ASSERT_TRUE(opened) << opened.message();
    std::size_t files = 0;
    for (const hpi::Entry& e : reader.entries())
        files += e.isFolder ? 0 : 1;
    EXPECT_EQ(files, expected.size());
    Bytes out;
    for (const auto& [entry, bytes] : expected) {
        const hpi::Result r = reader.extract(entry, out);
        ASSERT_TRUE(r) << r.message();
        EXPECT_TRUE(out == bytes) << entry;
        EXPECT_TRUE(reader.checkStored(entry)) << entry;
    }
}

struct Case {
    Layout source;
    Layout pack;
};

class Copy : public testing::TestWithParam<Case> {};

TEST_P(Copy, UnchangedEntriesKeepTheirStoredDataWhateverThePackMethod)
{
    const Case& c = GetParam();
    Fixture f;
    const std::string archive = f.makeSource(c.source, "addon.hpi", 1);
    hpi::Reader source;
    ASSERT_TRUE(source.open(archive));

    hpi::Writer w;
    f.addAll(w, source);
    // Into the open source's own path, as an edit does; a second time on one thread.
    const hpi::PackOptions options{0, c.pack.key, c.pack.scramble};
    const hpi::Result packed = w.pack(archive, c.pack.method, options);
    ASSERT_TRUE(packed) << packed.message();
    const std::string one = (f.tmp / "one.hpi").string();
    ASSERT_TRUE(w.pack(one, c.pack.method, {1, c.pack.key, c.pack.scramble}));
    EXPECT_EQ(readBytes(archive), readBytes(one));

    std::map<std::string, Bytes> expected = f.inArchive;
    expected[kChanged] = f.changed;
    expectContents(archive, expected);
    // Copied entries keep the method they were stored with; the new file has the pack's.
    hpi::Reader back;
    ASSERT_TRUE(back.open(archive));
    for (const auto& [entry, size] : kSizes) {
        const hpi::Method want = size == 0 ? hpi::Method::Stored : entry == kChanged ? c.pack.method : c.source.method;
        EXPECT_EQ(back.entries()[std::size_t(back.find(entry))].method, want) << entry;
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, Copy,
                         testing::Values(Case{{hpi::Method::Zlib, 0, false}, {hpi::Method::Zlib, 0, false}},
                                         Case{{hpi::Method::Zlib, 0x7B, true}, {hpi::Method::Zlib, 0, false}},
                                         Case{{hpi::Method::Lz77, 0xFF, false}, {hpi::Method::Lz77, 0x13, true}},
                                         Case{{hpi::Method::Lz77, 0, true}, {hpi::Method::Lz77, 0x42, false}},
                                         Case{{hpi::Method::Stored, 0x7B, false}, {hpi::Method::Stored, 0x01, false}},
                                         Case{{hpi::Method::Stored, 0, false}, {hpi::Method::Zlib, 0, false}},
                                         Case{{hpi::Method::Zlib, 0x7B, false}, {hpi::Method::Lz77, 0, false}},
                                         Case{{hpi::Method::Lz77, 0, false}, {hpi::Method::Stored, 0, false}}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return layoutName(info.param.source) + "_to_" + layoutName(info.param.pack);
                         });

TEST(Copy, EntriesFromArchivesOfOtherMethodsMixInOneArchive)
{
    Fixture zlibSide, lz77Side;
    const std::string zlibArchive = zlibSide.makeSource({hpi::Method::Zlib, 0x21, true}, "z.hpi", 1);
    const std::string lz77Archive = lz77Side.makeSource({hpi::Method::Lz77, 0, false}, "l.hpi", 50);
    hpi::Reader z, l;
    ASSERT_TRUE(z.open(zlibArchive));
    ASSERT_TRUE(l.open(lz77Archive));
    hpi::Writer w;
    zlibSide.addAll(w, z, "z\\");
    lz77Side.addAll(w, l, "l\\");
    const std::string out = (zlibSide.tmp / "mixed.hpi").string();
    ASSERT_TRUE(w.pack(out, hpi::Method::Zlib, {3}));

    std::map<std::string, Bytes> expected;
    for (const auto& [entry, size] : kSizes) {
        expected["z\\" + entry] = entry == kChanged ? zlibSide.changed : zlibSide.inArchive[entry];
        expected["l\\" + entry] = entry == kChanged ? lz77Side.changed : lz77Side.inArchive[entry];
    }
    expectContents(out, expected);
}

// A chunk whose stream is damaged but whose checksum fits is copied as it is: nothing is
// decompressed on the way, so the new archive holds the same damaged chunk.
TEST(Copy, StoredChunksAreNeverDecompressed)
{
    fixtures::TempFolder tmp;
    const Bytes garbage = sampleBytes(500, 3); // no zlib stream
    const Bytes source = singleFileArchive(1000, 2, {makeChunk(2, garbage, 1000)});
    hpi::Reader reader;
    ASSERT_TRUE(reader.openBytes(source, "damaged.hpi"));
    Bytes out;
    ASSERT_EQ(reader.extract("f", out).status, hpi::Status::BadData);
    ASSERT_TRUE(reader.checkStored("f"));

    hpi::Writer w;
    ASSERT_TRUE(w.addCopy("f", reader, 0));
    const auto copy = tmp / "copy.hpi";
    ASSERT_TRUE(w.pack(copy.string(), hpi::Method::Lz77));
    hpi::Reader back;
    ASSERT_TRUE(back.open(copy.string()));
    const hpi::Result r = back.extract("f", out);
    EXPECT_EQ(r.status, hpi::Status::BadData);
    EXPECT_NE(r.reason.find("zlib stream is damaged"), std::string::npos) << r.message();
    const Bytes bytes = readBytes(copy);
    EXPECT_TRUE(std::search(bytes.begin(), bytes.end(), garbage.begin(), garbage.end()) != bytes.end());
}

// The source's single file "f" is packed, then damaged at `at` (an offset from the start of
// its stored data) before the copy: the pack fails naming the entry, and the archive it
// was to replace (the source itself) stays as it was.
TEST(Copy, StoredDataThatDoesNotCheckOutFailsThePack)
{
    const std::size_t size = 3 * 65536 + 17;
    const std::size_t table = 4 * 4;
    constexpr std::size_t kLastByte = std::size_t(-1);
    struct Damage {
        const char* what;
        std::size_t at; // from the start of the file's stored data
        std::uint8_t add;
        const char* says;
    };
    const std::vector<Damage> damages = {
        {"a data byte (checksum)", kLastByte, 1, "checksum does not match"},
        {"a chunk table entry", 4, 1, "chunks lie outside the file"},
        {"the chunk table past the end of the file", 7, 0x40, "chunks lie outside the file"},
        {"a chunk's plain size", table + 11, 1, "plain size"},
        {"a chunk's marker", table, 1, "wrong chunk marker"},
    };
    for (Damage d : damages) {
        SCOPED_TRACE(d.what);
        fixtures::TempFolder tmp;
        writeBytes(tmp / "f", sampleBytes(size, 5));
        hpi::Writer first;
        ASSERT_TRUE(first.addFile("f", (tmp / "f").string()));
        const auto archive = tmp / "a.hpi";
        ASSERT_TRUE(first.pack(archive.string(), hpi::Method::Zlib));
        fs::remove(tmp / "f");

        Bytes bytes = readBytes(archive);
        const std::size_t dataAt = get32(bytes, 8); // our writer puts the data after the directory
        if (d.at == kLastByte)
            d.at = bytes.size() - dataAt - 1;
        bytes[dataAt + d.at] = std::uint8_t(bytes[dataAt + d.at] + d.add);
        writeBytes(archive, bytes);

        hpi::Reader source;
        ASSERT_TRUE(source.open(archive.string()));
        EXPECT_EQ(source.checkStored("f").status, hpi::Status::BadData);
        hpi::Writer w;
        ASSERT_TRUE(w.addCopy("f", source, 0));
        const hpi::Result r = w.pack(archive.string(), hpi::Method::Zlib);
        EXPECT_EQ(r.status, hpi::Status::BadData) << r.message();
        EXPECT_EQ(r.entry, "f");
        EXPECT_NE(r.reason.find(d.says), std::string::npos) << r.message();
        EXPECT_EQ(readBytes(archive), bytes);
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"a.hpi"});
    }
}

TEST(Copy, OnlyAFileOfAnOpenArchiveCanBeCopied)
{
    Fixture f;
    const std::string archive = f.makeSource({hpi::Method::Zlib, 0, false}, "addon.hpi", 1);
    hpi::Reader source;
    ASSERT_TRUE(source.open(archive));
    hpi::Writer w;
    EXPECT_EQ(w.addCopy("x", source, source.entries().size()).status, hpi::Status::NotFound);
    EXPECT_EQ(w.addCopy("x", source, std::size_t(source.find("units"))).status, hpi::Status::InvalidArgument);
    EXPECT_EQ(w.addCopy("..\\x", source, std::size_t(source.find(kChanged))).status, hpi::Status::BadName);
    hpi::Reader closed;
    EXPECT_EQ(w.addCopy("x", closed, 0).status, hpi::Status::InvalidArgument);

    // A source closed before the pack fails it, and nothing is written.
    ASSERT_TRUE(w.addCopy("x", source, std::size_t(source.find(kChanged))));
    source.close();
    const auto out = f.tmp / "out.hpi";
    EXPECT_EQ(w.pack(out.string(), hpi::Method::Zlib).status, hpi::Status::InvalidArgument);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
