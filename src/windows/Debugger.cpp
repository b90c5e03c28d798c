/*
 * A top-level window holding one list that always fills it; closing the window calls unload after
 * the close event is accepted.
 */
#include "windows/Debugger.h"

#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QListWidget>

namespace windows {

using namespace windows;

Debugger::Debugger()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("Debugger"));
    setWindowTitle(QStringLiteral("De-Bugger Window"));
    // The list's place and size are given in twips, the same unit that twips() converts for the
    // window size below.
    buildControls(this, {
                            {"List1", ControlKind::List, nullptr, {}, 0, 0, 6735, 4335},
                        });
    m_list = control<QListWidget>(this, "List1");
    resize(twips(6735), twips(4335));
}

void Debugger::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

// The list follows every resize, so the 6735 by 4335 layout only sets the starting size.
void Debugger::resizeEvent(QResizeEvent*) { m_list->setGeometry(rect()); }

} // namespace windows
