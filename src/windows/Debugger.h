#pragma once
// The debug log window: one list, one line per logged message, oldest first.

#include "windows/SharedWindow.h"

#include <QWidget>

class QListWidget;

namespace windows {

// Created hidden on first use and reused; closing it discards it with its lines.
class Debugger : public QWidget, public windows::SharedWindow<Debugger> {
    Q_OBJECT
public:
    QListWidget* List1() const { return m_list; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class windows::SharedWindow<Debugger>;
    Debugger();
    QListWidget* m_list = nullptr;
};

} // namespace windows
