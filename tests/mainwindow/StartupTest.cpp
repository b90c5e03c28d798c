/*
 * Tests the program's start-up and its ways out. This covers first and later runs, the notices,
 * choosing and finding the game folder, removing leftovers, the locks between instances, exit,
 * signals and restart. startUp() returns false when the start went on and true when it ended
 * early; tests then check the fake settings, dialogs, pickers, launcher, sound and terminator
 * records. Tests that need a second real process fork one and talk to it over pipes, one byte at a
 * time. FirstInstance stops an archive edit at its Replace step, TwoInstancesTest's child runs a
 * whole start, and RunningProgram runs the event loop with the real signal handling.
 */
#include "support/StartupTestBase.h"

#include "archive/ArchiveEdit.h"
#include "archive/ArchiveServices.h"
#include "archive/ProtectedArchives.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/StartupNotices.h"
#include "mainwindow/WorkFolder.h"
#include "pictures/Palette.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/ListUtil.h"
#include "windows/Preferences.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include "ExtractionFixture.h"
#include "hpi/hpi.h"
#include "platform/AtomicFile.h"
#include "platform/RealPlatform.h"
#include "windows/MainWindowLink.h"

#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace startup_tests;
using namespace archive;
using namespace files;
using namespace gamedata;
using namespace mainwindow;
using namespace pictures;
using namespace windows;
using fixtures::readFile;
using fixtures::writeFile;
using platform::Answer;

namespace {

// The version string the program stores as a settings key with the value "OK" once the version's
// history has been offered.
const QString Beta = QStringLiteral("3.1 \u00DFeta4");

class StartupTest : public StartupTestBase {};

TEST_F(StartupTest, FirstRunPreparesEverythingAndShowsTheNotices)
{
    // A history file makes the first run open it through the launcher.
    writeFile(programFolder() / "history.txt", "3.1 beta4: first beta\r\n");

    ASSERT_FALSE(startUp());

    // The splash's note came first, titled with the program's name.
    ASSERT_FALSE(dialogs.messages().empty());
    // The splash's note must be the first message of the run, before any notice of the main
    // window.
    EXPECT_EQ(dialogs.messages().front().request.text,
              QStringLiteral("NOTE! This is a \u00DFeta version of 3.1 - use at your own risk."));
    EXPECT_EQ(dialogs.messages().front().request.title, QStringLiteral("Varnholt"));
    EXPECT_TRUE(boxes().empty());

    EXPECT_EQ(form()->Label1()->text(), text(gameFolder()));
    // The label and the file list show the folder as stored, while TADir gets a trailing slash.
    EXPECT_EQ(TADir, text(gameFolder()) + '/');
    EXPECT_EQ(form()->File1()->path(), text(gameFolder()));
    EXPECT_EQ(form()->statusText(),
              QStringLiteral("Welcome to VRNH tester! Use the Ops Menu to select the actions(s) to perform."));
    EXPECT_TRUE(form()->isEnabled());
    EXPECT_FALSE(Splash::isLoaded());
    EXPECT_TRUE(sound.names().contains(QStringLiteral("start.wav")));

    // A first run counts one execution, marks this version's history as offered and records that
    // the first run is over.
    EXPECT_EQ(settings.values.value(QStringLiteral("Executions")), QStringLiteral("1"));
    EXPECT_EQ(settings.values.value(Beta), QStringLiteral("OK"));
    EXPECT_EQ(settings.values.value(QStringLiteral("FirstRun")), QStringLiteral("No"));
    EXPECT_EQ(launcher.documents, QStringList{text(programFolder() / "history.txt")});
    // NOTE is the first-run notice and the only error-style box this run shows.
    EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("NOTE")});

    // The purge log is created with a single header line for this run.
    const std::string log = readFile(programFolder() / "purge.log");
    EXPECT_EQ(log.rfind("----- new run on ", 0), 0u) << log;
    EXPECT_TRUE(log.ends_with(" -------\r\n")) << log;
    EXPECT_NE(log.find("2026"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);

    // Palette entry 9 holding these values shows that the palette was loaded during the start.
    EXPECT_EQ(DaPalette[9].rgbRed, 0x54);
    EXPECT_EQ(DaPalette[9].rgbBlue, 0xFC);
}

TEST_F(StartupTest, LaterRunCountsOnAndShowsNoNotice)
{
    writeFile(programFolder() / "history.txt", "history\r\n");
    writeFile(programFolder() / "purge.log", "----- new run on earlier -------\r\n");
    settings.values[QStringLiteral("Executions")] = QStringLiteral("41");
    settings.values[Beta] = QStringLiteral("OK");
    settings.values[QStringLiteral("FirstRun")] = QStringLiteral("No");

    ASSERT_FALSE(startUp());

    // The run counter goes up by one: 41 becomes 42.
    EXPECT_EQ(settings.values.value(QStringLiteral("Executions")), QStringLiteral("42"));
    EXPECT_TRUE(launcher.documents.isEmpty());
    EXPECT_TRUE(errorBoxTitles().isEmpty());
    const std::string log = readFile(programFolder() / "purge.log");
    // The log had one line and gets one more, so the old line must survive.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "appended, never truncated";
}

TEST_F(StartupTest, HistoryOfANewVersionOpensOnceUnlessSwitchedOffOrMissing)
{
    struct Case {
        const char* name;
        bool historyFile;
        bool noHistory;
        bool opens;
    };
    const Case cases[] = {
        {"present", true, false, true},
        {"switched off", true, true, false},
        {"missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key makes the version count as new in every case.
        settings.values.remove(Beta);
        launcher.documents.clear();
        std::filesystem::remove(programFolder() / "history.txt");
        if (c.historyFile)
            writeFile(programFolder() / "History.TXT", "history\r\n");
        Preferences::instance()->NoHistory()->setChecked(c.noHistory);
        ShowHistory();
        EXPECT_EQ(!launcher.documents.isEmpty(), c.opens);
        EXPECT_EQ(settings.values.value(Beta), QStringLiteral("OK")) << "offered once, whatever happened";
        std::filesystem::remove(programFolder() / "History.TXT");
    }
    // The preference is shared across tests, so it is put back.
    Preferences::instance()->NoHistory()->setChecked(false);
}

TEST_F(StartupTest, WithoutADesktopOpenerTheHistoryShowsInTheProgramsViewerBeforeTheFirstRunNotice)
{
    // The history is written with the single byte \xDF. The viewer text expected below shows it as
    // ß, so the file must be read as a one-byte code page, not as UTF-8.
    writeFile(programFolder() / "history.txt", "3.1 \xDF"
                                               "eta4\r\n- first beta\r\n");
    launcher.succeed = false; // the desktop has no opener
    QString shown;
    // Records the viewer's text while it is open; other modal windows are ignored.
    modal.whileShown = [&](QWidget* w) {
        if (auto* viewer = qobject_cast<GenericForm*>(w))
            shown = viewer->text();
    };

    ASSERT_FALSE(startUp());

    // The launcher is still tried first; only its failure, set above, sends the history to the
    // viewer.
    EXPECT_EQ(launcher.documents, QStringList{text(programFolder() / "history.txt")});
    EXPECT_EQ(shown, QStringLiteral("3.1 \u00DFeta4\r\n- first beta\r\n"));
    // The history, then the first-run notice.
    EXPECT_EQ(modal.shownNames(), QStringList({"GenericForm", "ErrorDialog"}));
    EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("NOTE")});
    EXPECT_EQ(settings.values.value(Beta), QStringLiteral("OK"));
}

TEST_F(StartupTest, MissingPatchArchiveWarnsWhileTheSplashShowsTheStatus)
{
    std::filesystem::remove(gameFolder() / "rev31.gp3");
    QString splashStatus;
    bool mainWindowHidden = false;
    // Runs while the first modal box is open. At that moment the splash must still show the found
    // folder, and the main window must be hidden and disabled.
    modal.thenDo([&](QWidget*) {
        splashStatus = Splash::isLoaded() ? Splash::instance()->Label1()->text() : QString();
        mainWindowHidden = !form()->isVisible() && !form()->isEnabled();
    });

    ASSERT_FALSE(startUp());

    ASSERT_FALSE(errorBoxTitles().isEmpty());
    EXPECT_EQ(errorBoxTitles().front(), QStringLiteral("Warning"));
    EXPECT_EQ(splashStatus, QStringLiteral("Found TA dir: ") + text(gameFolder()));
    EXPECT_TRUE(mainWindowHidden);
    // Once the warning is closed, the start goes on and the main window is enabled.
    EXPECT_TRUE(form()->isEnabled());
}

TEST_F(StartupTest, NoticesThatAreNotErrorsShowTheInformationSign)
{
    // The missing patch and the first start are notices; little disk space is a warning
    // of the error kind.
    std::filesystem::remove(gameFolder() / "rev31.gp3");
    // 60 * 1024 * 1024 = 62,914,560 bytes of free space, which the test expects to raise the low
    // disk WARNING between the patch notice and the first-run NOTE.
    system.free = std::int64_t(60) * 1024 * 1024;
    std::vector<std::pair<QString, ErrorBoxPicture>> seen;
    modal.whileShown = [&](QWidget* w) {
        if (auto* box = qobject_cast<ErrorDialog*>(w))
            seen.emplace_back(box->windowTitle(), box->picture());
    };

    ASSERT_FALSE(startUp());

    const std::vector<std::pair<QString, ErrorBoxPicture>> expected = {
        {QStringLiteral("Warning"), ErrorBoxPicture::Notice},
        {QStringLiteral("WARNING"), ErrorBoxPicture::Error},
        {QStringLiteral("NOTE"), ErrorBoxPicture::Notice},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(StartupTest, GameFilesAreFoundWhateverTheirCase)
{
    // Both game files get names in mixed and upper case; the start must still find them and show
    // no warning.
    std::filesystem::rename(gameFolder() / "totala.exe", gameFolder() / "TotalA.EXE");
    std::filesystem::rename(gameFolder() / "rev31.gp3", gameFolder() / "REV31.GP3");

    ASSERT_FALSE(startUp());

    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("Warning")));
}

// A start that ends before it holds its locks writes nothing: the run is not counted and
// the purge log gets no line.
TEST_F(StartupTest, RefusingToNameTheGameFolderEndsAtOnceBeforeTheWorkFolder)
{
    // noFolder leaves no stored game folder. lostGame stores tmp(), which exists but holds no
    // game.
    const auto noFolder = [this] { settings.values.remove(QStringLiteral("TA Dir")); };
    const auto lostGame = [this] { settings.values[QStringLiteral("TA Dir")] = text(tmp()); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<Answer> answers;
        QStringList pickedFolders;
    };
    // The answers are queued for the boxes in order. A case with no folder queued for the picker
    // is how it cancels the picker.
    const Case cases[] = {
        {"No to the first question", noFolder, {Answer::No}, {}},
        {"cancel in the first picker", noFolder, {Answer::Yes}, {}},
        {"No to picking again", noFolder, {Answer::Yes, Answer::No}, {text(tmp())}},
        {"cancel in the re-selection", lostGame, {Answer::Ok}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        settings.values[QStringLiteral("Executions")] = QStringLiteral("41");
        // A snapshot of every setting, to show that a start ending this early writes none of them.
        const auto storedBefore = settings.values;
        for (Answer a : c.answers)
            dialogs.answerNext(a);
        for (const QString& f : c.pickedFolders)
            pickers.chooseFolder(f);

        EXPECT_TRUE(startUp());

        // The early end goes through the terminator with exit code 0.
        EXPECT_EQ(terminator.exitCodes.back(), 0);
        EXPECT_FALSE(std::filesystem::exists(workFolderPath()));
        EXPECT_TRUE(settings.values == storedBefore) << "settings written";
        EXPECT_FALSE(std::filesystem::exists(programFolder() / "purge.log"));
        // Every queued answer must be used, so each case asks exactly the questions it queued.
        EXPECT_EQ(dialogs.pendingAnswers(), 0);
        // The splash is unloaded between cases, so each start makes a new one.
        Splash::unload();
    }
}

TEST_F(StartupTest, PickedGameFolderKeepsItsCase)
{
    settings.values.remove(QStringLiteral("TA Dir"));
    const std::filesystem::path picked = tmp() / "Games" / "Total Annihilation";
    // The picked folder holds only the game executable, which is enough for the program to accept
    // it.
    fixtures::GameFolderBuilder(picked).totalaExe();
    dialogs.answerNext(Answer::Yes); // specify a path
    pickers.chooseFolder(text(tmp()));
    dialogs.answerNext(Answer::Yes); // that one lacks the game: select again
    pickers.chooseFolder(text(picked));

    ASSERT_FALSE(startUp());

    EXPECT_EQ(settings.values.value(QStringLiteral("TA Dir")), text(picked));
    EXPECT_EQ(form()->Label1()->text(), text(picked));
    EXPECT_EQ(TADir, text(picked) + '/');
    // Two boxes: the question of whether to specify a path, then the warning that the first folder
    // lacks the game.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[1].request.text,
              QStringLiteral("Sorry, the directory you specified did not have TA installed, would you like to "
                             "select again?"));
    EXPECT_EQ(boxes()[1].request.icon, platform::Icon::Warning);
}

TEST_F(StartupTest, LostGameFolderIsSelectedAgain)
{
    // The stored folder does not exist. One box says so, and the queued picker answer supplies the
    // real folder.
    settings.values[QStringLiteral("TA Dir")] = text(tmp() / "moved");
    pickers.chooseFolder(text(gameFolder()));

    ASSERT_FALSE(startUp());

    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].request.text,
              QStringLiteral("The directory for TA you selected is not found. Please select it again."));
    EXPECT_EQ(settings.values.value(QStringLiteral("TA Dir")), text(gameFolder()));
    EXPECT_EQ(TADir, text(gameFolder()) + '/');
}

TEST_F(StartupTest, GameFolderOnTheCommandLineIsStoredForTheRun)
{
    settings.values[QStringLiteral("TA Dir")] = text(tmp() / "elsewhere");
    // The command-line folder ends in '/'. It is stored without the slash and wins over the stored
    // "elsewhere".
    QCoreApplication::instance()->setProperty("vrnhGameFolder", text(gameFolder()) + '/');

    ASSERT_FALSE(startUp());

    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(settings.values.value(QStringLiteral("TA Dir")), text(gameFolder()));
    EXPECT_EQ(form()->Label1()->text(), text(gameFolder()));
}

// The temporary files of the program in a folder: packs written aside and staged copies.
QStringList temporaryNames(const std::filesystem::path& folder)
{
    QStringList names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Both kinds of temporary names count: those of the archive packer and those of atomic
        // file writes.
        if (hpi::isPackTemporaryName(name) || platform::isAtomicTemporaryName(QString::fromStdString(name)))
            names << QString::fromStdString(name);
    }
    return names;
}

TEST_F(StartupTest, AKilledPackLeavesTheOldArchiveAndTheNextStartRemovesItsLeftovers)
{
    namespace fs = std::filesystem;
    fixtures::writeArchive(gameFolder() / "addon.ufo", {fixtures::ArchiveEntry::file("units\\old.fbi", "old")});
    const std::string before = readFile(gameFolder() / "addon.ufo");
    // A dot name next to the archive that is not one of the program's temporary names; the
    // clean-up must leave it alone.
    writeFile(gameFolder() / ".addon.ufo.keep", "not a name of ours");
    fixtures::TempFolder source;
    // 4 << 20 bytes, 4 MiB, so the pack is sure to pass the 1 MiB limit set in the child.
    writeFile(source / "units" / "big.fbi", std::string(std::size_t(4) << 20, 'x'));

    // The pack runs in a forked child so the child can be killed partway without ending the test
    // process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The program is killed in the middle of the pack: at its first write past 1 MiB.
        std::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // rlim_t(1) << 20 is 1,048,576 bytes.
        limit.rlim_cur = rlim_t(1) << 20;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        PackFolder(text(source.path()), text(gameFolder() / "addon.ufo"), 0);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(readFile(gameFolder() / "addon.ufo"), before) << "the old archive is intact";
    const QStringList left = temporaryNames(gameFolder());
    ASSERT_FALSE(left.isEmpty());
    std::uintmax_t leftBytes = 0;
    for (const QString& name : left)
        leftBytes += fs::file_size(gameFolder() / name.toStdString());
    // The leftover temporaries hold at least the 1 MiB written before the kill.
    EXPECT_GE(leftBytes, std::uintmax_t(1) << 20) << "the partial pack is there";

    ASSERT_FALSE(startUp());

    // The next start removes the pack's leftovers. It leaves the old archive and the unrelated dot
    // file as they were.
    EXPECT_TRUE(temporaryNames(gameFolder()).isEmpty());
    EXPECT_EQ(readFile(gameFolder() / "addon.ufo"), before);
    EXPECT_EQ(readFile(gameFolder() / ".addon.ufo.keep"), "not a name of ours");
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceAndTouchesNothingOfTheFirst)
{
    // The test takes the instance lock itself and stands in for a first instance that is still
    // running.
    QLockFile first(lockPath());
    ASSERT_TRUE(first.tryLock(0));
    settings.values[QStringLiteral("Executions")] = QStringLiteral("41");
    writeFile(programFolder() / "purge.log", "----- new run on the first's day -------\r\n");
    writeFile(programFolder() / "launch.exe", "update");
    writeFile(workFolderPath() / "UNITS" / "armcom.fbi", "the first instance's file");
    // The first instance may be packing this very archive.
    writeFile(gameFolder() / ".addon.ufo.Ab3xYz.hpipack", "a pack in progress");
    // The marker makes the work folder count as the program's own, so only the lock keeps the
    // second start from emptying it.
    ASSERT_TRUE(CreateWorkFolderMarker(text(workFolderPath())));

    // True: the second start ends at once, after its NOTICE.
    EXPECT_TRUE(startUp());

    EXPECT_EQ(errorBoxTitles().back(), QStringLiteral("NOTICE"));
    // Exactly one exit, with code 0.
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(std::filesystem::exists(programFolder() / "launch.exe"));
    EXPECT_TRUE(std::filesystem::exists(workFolderPath() / "UNITS" / "armcom.fbi"));
    EXPECT_TRUE(std::filesystem::exists(gameFolder() / ".addon.ufo.Ab3xYz.hpipack"));
    EXPECT_EQ(settings.values.value(QStringLiteral("Executions")), QStringLiteral("41"));
    EXPECT_EQ(readFile(programFolder() / "purge.log"), "----- new run on the first's day -------\r\n");
}

// ---- a second instance on the same game folder -------------------------------------------------

// A first instance of the program in another process, with its instance lock in another
// runtime folder (another session, a sandbox): it fixes a unit number of addon.ufo and is
// held between putting its backup in place and putting the new archive in place.
class FirstInstance {
public:
    // Forks a child that runs a real archive edit. The probe makes the child write one byte at the
    // Replace step and block until a byte arrives on the resume pipe. The parent waits for that
    // byte, so held() is true only once the child has reached Replace. If a pipe cannot be made,
    // no child starts and held() stays false.
    FirstInstance(const std::filesystem::path& gameFolder)
    {
        int paused[2], resume[2];
        if (::pipe(paused) != 0 || ::pipe(resume) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(paused[0]);
            ::close(resume[1]);
            TADir = text(gameFolder) + '/';
            // The probe captures the pipe arrays by reference. They stay valid because the child
            // never leaves this constructor: it ends with _exit.
            archive::setEditStepProbe([&](archive::EditStep step, const QString&) {
                char c = 1;
                if (step == archive::EditStep::Replace && ::write(paused[1], &c, 1) == 1) {
                    const ssize_t n = ::read(resume[0], &c, 1); // until told to go on
                    (void)n;
                }
            });
            const archive::ArchiveEditResult result =
                archive::EditArchive({QStringLiteral("addon.ufo"), true, 1, [](archive::ArchiveEditContext& edit) {
                                          std::string unit;
                                          QString error;
                                          if (!edit.read(QStringLiteral("units\\addon.fbi"), unit, &error))
                                              return archive::EditOutcome{0, error};
                                          unit.replace(unit.find("UnitNumber=10;"), 14, "UnitNumber=77;");
                                          edit.write(QStringLiteral("units\\addon.fbi"), unit, &error);
                                          return archive::EditOutcome{1, error};
                                      }});
            ::_exit(result.done ? 0 : 1);
        }
        ::close(paused[1]);
        ::close(resume[0]);
        m_paused = paused[0];
        m_resume = resume[1];
        char c = 0;
        // Blocks until the child is paused at Replace; a child that dies earlier closes the pipe,
        // so the read fails and m_held stays false.
        m_held = m_pid > 0 && ::read(m_paused, &c, 1) == 1;
    }
    ~FirstInstance()
    {
        // A child that was never let go on is killed, so no held process outlives the test.
        if (m_pid > 0)
            kill();
        ::close(m_paused);
        ::close(m_resume);
    }

    // The fix is under way and held.
    bool held() const { return m_held; }
    // Lets the fix go on; its exit code.
    int goOn()
    {
        // Sends the resume byte and waits for the child. The exit code is returned, or -1 if the
        // child could not be reached or did not exit normally. std::exchange sets m_pid to -1, so
        // the destructor does not kill it again.
        char c = 1;
        if (::write(m_resume, &c, 1) != 1)
            return -1;
        int status = 0;
        const bool ended = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_paused = -1;
    int m_resume = -1;
    bool m_held = false;
};

class SecondInstanceTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        // addon.ufo holds a unit with number 10 and a second file. A backup with known bytes
        // already exists, so the test can tell whether the edit replaced it.
        fixtures::writeArchive(
            gameFolder() / "addon.ufo",
            {fixtures::ArchiveEntry::file("units\\addon.fbi", "[UNITINFO]\r\n{\r\n\tUnitNumber=10;\r\n}\r\n"),
             fixtures::ArchiveEntry::file("readme.txt", "read me")});
        writeFile(gameFolder() / "addon.ufo.bak", "the backup before");
        before = readFile(gameFolder() / "addon.ufo");
    }

    std::string before;
};

TEST_F(SecondInstanceTest, EndsWithTheNoticeAndLeavesTheFixOfTheFirstAlone)
{
    FirstInstance first(gameFolder());
    ASSERT_TRUE(first.held());
    // Snapshot of the game folder while the first instance is paused; neither the clean-up nor the
    // second start may change it.
    const auto during = fixtures::readTree(gameFolder());
    // At the Replace step, two staged temporaries exist beside the archive.
    ASSERT_EQ(temporaryNames(gameFolder()).size(), 2) << "the new archive and the earlier backup, staged";

    // The clean-up of stopped edits, and a whole start: neither touches the living fix.
    archive::CleanUpAfterStoppedEdits(text(gameFolder()));
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == during) << "the clean-up changed the game folder";
    EXPECT_TRUE(startUp());
    EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("NOTICE")});
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(fixtures::readTree(gameFolder()) == during) << "the second start changed the game folder";
    EXPECT_FALSE(std::filesystem::exists(workFolderPath()));

    // The first instance's fix ends as it should.
    EXPECT_EQ(first.goOn(), 0);
    EXPECT_NE(fixtures::readArchive(gameFolder() / "addon.ufo").at("units\\addon.fbi").find("UnitNumber=77;"),
              std::string::npos);
    // After the edit, the backup holds the archive as it was before the edit, and the staged files
    // are gone.
    EXPECT_EQ(readFile(gameFolder() / "addon.ufo.bak"), before);
    EXPECT_TRUE(temporaryNames(gameFolder()).isEmpty());
}

// The lock goes with the process: a start after the first instance was killed goes on and
// sorts out what its fix left.
TEST_F(SecondInstanceTest, StartsOnceTheFirstIsGoneAndSortsOutWhatItsFixLeft)
{
    FirstInstance first(gameFolder());
    ASSERT_TRUE(first.held());
    // Killed while paused: its staged files stay behind, and its lock is released with the
    // process.
    first.kill();

    ASSERT_FALSE(startUp());

    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("NOTICE"))) << errorBoxTitles().join('|').toStdString();
    // The start puts the pre-edit archive and the earlier backup back and removes the staged
    // files.
    EXPECT_EQ(readFile(gameFolder() / "addon.ufo"), before);
    EXPECT_EQ(readFile(gameFolder() / "addon.ufo.bak"), "the backup before");
    EXPECT_TRUE(temporaryNames(gameFolder()).isEmpty());
}

// ---- two instances, each with its own runtime folder -------------------------------------------

// The first instance runs in a process of its own: the whole start-up, with its instance lock
// in another runtime folder (another session, a sandbox, XDG_RUNTIME_DIR unset) and on the game
// folder given. It then puts a file of its own into its work folder and waits until it is told
// to exit (its Exit command) or is killed.
class TwoInstancesTest : public StartupTest {
protected:
    // The text the first instance writes into the shared work folder and checks again just before
    // it exits.
    static constexpr const char* FirstFile = "the first instance's unit";

    void SetUp() override
    {
        StartupTest::SetUp();
        m_other = std::make_unique<fixtures::TempFolder>();
        // Set before any fork, so both instances' cache paths lie in the test's own folder.
        system.environmentValues[QStringLiteral("XDG_CACHE_HOME")] = text(other() / "cache");
    }
    void TearDown() override
    {
        // A first instance still running is killed before the base TearDown, and the other folder,
        // which holds its lock file, is removed only after that.
        if (m_first > 0)
            killFirst();
        ::close(std::exchange(m_go, -1));
        StartupTest::TearDown();
        m_other.reset();
    }

    // A folder of the test's own, outside the game, work and program folders.
    const std::filesystem::path& other() const { return m_other->path(); }
    QString otherRuntimeLock() const { return text(other() / "runtime" / "varnholt.lock"); }
    std::filesystem::path firstFile() const { return workFolderPath() / "UNITS" / "first.fbi"; }

    // False when the first instance did not start up.
    bool startFirst(const std::filesystem::path& game)
    {
        std::filesystem::create_directories(other() / "runtime");
        int up[2], go[2];
        if (::pipe(up) != 0 || ::pipe(go) != 0)
            return false;
        m_first = ::fork();
        if (m_first == 0) {
            ::close(up[0]);
            ::close(go[1]);
            // The child's instance lock goes to another path, so only the game folder and work
            // folder locks can keep the two instances apart.
            mainwindow::startup::setInstanceLockPath(otherRuntimeLock());
            settings.values[QStringLiteral("TA Dir")] = text(game);
            char c = 0;
            // The child's start counts as good only if it went on and took the shared work folder
            // as its own.
            if (!startUp() && TempDir == text(workFolderPath()) + '/') {
                writeFile(firstFile(), FirstFile);
                c = 1;
            }
            // The parent is told 1 or 0. A failed start, or a broken pipe while waiting for the go
            // byte, ends the child with code 3.
            if (::write(up[1], &c, 1) != 1 || c == 0 || ::read(go[0], &c, 1) != 1)
                ::_exit(3);
            // Its work folder is as it left it, up to its end.
            const bool intact = std::filesystem::exists(firstFile()) && readFile(firstFile()) == FirstFile;
            try {
                // Exit ends through the terminator's EndedAtOnce; it is caught so the child can
                // report its result through _exit.
                form()->qit_Click();
            } catch (const platform::EndedAtOnce&) {
            }
            ::_exit(intact ? 0 : 2);
        }
        ::close(up[1]);
        ::close(go[0]);
        m_go = go[1];
        char c = 0;
        // True only if a child was forked and reported a good start.
        const bool started = m_first > 0 && ::read(up[0], &c, 1) == 1 && c == 1;
        ::close(up[0]);
        return started;
    }
    // Runs the first instance's Exit; its exit code (0: its work folder was untouched).
    int exitFirst()
    {
        // Sends the go byte and returns the child's exit code, or -1. m_first becomes -1, so
        // TearDown does not kill it.
        char c = 1;
        if (::write(m_go, &c, 1) != 1)
            return -1;
        int status = 0;
        const bool ended = ::waitpid(std::exchange(m_first, -1), &status, 0) > 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void killFirst()
    {
        ::kill(m_first, SIGKILL);
        ::waitpid(std::exchange(m_first, -1), nullptr, 0);
    }

private:
    std::unique_ptr<fixtures::TempFolder> m_other;
    pid_t m_first = -1;
    int m_go = -1;
};

// Instances on different game folders share the user's work folder: a start while another
// instance has it is refused before it empties it, and writes nothing. Once the first has
// ended, the next start takes the work folder.
TEST_F(TwoInstancesTest, AStartOnAnotherGameFolderLeavesTheWorkFolderOfTheFirstAlone)
{
    const std::filesystem::path firstGame = other() / "first game";
    // A second game folder with the executable and a patch archive, so the first instance starts
    // there and not on the test's game folder.
    fixtures::GameFolderBuilder(firstGame).totalaExe().archive(
        "rev31.gp3", {fixtures::ArchiveEntry::file("units\\armlab.fbi", "[UNITINFO]\r\n")});
    ASSERT_TRUE(startFirst(firstGame));
    const auto work = fixtures::readTree(workFolderPath());
    ASSERT_EQ(work.at("UNITS/first.fbi"), FirstFile);
    const std::string log = readFile(programFolder() / "purge.log");
    // The parent's settings are its own copy after the fork; the counter is set here so any write
    // by the refused start would show.
    settings.values[QStringLiteral("Executions")] = QStringLiteral("41");
    const auto stored = settings.values;

    // True: the start is refused because the first holds the shared work folder.
    EXPECT_TRUE(startUp());

    EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("NOTICE")});
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(fixtures::readTree(workFolderPath()) == work) << "the second start changed the work folder";
    EXPECT_EQ(readFile(programFolder() / "purge.log"), log);
    EXPECT_TRUE(settings.values == stored) << "settings written";
    // 0 means the first found its work folder file unchanged right up to its Exit.
    EXPECT_EQ(exitFirst(), 0) << "the first instance's work folder changed under it";
    EXPECT_FALSE(std::filesystem::exists(workFolderPath())) << "the first's exit removes it";

    // The records are reset, so this start's boxes and exit codes are judged alone.
    Splash::unload();
    dialogs.clear();
    modal.clear();
    terminator.exitCodes.clear();
    ASSERT_FALSE(startUp());
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("NOTICE"))) << errorBoxTitles().join('|').toStdString();
    EXPECT_EQ(TempDir, text(workFolderPath()) + '/');
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
}

// The work folder of a running instance is removed by something else; a second instance on
// another game folder makes and locks a new one at the same path. The first's exit empties
// only the folder it locked, which is gone: the second's folder, at the same path, stays.
TEST_F(TwoInstancesTest, AnExitEmptiesOnlyTheWorkFolderItLockedNotOneMadeLaterAtItsPath)
{
    const std::filesystem::path firstGame = other() / "first game";
    fixtures::GameFolderBuilder(firstGame).totalaExe().archive(
        "rev31.gp3", {fixtures::ArchiveEntry::file("units\\armlab.fbi", "[UNITINFO]\r\n")});
    ASSERT_TRUE(startFirst(firstGame));
    // The first's work folder is removed behind its back while the first keeps running.
    std::filesystem::remove_all(workFolderPath());

    ASSERT_FALSE(startUp());
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("NOTICE")));
    ASSERT_EQ(TempDir, text(workFolderPath()) + '/');
    writeFile(workFolderPath() / "UNITS" / "second.fbi", "the second instance's unit");

    // Code 2: the first found its file gone at its end.
    EXPECT_EQ(exitFirst(), 2) << "the first ended, its own work folder gone";

    ASSERT_TRUE(std::filesystem::exists(workFolderPath() / "UNITS" / "second.fbi")) << "the first emptied it";
    EXPECT_EQ(readFile(workFolderPath() / "UNITS" / "second.fbi"), "the second instance's unit");
    EXPECT_TRUE(IsMarkedWorkFolder(TempDir));
    // The second's folder keeps its marker and every work subfolder after the first's exit.
    for (const char* sub : mainwindow::WorkSubfolders)
        EXPECT_TRUE(std::filesystem::is_directory(workFolderPath() / sub)) << sub;

    // The second's own exit removes it.
    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);
    EXPECT_FALSE(std::filesystem::exists(workFolderPath()));
}

// A start on a game folder that another instance holds, named another way on the command line,
// is refused before it writes anything: the updater's files and the update download, the run
// counter, the stored game folder and the purge log stay as they were.
TEST_F(TwoInstancesTest, ARefusedStartChangesNothingTheFirstOwns)
{
    ASSERT_TRUE(startFirst(gameFolder()));
    // The second has a work folder of its own: only the game folder is shared.
    const std::filesystem::path ownTmp = other() / "tmp";
    std::filesystem::create_directories(ownTmp);
    // TMP points to the second's own folder, so any work folder it made would appear there.
    system.environmentValues[QStringLiteral("TMP")] = text(ownTmp);
    // Updater files in the program folder and update downloads in the cache, which a normal start
    // deletes. This start must leave them alone.
    for (const char* name : {"launch.exe", "silent.exe", "aupdate.exe"})
        writeFile(programFolder() / name, "the first instance's update");
    for (const char* name : {"launch.exe", "aupdate.exe"})
        writeFile(other() / "cache" / "Varnholt" / "update" / name, "a download under way");
    // The symlink names the first's game folder by another path; the second must still see it as
    // the same folder.
    std::filesystem::create_directory_symlink(gameFolder(), other() / "TA");
    QCoreApplication::instance()->setProperty("vrnhGameFolder", text(other() / "TA"));
    settings.values[QStringLiteral("Executions")] = QStringLiteral("41");
    const auto stored = settings.values;
    const auto program = fixtures::readTree(programFolder());
    const auto cache = fixtures::readTree(other() / "cache");

    EXPECT_TRUE(startUp());

    EXPECT_EQ(errorBoxTitles(), QStringList{QStringLiteral("NOTICE")});
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(settings.values == stored)
        << "stored: TA Dir " << settings.values.value(QStringLiteral("TA Dir")).toStdString() << ", Executions "
        << settings.values.value(QStringLiteral("Executions")).toStdString();
    EXPECT_TRUE(fixtures::readTree(programFolder()) == program) << "the program folder changed";
    EXPECT_TRUE(fixtures::readTree(other() / "cache") == cache) << "the update download changed";
    // Empty means the refused start made no work folder.
    EXPECT_TRUE(std::filesystem::is_empty(ownTmp)) << "a work folder was made";
    EXPECT_EQ(readFile(firstFile()), FirstFile);

    // Killed, the first lets everything go: the next start takes over and tidies up.
    killFirst();
    Splash::unload();
    dialogs.clear();
    modal.clear();
    terminator.exitCodes.clear();
    // Set again for this start.
    QCoreApplication::instance()->setProperty("vrnhGameFolder", text(other() / "TA"));
    ASSERT_FALSE(startUp());
    EXPECT_FALSE(errorBoxTitles().contains(QStringLiteral("NOTICE"))) << errorBoxTitles().join('|').toStdString();
    EXPECT_EQ(settings.values.value(QStringLiteral("TA Dir")), text(other() / "TA"));
    // After the first is killed, the next start stores the folder as named on the command line and
    // counts the run: 41 becomes 42.
    EXPECT_EQ(settings.values.value(QStringLiteral("Executions")), QStringLiteral("42"));
    EXPECT_FALSE(std::filesystem::exists(programFolder() / "silent.exe"));
    EXPECT_FALSE(std::filesystem::exists(other() / "cache" / "Varnholt" / "update" / "aupdate.exe"));
}

TEST_F(StartupTest, UpdaterLeftoversWithContentAreDeleted)
{
    // An empty launch.exe is kept; files with content are deleted, whatever the case of their
    // names.
    writeFile(programFolder() / "launch.exe", "");
    writeFile(programFolder() / "silent.exe", "x");
    writeFile(programFolder() / "AUpdate.EXE", "x");

    ASSERT_FALSE(startUp());

    EXPECT_TRUE(std::filesystem::exists(programFolder() / "launch.exe")) << "0 bytes: kept";
    EXPECT_FALSE(std::filesystem::exists(programFolder() / "silent.exe"));
    EXPECT_FALSE(std::filesystem::exists(programFolder() / "AUpdate.EXE"));
}

TEST_F(StartupTest, DebugModeShowsTheLogOfTheStartInOrder)
{
    settings.values[QStringLiteral("Debug Mode")] = QStringLiteral("True");

    ASSERT_FALSE(startUp());

    ASSERT_TRUE(Debugger::isLoaded());
    EXPECT_TRUE(Debugger::instance()->isVisible());
    QStringList lines;
    for (int i = 0; i < Debugger::instance()->List1()->count(); ++i)
        lines << Debugger::instance()->List1()->item(i)->text();
    const QStringList expected = {
        QStringLiteral("LoadSettings() called successfully!"),
        QStringLiteral("File path switch called successfully!"),
        QStringLiteral("TA dir is identified as ") + TADir,
        QStringLiteral("Temp. Dir identified as ") + TempDir,
        QStringLiteral("Creation of tempdir successful!"),
        QStringLiteral("Creation of download tempdur successful!"),
        QStringLiteral("In second stage init"),
        QStringLiteral("loading palette"),
        QStringLiteral("Init. main screen visible"),
        QStringLiteral("got username = tester"),
        QStringLiteral("version is ") + Beta,
        QStringLiteral("startup sound now"),
    };
    // Each expected line must appear after the previous match, with any other lines allowed in
    // between. For example, lines {A, x, B} match {A, B}, but {B, A} does not.
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype found = lines.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << " missing or out of order in\n" << lines.join('\n').toStdString();
        if (found >= 0)
            at = found + 1;
    }
}

TEST_F(StartupTest, GreetingDependsOnTheDate)
{
    // Three dates get their own greeting. The Christmas greeting is tied to one year: the same day
    // in another year, like any other day, gets the plain welcome.
    const struct {
        QDate date;
        const char* greeting;
    } cases[] = {
        {QDate(1900, 1, 1), "Haha Millenium bug"}, {QDate(2000, 1, 1), "HAPPY NEW MILLENIUM"},
        {QDate(1999, 12, 25), "Merry Christmas"},  {QDate(2026, 12, 25), "Welcome to VRNH"},
        {QDate(2026, 1, 2), "Welcome to VRNH"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreetingLine(c.date, QStringLiteral("Alice")),
                  QString::fromLatin1(c.greeting) +
                      QStringLiteral(" Alice! Use the Ops Menu to select the actions(s) to perform."));
    // With no user name, the start falls back to "default user".
    system.user.clear();
    EXPECT_EQ(StartupUserName(), QStringLiteral("default user"));
}

TEST_F(StartupTest, BuiltInListsAfterStartUp)
{
    ASSERT_FALSE(startUp());

    // The built-in lists are filled from index 1; index 9 of MapEffects and index 20 of
    // OfficialArchives are past their last entries.
    EXPECT_EQ(MapEffects[1], QStringLiteral("gasbag"));
    EXPECT_EQ(MapEffects[8], QStringLiteral("earthquake"));
    EXPECT_TRUE(MapEffects[9].isEmpty());
    EXPECT_EQ(OfficialArchives[1], QStringLiteral("tactics2.hpi"));
    EXPECT_EQ(OfficialArchives[19], QStringLiteral("afark.ufo"));
    EXPECT_TRUE(OfficialArchives[20].isEmpty());

    // The protection check ignores case. Checking the preference below lifts the protection, and
    // it is then unchecked again for the other tests.
    EXPECT_TRUE(IsProtectedArchive(QStringLiteral("Rev31.GP3")));
    EXPECT_TRUE(IsProtectedArchive(QStringLiteral("afark.ufo")));
    EXPECT_FALSE(IsProtectedArchive(QStringLiteral("totala3.hpi")));
    Preferences::instance()->editcavedog()->setChecked(true);
    EXPECT_FALSE(IsProtectedArchive(QStringLiteral("rev31.gp3")));
    Preferences::instance()->editcavedog()->setChecked(false);
}

// ---- the way out --------------------------------------------------------------------------------

TEST_F(StartupTest, ExitAndEveryCloseSaveTheSettingsAndRemoveTheWorkFolder)
{
    // Exit and the close request are checked the same way; each runs after a new start.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Exit", [this] { form()->qit_Click(); }},
        {"close request", [this] { form()->Form_QueryUnload(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(startUp());
        // A file in the work folder makes its removal a real check.
        writeFile(path(TempDir) / "UNITS" / "armcom.fbi", "unit");
        // The setting is removed, so finding it again after the exit shows that the settings were
        // saved and synced.
        settings.values.remove(QStringLiteral("Sounds YES"));
        const int syncsBefore = settings.syncs;

        // The fake terminator ends the run with EndedAtOnce, which stands for the process end.
        EXPECT_THROW(way(), platform::EndedAtOnce);

        EXPECT_EQ(terminator.exitCodes.back(), 0);
        EXPECT_FALSE(std::filesystem::exists(path(TempDir)));
        EXPECT_EQ(settings.values.value(QStringLiteral("Sounds YES")), QStringLiteral("True")) << "saved";
        EXPECT_GT(settings.syncs, syncsBefore);
        EXPECT_EQ(sound.names().back(), QStringLiteral("exit.wav"));
        // The lock must be free once the exit has run.
        QLockFile next(lockPath());
        EXPECT_TRUE(next.tryLock(0)) << "the lock is free for the next start";
        next.unlock();
    }
}

// ---- ending by a signal ---------------------------------------------------------------------------

// The program in a process of its own: the whole start-up, the signals set up as main() sets
// them, then the event loop, ended only by the process's own end. When asked, it then runs a
// long command that holds the input guard and waits in a local event loop (as in a box it
// shows) until the test lets it finish.
class RunningProgram {
public:
    enum class Command { None, Long };

    // Forks a child that installs the real terminator, so its Exit really ends the process, and
    // the program's signal handling. After a good start it says 'r'. With Command::Long, a timer
    // then starts a command that holds LongCommandGuard, says 'b', and spins 20 ms nested event
    // loops until the go pipe is readable. It then says 'd'. The child exits with 3 on a failed
    // start and 4 if the event loop ever returns.
    RunningProgram(const std::function<bool()>& startUp, Command command)
    {
        int up[2], go[2];
        if (::pipe(up) != 0 || ::pipe(go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(up[0]);
            ::close(go[1]);
            static platform::RealTerminator terminator; // the real end: no test left to unwind
            platform::Services services = platform::services();
            services.terminator = &terminator;
            platform::install(services);
            mainwindow::startup::exitOnSignals();
            if (!startUp() || !say(up[1], 'r'))
                ::_exit(3);
            if (command == Command::Long)
                QTimer::singleShot(0, [up = up[1], go = go[0]] {
                    const windows::LongCommandGuard guard;
                    say(up, 'b');
                    pollfd told{go, POLLIN, 0};
                    // poll with timeout 0 only checks the pipe. The nested loop keeps events and
                    // signals flowing while the command holds the guard.
                    while (::poll(&told, 1, 0) == 0) {
                        QEventLoop wait;
                        QTimer::singleShot(20, &wait, &QEventLoop::quit);
                        wait.exec();
                    }
                    say(up, 'd');
                });
            QCoreApplication::exec();
            ::_exit(4); // the loop never returns: the Exit command ends the process
        }
        ::close(up[1]);
        ::close(go[0]);
        m_up = up[0];
        m_go = go[1];
    }
    ~RunningProgram()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_up);
        ::close(m_go);
    }

    // The next word of the program: 'r' ready, 'b' the long command began, 'd' it is done;
    // 0 when none came in time.
    char heard()
    {
        pollfd ready{m_up, POLLIN, 0};
        char c = 0;
        // Waits up to TimeoutMs (60,000 ms) for one byte from the child; 0 means nothing came in
        // time.
        return ::poll(&ready, 1, TimeoutMs) == 1 && ::read(m_up, &c, 1) == 1 ? c : 0;
    }
    void signal(int number) { ::kill(m_pid, number); }
    void letTheCommandFinish() { say(m_go, 'g'); }
    bool stillRunning() { return !ended(); }
    // How the process ended; -1 when it did not end in time (it is then killed).
    int status()
    {
        // Polls every 10 ms until the child ends or TimeoutMs has passed.
        for (int waited = 0; waited < TimeoutMs && !ended(); waited += 10)
            ::usleep(10000);
        return m_pid < 0 ? m_status : -1;
    }

private:
    static constexpr int TimeoutMs = 60000;
    static bool say(int fd, char c) { return ::write(fd, &c, 1) == 1; }
    bool ended()
    {
        // WNOHANG makes this a check rather than a wait. Once reaped, m_pid becomes -1 and
        // m_status keeps the status.
        if (m_pid > 0 && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid < 0;
    }

    pid_t m_pid = -1;
    int m_status = -1;
    int m_up = -1;
    int m_go = -1;
};

// A logout, a closed terminal or Ctrl+C: the program runs its Exit, which removes the work
// folder (also one that "Change TEMP Dir" made), and ends as Exit ends it.
TEST_F(StartupTest, ASignalRunsTheExitCommand)
{
    const fixtures::TempFolder chosen;
    const struct {
        int number;
        bool changeTempDir;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.number));
        RunningProgram program(
            [this, &c, &chosen] {
                if (startUp())
                    return false;
                if (!c.changeTempDir)
                    return true;
                pickers.chooseFolder(text(chosen.path()));
                // The start counts as ready only if the command put something into the chosen
                // folder.
                return clickMenu(QStringLiteral("changetempdir")) && !std::filesystem::is_empty(chosen.path());
            },
            RunningProgram::Command::None);
        ASSERT_EQ(program.heard(), 'r');

        program.signal(c.number);

        const int status = program.status();
        // The process must end through Exit with code 0, not be killed by the signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "status " << status << (WIFSIGNALED(status) ? ", ended by the signal itself" : "");
        // symlink_status also catches a link left where the work folder was.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(workFolderPath())));
        EXPECT_TRUE(std::filesystem::is_empty(chosen.path())) << "the folder Change TEMP Dir made is gone too";
    }
}

// The Exit waits until the command under way has finished: not while it yields or waits in a
// loop of its own. A second signal ends the program at once, as the signal would.
TEST_F(StartupTest, ASignalDuringACommandExitsWhenItIsDoneAndASecondEndsAtOnce)
{
    {
        SCOPED_TRACE("one signal");
        RunningProgram program([this] { return !startUp(); }, RunningProgram::Command::Long);
        ASSERT_EQ(program.heard(), 'r');
        ASSERT_EQ(program.heard(), 'b');

        program.signal(SIGTERM);
        ::usleep(300000);
        EXPECT_TRUE(program.stillRunning()) << "ended while the command was under way";
        EXPECT_TRUE(std::filesystem::is_directory(workFolderPath() / "UNITS"));
        program.letTheCommandFinish();

        // The command finishes before the Exit that the signal asked for runs.
        EXPECT_EQ(program.heard(), 'd') << "the command was let finish";
        const int status = program.status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(workFolderPath())));
    }
    {
        SCOPED_TRACE("two signals");
        RunningProgram program([this] { return !startUp(); }, RunningProgram::Command::Long);
        ASSERT_EQ(program.heard(), 'r');
        ASSERT_EQ(program.heard(), 'b');

        program.signal(SIGTERM);
        ::usleep(300000);
        // A second signal while the command still runs ends the program at once.
        program.signal(SIGINT);

        const int status = program.status();
        // The process dies by SIGINT itself and does no clean-up, so the work folder stays.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
        EXPECT_TRUE(std::filesystem::is_directory(workFolderPath() / "UNITS")) << "no clean-up at once";
    }
}

TEST_F(StartupTest, ExitEndsEvenWhenAFileCannotBeDeleted)
{
    // Root ignores directory permissions, so the file could not be kept from deletion.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes any file";
    ASSERT_FALSE(startUp());
    const std::filesystem::path locked = path(TempDir) / "UNITS";
    writeFile(locked / "armcom.fbi", "unit");
    // Without write permission on UNITS, its file cannot be deleted; Exit must still end.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    EXPECT_THROW(form()->qit_Click(), platform::EndedAtOnce);

    EXPECT_TRUE(std::filesystem::exists(locked / "armcom.fbi"));
    // Write permission is restored so the test's own clean-up can remove the folder.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST_F(StartupTest, RestartWritesTheSettingsFreesTheLockAndStartsOurProgram)
{
    ASSERT_FALSE(startUp());
    const int syncsBefore = settings.syncs;

    // Restart ends this run the same way Exit does, after handing a new program to the launcher.
    EXPECT_THROW(mainwindow::startup::restartProgram(), platform::EndedAtOnce);

    ASSERT_EQ(launcher.programs.size(), 1u);
    // The new program is this same executable, started without a --game argument.
    EXPECT_EQ(launcher.programs[0].program, QCoreApplication::applicationFilePath());
    EXPECT_FALSE(launcher.programs[0].arguments.contains(QStringLiteral("--game")));
    EXPECT_GT(settings.syncs, syncsBefore);
    EXPECT_FALSE(mainwindow::startup::holdsInstanceLock());
    QLockFile next(lockPath());
    EXPECT_TRUE(next.tryLock(0));
    // The game folder is free for the program that starts.
    const int folder = ::open(gameFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // A non-blocking exclusive flock on the game folder succeeds only because no lock on it is
    // left.
    EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    ::close(folder);
}

// ---- the splash window -----------------------------------------------------------------------------

TEST_F(StartupTest, SplashNamesTheVersionAndClosesWhenTheMouseMovesOverIt)
{
    Splash* splash = Splash::instance();
    EXPECT_EQ(splash->windowTitle(), QStringLiteral("Loading Varnholt, please wait..."));
    EXPECT_EQ(splash->Label2()->text(), QStringLiteral("Loading Varnholt ") + Beta + QStringLiteral("..."));
    EXPECT_EQ(splash->Label1()->text(), QStringLiteral("Loading..."));
    // copyStatus writes its text into the splash's status label.
    Splash::copyStatus(QStringLiteral("Finding TA Dir..."));
    EXPECT_EQ(splash->Label1()->text(), QStringLiteral("Finding TA Dir..."));

    splash->show();
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 5), QPointF(10, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A mouse move over the splash's frame closes and unloads it.
    QCoreApplication::sendEvent(splash->Frame1(), &move);

    EXPECT_FALSE(Splash::isLoaded());
    Splash::copyStatus(QStringLiteral("goes nowhere")); // no window, no harm
}

} // namespace
