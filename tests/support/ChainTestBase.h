#pragma once
// Tests that run the check chain or its lists: the main window is the windows' link, the
// scan counts and the check's state start at zero, sounds are on, and every window the
// chain or a list click opens is unloaded before and after each test.
#include "support/GuiTestBase.h"

#include "archive/ReadHAPIData.h"
#include "conflicts/CheckConflicts.h"
#include "conflicts/ConflictScans.h"
#include "fixing/ConflictBuildDialog.h"
#include "fixing/ConflictUnitDialog.h"
#include "fixing/ConflictWeaponDialog.h"
#include "mainwindow/About.h"
#include "mainwindow/DBugger.h"
#include "mainwindow/Splash.h"
#include "mainwindow/TAInfo.h"
#include "mainwindow/UnitNumberListing.h"
#include "mainwindow/WhatISVRNH.h"
#include "mainwindow/weblinks.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QCoreApplication>
#include <QRadioButton>

#include <memory>

namespace chain_tests {

class ChainTestBase : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        unloadWindows();
        conflicts::CheckConflicts::DataDigested = 0;
        conflicts::resetScanCounts();
        m_link = form()->makeLink();
        m_previous = windows::installMainWindowLink(m_link.get());
        windows::Preferences::instance()->soundsyes()->setChecked(true);
    }

    void TearDown() override
    {
        unloadWindows();
        windows::installMainWindowLink(m_previous);
        conflicts::CheckConflicts::DataDigested = 0;
        conflicts::resetScanCounts();
        GuiTestBase::TearDown();
    }

    // "&Auto Check" run, with the boxes, sounds and modal windows it showed forgotten.
    void check()
    {
        ASSERT_TRUE(clickMenu("auto"));
        dialogs.clear();
        sound.paths.clear();
        modal.clear();
    }

    static void unloadWindows()
    {
        archive::ReadHAPIData::unload();
        conflicts::CheckConflicts::unload();
        windows::AutoCheckProgress::unload();
        fixing::ConflictUnitDialog::unload();
        fixing::ConflictWeaponDialog::unload();
        fixing::ConflictBuildDialog::unload();
        windows::ErrorDialog::unload();
        windows::GenericForm::unload();
        mainwindow::Splash::unload();
        mainwindow::About::unload();
        mainwindow::weblinks::unload();
        mainwindow::WhatISVRNH::unload();
        mainwindow::TAInfo::unload();
        mainwindow::DBugger::unload();
        mainwindow::UnitNumberListing::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
    windows::MainWindowLink* m_previous = nullptr;
};

} // namespace chain_tests
