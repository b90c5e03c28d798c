#include "mainwindow/Reports.h"

#include "mainwindow/CheckChain.h"
#include "mainwindow/MainForm.h"
#include "windows/ListReport.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"

#include <QWidget>

namespace reports {

void commandSound(const QWidget* mainWindow)
{
    if (mainWindow && mainWindow->isVisible())
        PlaySound(QStringLiteral("button.wav"));
}

} // namespace reports

// Every report is made from the lists as they show now, so it is always the current check's.

void MainForm::copyhapi_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    CopyArchiveList(m_File1);
}

void MainForm::copyunitconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    CopyUnitConflicts(m_List1);
}

void MainForm::copyweaponconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    CopyWeaponConflicts(m_List2);
}

void MainForm::copybmconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    CopyBuildMenuConflicts(m_List3);
}

void MainForm::copyallconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    CopyAllConflicts(m_List1, m_List2, m_List3);
}

void MainForm::printwarning_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    ShowPrintingNotice(this);
}

void MainForm::printhapis_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    PrintArchiveList(m_File1);
}

void MainForm::printunitconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    PrintUnitConflicts(m_List1);
}

void MainForm::printwepconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    PrintWeaponConflicts(m_List2);
}

void MainForm::printbmconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    PrintBuildMenuConflicts(m_List3);
}

void MainForm::printallconflicts_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    PrintAllConflicts(m_List1, m_List2, m_List3);
}
