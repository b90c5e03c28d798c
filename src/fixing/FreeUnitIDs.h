#pragma once
// The unit-number viewer: one line per loaded unit with its number, side and name, the
// build picture and weapons of the unit picked in the list, its statistics, the check of
// a typed number, and the list as a report. It reads the tables only.
//
// Loading the window fills the list; "Done" unloads it, so every showing reads the tables
// afresh.

#include "windows/SharedWindow.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace fixing {

class UnitPanel;

class FreeUnitIDs : public QDialog, public windows::SharedWindow<FreeUnitIDs> {
    Q_OBJECT
public:
    QListWidget* List1() const;
    QLabel* Image1() const;
    QGroupBox* Frame3() const;
    QLabel* Label3() const; // unit name
    QLabel* Label4() const; // weapon 1
    QLabel* Label5() const; // weapon 2
    QLabel* Label6() const; // weapon 3
    QLineEdit* Text1() const;
    QPushButton* Command1() const; // Done
    QPushButton* Command2() const; // Check
    QPushButton* Command3() const; // Copy
    QPushButton* Command4() const; // Print
    QPushButton* Command5() const; // Stats Page

    void ListTakenUnitIDs();
    void ShowTakenUnitDetails();
    void CheckUnitID();
    void ShowUnitStats();
    void CopyList();
    void PrintList();
    void Done();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class windows::SharedWindow<FreeUnitIDs>;
    FreeUnitIDs();
    QObject* m_numberBox = nullptr;
    fixing::UnitPanel* m_panel = nullptr;
};

// The line of unit record i in the taken list: the number as "#########0000000", " - ",
// Side, a blank and Name.
QString TakenUnitLine(int unitIndex);
// The statistics text of unit record u, every line ended by CR LF.
QString UnitStatsText(int unitIndex);
// The taken list as a report.
QString TakenUnitsReport(const QListWidget* list);

} // namespace fixing
