#pragma once
// The program's error box: a heading blinking red and black, a message and OK.

#include "windows/SharedWindow.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace windows {

// The picture beside the texts: the error cross, or the information sign for notices that
// are not errors.
enum class ErrorBoxPicture { Error, Notice };

class ErrorDialog : public QDialog, public windows::SharedWindow<ErrorDialog> {
    Q_OBJECT
public:
    QLabel* Image1() const { return m_image; }
    QLabel* Label1() const { return m_heading; }
    QLabel* Label2() const { return m_message; }
    QPushButton* Command1() const { return m_ok; }
    QTimer* Timer1() const { return m_timer; }

    // Sets caption, heading and message, sizes the box to the message and makes the
    // heading red, starting a new blink period.
    void prepare(const QString& heading, const QString& title, const QString& message,
                 ErrorBoxPicture picture = ErrorBoxPicture::Error);
    ErrorBoxPicture picture() const { return m_picture; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<ErrorDialog>;
    ErrorDialog();
    void Command1_Click();
    void Timer1_Timer();
    void setHeadingColour(const QColor& colour);

    QLabel* m_image = nullptr;
    ErrorBoxPicture m_picture = ErrorBoxPicture::Error;
    QLabel* m_heading = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
};

// Plays the error sound, logs the message and shows the error box modally.
void ShowErrorBox(const QString& heading, const QString& title, const QString& message,
                  ErrorBoxPicture picture = ErrorBoxPicture::Error);

} // namespace windows
