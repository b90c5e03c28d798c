#pragma once
// Fixture of the tests of the shared windows and the services over them: the seam
// doubles, a fixed program folder, debug mode off, and every shared window unloaded before
// and after each test.

#include "support/TestPlatform.h"

#include "gamedata/GameData.h"
#include "windows/BusyCursor.h"
#include "windows/Debugger.h"
#include "windows/ErrorDialog.h"
#include "windows/GenericForm.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <memory>

class CoreWindowTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
        unloadAll();
        m_savedProgramDir = ProgramDir;
        m_savedTADir = TADir;
        m_savedViewer = HPIViewPath;
        ProgramDir = QStringLiteral("/opt/vrnh");
        TADir.clear();
        HPIViewPath.clear();
        DebugMode = false;
    }
    void TearDown() override
    {
        unloadAll();
        BusyCursorOff();
        DebugMode = false;
        ProgramDir = m_savedProgramDir;
        TADir = m_savedTADir;
        HPIViewPath = m_savedViewer;
        PlatformTest::TearDown();
    }

    static void unloadAll()
    {
        ErrorDialog::unload();
        GenericForm::unload();
        Debugger::unload();
        ProgressOMeter::unload();
        MiniMe::unload();
        AutoCheckProgress::unload();
        Preferences::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    QString m_savedProgramDir, m_savedTADir, m_savedViewer;
};

// CoreWindowTest with a stand-in main window installed: the two menu items the
// preferences and the settings touch.
class StandInMainWindowTest : public CoreWindowTest {
protected:
    void SetUp() override
    {
        CoreWindowTest::SetUp();
        window = std::make_unique<QWidget>();
        debugmode = new QAction("&Debug Mode", window.get());
        debugmode->setCheckable(true);
        advhpifunctions = new QAction("&Advanced HPI Functions", window.get());
        advhpifunctions->setVisible(false);
        link = std::make_unique<core::WidgetMainWindowLink>(window.get(), debugmode, advhpifunctions);
        previousLink = core::installMainWindowLink(link.get());
    }
    void TearDown() override
    {
        core::installMainWindowLink(previousLink);
        CoreWindowTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    QAction* debugmode = nullptr;
    QAction* advhpifunctions = nullptr;
    std::unique_ptr<core::WidgetMainWindowLink> link;
    core::MainWindowLink* previousLink = nullptr;
};
