/*
 * Tests that exercise the archive services against real archives written by fixtures into a
 * temporary game folder, with results extracted into a work subfolder. The services are
 * ExtractArchive, PackFolder, ViewArchivedFile, ViewArchiveExternally, and the raw HPI walk calls.
 * Each test checks three things: the returned ArchiveResult fields (opened, filesListed,
 * filesDone, refused, failed, status, noRoom, replaced), the folder trees before and after the
 * call, and the recorders inherited from WorkFolderTest. Those recorders are dialogs for message
 * boxes, launcher for desktop openers and programs, modal for shown windows, and system for the
 * free disk space the services see. Tests that call a service more than once clear dialogs between
 * calls, because the box counts are exact.
 */
#include "support/WorkFolderFixture.h"

#include "FileSizeLimit.h"
#include "GameFolderBuilder.h"
#include "archive/ArchiveServices.h"
#include "archive/HpiUtil.h"
#include "support/AddressSpaceLimit.h"
#include "support/Numbered.h"
#include "windows/DebugLog.h"

#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace archive;
using namespace files;
using namespace gamedata;
using namespace windows;
using fixtures::ArchiveEntry;
using fixtures::readFile;
using fixtures::writeFile;

namespace {

// A game folder and a marked work folder with one work subfolder, as an archive edit
// has them.
class ArchiveServicesTest : public WorkFolderTest {
protected:
    // Runs the base setup first, then creates both folders, so every test starts with an empty
    // game folder and an empty work subfolder.
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        fs::create_directories(game);
        fs::create_directories(sub);
    }

    // The archive's entries as "path" (files) or "path\" (folders), in walk order.
    static QStringList entries(const fs::path& archive)
    {
        // Walks the archive with the library's own calls, so a test can compare an archive's
        // contents without extracting it. A zero handle ends the walk with a test failure and an
        // empty list.
        QStringList list;
        const std::int32_t h = HPIOpen(text(archive));
        if (!h) {
            ADD_FAILURE() << "cannot open " << archive << ": " << HPILastError().toStdString();
            return list;
        }
        // HPIGetFiles called with 0 starts the walk and returns the index to pass next; a return
        // of 0 ends it. File lines carry their size after a space: a 4-byte sub\a.fbi reads
        // "sub\a.fbi 4".
        QString name;
        std::int32_t type = 0, size = 0;
        for (std::int32_t next = HPIGetFiles(h, 0, name, type, size); next;
             next = HPIGetFiles(h, next, name, type, size))
            list << (type == HPIFolderEntry ? name + "\\" : name + " " + QString::number(size));
        HPIClose(h);
        return list;
    }

    // The texts of every box recorded so far, in the order they were shown.
    QStringList boxTexts() const { return dialogs.texts(); }

    // The archive folder; every archive a test builds or packs goes here.
    fs::path game = root.path() / "game";
    // The work subfolder, named like a temporary file inside the marked work folder; extractions
    // land here.
    fs::path sub = work / "tmp1A2B.TMP";
};

// ---- the library calls ------------------------------------------------------------------------

TEST_F(ArchiveServicesTest, TheWalkEndsWithACallThatDeliversNothing)
{
    // A single file inside one folder yields two walk steps: the folder "units" at index 1, then
    // the file at index 2.
    fixtures::writeArchive(game / "a.ufo", {ArchiveEntry::file("units\\armcom.fbi", "12345")});
    const std::int32_t h = HPIOpen(text(game / "a.ufo"));
    ASSERT_NE(h, 0);
    // Junk starting values show that the final call overwrites name and size with empty values
    // instead of leaving them as they were.
    QString name = "junk";
    std::int32_t type = -1, size = -1;

    EXPECT_EQ(HPIGetFiles(h, 0, name, type, size), 1);
    EXPECT_EQ(name, "units");
    EXPECT_EQ(type, HPIFolderEntry);
    EXPECT_EQ(HPIGetFiles(h, 1, name, type, size), 2);
    EXPECT_EQ(name, "units\\armcom.fbi");
    EXPECT_EQ(type, HPIFileEntry);
    EXPECT_EQ(size, 5);
    // Index 2 is past the last entry, so the call returns 0 with an empty name and a zero size.
    EXPECT_EQ(HPIGetFiles(h, 2, name, type, size), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(HPIClose(h), 1);

    // A missing archive gives handle 0, which is what entries() and the services test for.
    EXPECT_EQ(HPIOpen(text(game / "missing.ufo")), 0);
    // The buffer is space-filled to 255 characters; after TrimAtNull the test expects it to come
    // back empty.
    QString buffer(255, QLatin1Char(' '));
    GetTADirectory(buffer);
    EXPECT_EQ(TrimAtNull(buffer), "");
}

// ---- ExtractArchive ----------------------------------------------------------------------------

TEST_F(ArchiveServicesTest, ExtractArchiveMakesEveryFolderBeforeItsFiles)
{
    // The deeper file is listed first, so extraction must create units and units/sub from the
    // entry paths before writing into them, whatever the order of entries.
    fixtures::writeArchive(game / "mod.ufo", {
                                                 ArchiveEntry::file("units\\sub\\deep.fbi", "deep"),
                                                 ArchiveEntry::file("units\\armcom.fbi", "[UNITINFO]"),
                                                 ArchiveEntry::file("readme.txt", "hello"),
                                             });

    const ArchiveResult r = ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    EXPECT_FALSE(r.hasError()) << r.errorString.toStdString();
    EXPECT_TRUE(r.opened);
    // filesListed counts file entries only: three files, even though two folders are also created.
    EXPECT_EQ(r.filesListed, 3);
    EXPECT_EQ(r.filesDone, 3);
    EXPECT_EQ(tree(sub),
              (std::set<std::string>{"readme.txt", "units", "units/armcom.fbi", "units/sub", "units/sub/deep.fbi"}));
    EXPECT_EQ(readFile(sub / "units" / "sub" / "deep.fbi"), "deep");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ArchiveServicesTest, ExtractArchiveWritesItsDebugLines)
{
    // With DebugMode on, ExtractArchive logs each stage to the debug window's first list. The
    // sequence below is compared word for word, misspellings included, so any change to a message
    // breaks this test.
    DebugMode = true;
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\a.fbi", "a"), ArchiveEntry::file("units\\b.fbi", "b")});
    ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    QStringList lines;
    for (int i = 0; i < Debugger::instance()->List1()->count(); ++i)
        lines << Debugger::instance()->List1()->item(i)->text();
    // The archive has one folder, so exactly one "making dir" line appears; "filenum stands at 2"
    // reflects the two files.
    EXPECT_EQ(lines, QStringList({"about to lock file", "file check successful", "about to open", "opened hpi",
                                  "variables set to 0", "About to extract dir. strucuture of hapi",
                                  "pathtoextract making dir=" + text(sub) + "/units",
                                  "extraction of dir struc. complete - arrat filled", "Extract DIRstruc successful!!",
                                  "filenum stands at 2", "File Extract Successful!! (very good so far!)",
                                  "HPI lib. closed!!! - extraction complete!!", "extract complete?!?!?!?!?!?"}));
}

TEST_F(ArchiveServicesTest, EntriesDifferingOnlyInCaseLandInOneFile)
{
    // Two entries whose paths differ only in letter case. Both count as done, yet only the first
    // spelling's folder and file exist afterwards.
    fixtures::writeRawArchive(game / "mod.ufo", {
                                                    ArchiveEntry::file("Units\\ARMCOM.FBI", "first"),
                                                    ArchiveEntry::file("UNITS\\armcom.fbi", "second"),
                                                });

    const ArchiveResult r = ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    EXPECT_EQ(r.filesDone, 2);
    EXPECT_EQ(tree(sub), (std::set<std::string>{"Units", "Units/ARMCOM.FBI"}));
    // Names are looked up without regard to case, so both extractions find the first.
    EXPECT_EQ(readFile(sub / "Units" / "ARMCOM.FBI"), "first");
}

TEST_F(ArchiveServicesTest, EntryNamesThatClimbOutAreRefusedAndNothingIsWrittenOutside)
{
    // Each entry tries a different way out of the destination: parent steps, parent steps after a
    // real folder, a drive letter, a leading backslash, a forward slash inside one name, an
    // absolute host path, and a bare ".." folder entry. Only units\good.fbi is safe.
    fixtures::writeRawArchive(game / "evil.ufo",
                              {
                                  ArchiveEntry::file("..\\..\\evil1.txt", "x"),
                                  ArchiveEntry::file("units\\..\\..\\..\\evil2.txt", "x"),
                                  ArchiveEntry::file("C:\\evil3.txt", "x"),
                                  ArchiveEntry::file("\\evil4.txt", "x"),
                                  ArchiveEntry::file("../../evil5.txt", "x"), // "/" inside one name
                                  ArchiveEntry::file(text(root.path() / "evil6.txt").toStdString(), "x"),
                                  ArchiveEntry::dir(".."),
                                  ArchiveEntry::file("units\\good.fbi", "good"),
                              });
    // The whole temporary root is snapshotted, so a file written anywhere outside the work
    // subfolder shows up in the comparison below.
    const auto outsideBefore = tree(root.path());

    const ArchiveResult r = ExtractArchive(text(game / "evil.ufo"), text(sub) + "/");

    EXPECT_TRUE(r.hasError());
    // Refusing names does not stop extraction: the one safe file is still written.
    EXPECT_EQ(r.filesDone, 1);
    // Refused names are matched by suffix, because the service may record them in a normalised
    // form rather than exactly as stored.
    for (int i = 1; i <= 6; ++i) {
        const QString evil = "evil" + QString::number(i) + ".txt";
        EXPECT_TRUE(std::any_of(r.refused.begin(), r.refused.end(), [&](const QString& n) { return n.endsWith(evil); }))
            << evil.toStdString() << " in " << r.refused.join(" | ").toStdString();
    }
    EXPECT_EQ(tree(sub), (std::set<std::string>{"units", "units/good.fbi"}));
    auto after = tree(root.path());
    // The only paths allowed to appear are the safe folder and file under the work subfolder, here
    // as seen from the root.
    for (const auto& name : {"VRNH/tmp1A2B.TMP/units", "VRNH/tmp1A2B.TMP/units/good.fbi"})
        after.erase(name);
    EXPECT_EQ(after, outsideBefore) << "nothing appeared anywhere else";
    // Many names refused: one summary box stands for them all.
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive errors");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Critical);
    EXPECT_TRUE(dialogs.last().request.text.startsWith(QString::number(r.refused.size()) + " entries of " +
                                                       text(game / "evil.ufo")))
        << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(dialogs.last().request.text.contains("..\\..\\evil1.txt (unsafe name)"));
    // The summary lists the first five refused names; the remainder is given as a count, e.g. 12
    // refused gives "... and 7 more.".
    EXPECT_TRUE(dialogs.last().request.text.endsWith("... and " + QString::number(r.refused.size() - 5) + " more."));

    // A few refused names keep the box that lists them.
    dialogs.clear();
    fixtures::writeRawArchive(game / "two.ufo",
                              {ArchiveEntry::file("..\\a.txt", "x"), ArchiveEntry::file("units\\b/c.fbi", "x")});
    const ArchiveResult few = ExtractArchive(text(game / "two.ufo"), text(sub) + "/");
    // The folder ".." implied by "..\a.txt" is refused as its own entry, ahead of the file.
    // "b/c.fbi" is refused because "/" inside one name would act as a separator.
    EXPECT_EQ(few.refused, QStringList({"..", "..\\a.txt", "units\\b/c.fbi"}));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // With this few refusals the box names each entry under a different title instead of the
    // summary.
    EXPECT_EQ(dialogs.last().request.title, "Unsafe archive entries");
    EXPECT_TRUE(dialogs.last().request.text.contains("units\\b/c.fbi"));
    EXPECT_FALSE(fs::exists(sub / "units" / "b"));
}

TEST_F(ArchiveServicesTest, AFolderLinkInTheDestinationDoesNotLeadExtractionOutside)
{
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere);
    // units in the destination is a folder link pointing outside. Extraction must refuse both the
    // folder and the file beneath it rather than write through the link.
    fs::create_directory_symlink(elsewhere, sub / "units");
    fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\armcom.fbi", "x")});

    const ArchiveResult r = ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    EXPECT_TRUE(r.hasError());
    EXPECT_EQ(r.refused, QStringList({"units", "units\\armcom.fbi"}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ArchiveServicesTest, ExtractArchiveReportsAMissingOrUnreadableArchive)
{
    // A missing archive produces two boxes in a fixed order: a critical "File not Found", then a
    // "Decompression Error" with no icon. Both texts are kept verbatim, "\r" line breaks included.
    const ArchiveResult missing = ExtractArchive(text(game / "gone.ufo"), text(sub) + "/");
    EXPECT_FALSE(missing.opened);
    EXPECT_TRUE(missing.hasError());
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].request.title, "File not Found");
    EXPECT_EQ(dialogs.messages()[0].request.text, "FICHIER INTROUVABLE DAMIT!!!");
    EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::Critical);
    EXPECT_EQ(dialogs.messages()[1].request.title, "Decompression Error");
    EXPECT_EQ(dialogs.messages()[1].request.icon, platform::Icon::None);
    EXPECT_EQ(dialogs.messages()[1].request.text,
              "A generic 'extract file' routine failed. This is probably because the requested file " +
                  text(game / "gone.ufo") +
                  " could not be opened. It may be open by another application or may be corrupt.\r\r"
                  "The operation completed successfully(tm)");

    dialogs.clear();
    // A file that exists but is not an archive fails to open with a single box, and nothing is
    // created in the destination.
    writeFile(game / "junk.ufo", "this is no archive at all");
    const ArchiveResult junk = ExtractArchive(text(game / "junk.ufo"), text(sub) + "/");
    EXPECT_FALSE(junk.opened);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Error");
    EXPECT_EQ(dialogs.last().request.text, "Serious error opening the archive\r" + text(game / "junk.ufo"));
    EXPECT_TRUE(tree(sub).empty());
}

// What an archive's files claim decides before anything is written: an archive whose files
// need more room than the disk has is refused whole; with the room, a large file is written
// as it is read.
TEST_F(ArchiveServicesTest, ExtractArchiveWritesNothingWhenTheDiskLacksRoomForItsFiles)
{
    // The second entry claims 64 MiB (64 << 20 = 67108864 bytes) but takes little space in the
    // archive. Free space is set to 32 MiB, below the total the files claim.
    fixtures::writeRawArchive(game / "big.ufo", {ArchiveEntry::file("units\\a.fbi", "a"),
                                                 ArchiveEntry::zlibBomb("anims\\big.gaf", 64u << 20)});
    system.free = std::int64_t(32) << 20;

    const ArchiveResult refused = ExtractArchive(text(game / "big.ufo"), text(sub) + "/");
    // The check happens before anything is written: filesDone is 0 and the destination is empty,
    // yet both files were listed.
    EXPECT_TRUE(refused.noRoom);
    EXPECT_FALSE(refused.complete());
    EXPECT_EQ(refused.filesDone, 0);
    EXPECT_EQ(refused.filesListed, 2);
    EXPECT_TRUE(fs::is_empty(sub));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Not enough disk space");
    // Sizes are shown in MiB with one decimal: 67108864 bytes reads "64.0 MB" and 33554432 free
    // reads "32.0 MB free".
    EXPECT_TRUE(dialogs.last().request.text.contains("64.0 MB")) << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(dialogs.last().request.text.contains("32.0 MB free")) << dialogs.last().request.text.toStdString();

    dialogs.clear();
    // 65 MiB covers the 64 MiB file plus the one-byte a.fbi, so the same archive now extracts in
    // full.
    system.free = std::int64_t(65) << 20;
    const ArchiveResult done = ExtractArchive(text(game / "big.ufo"), text(sub) + "/");
    EXPECT_TRUE(done.complete()) << done.errorString.toStdString();
    // The large file arrives at its full claimed size, written as it is read.
    EXPECT_EQ(fs::file_size(sub / "anims" / "big.gaf"), 64u << 20);
    EXPECT_EQ(readFile(sub / "units" / "a.fbi"), "a");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ArchiveServicesTest, AFileThatCannotBeWrittenIsReportedAndTheRestExtracted)
{
    fixtures::writeArchive(game / "mod.ufo",
                           {ArchiveEntry::file("units\\a.fbi", "a"), ArchiveEntry::file("units\\b.fbi", "b")});
    // A folder standing where a.fbi must go makes that one write fail.
    fs::create_directories(sub / "units" / "a.fbi"); // a folder where the file must go

    const ArchiveResult r = ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    // The failed name keeps the archive's backslash form, and extraction continues with b.fbi.
    EXPECT_EQ(r.failed, QStringList({"units\\a.fbi"}));
    EXPECT_EQ(r.filesDone, 1);
    EXPECT_TRUE(r.hasError());
    EXPECT_EQ(readFile(sub / "units" / "b.fbi"), "b");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // One box per failed file; the title and text are checked verbatim.
    EXPECT_EQ(dialogs.last().request.title, "HAPPY ERROR!!!");
    EXPECT_EQ(dialogs.last().request.text,
              "HAPI Decompression Error. Possible corrupt archive or just one-off problem. Also check you have "
              "enough HD space. Attempted to extract units\\a.fbi from " +
                  text(game / "mod.ufo") + "\r\rAttempting to continue...");
}

TEST_F(ArchiveServicesTest, AFileWhoseStoredDataIsDamagedIsReportedWithTheLibrarysReasonAndTheRestExtracted)
{
    fixtures::writeArchive(
        game / "mod.ufo",
        {ArchiveEntry::file("units\\a.fbi", fixtures::noise(3000, 1)), ArchiveEntry::file("units\\b.fbi", "b")}, 2);
    // Damages the stored bytes of the first file so that decompressing it fails while the archive
    // still opens and b.fbi stays readable.
    std::string bytes = readFile(game / "mod.ufo");
    const std::size_t chunk = bytes.find("SQSH"); // the first file's only chunk
    ASSERT_NE(chunk, std::string::npos);
    // XOR with 0x5A changes that byte whatever its old value, so the chunk no longer matches what
    // was stored.
    bytes[chunk + 19 + 100] = char(bytes[chunk + 19 + 100] ^ 0x5A);
    writeFile(game / "mod.ufo", bytes);

    const ArchiveResult r = ExtractArchive(text(game / "mod.ufo"), text(sub) + "/");

    EXPECT_TRUE(r.opened);
    // status carries the library's own reason, and errorString quotes it after the failed entry's
    // name.
    EXPECT_EQ(r.status, hpi::Status::BadData);
    EXPECT_EQ(r.failed, QStringList({"units\\a.fbi"}));
    EXPECT_EQ(r.filesListed, 2);
    EXPECT_EQ(r.filesDone, 1);
    EXPECT_TRUE(r.errorString.startsWith("cannot extract units\\a.fbi: ")) << r.errorString.toStdString();
    EXPECT_TRUE(r.errorString.contains("checksum")) << r.errorString.toStdString();
    EXPECT_FALSE(r.complete());
    // Only the undamaged file is written; the damaged one leaves nothing behind.
    EXPECT_EQ(tree(sub), (std::set<std::string>{"units", "units/b.fbi"}));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "HAPPY ERROR!!!");
}

// ---- PackFolder ----------------------------------------------------------------------------------

TEST_F(ArchiveServicesTest, PackFolderPacksTheTreeFoldersFirst)
{
    // The folder to pack has a nested file, a top-level file, and an empty folder. DebugMode on
    // makes the packing stages checkable below.
    DebugMode = true;
    writeFile(sub / "sub" / "a.fbi", "aaaa");
    writeFile(sub / "b.txt", "bb");
    fs::create_directories(sub / "empty");
    const QString archive = text(game / "new.ufo");

    // The source path ends in "/" here; the later tests pass it without one.
    const ArchiveResult r = PackFolder(text(sub) + "/", archive, 1);

    EXPECT_FALSE(r.hasError()) << r.errorString.toStdString();
    // replaced is true even though no archive existed before. filesDone counts files only, so the
    // empty folder adds nothing to it.
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.filesDone, 2);
    // The empty folder still becomes a folder entry, and each file entry reports its byte length.
    EXPECT_EQ(entries(game / "new.ufo"), QStringList({"b.txt 2", "empty\\", "sub\\", "sub\\a.fbi 4"}));
    EXPECT_EQ(tree(game), (std::set<std::string>{"new.ufo"})) << "no temporary file is left";
    EXPECT_TRUE(dialogs.messages().empty());
    // The third progress bar must finish at 100.
    EXPECT_EQ(ProgressOMeter::instance()->Bar3()->value(), 100);
    struct stat st {};
    ASSERT_EQ(::stat((game / "new.ufo").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and immediately restored. The new
    // archive must get 0666 minus that mask, e.g. 0644 under a mask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

    QStringList lines;
    for (int i = 0; i < Debugger::instance()->List1()->count(); ++i)
        lines << Debugger::instance()->List1()->item(i)->text();
    // The debug lines are compared verbatim; "Compression method 1" echoes PackFolder's third
    // argument.
    EXPECT_EQ(lines, QStringList({"Dir to pack is " + text(sub) + "/", "Packing to " + archive, "Compression method 1",
                                  "about to create " + archive, "branching to halvo packthemfiles",
                                  "packhpifile(x,y) cmpleted"}));
}

TEST_F(ArchiveServicesTest, PackFolderReplacesAReadOnlyArchiveAndKeepsTheFileMode)
{
    struct Case {
        const char* what;
        fs::perms before;
        unsigned after;
    };
    // Read-only 0444 comes back as 0644: owner write is added so the file can be replaced, while
    // the other bits are kept. The private 0640 mode stays unchanged.
    const Case cases[] = {
        {"read-only", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, 0644},
        {"private", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, 0640},
    };
    writeFile(sub / "units" / "armcom.fbi", "new contents");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The existing archive is spelled Mod.UFO, while PackFolder is asked for mod.ufo.
        fixtures::writeArchive(game / "Mod.UFO", {ArchiveEntry::file("old.txt", "old")});
        fs::permissions(game / "Mod.UFO", c.before);

        // Named in another case: the existing file is the one replaced.
        const ArchiveResult r = PackFolder(text(sub), text(game / "mod.ufo"), 2);

        EXPECT_TRUE(r.replaced) << r.errorString.toStdString();
        // The existing spelling is kept and no second file appears beside it.
        EXPECT_EQ(tree(game), (std::set<std::string>{"Mod.UFO"}));
        // The size 12 is the length of "new contents"; the old entry is gone.
        EXPECT_EQ(entries(game / "Mod.UFO"), QStringList({"units\\", "units\\armcom.fbi 12"}));
        struct stat st {};
        ASSERT_EQ(::stat((game / "Mod.UFO").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after);
    }
}

TEST_F(ArchiveServicesTest, APackThatFailsMidwayLeavesTheOldArchiveByteForByte)
{
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    // Two ways to make exactly one file fail while packing: a link to a path that does not exist,
    // and a second name that differs from a.fbi only in case.
    const Case cases[] = {
        {"a file that cannot be read", [&] { fs::create_symlink(root.path() / "gone", sub / "units" / "b.fbi"); }},
        {"two names differing only in case", [&] { writeFile(sub / "units" / "A.FBI", "twin"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The subfolder is rebuilt on each pass so the previous case's spoiled file does not carry
        // over.
        fs::remove_all(sub);
        writeFile(sub / "units" / "a.fbi", "a");
        writeFile(sub / "units" / "c.fbi", "c");
        c.spoil();
        fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\old.fbi", "old")});
        // The archive's bytes are kept so the test can prove they are untouched after the failed
        // pack.
        const std::string before = readFile(game / "mod.ufo");
        dialogs.clear();

        const ArchiveResult r = PackFolder(text(sub), text(game / "mod.ufo"), 1);

        EXPECT_FALSE(r.replaced);
        // filesDone drops back to 0, because nothing reached the real archive.
        EXPECT_EQ(r.filesDone, 0) << "nothing was replaced";
        EXPECT_TRUE(r.hasError());
        EXPECT_EQ(r.failed.size(), 1);
        EXPECT_EQ(readFile(game / "mod.ufo"), before);
        EXPECT_EQ(tree(game), (std::set<std::string>{"mod.ufo"})) << "no temporary file is left";
        // First a box naming the file that could not be added, then one saying the archive was
        // left unchanged.
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_EQ(dialogs.messages()[0].request.text, "Error on HPIAddFile " + r.failed.first());
        EXPECT_TRUE(dialogs.messages()[1].request.text.startsWith("The archive " + text(game / "mod.ufo") +
                                                                  " was left unchanged: "));
    }
}

TEST_F(ArchiveServicesTest, ThousandsOfBadEntriesOrFilesGiveOneSummaryBox)
{
    // 5000 entries, each with "/" inside one name, so every one is refused.
    std::vector<ArchiveEntry> flood;
    for (int i = 0; i < 5000; ++i)
        flood.push_back(ArchiveEntry::file("units\\bad/" + std::to_string(10000 + i) + ".fbi", "x"));
    fixtures::writeRawArchive(game / "flood.ufo", flood);

    const ArchiveResult r = ExtractArchive(text(game / "flood.ufo"), text(sub) + "/");

    EXPECT_EQ(r.refused.size(), 5000);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Archive errors");
    // "\r" separates the heading from the first refused name.
    EXPECT_TRUE(dialogs.last().request.text.startsWith("5000 entries of " + text(game / "flood.ufo") +
                                                       " could not be used. The first of them:\runits\\bad/10000.fbi"))
        << dialogs.last().request.text.toStdString();
    // 5000 refused minus the five listed leaves 4995.
    EXPECT_TRUE(dialogs.last().request.text.endsWith("\r... and 4995 more."));

    // Packing a folder of which many files cannot be added: one summary, then the archive
    // is left as it was.
    dialogs.clear();
    fs::remove_all(sub);
    fs::create_directories(sub);
    // 50 links to a path that does not exist, so each file fails to be added.
    for (int i = 0; i < 50; ++i)
        fs::create_symlink(root.path() / "gone", sub / numbered("f", i, ".fbi"));
    fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\old.fbi", "old")});
    const std::string before = readFile(game / "mod.ufo");
    const ArchiveResult packed = PackFolder(text(sub), text(game / "mod.ufo"), 1);
    EXPECT_EQ(packed.failed.size(), 50);
    EXPECT_EQ(readFile(game / "mod.ufo"), before);
    // Even with 50 failures there are only two boxes: the summary and the note that the archive is
    // unchanged.
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].request.title, "Archive errors");
    EXPECT_TRUE(dialogs.messages()[0].request.text.startsWith("50 entries of " + text(game / "mod.ufo")));
    EXPECT_TRUE(dialogs.messages()[1].request.text.startsWith("The archive " + text(game / "mod.ufo") +
                                                              " was left unchanged: "));
}

TEST_F(ArchiveServicesTest, PackFolderThatCannotCreateTheArchiveSaysSo)
{
    writeFile(sub / "a.fbi", "a");
    // The target's folder does not exist, so the output archive cannot be created.
    const QString target = text(game / "nofolder" / "mod.ufo");

    const ArchiveResult r = PackFolder(text(sub), target, 1);

    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(r.replaced);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.text, "Error creating output HPI file (" + target +
                                               ") - Possibly insufficient disk space or corrupt file. Aborting.");
    // This box has an empty title and no icon.
    EXPECT_EQ(dialogs.last().request.title, "");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::None);

    // A folder that is not there never replaces an archive with an empty one.
    fixtures::writeArchive(game / "keep.ufo", {ArchiveEntry::file("a.txt", "a")});
    const std::string before = readFile(game / "keep.ufo");
    // A missing source folder must not replace an existing archive with an empty one; the bytes
    // are compared to prove it.
    EXPECT_FALSE(PackFolder(text(work / "gone"), text(game / "keep.ufo"), 1).replaced);
    EXPECT_EQ(readFile(game / "keep.ufo"), before);
}

TEST_F(ArchiveServicesTest, ExtractAndPackRoundTripKeepsEveryEntry)
{
    // A 70000-byte file, a second folder, and an empty folder entry. The round trip must keep
    // each, the empty folder included.
    fixtures::writeArchive(game / "mod.ufo", {
                                                 ArchiveEntry::file("units\\armcom.fbi", std::string(70000, 'u')),
                                                 ArchiveEntry::file("download\\armcom.tdf", "[MENUENTRY1]"),
                                                 ArchiveEntry::dir("anims"),
                                             });
    const QStringList before = entries(game / "mod.ufo");

    ASSERT_FALSE(ExtractArchive(text(game / "mod.ufo"), text(sub) + "/").hasError());
    ASSERT_TRUE(PackFolder(text(sub), text(game / "mod.ufo"), 2).replaced);

    // Walk order, names, and sizes must all match the original archive.
    EXPECT_EQ(entries(game / "mod.ufo"), before);
}

// ---- viewing ---------------------------------------------------------------------------------------

TEST_F(ArchiveServicesTest, ViewArchivedFileFindsTheEntryWithoutRegardToCase)
{
    fixtures::writeArchive(game / "mod.ufo", {ArchiveEntry::file("units\\armcom.fbi", "[UNITINFO]"),
                                              ArchiveEntry::file("units\\corcom.fbi", "x")});

    // The entry is asked for with a leading backslash and an upper-case name.
    const ArchiveResult r = ViewArchivedFile(text(game / "mod.ufo"), "\\units\\" + QString("ARMCOM.FBI"));

    EXPECT_FALSE(r.hasError());
    // The file is written under the archive's own spelling, and the launcher receives TempDir plus
    // that name. Together the two checks show that TempDir is the work folder.
    EXPECT_EQ(readFile(work / "armcom.fbi"), "[UNITINFO]");
    EXPECT_EQ(launcher.documents, QStringList({TempDir + "armcom.fbi"}));
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(ArchiveServicesTest, ViewArchivedFileReportsWhatItCannotShow)
{
    // The second entry climbs out of the destination and must never be extracted.
    fixtures::writeRawArchive(game / "mod.ufo", {ArchiveEntry::file("units\\armcom.fbi", "x"),
                                                 ArchiveEntry::file("x\\..\\..\\evil.txt", "x")});
    struct Case {
        const char* archive;
        const char* entry;
        QString box;
    };
    // A missing archive and an absent entry each produce a fixed text. The climbing entry only
    // needs exactly one box, so its text is left unchecked.
    const Case cases[] = {
        {"gone.ufo", "\\units\\armcom.fbi", "Error opening HPI file: " + text(game / "gone.ufo")},
        {"mod.ufo", "\\units\\nothere.fbi",
         "The file \\units\\nothere.fbi was not found in " + text(game / "mod.ufo") + "."},
        {"mod.ufo", "\\x\\..\\..\\evil.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        dialogs.clear();
        const ArchiveResult r = ViewArchivedFile(text(game / c.archive), c.entry);
        EXPECT_TRUE(r.hasError());
        ASSERT_EQ(dialogs.messages().size(), 1u);
        if (!c.box.isEmpty()) {
            EXPECT_EQ(dialogs.last().request.text, c.box);
        }
    }
    // No case reaches the desktop opener, and no file escapes to the root.
    EXPECT_TRUE(launcher.documents.isEmpty());
    EXPECT_FALSE(fs::exists(root.path() / "evil.txt"));
}

TEST_F(ArchiveServicesTest, ViewArchivedFileShowsTheFileInTheProgramsViewerOrRefusesOneTooLargeForIt)
{
    // The byte 0xE9 is not valid on its own in UTF-8; the viewer is expected to show it as é.
    // long.fbi is one byte over the viewer's limit.
    fixtures::writeRawArchive(game / "mod.ufo",
                              {ArchiveEntry::file("units\\armcom.fbi", "[UNITINFO]\r\n\tName=Comm\xE9nder;\r\n"),
                               ArchiveEntry::zlibBomb("units\\long.fbi", std::uint32_t(ViewedTextBytesMax) + 1)});
    const struct {
        const char* entry;
        bool opener;
        QString viewerText; // what GenericForm shows; empty: it is not shown
        QString box;        // the box that says why it is not shown
    } cases[] = {
        {"armcom.fbi", false, QStringLiteral("[UNITINFO]\r\n\tName=Comm\u00E9nder;\r\n"), {}},
        {"long.fbi", true, {}, {}},
        {"long.fbi",
         false,
         {},
         "The file " + TempDir + "long.fbi is too large to be shown here: it holds 4194305 bytes, more than 4194304."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.opener ? " with an opener" : " without an opener"));
        dialogs.clear();
        modal.clear();
        launcher.documents.clear();
        launcher.succeed = c.opener;
        QString shown;
        // Captures the viewer's text while the window is modal; other widget types are ignored.
        modal.whileShown = [&](QWidget* w) {
            if (auto* viewer = qobject_cast<GenericForm*>(w))
                shown = viewer->text();
        };

        const ArchiveResult r = ViewArchivedFile(text(game / "mod.ufo"), "\\units\\" + QString(c.entry));

        const QString path = TempDir + c.entry;
        EXPECT_EQ(launcher.documents, QStringList{path}) << "the desktop's opener is tried first";
        // The file is extracted in every case, whether or not it can then be shown.
        EXPECT_EQ(r.filesDone, 1);
        EXPECT_EQ(shown, c.viewerText);
        EXPECT_EQ(modal.shownNames(), c.viewerText.isEmpty() ? QStringList() : QStringList{"GenericForm"});
        if (c.box.isEmpty()) {
            EXPECT_TRUE(dialogs.messages().empty());
            EXPECT_FALSE(r.hasError()) << r.errorString.toStdString();
        } else {
            ASSERT_EQ(dialogs.messages().size(), 1u);
            EXPECT_EQ(dialogs.last().request.title, "File too large");
            EXPECT_EQ(dialogs.last().request.text, c.box);
            EXPECT_TRUE(r.hasError());
        }
    }
    // The too-large file stays in the work folder at its full size even though it was not shown.
    EXPECT_EQ(fs::file_size(work / "long.fbi"), std::uintmax_t(ViewedTextBytesMax) + 1);
}

TEST_F(ArchiveServicesTest, ViewArchivedFileNeverHoldsAnEntryWholeWhateverItClaims)
{
    // Entries of 4 GiB and 1 GiB of one letter, in an archive of a few MB.
    fixtures::writeRawArchive(game / "bomb.ufo", {ArchiveEntry::zlibBomb("units\\huge.fbi", 0xFFFFFFFFu),
                                                  ArchiveEntry::zlibBomb("units\\large.fbi", 1u << 30)});
    const QString archive = text(game / "bomb.ufo");
    const std::set<std::string> before = tree(work);
    ArchiveResult noRoom, diskFull;
    {
        // Reading either whole would need 1 GiB at least; the viewer must do with far less.
        const testing_platform::AddressSpaceLimit limit(rlim_t(256) << 20);
        // More than the disk has free: refused before anything is read or written.
        system.free = std::int64_t(1) << 30;
        // 1 GiB free is below the 4 GiB claim, so the file is refused before any reading or
        // writing.
        noRoom = ViewArchivedFile(archive, "\\units\\huge.fbi");
        // Room enough, but the disk fills up: the entry was streamed to the file, which is
        // given up.
        system.free = std::int64_t(50) << 30;
        // Free space now allows the write, but no file may grow past 8 MiB. The streamed write of
        // the 1 GiB entry fails and its partial file is removed.
        const fixtures::FileSizeLimit full(8u << 20);
        diskFull = ViewArchivedFile(archive, "\\units\\large.fbi");
    }

    EXPECT_TRUE(noRoom.noRoom);
    EXPECT_EQ(noRoom.failed, QStringList{"units\\huge.fbi"});
    // 4294967295 bytes divided by 1048576 is just under 4096 and rounds to "4096.0 MB".
    EXPECT_TRUE(noRoom.errorString.startsWith("not enough disk space to extract units\\huge.fbi: it needs 4096.0 MB"))
        << noRoom.errorString.toStdString();
    EXPECT_EQ(diskFull.failed, QStringList{"units\\large.fbi"});
    EXPECT_EQ(diskFull.status, hpi::Status::IoError);
    EXPECT_TRUE(diskFull.errorString.startsWith("cannot extract units\\large.fbi: cannot write "))
        << diskFull.errorString.toStdString();
    // One box per failure, in call order, each with its own title.
    EXPECT_EQ(dialogs.titles(), QStringList({"Not enough disk space", "HAPI_DECOMPRESSION ERROR"}));
    EXPECT_EQ(dialogs.messages().front().request.text, "The file units\\huge.fbi of " + archive +
                                                           " was not extracted: it needs 4096.0 MB on the disk of " +
                                                           TempDir + ", which has 1024.0 MB free.");
    EXPECT_TRUE(launcher.documents.isEmpty());
    // The limits end with the block above, and the work folder must hold exactly what it held
    // before, with no partial or temporary file.
    EXPECT_EQ(tree(work), before) << "nothing left in the work folder, no temporary file either";
}

TEST_F(ArchiveServicesTest, ViewArchiveExternallyStartsTheViewerWithThePathAsOneArgument)
{
    // The viewer's path contains a space, and the archive name contains shell characters. Both
    // must reach the launcher unchanged, the name as a single argument.
    writeFile(root.path() / "tools" / "hpi viewer", "#!/bin/sh\n");
    HPIViewPath = text(root.path() / "tools" / "hpi viewer");
    const QString archive = text(game) + "/my mod; rm -rf ~.ufo";

    EXPECT_TRUE(ViewArchiveExternally(archive));

    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, HPIViewPath);
    EXPECT_EQ(launcher.programs[0].arguments, QStringList({archive}));
    // A successful start shows no error window.
    EXPECT_TRUE(modal.shown().empty());
}

TEST_F(ArchiveServicesTest, ViewArchiveExternallyWithoutAUsableViewerShowsTheErrorBox)
{
    writeFile(root.path() / "empty viewer", "");
    struct Case {
        QString viewer;
        QString heading;
        QString title;
        QString message;
    };
    // With no viewer set, the warning asks the user to set one. A viewer file that exists but is
    // empty gets the "Missing File" heading under an "ERROR" title.
    const Case cases[] = {
        {"", "WARNING", "WARNING",
         "You have not specified where a HPI Viewer can be found. Use the Preferences to do this before attempting "
         "to view a HPI File."},
        {text(root.path() / "empty viewer"), "Missing File", "ERROR",
         "The file '" + text(root.path() / "empty viewer") +
             "' could not be opened for HPI File viewing. Make sure in the preferences you have set the correct "
             "path to a HPI Viewer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        // HPIViewPath is the setting ViewArchiveExternally reads the viewer's location from.
        HPIViewPath = c.viewer;
        QStringList seen;
        // Collects the heading, window title and message of the error window. ASSERT_TRUE here
        // leaves only the callback, so a wrong window type fails the test without stopping the
        // loop.
        modal.whileShown = [&](QWidget* w) {
            auto* box = qobject_cast<ErrorDialog*>(w);
            ASSERT_TRUE(box);
            seen << box->Label1()->text() << box->windowTitle() << box->Label2()->text();
        };
        EXPECT_FALSE(ViewArchiveExternally(text(game / "mod.ufo")));
        EXPECT_EQ(seen, QStringList({c.heading, c.title, c.message}));
    }
    // Neither case starts any program.
    EXPECT_TRUE(launcher.programs.empty());
}

} // namespace
