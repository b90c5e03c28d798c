/*
 * Defines MainForm's Edit-menu copy and print handlers. Each one runs the same three steps in
 * order: ask chain::mayStart, play the click sound, then pass the list controls to a report
 * function. A single-list command passes its one list. The "all" commands pass the unit, weapon
 * and build-menu lists together.
 */
#include "mainwindow/Reports.h"

#include "mainwindow/CheckChain.h"
#include "mainwindow/MainForm.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"

#include <QWidget>

namespace mainwindow {

namespace reports {

void commandSound(const QWidget* mainWindow)
{
    // A null or hidden window means the command was run from code, so no sound plays.
    if (mainWindow && mainWindow->isVisible())
        windows::PlaySound(QStringLiteral("button.wav"));
}

} // namespace reports

// Every report is made from the lists as they show now, so it is always the current check's.

void MainForm::copyhapi_Click()
{
    // When the check chain refuses to start, the command stops here, before even the sound.
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The archive report reads File1, the same control that printhapis prints.
    CopyArchiveList(m_File1);
}

void MainForm::copyunitconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::CopyUnitConflicts(m_List1);
}

void MainForm::copyweaponconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::CopyWeaponConflicts(m_List2);
}

void MainForm::copybmconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::CopyBuildMenuConflicts(m_List3);
}

void MainForm::copyallconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The three lists go in one call, so the combined report covers every conflict list at once.
    windows::CopyAllConflicts(m_List1, m_List2, m_List3);
}

void MainForm::printwarning_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Unlike the list reports, the printing notice gets the main window itself rather than a list.
    windows::ShowPrintingNotice(this);
}

void MainForm::printhapis_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Prints from File1, the archive list that copyhapi also reads.
    PrintArchiveList(m_File1);
}

void MainForm::printunitconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::PrintUnitConflicts(m_List1);
}

void MainForm::printwepconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::PrintWeaponConflicts(m_List2);
}

void MainForm::printbmconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    windows::PrintBuildMenuConflicts(m_List3);
}

void MainForm::printallconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Same argument order as copyallconflicts: List1, List2, List3.
    windows::PrintAllConflicts(m_List1, m_List2, m_List3);
}

} // namespace mainwindow
