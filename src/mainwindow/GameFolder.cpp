/*
 * Finds, proves and stores the game folder at start-up, and checks it for the patch archive.
 * FindTADir loops over candidates in order: a folder in the choice not yet stored (from --game or
 * an earlier pick), then the stored setting, then the archive library's folder, then a first-start
 * picker. A candidate is accepted only when its path is plain text and totala.exe opens for
 * reading; otherwise ReselectTADir asks again and the loop retries. choose marks a folder as
 * unstored, and StoreTADir later writes it and clears the mark. Every picker here ends the program
 * when the user cancels.
 */
#include "mainwindow/GameFolder.h"

#include "archive/HpiUtil.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Startup.h"
#include "platform/FileNames.h"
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

namespace mainwindow {

namespace {

// Marks the folder as unstored, so that FindTADir prefers it and StoreTADir writes it later.
void choose(TADirChoice& choice, const QString& folder)
{
    choice.folder = folder;
    choice.unstored = true;
}

// A folder given with --game for this run counts as if the user had picked it.
void takeCommandLineFolder(TADirChoice& choice)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no command-line folder to take.
    if (!app)
        return;
    const QString given = app->property("vrnhGameFolder").toString();
    if (given.isEmpty())
        return;
    // Once only: a re-selection later in the same start-up must not be undone.
    app->setProperty("vrnhGameFolder", QString());
    // The folder is made absolute, with no trailing separator.
    choose(choice, platform::withoutTrailingSeparator(QFileInfo(given).absoluteFilePath()));
}

// The first start without a stored folder: ask, then let the user pick until a folder
// holds the game. The folder keeps the case the user chose (disks here tell case apart).
QString pickFirstFolder(TADirChoice& choice)
{
    // Refusing the first question ends the program with exit code 0.
    if (!windows::askYesNo(
            nullptr,
            QStringLiteral("Sorry, but Total Annihilation is not found on your system. Would you like to "
                           "specify a custom path to TA?"),
            QStringLiteral("Error")))
        startup::endAtOnce(0);
    for (;;) {
        const QString picked = windows::BrowseForFolder(
            QStringLiteral("Please select your Total Annihilation directory here"), MainForm::instance());
        if (picked.isEmpty())
            startup::endAtOnce(0);
        // An unusable path has already shown its warning, so the picker simply opens again.
        if (!UsableGameFolder(picked, nullptr))
            continue;
        if (ProbeGameFile(picked, QStringLiteral("totala.exe"))) {
            choose(choice, picked);
            return picked;
        }
        // The busy cursor is off while the user answers, and on again afterwards.
        windows::BusyCursorOff();
        const bool again = windows::askYesNo(nullptr,
                                             QStringLiteral("Sorry, the directory you specified did not have TA "
                                                            "installed, would you like to select again?"),
                                             QStringLiteral("Error"), platform::Icon::Warning);
        windows::BusyCursorOn();
        if (!again)
            startup::endAtOnce(0);
    }
}

} // namespace

bool UsableGameFolder(const QString& picked, QWidget* owner)
{
    // A plain path passes without a box; any other path warns, with owner as the parent.
    if (platform::isPlainPath(picked))
        return true;
    windows::showWarning(owner,
                         QStringLiteral("The folder ") + platform::shownName(picked) +
                             QStringLiteral(" cannot be the game folder: its path holds a name that is not UTF-8 text "
                                            "(or the sign \uFFFD, which stands for one). Rename that folder, or "
                                            "choose another."),
                         QStringLiteral("Game folder"));
    return false;
}

bool ProbeGameFile(const QString& folder, const QString& name)
{
    // An empty folder is rejected before any path is resolved.
    if (folder.isEmpty())
        return false;
    const QString path = platform::resolvePath(folder, name);
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    // Existing as a file is not enough: the file must also open for reading. The QFile is closed
    // again when it goes out of scope.
    return file.open(QIODevice::ReadOnly);
}

QString FindTADir(TADirChoice& choice)
{
    takeCommandLineFolder(choice);
    QString candidate;
    for (;;) {
        // An unstored choice wins over the setting, so a command-line folder or a fresh pick is
        // tried before the stored one.
        candidate = choice.unstored ? choice.folder : settings::readText(settings::TADir);
        if (candidate.isEmpty()) {
            // A buffer of 255 spaces is given to the library to fill; an empty result after
            // trimming means it knew no folder.
            QString buffer(255, QLatin1Char(' '));
            archive::GetTADirectory(buffer);
            buffer = files::TrimAtNull(buffer);
            if (!buffer.isEmpty()) {
                choose(choice, buffer);
                candidate = buffer;
            } else {
                candidate = pickFirstFolder(choice);
            }
        }
        if (platform::isPlainPath(candidate) && ProbeGameFile(candidate, QStringLiteral("totala.exe")))
            break;
        // After a re-pick, choice is unstored again, so the next pass tries the folder just
        // picked.
        ReselectTADir(choice);
    }
    // The proven folder is shown in the main window's label.
    MainForm::instance()->Label1()->setText(candidate);
    return candidate;
}

void ReselectTADir(TADirChoice& choice)
{
    windows::DebugLog(QStringLiteral("TA dir reg failed. (Code 1)"));
    windows::BusyCursorOff();
    windows::showMessage(nullptr,
                         QStringLiteral("The directory for TA you selected is not found. Please select it again."),
                         QStringLiteral("Varnholt"));
    QString picked;
    do {
        picked = windows::BrowseForFolder(QStringLiteral("Please select your Total Annihilation directory"),
                                          MainForm::instance());
        // Cancelling ends the program.
        if (picked.isEmpty())
            startup::endAtOnce(0);
    } while (!UsableGameFolder(picked, nullptr));
    choose(choice, picked);
    windows::DebugLog(QStringLiteral("Killed reg successfully"));
}

void StoreTADir(TADirChoice& choice)
{
    // A folder that is already stored is not written again.
    if (!choice.unstored)
        return;
    settings::writeText(settings::TADir, choice.folder);
    choice.unstored = false;
}

void CheckPatch()
{
    if (ProbeGameFile(gamedata::TADir, QStringLiteral("rev31.gp3")))
        return;
    // The busy cursor is turned off around the warning and back on after it, because start-up goes
    // on.
    windows::BusyCursorOff();
    windows::ShowErrorBox(
        QStringLiteral("WARNING"), QStringLiteral("Warning"),
        QStringLiteral("It appears you do not have the Cavedog 3.1 Patch installed. This program was not "
                       "designed to work on early versions of TA, therefore continue at your own risk. I "
                       "*HIGHLY* reccommend you go get the patch though :)"),
        windows::ErrorBoxPicture::Notice);
    windows::BusyCursorOn();
}

} // namespace mainwindow
