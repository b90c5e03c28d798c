#include "support/CoreWindowFixture.h"

#include "windows/DebugLog.h"
#include "windows/Sounds.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <cstring>

using namespace gamedata;
using namespace windows;

namespace {

class SmallServicesTest : public CoreWindowTest {};

TEST_F(SmallServicesTest, DebugLogOutsideDebugModeChangesNothing)
{
    clipboard.setText("before");
    DebugLog("a line");
    EXPECT_FALSE(Debugger::isLoaded());
    EXPECT_EQ(clipboard.text(), "before");
    EXPECT_EQ(DebugLogText(), "");
}

TEST_F(SmallServicesTest, DebugLogInDebugModeListsAndPublishesWholeLog)
{
    DebugMode = true;
    DebugLog("first");
    DebugLog("second");
    ASSERT_TRUE(Debugger::isLoaded());
    Debugger* d = Debugger::instance();
    EXPECT_EQ(d->windowTitle(), "De-Bugger Window");
    EXPECT_FALSE(d->isVisible()); // created hidden
    ASSERT_EQ(d->List1()->count(), 2);
    EXPECT_EQ(d->List1()->item(1)->text(), "second");
    EXPECT_EQ(clipboard.text(), "first\r\nsecond\r\n");
    EXPECT_EQ(clipboard.history, QStringList({"first\r\n", "first\r\nsecond\r\n"}));
}

TEST_F(SmallServicesTest, ClosingTheDebuggerDiscardsItsLines)
{
    DebugMode = true;
    DebugLog("old");
    Debugger::instance()->show();
    Debugger::instance()->close();
    EXPECT_FALSE(Debugger::isLoaded());
    DebugLog("new");
    EXPECT_EQ(Debugger::instance()->List1()->count(), 1);
    EXPECT_EQ(clipboard.text(), "new\r\n");
}

TEST_F(SmallServicesTest, PlaySoundFollowsTheSoundsOption)
{
    Preferences* prefs = Preferences::instance();
    prefs->soundsyes()->setChecked(true);
    PlaySound("button.wav");
    EXPECT_EQ(sound.paths, QStringList({"/opt/vrnh/sounds/button.wav"}));

    prefs->soundsno()->setChecked(true);
    EXPECT_FALSE(prefs->soundsyes()->isChecked());
    PlaySound("error.wav");
    EXPECT_EQ(sound.paths.size(), 1);

    // Neither button of the pair selected: silent as well.
    prefs->soundsno()->setChecked(false);
    PlaySound("error.wav");
    EXPECT_EQ(sound.paths.size(), 1);
}

TEST_F(SmallServicesTest, BusyCursorIsNotNested)
{
    BusyCursorOn();
    BusyCursorOn();
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    BusyCursorOff();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    BusyCursorOff(); // harmless without a busy pointer
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// In a run of fixes the hourglass stays between one fix's BusyCursorOff and the next one's
// BusyCursorOn; it goes when the loop waits for the user (a box) and when the run ends.
TEST_F(SmallServicesTest, BusyCursorStaysUpThroughARun)
{
    const auto busy = [] {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    {
        const BusyCursorRun run;
        BusyCursorOn();
        BusyCursorOff();
        EXPECT_TRUE(busy());
        BusyCursorOn();
        EXPECT_TRUE(busy());
        BusyCursorOff();
        // A box waits in a loop of its own.
        QEventLoop wait;
        QTimer::singleShot(0, &wait, &QEventLoop::quit);
        wait.exec();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        BusyCursorOn();
        BusyCursorOff();
        EXPECT_TRUE(busy());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Outside a run BusyCursorOff ends it at once.
    BusyCursorOn();
    BusyCursorOff();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The shipped sounds: every name the program plays, short 16-bit mono PCM at 22050 Hz.
TEST(SoundFilesTest, EverySoundIsAShortPcmWave)
{
    const QDir dir(QStringLiteral(VRNH_TEST_DATA) + "/../src/resources/sounds");
    for (const char* name :
         {"button.wav", "select.wav", "scroll.wav", "success.wav", "error.wav", "start.wav", "exit.wav"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray b = f.readAll();
        ASSERT_GE(b.size(), 44) << name;
        auto u16 = [&](int at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); };
        auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
        EXPECT_EQ(b.left(4), "RIFF") << name;
        EXPECT_EQ(b.mid(8, 8), "WAVEfmt ") << name;
        EXPECT_EQ(u16(20), 1) << name; // PCM
        EXPECT_EQ(u16(22), 1) << name; // mono
        EXPECT_EQ(u32(24), 22050u) << name;
        EXPECT_EQ(u16(34), 16) << name; // bits per sample
        EXPECT_EQ(b.mid(36, 4), "data") << name;
        const double seconds = u32(40) / 2.0 / 22050.0;
        EXPECT_GE(seconds, 0.05) << name;
        EXPECT_LE(seconds, 0.6) << name;
    }
}

} // namespace
