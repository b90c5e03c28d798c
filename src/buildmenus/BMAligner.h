#pragma once
// The build-menu aligner: moves every build-menu entry of the add-ons to its builder's
// first free place when that comes before its own, in five passes over all entries. Each
// move is one archive edit followed by a reload of all data. It refuses to start while
// build-menu conflicts are listed; while it runs, it and the main window take no input
// and its close box does nothing.

#include "windows/SharedWindow.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QPushButton;

namespace archive {
class EditRun;
}
namespace windows {
class ProgressBar;
}

namespace buildmenus {

class BMAligner : public QDialog, public windows::SharedWindow<BMAligner> {
    Q_OBJECT
public:
    QLabel* Label1() const;
    QLabel* Label2() const; // the builder
    QLabel* Label3() const; // the unit being aligned
    QLabel* Label4() const; // the archive
    QLabel* Label5() const; // menu and button
    QLabel* Label10() const;
    windows::ProgressBar* ccrpProgressBar1() const;
    QPushButton* Command1() const; // Begin, then Done
    QPushButton* Command2() const; // Cancel

    // 1 where an entry of the builder last given to ReloadInfo sits: (menu - 2) * 6 + button
    // for menus 2 to 8, buttons 0 to 5.
    std::array<std::uint8_t, 42> MenuOccupied{};

    void ReloadInfo(const QString& thebuildername);
    // run: the aligner's run of edits, if any.
    void ModifyMenu(int& BuildID, archive::EditRun* run = nullptr);
    void AlignBuildMenus();
    void CancelAligner();

    bool running() const { return m_running; }

    // Told the seconds each ReloadInfo took; for measuring a run (nothing when unset).
    static void setReloadInfoProbe(std::function<void(double)> probe);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<BMAligner>;
    BMAligner();
    void run();
    void makeGrids();

    bool m_running = false;
    bool m_reloaded = false; // set when the tables were read again, until the run has caught up
    // Every builder's grid (its name lower-cased), made from the tables once per reload
    // while a run goes on.
    QHash<QString, std::array<std::uint8_t, 42>> m_grids;
};

} // namespace buildmenus
