// Repacking an archive copies the stored data of the entries whose bytes did not change,
// when they are stored the way the new archive stores them, and packs the rest from disk.
//
// To see which of the two happened, the disk files of "unchanged" entries hold other bytes
// of the same size: a copied entry reads back as the source archive's, a packed one as the
// disk file's.
#include "ArchiveBytes.h"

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
    {"units\\small.fbi", 700},          {"units\\edge.fbi", 65536},       {"anims\\above.3do", 65537},
    {"anims\\big.3do", 5 * 65536 + 3},  {"anims\\huge.bmp", (2u << 20) + 5}, {"empty.txt", 0},
};
const std::string kChanged = "units\\small.fbi";

struct Fixture {
    fixtures::TempFolder tmp;
    std::map<std::string, Bytes> inArchive; // what the source archive holds
    std::map<std::string, Bytes> onDisk;    // what the extracted folder holds

    fs::path disk(const std::string& entry) const
    {
        std::string rel = entry;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        return tmp / "work" / rel;
    }

    // Packs the source archive; the folder then holds other bytes of the same sizes, and a
    // new text for the changed file.
    std::string makeSource(const Layout& layout, const std::string& name, std::uint32_t seed)
    {
        hpi::Writer w;
        for (const auto& [entry, size] : kSizes) {
            inArchive[entry] = sampleBytes(size, seed++);
            writeBytes(disk(entry), inArchive[entry]);
            EXPECT_TRUE(w.addFile(entry, disk(entry).string()));
        }
        const std::string archive = (tmp / name).string();
        const hpi::Result r = w.pack(archive, layout.method, {0, layout.key, layout.scramble});
        EXPECT_TRUE(r) << r.message();
        for (const auto& [entry, size] : kSizes) {
            onDisk[entry] = sampleBytes(size, seed++ + 1000);
            writeBytes(disk(entry), onDisk[entry]);
        }
        onDisk[kChanged] = sampleBytes(900, 4242);
        writeBytes(disk(kChanged), onDisk[kChanged]);
        return archive;
    }

    // A writer with every entry, the changed one from disk, the others offered for reuse.
    void addAll(hpi::Writer& w, const hpi::Reader& source, const std::string& prefix = {}) const
    {
        for (const auto& [entry, size] : kSizes) {
            const hpi::Result r = entry == kChanged ? w.addFile(prefix + entry, disk(entry).string())
                                                    : w.addFile(prefix + entry, disk(entry).string(), source, entry);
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
    }
}

struct Case {
    Layout source;
    Layout pack;
};

class Reuse : public testing::TestWithParam<Case> {};

TEST_P(Reuse, UnchangedEntriesAreCopiedWhenStoredAlikeElsePackedFromDisk)
{
    const Case& c = GetParam();
    Fixture f;
    const std::string archive = f.makeSource(c.source, "addon.hpi", 1);
    hpi::Reader source;
    ASSERT_TRUE(source.open(archive));
    const bool alike = c.source.method == c.pack.method;
    for (const hpi::Entry& e : source.entries()) {
        if (!e.isFolder) {
            EXPECT_EQ(e.method, e.size ? c.source.method : hpi::Method::Stored) << e.path;
        }
    }

    hpi::Writer w;
    f.addAll(w, source);
    // Into the open source's own path, as a repack does; a second time on one thread.
    const hpi::PackOptions options{0, c.pack.key, c.pack.scramble};
    const hpi::Result packed = w.pack(archive, c.pack.method, options);
    ASSERT_TRUE(packed) << packed.message();
    const std::string one = (f.tmp / "one.hpi").string();
    ASSERT_TRUE(w.pack(one, c.pack.method, {1, c.pack.key, c.pack.scramble}));
    EXPECT_EQ(readBytes(archive), readBytes(one));

    std::map<std::string, Bytes> expected;
    for (const auto& [entry, size] : kSizes)
        expected[entry] = alike && size && entry != kChanged ? f.inArchive[entry] : f.onDisk[entry];
    expectContents(archive, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Archive, Reuse,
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

TEST(Reuse, EntriesFromArchivesOfOtherMethodsMixInOneArchive)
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
        const bool copied = size && entry != kChanged;
        expected["z\\" + entry] = copied ? zlibSide.inArchive[entry] : zlibSide.onDisk[entry];
        expected["l\\" + entry] = lz77Side.onDisk[entry];
    }
    expectContents(out, expected);
}

// The source's single file "f" is packed, then damaged at `at` (an offset from the start of
// its stored data) before the repack.
TEST(Reuse, StoredDataThatDoesNotCheckOutIsPackedFromDiskInstead)
{
    const std::size_t size = 3 * 65536 + 17;
    const std::size_t table = 4 * 4;
    constexpr std::size_t kLastByte = std::size_t(-1);
    struct Damage {
        const char* what;
        std::size_t at; // from the start of the file's stored data
        std::uint8_t add;
        bool closeSource = false;
    };
    const std::vector<Damage> damages = {
        {"a data byte (checksum)", kLastByte, 1},
        {"a chunk table entry", 4, 1},
        {"the chunk table past the end of the file", 7, 0x40},
        {"a chunk's plain size", table + 11, 1},
        {"a chunk's marker", table, 1},
        {"the source archive was closed", 0, 0, true},
    };
    for (Damage d : damages) {
        SCOPED_TRACE(d.what);
        fixtures::TempFolder tmp;
        const Bytes inArchive = sampleBytes(size, 5);
        const Bytes onDisk = sampleBytes(size, 6);
        writeBytes(tmp / "f", inArchive);
        hpi::Writer first;
        ASSERT_TRUE(first.addFile("f", (tmp / "f").string()));
        const auto archive = tmp / "a.hpi";
        ASSERT_TRUE(first.pack(archive.string(), hpi::Method::Zlib));
        writeBytes(tmp / "f", onDisk);

        Bytes bytes = readBytes(archive);
        const std::size_t dataAt = get32(bytes, 8); // our writer puts the data after the directory
        if (d.at == kLastByte)
            d.at = bytes.size() - dataAt - 1;
        bytes[dataAt + d.at] = std::uint8_t(bytes[dataAt + d.at] + d.add);
        writeBytes(archive, bytes);

        hpi::Reader source;
        ASSERT_TRUE(source.open(archive.string()));
        hpi::Writer w;
        ASSERT_TRUE(w.addFile("f", (tmp / "f").string(), source, "F"));
        if (d.closeSource)
            source.close();
        const hpi::Result r = w.pack(archive.string(), hpi::Method::Zlib);
        ASSERT_TRUE(r) << r.message();
        expectContents(archive.string(), {{"f", onDisk}});
    }
}

TEST(Reuse, AnEntryOfAnotherSizeOrMissingIsPackedFromDisk)
{
    Fixture f;
    const std::string archive = f.makeSource({hpi::Method::Zlib, 0, false}, "addon.hpi", 1);
    hpi::Reader source;
    ASSERT_TRUE(source.open(archive));
    hpi::Writer w;
    // The changed file offered for reuse by mistake, and a name the source does not hold.
    ASSERT_TRUE(w.addFile(kChanged, f.disk(kChanged).string(), source, kChanged));
    ASSERT_TRUE(w.addFile("units\\edge.fbi", f.disk("units\\edge.fbi").string(), source, "units\\none.fbi"));
    ASSERT_TRUE(w.addFile("units\\folder", f.disk("units\\edge.fbi").string(), source, "units"));
    const std::string out = (f.tmp / "out.hpi").string();
    ASSERT_TRUE(w.pack(out, hpi::Method::Zlib));
    expectContents(out, {{kChanged, f.onDisk[kChanged]},
                         {"units\\edge.fbi", f.onDisk["units\\edge.fbi"]},
                         {"units\\folder", f.onDisk["units\\edge.fbi"]}});
}

} // namespace
