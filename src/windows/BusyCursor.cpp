#include "windows/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace windows {

void BusyCursorOn()
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void BusyCursorOff()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace windows
