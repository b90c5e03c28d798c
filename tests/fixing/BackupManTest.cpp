/*
 * Tests the backup manager window: how it lists backup files, restores one over its archive, and
 * deletes one or all of them, and how the main window stops offering it once archives are listed.
 * Each test points XDG_DATA_HOME at a temporary folder of its own, so any archive a restore
 * replaces goes to a trash the test can inspect. The window is unloaded before and after every
 * test. Tests open the window through inBackupManager and queue answers to message boxes in the
 * order the boxes will appear. The ReadOnly helper locks a folder or a file to make a restore or
 * delete fail, and folderContents, trashed and trashInfoFiles capture the state on disk to compare
 * before and after.
 */
#include "support/FixingTestBase.h"

#include "DemoGameFolder.h"
#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "fixing/BackupMan.h"
#include "support/Immutable.h"
#include "windows/ListUtil.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using namespace fixing;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using namespace fixing_tests;
using platform::Answer;

// Exact texts of the boxes the window shows; tests compare them against dialogs.texts() or against
// a message's request text.
const QString SelectFirst = QStringLiteral("Please select a backup file first");
const QString RestoreQuestion =
    QStringLiteral("Are you sure you wish to revert to the old backup unit (it may conflict again)");
const QString DeleteAllQuestion = QStringLiteral(
    "Are you sure you want to delete ALL backup files? (You will not be able to revert to backup units after you "
    "choose yes)");
const QString NoBackups = QStringLiteral("There are no backups to delete!");

using testing_support::setImmutable;

// Makes a folder read-only for as long as it lives: no file in it can be renamed, replaced
// or deleted. For root, whom permissions do not stop, the folder is made immutable too.
class ReadOnly {
public:
    // With folder false nothing is chmodded and only root can lock the path, through the immutable
    // attribute. Replacing the permissions with owner read and exec removes write but keeps the
    // entries listable and reachable.
    explicit ReadOnly(fs::path path, bool folder = true)
        : m_path(std::move(path))
        , m_folder(folder)
    {
        if (m_folder)
            fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        // setImmutable is tried only under effective uid 0, and m_immutable records whether it
        // succeeded.
        m_immutable = ::geteuid() == 0 && setImmutable(m_path, true);
    }
    // The immutable attribute is cleared first because Linux refuses permission changes on an
    // immutable inode. Restoring owner_all lets the fixture and later iterations delete the
    // contents again.
    ~ReadOnly()
    {
        if (m_immutable)
            setImmutable(m_path, false);
        if (m_folder)
            fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::replace);
    }
    // False when the folder could not be locked against this user.
    bool holds() const { return ::geteuid() != 0 ? m_folder : m_immutable; }

private:
    fs::path m_path;
    bool m_folder;
    bool m_immutable = false;
};

// The bytes of an archive that holds a unit file of these bytes and a model.
std::string archiveOf(const std::string& unit, unsigned seed = 1)
{
    // The seed changes the model's noise, so two archives built from different unit texts and
    // seeds differ in more than the unit file.
    const fixtures::TempFolder folder;
    fixtures::writeArchive(folder / "a.ufo",
                           {fixtures::ArchiveEntry::file("units\\bolt.fbi", unit),
                            fixtures::ArchiveEntry::file("objects3d\\bolt.3do", fixtures::noise(3000, seed))});
    return fixtures::readFile(folder / "a.ufo");
}

class BackupManTest : public FixingTest {
protected:
    // The base SetUp runs first, then any window left from an earlier test is unloaded so this
    // test gets a fresh instance.
    void SetUp() override
    {
        FixingTest::SetUp();
        BackupMan::unload();
        // Sounds are turned on so sound.names() records what the window plays. The delete test
        // expects exactly one button sound.
        Preferences::instance()->soundsyes()->setChecked(true);
        // What a restore replaces goes to a trash of the test's own.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dataHome.path().string()));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        BackupMan::unload();
        // Posted deferred deletes are flushed so the unloaded window is actually destroyed before
        // the base fixture tears down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FixingTest::TearDown();
    }

    void put(const std::string& name, const std::string& bytes) const
    {
        fixtures::writeFile(gameFolder() / name, bytes);
    }
    const fs::path& dataHome() const { return m_dataHome.path(); }
    // Every file in the test's trash with its content, and the number of information files.
    std::map<std::string, std::string> trashed() const
    {
        std::map<std::string, std::string> files;
        // Before anything has been trashed the folder does not exist, and the map stays empty.
        if (fs::exists(dataHome() / "Trash" / "files"))
            for (const auto& entry : fs::directory_iterator(dataHome() / "Trash" / "files"))
                files[entry.path().filename().string()] = fixtures::readFile(entry.path());
        return files;
    }
    std::size_t trashInfoFiles() const
    {
        const fs::path info = dataHome() / "Trash" / "info";
        // Counts the .trashinfo entries, so a failed restore can be checked for leaving an info
        // file without its trashed file.
        return fs::exists(info) ? std::size_t(std::distance(fs::directory_iterator(info), fs::directory_iterator()))
                                : 0;
    }
    // Every file of the game folder with its content.
    std::map<std::string, std::string> folderContents() const
    {
        std::map<std::string, std::string> files;
        // Only regular files are read. A folder standing under an archive's name is skipped and
        // checked separately.
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = fixtures::readFile(entry.path());
        return files;
    }
    // Restores the backup with a Yes to the question; the boxes shown after it.
    QStringList restore(const QString& backup)
    {
        // Only the Yes to the conflict question is queued. The first text is that question, so
        // removing it leaves just the boxes that follow. This needs at least one box to have been
        // shown.
        answerNextBox(Answer::Yes);
        inBackupManager([&](BackupMan* w) {
            select(w, backup);
            w->Command1()->click();
        });
        QStringList after = dialogs.texts();
        after.removeFirst();
        return after;
    }
    static void select(BackupMan* w, const QString& name)
    {
        // indexOf gives -1 when the name is not listed, and the assertion then returns from select
        // only, leaving the caller to go on.
        const int row = static_cast<int>(linesOf(w->File1()).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        windows::selectLine(w->File1(), row);
    }

    // Opens the backup manager from the main window's menu and lets act work in it.
    void inBackupManager(const std::function<void(BackupMan*)>& act)
    {
        // The window is modal, so the action has to be registered before the menu click opens it.
        // It runs while the window is shown, which is why capturing act by reference holds.
        modal.thenDo([&](QWidget* w) {
            auto* window = qobject_cast<BackupMan*>(w);
            ASSERT_TRUE(window);
            act(window);
        });
        ASSERT_TRUE(clickMenu("backupmanager"));
        // value(0) yields an empty string when nothing was shown, so this check fails instead of
        // reading past the end.
        EXPECT_EQ(modal.shownNames().value(0), "BackupMan");
    }

private:
    fixtures::TempFolder m_dataHome;
    QByteArray m_savedDataHome;
};

TEST_F(BackupManTest, DesignStateAndTheListOfBackups)
{
    // Six entries go in but only three count as backups. notes.bak.txt does not end in .bak,
    // plain.ufo has no .bak, and folder.bak is a folder. The expected order "mymod", "old",
    // "Other" shows the sort ignores case.
    put("mymod.ufo.bak", "b1");
    put("Other.HPI.BAK", "b2");
    put("old.bak.ufo.bak", "b3");
    put("plain.ufo", "a");
    put("notes.bak.txt", "t");
    fs::create_directory(gameFolder() / "folder.bak");

    BackupMan* w = BackupMan::instance();
    EXPECT_EQ(w->windowTitle(), "VRNH Backup Manager");
    testing_platform::expectTexts(w, {{"Frame1", "VRNH Backup Units"},
                                      {"Command1", "Restore selected backup"},
                                      {"Command2", "Delete selected backup"},
                                      {"Command3", "Delete ALL backups (!)"},
                                      {"Command4", "Done"}});
    // An empty join means the window hides none of its controls.
    EXPECT_EQ(testing_platform::hiddenControls(w).join(' ').toStdString(), "");
    EXPECT_TRUE(w->Command4()->isDefault());
    // The backups of the game folder, files only, matched without regard to case, sorted.
    EXPECT_EQ(linesOf(w->File1()), (QStringList{"mymod.ufo.bak", "old.bak.ufo.bak", "Other.HPI.BAK"}));
    // The user reaches the list and every button by Tab.
    EXPECT_EQ(testing_platform::keyboardFaults(w).join("; ").toStdString(), "");
}

TEST_F(BackupManTest, ArchiveNameDropsOnlyTheLastFourCharacters)
{
    // The last four characters are cut whatever their case. ".bak" alone gives an empty name, and
    // an inner ".bak" is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"mymod.ufo.bak", "mymod.ufo"},
        {"old.bak.ufo.bak", "old.bak.ufo"},
        {"MIXED.GP3.BAK", "MIXED.GP3"},
        {".bak", ""},
    };
    for (const auto& [backup, archive] : cases)
        EXPECT_EQ(ArchiveNameOfBackup(QString::fromLatin1(backup)), QString::fromLatin1(archive)) << backup;
}

TEST_F(BackupManTest, RestorePutsTheBackupInPlaceOfItsArchiveAndTheArchiveInTheTrash)
{
    struct Case {
        const char* backup;
        const char* archiveOnDisk; // nullptr: the archive is missing
        const char* restoredAs;
    };
    // The first two cases use an archive whose case differs from the backup's, and the restore
    // writes under the name found on disk. In the third the archive is missing, so the name is the
    // backup's name minus four characters.
    const Case cases[] = {
        {"mymod.ufo.bak", "MyMod.UFO", "MyMod.UFO"},
        {"OLD.BAK.UFO.BAK", "old.bak.ufo", "old.bak.ufo"},
        {"gone.hpi.bak", nullptr, "gone.hpi"},
    };
    const std::string oldState = archiveOf("[UNITINFO]\r\n{\r\nName=old;\r\n}\r\n");
    const std::string newState = archiveOf("[UNITINFO]\r\n{\r\nName=new;\r\n}\r\n", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backup);
        // Both the game folder and the data home are emptied, so no trash or backup from an
        // earlier case is left behind.
        for (const fs::path& folder : {gameFolder(), dataHome()})
            for (const auto& entry : fs::directory_iterator(folder))
                fs::remove_all(entry.path());
        dialogs.clear();
        modal.clear();
        put(c.backup, oldState);
        if (c.archiveOnDisk)
            put(c.archiveOnDisk, newState);
        put("keep.ufo.bak", "other backup");

        answerNextBox(Answer::Yes);
        inBackupManager([&](BackupMan* w) {
            select(w, QString::fromLatin1(c.backup));
            w->Command1()->click();
            // After the restore the list is refreshed and keeps only the other backup.
            EXPECT_EQ(linesOf(w->File1()), QStringList{"keep.ufo.bak"});
            w->Command4()->click();
        });

        // One archive, with the backup's bytes; the backup is gone, the other one stays; the
        // archive it replaced is in the trash, which a file manager can put back.
        const std::map<std::string, std::string> expected = {{c.restoredAs, oldState},
                                                             {"keep.ufo.bak", "other backup"}};
        EXPECT_EQ(folderContents(), expected);
        ASSERT_EQ(dialogs.messages().size(), 2u);
        EXPECT_EQ(dialogs.messages()[0].request.text, RestoreQuestion);
        EXPECT_EQ(dialogs.messages()[0].request.title, "Conflict Warning");
        EXPECT_EQ(dialogs.messages()[0].request.buttons, platform::Buttons::YesNo);
        EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::Question);
        QString said = QStringLiteral("File restored to ") + c.restoredAs;
        if (c.archiveOnDisk) {
            EXPECT_EQ(trashed(), (std::map<std::string, std::string>{{c.archiveOnDisk, newState}}));
            // The trash info records the archive's original location by its canonical absolute
            // path.
            const fs::path info = dataHome() / "Trash" / "info" / (std::string(c.archiveOnDisk) + ".trashinfo");
            EXPECT_NE(fixtures::readFile(info).find("Path=" + (fs::canonical(gameFolder()) / c.archiveOnDisk).string()),
                      std::string::npos);
            // The success box uses \r between its two lines and names the trashed file's full
            // path.
            said += QStringLiteral("\rThe archive it replaced is in the trash: ") +
                    QString::fromStdString((dataHome() / "Trash" / "files" / c.archiveOnDisk).string());
        } else {
            EXPECT_TRUE(trashed().empty());
        }
        EXPECT_EQ(dialogs.messages()[1].request.text.toStdString(), said.toStdString());
        EXPECT_EQ(dialogs.messages()[1].request.title, "");
        EXPECT_EQ(dialogs.messages()[1].request.icon, platform::Icon::None);
    }
}

// A backup whose name is not UTF-8 ("café €.ufo.bak" in Windows-1252 bytes) is listed as the
// game shows its name and restored under the bytes of its archive's name, whether that
// archive is there or not.
TEST_F(BackupManTest, ABackupNamedInWindows1252IsRestoredUnderItsArchivesBytes)
{
    // The archive name is raw non-UTF-8 bytes on disk, while shown is the UTF-8 form the list is
    // expected to hold.
    const std::string archive = "caf\xe9 \x80.ufo";
    const QString shown = QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac.ufo");
    const std::string oldState = archiveOf("[UNITINFO]\r\n{\r\nName=old;\r\n}\r\n");
    const std::string newState = archiveOf("[UNITINFO]\r\n{\r\nName=new;\r\n}\r\n", 2);
    for (const bool archiveThere : {true, false}) {
        SCOPED_TRACE(archiveThere ? "archive there" : "archive missing");
        for (const fs::path& folder : {gameFolder(), dataHome()})
            for (const auto& entry : fs::directory_iterator(folder))
                fs::remove_all(entry.path());
        dialogs.clear();
        modal.clear();
        put(archive + ".bak", oldState);
        if (archiveThere)
            put(archive, newState);

        // The trash keeps the file under its UTF-8 name, while the game folder keeps the raw
        // bytes.
        const QString trashedAs =
            QString::fromStdString((dataHome() / "Trash" / "files" / shown.toStdString()).string());
        EXPECT_EQ(restore(shown + ".bak").join('|').toStdString(),
                  ("File restored to " + shown +
                   (archiveThere ? "\rThe archive it replaced is in the trash: " + trashedAs : QString()))
                      .toStdString());
        const std::map<std::string, std::string> restored = {{archive, oldState}};
        // EXPECT_TRUE with a size in the failure message is used here, not EXPECT_EQ on the maps.
        EXPECT_TRUE(folderContents() == restored) << "the game folder holds " << folderContents().size() << " files";
        const std::map<std::string, std::string> inTrash = {{shown.toStdString(), newState}};
        EXPECT_TRUE(trashed() == (archiveThere ? inTrash : decltype(inTrash)()));
    }
}

TEST_F(BackupManTest, ABackupThatDoesNotReadAsAnArchiveIsRefusedAndNothingChanges)
{
    const std::string good = archiveOf("[UNITINFO]\r\n{\r\nName=Bolt Walker;\r\n}\r\n");
    // A backup whose unit file's chunk has a byte changed: the directory reads, the entry not.
    fixtures::TempFolder scratch;
    // The archive has a single unit entry of noise. The third argument of writeArchive is passed
    // as given.
    fixtures::writeArchive(scratch / "damaged.ufo",
                           {fixtures::ArchiveEntry::file("units\\bolt.fbi", fixtures::noise(2000, 7))}, 2);
    std::string damagedChunk = fixtures::readFile(scratch / "damaged.ufo");
    const std::size_t chunk = damagedChunk.find("SQSH");
    ASSERT_NE(chunk, std::string::npos);
    // XOR with 0x55 changes one byte without changing the length, so the directory still parses
    // and only the entry's data fails to read.
    damagedChunk[chunk + 19 + 5] ^= 0x55; // a byte of its data, after the chunk's header

    const struct {
        const char* what;
        std::string backup;
        const char* said; // what the box says of it, after "it does not read as an archive ("
    } cases[] = {
        {"truncated", good.substr(0, 300), ""},
        {"a chunk damaged", damagedChunk, "entry units\\bolt.fbi: "},
        {"not an archive", "old state", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            fs::remove_all(entry.path());
        dialogs.clear();
        modal.clear();
        // The archive under the same name holds the good bytes, so the test can tell whether
        // anything was swapped.
        put("BoltWalkers.ufo", good);
        put("BoltWalkers.ufo.bak", c.backup);
        const auto before = folderContents();

        const QStringList said = restore(QStringLiteral("BoltWalkers.ufo.bak"));

        // One box that says what is wrong; both files as they were, nothing in the trash.
        EXPECT_EQ(folderContents(), before);
        EXPECT_TRUE(trashed().empty());
        ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
        const QString head =
            QStringLiteral("The backup \"BoltWalkers.ufo.bak\" could not be restored to \"BoltWalkers.ufo\": it does "
                           "not read as an archive (") +
            QString::fromLatin1(c.said);
        EXPECT_TRUE(said[0].startsWith(head)) << said[0].toStdString();
        EXPECT_GT(said[0].size(), head.size() + 2) << "a reason follows";
        EXPECT_TRUE(said[0].endsWith(")\rThe archive and its backup were left as they were.")) << said[0].toStdString();
        EXPECT_EQ(dialogs.messages().back().request.title, "Error");
    }
}

TEST_F(BackupManTest, WhereTheTrashCannotTakeTheArchiveNoRestoreHappens)
{
    // A file stands where the trash's folder would be made.
    fixtures::writeFile(dataHome() / "blocked", "x");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dataHome() / "blocked" / "share").string()));
    put("BoltWalkers.ufo", archiveOf("new"));
    put("BoltWalkers.ufo.bak", archiveOf("old"));
    const auto before = folderContents();

    const QStringList said = restore(QStringLiteral("BoltWalkers.ufo.bak"));

    // When the trash cannot take the archive, the archive is not replaced and the backup stays.
    EXPECT_EQ(folderContents(), before);
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    const QString trash = QString::fromStdString((dataHome() / "blocked" / "share" / "Trash").string());
    EXPECT_EQ(said[0].toStdString(),
              "The backup \"BoltWalkers.ufo.bak\" could not be restored to \"BoltWalkers.ufo\": the archive it "
              "would replace cannot go to the trash: the trash folder " +
                  trash.toStdString() +
                  " cannot be made: Not a directory\rThe archive and its backup were left as they were.");
}

TEST_F(BackupManTest, RestoreAndDeleteNeedALineAndRestoreNeedsAYes)
{
    put("mymod.ufo.bak", "old state");
    put("mymod.ufo", "new state");
    const auto before = folderContents();

    // Three answers are queued in order: Ok to each "select first" box from Restore and Delete,
    // then No to the restore question.
    answerNextBox(Answer::Ok);
    answerNextBox(Answer::Ok);
    answerNextBox(Answer::No);
    inBackupManager([&](BackupMan* w) {
        w->Command1()->click(); // nothing selected
        w->Command2()->click();
        select(w, QStringLiteral("mymod.ufo.bak"));
        w->Command1()->click(); // answered No
        EXPECT_EQ(linesOf(w->File1()), QStringList{"mymod.ufo.bak"});
    });
    EXPECT_EQ(folderContents(), before);
    EXPECT_EQ(dialogs.texts(), (QStringList{SelectFirst, SelectFirst, RestoreQuestion}));
    EXPECT_EQ(dialogs.messages()[0].request.title, "");
    EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::None);
}

TEST_F(BackupManTest, ARestoreThatFailsLeavesArchiveAndBackupAsTheyWere)
{
    // Three ways to make a restore fail. The folder can be read-only, a folder can sit under the
    // archive's name (same name, other case than the backup), or the backup file can be immutable,
    // which works only for root.
    enum class Obstacle { ReadOnlyFolder, FolderUnderTheArchiveName, LockedBackup };
    for (const Obstacle obstacle :
         {Obstacle::ReadOnlyFolder, Obstacle::FolderUnderTheArchiveName, Obstacle::LockedBackup}) {
        SCOPED_TRACE(static_cast<int>(obstacle));
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            fs::remove_all(entry.path());
        dialogs.clear();
        modal.clear();
        put("mymod.ufo.bak", archiveOf("old state"));
        // The archive name is made a folder holding one file, which is read back afterwards to
        // show the restore did not touch it.
        if (obstacle == Obstacle::FolderUnderTheArchiveName)
            put("MyMod.ufo/inside.txt", "x");
        else
            put("MyMod.ufo", archiveOf("new state"));
        const auto before = folderContents();

        std::optional<ReadOnly> lock;
        if (obstacle == Obstacle::ReadOnlyFolder)
            lock.emplace(gameFolder());
        else if (obstacle == Obstacle::LockedBackup)
            lock.emplace(gameFolder() / "mymod.ufo.bak", false); // the archive itself could go
        // A non-root user cannot lock a single file, so that case is skipped silently. Failing to
        // lock the whole folder is reported as a test failure.
        if (lock && !lock->holds()) {
            lock.reset();
            if (obstacle == Obstacle::ReadOnlyFolder)
                ADD_FAILURE() << "cannot make the game folder read-only here";
            continue;
        }
        answerNextBox(Answer::Yes);
        inBackupManager([&](BackupMan* w) {
            select(w, QStringLiteral("mymod.ufo.bak"));
            w->Command1()->click();
            EXPECT_EQ(linesOf(w->File1()), QStringList{"mymod.ufo.bak"});
        });
        // The lock is dropped before checking and before the next iteration empties the folder.
        lock.reset();

        EXPECT_EQ(folderContents(), before);
        EXPECT_TRUE(trashed().empty());
        // No info file may be left behind without its trashed file.
        EXPECT_EQ(trashInfoFiles(), 0u);
        if (obstacle == Obstacle::FolderUnderTheArchiveName) {
            EXPECT_EQ(fixtures::readFile(gameFolder() / "MyMod.ufo" / "inside.txt"), "x");
        }
        ASSERT_EQ(dialogs.messages().size(), 2u);
        const QString failure = dialogs.messages()[1].request.text;
        EXPECT_TRUE(failure.startsWith("The backup \"mymod.ufo.bak\" could not be restored to \"MyMod.ufo\": "))
            << failure.toStdString();
        EXPECT_TRUE(failure.endsWith("\rThe archive and its backup were left as they were."));
        EXPECT_EQ(dialogs.messages()[1].request.title, "Error");
        EXPECT_FALSE(dialogs.texts().join('|').contains("File restored to"));
    }
}

TEST_F(BackupManTest, DeleteSelectedAsksNothingAndRefreshesTheList)
{
    put("a.ufo.bak", "1");
    put("B.UFO.BAK", "2");
    // Deleting the selected backup shows no box, and the only sound is the button sound.
    inBackupManager([&](BackupMan* w) {
        select(w, QStringLiteral("B.UFO.BAK"));
        w->Command2()->click();
        EXPECT_EQ(linesOf(w->File1()), QStringList{"a.ufo.bak"});
    });
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_EQ(folderContents(), (std::map<std::string, std::string>{{"a.ufo.bak", "1"}}));
    EXPECT_EQ(sound.names(), (QStringList{"button.wav"}));
}

TEST_F(BackupManTest, DeleteAllAsksOnceAndSaysWhatItCouldNotDo)
{
    // Backups in mixed case go, other files stay.
    put("a.ufo.bak", "1");
    put("B.HPI.BAK", "2");
    put("c.Ufo.Bak", "3");
    put("a.ufo", "archive");
    // Four answers in order: Yes to the first delete-all, Yes to the second, Ok to its "no
    // backups" box, and No to the third.
    answerNextBox(Answer::Yes);
    answerNextBox(Answer::Yes);
    answerNextBox(Answer::Ok);
    answerNextBox(Answer::No);
    inBackupManager([&](BackupMan* w) {
        // The first click removes the three backups of mixed case and leaves the archive a.ufo.
        w->Command3()->click();
        EXPECT_EQ(w->File1()->count(), 0);
        // Nothing left to delete.
        w->Command3()->click();
        // Answered No: not even the search runs.
        w->Command3()->click();
    });
    EXPECT_EQ(folderContents(), (std::map<std::string, std::string>{{"a.ufo", "archive"}}));
    // The "no backups" box comes after the second question is answered Yes. After the No, nothing
    // more is shown.
    EXPECT_EQ(dialogs.texts(), (QStringList{DeleteAllQuestion, DeleteAllQuestion, NoBackups, DeleteAllQuestion}));
    EXPECT_EQ(dialogs.messages()[0].request.title, "Confirmation");
    EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::Question);
    EXPECT_EQ(dialogs.messages()[2].request.title, "Error");
    EXPECT_EQ(dialogs.messages()[2].request.icon, platform::Icon::None);
}

TEST_F(BackupManTest, DeleteAllInAReadOnlyFolderNamesTheBackupsLeft)
{
    put("a.ufo.bak", "1");
    put("B.HPI.BAK", "2");
    const auto before = folderContents();
    // For a non-root user the folder lock always holds. For root it depends on the immutable
    // attribute.
    std::optional<ReadOnly> lock(std::in_place, gameFolder());
    if (!lock->holds())
        GTEST_SKIP() << "cannot make the game folder read-only here";

    answerNextBox(Answer::Yes);
    inBackupManager([&](BackupMan* w) {
        w->Command3()->click();
        // Every deletion fails, so the list still shows both backups.
        EXPECT_EQ(linesOf(w->File1()), (QStringList{"a.ufo.bak", "B.HPI.BAK"}));
    });
    lock.reset();

    EXPECT_EQ(folderContents(), before);
    ASSERT_EQ(dialogs.messages().size(), 2u);
    const QString text = dialogs.messages()[1].request.text;
    // Each backup left is named on its own \r-separated line, followed by " (" and a reason.
    EXPECT_TRUE(text.startsWith("These backups could not be deleted:\ra.ufo.bak (")) << text.toStdString();
    EXPECT_TRUE(text.contains("\rB.HPI.BAK (")) << text.toStdString();
    EXPECT_EQ(dialogs.messages()[1].request.title, "Error");
    EXPECT_NE(text, NoBackups);
}

TEST_F(BackupManTest, DeleteAllRemovesWhatItCanAndListsTheRest)
{
    // Locking one file in a writable folder needs the immutable attribute, which only root can
    // set.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can lock one file of a writable folder";
    put("a.ufo.bak", "1");
    put("b.ufo.bak", "2");
    std::optional<ReadOnly> lock(std::in_place, gameFolder() / "b.ufo.bak", false);
    if (!lock->holds())
        GTEST_SKIP() << "no immutable attribute here";

    answerNextBox(Answer::Yes);
    inBackupManager([&](BackupMan* w) {
        w->Command3()->click();
        // The list shows what is left, not what was there.
        EXPECT_EQ(linesOf(w->File1()), QStringList{"b.ufo.bak"});
    });
    lock.reset();
    // The unlocked backup is gone while the locked one stays with its content.
    EXPECT_EQ(folderContents(), (std::map<std::string, std::string>{{"b.ufo.bak", "2"}}));
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_TRUE(dialogs.messages()[1].request.text.startsWith("These backups could not be deleted:\rb.ufo.bak ("));
}

TEST_F(BackupManTest, MainWindowOffersItOnlyUntilTheArchivesAreListed)
{
    // The demo game folder provides the archives the later listing step works on.
    fixtures::buildDemoGameFolder(gameFolder());
    put("AcmeArmory.ufo.bak", "old");

    // At start both the menu item and the button open it, with the folder listed afresh.
    inBackupManager([&](BackupMan* w) { EXPECT_EQ(linesOf(w->File1()), QStringList{"AcmeArmory.ufo.bak"}); });
    put("ShieldPack.ufo.BAK", "old");
    // A second backup is added before the button opens the window, so seeing both proves the list
    // is read again each time the window opens.
    modal.thenDo([&](QWidget* w) {
        auto* window = qobject_cast<BackupMan*>(w);
        ASSERT_TRUE(window);
        EXPECT_EQ(linesOf(window->File1()), (QStringList{"AcmeArmory.ufo.bak", "ShieldPack.ufo.BAK"}));
    });
    ASSERT_TRUE(clickButton("Command8"));
    EXPECT_EQ(modal.shownNames(), (QStringList{"BackupMan", "BackupMan"}));
    // Opening the window plays no sound.
    EXPECT_EQ(sound.names(), QStringList{});

    // Once the archives are listed the data may be read: a restore would change archives
    // behind the tables, so nothing reaches the window for the rest of the run.
    ASSERT_TRUE(clickMenu("la"));
    modal.clear();
    EXPECT_FALSE(menuItem("backupmanager")->isEnabled());
    EXPECT_FALSE(control("Command8")->isEnabled());
    EXPECT_FALSE(clickMenu("backupmanager"));
    EXPECT_FALSE(clickButton("Command8"));
    // Even calling the click handlers directly shows no window.
    form()->backupmanager_Click();
    form()->Command8_Click();
    EXPECT_TRUE(modal.shown().empty());
}

} // namespace
