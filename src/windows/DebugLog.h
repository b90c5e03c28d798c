#pragma once
// The debug log: lines exist only in debug mode; each one goes to the Debugger window and
// the whole log is republished on the clipboard, so it survives a crash right after.

#include <QString>

namespace windows {

void DebugLog(const QString& message);

// Every line of the Debugger window's list in order, each followed by CR LF.
QString DebugLogText();

} // namespace windows
