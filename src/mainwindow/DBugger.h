#pragma once
// A look into the unit, weapon and build-menu tables as the conflict check left them:
// every record in three sorted lists with their counts, and all fields of a clicked
// record. It changes nothing in the tables.

#include "windows/SharedWindow.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace windows {
class ProgressBar;
}

namespace mainwindow {

class DBugger : public QDialog, public windows::SharedWindow<DBugger> {
    Q_OBJECT
public:
    QListWidget* list(int n) const;  // List1 units, List2 weapons, List3 build menus
    QLabel* countLabel(int n) const; // Label1 to Label3
    QPlainTextEdit* Text1() const;   // weapon details
    QPlainTextEdit* Text2() const;   // build-menu details
    QPlainTextEdit* Text3() const;   // unit details
    QPushButton* Command1() const;   // load data
    QPushButton* Command2() const;
    windows::ProgressBar* bar1() const;

    void Command1_Click();
    void Command2_Click();
    void List1_Click();
    void List2_Click();
    void List3_Click();

    // The detail texts of one record, each line ended by CR LF.
    static QString unitDetails(int k);
    static QString weaponDetails(int k);
    static QString buildMenuDetails(int k);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<DBugger>;
    DBugger();
};

} // namespace mainwindow
