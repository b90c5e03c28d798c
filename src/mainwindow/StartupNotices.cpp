/*
 * Keeps per-user counters and once-only flags in the settings store and builds the text shown at
 * the end of start-up. RaiseRunCounter, ShowHistory and FirstRunNotice each read a setting and
 * write it back, so each call changes what the next run sees.
 */
#include "mainwindow/StartupNotices.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/Preferences.h"

#include <QCheckBox>

#include <cmath>

namespace mainwindow {

void RaiseRunCounter()
{
    // The stored count is read as its leading number, and a non-finite result counts as zero. For
    // example, a stored "41" is written back as 42.
    double runs = platform::numericPrefix(settings::readText(settings::Executions));
    if (!std::isfinite(runs))
        runs = 0;
    settings::writeText(settings::Executions, platform::generalForm(runs + 1));
}

QString StartupUserName()
{
    // An empty name, including one that is empty only after trimming, falls back to the fixed
    // default.
    const QString name = files::TrimAtNull(platform::system().userName().left(255));
    return name.isEmpty() ? QStringLiteral("default user") : name;
}

QString GreetingLine(const QDate& today, const QString& user)
{
    const QString date = today.toString(QStringLiteral("MM-dd-yyyy"));
    QString greeting = QStringLiteral("Welcome to VRNH");
    // The date is compared as text in month-day-year form. A few fixed days swap the greeting's
    // opening words, and every other day keeps the default.
    if (date == QLatin1String("01-01-1900"))
        greeting = QStringLiteral("Haha Millenium bug");
    else if (date == QLatin1String("01-01-2000"))
        greeting = QStringLiteral("HAPPY NEW MILLENIUM");
    else if (date == QLatin1String("12-25-1999"))
        greeting = QStringLiteral("Merry Christmas");
    return greeting + QLatin1Char(' ') + user +
           QStringLiteral("! Use the Ops Menu to select the actions(s) to perform.");
}

void ShowHistory()
{
    const QString key = settings::HistoryOfferedKey(gamedata::VersionLabel);
    // The key depends on the version label, and the value is set to OK before the checks. The
    // history is therefore offered at most once per version, even when the preference suppresses
    // it or no file exists.
    const QString seen = platform::settings().value(key);
    platform::settings().setValue(key, QStringLiteral("OK"));
    if (!seen.isEmpty() || windows::Preferences::instance()->NoHistory()->isChecked())
        return;
    const QString history = files::resolveExistingPath(gamedata::ProgramDir + QStringLiteral("/history.txt"));
    if (files::FileExists(history))
        windows::OpenTextDocument(history);
}

void FirstRunNotice()
{
    // The notice shows only while the setting reads exactly Yes. No is written only after the box
    // call returns.
    if (settings::readText(settings::FirstRun) != QLatin1String("Yes"))
        return;
    windows::ShowErrorBox(
        QStringLiteral("NOTICE"), QStringLiteral("NOTE"),
        QStringLiteral("This appears to be the first time you have run Varnholt. It is recommended you "
                       "check for a new version by clicking the globe in the bottom right of the window."),
        windows::ErrorBoxPicture::Notice);
    settings::writeText(settings::FirstRun, QStringLiteral("No"));
}

} // namespace mainwindow
