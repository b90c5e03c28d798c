// Reading an entry from a file reads that entry's stored bytes, not those of its neighbours,
// and reads them right wherever the source's reads begin and end: over large entries,
// across chunks, in any order, and when a size claims more than the file holds.
#include "GameFolderBuilder.h"
#include "hpi/Directory.h"
#include "hpi/ReaderImpl.h"
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>

using namespace hpitest;

namespace {

std::uint64_t bytesRead(const hpi::Reader& reader) { return hpi::ReaderAccess::impl(reader)->source.bytesRead(); }
std::uint64_t reads(const hpi::Reader& reader) { return hpi::ReaderAccess::impl(reader)->source.reads(); }

// What reading entries of an archive must read at the least: the header with the directory,
// and of each file its data, or its chunk table and chunks.
struct Layout {
    std::uint64_t head = 0;
    std::map<std::string, std::uint64_t> stored; // by path as stored
};

Layout layoutOf(const Bytes& archive)
{
    Bytes a = archive;
    hpi::crypt::apply(a.data() + 20, a.size() - 20, 20, hpi::crypt::keyMask(get32(a, 12)));
    const std::uint32_t dirEnd = get32(a, 8), dirStart = get32(a, 16);
    std::vector<hpi::directory::Item> items;
    const std::string error =
        hpi::directory::parse(std::vector<std::uint8_t>(a.begin() + dirStart, a.begin() + dirEnd), dirStart, items);
    EXPECT_EQ(error, "");
    Layout layout;
    layout.head = 20 + (dirEnd - dirStart);
    for (const hpi::directory::Item& item : items) {
        if (item.isFolder)
            continue;
        std::uint64_t stored = item.size;
        if (item.method != 0) {
            const std::uint64_t count = (std::uint64_t(item.size) + 65535) / 65536;
            stored = count * 4;
            for (std::uint64_t c = 0; c < count; ++c)
                stored += get32(a, item.dataAt + 4 * c);
        }
        layout.stored[item.path] = stored;
    }
    return layout;
}

// Text that compresses as definition files do.
Bytes definitionText(std::size_t size, int k)
{
    std::string t = "[UNITINFO]\r\n\t{\r\n";
    for (int i = 0; t.size() < size; ++i)
        t += "\tKey" + std::to_string(i) + "=" + std::to_string((i * 37 + k) % 1000) + ";\r\n";
    t.resize(size);
    return Bytes(t.begin(), t.end());
}

Bytes noiseBytes(std::size_t size, unsigned seed)
{
    const std::string s = fixtures::noise(size, seed);
    return Bytes(s.begin(), s.end());
}

struct Variant {
    hpi::Method method;
    std::uint8_t key;
};

class BytesRead : public testing::TestWithParam<Variant> {
protected:
    // Packs the files into an archive of the variant's method and key; its bytes.
    Bytes pack(const std::map<std::string, Bytes>& files)
    {
        hpi::Writer writer;
        for (const auto& [path, bytes] : files)
            EXPECT_TRUE(writer.addBytes(path, bytes)) << path;
        const hpi::Result packed = writer.pack(archive.string(), GetParam().method, {1, GetParam().key, false});
        EXPECT_TRUE(packed) << packed.message();
        return readBytes(archive);
    }

    fixtures::TempFolder tmp;
    std::filesystem::path archive = tmp / "a.hpi";
};

std::string variantName(const testing::TestParamInfo<Variant>& info)
{
    const char* methods[] = {"Stored", "Lz77", "Zlib"};
    return std::string(methods[int(info.param.method)]) + (info.param.key ? "_Key" : "");
}

// Small definition files between large entries nobody asks for: each of the three ways of
// reading an entry reads little more than the directory and that entry's stored bytes.
TEST_P(BytesRead, ASmallEntryBesideLargeOnesReadsOnlyItsOwnBytes)
{
    const std::map<std::string, Bytes> files = {
        {"anims\\arm.gaf", sampleBytes(3u << 20, 1)},  {"maps\\coast.ota", definitionText(1500, 2)},
        {"maps\\coast.tnt", sampleBytes(5u << 20, 3)}, {"sounds\\boom.wav", sampleBytes(2u << 20, 4)},
        {"units\\tank.fbi", definitionText(2500, 5)},  {"weapons\\gun.tdf", definitionText(900, 6)},
    };
    const Layout layout = layoutOf(pack(files));
    const std::vector<std::string> small = {"maps\\coast.ota", "units\\tank.fbi", "weapons\\gun.tdf"};

    enum class Way { Extract, ExtractTo, ExtractToFile };
    for (const Way way : {Way::Extract, Way::ExtractTo, Way::ExtractToFile}) {
        SCOPED_TRACE(int(way));
        // One entry alone, then the three in the order a reading meets them.
        for (std::size_t n : {std::size_t(1), small.size()}) {
            hpi::Reader reader;
            ASSERT_TRUE(reader.open(archive.string()));
            std::uint64_t needed = layout.head;
            for (std::size_t k = 0; k < n; ++k) {
                const std::string& path = small[k];
                Bytes out;
                hpi::Result r;
                if (way == Way::Extract) {
                    r = reader.extract(path, out);
                } else if (way == Way::ExtractTo) {
                    r = reader.extractTo(path, [&](const std::uint8_t* data, std::size_t size) {
                        out.insert(out.end(), data, data + size);
                        return true;
                    });
                } else {
                    const auto disk = tmp / "out.bin";
                    r = reader.extractToFile(path, disk.string());
                    out = readBytes(disk);
                }
                ASSERT_TRUE(r) << r.message();
                EXPECT_EQ(out, files.at(path)) << path;
                needed += layout.stored.at(path);
            }
            EXPECT_LE(double(bytesRead(reader)), 1.25 * double(needed))
                << n << " entries: read " << bytesRead(reader) << " bytes, needed " << needed << " of "
                << std::filesystem::file_size(archive);
        }
    }
}

// Entries larger than a read, whose chunks straddle where one read ends and the next
// begins, come back exactly in any order (encrypted ones decrypted by their offsets), and a
// walk over every entry reads each stored byte about once.
TEST_P(BytesRead, EntriesAcrossReadsComeBackExactlyInAnyOrder)
{
    std::map<std::string, Bytes> files;
    const std::size_t sizes[] = {1, 700, 65535, 65537, (256u << 10) - 3, (256u << 10) + 5, 3u << 20, (4u << 20) + 77};
    std::uint32_t seed = 10;
    for (const std::size_t size : sizes) {
        files["data\\n" + std::to_string(size) + ".bin"] = sampleBytes(size, seed++);
        files["noise\\n" + std::to_string(size) + ".bin"] = noiseBytes(size, seed++);
    }
    const Bytes bytes = pack(files);
    const Layout layout = layoutOf(bytes);

    hpi::Reader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    std::vector<std::string> forward;
    for (const auto& [path, unused] : files)
        forward.push_back(path);
    std::uint64_t needed = layout.head;
    Bytes out;
    for (const std::string& path : forward) {
        const hpi::Result r = reader.extract(path, out);
        ASSERT_TRUE(r) << r.message();
        EXPECT_EQ(out, files.at(path)) << path;
        needed += layout.stored.at(path);
    }
    EXPECT_LE(double(bytesRead(reader)), 1.25 * double(needed))
        << "read " << bytesRead(reader) << " bytes, needed " << needed;

    // Backwards, each entry twice, streamed and checked between.
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
        for (int twice = 0; twice < 2; ++twice) {
            Bytes streamed;
            const hpi::Result r = reader.extractTo(*it, [&](const std::uint8_t* data, std::size_t size) {
                streamed.insert(streamed.end(), data, data + size);
                return true;
            });
            ASSERT_TRUE(r) << r.message();
            EXPECT_EQ(streamed, files.at(*it)) << *it;
            EXPECT_TRUE(reader.checkStored(*it)) << *it;
        }
    }
}

// Thousands of small entries read in the order they are stored, as a check, a whole
// extraction or a repack reads them: a few reads for all of them, each byte read about once.
TEST_P(BytesRead, AWalkOverEveryEntryInOrderCostsFewReads)
{
    std::map<std::string, Bytes> files;
    for (int k = 0; k < 3000; ++k)
        files["units\\u" + std::to_string(10000 + k) + ".fbi"] = definitionText(600 + std::size_t(k % 7) * 200, k);
    const Layout layout = layoutOf(pack(files));
    std::uint64_t needed = layout.head;
    for (const auto& [path, stored] : layout.stored)
        needed += stored;

    enum class Walk { Extract, Check, Repack };
    for (const Walk walk : {Walk::Extract, Walk::Check, Walk::Repack}) {
        SCOPED_TRACE(int(walk));
        hpi::Reader reader;
        ASSERT_TRUE(reader.open(archive.string()));
        hpi::Writer writer;
        Bytes out;
        for (std::size_t i = 0; i < reader.entries().size(); ++i) {
            const hpi::Entry& e = reader.entries()[i];
            if (e.isFolder)
                continue;
            if (walk == Walk::Extract) {
                ASSERT_TRUE(reader.extractAt(i, out));
                EXPECT_EQ(out, files.at(e.path)) << e.path;
            } else if (walk == Walk::Check) {
                ASSERT_TRUE(reader.checkStoredAt(i)) << e.path;
            } else {
                ASSERT_TRUE(writer.addCopy(e.path, reader, i));
            }
        }
        if (walk == Walk::Repack) {
            const hpi::Result packed = writer.pack((tmp / "copy.hpi").string(), GetParam().method, {1});
            ASSERT_TRUE(packed) << packed.message();
        }
        EXPECT_LE(reads(reader), files.size() / 10);
        EXPECT_LE(double(bytesRead(reader)), 1.25 * double(needed))
            << "read " << bytesRead(reader) << " bytes, needed " << needed;
    }
}

INSTANTIATE_TEST_SUITE_P(Archive, BytesRead,
                         testing::Values(Variant{hpi::Method::Stored, 0}, Variant{hpi::Method::Lz77, 0},
                                         Variant{hpi::Method::Zlib, 0}, Variant{hpi::Method::Lz77, 0x5A},
                                         Variant{hpi::Method::Zlib, 0x5A}),
                         variantName);

// Sizes that claim more than the file holds are refused from a file as from memory, and
// never make the reader read more than the file.
TEST(BytesReadDamaged, SizesClaimingPastTheEndOfTheFileAreRefused)
{
    const Bytes plain = sampleBytes(3000, 7);
    Bytes chunk = makeChunk(0, plain, 3000);
    struct Case {
        const char* name;
        Bytes archive;
        const char* reason;
    };
    std::vector<Case> cases;
    // A stored file of 3000 bytes claiming 2 MiB.
    cases.push_back({"stored", singleFileArchive(2u << 20, 0, {plain}), "data lies outside the file"});
    // A compressed file whose chunk table claims a chunk longer than the rest of the file.
    Bytes longTable = singleFileArchive(3000, 1, {chunk});
    set32(longTable, 48, 1u << 20);
    cases.push_back({"table", longTable, "chunks lie outside the file"});
    // 4 GiB claimed: a chunk table of 256 KiB that is not there.
    cases.push_back({"huge", singleFileArchive(0xFFFFFFFF, 2, {chunk}), "chunk table lies outside the file"});
    // A chunk header claiming more data than its table entry (and the file) holds.
    Bytes longHeader = singleFileArchive(3000, 1, {chunk});
    set32(longHeader, 52 + 7, 1u << 20);
    cases.push_back({"header", longHeader, "chunk size differs from the chunk table"});

    fixtures::TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = tmp / (std::string(c.name) + ".hpi");
        writeBytes(file, c.archive);
        hpi::Reader reader;
        ASSERT_TRUE(reader.open(file.string()));
        Bytes out;
        const hpi::Result extracted = reader.extract("f", out);
        EXPECT_EQ(extracted.status, hpi::Status::BadData);
        EXPECT_NE(extracted.reason.find(c.reason), std::string::npos) << extracted.reason;
        const hpi::Result streamed = reader.extractTo("f", [](const std::uint8_t*, std::size_t) { return true; });
        EXPECT_EQ(streamed.reason, extracted.reason);
        EXPECT_EQ(reader.checkStored("f").reason, extracted.reason);
        EXPECT_LE(bytesRead(reader), 3 * c.archive.size());
    }
}

// An archive cut short after it was opened: an entry beyond the new end fails with a read
// error; one before it still reads.
TEST(BytesReadDamaged, AFileCutShortWhileOpenFailsWhereItIsCut)
{
    fixtures::TempFolder tmp;
    const auto file = tmp / "cut.hpi";
    const std::map<std::string, Bytes> files = {{"a\\first.fbi", definitionText(4000, 1)},
                                                {"b\\big.tnt", noiseBytes(6u << 20, 2)},
                                                {"c\\last.fbi", definitionText(4000, 3)}};
    hpi::Writer writer;
    for (const auto& [path, bytes] : files)
        ASSERT_TRUE(writer.addBytes(path, bytes));
    ASSERT_TRUE(writer.pack(file.string(), hpi::Method::Zlib, {1}));
    hpi::Reader reader;
    ASSERT_TRUE(reader.open(file.string()));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    Bytes out;
    const hpi::Result last = reader.extract("c\\last.fbi", out);
    EXPECT_EQ(last.status, hpi::Status::IoError);
    EXPECT_EQ(last.reason, "file changed while being read");
    const hpi::Result first = reader.extract("a\\first.fbi", out);
    ASSERT_TRUE(first) << first.message();
    EXPECT_EQ(out, files.at("a\\first.fbi"));
}

} // namespace
