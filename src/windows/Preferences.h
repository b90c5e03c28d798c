#pragma once
// The options dialog, and at the same time the live option store: every part of the
// program reads an option straight from its control here. Loaded once, then kept hidden
// for the whole run; shown modally by the main window's preferences command.

#include "windows/SharedWindow.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace windows {

class Preferences : public QDialog, public windows::SharedWindow<Preferences> {
    Q_OBJECT
public:
    // The two widths of the window, in twips.
    static constexpr int NarrowWidth = 5355;
    static constexpr int WideWidth = 9630;

    QLineEdit* hpiview() const;
    QPushButton* Command1() const; // OK
    QPushButton* Command2() const; // Find
    QPushButton* Command3() const; // Cancel
    QPushButton* Command4() const; // More >> / Less <<
    QPushButton* Command5() const; // Regenerate Precache Files
    QRadioButton* ver30plus() const;
    QRadioButton* below30() const;
    QCheckBox* Nicepics() const;
    QRadioButton* newidyes() const;
    QRadioButton* newidno() const;
    QRadioButton* soundsyes() const;
    QRadioButton* soundsno() const;
    QCheckBox* editcavedog() const;
    QCheckBox* enablefixing() const;
    QCheckBox* NoHistory() const;
    QCheckBox* makebackups() const;
    QCheckBox* WriteInfo() const;
    QCheckBox* usePoxy() const;
    QLineEdit* proxyServer() const;
    QLineEdit* proxyPort() const;
    QCheckBox* nopurgelog() const;
    QCheckBox* noMiniProg() const;
    QCheckBox* AdvHPI() const;
    QCheckBox* SkipBY() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<Preferences>;
    Preferences();
    void Form_Load();
    void selectSound();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void AdvHPI_Click();
    void editcavedog_Click();
    void usePoxy_Click();
};

} // namespace windows
