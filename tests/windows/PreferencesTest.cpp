/*
 * Tests the preferences window: its caption, captions and tips, fresh state, OK and Cancel,
 * sounds, confirmations, the viewer lookup, precache regeneration, the More/Less widening and
 * keyboard focus. The fixture loads the settings and takes the window's single instance. showPrefs
 * queues an action with the modal runner and shows the window, so the action runs while the window
 * is up. Preferences::unload followed by instance() gives a newly built window. The recording
 * settings store, the dialogs with queued answers and the pickers let each test script the user's
 * replies and read back what was saved.
 */
#include "support/CoreWindowFixture.h"
#include "support/WindowChecks.h"

#include "TempDir.h"
#include "windows/MainWindowLink.h"
#include "windows/Settings.h"
#include "windows/WindowTable.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <filesystem>

using namespace gamedata;
using namespace windows;

namespace {

using platform::Answer;

class PreferencesTest : public StandInMainWindowTest {
protected:
    void SetUp() override
    {
        StandInMainWindowTest::SetUp();
        // The settings are loaded once before the window is first taken.
        LoadSettings();
        prefs = Preferences::instance();
    }
    // Shows the window modally as the main window's command does; act runs while it is up.
    void showPrefs(std::function<void(Preferences*)> act)
    {
        // The action is queued for the next modal showing and is handed the shown widget as a
        // Preferences.
        modal.thenDo([act](QWidget* w) { act(qobject_cast<Preferences*>(w)); });
        platform::modal().showModal(prefs);
    }

    Preferences* prefs = nullptr;
};

TEST_F(PreferencesTest, CaptionNamesTheUser)
{
    // Trailing blanks go, text from a NUL on is dropped, and an empty name reads "default user".
    const struct {
        QString user, caption;
    } cases[] = {
        {"tester", "VRNH Preferences for tester"},
        {"bob   ", "VRNH Preferences for bob"},
        {QStringLiteral("al") + QChar(u'\0') + "junk  ", "VRNH Preferences for al"},
        {"", "VRNH Preferences for default user"},
    };
    for (const auto& c : cases) {
        // Unloading makes the next instance() build a window whose caption comes from the current
        // user name.
        Preferences::unload();
        system.user = c.user;
        EXPECT_EQ(Preferences::instance()->windowTitle(), c.caption);
    }
}

TEST_F(PreferencesTest, ControlsCarryTheirCaptionsAndTips)
{
    const struct {
        const char* name;
        const char* caption;
        const char* tip;
    } cases[] = {
        {"Command2", "Find", "Locate HPIView (optional)"},
        {"ver30plus", "Ver 3.0+", "Select this if you have Total Annihilation 3.0 or better"},
        {"below30", "Below 3.0", "Select this if you have a TA version less than 3.0"},
        {"editcavedog", "Allow edit of Cavedog files", "Allow VRNH to fix conflicts with Cavedog units"},
        {"enablefixing", "Enable fixing", "Enable VRNH to fix conflicts"},
        {"makebackups", "Make backups of edited files", "Make a backup of any file before editing it"},
        {"NoHistory", "Disable history opening on new versions", ""},
        {"Command1", "OK", ""},
        {"Command3", "Cancel", ""},
        {"WriteInfo", "Write Info", ""},
        {"Command4", "More >>", ""},
        {"Command5", "Regenerate Precache Files", ""},
        {"usePoxy", "Use", ""},
        {"nopurgelog", "Disable del. failsafe (not recommended)", ""},
        {"noMiniProg", "Disable the mini Progress-O-Meter after fix", ""},
        {"AdvHPI", "Allow access to advanced HPI functions", ""},
        {"SkipBY", "Skip 'Boneyards detected' message", ""},
    };
    for (const auto& c : cases) {
        // Looking the controls up as QAbstractButton covers push buttons, check boxes and radio
        // buttons alike.
        auto* b = prefs->findChild<QAbstractButton*>(c.name);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->text(), c.caption) << c.name;
        EXPECT_EQ(b->toolTip(), c.tip) << c.name;
    }
    EXPECT_EQ(prefs->hpiview()->toolTip(), "NOTE: You do not need HPIview to run Varnholt");
    EXPECT_TRUE(prefs->hpiview()->isReadOnly());
    // The window opens at the narrow width, converted from twips.
    EXPECT_EQ(prefs->width(), windows::twips(Preferences::NarrowWidth));
    // The window has no close button in its frame.
    EXPECT_FALSE(prefs->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(prefs->Command1()->isDefault());
}

TEST_F(PreferencesTest, AFreshWindowShowsWhatAFreshStoreGivesAndRunsNoHandler)
{
    // These stored values differ from the defaults, but the new window shows its built-in state
    // because nothing is loaded into it.
    settings.values = {{"Sounds YES", "False"}, {"Use Proxy", "1"}, {"Proxy Port", "8080"}};
    Preferences::unload();
    Preferences* p = Preferences::instance(); // nothing loaded yet
    QStringList states;
    for (QAbstractButton* b : p->findChildren<QAbstractButton*>())
        if (b->isCheckable())
            states << b->objectName() + "=" + (b->isChecked() ? "1" : "0");
    // Sorting makes the result independent of child order. The sort is case-sensitive, so
    // capitalised names come first.
    states.sort();
    EXPECT_EQ(states.join(' ').toStdString(), "AdvHPI=0 Nicepics=1 NoHistory=0 SkipBY=0 WriteInfo=1 below30=0 "
                                              "editcavedog=0 enablefixing=1 makebackups=1 newidno=0 newidyes=1 "
                                              "noMiniProg=0 nopurgelog=0 soundsno=0 soundsyes=1 usePoxy=0 "
                                              "ver30plus=1");
    EXPECT_EQ(p->proxyServer()->text(), "");
    EXPECT_EQ(p->proxyPort()->text(), "");
    EXPECT_FALSE(p->proxyServer()->isEnabled());
    EXPECT_FALSE(p->proxyPort()->isEnabled());
    // Building the window plays no sound and raises no message, so no option handler has run.
    EXPECT_TRUE(sound.paths.isEmpty());
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(PreferencesTest, OkSavesEveryKeyAndCancelKeepsChangesUnsaved)
{
    showPrefs([](Preferences* p) { p->Command1()->click(); });
    // OK writes all 26 keys even when nothing was changed.
    EXPECT_EQ(settings.values.size(), 26); // written even though nothing changed
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_EQ(sound.names(), QStringList({"button.wav"}));

    settings.values.clear();
    showPrefs([](Preferences* p) {
        p->makebackups()->setChecked(false);
        p->Command3()->click();
    });
    // Cancel writes nothing, yet the unchecked box stays in force for the rest of the run.
    EXPECT_TRUE(settings.values.isEmpty());
    EXPECT_FALSE(prefs->makebackups()->isChecked()); // in effect for the run
    // The sounds are the first OK's button.wav, the select.wav from unchecking the box while
    // shown, and the button.wav from Cancel.
    EXPECT_EQ(sound.names(), QStringList({"button.wav", "select.wav", "button.wav"}));
}

TEST_F(PreferencesTest, EscIsCancelAndTheCloseBoxDoesNothing)
{
    showPrefs([](Preferences* p) {
        QCloseEvent close;
        QCoreApplication::sendEvent(p, &close);
        // The close event is refused and the window stays up; only reject() hides it, with the
        // button sound.
        EXPECT_FALSE(close.isAccepted());
        EXPECT_TRUE(p->isVisible());
        p->reject(); // what Esc runs
        EXPECT_FALSE(p->isVisible());
    });
    EXPECT_EQ(sound.names(), QStringList({"button.wav"}));
}

TEST_F(PreferencesTest, OptionsSoundOnlyWhileVisible)
{
    prefs->Nicepics()->setChecked(false); // hidden: silent
    EXPECT_TRUE(sound.paths.isEmpty());
    showPrefs([](Preferences* p) {
        // Two select.wav sounds are heard, from the last two clicks only.
        p->soundsno()->click();  // silent: sounds are off now
        p->soundsyes()->click(); // heard
        p->Nicepics()->click();
    });
    EXPECT_EQ(sound.names(), QStringList({"select.wav", "select.wav"}));
}

TEST_F(PreferencesTest, EditOfCavedogFilesAsksFirst)
{
    // The answers are used in order: the first question gets No and the second gets Yes.
    dialogs.answerNext(Answer::No);
    dialogs.answerNext(Answer::Yes);
    showPrefs([](Preferences* p) {
        p->editcavedog()->click();
        EXPECT_FALSE(p->editcavedog()->isChecked());
        p->editcavedog()->click();
        EXPECT_TRUE(p->editcavedog()->isChecked());
        p->Command3()->click();
    });
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].request.title, "Warning");
    EXPECT_EQ(dialogs.messages()[0].request.buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(dialogs.messages()[0].request.text.startsWith("It is highly unreccomneded to enable this."));
    // No: the click sound, then the sound of the box being cleared again, without a question.
    EXPECT_EQ(sound.names(), QStringList({"select.wav", "select.wav", "select.wav", "button.wav"}));
    // The box is still checked after Cancel, but no key for it is saved.
    EXPECT_TRUE(prefs->editcavedog()->isChecked());
    EXPECT_FALSE(settings.values.contains("Edit Cavedog Units"));
}

TEST_F(PreferencesTest, ProxyAsksFirstAndEnablesItsFields)
{
    // The third click unchecks without asking, which is why only two questions are raised. The
    // proxy box plays no sound at all.
    dialogs.answerNext(Answer::No);
    dialogs.answerNext(Answer::Yes);
    showPrefs([](Preferences* p) {
        p->usePoxy()->click();
        EXPECT_FALSE(p->usePoxy()->isChecked());
        EXPECT_FALSE(p->proxyServer()->isEnabled());
        p->usePoxy()->click();
        EXPECT_TRUE(p->proxyServer()->isEnabled());
        EXPECT_TRUE(p->proxyPort()->isEnabled());
        p->usePoxy()->click();
        EXPECT_FALSE(p->proxyPort()->isEnabled());
    });
    ASSERT_EQ(dialogs.messages().size(), 2u);
    EXPECT_EQ(dialogs.messages()[0].request.title, "Proxy Server");
    EXPECT_EQ(dialogs.messages()[0].request.icon, platform::Icon::None);
    EXPECT_TRUE(sound.paths.isEmpty());
}

TEST_F(PreferencesTest, AdvancedFunctionsMenuFollowsTheBoxAtOnce)
{
    // The advanced menu appears as soon as the box is checked, before OK.
    showPrefs([](Preferences* p) { p->AdvHPI()->click(); });
    EXPECT_TRUE(advhpifunctions->isVisible());
    showPrefs([](Preferences* p) {
        p->AdvHPI()->click();
        p->Command3()->click();
    });
    // Cancel does not bring the menu back: the change took effect when the box was clicked.
    EXPECT_FALSE(advhpifunctions->isVisible());
}

TEST_F(PreferencesTest, FindTheViewer)
{
    fixtures::TempFolder dir;
    const QString tool = QString::fromStdString((dir / "hpiview").string());
    const QString plain = QString::fromStdString((dir / "notes.txt").string());
    fixtures::writeFile(dir / "hpiview", "#!/bin/sh\n");
    // Only the script gets the owner execute bit, so notes.txt is not a program.
    std::filesystem::permissions(dir / "hpiview", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    fixtures::writeFile(dir / "notes.txt", "x");

    struct Step {
        std::function<void()> script;
        QString expected;
    };
    // The steps run in order on the same field, and each one ends with a click on Find. OK in the
    // warning leads to the file picker; Cancel leads to a typed path.
    const Step steps[] = {
        // OK in the warning, file dialog cancelled: unchanged.
        {[&] { dialogs.answerNext(Answer::Ok); }, "start"},
        // Cancel in the warning, empty or cancelled input: unchanged.
        {[&] {
             dialogs.answerNext(Answer::Cancel);
             dialogs.typeNext("");
         },
         "start"},
        {[&] {
             dialogs.answerNext(Answer::Cancel);
             dialogs.cancelNextInput();
         },
         "start"},
        // "*.exe" is refused exactly, "*.EXE" is not.
        {[&] {
             dialogs.answerNext(Answer::Cancel);
             dialogs.typeNext("*.exe");
         },
         "start"},
        {[&] {
             dialogs.answerNext(Answer::Cancel);
             dialogs.typeNext("*.EXE");
         },
         "*.EXE"},
        // A file that is not a program is refused with a note.
        {[&] {
             dialogs.answerNext(Answer::Ok);
             pickers.chooseOpenFile(plain);
         },
         "*.EXE"},
        {[&] {
             dialogs.answerNext(Answer::Ok);
             pickers.chooseOpenFile(tool);
         },
         tool},
    };
    prefs->hpiview()->setText("start");
    for (const Step& s : steps) {
        s.script();
        prefs->Command2()->click();
        EXPECT_EQ(prefs->hpiview()->text(), s.expected);
    }
    // The first message raised is the warning, with OK and Cancel buttons.
    EXPECT_EQ(dialogs.messages().front().request.title, "Launch API CMDialog");
    EXPECT_EQ(dialogs.messages().front().request.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(dialogs.inputs().front().title, "Select a HPI Viewing program");
    EXPECT_TRUE(dialogs.inputs().front().prompt.endsWith("C:\\CAVEDOG\\TOTALA\\APPS\\HPIVIEW.EXE"));
    EXPECT_EQ(pickers.requests().front().title, "Please select a HPI Viewing program");
    EXPECT_TRUE(dialogs.texts().contains(plain + "\ris not an executable program."));
    // The field has changed, but the viewer path is still empty.
    EXPECT_EQ(HPIViewPath, ""); // nothing taken until OK

    // Chosen, abandoned with Cancel, then OK later: it becomes the viewer path.
    showPrefs([](Preferences* p) { p->Command3()->click(); });
    showPrefs([](Preferences* p) { p->Command1()->click(); });
    EXPECT_EQ(HPIViewPath, tool);
    EXPECT_EQ(settings.values["HPIView Path"], tool);
}

TEST_F(PreferencesTest, RegeneratePrecache)
{
    fixtures::TempFolder program;
    ProgramDir = QString::fromStdString(program.path().string());
    settings.values["Precache"] = "Yes";

    // No precache folder at all.
    prefs->Command5()->click();
    // With no precache folder, the "Precache" key is set to empty rather than removed, the button
    // is disabled and the notice is shown.
    EXPECT_EQ(settings.values.value("Precache", "absent"), "");
    EXPECT_FALSE(prefs->Command5()->isEnabled());
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.last().request.title, "Notice");
    EXPECT_EQ(dialogs.last().request.text,
              "Upon Reading Data again, you will have the option to generate a new set of Precache files");

    // With pictures: only they go.
    Preferences::unload();
    fixtures::writeFile(program / "precache/armcom_01.bmp", "b");
    fixtures::writeFile(program / "precache/CORE_01.BMP", "b");
    fixtures::writeFile(program / "precache/readme.txt", "t");
    // Only the .bmp pictures are deleted, whatever the case of the extension; other files stay.
    Preferences::instance()->Command5()->click();
    EXPECT_FALSE(std::filesystem::exists(program / "precache/armcom_01.bmp"));
    EXPECT_FALSE(std::filesystem::exists(program / "precache/CORE_01.BMP"));
    EXPECT_TRUE(std::filesystem::exists(program / "precache/readme.txt"));
}

TEST_F(PreferencesTest, MoreAndLessPersistBetweenShowings)
{
    showPrefs([](Preferences* p) {
        p->Command4()->click();
        // The widened state belongs to the single instance, so it carries over to the next
        // showing.
        p->Command3()->click();
    });
    showPrefs([](Preferences* p) {
        EXPECT_EQ(p->width(), windows::twips(Preferences::WideWidth));
        EXPECT_EQ(p->Command4()->text(), "Less <<");
        p->Command4()->click();
        EXPECT_EQ(p->width(), windows::twips(Preferences::NarrowWidth));
        EXPECT_EQ(p->Command4()->text(), "More >>");
    });
}

TEST_F(PreferencesTest, MoreWidensTheWindowInsideTheScreen)
{
    QRect area;
    QRect wide;
    int width = 0;
    showPrefs([&](Preferences* p) {
        // Against the right edge of the screen's free area, as the user may have put it.
        area = p->screen()->availableGeometry();
        // This puts the frame flush against the right edge of the free area, 20 pixels below its
        // top.
        p->move(area.left() + area.width() - p->frameGeometry().width(), area.top() + 20);
        p->Command4()->click();
        wide = p->frameGeometry();
        width = p->width();
    });
    EXPECT_EQ(width, windows::twips(Preferences::WideWidth));
    // The widened frame stays inside the free area, moved sideways only.
    EXPECT_TRUE(area.contains(wide)) << wide.x() << "," << wide.y() << " " << wide.width() << "x" << wide.height();
    EXPECT_EQ(wide.top(), area.top() + 20) << "it moves only as far as it must";
}

// The Advanced Options lie right of the narrow window: until "More >>" shows them, Tab and
// Shift+Tab pass them by.
TEST_F(PreferencesTest, TheFocusReachesTheAdvancedOptionsOnlyWhileShown)
{
    // This lists, in Tab order, the focus stops that lie inside Frame9, the advanced options
    // frame.
    const auto advancedStops = [](Preferences* p) {
        QStringList names;
        for (QWidget* w : testing_platform::focusStops(p))
            if (p->findChild<QWidget*>("Frame9")->isAncestorOf(w))
                names << w->objectName();
        return names.join(' ').toStdString();
    };
    showPrefs([&](Preferences* p) {
        EXPECT_EQ(advancedStops(p), "");
        p->Command4()->click(); // More >>
        EXPECT_EQ(advancedStops(p), "Command5 usePoxy nopurgelog noMiniProg AdvHPI SkipBY");
        p->Command4()->click(); // Less <<
        EXPECT_EQ(advancedStops(p), "");
        p->Command3()->click();
    });
}

// Keys as the user pressed them: in the narrow window Shift+Tab went round to the last
// control and Space set "Skip 'Boneyards detected' message" out of sight; Tab far enough
// round, then Space, emptied the precache folder or set the proxy's Use. Narrow, no
// Advanced Option changes; wide, they take the keys again.
TEST_F(PreferencesTest, KeysChangeTheAdvancedOptionsOnlyWhenTheWindowShowsThem)
{
    fixtures::TempFolder program;
    ProgramDir = QString::fromStdString(program.path().string());
    // What the Advanced Options hold, and whether their precache pictures are still there.
    const auto advancedState = [&] {
        QStringList state;
        for (QAbstractButton* b : prefs->findChild<QWidget*>("Frame9")->findChildren<QAbstractButton*>())
            if (b->isCheckable() ? b->isChecked() : !b->isEnabled())
                state << b->objectName();
        if (!std::filesystem::exists(program / "precache/armcom_01.bmp"))
            state << "precache emptied";
        return state.join(", ").toStdString();
    };
    struct Case {
        const char* name;
        bool wide;
        Qt::Key key;
        int times;
        const char* state; // after the keys and Space
    } cases[] = {
        {"narrow, Shift+Tab", false, Qt::Key_Backtab, 1, ""},
        {"narrow, Tab 17 times", false, Qt::Key_Tab, 17, ""},
        {"narrow, Tab 18 times", false, Qt::Key_Tab, 18, ""},
        {"wide, Shift+Tab", true, Qt::Key_Backtab, 1, "SkipBY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new window and a rewritten picture, so earlier cases leave no
        // trace.
        Preferences::unload();
        prefs = Preferences::instance();
        fixtures::writeFile(program / "precache/armcom_01.bmp", "b");
        // Widening before the showing carries over into it.
        if (c.wide)
            prefs->Command4()->click();
        showPrefs([&c](Preferences* p) {
            for (int i = 0; i < c.times; ++i)
                testing_platform::pressKey(p, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            testing_platform::pressKey(p, Qt::Key_Space);
        });
        EXPECT_EQ(advancedState(), c.state);
    }
}

// "Less <<" run while the focus is on an Advanced Option (as code may run it): the focus
// moves on to a control the window shows, and Space there leaves the option as it was.
TEST_F(PreferencesTest, TheFocusLeavesAnOptionThatGoesOutOfSight)
{
    showPrefs([](Preferences* p) {
        p->Command4()->click(); // More >>
        testing_platform::pressKey(p, Qt::Key_Backtab, Qt::ShiftModifier);
        // Shift+Tab from the start wraps to the last stop, SkipBY.
        ASSERT_EQ(QApplication::focusWidget(), p->SkipBY());
        p->Command4()->click(); // Less <<
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_FALSE(p->findChild<QWidget*>("Frame9")->isAncestorOf(focus)) << focus->objectName().toStdString();
        testing_platform::pressKey(p, Qt::Key_Space);
    });
    // The Space press went to a visible control, so SkipBY was left unchecked.
    EXPECT_FALSE(prefs->SkipBY()->isChecked());
}

} // namespace
