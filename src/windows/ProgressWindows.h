#pragma once
// The three progress windows. They have no logic of their own: UpdateProgressMeter and
// MiniProgress drive two of them, the extraction and the conflict check set the bars of
// AutoCheckProgress, and their users show, hide and unload them.

#include "windows/ProgressBar.h"
#include "windows/SharedWindow.h"

#include <QWidget>

namespace windows {

// Progress of a fix or an archive rewrite: three stages and their mean.
class ProgressOMeter : public QWidget, public windows::SharedWindow<ProgressOMeter> {
    Q_OBJECT
public:
    windows::ProgressBar* bar1() const { return m_bars[0]; }
    windows::ProgressBar* Bar2() const { return m_bars[1]; }
    windows::ProgressBar* Bar3() const { return m_bars[2]; }
    windows::ProgressBar* Bar4() const { return m_bars[3]; }

    // While kept up (a run of many fixes, each of which shows the window and hides it again),
    // hiding it leaves it shown until it is no longer kept up: a window shown anew waits for
    // the display, every fix.
    static void keepUp(bool on);
    void setVisible(bool visible) override;

private:
    friend class windows::SharedWindow<ProgressOMeter>;
    ProgressOMeter();
    windows::ProgressBar* m_bars[4] = {};
    bool m_hideWhenLetGo = false;
};

// The small window of the reload after a fix.
class MiniMe : public QWidget, public windows::SharedWindow<MiniMe> {
    Q_OBJECT
public:
    windows::ProgressBar* bar1() const { return m_bar; }

private:
    friend class windows::SharedWindow<MiniMe>;
    MiniMe();
    windows::ProgressBar* m_bar = nullptr;
};

// The window of the automatic check: reading and checking progress.
class AutoCheckProgress : public QWidget, public windows::SharedWindow<AutoCheckProgress> {
    Q_OBJECT
public:
    windows::ProgressBar* ccrpProgressBar1() const { return m_bar1; }
    windows::ProgressBar* ccrpProgressBar2() const { return m_bar2; }

private:
    friend class windows::SharedWindow<AutoCheckProgress>;
    AutoCheckProgress();
    windows::ProgressBar* m_bar1 = nullptr;
    windows::ProgressBar* m_bar2 = nullptr;
};

// Sets the three stage bars and the mean of them on ProgressOMeter, and redraws it at once.
// Never shows, hides or unloads the window.
void UpdateProgressMeter(int first, int second, int third);

// Moves MiniMe's bar, showing the window first; 100 unloads it. Does nothing while the
// option "Disable the mini Progress-O-Meter after fix" is checked.
void MiniProgress(int percent);

} // namespace windows
