/*
 * Builds the three progress windows from control tables, styles their bars and drives two of them.
 * ProgressOMeter's keepUp and setVisible and UpdateProgressMeter share the file-level flag
 * s_keptUp. While it is set, hiding the meter waits until keepUp(false), and immediate repaints
 * are spaced out. MiniProgress creates MiniMe on demand and unloads it at 100.
 */
#include "windows/ProgressWindows.h"

#include "windows/Preferences.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <cmath>

namespace windows {

using namespace windows;

namespace {

const QString TradeMark = QStringLiteral("Progress-O-Meter\u2122");

// Every bar starts at 0 of 100, smooth and red. percent turns the automatic caption on; with it
// off, the bar draws whatever fixed caption it holds.
void styleBar(ProgressBar* bar, bool percent)
{
    bar->setMaximum(100);
    bar->setValue(0);
    bar->setSmooth(true);
    bar->setFillColor(QColor(0xFF, 0, 0));
    bar->setShowPercent(percent);
}

} // namespace

ProgressOMeter::ProgressOMeter()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("ProgressOMeter"));
    setWindowTitle(QStringLiteral("Progress Indicator"));
    buildControls(
        this, {
                  {"Frame1", ControlKind::Frame, nullptr, TradeMark, 120, 60, 4575, 3615},
                  {"Frame2", ControlKind::Frame, "Frame1", QStringLiteral("Finding free ID and parsing unit"), 120, 300,
                   4335, 735},
                  {"bar1", ControlKind::Bar, "Frame2", {}, 120, 300, 4095, 315},
                  {"Frame3", ControlKind::Frame, "Frame1", QStringLiteral("Extracting data"), 120, 1110, 4335, 735},
                  {"Bar2", ControlKind::Bar, "Frame3", {}, 120, 300, 4095, 315},
                  {"Frame4", ControlKind::Frame, "Frame1", QStringLiteral("Recompressing data"), 120, 1920, 4335, 735},
                  {"Bar3", ControlKind::Bar, "Frame4", {}, 120, 300, 4095, 315},
                  {"Frame5", ControlKind::Frame, "Frame1", QStringLiteral("Entire process"), 120, 2730, 4335, 735},
                  {"Bar4", ControlKind::Bar, "Frame5", {}, 120, 300, 4095, 315},
              });
    // Filled in the order the accessors bar1 to Bar4 read m_bars by position.
    const char* names[4] = {"bar1", "Bar2", "Bar3", "Bar4"};
    for (int i = 0; i < 4; ++i) {
        m_bars[i] = control<ProgressBar>(this, names[i]);
        styleBar(m_bars[i], true);
    }
    setFixedSize(twips(4815), twips(3795));
}

namespace {
bool s_keptUp = false;
} // namespace

void ProgressOMeter::keepUp(bool on)
{
    s_keptUp = on;
    // Only a hide that setVisible held back is carried out here; a window not hidden during the
    // run stays as it is.
    if (!on && isLoaded() && instance()->m_hideWhenLetGo)
        instance()->hide();
}

void ProgressOMeter::setVisible(bool visible)
{
    // Set only when a hide is held back. Any show, or a hide while not kept up or already hidden,
    // clears it, so a show after a held-back hide cancels it.
    m_hideWhenLetGo = !visible && s_keptUp && isVisible();
    if (m_hideWhenLetGo)
        return;
    QWidget::setVisible(visible);
}

MiniMe::MiniMe()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("MiniMe"));
    setWindowTitle(QStringLiteral("Progress-O-Meter"));
    buildControls(this, {
                            {"bar1", ControlKind::Bar, nullptr, {}, 120, 120, 4335, 375},
                        });
    m_bar = control<ProgressBar>(this, "bar1");
    styleBar(m_bar, true);
    setFixedSize(twips(4575), twips(615));
}

AutoCheckProgress::AutoCheckProgress()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("AutoCheckProgress"));
    setWindowTitle(QStringLiteral("Please wait..."));
    buildControls(
        this, {
                  {"Frame1", ControlKind::Frame, nullptr, TradeMark, 120, 60, 4575, 1335},
                  {"ccrpProgressBar1", ControlKind::Bar, "Frame1", QStringLiteral("Loading Data"), 120, 330, 4335, 375},
                  {"ccrpProgressBar2", ControlKind::Bar, "Frame1", QStringLiteral("Checking for conflicts"), 120, 825,
                   4335, 375},
              });
    m_bar1 = control<ProgressBar>(this, "ccrpProgressBar1");
    m_bar2 = control<ProgressBar>(this, "ccrpProgressBar2");
    styleBar(m_bar1, false);
    styleBar(m_bar2, false);
    setFixedSize(twips(4815), twips(1515));
}

void UpdateProgressMeter(int first, int second, int third)
{
    ProgressOMeter* w = ProgressOMeter::instance();
    w->bar1()->setValue(first);
    w->Bar2()->setValue(second);
    w->Bar3()->setValue(third);
    // Reads the bars back, which setValue keeps unchanged: 100, 100 and 0 sum to 200, and Bar4
    // shows 67.
    const int sum = w->bar1()->value() + w->Bar2()->value() + w->Bar3()->value();
    // A sum of three whole numbers over 3 never ends in .5, so plain rounding is exact.
    w->Bar4()->setValue(static_cast<int>(std::lround(sum / 3.0)));
    // Kept up over a run of fixes, each of which moves the bars several times in a
    // millisecond, it is drawn at once a few times a second, otherwise when the loop next runs.
    static QElapsedTimer sinceRepaint;
    // When not kept up, every call repaints at once. When kept up, there is at most one immediate
    // repaint per 40 ms, and calls in between only schedule one.
    if (!s_keptUp || !sinceRepaint.isValid() || sinceRepaint.elapsed() >= 40) {
        w->repaint();
        sinceRepaint.start();
    } else {
        w->update();
    }
}

void MiniProgress(int percent)
{
    if (Preferences::instance()->noMiniProg()->isChecked())
        return;
    MiniMe* w = MiniMe::instance();
    if (!w->isVisible())
        w->show();
    w->bar1()->setValue(percent);
    // The next call builds a new MiniMe through instance(), and the visibility check above shows
    // it again.
    if (percent == 100)
        MiniMe::unload();
}

} // namespace windows
