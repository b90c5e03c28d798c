#pragma once
// The three progress windows. They have no logic of their own: UpdateProgressMeter and
// MiniProgress drive two of them, the extraction and the conflict check set the bars of
// AutoCheckProgress, and their users show, hide and unload them.

#include "windows/ProgressBar.h"
#include "windows/SharedWindow.h"

#include <QWidget>

// Progress of a fix or an archive rewrite: three stages and their mean.
class ProgressOMeter : public QWidget, public core::SharedWindow<ProgressOMeter> {
    Q_OBJECT
public:
    core::ProgressBar* bar1() const { return m_bars[0]; }
    core::ProgressBar* Bar2() const { return m_bars[1]; }
    core::ProgressBar* Bar3() const { return m_bars[2]; }
    core::ProgressBar* Bar4() const { return m_bars[3]; }

private:
    friend class core::SharedWindow<ProgressOMeter>;
    ProgressOMeter();
    core::ProgressBar* m_bars[4] = {};
};

// The small window of the reload after a fix.
class MiniMe : public QWidget, public core::SharedWindow<MiniMe> {
    Q_OBJECT
public:
    core::ProgressBar* bar1() const { return m_bar; }

private:
    friend class core::SharedWindow<MiniMe>;
    MiniMe();
    core::ProgressBar* m_bar = nullptr;
};

// The window of the automatic check: reading and checking progress.
class AutoCheckProgress : public QWidget, public core::SharedWindow<AutoCheckProgress> {
    Q_OBJECT
public:
    core::ProgressBar* ccrpProgressBar1() const { return m_bar1; }
    core::ProgressBar* ccrpProgressBar2() const { return m_bar2; }

private:
    friend class core::SharedWindow<AutoCheckProgress>;
    AutoCheckProgress();
    core::ProgressBar* m_bar1 = nullptr;
    core::ProgressBar* m_bar2 = nullptr;
};

// Sets the three stage bars and the mean of them on ProgressOMeter, and redraws it at once.
// Never shows, hides or unloads the window.
void UpdateProgressMeter(int first, int second, int third);

// Moves MiniMe's bar, showing the window first; 100 unloads it. Does nothing while the
// option "Disable the mini Progress-O-Meter after fix" is checked.
void MiniProgress(int percent);
