#pragma once
// The maker's support mail address. The deletion failsafe's text, the conflict check's
// error report and the main window's mail command all name this one address.

#include <QString>

namespace gamedata {

inline const QString SupportMailAddress = QStringLiteral("vrnh@gildfern.example");

} // namespace gamedata
