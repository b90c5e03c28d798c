// The main window's launchers, help texts, links, mail command and game-folder change.
#include "support/ChainTestBase.h"

#include "TempDir.h"
#include "mainwindow/Links.h"
#include "mainwindow/PictureLabel.h"
#include "mainwindow/weblinks.h"
#include "support/WindowChecks.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

using namespace gamedata;
using namespace mainwindow;
using namespace windows;

namespace {

namespace fs = std::filesystem;
using fixtures::writeFile;
using platform::Answer;

// Tests the main window's menu launchers, help texts, links, mail command and game-folder change.
// Each test arranges the chain test base's fakes first: queued message-box answers, folder picks,
// launcher success or failure, and settings values. It then clicks a menu item or calls a handler
// and asserts on what the fakes recorded. Windows opened modally are inspected through the modal
// recorder's callback while still shown. The folder change ends in a restart that the platform
// layer reports by throwing EndedAtOnce, so that test expects the exception rather than a normal
// return.
class LaunchersTest : public chain_tests::ChainTestBase {};

TEST_F(LaunchersTest, PreferencesOpenFromTheEditMenuWithTheirStatusLine)
{
    form()->setStatus("before");
    QString statusWhileOpen;
    // The preferences status text exists only while the window is open, so it is captured in the
    // callback.
    modal.thenDo([&](QWidget*) { statusWhileOpen = form()->statusText(); });
    ASSERT_TRUE(clickMenu("prefs"));
    EXPECT_EQ(modal.shownNames(), QStringList{"Preferences"});
    EXPECT_EQ(statusWhileOpen, "Use the preferences to customise the functionality of VRNH.");
    EXPECT_EQ(form()->statusText(), "before");
}

TEST_F(LaunchersTest, HelpTextsShowInTheSharedViewer)
{
    struct Case {
        const char* item;
        const char* text;
    } cases[] = {
        {"findconflicts",
         "To find conflicts, simply choose 'Auto Check' from the Ops Menu on the main screen. Then the program will "
         "load data and check for conflicts. You will see a list of any conflicts in the list boxes."},
        {"getdev",
         "Once you have loaded the data (Ctrl+A, or Ops Menu... Auto Check), you can goto Ops Menu... Other... "
         "Development Info and choose which things to view: Build menu positions, Free weapon IDs or taken unit IDs."},
        {"howdoifixconflicts",
         "To fix conflicts is really simple. From the main screen, press the Ops Menu and choose Auto Check (or press "
         "Ctrl+A). The program will then load and check the data for conflicts. When that is done, in the 'Conflicts "
         "Today' section of the main window you will see a list of any conflicts that were detected. Simply click on a "
         "conflict you wish to fix and it will bring up a dialog, click the FIX button and the unit will be made "
         "conflict free!"},
        {"useorphandetector",
         "The Orphan Detector searches for weapons and build menus that are not associated with any units. For "
         "example, the Mind Gun in WEAPONS.TDF isn't used by any units, but still takes up an ID. The Orphan Detector "
         "will notice that and give you the option to delete it. Goto Ops Menu... Other... Development Info... and "
         "choose Orphan Detector to begin."},
        {"restorefilefrombackup",
         "In the unlikely event that a unit doesn't work after using Varnholt, simply choose the Backup Manager option "
         "from the Ops Menu... Other, select the unit and press restore. The unit file will then be restored to the "
         "backup version. NOTE: The Backup Manager MUST be used before loading any data or checking for conflicts."},
    };
    form()->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QString shown;
        QStringList wrapped;
        modal.thenDo([&](QWidget* w) {
            auto* viewer = qobject_cast<GenericForm*>(w);
            shown = viewer->text();
            // The viewer's displayed line breaks are collected so the test can tell whether the
            // help text was split into separate lines.
            wrapped = testing_platform::linesShownBroken(viewer->Text1());
        });
        sound.paths.clear();
        ASSERT_TRUE(clickMenu(c.item));
        // The whole text, one paragraph, wrapped at the viewer's width.
        EXPECT_EQ(shown.toStdString(), c.text);
        // A single entry equal to the whole text means the viewer added no hard breaks and the
        // paragraph stays one piece.
        EXPECT_EQ(wrapped, QStringList{shown});
        EXPECT_EQ(sound.names(), QStringList{"button.wav"});
    }
}

TEST_F(LaunchersTest, LinksOpenTheirAddressWithTheirOwnSoundRule)
{
    struct Case {
        const char* item;
        QString address;
        bool soundWhileVisible, soundWhileHidden;
    } cases[] = {
        {"vrnhnewslinkage", mainwindow::links::NewsPage, false, false},
        {"gildfernweb", mainwindow::links::TeamSite, true, true},
        {"vrnhforums", mainwindow::links::Forums, false, false},
        {"myhp", mainwindow::links::HomePage, true, false},
        {"newslink", mainwindow::links::GameNewsSite, true, false},
        {"devlink", mainwindow::links::GameDevSite, true, false},
    };
    // Each link has its own rule for the click sound, depending on whether the main window is
    // visible. The home page sounds only while visible, the team site always, and the news page
    // and forums never.
    for (const bool visible : {false, true}) {
        form()->setVisible(visible);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.item) + (visible ? " visible" : " hidden"));
            launcher.addresses.clear();
            sound.paths.clear();
            ASSERT_TRUE(clickMenu(c.item));
            EXPECT_EQ(launcher.addresses, QStringList{c.address});
            // The expected count is 1 when the rule for the current visibility says sound,
            // otherwise 0.
            EXPECT_EQ(sound.names().size(), (visible ? c.soundWhileVisible : c.soundWhileHidden) ? 1 : 0);
        }
    }
    // The captions name the addresses they open.
    EXPECT_EQ(menuItem("myhp")->text(), mainwindow::links::HomePage + "  (VRNH Page)");
}

TEST_F(LaunchersTest, MailAsksAboutTheFaqFirst)
{
    // Yes: a mail to the one support address, the version in its subject.
    answerNextBox(Answer::Yes);
    ASSERT_TRUE(clickMenu("mailvrnh"));
    EXPECT_EQ(dialogs.last().request.title, "RTFM");
    EXPECT_EQ(dialogs.last().request.text, "Have you READ the FAQ.TXT to check if your problem is listed there?");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::None);
    ASSERT_EQ(launcher.addresses.size(), 1);
    // Strict parsing makes the test fail on any badly encoded character rather than silently
    // repairing the address.
    const QUrl mail(launcher.addresses[0], QUrl::StrictMode);
    ASSERT_TRUE(mail.isValid());
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), SupportMailAddress);
    // Full decoding recovers the subject exactly, quotes and all, which shows the quotes and
    // spaces were percent-encoded in the address.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded),
              "\"Varnholt (version " + VersionLabel + ")\"");

    // No: the FAQ beside the program, when there is one.
    answerNextBox(Answer::No);
    ASSERT_TRUE(clickMenu("mailvrnh"));
    // Answering No with no faq.txt beside the program opens nothing at all.
    EXPECT_TRUE(launcher.documents.isEmpty());
    writeFile(programFolder() / "faq.txt", "Q: ...\r\n");
    answerNextBox(Answer::No);
    ASSERT_TRUE(clickMenu("mailvrnh"));
    EXPECT_EQ(launcher.documents, QStringList{ProgramDir + "/faq.txt"});
    // The list was never cleared, so its single entry is the earlier Yes mail; the No answers
    // added documents, not addresses.
    EXPECT_EQ(launcher.addresses.size(), 1);
}

TEST_F(LaunchersTest, WhereNothingOpensAnAddressABoxShowsItToCopy)
{
    struct Way {
        const char* name;
        std::function<void()> act;
        QString shown; // what the box offers to copy
    };
    // Each way to open an address pairs with the text its failure box should offer; the mail way
    // shows the address and subject joined by a carriage return.
    const Way ways[] = {
        {"news page item", [this] { ASSERT_TRUE(clickMenu("vrnhnewslinkage")); }, mainwindow::links::NewsPage},
        {"mail item",
         [this] {
             answerNextBox(Answer::Yes);
             ASSERT_TRUE(clickMenu("mailvrnh"));
         },
         SupportMailAddress + "\rSubject: \"Varnholt (version " + VersionLabel + ")\""},
        {"link browser", [] { weblinks::instance()->button(7)->click(); }, mainwindow::links::GameNews.address},
    };
    enum class Opener { Opens, NoneFound, FindsNoProgramLater };
    // In the first mode the opener works, in the second it reports failure at once, and in the
    // third it accepts the address but the failure arrives afterwards.
    for (const Opener opener : {Opener::Opens, Opener::NoneFound, Opener::FindsNoProgramLater}) {
        launcher.succeed = opener != Opener::NoneFound;
        launcher.addressFailsLater = opener == Opener::FindsNoProgramLater;
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + ", opener " + std::to_string(int(opener)));
            dialogs.clear();
            launcher.addresses.clear();
            way.act();
            // Delivers any failure the launcher reports after the call returns, which the third
            // mode depends on.
            QCoreApplication::processEvents();

            // Exactly one attempt is made in every mode; a failure must not trigger a retry.
            EXPECT_EQ(launcher.addresses.size(), 1);
            std::vector<platform::MessageRequest> boxes;
            for (const auto& m : dialogs.messages())
                if (m.request.title == "Cannot open address")
                    boxes.push_back(m.request);
            if (opener == Opener::Opens) {
                EXPECT_TRUE(boxes.empty());
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u) << dialogs.texts().join('|').toStdString();
            // The copyable text follows two carriage returns at the end of the message, and the
            // box must allow selecting it.
            EXPECT_TRUE(boxes[0].text.endsWith("\r\r" + way.shown)) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].selectableText);
        }
    }
    // The link-browser way created the browser window, so it is unloaded before the next test.
    weblinks::unload();
}

TEST_F(LaunchersTest, WithoutADesktopOpenerTheFaqShowsInTheProgramsViewer)
{
    // The faq holds two single-byte quote marks; the expected text shows they are read as
    // Windows-1252 and become curly quotes.
    writeFile(programFolder() / "faq.txt", "Q: Why \x93"
                                           "conflicts\x94?\r\nA: ...\r\n");
    launcher.succeed = false; // the desktop has no opener
    QString shown;
    modal.whileShown = [&](QWidget* w) {
        if (auto* viewer = qobject_cast<GenericForm*>(w))
            shown = viewer->text();
    };

    answerNextBox(Answer::No);
    ASSERT_TRUE(clickMenu("mailvrnh"));

    EXPECT_EQ(launcher.documents, QStringList{ProgramDir + "/faq.txt"});
    EXPECT_EQ(modal.shownNames(), QStringList{"GenericForm"});
    EXPECT_EQ(shown, QStringLiteral("Q: Why \u201Cconflicts\u201D?\r\nA: ...\r\n"));
    // Only the FAQ question box appears; falling back to the built-in viewer raises no failure
    // box.
    EXPECT_EQ(dialogs.titles(), QStringList{"RTFM"});
}

TEST_F(LaunchersTest, GameFolderLabelHintsAndItsDoubleClickChangesTheFolderWithARestart)
{
    control<PictureLabel>("Label1")->clicked();
    EXPECT_EQ(form()->statusText(), "This shows the current installation directory of TA.");

    // Cancelled: nothing changes.
    const QString game = TADir;
    // No folder was queued for the picker, so the pick is cancelled and the game folder, settings
    // and launcher stay untouched.
    form()->Label1_DblClick();
    EXPECT_EQ(TADir, game);
    EXPECT_TRUE(launcher.programs.empty());

    // A folder without the game: asked again; No ends it.
    fixtures::TempFolder empty;
    pickers.chooseFolder(QString::fromStdString(empty.path().string()));
    answerNextBox(Answer::No);
    // Both the label and the picture accept the double-click for the same folder change.
    form()->Image2_DblClick();
    EXPECT_EQ(dialogs.last().request.text,
              "Sorry, the directory you specified did not have TA installed, would you like to select again?");
    EXPECT_EQ(dialogs.last().request.title, "Error");
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Warning);
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_FALSE(settings.values.contains("TA Dir"));

    // Again with Yes, then a folder with the game (its case kept): stored, shown, restarted.
    fixtures::TempFolder other;
    // The executable is named in mixed case here and in lower case in the next test, so the game
    // check accepts either.
    writeFile(other / "TotalA.EXE", "game");
    const QString picked = QString::fromStdString(other.path().string());
    pickers.chooseFolder(QString::fromStdString(empty.path().string()));
    answerNextBox(Answer::Yes);
    pickers.chooseFolder(picked);
    // A sentinel setting proves the change writes only the game folder.
    settings.values["Sounds YES"] = "unchanged";
    // The restart ends the program at once, which the platform layer reports by throwing.
    EXPECT_THROW(form()->Label1_DblClick(), platform::EndedAtOnce);
    EXPECT_EQ(settings.values.value("TA Dir"), picked);
    EXPECT_EQ(settings.values.value("Sounds YES"), "unchanged"); // nothing else saved
    EXPECT_EQ(form()->Label1()->text(), picked);
    // The stored and shown folder keep the picked text, while the working path gets a trailing
    // slash.
    EXPECT_EQ(TADir, picked + "/");
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(fs::exists(workFolder())); // left for the next start
}

// A game folder whose name is not UTF-8 ("café €" in Windows-1252 bytes) beside the folder that
// bears the name Qt makes of it, which holds a game too: picked as Qt's text of its path, it
// is refused with a box that says why (the picker comes again), and the other folder is
// never taken for it.
TEST_F(LaunchersTest, AGameFolderNamedInWindows1252IsRefusedAndNeverTakesItsTwin)
{
    fixtures::TempFolder parent;
    writeFile(parent / "caf\xe9 \x80" / "totala.exe", "game");
    writeFile(parent / "caf\xef\xbf\xbd \xef\xbf\xbd" / "totala.exe", "another game");
    // The picked text is Qt's decoding of the raw name, which is also the twin folder's name, so a
    // lookup by this text alone would land on the twin.
    const QString picked = QString::fromStdString(parent.path().string()) + "/" + QFile::decodeName("caf\xe9 \x80");
    const QString game = TADir;
    pickers.chooseFolder(picked); // then cancelled
    // A throw would mean a restart on some folder, so the message names the folder that was taken.
    EXPECT_NO_THROW(form()->Label1_DblClick()) << "the program restarted on the folder " << TADir.toStdString();
    EXPECT_EQ(TADir.toStdString(), game.toStdString());
    EXPECT_FALSE(settings.values.contains("TA Dir"));
    EXPECT_TRUE(launcher.programs.empty());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Game folder");
    EXPECT_TRUE(dialogs.last().request.text.contains("not UTF-8 text")) << dialogs.last().request.text.toStdString();
    // Two picker requests show the refusal led back to the picker, which is then cancelled.
    EXPECT_EQ(pickers.requests().size(), 2u);
}

} // namespace
