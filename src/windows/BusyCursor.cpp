#include "windows/BusyCursor.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QMetaObject>

namespace windows {

namespace {

int s_runs = 0;
bool s_offPending = false; // BusyCursorOff came in a run: the hourglass goes at the next wait
QMetaObject::Connection s_beforeWait;

void restoreAll()
{
    s_offPending = false;
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void BusyCursorOn()
{
    s_offPending = false;
    if (const QCursor* cursor = QApplication::overrideCursor()) {
        if (cursor->shape() != Qt::WaitCursor)
            QApplication::changeOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

void BusyCursorOff()
{
    if (s_runs > 0 && QApplication::overrideCursor()) {
        s_offPending = true;
        return;
    }
    restoreAll();
}

BusyCursorRun::BusyCursorRun()
{
    if (s_runs++ > 0)
        return;
    // A box waits for the user in a loop of its own: the pointer is the usual one there.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        s_beforeWait = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
            if (s_offPending)
                restoreAll();
        });
}

BusyCursorRun::~BusyCursorRun()
{
    if (--s_runs > 0)
        return;
    QObject::disconnect(s_beforeWait);
    if (s_offPending)
        restoreAll();
}

} // namespace windows
