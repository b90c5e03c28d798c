#pragma once
// The narrow window that names the program and repeats the status line while start-up
// runs and the main window is still hidden.

#include "windows/SharedWindow.h"

#include <QWidget>

class QGroupBox;
class QLabel;

namespace mainwindow {

class Splash : public QWidget, public windows::SharedWindow<Splash> {
    Q_OBJECT
public:
    QLabel* Label1() const { return m_status; }
    QLabel* Label2() const { return m_title; }
    QGroupBox* Frame1() const { return m_frame; }

    // The beta note; start-up calls it once the splash is up and waits for its OK.
    void Form_Activate();
    // Moving the mouse over the frame closes the splash at once.
    void Frame1_MouseMove();

    // Copies a new status line into the splash while it is open; nothing once it is gone.
    static void copyStatus(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class windows::SharedWindow<Splash>;
    Splash();
    void Form_Load();

    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QGroupBox* m_frame = nullptr;
};

} // namespace mainwindow
