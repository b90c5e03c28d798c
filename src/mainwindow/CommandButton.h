#pragma once
// A push button whose caption wraps onto more lines when the button is too narrow for it,
// so long captions stay readable on small windows.

#include <QPushButton>

namespace mainwindow {

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mainwindow
