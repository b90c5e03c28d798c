// The advanced archive operations on a fixture game folder: what each does to the
// archives, and that a failure at any step (extraction, packing, the rename into place,
// a full disk) loses and changes no archive.
#include "support/ToolsTestBase.h"

#include "FileSizeLimit.h"
#include "files/FileServices.h"
#include "hpi/hpi.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/ProgressBar.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <cctype>
#include <functional>
#include <memory>

using namespace files;
using namespace tools;
using namespace windows;

namespace {

using namespace tools_tests;
using fixtures::noise;

// The alpha.ufo fixture. Its units\alpha.fbi is also in beta(), so every merge of alpha.ufo and
// beta.ufo leaves one entry out. Its readme.TXT and units\notes.old are the entries the rubbish
// test expects removal to take, while the unit and model files stay.
std::vector<ArchiveEntry> alpha()
{
    // The model entry is 90000 bytes from noise(), so its contents are neither short nor uniform.
    // The repack test reads the method byte of every chunk header in the written archive.
    return {ArchiveEntry::file("units\\alpha.fbi", "[UNITINFO]\r\n{\r\nUnitName=ALPHA;\r\n}\r\n"),
            ArchiveEntry::file("objects3d\\alpha.3do", noise(90000, 1)),
            ArchiveEntry::file("readme.TXT", "Alpha, an add-on.\r\n"),
            ArchiveEntry::file("units\\notes.old", "old notes\r\n")};
}
// The beta.ufo fixture. Its units\alpha.fbi text differs from alpha's, so a merged archive shows
// which copy was kept. MergeIntoANewArchive expects beta's copy, which is beta()[0].bytes.
std::vector<ArchiveEntry> beta()
{
    return {ArchiveEntry::file("units\\alpha.fbi", "[UNITINFO]\r\n{\r\nUnitName=ALPHA;\r\nName=from beta;\r\n}\r\n"),
            ArchiveEntry::file("units\\beta.fbi", "[UNITINFO]\r\n{\r\nUnitName=BETA;\r\n}\r\n"),
            ArchiveEntry::file("scripts\\beta.cob", noise(30000, 2))};
}
// The gamma.hpi fixture: one unit that no other fixture archive holds. The rubbish test also
// writes it as clean.ufo, an archive with nothing to remove.
std::vector<ArchiveEntry> gamma()
{
    return {ArchiveEntry::file("units\\gamma.fbi", "[UNITINFO]\r\n{\r\nUnitName=GAMMA;\r\n}\r\n")};
}

// What a merge of alpha.ufo and beta.ufo says it left out: both hold units\alpha.fbi.
const QString AlphaLeftOut = QStringLiteral(
    "\r1 entry was left out: the selected archives hold its name more than once. Of each such name the merged "
    "archive keeps the copy that Read all data takes:\rbeta.ufo: units\\alpha.fbi (1 other copy left out)");

// What packing each chunk with: the method byte of every chunk header.
std::string chunkMethods(const std::string& bytes)
{
    // Collects one digit per chunk header, in file order. Each "SQSH" marker found is followed by
    // a method byte at offset 5 from the marker's start, and '0' is added to make it printable.
    // For example, a header at offset 100 whose byte 105 holds 2 adds '2', the method the repack
    // test expects from its default "ZLIB (3.0 or above)".
    std::string methods;
    // The next search starts one byte past the last match, so every marker in the file is counted,
    // however close together.
    for (std::size_t at = bytes.find("SQSH"); at != std::string::npos; at = bytes.find("SQSH", at + 1))
        methods += char('0' + bytes[at + 5]);
    // The result is empty when no marker is found. The repack test therefore checks that it is
    // non-empty before reading "every method is 2" from find_first_not_of.
    return methods;
}

// The fixture of these tests. Over ToolsTest it adds a trash of the test's own, a way to block and
// unblock that trash, and snapshots of the game folder for checking that nothing changed.
class AdvHPIToolsTest : public ToolsTest {
protected:
    // Trash paths are built from XDG_DATA_HOME (see trashed(): <data home>/Trash/files/<name>).
    // Pointing it at m_dataHome keeps every deleted archive inside the test's temporary folder.
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Deleted archives go to a trash of the test's own.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        // The earlier value is kept in m_savedDataHome, so TearDown can put it back even after
        // blockTrash or a test has changed it again.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dataHome.path().string()));
    }
    // XDG_DATA_HOME is restored before the base TearDown runs, undoing any change a test or
    // blockTrash left behind.
    void TearDown() override
    {
        // A test that ended with the trash blocked leaves nothing behind, since the saved value is
        // set whatever the current one is.
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        ToolsTest::TearDown();
    }

    // Rebuilds the game folder from scratch for each case. It removes every entry, then writes the
    // executable entry, alpha.ufo, beta.ufo and gamma.hpi. Loops over cases call it first, so each
    // case starts from the same files.
    void build()
    {
        // remove_all clears archives, folders and merged archives that a previous case left,
        // including the folder that the delete test put in beta.ufo's place.
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            fs::remove_all(entry.path());
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("alpha.ufo", alpha())
            .archive("beta.ufo", beta())
            .archive("gamma.hpi", gamma());
        // The tools window is unloaded and pending deferred deletions are delivered at once. The
        // window from an earlier case is then gone before tools() is asked for one again.
        AdvHPITools::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The single AdvHPITools window; each test reaches its lists and buttons through it.
    AdvHPITools* tools() { return AdvHPITools::instance(); }
    // Selects exactly the items whose text is in names, comparing case-sensitively. A name that no
    // item shows selects nothing and causes no failure.
    static void select(windows::FileListBox* list, const QStringList& names)
    {
        // The previous selection is cleared first, so the calls of one test do not add up.
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(names.contains(list->item(i)->text()));
    }
    // Where the freedesktop-style trash under the test's data home puts a file of that name.
    // trashed("") is the files folder itself, which trashEmpty checks.
    fs::path trashed(const std::string& name) const { return m_dataHome.path() / "Trash" / "files" / name; }
    // The line of a merge's box that says where its sources went.
    QString sourcesInTrash(const std::vector<std::string>& names) const
    {
        // Builds the line a merge box adds about its sources. It starts with "\r" because the
        // boxes separate their lines with carriage returns, and it joins the full trash paths with
        // ", " in the order given.
        QStringList paths;
        for (const std::string& name : names)
            paths << QString::fromStdString(trashed(name).string());
        return QStringLiteral("\rThe selected archives are in the trash: ") + paths.join(", ");
    }
    // No trash can be made: a file stands where its folder would be. The reason given.
    QString blockTrash()
    {
        // A plain file named "blocked" is written, and the data home is then pointed below it.
        // Making blocked/share/Trash then fails with "Not a directory", and the returned text is
        // the reason the program is expected to give.
        fixtures::writeFile(m_dataHome.path() / "blocked", "x");
        // The path goes through the file, so no folder can ever be made along it.
        const fs::path share = m_dataHome.path() / "blocked" / "share";
        // The block lasts until unblockTrash or TearDown resets XDG_DATA_HOME, so loops that call
        // it once per case undo it at the start of each case.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(share.string()));
        return QStringLiteral("the trash folder ") + QString::fromStdString((share / "Trash").string()) +
               QStringLiteral(" cannot be made: Not a directory");
    }
    void unblockTrash()
    {
        // Removes the blocking file and points the data home back at m_dataHome, so the next case
        // can trash again.
        fs::remove(m_dataHome.path() / "blocked");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dataHome.path().string()));
    }
    // Removes the whole Trash folder. Later trashing of the same archive names then lands under
    // those names, as trashed() and sourcesInTrash expect.
    void emptyTrash() const { fs::remove_all(m_dataHome.path() / "Trash"); }
    // True when the trash's files folder does not exist yet or holds nothing. Failure cases use it
    // to show that no archive was moved.
    bool trashEmpty() const { return !fs::exists(trashed("")) || fs::is_empty(trashed("")); }
    // A path-to-bytes snapshot of the whole game folder. Tests compare one taken before an
    // operation with one taken after, to show that nothing changed.
    std::map<std::string, std::string> gameFiles() const { return fixtures::readTree(gameFolder()); }

private:
    // The temporary folder standing in for the data home; it lives as long as the fixture.
    fixtures::TempFolder m_dataHome;
    // The value of XDG_DATA_HOME before SetUp, restored in TearDown.
    QByteArray m_savedDataHome;
};

// ---- failures --------------------------------------------------------------------------------------

struct Failure {
    // The name shown by SCOPED_TRACE for this failure.
    const char* what;
    // When set, the case writes alpha.ufo with a damaged model entry before running, so extraction
    // fails. It has no probe.
    bool damagedAlpha = false;                                    // alpha.ufo cannot be extracted completely
    // Called by the archive code at each edit step with the packed file's path. Each probe acts
    // only at one step and ignores the others.
    std::function<void(archive::EditStep, const QString&)> probe; // breaks a later step
};

// The four ways a case can fail. The disk-full probe captures full by reference and fills it, so
// the vector must not outlive the caller's pointer. The caller resets the pointer once the
// operation returns.
std::vector<Failure> failures(std::unique_ptr<fixtures::FileSizeLimit>& full)
{
    // The first entry fails extraction through damage to the archive, not through a probe; every
    // other entry acts at one edit step.
    return {
        {"extraction", true, {}},
        {"pack", false,
         [](archive::EditStep step, const QString& packed) {
             // At the Verify step the packed file is overwritten with text that starts like an
             // archive but is not one, so verifying what was packed fails.
             if (step == archive::EditStep::Verify)
                 fixtures::writeFile(packed.toStdString(), "HAPI but not really");
         }},
        {"rename", false,
         [](archive::EditStep step, const QString& packed) {
             // At the Replace step the packed file is removed, so the rename into place has
             // nothing to move.
             if (step == archive::EditStep::Replace)
                 fs::remove(packed.toStdString());
         }},
        {"disk full", false,
         [&full](archive::EditStep step, const QString&) {
             // At the Pack step a FileSizeLimit of 20000 is made, so writing the packed archive
             // runs out of room. The limit stays until the test resets full.
             if (step == archive::EditStep::Pack)
                 full = std::make_unique<fixtures::FileSizeLimit>(20000);
         }},
    };
}

// Runs each of the five operations against each of the four failures. That is 20 pairs, less the
// one skipped: pack all cannot be paired with a damaged alpha.ufo. Each of the 19 cases must leave
// the game folder as it was, the trash empty and no success box.
TEST_F(AdvHPIToolsTest, AFailureAtAnyStepLosesAndChangesNoArchive)
{
    // One operation as the user starts it, run against every failure.
    struct Operation {
        const char* name;
        std::function<void()> run;
        // The start of the box that reports success. It is null for repack and rubbish removal,
        // whose checks do not look for one.
        const char* successText; // a box that must not come
    };
    // Repack and rubbish removal select alpha.ufo in their own lists. The two merges select
    // alpha.ufo and beta.ufo and type a new name or a selected one. Pack all answers Yes to its
    // first question.
    const Operation operations[] = {
        {"repack",
         [this] {
             select(tools()->File2(), {"alpha.ufo"});
             tools()->Command2()->click();
         },
         nullptr},
        {"rubbish",
         [this] {
             select(tools()->File3(), {"alpha.ufo"});
             tools()->Command6()->click();
         },
         nullptr},
        {"merge",
         [this] {
             select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
             dialogs.typeNext("merged.ufo");
             tools()->Command3()->click();
         },
         "Merge was (hopefully) successful!"},
        {"merge into a selected archive",
         [this] {
             select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
             dialogs.typeNext("alpha.ufo");
             tools()->Command3()->click();
         },
         "Merge was (hopefully) successful!"},
        {"pack all",
         [this] {
             // This Yes is queued for pack-all's first question, the one
             // PackAllPacksEveryReadableArchiveAndDeletesOnlyThose calls "proceed".
             dialogs.answerNext(platform::Answer::Yes);
             tools()->Command1()->click();
         },
         "All done! Enjoy increased loading speeds!"},
    };
    // Declared outside both loops because failures(full) captures it by reference. The disk-full
    // probe sets it during the run, and each case resets it.
    std::unique_ptr<fixtures::FileSizeLimit> full;
    for (const Operation& op : operations) {
        for (const Failure& failure : failures(full)) {
            // Names the operation and failure in every message, since a failure message alone does
            // not show which of the 19 cases it came from.
            SCOPED_TRACE(std::string(op.name) + ", " + failure.what);
            // Pack-all leaves out an archive it cannot read and goes on: tested below.
            if (failure.damagedAlpha && std::string(op.name) == "pack all")
                continue;
            // Each case starts from the freshly built folder, since an earlier case may have
            // trashed, merged or repacked archives.
            build();
            // The damaged alpha.ufo replaces the good one before the snapshot, so the damaged
            // bytes are what must still be there afterwards.
            if (failure.damagedAlpha)
                fixtures::writeArchiveWithDamagedEntry(game("alpha.ufo"), alpha(), "objects3d\\alpha.3do");
            // The window is shown after the rebuild, so its lists hold the archives this case
            // wrote.
            tools()->show();
            // The snapshot comes after any damage and before the probe is set, so it is exactly
            // the folder the operation starts from.
            const auto before = gameFiles();
            dialogs.clear();
            // The probe is in force only while the operation runs. Clearing it right after keeps
            // it away from the next build and from the checks.
            archive::setEditStepProbe(failure.probe);
            op.run();
            archive::setEditStepProbe({});
            // Lifts any file size limit before the game folder is read back, so the check reads
            // the whole folder.
            full.reset();

            // The folder must match byte for byte, including the damaged alpha.ufo of the
            // extraction case.
            EXPECT_TRUE(gameFiles() == before) << "the game folder changed";
            // No archive may have gone to the trash either, since a failure must remove nothing.
            EXPECT_TRUE(trashEmpty());
            // Every failure must be told to the user in at least one box.
            EXPECT_FALSE(dialogs.messages().empty());
            // For the merges and pack all, no box may begin with their success text.
            if (op.successText) {
                for (const QString& text : dialogs.texts())
                    EXPECT_FALSE(text.startsWith(QString::fromLatin1(op.successText))) << text.toStdString();
            }
            // No "warning" file may be left in the work folder after the failure.
            EXPECT_FALSE(fs::exists(workFolder() / "warning"));
        }
    }
}

// Repacks alpha.ufo with the default method. Every entry must read back the same while every chunk
// header is rewritten with method 2, and nothing else may change.
TEST_F(AdvHPIToolsTest, RepackPacksEveryFileWithTheChosenMethod)
{
    build();
    const auto before = contents("alpha.ufo");
    // Precondition: no chunk of the fixture already uses method 2, so a later all-'2' result can
    // only come from the repack.
    ASSERT_EQ(chunkMethods(fixtures::readFile(game("alpha.ufo"))).find('2'), std::string::npos);
    const std::string gammaBytes = fixtures::readFile(game("gamma.hpi"));
    // The method list defaults to ZLIB, whose chunks carry method byte 2 in chunkMethods' digits.
    EXPECT_EQ(tools()->Combo1()->currentText(), "ZLIB (3.0 or above)");
    select(tools()->File2(), {"alpha.ufo"});
    tools()->Command2()->click();

    // The file contents by name are unchanged: only how they are packed differs.
    EXPECT_TRUE(contents("alpha.ufo") == before);
    const std::string methods = chunkMethods(fixtures::readFile(game("alpha.ufo")));
    EXPECT_FALSE(methods.empty());
    // find_first_not_of returns npos only when every digit is '2'. The emptiness check above keeps
    // an empty string from passing too.
    EXPECT_EQ(methods.find_first_not_of('2'), std::string::npos) << methods;
    // gamma.hpi was not selected, so it must stay byte for byte as it was.
    EXPECT_EQ(fixtures::readFile(game("gamma.hpi")), gammaBytes);
    EXPECT_EQ(tools()->ccrpProgressBar1()->text(), "Operation completed.");
    // The button is enabled again after the operation.
    EXPECT_TRUE(tools()->Command2()->isEnabled());
    // The lists are read again; the selection stays.
    EXPECT_TRUE(tools()->File2()->item(0)->isSelected());
    // No backup copy is left beside the archive.
    EXPECT_FALSE(fs::exists(game("alpha.ufo.bak")));
    // A repack that succeeds shows no box at all.
    EXPECT_TRUE(dialogs.messages().empty());
}

// Repacks two archives when the first cannot be extracted. The damaged alpha.ufo stays byte for
// byte as it was, beta.ufo is still repacked, and the single box and the progress text both report
// the one failure.
TEST_F(AdvHPIToolsTest, RepackGoesOnAfterAnArchiveThatFails)
{
    build();
    fixtures::writeArchiveWithDamagedEntry(game("alpha.ufo"), alpha(), "objects3d\\alpha.3do");
    const std::string alphaBytes = fixtures::readFile(game("alpha.ufo"));
    tools()->show();
    select(tools()->File2(), {"alpha.ufo", "beta.ufo"});
    tools()->Command2()->click();
    // The failed archive is left exactly as it was, so a failure partway through does not damage
    // it.
    EXPECT_EQ(fixtures::readFile(game("alpha.ufo")), alphaBytes);
    // beta.ufo, after alpha.ufo in the selection, is repacked with method 2 in every chunk.
    EXPECT_EQ(chunkMethods(fixtures::readFile(game("beta.ufo"))).find_first_not_of('2'), std::string::npos);
    // Exactly one box appears, for the one archive that failed.
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.last().request.text.startsWith("The archive alpha.ufo was not changed: "));
    // The progress text counts the archives left unchanged.
    EXPECT_EQ(tools()->ccrpProgressBar1()->text(), "Operation completed; 1 archive(s) not changed.");
}

TEST_F(AdvHPIToolsTest, RubbishRemovalTakesOnlyTheRubbish)
{
    build();
    // clean.ufo is added after build, so it is in the folder before the window lists it.
    fixtures::GameFolderBuilder(gameFolder()).archive("clean.ufo", gamma());
    tools()->show();
    const std::string clean = fixtures::readFile(game("clean.ufo"));
    // The rubbish list shows alpha.ufo, beta.ufo and clean.ufo, not gamma.hpi.
    EXPECT_EQ(tools()->File3()->fileNames(), (QStringList{"alpha.ufo", "beta.ufo", "clean.ufo"}));
    select(tools()->File3(), {"alpha.ufo", "clean.ufo"});
    tools()->Command6()->click();

    const auto after = contents("alpha.ufo");
    EXPECT_FALSE(after.contains("readme.TXT"));
    EXPECT_FALSE(after.contains("units\\notes.old"));
    EXPECT_TRUE(after.contains("units\\alpha.fbi"));
    EXPECT_TRUE(after.contains("objects3d\\alpha.3do"));
    // Byte equality shows the archive was not written again, not merely that its contents match.
    EXPECT_EQ(fixtures::readFile(game("clean.ufo")), clean); // nothing to remove: not rewritten
    EXPECT_EQ(tools()->ccrpProgressBar1()->text(), "Operation Completed");
    EXPECT_TRUE(tools()->Command6()->isEnabled());
    // A successful removal shows no box; on failure the texts of any boxes are printed.
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();

    // Nothing selected: nothing happens.
    tools()->File3()->clearSelection();
    // With nothing selected the click does nothing, and the button stays enabled.
    tools()->Command6()->click();
    EXPECT_TRUE(tools()->Command6()->isEnabled());
}

// Merges alpha.ufo and beta.ufo into a typed name with a trailing dot and space. The name is
// written as merged.ufo, the sources go to the trash, and the box reports both that and the
// left-out copy of units\alpha.fbi. The next merge offers the next suggested name.
TEST_F(AdvHPIToolsTest, MergeIntoANewArchive)
{
    build();
    tools()->show();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    // The trailing ". " must be dropped, leaving merged.ufo.
    dialogs.typeNext("merged.ufo. ");
    tools()->Command3()->click();

    ASSERT_EQ(dialogs.inputs().size(), 1u);
    // The first merge of the session suggests "0.ufo".
    EXPECT_EQ(dialogs.inputs()[0].defaultText, "0.ufo");
    const auto merged = contents("merged.ufo");
    // Both sources hold units\alpha.fbi, and the merged archive keeps beta's copy.
    EXPECT_EQ(merged.at("units\\alpha.fbi"), beta()[0].bytes); // the later archive's file
    EXPECT_TRUE(merged.contains("units\\beta.fbi"));
    EXPECT_TRUE(merged.contains("objects3d\\alpha.3do"));
    // Both sources leave the game folder; alpha.ufo is found in the trash, and gamma.hpi, not
    // selected, stays.
    EXPECT_FALSE(fs::exists(game("alpha.ufo")));
    EXPECT_FALSE(fs::exists(game("beta.ufo")));
    EXPECT_TRUE(fs::exists(trashed("alpha.ufo")));
    EXPECT_TRUE(fs::exists(game("gamma.hpi")));
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              ("Merge was (hopefully) successful!\rThe merged archive is merged.ufo." +
               sourcesInTrash({"alpha.ufo", "beta.ufo"}) + AlphaLeftOut)
                  .toStdString());
    // The list drops both sources and shows the merged archive in sorted order.
    EXPECT_EQ(tools()->File1()->fileNames(), (QStringList{"gamma.hpi", "merged.ufo"}));
    EXPECT_EQ(tools()->ccrpProgressBar1()->text(), "Operation Completed.");

    // The next merge offers the next name.
    select(tools()->File1(), {"gamma.hpi"});
    // The second prompt is cancelled, so only the suggestion it offered is checked and nothing
    // else happens.
    dialogs.cancelNextInput();
    tools()->Command3()->click();
    // After one merge the suggestion moves on from "0.ufo" to "1.ufo".
    EXPECT_EQ(dialogs.inputs().back().defaultText, "1.ufo");
}

// The files of an archive by their names without regard to case.
std::map<std::string, std::string> filesNoCase(const std::map<std::string, std::string>& entries)
{
    // Keys are the folded names, so "units\x.fbi" and "UNITS\X.FBI" become one key. The tests
    // write those keys in upper case, such as "UNITS\X.FBI".
    std::map<std::string, std::string> files;
    // Entries whose names end in a backslash are skipped, so only files are compared. When two
    // names fold alike, the one later in the map's order overwrites the earlier.
    for (const auto& [path, bytes] : entries)
        if (!path.ends_with('\\'))
            files[hpi::foldCase(path)] = bytes;
    return files;
}

// aa.ufo holds units\x.fbi and units\X.FBI, and bb.ufo holds units\x.fbi once more. The merged
// archive keeps bb's copy and bb's y.fbi. The box counts 2 entries left out and lists them under
// bb.ufo's kept copy.
TEST_F(AdvHPIToolsTest, AMergeNamesTheEntriesItLeftOutAndTheCopyItKept)
{
    build();
    // One name twice in aa.ufo (case aside), and once more in bb.ufo.
    fixtures::writeRawArchive(game("aa.ufo"),
                              {ArchiveEntry::file("units\\x.fbi", "aa x"), ArchiveEntry::file("units\\X.FBI", "aa X")});
    fixtures::writeRawArchive(game("bb.ufo"),
                              {ArchiveEntry::file("units\\x.fbi", "bb x"), ArchiveEntry::file("UNITS\\y.fbi", "bb y")});
    tools()->show();
    select(tools()->File1(), {"aa.ufo", "bb.ufo"});
    dialogs.typeNext("merged.ufo");
    tools()->Command3()->click();

    // One copy per folded name: bb's x and bb's y. "UNITS\y.fbi" in bb.ufo folds to "UNITS\Y.FBI".
    EXPECT_EQ(filesNoCase(contents("merged.ufo")),
              (std::map<std::string, std::string>{{"UNITS\\X.FBI", "bb x"}, {"UNITS\\Y.FBI", "bb y"}}));
    // Only the success box is shown; any extra box is printed on failure.
    ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              ("Merge was (hopefully) successful!\rThe merged archive is merged.ufo." +
               sourcesInTrash({"aa.ufo", "bb.ufo"}) +
               "\r2 entries were left out: the selected archives hold their names more than once. Of each such "
               "name the merged archive keeps the copy that Read all data takes:\rbb.ufo: units\\x.fbi (2 other "
               "copies left out)")
                  .toStdString());
}

// The merge must keep the same copies as Read all data takes. Here that is units\x.fbi from
// totala1.hpi rather than from zz.ufo, and the first of zz.ufo's two Z entries. The copies the
// reading writes to the work folder are checked against the merged archive.
TEST_F(AdvHPIToolsTest, AMergeKeepsTheCopiesThatReadAllDataTakes)
{
    build();
    // The game's own archive is read after every add-on whatever its name, and of the names
    // one archive holds twice the reading takes the first.
    const auto unit = [](const std::string& name) {
        // Tags each unit by name in both UnitName and Name, so each copy can be told apart after
        // reading and after merging.
        return "[UNITINFO]\r\n{\r\nUnitName=" + name + ";\r\nName=" + name + ";\r\n}\r\n";
    };
    fixtures::writeRawArchive(game("totala1.hpi"), {ArchiveEntry::file("units\\x.fbi", unit("XFROMTOTALA"))});
    fixtures::writeRawArchive(game("zz.ufo"), {ArchiveEntry::file("units\\X.FBI", unit("XFROMZZ")),
                                               ArchiveEntry::file("units\\x.fbi", unit("XFROMZZAGAIN")),
                                               ArchiveEntry::file("units\\z.fbi", unit("ZFIRST")),
                                               ArchiveEntry::file("units\\Z.FBI", unit("ZSECOND"))});
    // The reading runs on the untouched archives before the merge, and its work copies are what
    // the merge is compared with.
    readData();
    // What the reading took, as its work copies tag it.
    std::map<std::string, std::string> read;
    // The work copies in the work folder's UNITS folder are keyed by folded name, such as "X.FBI",
    // matching the keys of filesNoCase.
    for (const auto& entry : fs::directory_iterator(workFolder() / "UNITS"))
        read[hpi::foldCase(entry.path().filename().string())] = fixtures::readFile(entry.path());

    tools()->show();
    select(tools()->File1(), {"totala1.hpi", "zz.ufo"});
    dialogs.clear();
    dialogs.typeNext("merged.ufo");
    tools()->Command3()->click();

    const auto merged = filesNoCase(contents("merged.ufo"));
    // The copy from totala1.hpi wins over both copies in zz.ufo.
    EXPECT_EQ(merged.at("UNITS\\X.FBI"), unit("XFROMTOTALA"));
    // Of zz.ufo's two Z entries the first, ZFIRST, is kept.
    EXPECT_EQ(merged.at("UNITS\\Z.FBI"), unit("ZFIRST"));
    // The same copies as the reading took.
    EXPECT_NE(read.at("X.FBI").find("UnitName=XFROMTOTALA;\r\n"), std::string::npos) << read.at("X.FBI");
    // The work copy names totala1.hpi as its source with a SourceUFO line, showing the reading
    // took the same copy as the merge.
    EXPECT_NE(read.at("X.FBI").find("SourceUFO=totala1.hpi;\r\n"), std::string::npos) << read.at("X.FBI");
    EXPECT_NE(read.at("Z.FBI").find("UnitName=ZFIRST;\r\n"), std::string::npos) << read.at("Z.FBI");
    EXPECT_NE(read.at("Z.FBI").find("SourceUFO=zz.ufo;\r\n"), std::string::npos) << read.at("Z.FBI");
    // Three entries were left out: zz.ufo's two x copies, listed under totala1.hpi, and zz.ufo's
    // second Z, listed under zz.ufo.
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              ("Merge was (hopefully) successful!\rThe merged archive is merged.ufo." +
               sourcesInTrash({"totala1.hpi", "zz.ufo"}) +
               "\r3 entries were left out: the selected archives hold their names more than once. Of each such "
               "name the merged archive keeps the copy that Read all data takes:\rtotala1.hpi: units\\x.fbi (2 "
               "other copies left out)\rzz.ufo: units\\z.fbi (1 other copy left out)")
                  .toStdString());
}

// Two archives share 25 unit names. The box lists the first 20 kept copies and then counts the
// rest.
TEST_F(AdvHPIToolsTest, AMergeListsAFewKeptCopiesAndCountsTheRest)
{
    build();
    std::vector<ArchiveEntry> twice;
    // The names run u100 to u124; every one is in both archives.
    for (int i = 0; i < 25; ++i)
        twice.push_back(ArchiveEntry::file("units\\u" + std::to_string(100 + i) + ".fbi", "unit"));
    fixtures::GameFolderBuilder(gameFolder()).archive("one.ufo", twice).archive("two.ufo", twice);
    tools()->show();
    select(tools()->File1(), {"one.ufo", "two.ufo"});
    dialogs.typeNext("merged.ufo");
    tools()->Command3()->click();

    const QStringList said = dialogs.last().request.text.split('\r');
    // Split on "\r", the box has 4 lines before the list: success, merged name, trash and the
    // count line. Then come 20 listed names and one "and 5 more" line, 25 in all.
    ASSERT_EQ(said.size(), 4 + 20 + 1) << dialogs.last().request.text.toStdString();
    EXPECT_TRUE(said[3].startsWith("25 entries were left out: ")) << said[3].toStdString();
    EXPECT_EQ(said[4].toStdString(), "two.ufo: units\\u100.fbi (1 other copy left out)");
    EXPECT_EQ(said[23].toStdString(), "two.ufo: units\\u119.fbi (1 other copy left out)");
    // 25 names less the 20 listed leaves 5.
    EXPECT_EQ(said[24].toStdString(), "and 5 more");
}

// Merges an archive whose entry's file name is 244 and then 255 characters long. For 255, the name
// is 251 'n's plus ".fbi", 255 characters. 255 is a common file name limit, so the merge must
// handle a name of exactly that length.
TEST_F(AdvHPIToolsTest, EntriesWithNamesAsLongAsTheFileSystemTakesAreMerged)
{
    for (const std::size_t length : {std::size_t(244), std::size_t(255)}) {
        SCOPED_TRACE(length);
        build();
        // The four characters of ".fbi" are subtracted, so the last part of the path is exactly
        // length characters long.
        const std::string name = "units\\" + std::string(length - 4, 'n') + ".fbi";
        fixtures::GameFolderBuilder(gameFolder()).archive("long.ufo", {ArchiveEntry::file(name, "a long name")});
        tools()->show();
        select(tools()->File1(), {"gamma.hpi", "long.ufo"});
        dialogs.clear();
        dialogs.typeNext("merged.ufo");
        tools()->Command3()->click();

        // One box only, and it carries no left-out line, since the two archives share no name.
        ASSERT_EQ(dialogs.messages().size(), 1u) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(dialogs.last().request.text.toStdString(),
                  ("Merge was (hopefully) successful!\rThe merged archive is merged.ufo." +
                   sourcesInTrash({"gamma.hpi", "long.ufo"}))
                      .toStdString());
        // The trash is emptied before the next length, because the next round trashes gamma.hpi
        // under the same name that sourcesInTrash expects.
        emptyTrash();
        const auto merged = contents("merged.ufo");
        EXPECT_EQ(merged.at(name), "a long name");
        EXPECT_EQ(merged.at("units\\gamma.fbi"), gamma()[0].bytes);
    }
}

// Finds the suggestion by cancelling once, then types it back as Enter would take it. The second
// prompt offers the same suggestion, so a cancelled merge does not move it on, and the archive is
// written under exactly that name.
TEST_F(AdvHPIToolsTest, EnterAtTheFirstMergePromptMakesANamedArchive)
{
    build();
    tools()->show();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    // The cancelled first prompt records its default text without merging anything.
    dialogs.cancelNextInput();
    tools()->Command3()->click();
    ASSERT_EQ(dialogs.inputs().size(), 1u);
    const QString suggested = dialogs.inputs()[0].defaultText;

    // Enter takes the suggestion as it stands.
    dialogs.typeNext(suggested);
    tools()->Command3()->click();
    // The second prompt suggests what the first did.
    EXPECT_EQ(dialogs.inputs().back().defaultText, suggested);
    // The suggestion must not start with a dot, which would make a hidden file (see
    // AMergedArchiveNeedsABareName).
    EXPECT_FALSE(suggested.startsWith(QLatin1Char('.'))) << suggested.toStdString();
    EXPECT_TRUE(contents(suggested.toStdString()).contains("units\\beta.fbi"));
    // The merged archive is listed with gamma.hpi, in the order the list shows them.
    EXPECT_EQ(tools()->File1()->fileNames(), (QStringList{suggested, "gamma.hpi"}));
    EXPECT_EQ(dialogs.last().request.text.toStdString(),
              (QStringLiteral("Merge was (hopefully) successful!\rThe merged archive is ") + suggested +
               QLatin1Char('.') + sourcesInTrash({"alpha.ufo", "beta.ufo"}) + AlphaLeftOut)
                  .toStdString());
}

// Typing "BETA.UFO" names the selected beta.ufo however its case differs. The merged archive
// replaces beta.ufo under its existing name, and the box separates the archive it replaced from
// the other sources.
TEST_F(AdvHPIToolsTest, MergeIntoTheNameOfASelectedArchive)
{
    build();
    tools()->show();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    dialogs.typeNext("BETA.UFO");
    tools()->Command3()->click();

    EXPECT_FALSE(fs::exists(game("alpha.ufo")));
    // The file on disk keeps the lower-case name of the archive it replaced.
    EXPECT_FALSE(fs::exists(game("BETA.UFO"))); // the archive keeps its own name
    const auto merged = contents("beta.ufo");
    EXPECT_TRUE(merged.contains("objects3d\\alpha.3do"));
    EXPECT_TRUE(merged.contains("units\\beta.fbi"));
    // The replaced archive and the other sources are reported on separate lines, each with its
    // trash path.
    EXPECT_EQ(dialogs.last().request.text,
              "Merge was (hopefully) successful!\rThe merged archive is beta.ufo.\rThe archive it replaced is in the "
              "trash: " +
                  QString::fromStdString(trashed("beta.ufo").string()) +
                  "\rThe other selected archives are in the trash: " +
                  QString::fromStdString(trashed("alpha.ufo").string()) + AlphaLeftOut);
}

// Typed names, and what each is written as on disk. A name without an extension the cases treat as
// read by the game gets ".ufo" added, while ".hpi", ".gp4", ".ccx" and ".ufo" are kept in whatever
// case they are typed. "pack.gp" and "pack.gp10" still get ".ufo". A trailing ". " is dropped, and
// dots inside a name are kept.
TEST_F(AdvHPIToolsTest, AMergedArchiveEndsInAnExtensionTheGameReads)
{
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"Combined", "Combined.ufo"},
        {"Combined. ", "Combined.ufo"},
        {"notes.txt", "notes.txt.ufo"},
        {"pack.gp", "pack.gp.ufo"},
        {"pack.gp10", "pack.gp10.ufo"},
        {"big.HPI", "big.HPI"},
        {"pack.Gp4", "pack.Gp4"},
        {"cd.ccx", "cd.ccx"},
        {"merged.UFO", "merged.UFO"},
        // Dots inside a name name no folder.
        {"a..b.ufo", "a..b.ufo"},
        {"v1..2", "v1..2.ufo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        build();
        tools()->show();
        select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
        dialogs.clear();
        dialogs.typeNext(QString::fromLatin1(c.typed));
        tools()->Command3()->click();

        // The merged archive is found under its written name and holds beta's unit.
        EXPECT_TRUE(contents(c.written).contains("units\\beta.fbi"));
        QStringList listed{"gamma.hpi", QString::fromLatin1(c.written)};
        // The expected list is sorted without regard to case, as the archive list shows names.
        platform::sortNoCase(listed);
        EXPECT_EQ(tools()->File1()->fileNames(), listed) << "the archive lists show it";
        EXPECT_EQ(dialogs.last().request.text,
                  QStringLiteral("Merge was (hopefully) successful!\rThe merged archive is ") +
                      QString::fromLatin1(c.written) + QLatin1Char('.') + sourcesInTrash({"alpha.ufo", "beta.ufo"}) +
                      AlphaLeftOut);
        // The trash is emptied so that the next case trashes alpha.ufo and beta.ufo under those
        // same names.
        emptyTrash();
    }
}

// Merging into gamma.hpi, which is not selected, asks first. No leaves the folder as it was and
// counts no merge. Yes replaces gamma.hpi with the merged contents, so its own unit is gone.
TEST_F(AdvHPIToolsTest, MergeIntoAnArchiveThatIsNotSelectedAsksFirst)
{
    build();
    tools()->show();
    const auto before = gameFiles();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    dialogs.typeNext("gamma.hpi");
    dialogs.answerNext(platform::Answer::No);
    tools()->Command3()->click();
    EXPECT_TRUE(gameFiles() == before);
    // MergeCount stays empty when the user refuses, so a refused merge does not move the next
    // suggestion on.
    EXPECT_FALSE(tools()->MergeCount.has_value());

    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    dialogs.typeNext("gamma.hpi");
    dialogs.answerNext(platform::Answer::Yes);
    tools()->Command3()->click();
    EXPECT_TRUE(contents("gamma.hpi").contains("units\\beta.fbi"));
    // The merged archive holds only the selected archives' entries; gamma's own unit is gone.
    EXPECT_FALSE(contents("gamma.hpi").contains("units\\gamma.fbi"));
    EXPECT_FALSE(fs::exists(game("alpha.ufo")));
}

// aa.ufo and bb.ufo both hold units\x.fbi; a merge keeps bb's copy, which the reading takes.
void writeAaBb(const fs::path& game)
{
    // aa.ufo also holds a.fbi, which only it has. A merged archive therefore shows both bb's x and
    // aa's a.
    fixtures::writeRawArchive(game / "aa.ufo",
                              {ArchiveEntry::file("units\\x.fbi", "aa x"), ArchiveEntry::file("units\\a.fbi", "aa a")});
    fixtures::writeRawArchive(game / "bb.ufo", {ArchiveEntry::file("units\\x.fbi", "bb x")});
}

// The archive a merge replaces, selected or not, is not lost with the copies the merge left
// out of it: it goes to the trash whole, and the box says where.
TEST_F(AdvHPIToolsTest, AnArchiveAMergeReplacesGoesToTheTrash)
{
    // Each case names the archive typed and whether a question comes first. It also gives the
    // contents the replaced archive must keep in the trash, the line about the other archives and
    // the sources that must leave the game folder.
    const struct {
        const char* what;
        const char* typed;
        bool asked; // not selected: replaced after the question's Yes
        std::map<std::string, std::string> old;
        const char* others; // the line on the other archives taken out
        std::vector<std::string> removed;
    } cases[] = {
        {"a selected archive",
         "aa.ufo",
         false,
         {{"UNITS\\X.FBI", "aa x"}, {"UNITS\\A.FBI", "aa a"}},
         "\rThe other selected archives are in the trash: ",
         {"bb.ufo"}},
        {"an archive not selected",
         "gamma.hpi",
         true,
         {{"UNITS\\GAMMA.FBI", gamma()[0].bytes}},
         "\rThe selected archives are in the trash: ",
         {"aa.ufo", "bb.ufo"}},
    };
    // Counts the cases that reached the end. An ASSERT inside the loop ends the test early, and
    // the final check then shows that not both cases ran.
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        // The trash is emptied first, so trashed(c.typed) can only have come from this case.
        emptyTrash();
        writeAaBb(gameFolder());
        tools()->show();
        dialogs.clear();
        select(tools()->File1(), {"aa.ufo", "bb.ufo"});
        dialogs.typeNext(QString::fromLatin1(c.typed));
        // When the target is not selected, the question about replacing it comes first and is
        // answered Yes.
        if (c.asked)
            dialogs.answerNext(platform::Answer::Yes);
        tools()->Command3()->click();

        // Whatever the target, the merged archive holds bb's x, the copy kept, and aa's a.
        EXPECT_EQ(filesNoCase(contents(c.typed)),
                  (std::map<std::string, std::string>{{"UNITS\\X.FBI", "bb x"}, {"UNITS\\A.FBI", "aa a"}}));
        ASSERT_TRUE(fs::exists(trashed(c.typed))) << "the replaced archive is lost";
        // The replaced archive is in the trash whole, with its old contents, including the x copy
        // the merge left out of it.
        EXPECT_EQ(filesNoCase(fixtures::readArchive(trashed(c.typed))), c.old);
        QStringList removed;
        for (const std::string& name : c.removed) {
            EXPECT_FALSE(fs::exists(game(name))) << name;
            EXPECT_TRUE(fs::exists(trashed(name))) << name;
            removed << QString::fromStdString(trashed(name).string());
        }
        const QStringList texts = dialogs.texts();
        // A question and then the result box when the target was not selected; only the result box
        // otherwise.
        ASSERT_EQ(texts.size(), c.asked ? 2 : 1) << texts.join('|').toStdString();
        // Only the start of the box is compared, up to the "\r" before the left-out lines.
        EXPECT_TRUE(texts.back().startsWith(
            QStringLiteral("Merge was (hopefully) successful!\rThe merged archive is ") + QString::fromLatin1(c.typed) +
            QStringLiteral(".\rThe archive it replaced is in the trash: ") +
            QString::fromStdString(trashed(c.typed).string()) + QString::fromLatin1(c.others) + removed.join(", ") +
            "\r"))
            << texts.back().toStdString();
        ++ran;
    }
    EXPECT_EQ(ran, 2);
}

// Where no trash can take what a merge removes or replaces, the user is asked before anything
// is done; the default answer and No change nothing, Yes deletes those archives for good and
// the last box names them.
TEST_F(AdvHPIToolsTest, WithoutATrashAMergeAsksBeforeItDeletesForGood)
{
    // An empty answer: nothing is queued, so the question takes its default button.
    const std::optional<platform::Answer> byDefault;
    const struct {
        const char* what;
        const char* typed;
        bool replacesUnselected;
        std::optional<platform::Answer> answer;
        // The archives the question names. On Yes, this is also the order the final box lists them
        // in, with the replaced archive first.
        QStringList named; // by the question, and deleted for good on Yes
    } cases[] = {
        {"a new archive, the default answer", "merged.ufo", false, byDefault, {"alpha.ufo", "beta.ufo"}},
        {"a new archive, No", "merged.ufo", false, platform::Answer::No, {"alpha.ufo", "beta.ufo"}},
        {"a selected archive, No", "beta.ufo", false, platform::Answer::No, {"alpha.ufo", "beta.ufo"}},
        {"an archive not selected, No",
         "gamma.hpi",
         true,
         platform::Answer::No,
         {"alpha.ufo", "beta.ufo", "gamma.hpi"}},
        {"a new archive, Yes", "merged.ufo", false, platform::Answer::Yes, {"alpha.ufo", "beta.ufo"}},
        {"a selected archive, Yes", "beta.ufo", false, platform::Answer::Yes, {"beta.ufo", "alpha.ufo"}},
        {"an archive not selected, Yes",
         "gamma.hpi",
         true,
         platform::Answer::Yes,
         {"gamma.hpi", "alpha.ufo", "beta.ufo"}},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        // The trash works while the folder is built and the window shown; it is blocked just
        // before the merge.
        unblockTrash();
        tools()->show();
        // An earlier case's merge may have counted; the reset lets this case check that a refused
        // merge counts none.
        tools()->MergeCount.reset();
        const QString reason = blockTrash();
        const auto before = gameFiles();
        dialogs.clear();
        select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
        dialogs.typeNext(QString::fromLatin1(c.typed));
        // Replacing an archive not selected first asks about that, so the trash question is the
        // second box.
        if (c.replacesUnselected)
            dialogs.answerNext(platform::Answer::Yes);
        if (c.answer)
            dialogs.answerNext(*c.answer);
        tools()->Command3()->click();

        // Index of the trash question among the boxes: 1 after the replace question, otherwise 0.
        const std::size_t at = c.replacesUnselected ? 1 : 0;
        ASSERT_GT(dialogs.messages().size(), at) << "no question";
        const platform::MessageRequest& question = dialogs.messages()[at].request;
        QStringList named = c.named;
        // Only in the Yes cases does named hold the final box's order, so it is sorted here for
        // the question. For "a selected archive, Yes", {beta.ufo, alpha.ufo} is asked as alpha.ufo
        // then beta.ufo.
        if (c.answer == platform::Answer::Yes) // in the order the question names them
            platform::sortNoCase(named);
        EXPECT_EQ(question.text.toStdString(),
                  ("No trash can take the archives that the merge would remove or replace (" + reason + "):\r" +
                   named.join('\r') + "\rDelete them for good once the merged archive is in place?")
                      .toStdString());
        EXPECT_EQ(question.title, "Merge HPIs");
        EXPECT_EQ(question.buttons, platform::Buttons::YesNo);
        // The default is button 2 of Yes/No. The default-answer case must therefore change
        // nothing, just like No.
        EXPECT_EQ(question.defaultButton, 2);
        // The default answer and No leave the folder as it was, add no later box and count no
        // merge.
        if (c.answer != platform::Answer::Yes) {
            EXPECT_TRUE(gameFiles() == before) << "the game folder changed";
            EXPECT_EQ(dialogs.messages().size(), at + 1) << dialogs.texts().join('|').toStdString();
            EXPECT_FALSE(tools()->MergeCount.has_value());
        } else {
            EXPECT_TRUE(contents(c.typed).contains("units\\beta.fbi"));
            EXPECT_TRUE(contents(c.typed).contains("objects3d\\alpha.3do"));
            // Of the two sources, only the one the merged archive was written under still exists.
            // In the gamma.hpi case both are gone.
            for (const char* gone : {"alpha.ufo", "beta.ufo"})
                EXPECT_EQ(fs::exists(game(gone)), std::string(gone) == c.typed) << gone;
            ASSERT_EQ(dialogs.messages().size(), at + 2) << dialogs.texts().join('|').toStdString();
            EXPECT_TRUE(dialogs.last().request.text.startsWith(
                QStringLiteral("Merge was (hopefully) successful!\rThe merged archive is ") +
                QString::fromLatin1(c.typed) + QStringLiteral(".\rDeleted for good, as no trash could take them: ") +
                c.named.join(", ") + "\r"))
                << dialogs.last().request.text.toStdString();
        }
        ++ran;
    }
    unblockTrash();
    EXPECT_EQ(ran, 7);
}

// A trash that fails once the user was asked nothing deletes nothing for good: the archive the
// merge would replace stops it, and a source stays.
TEST_F(AdvHPIToolsTest, AMergeDeletesNothingForGoodTheUserWasNotAskedAbout)
{
    // The trash works when the merge checks it, so the user is asked nothing, and then it is
    // blocked during packing. Replacing a selected archive must stop the merge. A new archive is
    // kept, but the sources stay.
    const struct {
        const char* what;
        const char* typed;
    } cases[] = {{"into a selected archive", "beta.ufo"}, {"into a new archive", "merged.ufo"}};
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        unblockTrash();
        tools()->show();
        const auto before = gameFiles();
        QString reason;
        // The block happens at the Pack step, after the point where the user would have been
        // asked. reason receives the text the boxes must give.
        archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
            if (step == archive::EditStep::Pack)
                reason = blockTrash();
        });
        dialogs.clear();
        select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
        dialogs.typeNext(QString::fromLatin1(c.typed));
        tools()->Command3()->click();
        // The probe is cleared before the checks, so the next case's build does not run it.
        archive::setEditStepProbe({});

        const QStringList texts = dialogs.texts();
        // Replacing beta.ufo would need the trash, so the merge stops before changing anything and
        // says why in one box.
        if (std::string(c.typed) == "beta.ufo") {
            EXPECT_TRUE(gameFiles() == before) << "the game folder changed";
            ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
            EXPECT_EQ(texts[0].toStdString(),
                      ("The merge was stopped: beta.ufo would be replaced, but no trash can take it: " + reason +
                       ". No archive was changed.")
                          .toStdString());
        } else {
            // The new archive stays in place, while alpha.ufo and beta.ufo stay byte for byte as
            // they were.
            EXPECT_TRUE(contents("merged.ufo").contains("units\\beta.fbi"));
            EXPECT_EQ(fixtures::readFile(game("alpha.ufo")), before.at("alpha.ufo"));
            EXPECT_EQ(fixtures::readFile(game("beta.ufo")), before.at("beta.ufo"));
            // Two boxes; the first lists each source that could not be deleted, each with the
            // trash's reason.
            ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
            EXPECT_EQ(texts[0].toStdString(),
                      ("The merged archive is in place, but these archives could not be deleted:\ralpha.ufo (no trash "
                       "can take it: " +
                       reason + ")\rbeta.ufo (no trash can take it: " + reason + ")")
                          .toStdString());
        }
        ++ran;
    }
    unblockTrash();
    EXPECT_EQ(ran, 2);
}

// A merge tells which names the game will read from another copy than before: the archives
// are read in the order of Read all data, the last archive's copy winning.
TEST_F(AdvHPIToolsTest, AMergeNamesTheFilesTheGameWillReadFromAnotherArchive)
{
    // The game reads aa.ufo, mm.ufo and zz.ufo; all three hold units\x.fbi, and zz's copy is read
    // last. In the first case, merging aa and zz into ab.ufo puts zz's copy before mm, so mm's
    // copy wins. Merging aa and mm into zzz.ufo puts mm's copy after zz. Replacing zz.ufo does
    // too. In the three silent cases the copy read stays the same.
    const struct {
        const char* what;
        QStringList selected;
        const char* typed;
        bool replacesUnselected;
        // When empty, the box must hold no line about the reading at all.
        const char* said; // the box's end, after the trash lines; empty: nothing said of the reading
    } cases[] = {
        {"read before mm.ufo now",
         {"aa.ufo", "zz.ufo"},
         "ab.ufo",
         false,
         "After the merge the game reads 1 file from another archive:\runits\\x.fbi: mm.ufo's copy, not zz.ufo's"},
        {"read after zz.ufo now",
         {"aa.ufo", "mm.ufo"},
         "zzz.ufo",
         false,
         "After the merge the game reads 1 file from another archive:\runits\\x.fbi: mm.ufo's copy, now in "
         "zzz.ufo, not zz.ufo's"},
        {"in place of zz.ufo",
         {"aa.ufo", "mm.ufo"},
         "zz.ufo",
         true,
         "After the merge the game reads 1 file from another archive:\runits\\x.fbi: mm.ufo's copy, now in zz.ufo, "
         "not zz.ufo's"},
        {"under the name of the archive read", {"aa.ufo", "zz.ufo"}, "zz.ufo", false, ""},
        {"still read last", {"mm.ufo", "zz.ufo"}, "mz.ufo", false, ""},
        {"the same archive still read", {"aa.ufo", "mm.ufo"}, "ab.ufo", false, ""},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        emptyTrash();
        // aa.ufo also holds a.fbi, so every merged archive has more than one entry.
        fixtures::writeRawArchive(
            game("aa.ufo"), {ArchiveEntry::file("units\\x.fbi", "aa x"), ArchiveEntry::file("units\\a.fbi", "aa a")});
        fixtures::writeRawArchive(game("mm.ufo"), {ArchiveEntry::file("units\\x.fbi", "mm x")});
        fixtures::writeRawArchive(game("zz.ufo"), {ArchiveEntry::file("units\\x.fbi", "zz x")});
        tools()->show();
        dialogs.clear();
        select(tools()->File1(), c.selected);
        dialogs.typeNext(QString::fromLatin1(c.typed));
        if (c.replacesUnselected)
            dialogs.answerNext(platform::Answer::Yes);
        tools()->Command3()->click();

        ASSERT_TRUE(fs::exists(game(c.typed)));
        const QString text = dialogs.last().request.text;
        EXPECT_TRUE(text.startsWith("Merge was (hopefully) successful!")) << text.toStdString();
        const QStringList lines = text.split('\r');
        // The first line that starts the reading report; -1 when the box has none.
        const qsizetype reading = lines.indexOf(QRegularExpression("^After the merge the game reads .*"));
        // Everything from that line to the end must equal c.said. A box with no report gives an
        // empty string, which the silent cases expect.
        EXPECT_EQ((reading < 0 ? QString() : lines.mid(reading).join('\r')).toStdString(), std::string(c.said))
            << text.toStdString();
        ++ran;
    }
    EXPECT_EQ(ran, 6);
}

// All three archives hold the same 25 names. Merging aa and zz into ab.ufo makes the game read all
// 25 from mm.ufo, and the box lists 20 of them before counting the rest.
TEST_F(AdvHPIToolsTest, AMergeListsAFewFilesReadElsewhereAndCountsTheRest)
{
    build();
    for (const char* name : {"aa.ufo", "mm.ufo", "zz.ufo"}) {
        std::vector<ArchiveEntry> units;
        for (int i = 0; i < 25; ++i)
            units.push_back(ArchiveEntry::file("units\\u" + std::to_string(100 + i) + ".fbi", name));
        fixtures::writeRawArchive(game(name), units);
    }
    tools()->show();
    select(tools()->File1(), {"aa.ufo", "zz.ufo"});
    dialogs.typeNext("ab.ufo");
    tools()->Command3()->click();

    const QStringList said = dialogs.last().request.text.split('\r');
    const qsizetype at = said.indexOf("After the merge the game reads 25 files from other archives:");
    ASSERT_GE(at, 0) << dialogs.last().request.text.toStdString();
    // The report line, 20 listed names and "and 5 more" end the box: at + 22 lines in all.
    ASSERT_EQ(said.size(), at + 1 + 20 + 1) << dialogs.last().request.text.toStdString();
    EXPECT_EQ(said[at + 1].toStdString(), "units\\u100.fbi: mm.ufo's copy, not zz.ufo's");
    EXPECT_EQ(said[at + 20].toStdString(), "units\\u119.fbi: mm.ufo's copy, not zz.ufo's");
    EXPECT_EQ(said[at + 21].toStdString(), "and 5 more");
}

// Each typed name that is not a bare archive name is refused with one box giving its reason.
// Nothing is written, not even outside the game folder. The cases reuse one build because none of
// them may change it.
TEST_F(AdvHPIToolsTest, AMergedArchiveNeedsABareName)
{
    build();
    tools()->show();
    const auto before = gameFiles();
    const struct {
        const char* typed;
        const char* reason;
    } cases[] = {
        {"../outside.ufo", "it must be a plain file name, without folders"},
        {"sub/x.ufo", "it must be a plain file name, without folders"},
        {"a\\b.ufo", "it must be a plain file name, without folders"},
        {"x:y.ufo", "it must be a plain file name, without folders"},
        // Said as what they are, not as an empty name once their dots are cut.
        {"..", "it names the folder above the game folder"},
        {".", "it names the game folder itself"},
        {" . ", "the name is empty"},
        {"a\tb.ufo", "it holds characters an archive name cannot have"},
        // Nothing before the extension: a hidden file no list would show.
        {".ufo", "it has no name before its extension"},
        {".HPI", "it has no name before its extension"},
        {" .ufo. ", "it has no name before its extension"},
        {".txt", "it has no name before its extension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // alpha.ufo is selected again each round, since the refusals leave the folder unchanged.
        select(tools()->File1(), {"alpha.ufo"});
        dialogs.clear();
        dialogs.typeNext(QString::fromLatin1(c.typed));
        tools()->Command3()->click();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        // The box quotes the name as typed, unchanged, followed by the reason and a full stop.
        EXPECT_EQ(dialogs.last().request.text, QStringLiteral("\"") + QString::fromLatin1(c.typed) +
                                                   QStringLiteral("\" cannot be used as the name: ") +
                                                   QString::fromLatin1(c.reason) + QLatin1Char('.'));
        EXPECT_TRUE(gameFiles() == before);
        EXPECT_TRUE(trashEmpty());
    }
    // "../outside.ufo" must not have made a file beside the game folder.
    EXPECT_FALSE(fs::exists(gameFolder().parent_path() / "outside.ufo"));
    // No refused name counts as a merge.
    EXPECT_FALSE(tools()->MergeCount.has_value());
}

// Deletes alpha.ufo and beta.ufo after beta.ufo has turned into a folder. alpha.ufo goes to the
// trash whole, the folder stays, and the one box names only beta.ufo.
TEST_F(AdvHPIToolsTest, DeleteMovesToTheTrashAndReportsWhatStays)
{
    build();
    tools()->show();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo"});
    // beta.ufo turns into a folder after it was listed: it cannot be deleted as an archive.
    fs::remove(game("beta.ufo"));
    // The list still shows beta.ufo as an archive, while on disk it is now a folder.
    fs::create_directory(game("beta.ufo"));
    tools()->Command4()->click();

    EXPECT_FALSE(fs::exists(game("alpha.ufo")));
    EXPECT_TRUE(fixtures::readArchive(trashed("alpha.ufo")).contains("units\\alpha.fbi"));
    EXPECT_TRUE(fs::is_directory(game("beta.ufo")));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // Only the start of the reason is compared; the text after "beta.ufo (" is left open.
    EXPECT_TRUE(dialogs.last().request.text.startsWith("These archives could not be deleted:\rbeta.ufo ("));
    EXPECT_FALSE(tools()->File1()->fileNames().contains("alpha.ufo"));
}

// Deleting three archives at once may list the game folder at most once. Each removal is told to
// the cached listing instead of the folder being read again.
TEST_F(AdvHPIToolsTest, DeletingSeveralArchivesListsTheGameFolderOnce)
{
    build();
    tools()->show();
    select(tools()->File1(), {"alpha.ufo", "beta.ufo", "gamma.hpi"});
    // A listing made in the clock tick of the folder's last change is not trusted: the
    // folder's time is set back, as a folder left alone for a while has it.
    fs::last_write_time(gameFolder(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The count is taken after the window is shown, so only listings made by the delete count.
    const std::uint64_t listings = platform::folderListingsMade();
    tools()->Command4()->click();

    EXPECT_FALSE(fs::exists(game("alpha.ufo")) || fs::exists(game("beta.ufo")) || fs::exists(game("gamma.hpi")));
    // Unsigned difference; at most one listing for all three removals.
    EXPECT_LE(platform::folderListingsMade() - listings, 1u); // each removal is told to the listing
    EXPECT_TRUE(dialogs.messages().empty());
}

// With the working folder moved elsewhere, a delete puts the archive in a trash that does not
// exist yet, making it first. When no trash can be made, the archive is deleted. The trash's files
// and info folders must never appear in the working folder.
TEST_F(AdvHPIToolsTest, DeleteNeverPutsAnArchiveIntoTheWorkingFolder)
{
    build();
    tools()->show();
    fixtures::TempFolder elsewhere;
    const QString savedCurrent = QDir::currentPath();
    // The working folder is the temporary folder, so anything written relative to it would show up
    // there.
    QDir::setCurrent(QString::fromStdString(elsewhere.path().string()));

    // No trash yet: it is made.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((elsewhere.path() / "new" / "share").string()));
    select(tools()->File1(), {"alpha.ufo"});
    tools()->Command4()->click();
    EXPECT_TRUE(fs::exists(elsewhere.path() / "new" / "share" / "Trash" / "files" / "alpha.ufo"));

    // No trash can be made (a file stands where its folder would be): the archive is deleted.
    fixtures::writeFile(elsewhere.path() / "blocked", "x");
    // A file stands in the path, so no trash can be made, and beta.ufo is deleted without one.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((elsewhere.path() / "blocked" / "share").string()));
    select(tools()->File1(), {"beta.ufo"});
    tools()->Command4()->click();
    // The working folder is restored before the checks, so it is not left inside a folder that is
    // about to be removed.
    QDir::setCurrent(savedCurrent);

    EXPECT_FALSE(fs::exists(game("beta.ufo")));
    // Neither trash folder was made relative to the working folder.
    EXPECT_FALSE(fs::exists(elsewhere.path() / "files"));
    EXPECT_FALSE(fs::exists(elsewhere.path() / "info"));
    EXPECT_TRUE(dialogs.messages().empty());
}

// With no free space, pack all refuses with a box asking for about 2.2 times the archives' size in
// MB, and changes nothing. For example, archives totalling 1 MiB ask for 2.2 MB. With 3000 MB free
// the estimate is skipped.
TEST_F(AdvHPIToolsTest, PackAllRefusesWhenTheWorkFolderLacksSpace)
{
    build();
    tools()->show();
    // No free space at all on the work folder's disk.
    system.free = 0;
    double need = 0;
    for (const char* name : {"alpha.ufo", "beta.ufo", "gamma.hpi"})
        need += 2.2 * double(fs::file_size(game(name))) / 1024 / 1024;
    const auto before = gameFiles();
    QString shown;
    // The error box is modal; its text is read when it opens.
    modal.thenDo([&](QWidget* w) {
        if (auto* box = qobject_cast<ErrorDialog*>(w))
            shown = box->Label2()->text();
    });
    // Yes to the first question; the space check then refuses.
    dialogs.answerNext(platform::Answer::Yes);
    tools()->Command1()->click();
    EXPECT_EQ(shown, "There is not enough free disk space on your Windows TEMP Dir to complete this operation. Free "
                     "up about " +
                         platform::generalForm(need) + "mb and try again.");
    EXPECT_TRUE(tools()->Command1()->isEnabled());
    EXPECT_TRUE(gameFiles() == before);

    // With more than 2047 MB free the estimate is not looked at.
    system.free = std::int64_t(3000) * 1024 * 1024;
    // No to the first question, so nothing runs; only that the button stays enabled is checked.
    dialogs.answerNext(platform::Answer::No); // the confirmation
    tools()->Command1()->click();
    EXPECT_TRUE(tools()->Command1()->isEnabled());
}

// The archive pack-all replaces must come out whole: with one damaged entry in rev31.gp3,
// nothing is written and no archive changes.
TEST_F(AdvHPIToolsTest, PackAllWritesNothingWhenRev31ItselfCannotBeReadWhole)
{
    // rev31.gp3, the archive pack all writes into, has a damaged entry. Pack all must refuse to
    // write at all rather than lose that entry.
    build();
    fixtures::writeArchiveWithDamagedEntry(
        game("rev31.gp3"),
        {ArchiveEntry::file("units\\rev.fbi", "from rev31"), ArchiveEntry::file("units\\more.fbi", "more from rev31")},
        "units\\more.fbi");
    tools()->show();
    const auto before = gameFiles();
    dialogs.answerNext(platform::Answer::Yes); // proceed
    tools()->Command1()->click();

    EXPECT_TRUE(gameFiles() == before) << "the game folder changed";
    EXPECT_TRUE(trashEmpty());
    const QStringList texts = dialogs.texts();
    // The proceed question and then the failure box.
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_TRUE(texts[1].startsWith("rev31.gp3 was not written: rev31.gp3 could not be extracted completely"))
        << texts[1].toStdString();
    // The failure box ends by saying that no archive changed.
    EXPECT_TRUE(texts[1].endsWith("No archive was changed."));
    EXPECT_TRUE(tools()->Command1()->isEnabled());
    // No "warning" file is left in the work folder.
    EXPECT_FALSE(fs::exists(workFolder() / "warning"));
}

// Operations that extract whole archives first check the room their files need on the work
// folder's disk: too little, and nothing changes.
TEST_F(AdvHPIToolsTest, WholeArchiveOperationsRefuseWhenTheWorkFolderLacksRoom)
{
    // big.ufo holds a ZLIB entry that expands to 200 MiB. Repack, merge and pack all must each see
    // that the work folder lacks room, say how much is needed ("200.0 MB") and change nothing.
    // Afterwards the work folder may hold only its seven standard subfolders.
    const struct {
        const char* name;
        std::function<void()> run;
    } operations[] = {
        {"repack",
         [this] {
             select(tools()->File2(), {"big.ufo"});
             tools()->Command2()->click();
         }},
        {"merge",
         [this] {
             select(tools()->File1(), {"alpha.ufo", "big.ufo"});
             dialogs.typeNext("merged.ufo");
             tools()->Command3()->click();
         }},
        {"pack all",
         [this] {
             dialogs.answerNext(platform::Answer::Yes);
             tools()->Command1()->click();
         }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        build();
        // 200u << 20 is 209715200 bytes, 200 MiB, which the boxes report as "200.0 MB".
        fixtures::writeRawArchive(game("big.ufo"), {ArchiveEntry::file("units\\big.fbi", "big"),
                                                    ArchiveEntry::zlibBomb("anims\\big.gaf", 200u << 20)});
        tools()->show();
        // 100 << 20 is 104857600 bytes: too little for the 200 MiB entry, but more than pack-all's
        // own estimate asks.
        system.free = std::int64_t(100) << 20; // more than pack-all's own estimate asks
        const auto before = gameFiles();
        dialogs.clear();
        op.run();

        EXPECT_TRUE(gameFiles() == before) << "the game folder changed";
        EXPECT_TRUE(trashEmpty());
        EXPECT_TRUE(dialogs.texts().join('|').contains("200.0 MB")) << dialogs.texts().join('|').toStdString();
        // No extracted folder may be left behind; entryList returns the names sorted.
        EXPECT_EQ(QDir(QString::fromStdString(workFolder().string())).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList({"ANIMS", "BMPICS", "DOWNLOAD", "GUIS", "MAPS", "UNITS", "WEAPONS"}));
    }
}

// Packs every readable archive into rev31.gp3 and trashes the ones it read. TOTALA1.HPI's unit
// wins over alpha.ufo's. broken.ufo, which cannot be read whole, is left out and kept, and the
// boxes name it.
TEST_F(AdvHPIToolsTest, PackAllPacksEveryReadableArchiveAndDeletesOnlyThose)
{
    build();
    fixtures::GameFolderBuilder(gameFolder())
        .archive("TOTALA1.HPI", {ArchiveEntry::file("units\\alpha.fbi", "from totala1")})
        .archive("rev31.gp3", {ArchiveEntry::file("units\\rev.fbi", "from rev31")});
    fixtures::writeArchiveWithDamagedEntry(game("broken.ufo"), gamma(), "units\\gamma.fbi");
    tools()->show();
    dialogs.answerNext(platform::Answer::Yes); // proceed
    // Two answers: proceed, then delete the other archives.
    dialogs.answerNext(platform::Answer::Yes); // delete the others
    tools()->Command1()->click();

    const auto packed = contents("rev31.gp3");
    // The game's own archive wins over alpha.ufo's copy of the same name.
    EXPECT_EQ(packed.at("units\\alpha.fbi"), "from totala1"); // the game's own archive wins
    EXPECT_TRUE(packed.contains("units\\beta.fbi"));
    EXPECT_TRUE(packed.contains("units\\gamma.fbi"));
    EXPECT_EQ(packed.at("units\\rev.fbi"), "from rev31");
    for (const char* gone : {"alpha.ufo", "beta.ufo", "gamma.hpi", "TOTALA1.HPI"}) {
        EXPECT_FALSE(fs::exists(game(gone))) << gone;
        EXPECT_TRUE(fs::exists(trashed(gone))) << gone;
    }
    // Its files are not in rev31.gp3, so it stays.
    EXPECT_TRUE(fs::exists(game("broken.ufo"))); // its files are not in rev31.gp3
    const QStringList texts = dialogs.texts();
    // Proceed, the list of unread archives, the result and the closing box.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[1].startsWith("These archives could not be read completely.")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("broken.ufo"));
    EXPECT_TRUE(texts[2].startsWith("All done. Now the REV31.GP3 contains all the data you need"));
    EXPECT_EQ(texts[3], "All done! Enjoy increased loading speeds!");
    // After pack all succeeds, its button stays disabled.
    EXPECT_FALSE(tools()->Command1()->isEnabled());
    EXPECT_FALSE(fs::exists(workFolder() / "warning"));
}

// Yes to proceed and No to deleting: every source stays, while rev31.gp3 is still written with
// their files.
TEST_F(AdvHPIToolsTest, AnsweringNoKeepsEveryArchive)
{
    build();
    tools()->show();
    dialogs.answerNext(platform::Answer::Yes);
    dialogs.answerNext(platform::Answer::No);
    tools()->Command1()->click();
    for (const char* kept : {"alpha.ufo", "beta.ufo", "gamma.hpi"})
        EXPECT_TRUE(fs::exists(game(kept))) << kept;
    EXPECT_TRUE(contents("rev31.gp3").contains("units\\gamma.fbi"));
}

// While a repack runs, closing is refused and the program does not end. Unloading ends the program
// at once. If the work folder lacks the program's marker, its files are left alone. With the
// marker, the work folder is removed and a restart notice is shown.
TEST_F(AdvHPIToolsTest, ClosingEmptiesTheWorkFolderAndEndsUnlessAnOperationRuns)
{
    build();
    // The window is application modal, so the repack runs under it.
    tools()->setWindowModality(Qt::ApplicationModal);
    tools()->show();
    bool triedToClose = false;
    // The zero timer fires only once events are processed. That happens during the repack started
    // below, so close() is tried while the operation runs and must return false.
    QTimer::singleShot(0, tools(), [&] {
        triedToClose = true;
        EXPECT_FALSE(tools()->close());
    });
    select(tools()->File2(), {"alpha.ufo", "beta.ufo"});
    tools()->Command2()->click();
    // Shows that the close attempt happened, so the EXPECT_FALSE inside it was checked.
    EXPECT_TRUE(triedToClose);
    EXPECT_FALSE(terminator.ended());
    EXPECT_TRUE(fs::exists(workFolder()));

    // A leftover file shows whether the work folder is emptied.
    fixtures::writeFile(workFolder() / "UNITS" / "left.fbi", "x");
    // A folder without the program's marker is not the program's: it is left alone.
    const fs::path marker = workFolder() / WorkFolderMarkerName;
    const std::string markerText = fixtures::readFile(marker);
    fs::remove(marker);
    // EndedAtOnce is thrown, but with the marker gone the leftover file must stay.
    EXPECT_THROW(tools()->Form_QueryUnload(), platform::EndedAtOnce);
    EXPECT_TRUE(fs::exists(workFolder() / "UNITS" / "left.fbi"));
    // The marker is put back with its old text, so the work folder counts as the program's again.
    fixtures::writeFile(marker, markerText);

    EXPECT_THROW(tools()->Form_QueryUnload(), platform::EndedAtOnce);
    // Both unloads ended the program with code 0.
    EXPECT_EQ(terminator.exitCodes, (std::vector<int>{0, 0}));
    EXPECT_EQ(dialogs.last().request.text, "As a result of advanced editing, Varnholt must be restarted.");
    EXPECT_EQ(dialogs.last().request.title, "Notice");
    // With the marker back, the whole work folder is removed.
    EXPECT_FALSE(fs::exists(workFolder()));
    // The folder is made again because the fixture's clean-up expects it to exist.
    fs::create_directories(workFolder()); // for the fixture's own clean-up
}

// The menu item is shown only while the AdvHPI option is checked. Choosing it first shows a
// warning box, then the tools window. The warning gives 2.5 times the archives' size in GB, cut to
// four characters.
TEST_F(AdvHPIToolsTest, TheMenuItemFollowsTheOptionAndWarnsFirst)
{
    build();
    Preferences::instance()->AdvHPI()->setChecked(true);
    ASSERT_TRUE(menuItem("advhpifunctions")->isVisible());
    QStringList shown;
    QString warning;
    // The first modal window seen is the warning box; its text is kept.
    modal.thenDo([&](QWidget* w) {
        shown << w->objectName();
        if (auto* box = qobject_cast<ErrorDialog*>(w))
            warning = box->Label2()->text();
    });
    // The second is the tools window.
    modal.thenDo([&](QWidget* w) { shown << w->objectName(); });
    ASSERT_TRUE(clickMenu("advhpifunctions"));
    EXPECT_EQ(shown, (QStringList{"ErrorDialog", "AdvHPITools"}));
    double gigabytes = 0;
    for (const char* name : {"alpha.ufo", "beta.ufo", "gamma.hpi"})
        gigabytes += double(fs::file_size(game(name))) / 1024 / 1024 / 1024;
    // generalForm of the estimate is cut to its first four characters by left(4).
    EXPECT_EQ(warning,
              "NOTE: These functions require a LOT of free hard disk space, if you run out it is very likely "
              "that the program will corrupt any files it was editing. " +
                  platform::generalForm(gigabytes * 2.5).left(4) +
                  " gb should suffice on your Windows drive (use Help... Support... Debug... Change TEMP Dir to "
                  "use another drive)");
    // Unchecking the option hides the menu item again.
    Preferences::instance()->AdvHPI()->setChecked(false);
    EXPECT_FALSE(menuItem("advhpifunctions")->isVisible());
}

} // namespace
