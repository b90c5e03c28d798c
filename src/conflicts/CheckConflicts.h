#pragma once
// The conflict check and its window "Parsing Extracted Data". The check step of the main
// window shows the window modally and the user starts the check with Begin; the automatic
// chain and the reload after an edit call CheckUnits directly, the window then stays
// hidden. CheckUnits completes, stops with one box when something else changed the work
// folder under it, or ends the program through the error report.
#include "conflicts/CheckPhases.h"
#include "conflicts/ErrorReport.h"
#include "windows/SharedWindow.h"

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>

class QLabel;
class QPushButton;

namespace windows {
class ProgressBar;
}

namespace conflicts {

class CheckConflicts : public QDialog, public windows::SharedWindow<CheckConflicts> {
    Q_OBJECT
public:
    // 1 once a check has completed in this run: the first check turns the unit and weapon
    // files into digests, every later one reads them. Outlives the window.
    static inline std::uint8_t DataDigested = 0;

    // Created on first use (running Form_Load) and reused.
    static CheckConflicts* instance();

    QLabel* Label1() const { return m_Label1; } // the current unit's name
    QLabel* Label2() const { return m_Label2; } // the current operation
    QLabel* Label3() const { return m_Label3; } // the current unit's number
    windows::ProgressBar* statusmeter1() const { return m_statusmeter1; }
    QPushButton* Command1() const { return m_Command1; } // "Begin", then "Proceed"

    // The two fills of OfficialMenus (base table, expansion table).
    void AddNonCCtoDatabase();
    void AddOfficalToDataBase();

    // Reads the work folder's unit, weapon and build-menu files into the tables, merges
    // the game's own build menus, runs the conflict scans and fills the main window's
    // three conflict lists. While it runs, commands are busy (windows::CommandsBusy): it
    // yields to the message loop (never while AutoFixing is 1), and no other command may
    // start meanwhile. False when it stopped because something else changed the work
    // folder's files since the reading (CheckFailure::workFolderChanged): the user is told
    // in one box, the window is hidden, and the lists hold no result.
    bool CheckUnits();
    // True when the window's last check stopped so.
    bool stoppedOnWorkFolder() const { return m_stoppedOnWorkFolder; }
    // CheckUnits as a reload of a run of edits: it keeps what it reads for the run's next
    // reload, and given the work files the run wrote since its reload before, reads only
    // those again (CheckRun::keepResults). The tables and lists are as CheckUnits makes them,
    // and it returns as CheckUnits does.
    bool CheckUnitsInRun(const std::optional<QStringList>& changedSinceLastReload);
    // For a reload of a run of edits that wrote the work files changed since its reload
    // before: true when it may be made in place (ReloadInPlace). Nothing is changed or made.
    static bool mayReloadInPlace(const QStringList& changedSinceLastReload);
    // CheckUnitsInRun for a run's unit-number fixes, made in place (conflicts::ReloadUnitsInPlace):
    // the tables, lists and this window as CheckUnitsInRun leaves them, what it reads again and
    // changes in proportion to what the edits changed. The tables must be as the reload before
    // left them. False, with nothing changed, where it cannot be made so; CheckUnitsInRun (after
    // the tables are emptied) must follow.
    bool ReloadInPlace(const QStringList& changedSinceLastReload);
    // True while CheckUnits runs.
    bool checking() const { return m_checking; }

    void Form_Load();
    void Command1_Click();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<CheckConflicts>;
    CheckConflicts();

    bool check(const std::optional<QStringList>* inRun);
    std::optional<conflicts::CheckFailure> runCheck(const std::optional<QStringList>* inRun);
    void stopOnWorkFolder(const conflicts::CheckFailure& failure);
    void yieldToLoop();
    void yieldWhenDue();
    void fileStarted(conflicts::CheckPhase phase);
    void unitRead(int record);
    void barsAsAfterCheck(const conflicts::PhaseFileCounts& files);

    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Label3 = nullptr;
    windows::ProgressBar* m_statusmeter1 = nullptr;
    QPushButton* m_Command1 = nullptr;

    bool m_checking = false;
    bool m_stoppedOnWorkFolder = false;
    int m_total = 0; // unit, weapon and build-menu files counted at the start
    conflicts::CheckState m_state;
    QElapsedTimer m_sinceYield;
};

} // namespace conflicts
