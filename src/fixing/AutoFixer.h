#pragma once
// The automatic fixer: fixes every conflict the main window lists without asking which
// side to fix. It drives the main window's three conflict lists as a user would, selecting
// one line after another; while AutoFixing is 1 each selection's dialog fixes one side by
// itself, reloads (which refills the lists) and closes. Three phases in turn (unit numbers,
// weapon IDs, build-menu positions), each made of passes over a copy of its list (the
// shadow list), until a pass leaves the list as it was, the list is empty, or the phase
// has run its most passes. At the end each phase's label is green when its list is empty
// and red while conflicts are left, and one box says how many of each kind are left and
// why.
//
// "Auto Check and &fix" hands over with showFor(): the main window stays disabled and
// AutoFixing 1 until the user closes the finished run with "Done" (or the close box).

#include "windows/SharedWindow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

namespace archive {
class EditRun;
}
namespace windows {
class ProgressBar;
}

namespace fixing {

class AutoFixer : public QDialog, public windows::SharedWindow<AutoFixer> {
    Q_OBJECT
public:
    QPushButton* Command2() const; // "&Begin", "Wait...", "Done"
    QLabel* statusthingy() const;
    QLabel* someTEXT() const;
    QLabel* Label1() const; // "Units"
    QLabel* Label2() const; // "Weapons"
    QLabel* Label3() const; // "Menus"
    windows::ProgressBar* Progress() const;
    // The hidden shadow lists of the three phases.
    QListWidget* List1() const;
    QListWidget* List2() const;
    QListWidget* List3() const;

    // Shows the window modeless for the main window: lists are its three conflict lists in
    // phase order; mainWindow is enabled again when the run is closed.
    void showFor(QWidget* mainWindow, QListWidget* list1, QListWidget* list2, QListWidget* list3);
    // Command2: "Done" closes the window, anything else runs the fixer.
    void AutoFixConflicts();
    bool running() const { return m_running; }
    // The run of the fixes while it lasts: the conflict dialogs that the list clicks bring up
    // make their fixes as its edits. Nothing while no run lasts.
    static archive::EditRun* fixRun();

    // Most passes of one phase: its line count at the start plus this many.
    static constexpr int ExtraPasses = 10;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<AutoFixer>;
    AutoFixer();
    void closeRun();
    // A line whose fix the game's reading refused (archive/GameReadingCheck.h) is not tried
    // again in a later pass.
    void runPhase(QListWidget* main, QListWidget* shadow, QLabel* label, bool weapons, const archive::EditRun& run);
    // A phase's label is green once its list holds no conflict, red while one is left.
    void markPhase(const QListWidget* main, QLabel* label);
    void markPhases();
    void showProgress();

    QPointer<QWidget> m_mainWindow;
    QPointer<QListWidget> m_lists[3];
    bool m_running = false;
    archive::EditRun* m_run = nullptr; // while the fixes run
    QElapsedTimer m_sinceRefresh;      // the progress bar's last repaint in a run
};

} // namespace fixing
