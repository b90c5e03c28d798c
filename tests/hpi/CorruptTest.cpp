// Damaged and hostile archives give errors that name the archive, the entry and the fault.
#include "hpi/Lz77.h"
#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <libdeflate.h>

using namespace hpitest;

namespace {

// Builds a zlib stream at compression level 6 with libdeflate, for use as the packed data of
// method-2 chunks.
Bytes zlib(const Bytes& in)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The buffer starts at the compress bound, so the stream always fits, and the resize then
    // trims it to the length actually written.
    Bytes out(libdeflate_zlib_compress_bound(c, in.size()));
    out.resize(libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Opens the bytes and extracts every file; the first failure, or Ok.
hpi::Result openAndExtractAll(const Bytes& bytes)
{
    hpi::Reader reader;
    // Every case below expects Result::archive to be "bad.hpi", so this name must match those
    // checks.
    hpi::Result r = reader.openBytes(bytes, "bad.hpi");
    Bytes out;
    // Checking r in the loop condition stops at the first failing entry, and a failed open skips
    // the loop at once, so the open error is what comes back.
    for (std::size_t i = 0; r && i < reader.entries().size(); ++i)
        if (!reader.entries()[i].isFolder)
            r = reader.extract(reader.entries()[i].path, out);
    return r;
}

// The 70000 plain bytes split into a raw first chunk of 65536 and an LZ77 second chunk of 70000 -
// 65536 = 4464.
TEST(Reader, ReadsChunksStoredRawAndHandMadeVariants)
{
    const Bytes plain = sampleBytes(70000, 5);
    const Bytes first(plain.begin(), plain.begin() + 65536), second(plain.begin() + 65536, plain.end());
    hpi::lz77::Encoder lz;
    Bytes lzSecond;
    lz.encode(second.data(), second.size(), lzSecond);
    // A file whose chunks mix raw, zlib and scrambled LZ77, in an encrypted archive.
    for (std::uint8_t key : {0, 0x42}) {
        const Bytes a =
            singleFileArchive(70000, 2, {makeChunk(0, first, 65536), makeChunk(1, lzSecond, 4464, true)}, key);
        hpi::Reader reader;
        ASSERT_TRUE(reader.openBytes(a, "raw.hpi"));
        Bytes out;
        // The error cases below report the entry as "f", so asking for "F" succeeds only because
        // lookup ignores case.
        const hpi::Result r = reader.extract("F", out);
        ASSERT_TRUE(r) << r.message();
        EXPECT_EQ(out, plain);
    }
    // A single zlib chunk, passed with the same true flag as the LZ77 chunk, in an archive built
    // with key 3.
    const Bytes z = singleFileArchive(65536, 2, {makeChunk(2, zlib(first), 65536, true)}, 3);
    EXPECT_TRUE(openAndExtractAll(z));
}

TEST(Reader, DamagedArchivesGiveErrorsNamingTheFault)
{
    const Bytes data = sampleBytes(1000, 8);
    // One file "f" of 1000 bytes as a single zlib chunk; every case damages a copy of this
    // archive.
    const Bytes good = singleFileArchive(1000, 2, {makeChunk(2, zlib(data), 1000)});
    ASSERT_TRUE(openAndExtractAll(good));
    // The file record holds the data offset at 39, the size at 43 and the method at 47, so the
    // table of one 4-byte value starts at 48 and the chunk at 52; the chunk cases add the offsets
    // of its fields to this.
    const std::size_t chunkAt = 48 + 4; // after the one-value chunk table

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason; // a part of the expected reason
        // Faults in the header and directory are found while opening, before any entry is known,
        // so only the data faults name the entry "f".
        bool namesEntry;
    };
    const std::vector<Case> cases = {
        {"truncated header", [](Bytes& a) { a.resize(19); }, "too short", false},
        {"empty file", [](Bytes& a) { a.clear(); }, "too short", false},
        {"wrong marker", [](Bytes& a) { a[0] = 'X'; }, "wrong marker", false},
        {"saved game", [](Bytes& a) { set32(a, 4, 0x4B4E4142); }, "saved game", false},
        {"directory past the end", [](Bytes& a) { set32(a, 8, 1u << 30); }, "outside the file", false},
        {"directory before the header", [](Bytes& a) { set32(a, 16, 4); }, "outside the file", false},
        {"huge entry count", [](Bytes& a) { set32(a, 20, 0xFFFFFFFF); }, "outside the directory", false},
        {"entries past the directory", [](Bytes& a) { set32(a, 24, 45); }, "outside the directory", false},
        {"name past the end", [](Bytes& a) { set32(a, 28, 0xFFFFFFF0); }, "outside the directory", false},
        {"name without its end",
         [](Bytes& a) {
             // Aiming the name at the method byte and making that byte non-zero leaves the name
             // with no terminator inside the directory.
             a[47] = 'y';
             set32(a, 28, 47);
         },
         "runs past", false},
        {"file record outside", [](Bytes& a) { set32(a, 32, 44); }, "outside the directory", false},
        {"truncated data", [](Bytes& a) { a.resize(a.size() - 3); }, "outside the file", true},
        {"data offset past the end", [](Bytes& a) { set32(a, 39, 0xFFFFFFF0); }, "outside the file", true},
        {"unknown method", [](Bytes& a) { a[47] = 7; }, "unknown compression method", true},
        {"size larger than the chunks", [](Bytes& a) { set32(a, 43, 0x7FFFFFFF); }, "outside the file", true},
        {"stored size past the end",
         [](Bytes& a) {
             // Method 0 reads the size straight from the data offset, and 5000 bytes run past the
             // end of this small archive.
             a[47] = 0;
             set32(a, 43, 5000);
         },
         "outside the file", true},
        {"chunk table lies", [](Bytes& a) { set32(a, 48, get32(a, 48) + 1); }, "outside the file", true},
        {"wrong chunk marker", [=](Bytes& a) { a[chunkAt] = 'X'; }, "chunk marker", true},
        {"chunk plain size lies", [=](Bytes& a) { set32(a, chunkAt + 11, 999); }, "plain size", true},
        {"chunk packed size lies", [=](Bytes& a) { set32(a, chunkAt + 7, get32(a, chunkAt + 7) - 1); }, "chunk table",
         true},
        {"checksum lies", [=](Bytes& a) { set32(a, chunkAt + 15, get32(a, chunkAt + 15) + 1); }, "checksum", true},
        {"data altered", [=](Bytes& a) { a[chunkAt + 25] ^= 0x10; }, "checksum", true},
        {"unknown chunk method", [=](Bytes& a) { a[chunkAt + 5] = 9; }, "chunk method", true},
    };
    for (const Case& c : cases) {
        Bytes a = good;
        c.damage(a);
        // Every case must fail, name the archive, carry the expected words in its reason, and name
        // the entry only for data faults.
        const hpi::Result r = openAndExtractAll(a);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(r.archive, "bad.hpi") << c.what;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.what << ": " << r.message();
        EXPECT_EQ(r.entry, c.namesEntry ? "f" : "") << c.what;
    }
}

// Each stream really decodes to 1000 bytes while the entry claims 999 or 1001: a stream with too
// much output gives BadData, one that ends early gives ShortOutput.
TEST(Reader, StreamsThatLieAboutTheirSizeAreRefused)
{
    const Bytes data = sampleBytes(1000, 9);
    Bytes lz;
    hpi::lz77::Encoder().encode(data.data(), data.size(), lz);
    struct Case {
        const char* what;
        Bytes archive;
        hpi::Status status;
    };
    const Case cases[] = {
        {"LZ77 runs past its output", singleFileArchive(999, 1, {makeChunk(1, lz, 999)}), hpi::Status::BadData},
        {"LZ77 ends short", singleFileArchive(1001, 1, {makeChunk(1, lz, 1001)}), hpi::Status::ShortOutput},
        {"zlib runs past its output", singleFileArchive(999, 2, {makeChunk(2, zlib(data), 999)}), hpi::Status::BadData},
        {"zlib ends short", singleFileArchive(1001, 2, {makeChunk(2, zlib(data), 1001)}), hpi::Status::ShortOutput},
        {"raw chunk of the wrong size", singleFileArchive(999, 2, {makeChunk(0, data, 999)}), hpi::Status::BadData},
        {"claims far more than its data can hold", singleFileArchive(65536, 1, {makeChunk(1, Bytes(100, 0xFF), 65536)}),
         hpi::Status::BadData},
    };
    for (const Case& c : cases) {
        const hpi::Result r = openAndExtractAll(c.archive);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.message();
        EXPECT_EQ(r.entry, "f") << c.what;
    }
}

// No chunk of 64 KiB packs into more than 1 MiB: a chunk that claims to is refused before
// its data is read, whichever way the entry is read or copied, so no read holds more.
TEST(Reader, AChunkLargerThanAnyChunkPacksToIsRefused)
{
    // One byte more than 1 MiB, the packed size that the comment above says no 64 KiB chunk
    // exceeds; the bytes are never decoded, so they need not be a zlib stream.
    const Bytes padded = sampleBytes((1u << 20) + 1, 4);
    const Bytes archive = singleFileArchive(65536, 2, {makeChunk(2, padded, 65536)});
    hpi::Reader reader;
    ASSERT_TRUE(reader.openBytes(archive, "padded.hpi"));
    Bytes out;
    // The refusal must come the same way through in-memory extract, streaming extractTo and
    // checkStored.
    const std::vector<hpi::Result> results = {
        reader.extract("f", out),
        reader.extractTo("f", [](const std::uint8_t*, std::size_t) { return true; }),
        reader.checkStored("f"),
    };
    for (const hpi::Result& r : results) {
        EXPECT_EQ(r.status, hpi::Status::BadData) << r.message();
        EXPECT_NE(r.reason.find("larger than any chunk packs to"), std::string::npos) << r.message();
    }
    fixtures::TempFolder tmp;
    hpi::Writer w;
    // Adding the copy succeeds, and the oversized chunk is refused only when pack reads it.
    ASSERT_TRUE(w.addCopy("f", reader, 0));
    const hpi::Result copied = w.pack((tmp / "copy.hpi").string(), hpi::Method::Zlib);
    EXPECT_EQ(copied.status, hpi::Status::BadData);
    EXPECT_NE(copied.reason.find("larger than any chunk packs to"), std::string::npos) << copied.message();
}

// A root folder holding "a", whose folder record is given.
Bytes folderArchive(std::uint32_t folderOf_a)
{
    Bytes a;
    put32(a, hpi::format::kMarker);
    put32(a, hpi::format::kVersion);
    // The directory ends at 58 = 20 header + per level an 8-byte folder record, a 9-byte entry and
    // a 2-byte name.
    put32(a, 20 + 8 + 9 + 2 + 8 + 9 + 2);
    put32(a, 0);
    put32(a, 20);
    put32(a, 1); // 20: root, one entry at 28
    put32(a, 28);
    put32(a, 37); // 28: "a", a folder
    // With 20, "a" holds the root itself; with 39 it holds the record of "b", whose own record is
    // the root, so the loop closes one level deeper.
    put32(a, folderOf_a);
    a.push_back(1);
    a.push_back('a'); // 37
    a.push_back(0);
    put32(a, 1); // 39: a folder record holding "b" at 47
    put32(a, 47);
    put32(a, 56); // 47: "b" at 56, a folder whose record is 20 (the root)
    put32(a, 20);
    a.push_back(1);
    a.push_back('b'); // 56
    a.push_back(0);
    return a;
}

TEST(Reader, FolderThatContainsItselfIsRefused)
{
    struct Case {
        std::uint32_t folderOf_a;
        const char* reason;
    };
    for (const Case c : {Case{20, "folder 'a' contains itself"}, Case{39, "folder 'a\\b' contains itself"}}) {
        hpi::Reader reader;
        const hpi::Result r = reader.openBytes(folderArchive(c.folderOf_a), "loop.hpi");
        EXPECT_EQ(r.status, hpi::Status::BadData);
        EXPECT_EQ(r.reason, c.reason);
        // A refused open must leave the reader closed, not half open with a cyclic tree.
        EXPECT_FALSE(reader.isOpen());
    }
}

TEST(Reader, ExtractToFileRefusesUnsafeNamesAndReplacesFiles)
{
    fixtures::TempFolder tmp;
    const Bytes data = sampleBytes(300, 1);
    for (const char* name : {"..", ".", "a/b", "c:", "x\x01"}) {
        Bytes a = singleFileArchive(300, 0, {data});
        // Put the name where "f" was, moving the file record behind it.
        Bytes dir(a.begin(), a.begin() + 37);
        const std::string n(name);
        dir.insert(dir.end(), n.begin(), n.end());
        dir.push_back(0);
        // Worked for "..": the 37 bytes kept, 2 name bytes and a terminator put the record at 40,
        // with its data right after its 9 bytes, at 49.
        const std::uint32_t record = std::uint32_t(dir.size());
        put32(dir, record + 9);
        put32(dir, 300);
        dir.push_back(0);
        set32(dir, 32, record);
        // Offset 8 is moved to the new data start, and offset 32 (set just above) to the new
        // record, which follows the longer name.
        set32(dir, 8, record + 9);
        dir.insert(dir.end(), data.begin(), data.end());
        hpi::Reader reader;
        ASSERT_TRUE(reader.openBytes(dir, "names.hpi")) << name;
        ASSERT_EQ(reader.entries().at(0).path, n) << "names are handed out as stored";
        Bytes out;
        // Reading the unsafe name into memory is allowed; only writing it out as a file is
        // refused.
        EXPECT_TRUE(reader.extract(n, out));
        const auto target = tmp / "out";
        const hpi::Result r = reader.extractToFile(n, target.string());
        EXPECT_EQ(r.status, hpi::Status::BadName) << name;
        EXPECT_FALSE(std::filesystem::exists(target));
    }

    hpi::Reader reader;
    const Bytes a = singleFileArchive(300, 0, {data});
    ASSERT_TRUE(reader.openBytes(a, "ok.hpi"));
    const auto target = tmp / "f.bin";
    // The old file is 5000 bytes, longer than the 300 extracted, so equal contents show the file
    // was replaced whole and no old tail survives.
    fixtures::writeFile(target, std::string(5000, 'x'));
    ASSERT_TRUE(reader.extractToFile("F", target.string()));
    EXPECT_EQ(readBytes(target), data);
    // A missing parent folder is an IoError, not a BadName.
    EXPECT_EQ(reader.extractToFile("f", (tmp / "no" / "such" / "dir").string()).status, hpi::Status::IoError);
}

TEST(Names, SafeEntryPaths)
{
    // Names use backslash separators; "..." and "a..b" pass because only a whole "." or ".." part
    // is refused, and bytes above 0x7F are allowed.
    for (const char* ok : {"a", "units\\armcom.fbi", "a b\\c.d", "\xE9t\xE9\\x", "...", "a..b"})
        EXPECT_TRUE(hpi::isSafeEntryPath(ok)) << ok;
    // Refused: empty names, empty parts from leading, trailing or doubled backslashes, "." and
    // ".." parts, forward slashes, drive colons and control bytes.
    for (const char* bad : {"", "\\a", "a\\", "a\\\\b", "..", "a\\..\\b", ".", "a/b", "C:x", "c:\\x", "a\x7F", "a\nb"})
        EXPECT_FALSE(hpi::isSafeEntryPath(bad)) << bad;
    EXPECT_EQ(hpi::foldCase("abz\xE9\xFF\x9A_\xF7"), "ABZ\xC9\x9F\x8A_\xF7");
}

// A zlib bomb: every chunk a tiny stream of 64 KiB of zeros, `chunks` of them.
Bytes zeroBomb(std::size_t chunks)
{
    // Zeros squeeze to a tiny stream, so the archive stays small while each chunk still decodes to
    // a full 64 KiB.
    const Bytes chunk = makeChunk(2, zlib(Bytes(65536, 0)), 65536);
    return singleFileArchive(std::uint32_t(chunks * 65536), 2, std::vector<Bytes>(chunks, chunk));
}

TEST(Reader, EntriesAboveTheCallersLimitAreRefusedBeforeAnythingIsAllocatedOrWritten)
{
    fixtures::TempFolder tmp;
    // 4800 × 65536 = 314572800 bytes, the number the refusal reason must quote.
    const Bytes bomb = zeroBomb(4800); // claims and decodes to 300 MiB
    ASSERT_LT(bomb.size(), 1u << 20);
    hpi::Reader reader;
    ASSERT_TRUE(reader.openBytes(bomb, "bomb.hpi"));
    ASSERT_EQ(reader.entries()[0].size, 300u << 20);

    Bytes out;
    // The size is checked against the limit before any buffer is reserved, so out keeps a capacity
    // of zero.
    hpi::Result r = reader.extract("f", out, 1u << 20);
    EXPECT_EQ(r.status, hpi::Status::TooLarge);
    EXPECT_EQ(r.entry, "f");
    EXPECT_NE(r.reason.find("314572800"), std::string::npos) << r.message();
    EXPECT_EQ(out.capacity(), 0u);

    const auto kept = tmp / "kept.fbi";
    fixtures::writeFile(kept, "old");
    // A refused extraction must leave an existing file unchanged and must not create a new one.
    EXPECT_EQ(reader.extractToFile("f", kept.string(), 1u << 20).status, hpi::Status::TooLarge);
    EXPECT_EQ(fixtures::readFile(kept), "old");
    EXPECT_EQ(reader.extractToFile("f", (tmp / "new.fbi").string(), 1u << 20).status, hpi::Status::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(tmp / "new.fbi"));

    // At the limit exactly, and with no limit, the entry is extracted.
    const Bytes small = zeroBomb(64);
    // The same reader is reopened on a 64-chunk archive of 64 × 65536 = 4 MiB.
    ASSERT_TRUE(reader.openBytes(small, "small.hpi"));
    // The limit is inclusive: one byte below the size is refused, while exactly 4 MiB passes.
    EXPECT_EQ(reader.extract("f", out, (4u << 20) - 1).status, hpi::Status::TooLarge);
    r = reader.extract("f", out, 4u << 20);
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(out, Bytes(4u << 20, 0));
    out.clear();
    // Called with no limit, the entry is extracted in full.
    ASSERT_TRUE(reader.extract("f", out));
    EXPECT_EQ(out.size(), 4u << 20);
    ASSERT_TRUE(reader.extractToFile("f", (tmp / "new.fbi").string(), 4u << 20));
    EXPECT_EQ(std::filesystem::file_size(tmp / "new.fbi"), 4u << 20);
}

} // namespace
