// The conflict check's error report: its text, the clipboard, "debugreport.txt", the mail
// hand-off and the end of the program.
#include "conflicts/ErrorReport.h"
#include "TempDir.h"
#include "gamedata/GameData.h"
#include "gamedata/SupportMail.h"
#include "platform/RealPlatform.h"
#include "platform/Text1252.h"
#include "support/DescriptorLimit.h"
#include "support/TestPlatform.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

using namespace gamedata;
using namespace windows;

namespace {

using fixtures::readFile;
using fixtures::writeFile;

// Fixture for the report. Two temporary folders stand for the program folder and the work folder,
// and game data is reset before and after each test.
class ErrorReportTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        // The application object must exist before the platform test's set-up.
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
        ResetGameData();
        ProgramDir = QString::fromStdString(m_program.path().string());
        // TempDir keeps a trailing slash.
        TempDir = QString::fromStdString(m_work.path().string()) + QLatin1Char('/');
    }
    void TearDown() override
    {
        if (Debugger::isLoaded())
            Debugger::unload();
        ResetGameData();
        PlatformTest::TearDown();
    }

    // Runs the report; true when it ended the program as it must.
    bool report(const conflicts::CheckFailure& failure, const conflicts::CheckState& state)
    {
        // ErrorReport must never return. True only when it threw EndedAtOnce with code 1 and the
        // terminator recorded exactly one exit, with code 1.
        try {
            conflicts::ErrorReport(failure, state);
        } catch (const platform::EndedAtOnce& ended) {
            return ended.exitCode == 1 && terminator.exitCodes == std::vector<int>{1};
        }
        return false;
    }

    std::filesystem::path program(const std::string& name) const { return m_program.path() / name; }
    std::filesystem::path work(const std::string& name) const { return m_work.path() / name; }
    QString reportPath() const
    {
        // The path is given with native separators, as the report's message to the user shows it.
        return QDir::toNativeSeparators(QString::fromStdString(program("debugreport.txt").string()));
    }

private:
    fixtures::TempFolder m_program;
    fixtures::TempFolder m_work;
};

// The fixed text every report ends with, after the file blocks and any debug log.
const char* const Questionnaire =
    "\r\n\r\nPLEASE fill in the following information:\r\n\r\n"
    "Please list the major unit packs of other makers that you have installed (eg, Stormhold Armory, Ironvale "
    "Units):\r\n"
    "What version of TA are you running? (eg, 3.1):\r\n"
    "Do you have any of the following: \r\n"
    "[ ]Core Contingency\r\n"
    "[ ]Battle Tactics\r\n"
    "[ ]Boneyards\r\n\r\n"
    "[ ]Do not give me credit for finding this bug (in history.txt)\r\n"
    "\r\n\r\nPLEASE make sure you are using the latest version of VRNH before submitting the report! The problem "
    "could already be fixed!!\r\n\r\n\r\n"
    "Thanks for your help. With this info I should be able to fix the problem quite easily.\r\n";

TEST_F(ErrorReportTest, UnitPhaseFailureCarriesTheWholeUnitFile)
{
    std::filesystem::create_directory(work("units"));
    // The file holds a byte above 0x7F, which checks that the report keeps the file's bytes in the
    // game's code page.
    writeFile(work("units/ARMCAFE.FBI"), "[UNITINFO]\r\n{\r\n\tName=Caf\xE9;\r\n}\r\n");
    NumberOfUnits = 2;
    NumberOfWeapons = 0;
    conflicts::CheckState state;
    // fileCounter becomes "i=", operation becomes "L2C=", and lastLine becomes "thing that caused
    // problems".
    state.fileCounter = 3;
    state.operation = QStringLiteral("Parsing unit data...");
    state.trace.phase = conflicts::CheckPhase::Units;
    state.trace.currentFile = QString::fromStdString(work("units/ARMCAFE.FBI").string());
    state.trace.lastLine = "\tunitnumber=12.5;";
    // Shown in general form, as the check window shows it.
    state.trace.lastUnitNumber = 12345678.0f;
    // pairs.units becomes "ApocalypseNOWdamit="; the two counts not set stay 0.
    state.pairs.units = 4;
    // The user's clipboard text is history entry 0, so the report's three copies bring the history
    // to 4.
    clipboard.setText(QStringLiteral("something of the user's"));

    ASSERT_TRUE(report({conflicts::CheckFailureUnwritableFile, QStringLiteral("Cannot write x")}, state));

    const std::string head =
        "Error Occured\r\n\r\n"
        "Code: 2\r\n"
        "Desc: Cannot write x\r\n\r\n"
        "NumberOfUnits = 2\r\n"
        "NumberOfWeapons= 0\r\n"
        "NumberOfBM=  0\r\n\r\n"
        "i= 3\r\n"
        "L2C= Parsing unit data...\r\n"
        "unitnum= 1.234568E+07\r\n"
        "ApocalypseNOWdamit= 4\r\n"
        "Hades= 0\r\n"
        "Atlantic252= 0\r\n\r\n"
        "\r\n\r\nCurrent unit/weapon/TDF follows (this is purely for debugging purposed - I will NOT try to rerelease "
        "your unit or anything weird like that ;)\r\n"
        "\r\nthing that caused problems: \tunitnumber=12.5;\r\n"
        "------begin unit------\r\n[UNITINFO]\r\n{\r\n\tName=Caf\xE9;\r\n}\r\n";
    const std::string expected = head + "------begin weapon------\r\n------begin bmenu------\r\n" + Questionnaire;
    // The file holds the report in the game's code page, followed by CR LF.
    EXPECT_EQ(readFile(program("debugreport.txt")), expected + "\r\n");

    // The clipboard got the report after the unit block, after the weapon block, and whole.
    const QString text = platform::decode1252(expected);
    ASSERT_EQ(clipboard.history.size(), 4);
    EXPECT_EQ(clipboard.history[1], platform::decode1252(head));
    EXPECT_EQ(clipboard.history[2], platform::decode1252(head + "------begin weapon------\r\n"));
    EXPECT_EQ(clipboard.history[3], text);
}

TEST_F(ErrorReportTest, FileBlockNeverReadsThroughALink)
{
    // Whatever a link in the work folder leads to, the report quotes none of it.
    writeFile(program("secret.txt"), "password=hunter2\r\n");
    std::filesystem::create_directory(program("elsewhere"));
    writeFile(program("elsewhere/ARMCOM.FBI"), "password=hunter2\r\n");
    std::filesystem::create_directory(work("units"));
    // Case 1: the unit file itself is a link. Case 2: the weapons folder is a link to a folder
    // holding a real file of that name.
    std::filesystem::create_symlink(program("secret.txt"), work("units/ARMCOM.FBI"));
    std::filesystem::create_directory_symlink(program("elsewhere"), work("weapons"));

    struct Case {
        const char* name;
        conflicts::CheckPhase phase;
        std::filesystem::path file;
        const char* block;
    } cases[] = {
        {"the file is a link", conflicts::CheckPhase::Units, work("units/ARMCOM.FBI"), "------begin unit------\r\n"},
        {"its folder is a link", conflicts::CheckPhase::Weapons, work("weapons/ARMCOM.FBI"),
         "------begin weapon------\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard history and exit codes are cleared so each case checks only its own
        // report.
        clipboard.history.clear();
        terminator.exitCodes.clear();
        conflicts::CheckState state;
        state.trace.phase = c.phase;
        state.trace.currentFile = QString::fromStdString(c.file.string());
        ASSERT_TRUE(report({conflicts::CheckFailureUnreadableFile, QStringLiteral("Cannot read z")}, state));
        const std::string written = readFile(program("debugreport.txt"));
        EXPECT_EQ(written.find("hunter2"), std::string::npos);
        EXPECT_FALSE(clipboard.text().contains(QStringLiteral("hunter2")));
        // The block is there, empty: the next block follows at once.
        EXPECT_NE(written.find(std::string(c.block) + "------begin "), std::string::npos);
    }
}

TEST_F(ErrorReportTest, DebugModeAddsTheProgramsOwnLogOnly)
{
    DebugMode = true;
    DebugLog(QStringLiteral("scan 4 wep conf."));
    DebugLog(QStringLiteral("removing duplicates"));
    clipboard.setText(QStringLiteral("a password the user copied"));
    conflicts::CheckState state;
    state.trace.currentFile = QString::fromStdString(program("elsewhere.tdf").string());
    // With no phase, the report adds no file block even though a current file is set.
    state.trace.phase = conflicts::CheckPhase::None; // a failure during a scan: no file blocks

    ASSERT_TRUE(report({conflicts::CheckFailureTableIndex, QStringLiteral("Weapons index 9 outside 1 to 8")}, state));
    const QString text = clipboard.text();
    // The debug log follows the bmenu block and comes before the questionnaire. The user's earlier
    // clipboard text is not included.
    EXPECT_TRUE(text.contains(
        QStringLiteral("------begin unit------\r\n------begin weapon------\r\n------begin bmenu------\r\n"
                       "DEBUG MODE WAS ON!! ADDITIONAL INFO: \r\nscan 4 wep conf.\r\nremoving duplicates\r\n"
                       "\r\n\r\nPLEASE fill in")));
    EXPECT_FALSE(text.contains(QStringLiteral("password")));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Error Occured\r\n\r\nCode: 4\r\nDesc: Weapons index 9 outside 1 to 8\r\n")));
}

TEST_F(ErrorReportTest, TellsTheUserWhatWorkedAndEndsInEveryCase)
{
    const QString address = SupportMailAddress;
    struct Case {
        const char* name;
        bool fileWritable;
        bool mailStarts;
        QString message;
        bool openerFindsNoMailProgram = false;
    } cases[] = {
        {"both work", true, true,
         QStringLiteral("ERROR FOUND: Your email program should now be running: Please paste (Ctrl+V) into the body, "
                        "this will insert debug info for me. If you have trouble, open ") +
             reportPath() + QStringLiteral(" in notepad and send to ") + address +
             QStringLiteral(". \r\n\r\nAt the end of the information you paste is a little section that would help "
                            "if you filled it in. Thanks.")},
        {"no file", false, true, QStringLiteral("The report could not be written to ") + reportPath()},
        {"no mail program", true, false,
         QStringLiteral(
             "ERROR FOUND: Your email program could not be started: Please paste (Ctrl+V) into the body of a "
             "mail to ") +
             address},
        // The desktop's opener starts, then finds no mail program: the message waits for its word.
        {"the opener finds no mail program", true, true,
         QStringLiteral(
             "ERROR FOUND: Your email program could not be started: Please paste (Ctrl+V) into the body of a "
             "mail to ") +
             address,
         true},
    };
    // The four cases: file and mail both work, the file cannot be written, the mail program does
    // not start, and the opener starts but reports failure later.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(program("debugreport.txt"));
        if (!c.fileWritable)
            std::filesystem::create_directory(program("debugreport.txt")); // cannot be replaced by a file
        launcher.succeed = c.mailStarts;
        launcher.addressFailsLater = c.openerFindsNoMailProgram;
        launcher.addresses.clear();
        dialogs.clear();
        terminator.exitCodes.clear();

        // A default CheckState is enough here, since only the messages and the mail hand-off are
        // checked.
        ASSERT_TRUE(report({conflicts::CheckFailureUnreadableFile, QStringLiteral("Cannot read y")}, {}));
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const platform::MessageRequest& box = dialogs.last().request;
        EXPECT_TRUE(box.text.contains(c.message)) << box.text.toStdString();
        // The message box is a plain one: an OK button, no icon and no title.
        EXPECT_EQ(box.buttons, platform::Buttons::Ok);
        EXPECT_EQ(box.icon, platform::Icon::None);
        EXPECT_TRUE(box.title.isEmpty());
        EXPECT_EQ(std::filesystem::is_regular_file(program("debugreport.txt")), c.fileWritable);

        // The mail hand-off: one valid mailto address whose subject names the version.
        ASSERT_EQ(launcher.addresses.size(), 1u);
        // The address is parsed strictly, so any malformed character in it would make it invalid.
        const QUrl url(launcher.addresses[0], QUrl::StrictMode);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "mailto");
        EXPECT_EQ(url.path(), address);
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                  QStringLiteral("VRNH BUG (version 3.1 ßeta4) : (please choose paste in body)"));
    }
}

// A launcher that hears of the opener's failure while it is still starting it.
class FailsDuringTheCall : public platform::Launcher {
public:
    // Both of these report failure; only openAddress is used by the report.
    bool startProgram(const QString&, const QStringList&) override { return false; }
    bool openDocument(const QString&) override { return false; }
    bool openAddress(const QString&, std::function<void()> notOpened, std::function<void()>) override
    {
        // Calls notOpened before returning true, so the failure reaches the report while the call
        // is still running.
        if (notOpened)
            notOpened();
        return true;
    }
};

TEST_F(ErrorReportTest, AnOpenerThatNeverStartedIsNotCalledRunning)
{
    fixtures::TempFolder temp;
    const auto opener = [&](const std::string& name, const std::string& ending) {
        const std::filesystem::path path = temp.path() / name;
        writeFile(path, "#!/bin/sh\n" + ending + "\n");
        // The script must be executable for RealLauncher to run it as the opener.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return QString::fromStdString(path.string());
    };
    // One opener exits with 3 and the other with 0; the second only fails in the case where file
    // descriptors run short.
    platform::RealLauncher findsNothing(opener("no-mail-program", "exit 3"));
    platform::RealLauncher desktop(opener("opener", "exit 0"));
    FailsDuringTheCall early;
    struct Case {
        const char* name;
        platform::Launcher* launcher;
        bool fewDescriptors;
    } cases[] = {
        // First: the sanitizers check a type at its first use, which they cannot do once
        // descriptors are short.
        {"the desktop's opener finds no mail program", &findsNothing, false},
        {"the desktop's opener when file descriptors run out", &desktop, true},
        {"a launcher that answers during the call", &early, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        terminator.exitCodes.clear();
        platform::Services services = platform::services();
        services.launcher = c.launcher;
        // The chosen launcher is installed for this case only, and the previous services are put
        // back after the report.
        const platform::Services previous = platform::install(services);
        std::optional<testing_platform::DescriptorShortage> full;
        if (c.fewDescriptors)
            full.emplace();
        const bool ended = report({conflicts::CheckFailureUnreadableFile, QStringLiteral("Cannot read y")}, {});
        // The descriptors are released before the services are restored, so the restore does not
        // run while they are short.
        full.reset();
        platform::install(previous);

        ASSERT_TRUE(ended);
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const QString text = dialogs.last().request.text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("ERROR FOUND: Your email program could not be started: Please "
                                                   "paste (Ctrl+V) into the body of a mail to ") +
                                    SupportMailAddress))
            << text.toStdString();
        // No later word changes anything.
        QTest::qWait(200);
        EXPECT_EQ(dialogs.messages().size(), 1u);
    }
}

} // namespace
