#pragma once
// The about box: the program's name and version, the credits, the team logo, two
// spinning pictures and a clock of how long the machine has been running.

#include "windows/SharedWindow.h"

#include <QDialog>
#include <QVector>

#include <cstdint>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace mainwindow {

class About : public QDialog, public windows::SharedWindow<About> {
    Q_OBJECT
public:
    QLabel* Label4() const { return m_Label4; }
    QLabel* Label5() const { return m_Label5; }
    QLabel* Image1(int i) const { return m_Image1[i]; }
    QLabel* Image2(int i) const { return m_Image2[i]; }
    QLabel* Image4() const { return m_Image4; }
    QPlainTextEdit* Text1() const { return m_Text1; }
    QPushButton* Command1() const { return m_Command1; }
    QPushButton* Command2() const { return m_Command2; }
    QTimer* Timer1() const { return m_Timer1; }
    QTimer* Timer2() const { return m_Timer2; }

    // The uptime text for a number of milliseconds since the machine started:
    // "Windows has been running for hh:mm:ss", seconds rounded half to even, hours as
    // many as there are.
    static QString uptimeText(std::int64_t milliseconds);

    // The animation picture on show (1 to 15); kept for the whole run, 0 before the
    // first tick.
    static int animationFrame() { return s_animationFrame; }

    void Timer1_Timer();
    void Timer2_Timer();
    void Image1_Click();
    void Image4_Click();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class windows::SharedWindow<About>;
    About();
    void Form_Load();
    void Command1_Click();
    void Command2_Click();

    QLabel* m_Label4 = nullptr;
    QLabel* m_Label5 = nullptr;
    QLabel* m_Image1[2] = {};
    QVector<QLabel*> m_Image2;
    QLabel* m_Image4 = nullptr;
    QPlainTextEdit* m_Text1 = nullptr;
    QPushButton* m_Command1 = nullptr;
    QPushButton* m_Command2 = nullptr;
    QTimer* m_Timer1 = nullptr;
    QTimer* m_Timer2 = nullptr;

    static inline int s_animationFrame = 0;
};

} // namespace mainwindow
