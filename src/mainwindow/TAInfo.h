#pragma once
// Figures about the game installation as the last conflict check read it: units by side,
// builders, weapons, build-menu entries, maps, the size of the archives (unpacked on
// request) and how often the program has run. Every opening counts anew.

#include "windows/SharedWindow.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mainwindow {

class TAInfo : public QDialog, public windows::SharedWindow<TAInfo> {
    Q_OBJECT
public:
    // Text1 to Text10.
    QLineEdit* text(int n) const;
    QLabel* Label10() const;
    QPushButton* Command1() const; // Close
    QPushButton* Command2() const; // Calculate

    void Command2_Click();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<TAInfo>;
    TAInfo();
    void Form_Load();
    void Command1_Click();
};

} // namespace mainwindow
