/*
 * Gives each window test a fresh set-up: the platform doubles installed by PlatformTest, three
 * temporary folders for game, work and program, the globals pointed at them, the work folder
 * marked and held, and a new main window. TearDown undoes these steps in reverse. The helpers look
 * up main-window controls by name and act only on enabled, visible ones, returning false instead
 * of acting otherwise.
 */
#include "GuiTestBase.h"

#include "files/FileServices.h"
#include "windows/ListUtil.h"

#include <QDir>
#include <QPushButton>

using namespace files;
using namespace gamedata;
using namespace mainwindow;

namespace testing_platform {

namespace {

// The path's native string as a QString, the form TADir, TempDir and ProgramDir hold.
QString folderText(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

} // namespace

void GuiTestBase::SetUp()
{
    // The application must exist before any widget is made; PlatformTest::SetUp then installs the
    // doubles every later call goes through.
    ensureApplication();
    PlatformTest::SetUp();
    // Clears any window or tables an earlier test left, before this test's folders are set.
    MainForm::unload();
    ResetGameData();

    m_game = std::make_unique<fixtures::TempFolder>();
    m_work = std::make_unique<fixtures::TempFolder>();
    m_program = std::make_unique<fixtures::TempFolder>();
    // Replaces the folder's permissions with exactly owner read, write and execute.
    std::filesystem::permissions(m_work->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"})
        std::filesystem::create_directory(m_work->path() / sub);

    TADir = withTrailingSeparator(folderText(m_game->path()));
    TempDir = withTrailingSeparator(folderText(m_work->path()));
    ProgramDir = folderText(m_program->path());
    // Failures here are non-fatal, so set-up goes on and the test reports them.
    if (!CreateWorkFolderMarker(TempDir))
        ADD_FAILURE() << "cannot mark the work folder " << TempDir.toStdString();
    // Held as start-up holds it: purges delete only inside the work folder held.
    QString why;
    if (!HoldWorkFolder(TempDir, &why))
        ADD_FAILURE() << "cannot hold the work folder " << TempDir.toStdString() << ": " << why.toStdString();

    // Created last, once the folders and globals are in place.
    MainForm::instance();
}

void GuiTestBase::TearDown()
{
    // Window and tables go before the work folder is let go and the folders deleted;
    // PlatformTest::TearDown runs last so the doubles stay installed until then.
    MainForm::unload();
    ResetGameData();
    LetGoOfWorkFolder();
    m_program.reset();
    m_work.reset();
    m_game.reset();
    PlatformTest::TearDown();
}

QAction* GuiTestBase::menuItem(const QString& name)
{
    QAction* action = form()->menuItem(name);
    if (!action)
        ADD_FAILURE() << "no menu item " << name.toStdString();
    return action;
}

bool GuiTestBase::clickMenu(const QString& name)
{
    QAction* action = menuItem(name);
    // QAction::isVisible is the action's own flag, independent of whether the window is shown.
    if (!action || !action->isEnabled() || !action->isVisible())
        return false;
    // trigger() emits synchronously, so the handler has finished when this returns.
    action->trigger();
    return true;
}

bool GuiTestBase::clickButton(const QString& name)
{
    auto* button = control<QPushButton>(name);
    // isHidden looks only at the button's own hidden flag, unlike QWidget::isVisible, which also
    // needs every ancestor shown.
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    button->click();
    return true;
}

void GuiTestBase::selectListLine(const QString& list, int line)
{
    if (auto* w = control<QListWidget>(list))
        windows::selectLine(w, line);
}

QStringList GuiTestBase::listLines(const QString& name)
{
    QStringList lines;
    // A missing list gives an empty result after control() has recorded the failure.
    if (auto* list = control<QListWidget>(name)) {
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
    }
    return lines;
}

} // namespace testing_platform
