#pragma once
// The unit chooser: every loaded unit, with the picked unit's name, weapons, picture and,
// on request, its statistics. The editor shows it modally and reads the selected line
// afterwards. The list is made once, when the window is loaded; "Done" only hides it.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <optional>

namespace fixing {
class UnitPanel;
}

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace buildmenus {

class ListOfUnits : public QDialog, public windows::SharedWindow<ListOfUnits> {
    Q_OBJECT
public:
    QListWidget* List1() const;
    QPushButton* Command1() const; // Done
    QGroupBox* Frame3() const;
    QLabel* Label3() const; // unit name
    QLabel* Label4() const; // weapon 1
    QLabel* Label5() const; // weapon 2
    QLabel* Label6() const; // weapon 3
    QLabel* Image1() const;
    QPushButton* Command5() const; // Stats Page

    void FillUnitList();
    void ShowPickedUnitDetails();
    void ShowUnitStatistics();
    void CloseUnitList();

    // The unit record of the selected line; nothing when no line is selected.
    std::optional<int> selectedUnit() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ListOfUnits>;
    ListOfUnits();
    fixing::UnitPanel* m_panel = nullptr;
};

} // namespace buildmenus
