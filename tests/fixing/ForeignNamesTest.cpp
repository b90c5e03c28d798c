// Archives whose names are not UTF-8 (copied from an old disk, in Windows-1252 bytes) and
// names that hold a line end, through what the user does: listed, read, checked, fixed,
// backed up and restored, each time under the name's own bytes, and shown on one line.
#include "support/FixChainTestBase.h"

#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "fixing/AutoFixer.h"
#include "fixing/BackupMan.h"
#include "fixing/ConflictUnitDialog.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "platform/Seams.h"
#include "support/FixingTestBase.h"
#include "windows/ListUtil.h"
#include "windows/Preferences.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>

using namespace fixing;

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveEntry;
using platform::Answer;

const QString NoConflicts = QStringLiteral("No conflicts found.");
// "café €" in Windows-1252 bytes, and as the game shows it.
const std::string Cafe1252 = "caf\xe9 \x80";
const QString CafeText = QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");

std::string unitFile(const std::string& unitName, const std::string& number)
{
    return "[UNITINFO]\r\n{\r\n\tUnitName=" + unitName + ";\r\n\tSide=ARM;\r\n\tName=" + unitName +
           " name;\r\n\tUnitNumber=" + number + ";\r\n}\r\n";
}

std::vector<ArchiveEntry> addOn(const std::string& unit, const std::string& number)
{
    return {ArchiveEntry::file("units\\" + unit + ".fbi", unitFile(unit, number)),
            ArchiveEntry::file("readme.txt", "An add-on for tests.\r\n")};
}

// Names of files, and lines, as one text, so that a failure shows them.
std::string namesOf(const std::map<std::string, std::string>& files)
{
    std::string names;
    for (const auto& [name, bytes] : files)
        names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return names;
}
std::string joined(const QStringList& lines) { return lines.join(QStringLiteral(" | ")).toStdString(); }

std::string unitIn(const fs::path& archive, const std::string& entry)
{
    hpi::Reader reader;
    EXPECT_TRUE(reader.open(archive.string()).ok()) << archive;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(reader.extract(entry, bytes).ok()) << entry;
    return std::string(bytes.begin(), bytes.end());
}

class ForeignNamesTest : public chain_tests::FixChainTestBase {
protected:
    void SetUp() override
    {
        setUpFixes(true, false);
        readFixedBoxes();
        BackupMan::unload();
        // What a restore replaces goes to a trash of the test's own.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(m_dataHome.path().string()));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", m_savedDataHome);
        BackupMan::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FixChainTestBase::TearDown();
    }

    // The three steps by hand: Begin and then Proceed in each step's window.
    void listReadAndCheck()
    {
        ASSERT_TRUE(clickMenu("la"));
        m_listed = listLines("File1");
        for (const char* step : {"readdata", "conf"}) {
            modal.thenDo([](QWidget* w) {
                auto* button = w->findChild<QPushButton*>(QStringLiteral("Command1"));
                ASSERT_TRUE(button) << w->objectName().toStdString();
                button->click();
                button->click();
            });
            ASSERT_TRUE(clickMenu(QString::fromLatin1(step)));
        }
    }

    // The files of the game folder by the bytes of their names, with their contents.
    std::map<std::string, std::string> folderBytes() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(gameFolder()))
            files[entry.path().filename().string()] = fixtures::readFile(entry.path());
        return files;
    }

    QStringList skippedBoxes() const
    {
        QStringList texts;
        for (const auto& message : dialogs.messages())
            if (message.request.title == QLatin1String("Archives skipped"))
                texts << message.request.text;
        return texts;
    }

    QStringList m_listed;
    fixtures::TempFolder m_dataHome;
    QByteArray m_savedDataHome;
};

} // namespace

// An add-on whose name is "café €.ufo" in Windows-1252 bytes, sharing a unit number with
// another: listed as the game shows its name, read and checked, fixed from the conflict
// dialog under its own name (no second archive beside it), backed up under its bytes and
// ".bak", listed in the backup manager and restored there.
TEST_F(ForeignNamesTest, AnArchiveNamedInWindows1252IsListedCheckedFixedAndRestoredUnderItsBytes)
{
    const std::string archive = Cafe1252 + ".ufo";
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive(archive, addOn("alpha", "10"))
        .archive("zeta.ufo", addOn("zeta", "10"))
        .archive("rev31.gp3", {ArchiveEntry::file("units\\armcom.fbi", unitFile("ARMCOM", "1")),
                               ArchiveEntry::file("units\\corcom.fbi", unitFile("CORCOM", "2")),
                               ArchiveEntry::file("units\\armpw.fbi", unitFile("ARMPW", "3"))});
    const std::map<std::string, std::string> before = folderBytes();

    listReadAndCheck();
    EXPECT_EQ(joined(m_listed), joined({CafeText + ".ufo", "rev31.gp3", "zeta.ufo"}));
    EXPECT_TRUE(skippedBoxes().isEmpty()) << skippedBoxes().join('|').toStdString();
    ASSERT_EQ(joined(listLines("List1")), "ARM alpha name & ARM zeta name");

    // The fix of the first side, café's.
    modal.thenDo([](QWidget* w) {
        auto* fix = w->findChild<QPushButton*>(QStringLiteral("Command1"));
        ASSERT_TRUE(fix) << w->objectName().toStdString();
        fix->click();
    });
    selectListLine("List1", 0);
    EXPECT_TRUE(dialogs.messages().empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(joined(listLines("List1")), NoConflicts.toStdString());
    EXPECT_EQ(joined(fixedBox), "ARM alpha name | 10 | 4");

    // The archive under its bytes holds the new number; its backup, the archive as it was;
    // nothing else came into the game folder.
    std::map<std::string, std::string> after = folderBytes();
    ASSERT_EQ(after.count(archive), 1u);
    EXPECT_NE(unitIn(game(archive), "units\\alpha.fbi").find("UnitNumber=4;"), std::string::npos);
    EXPECT_EQ(after[archive + ".bak"], before.at(archive));
    const std::string fixed = after[archive];
    after.erase(archive + ".bak");
    after[archive] = before.at(archive);
    EXPECT_TRUE(after == before) << "another file came or changed: " << namesOf(after);

    // The backup manager (the main window offers it at the next start, before the archives are
    // listed) lists the backup by the archive's text, and restores it.
    answerNextBox(Answer::Yes);
    modal.thenDo([&](QWidget* w) {
        auto* window = qobject_cast<BackupMan*>(w);
        ASSERT_TRUE(window);
        ASSERT_EQ(joined(fixing_tests::linesOf(window->File1())), (CafeText + ".ufo.bak").toStdString());
        windows::selectLine(window->File1(), 0);
        window->Command1()->click();
        EXPECT_TRUE(fixing_tests::linesOf(window->File1()).isEmpty());
        window->Command4()->click();
    });
    platform::modal().showModal(BackupMan::instance());
    EXPECT_TRUE(folderBytes() == before) << namesOf(folderBytes());
    const fs::path trashed = m_dataHome / "Trash" / "files" / (CafeText + ".ufo").toStdString();
    EXPECT_EQ(fixtures::readFile(trashed), fixed);
    EXPECT_EQ(dialogs.texts().value(1).toStdString(),
              ("File restored to " + CafeText + ".ufo\rThe archive it replaced is in the trash: ").toStdString() +
                  trashed.string());
    // The trash knows where it came from by its bytes, so that it can go back there.
    const std::string info =
        fixtures::readFile(m_dataHome / "Trash" / "info" / ((CafeText + ".ufo").toStdString() + ".trashinfo"));
    EXPECT_NE(info.find("Path=" + fs::canonical(gameFolder()).string() + "/caf%E9%20%80.ufo\n"), std::string::npos)
        << info;
}

// "Auto Check and fix" over the same add-on, two of whose units share their numbers with
// another's: the run fixes both in the add-on, written once under its own bytes, and its
// backup is the add-on as it was, under its bytes and ".bak".
TEST_F(ForeignNamesTest, AnAutoFixerRunFixesAForeignArchiveUnderItsBytes)
{
    const std::string archive = Cafe1252 + ".ufo";
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive(archive, {ArchiveEntry::file("units\\alpha.fbi", unitFile("alpha", "10")),
                           ArchiveEntry::file("units\\bravo.fbi", unitFile("bravo", "11"))})
        .archive("zeta.ufo", {ArchiveEntry::file("units\\yankee.fbi", unitFile("yankee", "10")),
                              ArchiveEntry::file("units\\zulu.fbi", unitFile("zulu", "11"))})
        .archive("rev31.gp3", {ArchiveEntry::file("units\\armcom.fbi", unitFile("ARMCOM", "1")),
                               ArchiveEntry::file("units\\corcom.fbi", unitFile("CORCOM", "2")),
                               ArchiveEntry::file("units\\armpw.fbi", unitFile("ARMPW", "3"))});
    const std::map<std::string, std::string> before = folderBytes();
    windows::Preferences::instance()->enablefixing()->setChecked(true);

    ASSERT_TRUE(clickMenu("adaf"));
    ASSERT_TRUE(AutoFixer::isLoaded()) << "no conflict found among the archives listed: " << joined(listLines("File1"));
    ASSERT_EQ(joined(listLines("List1")), "ARM alpha name & ARM yankee name | ARM bravo name & ARM zulu name");
    dialogs.clear();
    AutoFixer* window = AutoFixer::instance();
    window->Command2()->click();

    EXPECT_EQ(window->statusthingy()->text().toStdString(), "Auto Fixing completed!");
    EXPECT_TRUE(dialogs.messages().empty()) << joined(dialogs.texts());
    EXPECT_EQ(joined(listLines("List1")), NoConflicts.toStdString());
    std::map<std::string, std::string> after = folderBytes();
    ASSERT_EQ(after.count(archive), 1u) << namesOf(after);
    EXPECT_NE(unitIn(game(archive), "units\\alpha.fbi").find("UnitNumber=4;"), std::string::npos);
    EXPECT_NE(unitIn(game(archive), "units\\bravo.fbi").find("UnitNumber=5;"), std::string::npos);
    EXPECT_TRUE(after[archive + ".bak"] == before.at(archive)) << "the backup is not the add-on as it was";
    after.erase(archive + ".bak");
    after[archive] = before.at(archive);
    EXPECT_TRUE(after == before) << "another file came or changed: " << namesOf(after);
}

// The conflict dialog's pictures of an archive named in Windows-1252: its unit file is shown
// (read from the archive under its bytes); the archive itself cannot go to the archive viewer,
// which would get its name as text, and a box says so.
TEST_F(ForeignNamesTest, TheDialogShowsAForeignArchivesUnitFileAndSaysWhyTheViewerCannotHaveIt)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive(Cafe1252 + ".ufo", addOn("alpha", "10"))
        .archive("zeta.ufo", addOn("zeta", "10"));
    const fs::path viewer = gameFolder() / "viewer";
    fixtures::writeFile(viewer, "#!/bin/sh\n");
    const auto keepViewer = qScopeGuard([saved = gamedata::HPIViewPath] { gamedata::HPIViewPath = saved; });
    gamedata::HPIViewPath = QString::fromStdString(viewer.string());
    listReadAndCheck();
    ASSERT_EQ(joined(listLines("List1")), "ARM alpha name & ARM zeta name");

    modal.thenDo([](QWidget* w) {
        auto* dialog = qobject_cast<ConflictUnitDialog*>(w);
        ASSERT_TRUE(dialog) << w->objectName().toStdString();
        ASSERT_EQ(dialog->Label7()->text().toStdString(), (CafeText + ".ufo").toStdString());
        QTest::mouseClick(dialog->Image3(), Qt::LeftButton);
        QTest::mouseClick(dialog->Image1(), Qt::LeftButton);
        dialog->close();
    });
    selectListLine("List1", 0);
    ASSERT_EQ(launcher.documents.size(), 1);
    EXPECT_EQ(fixtures::readFile(launcher.documents[0].toStdString()), unitFile("alpha", "10"));
    EXPECT_TRUE(launcher.programs.empty()) << "the viewer got a name that is not the archive's";
    const auto& shown = modal.shown();
    const bool told = std::any_of(shown.begin(), shown.end(), [](const auto& window) {
        return window.className == QLatin1String("windows::ErrorDialog") && window.title == QLatin1String("WARNING");
    });
    EXPECT_TRUE(told) << modal.shownNames().join('|').toStdString();
}

// A name with a line end is one row of the archive list, and its archive is named on one line
// of the box of the archives skipped (its name cannot be a file name of the game's).
TEST_F(ForeignNamesTest, AnArchiveNamedWithALineEndIsOneRowAndNamedOnOneLine)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("new\nline.ufo", addOn("alpha", "10"))
        .archive("plain.ufo", addOn("plain", "11"));
    listReadAndCheck();
    const QString shown = QString::fromUtf8("new\xe2\x86\xb5line.ufo");
    EXPECT_EQ(joined(m_listed), joined({shown, "plain.ufo"}));
    EXPECT_EQ(joined(skippedBoxes()), joined({"An archive was skipped, so conflicts in it are not listed:\r" + shown +
                                              ": its name cannot be used as a file name; rename it"}));
}

// Two archives whose names read alike, "café.ufo" in UTF-8 and in Windows-1252: the one
// in Windows-1252 cannot be read by its text, and the box of the archives skipped says so.
TEST_F(ForeignNamesTest, AForeignArchiveWhoseTextIsAnotherArchivesNameIsNamedAsSkipped)
{
    fixtures::GameFolderBuilder(gameFolder())
        .totalaExe()
        .archive("caf\xe9.ufo", addOn("alpha", "10"))
        .archive("caf\xc3\xa9.ufo", addOn("beta", "11"));
    listReadAndCheck();
    const QString cafe = QString::fromUtf8("caf\xc3\xa9.ufo");
    EXPECT_EQ(joined(m_listed), cafe.toStdString());
    EXPECT_EQ(joined(skippedBoxes()),
              joined({"An archive was skipped, so conflicts in it are not listed:\r" + cafe +
                      ": its name is not UTF-8 text, and read as the game reads it (Windows-1252) "
                      "it is the name of another file of the game folder; rename it"}));
}
