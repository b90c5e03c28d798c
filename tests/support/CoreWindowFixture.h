/*
 * Gives the shared-window tests a known starting state and puts it back afterwards. CoreWindowTest
 * unloads every shared window on both sides of a test. It saves the program folder, game folder
 * and viewer path, replaces them with a fixed folder and empty paths, and restores them on
 * teardown. Debug mode is off on both sides. StandInMainWindowTest adds a bare widget with two
 * menu actions and installs a main-window link over them, putting back the previous link on
 * teardown.
 */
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
        // The application is ensured before the platform base sets up and before any window is
        // unloaded.
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
        unloadAll();
        m_savedProgramDir = gamedata::ProgramDir;
        m_savedTADir = gamedata::TADir;
        m_savedViewer = gamedata::HPIViewPath;
        gamedata::ProgramDir = QStringLiteral("/opt/vrnh");
        gamedata::TADir.clear();
        gamedata::HPIViewPath.clear();
        gamedata::DebugMode = false;
    }
    void TearDown() override
    {
        unloadAll();
        // Clears a busy cursor a test may have left on, so it does not carry into the next test.
        windows::BusyCursorOff();
        gamedata::DebugMode = false;
        gamedata::ProgramDir = m_savedProgramDir;
        gamedata::TADir = m_savedTADir;
        gamedata::HPIViewPath = m_savedViewer;
        PlatformTest::TearDown();
    }

    static void unloadAll()
    {
        windows::ErrorDialog::unload();
        windows::GenericForm::unload();
        windows::Debugger::unload();
        windows::ProgressOMeter::unload();
        windows::MiniMe::unload();
        windows::AutoCheckProgress::unload();
        windows::Preferences::unload();
        // Runs the deleteLater deletions queued by the unloads, so the windows are destroyed now
        // rather than at a later event loop.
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
        // Hidden at the start, as the option that shows it is not yet set.
        advhpifunctions->setVisible(false);
        link = std::make_unique<windows::WidgetMainWindowLink>(window.get(), debugmode, advhpifunctions);
        previousLink = windows::installMainWindowLink(link.get());
    }
    void TearDown() override
    {
        // The earlier link goes back before the base unloads the windows.
        windows::installMainWindowLink(previousLink);
        CoreWindowTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    QAction* debugmode = nullptr;
    QAction* advhpifunctions = nullptr;
    // Declared after window, so it is destroyed first, before the widget that owns the actions it
    // points at.
    std::unique_ptr<windows::WidgetMainWindowLink> link;
    windows::MainWindowLink* previousLink = nullptr;
};
