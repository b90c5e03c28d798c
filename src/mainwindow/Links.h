#pragma once
// The outside addresses the main window's help menu names and opens.

#include "core/SupportMail.h"

#include <QString>

namespace links {

inline const QString& SupportMail = SupportMailAddress;
inline const QString NewsPage = QStringLiteral("http://www.gildfern.example/vrnh/news.html");
inline const QString TeamSite = QStringLiteral("http://www.gildfern.example/");
inline const QString Forums = QStringLiteral("http://www.gildfern.example/forums/");
inline const QString HomePage = QStringLiteral("http://www.gildfern.example/vrnh/");
inline const QString GameNewsSite = QStringLiteral("http://www.tanews.example/");
inline const QString GameDevSite = QStringLiteral("http://www.tadev.example/");

} // namespace links
