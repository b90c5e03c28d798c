#pragma once
// The base of every window test: installs the seam doubles, makes a temporary game
// folder, work folder and program folder, points TADir, TempDir and ProgramDir at them
// and creates the main window offscreen. Helpers let a test read like what a user does:
//   answerNextBox(Answer::Yes); clickMenu("readdata"); EXPECT_EQ(listLines("List1"), ...);

#include "TestPlatform.h"

#include "TempDir.h"
#include "gamedata/GameData.h"
#include "mainwindow/MainForm.h"

#include <QAction>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_platform {

class GuiTestBase : public PlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    mainwindow::MainForm* form() const { return mainwindow::MainForm::instance(); }

    // The folders of this test. TADir and TempDir are these with a trailing separator;
    // the work folder carries the work-folder marker and the subfolders start-up makes.
    const std::filesystem::path& gameFolder() const { return m_game->path(); }
    std::filesystem::path game(const std::string& name) const { return gameFolder() / name; }
    const std::filesystem::path& workFolder() const { return m_work->path(); }
    const std::filesystem::path& programFolder() const { return m_program->path(); }

    // Triggers the main window's menu item of that role name, as a user's click would:
    // false (and nothing runs) when the item is disabled or hidden; a test failure when
    // there is no such item.
    bool clickMenu(const QString& name);
    QAction* menuItem(const QString& name);
    // Clicks a button of the main window; false when it is disabled or hidden.
    bool clickButton(const QString& name);
    // Selects a line of a list box of the main window; its click handler runs.
    void selectListLine(const QString& list, int line);

    // The answer the next message box gets (boxes without one answer their default).
    void answerNextBox(platform::Answer answer) { dialogs.answerNext(answer); }

    // The lines of a list box of the main window.
    QStringList listLines(const QString& name);

    // A control of the main window by design name; a test failure when there is none.
    template <typename T = QWidget> T* control(const QString& name)
    {
        T* w = form()->findChild<T*>(name);
        if (!w)
            ADD_FAILURE() << "no control " << name.toStdString();
        return w;
    }

private:
    std::unique_ptr<fixtures::TempFolder> m_game;
    std::unique_ptr<fixtures::TempFolder> m_work;
    std::unique_ptr<fixtures::TempFolder> m_program;
};

} // namespace testing_platform
