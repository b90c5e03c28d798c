/*
 * Maps each of the eight main-window buttons to the menu item it runs, so that a button counts as
 * not built exactly when its item is listed in Items.
 */
#include "mainwindow/NotBuilt.h"

namespace notbuilt {

QString itemOfButton(const QString& button)
{
    struct Row {
        const char* button;
        const char* item;
    };
    static const Row rows[] = {
        {"Command1", "menumodifier"},      {"Command2", "takenwep"},         {"Command3", "takenuids"},
        {"Command4", "printwepconflicts"}, {"Command5", "bmalignerbutton"},  {"Command6", "orphandetect2000"},
        {"Command7", "copyhapi"},          {"Command8", "backupmanager"},
    };
    for (const Row& r : rows) {
        if (button == QLatin1String(r.button))
            return QString::fromLatin1(r.item);
    }
    return {};
}

bool isNotBuilt(const QString& itemOrButton)
{
    const QString item = itemOfButton(itemOrButton);
    // A button is judged by its item, for example "Command8" checks "backupmanager"; any other
    // name is looked up as it stands.
    return Items.contains(item.isEmpty() ? itemOrButton : item);
}

} // namespace notbuilt
