#include "mainwindow/GameFolder.h"

#include "archive/HpiUtil.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Startup.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/Pickers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

// A folder given with --game for this run is stored as if the user had picked it.
void takeCommandLineFolder()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QString given = app->property("vrnhGameFolder").toString();
    if (given.isEmpty())
        return;
    // Once only: a re-selection later in the same start-up must not be undone.
    app->setProperty("vrnhGameFolder", QString());
    setting::writeText(setting::TADir, withoutTrailingSeparator(QFileInfo(given).absoluteFilePath()));
}

// The first start without a stored folder: ask, then let the user pick until a folder
// holds the game. The folder keeps the case the user chose (disks here tell case apart).
QString pickFirstFolder()
{
    if (!core::askYesNo(nullptr,
                        QStringLiteral("Sorry, but Total Annihilation is not found on your system. Would you like to "
                                       "specify a custom path to TA?"),
                        QStringLiteral("Error")))
        startup::endAtOnce(0);
    for (;;) {
        const QString picked = BrowseForFolder(QStringLiteral("Please select your Total Annihilation directory here"),
                                               MainForm::instance());
        if (picked.isEmpty())
            startup::endAtOnce(0);
        if (ProbeGameFile(picked, QStringLiteral("totala.exe"))) {
            setting::writeText(setting::TADir, picked);
            return setting::readText(setting::TADir, QStringLiteral("[dbl-click here]"));
        }
        BusyCursorOff();
        const bool again = core::askYesNo(nullptr,
                                          QStringLiteral("Sorry, the directory you specified did not have TA "
                                                         "installed, would you like to select again?"),
                                          QStringLiteral("Error"), platform::Icon::Warning);
        BusyCursorOn();
        if (!again)
            startup::endAtOnce(0);
    }
}

} // namespace

bool ProbeGameFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return false;
    const QString path = platform::resolvePath(folder, name);
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

QString FindTADir()
{
    takeCommandLineFolder();
    QString candidate;
    for (;;) {
        candidate = setting::readText(setting::TADir);
        if (candidate.isEmpty()) {
            QString buffer(255, QLatin1Char(' '));
            GetTADirectory(buffer);
            buffer = TrimAtNull(buffer);
            if (!buffer.isEmpty()) {
                setting::writeText(setting::TADir, buffer);
                candidate = buffer;
            } else {
                candidate = pickFirstFolder();
            }
        }
        if (ProbeGameFile(candidate, QStringLiteral("totala.exe")))
            break;
        ReselectTADir();
    }
    MainForm::instance()->Label1()->setText(candidate);
    return candidate;
}

void ReselectTADir()
{
    DebugLog(QStringLiteral("TA dir reg failed. (Code 1)"));
    BusyCursorOff();
    core::showMessage(nullptr,
                      QStringLiteral("The directory for TA you selected is not found. Please select it again."),
                      QStringLiteral("Varnholt"));
    const QString picked =
        BrowseForFolder(QStringLiteral("Please select your Total Annihilation directory"), MainForm::instance());
    if (picked.isEmpty())
        startup::endAtOnce(0);
    setting::writeText(setting::TADir, picked);
    DebugLog(QStringLiteral("Killed reg successfully"));
}

void CheckPatch()
{
    if (ProbeGameFile(TADir, QStringLiteral("rev31.gp3")))
        return;
    BusyCursorOff();
    ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("Warning"),
                 QStringLiteral("It appears you do not have the Cavedog 3.1 Patch installed. This program was not "
                                "designed to work on early versions of TA, therefore continue at your own risk. I "
                                "*HIGHLY* reccommend you go get the patch though :)"),
                 ErrorBoxPicture::Notice);
    BusyCursorOn();
}
