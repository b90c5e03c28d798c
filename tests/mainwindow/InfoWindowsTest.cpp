// The about box with its clock and pictures, the explanation window and the link browser.
#include "support/ChainTestBase.h"

#include "mainwindow/Links.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace gamedata;
using namespace mainwindow;

namespace {

// Tests the about box, the explanation window and the link browser by driving their timers, clicks
// and keys directly or through the main window's menu, then reading what the chain test base's
// fakes recorded. The fakes are the modal recorder, message boxes, address launcher and sound
// player. Checks on a modal window run inside the modal recorder's callback, while the window is
// still open. The about box's picture frame counter outlives the window, so the animation tests
// work from wherever earlier code left it.
class InfoWindowsTest : public chain_tests::ChainTestBase {};

// Whole seconds are rounded half to even, so 3723500 ms is 3723.5 s and becomes 3724 (01:02:04),
// while 3722500 ms becomes 3722 (01:02:02). 500 ms rounds down to 0 and 501 ms rounds up to 1.
TEST(AboutClock, UptimeIsRoundedHalfToEvenAndHoursHaveNoLimit)
{
    struct Case {
        std::int64_t ms;
        const char* shown;
    } cases[] = {
        {3723500, "01:02:04"},
        {3722500, "01:02:02"},
        {0, "00:00:00"},
        {500, "00:00:00"},
        {501, "00:00:01"},
        {25509000, "07:05:09"},
        {921599000, "255:59:59"},
        {921600000, "256:00:00"},
        {std::int64_t(3) << 32, "3579:08:22"}, // past the 32-bit tick count: about 149 days
    };
    // The last case is 12884901888 ms, which rounds to 12884902 s. That is 3579 hours plus 502 s,
    // so 08:22 follows, and the hour field just widens.
    for (const Case& c : cases)
        EXPECT_EQ(About::uptimeText(c.ms), QStringLiteral("Windows has been running for ") + c.shown) << c.ms;
}

TEST_F(InfoWindowsTest, AboutShowsTheVersionAndTheClockAndRestoresTheStatusLine)
{
    system.uptime = 3723500;
    form()->setStatus("before");
    QString statusWhileOpen, version, clock, title;
    // The status line and timers are only observable while the box is modal, because closing it
    // puts "before" back.
    modal.thenDo([&](QWidget* w) {
        auto* about = qobject_cast<About*>(w);
        ASSERT_NE(about, nullptr);
        statusWhileOpen = form()->statusText();
        version = about->Label4()->text();
        clock = about->Label5()->text();
        title = about->windowTitle();
        EXPECT_TRUE(about->Timer1()->isActive());
        EXPECT_EQ(about->Timer1()->interval(), 999);
        EXPECT_EQ(about->Timer2()->interval(), 30);
    });
    ASSERT_TRUE(clickMenu("abbot"));
    EXPECT_EQ(statusWhileOpen, "Send me a Pentium III... you know you want to... ;)");
    EXPECT_EQ(form()->statusText(), "before");
    EXPECT_EQ(title, "About Varnholt by Gildfern");
    EXPECT_EQ(version, "Version " + VersionLabel);
    EXPECT_EQ(clock, "Windows has been running for 01:02:04");

    // The clock follows the machine's uptime at every tick.
    About* about = About::instance();
    // Calling the tick handler directly stands in for the one-second timer firing, and the label
    // must re-read the new uptime rather than count on its own.
    system.uptime = 7200000;
    about->Timer1_Timer();
    EXPECT_EQ(about->Label5()->text(), "Windows has been running for 02:00:00");
}

TEST_F(InfoWindowsTest, SpinningPicturesRunThroughFifteenAndGoOnAcrossOpenings)
{
    About* about = About::instance();
    // The frame number is shared state that persists across windows and tests, so expectations are
    // computed relative to whatever value it starts at.
    const int start = About::animationFrame();
    for (int tick = 1; tick <= 16; ++tick) {
        about->Timer2_Timer();
        // Frames cycle 1..15: with start 15 the first tick gives 15 % 15 + 1 = 1, with start 3 it
        // gives 4.
        const int expected = (start + tick - 1) % 15 + 1;
        ASSERT_EQ(About::animationFrame(), expected);
        // Both spinning images must show exactly the stored frame picture; equal cache keys mean
        // the same pixmap data, not just a similar image.
        EXPECT_EQ(about->Image1(0)->pixmap().cacheKey(), about->Image2(expected)->pixmap().cacheKey());
        EXPECT_EQ(about->Image1(1)->pixmap().cacheKey(), about->Image2(expected)->pixmap().cacheKey());
    }
    const int frame = About::animationFrame();
    About::unload();
    // Destroys anything that unload scheduled for deferred deletion, so instance() below builds a
    // genuinely new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    About::instance()->Timer2_Timer();
    EXPECT_EQ(About::animationFrame(), frame % 15 + 1);
}

TEST_F(InfoWindowsTest, AboutPicturesButtonsAndKeys)
{
    About* about = About::instance();
    about->show();
    QTest::mouseClick(about->Image1(1), Qt::LeftButton);
    EXPECT_EQ(dialogs.last().request.text, "They're spinny things, fool!");
    QTest::mouseClick(about->Image4(), Qt::LeftButton);
    EXPECT_EQ(launcher.addresses, QStringList{mainwindow::links::TeamSite});

    about->Command2()->click();
    EXPECT_EQ(modal.shownNames(), QStringList{"weblinks"});
    EXPECT_EQ(sound.names(), QStringList{"button.wav"});

    // Enter and Esc both close it, with the click sound.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        About* box = About::instance();
        box->show();
        sound.paths.clear();
        QTest::keyClick(box, key);
        EXPECT_FALSE(box->isVisible()) << key;
        EXPECT_FALSE(About::isLoaded()) << key;
        EXPECT_EQ(sound.names(), QStringList{"button.wav"}) << key;
        // The closed box is flushed before the next key, so the next instance() call creates a
        // fresh window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(InfoWindowsTest, WhatIsThisProgramExplainsAndKickassCloses)
{
    WhatISVRNH* window = nullptr;
    modal.thenDo([&window](QWidget* w) {
        window = qobject_cast<WhatISVRNH*>(w);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "What is Total Annihilation Varnholt?");
        const QString how = window->findChild<QLabel*>("Label2")->text();
        EXPECT_TRUE(how.endsWith("at the click of the \"Auto Check & Fix\", your Total Annihilation installation "
                                 "will become conflict free. Well, in theory at least ;-)"));
        EXPECT_TRUE(window->findChild<QLabel*>("Label1")->text().startsWith(
            "This program is designed to scan your Total Annihilation installation for any conflicts."));
        // Pressing the button from inside the modal callback must unload the window immediately,
        // before the modal call returns.
        window->Command1()->click();
        EXPECT_FALSE(WhatISVRNH::isLoaded());
    });
    ASSERT_TRUE(clickMenu("whatsthis"));
    EXPECT_EQ(modal.shownNames(), QStringList{"WhatISVRNH"});
}

TEST_F(InfoWindowsTest, EveryLinkButtonOpensItsAddressAndTheWindowStays)
{
    weblinks* window = weblinks::instance();
    window->show();
    EXPECT_EQ(window->windowTitle(), "VRNH Web Links Browser");
    EXPECT_TRUE(window->button(3)->text().startsWith("Email Tobrel "));
    EXPECT_EQ(weblinks::address(1), mainwindow::links::HomePage);
    EXPECT_EQ(weblinks::address(3), "mailto:" + SupportMailAddress);
    EXPECT_EQ(weblinks::address(7), mainwindow::links::GameNewsSite);
    EXPECT_EQ(weblinks::address(9), mainwindow::links::GameDevSite);
    QStringList expected;
    // Link buttons are numbered 1 to 14; each click appends its address, so the launcher's list
    // must match in order.
    for (int n = 1; n <= 14; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(window->button(n), nullptr);
        window->button(n)->click();
        expected << weblinks::address(n);
        EXPECT_FALSE(weblinks::address(n).isEmpty());
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_EQ(launcher.addresses, expected);
    EXPECT_EQ(sound.names().size(), 14);
    // The set size proves all fourteen addresses are distinct.
    EXPECT_EQ(QSet<QString>(expected.begin(), expected.end()).size(), 14);
}

} // namespace
