#pragma once
// The link browser: fourteen buttons in four frames, each opening one web or mail
// address; the window stays open.

#include "windows/SharedWindow.h"

#include <QDialog>

class QPushButton;

namespace mainwindow {

class weblinks : public QDialog, public windows::SharedWindow<weblinks> {
    Q_OBJECT
public:
    // Command1 to Command14.
    QPushButton* button(int n) const;
    // The address button n opens.
    static QString address(int n);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<weblinks>;
    weblinks();
    void Command_Click(int n);
};

} // namespace mainwindow
