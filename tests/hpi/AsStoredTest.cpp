// A new archive that takes every entry of an old one as it is stored: names that differ only
// in case, or not at all, stay entries of their own, in their folders and their order.
#include "support/ArchiveBytes.h"

#include "GameFolderBuilder.h"

#include <gtest/gtest.h>

#include <utility>

using namespace hpitest;
namespace fs = std::filesystem;
using fixtures::ArchiveEntry;

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>; // path ("\" after a folder), bytes

// Every entry in the order the archive holds it, each file read by its place.
Listing listing(const hpi::Reader& reader)
{
    Listing list;
    for (std::size_t i = 0; i < reader.entries().size(); ++i) {
        const hpi::Entry& e = reader.entries()[i];
        if (e.isFolder) {
            list.emplace_back(e.path + "\\", "");
            continue;
        }
        Bytes bytes;
        const hpi::Result read = reader.extractAt(i, bytes);
        EXPECT_TRUE(read) << read.message();
        EXPECT_TRUE(reader.checkStoredAt(i)) << e.path;
        list.emplace_back(e.path, std::string(bytes.begin(), bytes.end()));
    }
    return list;
}

TEST(AsStored, EveryEntryKeepsItsNameFolderAndOrderAndOneCanBeGivenNewBytes)
{
    fixtures::TempFolder tmp;
    const fs::path source = tmp / "twins.ufo";
    // In the order the writer sorts them, so that the lists can be compared whole.
    fixtures::writeRawArchive(source, {
                                          ArchiveEntry::file("readme.txt", "read me"),
                                          ArchiveEntry::file("units\\one.fbi", "first"),
                                          ArchiveEntry::file("units\\ONE.FBI", "capitals"),
                                          ArchiveEntry::file("units\\one.fbi", "the same name"),
                                          ArchiveEntry::file("units\\two.fbi", "two"),
                                          ArchiveEntry::dir("UNITS\\empty"),
                                          ArchiveEntry::file("UNITS\\one.fbi", "another folder"),
                                      });
    hpi::Reader old;
    ASSERT_TRUE(old.open(source.string()));
    const Listing before = listing(old);
    ASSERT_EQ(before.size(), 9u);

    hpi::Writer writer;
    const std::string changed = "changed";
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < old.entries().size(); ++i) {
        const bool change = old.entries()[i].path == "units\\ONE.FBI";
        if (change)
            replaced = i;
        const hpi::Result added =
            change ? writer.addAsStored(old, i, {reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()})
                   : writer.addAsStored(old, i);
        ASSERT_TRUE(added) << added.message();
    }
    // A file added by path goes into the first folder of that name.
    ASSERT_TRUE(writer.addBytes("Units\\new.fbi", std::vector<std::uint8_t>{'n'}));
    const fs::path packed = tmp / "packed.ufo";
    const hpi::Result result = writer.pack(packed.string(), hpi::Method::Lz77);
    ASSERT_TRUE(result) << result.message();

    hpi::Reader back;
    ASSERT_TRUE(back.open(packed.string()));
    Listing expected = before;
    expected[replaced].second = changed;
    expected.insert(expected.begin() + 2, {"units\\new.fbi", "n"}); // sorted first in "units"
    EXPECT_EQ(listing(back), expected);
    // A path finds the first of equal names, as in the old archive.
    ASSERT_EQ(back.find("UNITS\\ONE.FBI"), 3);
    EXPECT_EQ(back.entries()[3].path, "units\\one.fbi");
    // Copied files keep their stored data; the new bytes are packed.
    EXPECT_EQ(back.entries()[3].method, hpi::Method::Stored);
    EXPECT_EQ(back.entries()[replaced + 1].method, hpi::Method::Lz77);
}

TEST(AsStored, AnEntryWhoseFolderWasNotAddedBeforeItIsRefused)
{
    fixtures::TempFolder tmp;
    fixtures::writeRawArchive(tmp / "a.ufo", {ArchiveEntry::file("units\\one.fbi", "1"),
                                              ArchiveEntry::file("weapons\\gun.tdf", "2")});
    hpi::Reader old;
    ASSERT_TRUE(old.open((tmp / "a.ufo").string()));
    ASSERT_EQ(old.entries()[1].path, "units\\one.fbi");
    hpi::Writer writer;
    EXPECT_EQ(writer.addAsStored(old, 1).status, hpi::Status::InvalidArgument); // before "units"
    EXPECT_EQ(writer.addAsStored(old, 7).status, hpi::Status::NotFound);
    ASSERT_TRUE(writer.addAsStored(old, 0));
    ASSERT_TRUE(writer.addAsStored(old, 1));
    EXPECT_EQ(writer.addAsStored(old, 0, {}).status, hpi::Status::InvalidArgument); // a folder gets no bytes
    ASSERT_TRUE(writer.addAsStored(old, 2));
    EXPECT_EQ(writer.addAsStored(old, 1).status, hpi::Status::InvalidArgument); // "units" is left
}

} // namespace
