#include "windows/BusyCursor.h"

#include <QApplication>
#include <QCursor>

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
