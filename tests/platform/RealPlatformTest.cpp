// The real seams that can run offscreen without a user: settings file, clipboard,
// message box and modal show driven by timers, system values, what sounds and openers
// print where the machine has none.
#include "platform/RealPlatform.h"

#include "TempDir.h"
#include "support/DescriptorLimit.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <optional>

using namespace platform;

namespace {

// Tests drive each real platform class against the actual machine rather than a fake. Settings
// round-trip through a file in a temporary folder. Message boxes and modal shows are answered by
// zero-delay timers that fire only once the nested event loop is running. The launcher is handed
// small shell scripts as its opener, so the tests can see whether a call waits and how the
// opener's end is reported. Tests that need widgets or the event loop call ensureApplication
// first, and PrintedMessages captures Qt's printed messages for the sound and document checks.
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Fails the test and hides the window if a modal show is still running after a while, so
// that a broken loop cannot hang the suite.
void guardAgainstHanging(QWidget* window)
{
    // The timer's context is the window, so if the window is deleted first the timer is dropped
    // and the lambda never touches freed memory.
    QTimer::singleShot(5000, window, [window] {
        ADD_FAILURE() << "modal show did not return";
        window->hide();
    });
}

} // namespace

// Each value is written through one store and read back through a second store on the same file,
// so only what reached the file counts.
TEST(IniSettingsStore, KeepsValuesAcrossInstancesInTheSettingsGroup)
{
    fixtures::TempFolder temp;
    const QString ini = qpath(temp / "Varnholt.ini");
    // Backslashes, a comma, quotes, a semicolon and an at sign all have meaning in INI syntax, so
    // this value checks that they survive escaping.
    const QString awkward = QStringLiteral("C:\\Games\\TA, the \"best\"; @home");
    {
        IniSettingsStore store(ini);
        store.setValue(QStringLiteral("TA Dir"), awkward);
        store.setValue(QStringLiteral("Show Fixed Box (yes)"), QStringLiteral("True"));
        store.setValue(QStringLiteral("3.1 ßeta4"), QStringLiteral("OK"));
        store.setValue(QStringLiteral("Gone"), QStringLiteral("1"));
        // The key is removed before the sync, so the file should never hold it and the later read
        // falls back to the caller's default.
        store.remove(QStringLiteral("Gone"));
        EXPECT_TRUE(store.sync());
    }
    // The inner block has already destroyed the first store, so this instance starts from the file
    // alone.
    IniSettingsStore again(ini);
    EXPECT_EQ(again.value(QStringLiteral("TA Dir")), awkward);
    EXPECT_EQ(again.value(QStringLiteral("Show Fixed Box (yes)")), QStringLiteral("True"));
    EXPECT_EQ(again.value(QStringLiteral("3.1 ßeta4")), QStringLiteral("OK"));
    EXPECT_EQ(again.value(QStringLiteral("Gone"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(again.value(QStringLiteral("Missing")), QString());
    EXPECT_TRUE(fixtures::readFile(temp / "Varnholt.ini").find("[Settings]") != std::string::npos);
}

// A plain file sits where the settings file's folder should be, so the write cannot succeed and
// sync must say so instead of returning true.
TEST(IniSettingsStore, SyncReportsAFileThatCannotBeWritten)
{
    fixtures::TempFolder temp;
    fixtures::writeFile(temp / "blocker", "a file where a folder should be");
    IniSettingsStore store(qpath(temp / "blocker" / "Varnholt.ini"));
    store.setValue(QStringLiteral("Executions"), QStringLiteral("3"));
    EXPECT_FALSE(store.sync());
}

TEST(RealClipboard, HoldsText)
{
    testing_platform::ensureApplication();
    RealClipboard clipboard;
    // The carriage return and line feed must come back unchanged; the comparison is exact.
    clipboard.setText(QStringLiteral("List of conflicts\r\n---"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("List of conflicts\r\n---"));
}

TEST(RealDialogs, MessageBoxShowsTitleTextButtonsAndDefault)
{
    testing_platform::ensureApplication();
    RealDialogs dialogs;
    MessageRequest r;
    r.text = QStringLiteral("first\rsecond");
    r.buttons = Buttons::YesNoCancel;
    r.icon = Icon::Warning;
    // With YesNoCancel the buttons run Yes, No, Cancel, so index 2 selects No, whose text is "&No"
    // below; the index counts from one.
    r.defaultButton = 2;
    QString seenTitle, seenText, seenDefault;
    int buttonCount = 0;
    // A zero-delay timer fires only after message() has entered the box's modal loop, so the
    // active modal widget is the box, and clicking Cancel ends that loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        buttonCount = static_cast<int>(box->buttons().size());
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        box->button(QMessageBox::Cancel)->click();
    });
    // The request sets no title, yet the box shows "Varnholt"; the lone carriage return in the
    // text arrives as a line feed.
    EXPECT_EQ(dialogs.message(nullptr, r), Answer::Cancel);
    EXPECT_EQ(seenTitle, QStringLiteral("Varnholt"));
    EXPECT_EQ(seenText, QStringLiteral("first\nsecond"));
    EXPECT_EQ(buttonCount, 3);
    EXPECT_EQ(seenDefault, QStringLiteral("&No"));
}

// Selectable text must allow selection by both mouse and keyboard, not just one of them.
TEST(RealDialogs, AMessageBoxTextIsSelectableWhereTheRequestAsks)
{
    testing_platform::ensureApplication();
    RealDialogs dialogs;
    MessageRequest r;
    r.text = QStringLiteral("http://www.example.invalid/");
    r.selectableText = true;
    Qt::TextInteractionFlags seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->textInteractionFlags();
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.message(nullptr, r);
    EXPECT_TRUE(seen.testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(seen.testFlag(Qt::TextSelectableByKeyboard));
}

TEST(RealModalShow, ReturnsWhenTheWindowIsHiddenOrDestroyed)
{
    testing_platform::ensureApplication();
    RealModalShow modal;

    QDialog dialog;
    int activations = 0;
    // The check runs inside the modal loop, where the dialog must be both visible and modal;
    // accept() hides it, which ends showModal.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        dialog.accept();
    });
    guardAgainstHanging(&dialog);
    // The activation callback must run exactly once, after the window is shown.
    modal.showModal(&dialog, [&] { ++activations; });
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal()); // a later plain show is not modal

    // A plain widget, closed by its close box.
    QWidget plain;
    QTimer::singleShot(0, &plain, [&] { plain.close(); });
    guardAgainstHanging(&plain);
    modal.showModal(&plain);
    EXPECT_FALSE(plain.isVisible());

    // Activation work that hides the window: no loop at all.
    QWidget quick;
    // The callback hides the window before any loop could start, so showModal must notice this and
    // return at once rather than wait forever.
    modal.showModal(&quick, [&] { quick.hide(); });
    EXPECT_FALSE(quick.isVisible());

    // A window destroyed while shown.
    auto* doomed = new QWidget;
    // Closing deletes the widget, so showModal has to return without touching the window after it
    // is destroyed; the guard timer dies with it.
    doomed->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, doomed, [doomed] { doomed->close(); });
    guardAgainstHanging(doomed);
    modal.showModal(doomed);
}

TEST(RealLauncher, RefusesAddressesThatAreNotWebOrMail)
{
    RealLauncher launcher;
    // Only web and mail addresses pass; file, plain path, script, empty and share addresses are
    // all refused, and so is an empty document path.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "", "smb://host/share"})
        EXPECT_FALSE(launcher.openAddress(QString::fromLatin1(address))) << address;
    EXPECT_FALSE(launcher.openDocument(QString()));
}

TEST(RealLauncher, HearsHowTheDesktopsOpenerEndsWithoutWaitingForIt)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder temp;
    // Stand-ins of the desktop's opener; each notes the address it was given, then ends.
    const struct {
        const char* name;
        const char* ending;
        bool opened;
    } cases[] = {
        {"a browser takes it", "exit 0", true},
        {"no browser", "exit 3", false},
        {"the opener fails", "exit 4", false},
        {"the opener is killed", "kill -9 $$", false},
    };
    const QString address = QStringLiteral("http://www.example.invalid/page?a=1");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own script name, and the note file from the previous case is removed
        // so a stale note cannot satisfy the wait.
        const std::filesystem::path opener = temp / ("opener" + std::to_string(++n));
        const std::filesystem::path noted = temp / "noted";
        std::filesystem::remove(noted);
        // The script sleeps 0.3 s before writing the note, so a note that is missing right after
        // openAddress returns shows the call did not wait.
        fixtures::writeFile(opener, "#!/bin/sh\nsleep 0.3\necho \"$1\" > '" + noted.string() + "'\n" + c.ending + "\n");
        // owner_all includes the execute bit, which the script needs to be run.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        RealLauncher launcher(qpath(opener));
        int notOpened = 0;
        int opened = 0;
        EXPECT_TRUE(launcher.openAddress(
            address, [&] { ++notOpened; }, [&] { ++opened; }));
        EXPECT_FALSE(std::filesystem::exists(noted)) << "the call waited for the opener";
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(noted); }, 5000));
        // The opener's end reaches the program through the event loop, once.
        if (!c.opened) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return notOpened > 0; }, 5000));
        }
        // The extra 300 ms gives a duplicate report time to arrive before the counts are checked.
        QTest::qWait(300);
        EXPECT_EQ(notOpened, c.opened ? 0 : 1);
        EXPECT_EQ(opened, c.opened ? 1 : 0);
        EXPECT_EQ(fixtures::readFile(noted), address.toStdString() + "\n");
    }
}

TEST(RealLauncher, AnOpenerThatCannotBeStartedIsHeardOfOnceAndLater)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder temp;
    // A shebang naming a missing interpreter makes the start itself fail, unlike the earlier
    // scripts, which started and then exited.
    const std::filesystem::path broken = temp / "broken-opener";
    fixtures::writeFile(broken, "#!/no/such/interpreter\n");
    const std::filesystem::path working = temp / "opener";
    const std::filesystem::path noted = temp / "noted";
    fixtures::writeFile(working, "#!/bin/sh\necho \"$1\" > '" + noted.string() + "'\n");
    for (const auto& opener : {broken, working})
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const struct {
        const char* name;
        std::filesystem::path opener;
        bool fewDescriptors;
    } cases[] = {
        // First: the sanitizers check a type at its first use, which they cannot do once
        // descriptors are short.
        {"its interpreter is missing", broken, false},
        // Too few to start it: Qt reports the failure during the start (twice when none is
        // left at all).
        {"file descriptors run out", working, true},
    };
    const QString address = QStringLiteral("mailto:someone@example.invalid?subject=a%20b");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealLauncher launcher(qpath(c.opener));
        int notOpened = 0;
        int opened = 0;
        std::optional<testing_platform::DescriptorShortage> full;
        if (c.fewDescriptors)
            full.emplace();
        // If the shortage cannot be set up, the case would test nothing, so the test stops.
        ASSERT_TRUE(!full || full->inForce());
        EXPECT_TRUE(launcher.openAddress(
            address, [&] { ++notOpened; }, [&] { ++opened; }));
        // Even when starting fails inside the call, the report must arrive later through the event
        // loop and not before openAddress returns.
        EXPECT_EQ(notOpened, 0) << "told during the call";
        // Descriptors are restored before waiting, so the event loop can deliver the report
        // normally.
        full.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notOpened > 0; }, 5000));
        QTest::qWait(300);
        EXPECT_EQ(notOpened, 1);
        EXPECT_EQ(opened, 0);
        // Neither case ever runs a script body, so no note may appear.
        EXPECT_FALSE(std::filesystem::exists(noted));
    }
}

TEST(RealSystem, GivesPlausibleValues)
{
    fixtures::TempFolder temp;
    RealSystem system;
    EXPECT_FALSE(system.userName().isEmpty());
    EXPECT_GT(system.freeBytes(qpath(temp.path())), 0);
    // A path that does not exist yet still gets a positive figure from its nearest existing
    // parent.
    EXPECT_GT(system.freeBytes(qpath(temp / "not" / "yet" / "made")), 0); // the nearest existing parent
    const double r = system.random();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    const std::uint32_t t0 = system.tickCount();
    EXPECT_GE(system.tickCount(), t0);
    // The variable is set in this process, so environment() must read the live environment rather
    // than a copy taken earlier.
    qputenv("VRNH_TEST_VARIABLE", "value");
    EXPECT_EQ(system.environment(QStringLiteral("VRNH_TEST_VARIABLE")), QStringLiteral("value"));
    EXPECT_EQ(system.environment(QStringLiteral("VRNH_NO_SUCH_VARIABLE")), QString());
}

namespace {

// Collects what Qt and the program print while it lives.
class PrintedMessages {
public:
    // Only one instance can be live at a time: the static s_current holds one pointer, which the
    // destructor clears after restoring the previous handler.
    PrintedMessages()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&PrintedMessages::handle);
    }
    ~PrintedMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count(const QString& part) const
    {
        return static_cast<int>(
            std::count_if(m_lines.begin(), m_lines.end(), [&](const QString& line) { return line.contains(part); }));
    }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    // The message type and context are dropped; only the text is kept.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { s_current->m_lines << text; }
    static inline PrintedMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace

// Where the machine has an audio device this prints nothing, which passes too.
TEST(RealSound, SaysOnceThatThereIsNoAudioDevice)
{
    testing_platform::ensureApplication();
    const QString sounds = QStringLiteral(VRNH_TEST_DATA "/../src/resources/sounds/");
    PrintedMessages printed;
    {
        // Eight plays in two rounds over four files; the inner block destroys the player before
        // counting, so anything printed at destruction is caught too.
        RealSound sound;
        for (int round = 0; round < 2; ++round) {
            for (const char* name : {"button.wav", "select.wav", "scroll.wav", "success.wav"}) {
                ASSERT_TRUE(QFileInfo(sounds + QLatin1String(name)).isFile()) << name;
                sound.play(sounds + QLatin1String(name));
                QTest::qWait(50);
            }
        }
    }
    EXPECT_LE(printed.count(QStringLiteral("No audio device")), 1) << printed.all().toStdString();
}

TEST(RealLauncher, WithoutAnOpenerADocumentIsRefusedQuietly)
{
    testing_platform::ensureApplication();
    fixtures::TempFolder temp;
    fixtures::writeFile(temp / "history.txt", "history\r\n");
    fixtures::TempFolder emptyPath;
    const QByteArray path = qgetenv("PATH");
    // PATH points at an empty folder, so no desktop opener can be found; it is restored straight
    // after the call, before any check can end the test.
    qputenv("PATH", QFile::encodeName(qpath(emptyPath.path())));
    PrintedMessages printed;
    RealLauncher launcher;
    const bool opened = launcher.openDocument(qpath(temp / "history.txt"));
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
    // Qt's words for it: "Unable to detect a launcher", "Launch failed", and on platforms
    // without a desktop that it does not support openDocument.
    EXPECT_EQ(printed.count(QStringLiteral("aunch")) + printed.count(QStringLiteral("openDocument")), 0)
        << printed.all().toStdString();
}
