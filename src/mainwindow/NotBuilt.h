#pragma once
// Commands of the main window whose windows are not in the program yet. Each stays
// disabled, with the buttons that repeat it: at start, and whatever the check chain
// switches on later. Remove a name here once its window works.

#include <QString>
#include <QStringList>

namespace notbuilt {

inline const QStringList Items = {
};

// The menu item a button of the main window runs ("Command8" -> "backupmanager"); empty
// for anything that is not one of the eight buttons.
QString itemOfButton(const QString& button);

// True for a listed menu item and for a button that runs one.
bool isNotBuilt(const QString& itemOrButton);

} // namespace notbuilt
