#include "mainwindow/Startup.h"

#include "archive/ArchiveEdit.h"
#include "archive/ReadHAPIData.h"
#include "files/FileServices.h"
#include "gamedata/BuiltinLists.h"
#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/GameFolder.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/Splash.h"
#include "mainwindow/StartupNotices.h"
#include "mainwindow/WorkFolder.h"
#include "pictures/BuildPictures.h"
#include "pictures/Palette.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "update/UpdateFiles.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/Debugger.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Settings.h"
#include "windows/Sounds.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mainwindow {

namespace {

std::unique_ptr<QLockFile> g_lock;
QString g_lockPath;
platform::FolderLock g_gameFolderLock;

// What the settings store needs of the main window; replaced at every start-up.
std::unique_ptr<windows::WidgetMainWindowLink> g_link;

void installLink(MainForm* form)
{
    auto link = form->makeLink();
    windows::installMainWindowLink(link.get());
    g_link = std::move(link);
}

// ---- the signals that end the program ----

constexpr int ExitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler's state: only what a signal handler may touch.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> g_exitOnSignal{false}; // start-up has made the work folder
std::atomic<bool> g_signalled{false};
int g_signalPipe[2] = {-1, -1}; // written by the handler, read by the event loop

void onExitSignal(int signal)
{
    // A second signal, or one before there is anything to clean up: the signal's own end.
    if (g_signalled.exchange(true) || !g_exitOnSignal.load()) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

// The Exit command may run now: the event loop is waiting for events, and no command or
// edit is half done below it (those yield or wait in boxes, but only return to the loop
// when they are done).
void exitIfAtRest()
{
    if (!chain::mayStart() || !MainForm::isLoaded())
        return;
    MainForm::instance()->qit_Click();
}

// The archive list can show the folder: it exists and may be read.
bool canList(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

namespace startup {

void setStatus(const QString& text)
{
    // The main window's status line repeats itself in the splash (status_Change).
    MainForm::instance()->setStatus(text);
}

void yield() { QCoreApplication::processEvents(); }

void endAtOnce(int exitCode)
{
    platform::settings().sync();
    releaseInstanceLock();
    platform::terminator().endNow(exitCode);
    std::abort(); // not reached: the terminator never returns
}

// ---- single instance --------------------------------------------------------------------------

void setInstanceLockPath(const QString& path)
{
    releaseInstanceLock();
    g_lockPath = path;
}

QString instanceLockPath()
{
    if (!g_lockPath.isEmpty())
        return g_lockPath;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return QDir::tempPath() + QStringLiteral("/varnholt-") + QString::number(::getuid()) + QStringLiteral(".lock");
    return folder + QStringLiteral("/varnholt.lock");
}

bool holdsInstanceLock() { return g_lock && g_lock->isLocked(); }

bool takeInstanceLock()
{
    if (holdsInstanceLock())
        return true;
    auto lock = std::make_unique<QLockFile>(instanceLockPath());
    // Never stale by age: an instance may run for days. A lock left by an instance that
    // is gone is still taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_lock = std::move(lock);
    return true;
}

bool takeGameFolderLock(const QString& folder)
{
    platform::FolderLock lock(platform::withoutTrailingSeparator(folder));
    if (lock.state() == platform::FolderLock::State::HeldElsewhere)
        return false;
    if (!lock.held())
        windows::DebugLog(QStringLiteral("the game folder is not locked: ") + lock.error());
    g_gameFolderLock = std::move(lock);
    return true;
}

void releaseInstanceLock()
{
    if (g_lock)
        g_lock->unlock();
    g_lock.reset();
    g_gameFolderLock.release();
    ReleaseWorkFolder();
}

void restartProgram()
{
    platform::settings().sync();
    releaseInstanceLock();
    QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = arguments.indexOf(QStringLiteral("--game")); i >= 0;
         i = arguments.indexOf(QStringLiteral("--game")))
        arguments.remove(i, qMin<qsizetype>(2, arguments.size() - i));
    platform::launcher().startProgram(QCoreApplication::applicationFilePath(), arguments);
    platform::terminator().endNow(0);
    std::abort(); // not reached: the terminator never returns
}

// ---- start-up -------------------------------------------------------------------------------

void runStartup(MainForm* form)
{
    if (gamedata::ProgramDir.isEmpty())
        gamedata::ProgramDir = QCoreApplication::applicationDirPath();
    form->setEnabled(false);

    Splash* splash = Splash::instance();
    splash->show();
    yield();
    splash->Form_Activate();

    InitArrays();

    setStatus(QStringLiteral("Finding TA Dir..."));
    yield();
    // Until this start holds its locks it only reads: another instance may own the game
    // folder, the work folder and the program folder's files, and a folder found or picked
    // now is stored only then.
    TADirChoice choice;
    QString folder;
    for (;;) {
        folder = FindTADir(choice);

        gamedata::TADir = folder;
        windows::BusyCursorOn();
        installLink(form);
        windows::LoadSettings();
        if (gamedata::DebugMode)
            windows::Debugger::instance()->show();
        windows::DebugLog(QStringLiteral("LoadSettings() called successfully!"));
        yield();

        if (canList(folder)) {
            form->File1()->setPath(folder);
            break;
        }
        ReselectTADir(choice);
    }
    windows::DebugLog(QStringLiteral("File path switch called successfully!"));
    yield();

    setStatus(QStringLiteral("Found TA dir: ") + gamedata::TADir);
    gamedata::TADir = gamedata::withTrailingSeparator(gamedata::TADir);

    CheckPatch();
    windows::DebugLog(QStringLiteral("TA dir is identified as ") + gamedata::TADir);
    yield();

    setStatus(QStringLiteral("Checking for previous instance..."));
    // Another instance may share this one's runtime folder, its game folder or its work
    // folder (the same for every instance of the user): each is its own lock.
    if (!takeInstanceLock() || !takeGameFolderLock(gamedata::TADir) || !TakeWorkFolder()) {
        windows::ShowErrorBox(
            QStringLiteral("Notice"), QStringLiteral("NOTICE"),
            QStringLiteral("Varnholt is already running! You cannot run multiple instances of the program. "
                           "Please use the other open VRNH window instead."));
        endAtOnce(0);
    }
    yield();

    AppendPurgeLogEntry();
    RaiseRunCounter();
    StoreTADir(choice);
    DeleteUpdaterLeftovers();
    update::DeleteDownloadLeftovers();
    // No other instance runs on this game folder, so a temporary archive in it is no pack in
    // progress but what a stopped run left.
    archive::CleanUpAfterStoppedEdits(gamedata::TADir); // what a killed run left: temporaries, a backup to put back
    yield();

    MakeTempDirs();
    g_exitOnSignal = true; // from here on, Exit has a work folder to remove
    CheckFreeSpace();

    windows::DebugLog(QStringLiteral("In second stage init"));
    yield();
    setStatus(QStringLiteral("Loading TA Palette..."));
    yield();
    windows::DebugLog(QStringLiteral("loading palette"));
    pictures::LoadDaPalette();
    windows::DebugLog(QStringLiteral("Init. main screen visible"));

    setStatus(QStringLiteral("Getting user name..."));
    yield();
    const QString user = StartupUserName();

    // The copy only when the precache is no larger than it may be and the disk has room.
    if (settings::readText(settings::Precache) == QLatin1String("Yes") &&
        pictures::PrecacheCopyFits(archive::PrecacheFolder(), gamedata::TempDir))
        CopyPrecache();

    yield();
    windows::DebugLog(QStringLiteral("got username = ") + user);
    windows::DebugLog(QStringLiteral("version is ") + gamedata::VersionLabel);
    windows::DebugLog(QStringLiteral("date and time = ") + GeneralDateTime(platform::system().now()));

    setStatus(QStringLiteral("Initializing misc stuff..."));
    setStatus(GreetingLine(platform::system().now().date(), user));

    Splash::unload();
    windows::DebugLog(QStringLiteral("startup sound now"));
    windows::PlaySound(QStringLiteral("start.wav"));
    windows::BusyCursorOff();
    form->setEnabled(true);

    ShowHistory();
    yield();
    FirstRunNotice();
}

void activateMainWindow(MainForm* form)
{
    yield();
    form->repaint();
}

// ---- exit ---------------------------------------------------------------------------------------

void runExit(MainForm* form)
{
    Q_UNUSED(form);
    windows::PlaySound(QStringLiteral("exit.wav"));
    setStatus(QStringLiteral("Saving preferences..."));
    windows::DebugLog(QStringLiteral("Calling SaveSettings()"));
    windows::SaveSettings();
    platform::settings().sync(); // a failure cannot stop the way out
    windows::DebugLog(QStringLiteral("Successful"));

    setStatus(QStringLiteral("Cleaning up, please stand by..."));
    yield();
    windows::DebugLog(QStringLiteral("Hourglassproc called"));
    windows::BusyCursorOn();
    // Only the work folder this instance holds is emptied, through the folder it opened, and
    // removed while its path still names it; a purge that stops at a file it cannot delete
    // leaves the rest, and the removal then fails quietly.
    files::DisposeOfWorkFolder();
    windows::DebugLog(QStringLiteral("removed tempdirs succesffully"));
    windows::DebugLog(QStringLiteral("Hourglass proc inversed"));
    windows::BusyCursorOff();
    windows::DebugLog(QStringLiteral("calling program termination"));
    releaseInstanceLock();
    platform::terminator().endNow(0);
    std::abort(); // not reached: the terminator never returns
}

void exitOnSignals()
{
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    QObject* app = QCoreApplication::instance();
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Not here, where a command may be yielding, but where the loop is about to wait.
        static bool waiting = false;
        if (!std::exchange(waiting, true))
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, app,
                             exitIfAtRest);
    });

    struct sigaction action {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the program's own system calls go on undisturbed
    for (const int signal : ExitSignals) {
        struct sigaction before {};
        // A signal ignored from the start (nohup, a job in the background) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace startup

void InitArrays()
{
    startup::setStatus(QStringLiteral("Initializing arrays..."));
    startup::yield();
    gamedata::FillMapEffects();
    startup::yield();
    gamedata::FillOfficialArchives();
}

} // namespace mainwindow
