#pragma once
// What the program is for and how to use it, with one button that closes the window.

#include "windows/SharedWindow.h"

#include <QDialog>

class QPushButton;

namespace mainwindow {

class WhatISVRNH : public QDialog, public windows::SharedWindow<WhatISVRNH> {
    Q_OBJECT
public:
    QPushButton* Command1() const { return m_close; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<WhatISVRNH>;
    WhatISVRNH();
    void Command1_Click();

    QPushButton* m_close = nullptr;
};

} // namespace mainwindow
