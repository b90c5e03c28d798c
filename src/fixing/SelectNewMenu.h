#pragma once
// The new-position chooser: the builder's menu pages 2 to 8, one at a time as six squares,
// with every position an entry of the builder holds marked; the first free position is
// preselected, the user may pick another free one, and Proceed moves the entry there.
//
// The build-menu conflict window fills the hidden labels (Label4 = the builder's record in
// Units, Label5 = the moving entry's record in BuildMenus) and Image1 (the moving unit's
// picture), calls ReloadInfo and shows the window with showModally(), which runs
// ActivateNewMenu once it is up. The grid is built from the moving entry's own builder
// (its UnitMenu), the key the conflict check compares.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <array>
#include <cstdint>

namespace archive {
class EditRun;
}
class QLabel;
class QPushButton;
class QScrollBar;

namespace fixing {

class SelectNewMenu : public QDialog, public windows::SharedWindow<SelectNewMenu> {
    Q_OBJECT
public:
    enum CellState : std::uint8_t { Free = 0, Taken = 1, Chosen = 2 };
    struct Cell {
        std::uint8_t State = Free;
        int UnitIndex = 0; // with Taken: the unit built there, NumberOfUnits + 1 when it is not loaded
    };
    static constexpr int Menus = 9; // rows 0 to 8; only 2 to 8 are shown and chosen
    static constexpr int Buttons = 6;

    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QLabel* Label4() const; // hidden: the builder's record number in Units
    QLabel* Label5() const; // hidden: the moving entry's record number in BuildMenus
    QLabel* Image1() const; // hidden: the moving unit's build picture
    QLabel* Picture1(int index) const;
    QScrollBar* HScroll1() const;
    QPushButton* Command1() const; // "&Automatic selection"
    QPushButton* Command2() const; // "&Proceed"
    QPushButton* Command3() const; // "Cancel"

    const Cell& cell(int menu, int button) const { return m_grid[std::size_t(menu * Buttons + button)]; }
    int CurrentMenu() const { return m_currentMenu; }

    void showModally();
    // Rebuilds the grid for the moving entry's builder and draws the page.
    void ReloadInfo();
    // Draws the six squares of the page shown.
    void UpdatePics();
    // The activation work of one showing: the preselection; in automatic mode also the move,
    // an edit of the Auto Fixer's run.
    void ActivateNewMenu(archive::EditRun* run = nullptr);
    void AutoSelectButton();
    void ApplyNewPosition(archive::EditRun* run = nullptr);
    void CancelNewPosition();
    void ShowMenuPage();
    // A mouse button pressed on square index.
    void ChooseButton(int index, Qt::MouseButton button);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<SelectNewMenu>;
    SelectNewMenu();
    Cell& at(int menu, int button) { return m_grid[std::size_t(menu * Buttons + button)]; }

    std::array<Cell, Menus * Buttons> m_grid{};
    int m_currentMenu = 2;
};

} // namespace fixing
