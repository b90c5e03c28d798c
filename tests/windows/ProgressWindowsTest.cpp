/*
 * Tests the progress windows. UpdateProgressMeter fills the four bars of the ProgressOMeter
 * singleton with three stage values and their rounded mean. keepUp holds that window on screen
 * across show/hide pairs until it is released. The tests also check the fixed design of
 * ProgressOMeter and AutoCheckProgress, and the MiniProgress routine, which shows MiniMe and
 * unloads it at 100 unless noMiniProg is checked. ShowCounter is a stack object installed as an
 * application-wide event filter, so each test removes it again before it goes out of scope.
 */
#include "support/CoreWindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QObject>

using namespace windows;

namespace {

class ProgressWindowsTest : public CoreWindowTest {};

// Counts the times a window of a given name is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QString name)
        : m_name(std::move(name))
    {
    }
    int shows = 0;
    // Only Show events of a top-level widget with the matching objectName are counted, so a child
    // widget sharing the name adds nothing. Returning false lets every event go on to its target,
    // so counting never alters behaviour.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->objectName() == m_name && o->isWidgetType() &&
            static_cast<QWidget*>(o)->isWindow())
            ++shows;
        return false;
    }

private:
    QString m_name;
};

TEST_F(ProgressWindowsTest, UpdateProgressMeterSetsStagesAndRoundedMean)
{
    struct Case {
        int a, b, c, mean;
    };
    // The mean is rounded to nearest, not truncated: (100+100+5)/3 = 68.33 gives 68, and (1+2+2)/3
    // = 1.67 gives 2 where truncation would give 1.
    const Case cases[] = {{100, 50, 0, 50}, {100, 100, 5, 68}, {1, 2, 2, 2}, {0, 0, 1, 0}, {100, 100, 100, 100}};
    for (const Case& k : cases) {
        UpdateProgressMeter(k.a, k.b, k.c);
        ProgressOMeter* w = ProgressOMeter::instance();
        EXPECT_EQ(w->bar1()->value(), k.a);
        EXPECT_EQ(w->Bar2()->value(), k.b);
        EXPECT_EQ(w->Bar3()->value(), k.c);
        // The three stages are streamed so a failure names the case that broke.
        EXPECT_EQ(w->Bar4()->value(), k.mean) << k.a << " " << k.b << " " << k.c;
        EXPECT_EQ(w->Bar4()->text(), QString::number(k.mean) + "%");
    }
    // The routine never shows the window.
    EXPECT_FALSE(ProgressOMeter::instance()->isVisible());
}

// Kept up over a run of fixes, each of which shows the window and hides it: it is shown once,
// stays until it is let go, and only then goes.
TEST_F(ProgressWindowsTest, ProgressOMeterKeptUpIsShownOnceAndHiddenWhenLetGo)
{
    ShowCounter counter("ProgressOMeter");
    qApp->installEventFilter(&counter);
    // While kept up, each hide leaves the window visible, and later show calls on an already
    // visible window raise no new Show event, so the counter stays at 1.
    ProgressOMeter::keepUp(true);
    for (int fix = 0; fix < 3; ++fix) {
        ProgressOMeter::instance()->show();
        UpdateProgressMeter(10 * fix, 0, 0);
        ProgressOMeter::instance()->hide();
        EXPECT_TRUE(ProgressOMeter::instance()->isVisible()) << fix;
    }
    EXPECT_EQ(counter.shows, 1);
    // The last update, 10 * 2 = 20, still reaches the held window.
    EXPECT_EQ(ProgressOMeter::instance()->bar1()->value(), 20);
    // Releasing the hold hides the window at once, with no further hide call.
    ProgressOMeter::keepUp(false);
    EXPECT_FALSE(ProgressOMeter::instance()->isVisible());

    // Let go, a hide hides at once again.
    ProgressOMeter::instance()->show();
    ProgressOMeter::instance()->hide();
    EXPECT_FALSE(ProgressOMeter::instance()->isVisible());
    // The show after release is a fresh Show event, bringing the count to 2.
    EXPECT_EQ(counter.shows, 2);
    qApp->removeEventFilter(&counter);
}

TEST_F(ProgressWindowsTest, ProgressOMeterDesign)
{
    ProgressOMeter* w = ProgressOMeter::instance();
    EXPECT_EQ(w->windowTitle(), "Progress Indicator");
    // The title carries the trademark sign, built from UTF-8 so the comparison is between texts.
    EXPECT_EQ(w->findChild<QGroupBox*>("Frame1")->title(), QString::fromUtf8("Progress-O-Meter\u2122"));
    QStringList frames;
    for (const char* bar : {"bar1", "Bar2", "Bar3", "Bar4"}) {
        auto* b = w->findChild<windows::ProgressBar*>(bar);
        ASSERT_TRUE(b) << bar;
        // Each bar's stage caption is the title of its parent group box, collected in bar1..Bar4
        // order for the comparison below.
        frames << qobject_cast<QGroupBox*>(b->parentWidget())->title();
        EXPECT_EQ(b->text(), "0%");
        EXPECT_EQ(b->maximum(), 100);
        EXPECT_TRUE(b->smooth());
        EXPECT_EQ(b->fillColor(), QColor(0xFF, 0, 0));
    }
    EXPECT_EQ(frames, QStringList({"Finding free ID and parsing unit", "Extracting data", "Recompressing data",
                                   "Entire process"}));
}

TEST_F(ProgressWindowsTest, AutoCheckProgressShowsFixedCaptions)
{
    AutoCheckProgress* w = AutoCheckProgress::instance();
    EXPECT_EQ(w->windowTitle(), "Please wait...");
    // A captioned bar keeps its caption as text whatever its value.
    w->ccrpProgressBar1()->setValue(40);
    EXPECT_EQ(w->ccrpProgressBar1()->text(), "Loading Data");
    EXPECT_EQ(w->ccrpProgressBar2()->text(), "Checking for conflicts");
}

TEST_F(ProgressWindowsTest, MiniProgressShowsMovesAndUnloadsAtHundred)
{
    ShowCounter counter("MiniMe");
    qApp->installEventFilter(&counter);

    // A first call loads and shows MiniMe and sets its bar with a percent caption.
    MiniProgress(3);
    ASSERT_TRUE(MiniMe::isLoaded());
    EXPECT_TRUE(MiniMe::instance()->isVisible());
    EXPECT_EQ(MiniMe::instance()->windowTitle(), "Progress-O-Meter");
    EXPECT_EQ(MiniMe::instance()->bar1()->text(), "3%");
    MiniProgress(96);
    EXPECT_EQ(MiniMe::instance()->bar1()->value(), 96);
    // The second call updates the window already up and shows it no more.
    EXPECT_EQ(counter.shows, 1);

    MiniProgress(100);
    EXPECT_FALSE(MiniMe::isLoaded());

    // 100 on a window not yet shown: shown, set and unloaded in the one call.
    counter.shows = 0;
    // The count is reset so this call, on an unloaded window, is seen to show it exactly once
    // before unloading it.
    MiniProgress(100);
    EXPECT_EQ(counter.shows, 1);
    EXPECT_FALSE(MiniMe::isLoaded());
    qApp->removeEventFilter(&counter);
}

TEST_F(ProgressWindowsTest, MiniProgressDoesNothingWhenDisabled)
{
    // Checking noMiniProg makes MiniProgress a no-op.
    Preferences::instance()->noMiniProg()->setChecked(true);
    MiniProgress(50);
    EXPECT_FALSE(MiniMe::isLoaded());

    // Nor does it unload a window that is up.
    MiniMe::instance()->show();
    MiniProgress(100);
    ASSERT_TRUE(MiniMe::isLoaded());
    EXPECT_TRUE(MiniMe::instance()->isVisible());
    // The bar is still 0 because the disabled call set nothing.
    EXPECT_EQ(MiniMe::instance()->bar1()->value(), 0);
}

TEST(ProgressBarTest, CaptionAndOutOfRangeValues)
{
    // This plain test has no fixture, so it needs an application before building a widget.
    testing_platform::ensureApplication();
    windows::ProgressBar bar;
    bar.setMaximum(100);
    bar.setCaption("Loading Data");
    EXPECT_EQ(bar.text(), "Loading Data");
    // Turning percent display on makes the text follow the value instead of the caption.
    bar.setShowPercent(true);
    bar.setValue(42);
    EXPECT_EQ(bar.text(), "42%");
    // A value outside the range is kept as given; only the drawing clips it.
    bar.setValue(150);
    EXPECT_EQ(bar.value(), 150);
    bar.setValue(-5);
    EXPECT_EQ(bar.value(), -5);
    bar.resize(200, 20);
    // Drawing with a negative value still renders a pixmap.
    EXPECT_FALSE(bar.grab().isNull());
}

} // namespace
