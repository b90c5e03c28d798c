#pragma once
// What the debug submenu's commands (DebugCommands.cpp, MainForm's own handlers) decide,
// apart from the windows they show.

#include <QDateTime>
#include <QString>

namespace mainwindow {

namespace debugcommands {

// Why the archive of the game folder with this name cannot be opened; empty when it opens.
QString openFailure(const QString& name);

// The answer of the year-2000 check for a clock that reads now.
QString millenniumAnswer(const QDateTime& now);

} // namespace debugcommands

} // namespace mainwindow
