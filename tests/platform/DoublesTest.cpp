// The doubles every window test relies on: scripted answers, modal shows that never
// block, and ending the program as an exception.
#include "support/TestPlatform.h"

#include "platform/MessageButtons.h"

#include <QDialog>

using namespace testing_platform;
using platform::Answer;
using platform::Buttons;

namespace {
// PlatformTest's SetUp puts the fixture's doubles in place of the platform services, and its
// TearDown puts the earlier ones back. The next tests check both steps. This empty subclass only
// gives these tests a fixture name of their own.
class Doubles : public PlatformTest {};
} // namespace

TEST_F(Doubles, InstalledForTheTestAndRestoredAfter)
{
    // The accessors must hand back the fixture's own objects, compared by address, so that
    // whatever a test scripts on them is what the code under test reaches.
    EXPECT_EQ(&platform::dialogs(), &dialogs);
    EXPECT_EQ(&platform::settings(), &settings);
}

TEST(DoublesRestore, TearDownPutsBackThePreviousSet)
{
    // The set is saved before any fixture has run, so the checks after TearDown show that the very
    // same pointers come back.
    const platform::Services before = platform::services();
    // This local subclass makes the protected SetUp and TearDown public, so the test can run them
    // by hand outside gtest's own fixture sequence. TestBody has to be overridden because
    // testing::Test leaves it pure.
    struct Probe : PlatformTest {
        void TestBody() override {}
        using PlatformTest::SetUp;
        using PlatformTest::TearDown;
    } probe;
    probe.SetUp();
    // Without this inequality the checks after TearDown would pass even if SetUp had never swapped
    // anything.
    EXPECT_NE(platform::services().dialogs, before.dialogs);
    probe.TearDown();
    EXPECT_EQ(platform::services().dialogs, before.dialogs);
    EXPECT_EQ(platform::services().settings, before.settings);
}

TEST_F(Doubles, MessageBoxesAnswerFromTheScriptElseTheirDefaultButton)
{
    // A scripted answer serves the next message only. The first call returns No, and the second
    // falls back to the request's default button, 1, which is Yes among YesNoCancel. Setting
    // defaultButton to 3 gives Cancel.
    dialogs.answerNext(Answer::No);
    platform::MessageRequest r;
    r.text = QStringLiteral("Sure?");
    r.buttons = Buttons::YesNoCancel;
    r.icon = platform::Icon::Question;
    EXPECT_EQ(platform::dialogs().message(nullptr, r), Answer::No);
    EXPECT_EQ(platform::dialogs().message(nullptr, r), Answer::Yes); // default button 1
    r.defaultButton = 3;
    EXPECT_EQ(platform::dialogs().message(nullptr, r), Answer::Cancel);
    // Every call is recorded with its request, whether scripted or not. Three calls leave three
    // entries, and only the first is marked scripted.
    ASSERT_EQ(dialogs.messages().size(), 3u);
    EXPECT_TRUE(dialogs.messages()[0].scripted);
    EXPECT_FALSE(dialogs.messages()[1].scripted);
    EXPECT_EQ(dialogs.last().request.icon, platform::Icon::Question);
    EXPECT_EQ(dialogs.texts(), QStringList({"Sure?", "Sure?", "Sure?"}));

    // With no answer queued, this hook decides: a text containing Retry gets Ignore, and any other
    // text gets nullopt.
    dialogs.onMessage = [](const platform::MessageRequest& m) -> std::optional<Answer> {
        if (m.text.contains(QStringLiteral("Retry")))
            return Answer::Ignore;
        return std::nullopt;
    };
    r.text = QStringLiteral("Retry?");
    EXPECT_EQ(platform::dialogs().message(nullptr, r), Answer::Ignore);
}

TEST_F(Doubles, InputBoxesAreCancelledUnlessScripted)
{
    // The typed text answers the first box only. The second, unscripted box returns nullopt, as a
    // cancel would. The default text "x" is only recorded with the request, never returned.
    dialogs.typeNext(QStringLiteral("rev31.gp3"));
    EXPECT_EQ(platform::dialogs().input(nullptr, QStringLiteral("Name?"), QString(), QStringLiteral("x")),
              std::optional<QString>(QStringLiteral("rev31.gp3")));
    EXPECT_EQ(platform::dialogs().input(nullptr, QStringLiteral("Again?"), QString(), QString()), std::nullopt);
    ASSERT_EQ(dialogs.inputs().size(), 2u);
    EXPECT_EQ(dialogs.inputs()[0].defaultText, QStringLiteral("x"));
}

TEST_F(Doubles, PickersAreCancelledUnlessScripted)
{
    // One folder is scripted. The unscripted folder and openFile pickers each return an empty
    // QString, and all three requests are kept in order along with their filters.
    pickers.chooseFolder(QStringLiteral("/"));
    EXPECT_EQ(platform::pickers().folder(nullptr, QStringLiteral("Game folder"), QString()), QStringLiteral("/"));
    EXPECT_EQ(platform::pickers().folder(nullptr, QStringLiteral("Game folder"), QString()), QString());
    EXPECT_EQ(platform::pickers().openFile(nullptr, QString(), QString(), QStringLiteral("*.hpi")), QString());
    ASSERT_EQ(pickers.requests().size(), 3u);
    EXPECT_EQ(pickers.requests()[2].filter, QStringLiteral("*.hpi"));
}

TEST_F(Doubles, ModalShowActivatesLetsTheTestActThenHides)
{
    // Qt widgets such as the QDialog below need an application object to exist first.
    ensureApplication();
    QDialog window;
    window.setObjectName(QStringLiteral("ErrorDialog"));
    window.setWindowTitle(QStringLiteral("Error"));
    QStringList steps;
    // This runs while the window is visible, after the activation passed to showModal. The steps
    // therefore read activate then test, and showModal hides the window before it returns instead
    // of blocking.
    modal.whileShown = [&](QWidget* w) {
        steps << QStringLiteral("test");
        EXPECT_EQ(w, &window);
        EXPECT_TRUE(w->isVisible());
    };
    platform::modal().showModal(&window, [&] { steps << QStringLiteral("activate"); });
    EXPECT_EQ(steps, QStringList({"activate", "test"}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(modal.shownNames(), QStringList{"ErrorDialog"});
    EXPECT_EQ(modal.shown()[0].title, QStringLiteral("Error"));

    // Queued actions go first, once each; a window the activation hid is left alone.
    modal.thenDo([&](QWidget*) { steps << QStringLiteral("queued"); });
    // The queued action takes this show in place of whileShown, so only "queued" is added. In the
    // next show the activation hides the window, so whileShown does not run and the steps stay at
    // three.
    platform::modal().showModal(&window);
    platform::modal().showModal(&window, [&] { window.hide(); });
    EXPECT_EQ(steps, QStringList({"activate", "test", "queued"}));

    // A window destroyed while shown.
    auto* doomed = new QWidget;
    // The window is deleted inside the show. The record of that show must then report its window
    // as null rather than keep a dangling pointer.
    modal.whileShown = [](QWidget* w) { delete w; };
    platform::modal().showModal(doomed);
    EXPECT_TRUE(modal.shown().back().window.isNull());
}

TEST_F(Doubles, EndingAtOnceUnwindsTheTest)
{
    // endNow throws EndedAtOnce instead of ending the process, so the test unwinds normally. The
    // code, 3 here, is still recorded first.
    EXPECT_THROW(platform::terminator().endNow(3), platform::EndedAtOnce);
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{3});
}

TEST_F(Doubles, SystemValuesAreFixed)
{
    EXPECT_EQ(platform::system().now(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(platform::system().userName(), QStringLiteral("tester"));
    // random() draws from one fixed sequence, so a fresh FixedSystem gives the same first value.
    // Assigning randomValues replaces the sequence, making the next draw 0.25.
    const double r1 = platform::system().random();
    EXPECT_GE(r1, 0.0);
    EXPECT_LT(r1, 1.0);
    FixedSystem other;
    EXPECT_EQ(other.random(), r1); // the same sequence in every test
    system.randomValues = {0.25};
    EXPECT_EQ(platform::system().random(), 0.25);
    // free applies to every path. setFreeBytes sets a folder's value, and paths under that folder
    // get it by whole component: /tmp/work/VRNH gets 5, while /tmp/workshop, which only shares the
    // text prefix, gets 1000.
    system.free = 1000;
    system.setFreeBytes(QStringLiteral("/tmp/work"), 5);
    EXPECT_EQ(platform::system().freeBytes(QStringLiteral("/tmp/work/VRNH")), 5);
    EXPECT_EQ(platform::system().freeBytes(QStringLiteral("/tmp/workshop")), 1000);
}

TEST(MessageButtons, DefaultAnswersAndTexts)
{
    // defaultButton counts from 1 within the button set: 2 of AbortRetryIgnore is Retry. The
    // out-of-range 9 falls back to the first button, Abort.
    platform::MessageRequest r;
    r.buttons = Buttons::AbortRetryIgnore;
    r.defaultButton = 2;
    EXPECT_EQ(platform::defaultAnswer(r), Answer::Retry);
    r.defaultButton = 9;
    EXPECT_EQ(platform::defaultAnswer(r), Answer::Abort);
    // Each CR, CR LF and LF becomes a single LF. An empty title is replaced by a fixed one, and
    // any other title is kept as given.
    EXPECT_EQ(platform::messageText(QStringLiteral("a\rb\r\nc\nd")), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(platform::messageTitle(QString()), QStringLiteral("Varnholt"));
    EXPECT_EQ(platform::messageTitle(QStringLiteral("Error")), QStringLiteral("Error"));
}
