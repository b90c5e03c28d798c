// An archive edit works on the archive itself: the edit reads the files it asks for, and
// the new archive takes every other file's stored data from the old one, with nothing
// extracted to the work folder.
#include "support/WorkFolderFixture.h"

#include "ExtractionFixture.h"
#include "GameFolderBuilder.h"
#include "archive/ArchiveEdit.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;

namespace {

class ArchiveEditTest : public WorkFolderTest {
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::create_directories(game);
        TADir = text(game) + "/";
    }
    void TearDown() override
    {
        core::setEditStepProbe({});
        WorkFolderTest::TearDown();
    }

    // Every entry: path -> bytes, and "\" after a folder's path.
    static std::map<std::string, std::string> contents(const fs::path& archive)
    {
        return fixtures::readArchive(archive);
    }

    static hpi::Method methodOf(const fs::path& archive, const std::string& entry)
    {
        hpi::Reader reader;
        EXPECT_TRUE(reader.open(archive.string()));
        const long i = reader.find(entry);
        EXPECT_GE(i, 0) << entry;
        return i < 0 ? hpi::Method::Stored : reader.entries()[std::size_t(i)].method;
    }

    fs::path game = root.path() / "game";
};

TEST_F(ArchiveEditTest, AnEditReadsReplacesAddsAndRemovesFilesOfTheArchiveItself)
{
    const std::string model = fixtures::noise(200000, 4);
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\ARMCOM.FBI", "old unit"),
                            ArchiveEntry::file("weapons\\gun.tdf", "[GUN]\r\n{\r\n}\r\n"),
                            ArchiveEntry::file("readme.txt", "read me"), ArchiveEntry::dir("sounds"),
                            ArchiveEntry::file("objects3d\\big.3do", model)},
                           1);
    const std::set<std::string> workBefore = tree(work);
    bool probed = false;
    core::setEditStepProbe([&](core::EditStep step, const QString&) {
        if (step == core::EditStep::Pack || step == core::EditStep::Verify) {
            probed = true;
            EXPECT_EQ(tree(work), workBefore) << "something was extracted to the work folder";
        }
    });

    const core::ArchiveEditResult result = core::EditArchive(
        {QStringLiteral("mod.ufo"), false, 2, [](core::ArchiveEditContext& edit) -> core::EditOutcome {
             std::string bytes;
             QString error;
             // Names match without regard to case, with either separator and a leading one.
             EXPECT_TRUE(edit.find(QStringLiteral("\\units\\armcom.fbi")));
             EXPECT_TRUE(edit.find(QStringLiteral("UNITS/ArmCom.fbi")));
             EXPECT_FALSE(edit.find(QStringLiteral("units")));
             EXPECT_TRUE(edit.read(QStringLiteral("units\\armcom.fbi"), bytes, &error)) << error.toStdString();
             EXPECT_EQ(bytes, "old unit");
             EXPECT_TRUE(edit.write(QStringLiteral("Units\\ArmCom.fbi"), "new unit", &error));
             EXPECT_TRUE(edit.read(QStringLiteral("units\\armcom.fbi"), bytes, &error));
             EXPECT_EQ(bytes, "new unit");
             EXPECT_TRUE(edit.write(QStringLiteral("download\\new.tdf"), "added", &error));
             EXPECT_TRUE(edit.remove(QStringLiteral("README.TXT"), &error));
             EXPECT_FALSE(edit.find(QStringLiteral("readme.txt")));
             EXPECT_FALSE(edit.read(QStringLiteral("readme.txt"), bytes, &error));
             EXPECT_FALSE(edit.remove(QStringLiteral("readme.txt"), &error));
             EXPECT_FALSE(edit.write(QStringLiteral("units"), "a folder", &error));
             EXPECT_FALSE(edit.write(QStringLiteral("..\\outside.txt"), "x", &error));
             EXPECT_EQ(edit.files(), (QStringList{"objects3d\\big.3do", "units\\ARMCOM.FBI", "weapons\\gun.tdf",
                                                  "download\\new.tdf"}));
             return {3, {}};
         }});

    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_TRUE(probed);
    const std::map<std::string, std::string> expected = {
        {"download\\", ""},
        {"download\\new.tdf", "added"},
        {"objects3d\\", ""},
        {"objects3d\\big.3do", model},
        {"sounds\\", ""},
        {"units\\", ""},
        {"units\\ARMCOM.FBI", "new unit"}, // the name it was stored under
        {"weapons\\", ""},
        {"weapons\\gun.tdf", "[GUN]\r\n{\r\n}\r\n"},
    };
    EXPECT_EQ(contents(game / "mod.ufo"), expected);
    // Unchanged files keep their stored data, LZ77; the files the edit wrote are packed with zlib.
    EXPECT_EQ(methodOf(game / "mod.ufo", "objects3d\\big.3do"), hpi::Method::Lz77);
    EXPECT_EQ(methodOf(game / "mod.ufo", "units\\armcom.fbi"), hpi::Method::Zlib);
    EXPECT_EQ(tree(work), workBefore);
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ArchiveEditTest, AFileLargerThanTheReadLimitIsNotReadAndNothingChanges)
{
    fixtures::writeRawArchive(game / "mod.ufo",
                              {ArchiveEntry::file("units\\small.fbi", "small"),
                               ArchiveEntry::zlibBomb("units\\huge.fbi", core::ArchiveEditContext::ReadLimit + 1)});
    const std::string before = fixtures::readFile(game / "mod.ufo");
    QString readError;
    const core::ArchiveEditResult result = core::EditArchive(
        {QStringLiteral("mod.ufo"), false, 2, [&](core::ArchiveEditContext& edit) -> core::EditOutcome {
             std::string bytes;
             EXPECT_TRUE(edit.read(QStringLiteral("units\\small.fbi"), bytes, &readError));
             if (!edit.read(QStringLiteral("units\\huge.fbi"), bytes, &readError))
                 return {0, readError};
             return {1, {}};
         }});
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(readError.contains("more than the 16777216 allowed")) << readError.toStdString();
    EXPECT_EQ(fixtures::readFile(game / "mod.ufo"), before);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive not changed");
}

// A repack compresses every file anew from a whole extraction, with the edit's changes.
TEST_F(ArchiveEditTest, ARepackPacksEveryFileAnewWithTheChangesOfTheEdit)
{
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\a.fbi", "a"), ArchiveEntry::file("units\\b.fbi", "b"),
                            ArchiveEntry::file("gone\\c.txt", "c")},
                           1);
    core::ArchiveEdit request{QStringLiteral("mod.ufo"), false, 2, [](core::ArchiveEditContext& edit) {
                                  QString error;
                                  edit.write(QStringLiteral("units\\b.fbi"), "B", &error);
                                  edit.remove(QStringLiteral("gone\\c.txt"), &error);
                                  edit.removeEmptyFolders();
                                  return core::EditOutcome{2, {}};
                              }};
    request.recompress = true;
    const core::ArchiveEditResult result = core::EditArchive(request);
    ASSERT_TRUE(result.done) << result.error.toStdString();
    EXPECT_EQ(contents(game / "mod.ufo"),
              (std::map<std::string, std::string>{{"units\\", ""}, {"units\\a.fbi", "a"}, {"units\\b.fbi", "B"}}));
    EXPECT_EQ(methodOf(game / "mod.ufo", "units\\a.fbi"), hpi::Method::Zlib);
    EXPECT_EQ(tree(work), (std::set<std::string>{WorkFolderMarkerName}));
}

} // namespace
