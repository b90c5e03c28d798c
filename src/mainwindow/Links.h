#pragma once
// The outside addresses the main window's help menu, the about box and the link browser
// name and open.

#include "gamedata/SupportMail.h"

#include <QString>

namespace mainwindow {

namespace links {

inline const QString& SupportMail = gamedata::SupportMailAddress;
inline const QString NewsPage = QStringLiteral("http://www.gildfern.example/vrnh/news.html");
inline const QString TeamSite = QStringLiteral("http://www.gildfern.example/");
inline const QString Forums = QStringLiteral("http://www.gildfern.example/forums/");
inline const QString HomePage = QStringLiteral("http://www.gildfern.example/vrnh/");
inline const QString MailingList = QStringLiteral("http://www.gildfern.example/vrnh/list.html");
inline const QString GameNewsSite = QStringLiteral("http://www.tanews.example/");
inline const QString GameDevSite = QStringLiteral("http://www.tadev.example/");
// The author's page about game modifications (the table viewer's forbidden button).
inline const QString ModdingPage = QStringLiteral("http://www.gildfern.example/tobrel/mods.html");

// The link browser's other sites: a caption and its address.
struct Site {
    const char* caption;
    QString address;
};
inline const Site VolunteerComputing = {"Cloud Crunch", QStringLiteral("http://www.cloudcrunch.example/")};
inline const Site SoftwareDownloads = {"FileBarn", QStringLiteral("http://www.filebarn.example/")};
inline const Site GameServers = {"FragNet", QStringLiteral("http://www.fragnet.example/")};
inline const Site GameNews = {"TA News", GameNewsSite};
inline const Site SecondGameNews = {"Commander's Post", QStringLiteral("http://www.commanderspost.example/")};
inline const Site UnitPacks = {"Unit Depot", QStringLiteral("http://www.unitdepot.example/")};
inline const Site UnitDevelopment = {"TA Dev", GameDevSite};
inline const Site OtherGameNews = {"Starfall News", QStringLiteral("http://www.starfallnews.example/")};
inline const Site OtherGameMod1 = {"Deep Orbit", QStringLiteral("http://www.starfallnews.example/deeporbit/")};
inline const Site OtherGameMod2 = {"Iron Tide", QStringLiteral("http://www.starfallnews.example/irontide/")};
inline const Site OtherGameMod3 = {"Last Light", QStringLiteral("http://www.starfallnews.example/lastlight/")};
inline const char OtherGame[] = "Starfall Tactics";

} // namespace links

} // namespace mainwindow
