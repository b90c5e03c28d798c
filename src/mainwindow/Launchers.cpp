// The main window's commands that open other windows, the help texts in the shared text
// viewer, the web and mail links and the change of the game folder. The handlers are
// MainForm's own.

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/About.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/GameFolder.h"
#include "mainwindow/Links.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Reports.h"
#include "mainwindow/Startup.h"
#include "mainwindow/TAInfo.h"
#include "mainwindow/WhatISVRNH.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/DebugLog.h"
#include "windows/GenericForm.h"
#include "windows/Pickers.h"
#include "windows/Preferences.h"
#include "windows/Sounds.h"

#include <QLabel>
#include <QUrl>

namespace mainwindow {

namespace {

// The status line shows a text of the command while its window is open, then its old one.
class StatusWhileOpen {
public:
    // Saves the current status text and shows the new one. The destructor restores the saved text,
    // so when a modal window returns, the old status is back. Copying is deleted so that the
    // restore happens only once.
    StatusWhileOpen(MainForm* form, const QString& text)
        : m_form(form)
        , m_saved(form->statusText())
    {
        form->setStatus(text);
    }
    ~StatusWhileOpen() { m_form->setStatus(m_saved); }
    StatusWhileOpen(const StatusWhileOpen&) = delete;
    StatusWhileOpen& operator=(const StatusWhileOpen&) = delete;

private:
    MainForm* m_form;
    QString m_saved;
};

// Plays the command sound, then shows the help text in the shared viewer.
void showHelp(const MainForm* form, const QString& text)
{
    reports::commandSound(form);
    windows::GenericForm::showText(text);
}

} // namespace

// ---- windows -------------------------------------------------------------------------------------

void MainForm::abbot_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The status text holds for as long as the modal window below stays open.
    const StatusWhileOpen status(this, QStringLiteral("Send me a Pentium III... you know you want to... ;)"));
    windows::DebugLog(QStringLiteral("abbot showing"));
    platform::modal().showModal(About::instance());
}

void MainForm::prefs_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    const StatusWhileOpen status(this, QStringLiteral("Use the preferences to customise the functionality of VRNH."));
    windows::DebugLog(QStringLiteral("Preferences show 1"));
    platform::modal().showModal(windows::Preferences::instance());
}

void MainForm::tainfobutton_Click()
{
    if (!chain::mayStart())
        return;
    // Every opening counts anew, from a window in its design state.
    TAInfo::unload();
    // The window is shown modally, and the handler waits until it closes.
    platform::modal().showModal(TAInfo::instance());
}

void MainForm::whatsthis_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::DebugLog(QStringLiteral("form12 showed"));
    platform::modal().showModal(WhatISVRNH::instance());
}

// ---- help texts ------------------------------------------------------------------------------------

void MainForm::findconflicts_Click()
{
    if (!chain::mayStart())
        return;
    showHelp(this, QStringLiteral("To find conflicts, simply choose 'Auto Check' from the Ops Menu on the main screen. "
                                  "Then the program will load data and check for conflicts. You will see a list of "
                                  "any conflicts in the list boxes."));
}

void MainForm::getdev_Click()
{
    if (!chain::mayStart())
        return;
    showHelp(this, QStringLiteral("Once you have loaded the data (Ctrl+A, or Ops Menu... Auto Check), you can goto Ops "
                                  "Menu... Other... Development Info and choose which things to view: Build menu "
                                  "positions, Free weapon IDs or taken unit IDs."));
}

void MainForm::howdoifixconflicts_Click()
{
    if (!chain::mayStart())
        return;
    showHelp(this,
             QStringLiteral("To fix conflicts is really simple. From the main screen, press the Ops Menu and choose "
                            "Auto Check (or press Ctrl+A). The program will then load and check the data for "
                            "conflicts. When that is done, in the 'Conflicts Today' section of the main window you "
                            "will see a list of any conflicts that were detected. Simply click on a conflict you wish "
                            "to fix and it will bring up a dialog, click the FIX button and the unit will be made "
                            "conflict free!"));
}

void MainForm::useorphandetector_Click()
{
    if (!chain::mayStart())
        return;
    showHelp(this, QStringLiteral("The Orphan Detector searches for weapons and build menus that are not associated "
                                  "with any units. For example, the Mind Gun in WEAPONS.TDF isn't used by any units, "
                                  "but still takes up an ID. The Orphan Detector will notice that and give you the "
                                  "option to delete it. Goto Ops Menu... Other... Development Info... and choose "
                                  "Orphan Detector to begin."));
}

void MainForm::restorefilefrombackup_Click()
{
    if (!chain::mayStart())
        return;
    showHelp(this, QStringLiteral("In the unlikely event that a unit doesn't work after using Varnholt, simply choose "
                                  "the Backup Manager option from the Ops Menu... Other, select the unit and press "
                                  "restore. The unit file will then be restored to the backup version. NOTE: The "
                                  "Backup Manager MUST be used before loading any data or checking for conflicts."));
}

// ---- links ---------------------------------------------------------------------------------------------

void MainForm::vrnhnewslinkage_Click()
{
    if (!chain::mayStart())
        return;
    files::OpenURL(links::NewsPage);
}

void MainForm::gildfernweb_Click()
{
    if (!chain::mayStart())
        return;
    // This link plays button.wav instead of the command sound.
    windows::PlaySound(QStringLiteral("button.wav"));
    files::OpenURL(links::TeamSite);
}

void MainForm::vrnhforums_Click()
{
    if (!chain::mayStart())
        return;
    files::OpenURL(links::Forums);
}

void MainForm::myhp_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    files::OpenURL(links::HomePage);
}

void MainForm::newslink_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    files::OpenURL(links::GameNewsSite);
}

void MainForm::devlink_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    files::OpenURL(links::GameDevSite);
}

void MainForm::mailvrnh_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Yes opens a mail to support. The subject is the quoted version text from Label2,
    // percent-encoded so that the quotes, spaces and brackets survive in the mailto link.
    if (windows::askYesNo(this, QStringLiteral("Have you READ the FAQ.TXT to check if your problem is listed there?"),
                          QStringLiteral("RTFM"), platform::Icon::None)) {
        const QString subject = QLatin1Char('"') + QStringLiteral("Varnholt (version ") + m_Label2->text() +
                                QStringLiteral(")") + QLatin1Char('"');
        files::OpenURL(QStringLiteral("mailto:") + links::SupportMail + QStringLiteral("?subject=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(subject)));
        return;
    }
    // No opens faq.txt from the program folder, but only when that file exists.
    const QString faq = gamedata::ProgramDir + QStringLiteral("/faq.txt");
    if (files::FileExists(faq))
        windows::OpenTextDocument(faq);
}

// ---- the game folder label --------------------------------------------------------------------------

void MainForm::Label1_Click()
{
    if (!chain::mayStart())
        return;
    // A single click only explains the label; a double click changes the folder.
    setStatus(QStringLiteral("This shows the current installation directory of TA."));
}

void MainForm::Label1_DblClick()
{
    if (!chain::mayStart())
        return;
    QString picked;
    for (;;) {
        // The folder keeps the case the user chose: disks here tell case apart.
        picked = windows::BrowseForFolder(QStringLiteral("Please select your Total Annihilation directory here"), this);
        // Cancelling the picker leaves the folder and settings unchanged.
        if (picked.isEmpty())
            return;
        if (!UsableGameFolder(picked, this))
            continue;
        if (ProbeGameFile(picked, QStringLiteral("totala.exe")))
            break;
        // A folder without totala.exe can be picked again; No leaves everything unchanged.
        if (!windows::askYesNo(this,
                               QStringLiteral("Sorry, the directory you specified did not have TA installed, would you "
                                              "like to select again?"),
                               QStringLiteral("Error"), platform::Icon::Warning))
            return;
    }
    settings::writeText(settings::TADir, picked);
    // The folder is read back from the setting just written. The fallback text applies only when
    // the setting cannot be read.
    gamedata::TADir = settings::readText(settings::TADir, QStringLiteral("[dbl click here]"));
    m_Label1->setText(gamedata::TADir);
    // The label shows the folder without a separator, while TADir keeps one at its end.
    gamedata::TADir = gamedata::withTrailingSeparator(gamedata::TADir);
    // Only "TA Dir" changes: the other settings are not saved and the work folder is left
    // for the next start to empty.
    startup::restartProgram();
}

} // namespace mainwindow
