#include "windows/DebugLog.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "windows/Debugger.h"

#include <QListWidget>

namespace windows {

namespace {
// The list's count was a 16-bit number; past it the oldest line makes room.
constexpr int MaxDebugLines = 32767;
} // namespace

void DebugLog(const QString& message)
{
    if (!gamedata::DebugMode)
        return;
    QListWidget* list = Debugger::instance()->List1();
    if (list->count() >= MaxDebugLines)
        delete list->takeItem(0);
    list->addItem(message);
    platform::clipboard().setText(DebugLogText());
}

QString DebugLogText()
{
    QString text;
    if (!Debugger::isLoaded())
        return text;
    const QListWidget* list = Debugger::instance()->List1();
    for (int i = 0; i < list->count(); ++i) {
        text += list->item(i)->text();
        text += QLatin1String("\r\n");
    }
    return text;
}

} // namespace windows
