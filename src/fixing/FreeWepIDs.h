#pragma once
// The weapon-ID viewer: the IDs weapons use (one line per weapon, with its name or its
// section name) and the IDs from 1 to 255 that none uses, the units that use a weapon
// picked in the taken list, and the list on view as a report. It reads the tables only.
//
// "Done" only hides the window, so it keeps its view and option; every showing builds the
// view on show again from the current tables, whose record numbers change with each fix.

#include "windows/SharedWindow.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QRadioButton;

namespace fixing {

class FreeWepIDs : public QDialog, public windows::SharedWindow<FreeWepIDs> {
    Q_OBJECT
public:
    QListWidget* List1() const;    // taken IDs, sorted
    QListWidget* List2() const;    // free IDs
    QPushButton* Command1() const; // Done
    QPushButton* Command2() const; // Taken ID's
    QPushButton* Command3() const; // Free ID's
    QPushButton* Command4() const; // Copy
    QPushButton* Command5() const; // Print
    QRadioButton* Option1() const; // "[name]": section names
    QRadioButton* Option2() const; // "name=": names

    // Shows the window modally, its view built from the tables as they are now. Returns
    // when the window is hidden.
    void showModally();

    void ListTakenWeaponIDs();
    void Option1_Click();
    void Option2_Click();
    void Command2_Click();
    void ListFreeWeaponIDs();
    void ShowUnitsUsingWeapon();
    void CopyList();
    void PrintList();
    void Done();

    // True while the taken list is on view.
    bool showingTaken() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<FreeWepIDs>;
    FreeWepIDs();
    void fillTaken(bool sectionNames);
    void fillFree();
    QString report() const;
};

// The line of weapon record i in the taken list: the ID as "000", " - ", then the
// section name or the weapon's name.
QString TakenWeaponLine(int weaponIndex, bool sectionName);
// The heading and one line per use of weapon record w's section by a unit.
QString UnitsUsingWeaponReport(int weaponIndex);

} // namespace fixing
