/*
 * Implements each seam interface over Qt and POSIX calls: message boxes, file pickers, a local
 * modal loop, immediate exit, outside programs, sound, clipboard, printing, clocks and an INI
 * settings store. installRealPlatform builds one static instance of each and hands their addresses
 * to install, so callers reach them through services() until the process ends. The dialog and
 * picker methods block inside Qt's own dialog loops. openAddress and play return at once;
 * openAddress reports later through queued calls on the event loop. Settings writes reach disk
 * only through sync, which keeps a reason when it fails.
 */
#include "platform/RealPlatform.h"

#include "platform/FileNames.h"
#include "platform/MessageButtons.h"
#include "platform/WhyNotWritable.h"

#include <QApplication>
#include <QAudioDevice>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <pwd.h>
#include <unistd.h>

// ---- message and input boxes -------------------------------------------------------------------

namespace platform {

namespace {

// Maps each Answer to the Qt button of the same meaning; the trailing return only covers a value
// outside the enumeration.
QMessageBox::StandardButton standardButton(Answer answer)
{
    switch (answer) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// Same kind of mapping for icons, with no icon as the fallback.
QMessageBox::Icon messageIcon(Icon icon)
{
    switch (icon) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

// The box starts with no buttons and gets one per answer from answersOf, in order. answersOf must
// give at least one answer, since buttons[0] and answers.back() are read without a check.
Answer RealDialogs::message(QWidget* parent, const MessageRequest& request)
{
    QMessageBox box(messageIcon(request.icon), messageTitle(request.title), messageText(request.text),
                    QMessageBox::NoButton, parent);
    // Plain text, so markup characters in the message show literally.
    box.setTextFormat(Qt::PlainText);
    if (request.selectableText)
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const std::vector<Answer> answers = answersOf(request.buttons);
    std::vector<QPushButton*> buttons;
    for (Answer a : answers)
        buttons.push_back(box.addButton(standardButton(a)));
    // The first button is the default unless defaultAnswer matches a later one: YesNoCancel with
    // defaultAnswer No makes the second button the default.
    box.setDefaultButton(buttons[0]);
    const Answer def = defaultAnswer(request);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i] == def)
            box.setDefaultButton(buttons[i]);
    }
    box.exec();
    // The clicked button is mapped back to its answer by its index in buttons.
    QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (buttons[i] == clicked)
            return answers[i];
    }
    // Closed without a button: the box's way out.
    for (Answer a : {Answer::Cancel, Answer::No, Answer::Abort}) {
        for (Answer offered : answers) {
            if (offered == a)
                return a;
        }
    }
    // Reached only when none of the three is offered, as with Ok alone, which answers Ok.
    return answers.back();
}

std::optional<QString> RealDialogs::input(QWidget* parent, const QString& prompt, const QString& title,
                                          const QString& defaultText)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, messageTitle(title), messageText(prompt), QLineEdit::Normal, defaultText, &ok);
    // ok is false only on cancel; an accepted empty field returns an empty string, not nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

// ---- pickers -------------------------------------------------------------------------------------

QString pickedPath(const QUrl& url)
{
    // A cancelled picker gives an empty address, so cancel and a non-local choice both yield the
    // empty path.
    if (url.isEmpty() || !url.isLocalFile())
        return QString();
    // Takes the fully encoded path and undoes the percent-encoding into raw bytes, so bytes that
    // are not UTF-8 reach decodePath unchanged instead of as replacement characters.
    return decodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// The pickers hand back addresses rather than texts: see pickedPath.
QString RealPickers::folder(QWidget* owner, const QString& title, const QString& startFolder)
{
    // Only the "file" scheme is offered, so the dialog stays on local locations.
    return pickedPath(QFileDialog::getExistingDirectoryUrl(owner, title, QUrl::fromLocalFile(startFolder),
                                                           QFileDialog::ShowDirsOnly, {QStringLiteral("file")}));
}

QString RealPickers::openFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter)
{
    return pickedPath(QFileDialog::getOpenFileUrl(owner, title, QUrl::fromLocalFile(folder), filter, nullptr, {},
                                                  {QStringLiteral("file")}));
}

QString RealPickers::saveFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter)
{
    return pickedPath(QFileDialog::getSaveFileUrl(owner, title, QUrl::fromLocalFile(folder), filter, nullptr, {},
                                                  {QStringLiteral("file")}));
}

// ---- modal show ------------------------------------------------------------------------------------

namespace {

// Ends the local loop when the window is hidden (closed, accepted, rejected).
class HideWatcher : public QObject {
public:
    // The filter stays on the window until showModal removes it after the loop.
    HideWatcher(QWidget* window, QEventLoop* loop)
        : m_loop(loop)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Passing the event on to the base means the window still handles its own Hide normally.
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop* m_loop;
};

} // namespace

// Shows the window, runs activate, then spins a local event loop until the window hides or is
// destroyed, and restores the modality it changed.
void RealModalShow::showModal(QWidget* window, const std::function<void()>& activate)
{
    // A null window returns without running activate.
    if (!window)
        return;
    // guard becomes null if the window is deleted during activate or the loop, so every later use
    // checks it.
    QPointer<QWidget> guard(window);
    const Qt::WindowModality previous = window->windowModality();
    const bool wasVisible = window->isVisible();
    // A window that is already visible keeps its modality; only a hidden one is made
    // application-modal here.
    if (!wasVisible)
        window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    if (activate)
        activate();
    // activate may already have hidden or deleted the window; then no loop runs, since nothing
    // would ever end it.
    if (guard && guard->isVisible()) {
        QEventLoop loop;
        HideWatcher watcher(guard.data(), &loop);
        // Destruction also ends the loop, so a window deleted while shown cannot leave it
        // spinning.
        QObject::connect(guard.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
        // The watcher's filter is detached only when the window still exists.
        if (guard)
            guard->removeEventFilter(&watcher);
    }
    // Modality is restored only when this call set it and the window is now hidden.
    if (guard && !guard->isVisible() && !wasVisible)
        guard->setWindowModality(previous);
}

// ---- ending at once ----------------------------------------------------------------------------------

void RealTerminator::endNow(int exitCode)
{
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    // fflush(nullptr) flushes every C stdio stream after the C++ streams, because _Exit runs no
    // atexit handlers or static destructors and would drop buffered output.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

// ---- outside programs -----------------------------------------------------------------------------------

RealLauncher::RealLauncher(QString addressOpener)
    : m_addressOpener(std::move(addressOpener))
{
}

bool RealLauncher::startProgram(const QString& program, const QStringList& arguments)
{
    // Detached: the program is not a child object here, and the result only says whether it
    // started.
    return QProcess::startDetached(program, arguments);
}

namespace {

// A sandbox is recognised by a marker file at the filesystem root or by the SNAP environment
// variable.
bool sandboxed() { return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP"); }

// Qt's desktop services hand a document to the first of these programs found on the path
// (to the desktop portal inside a sandbox); without one, or on a platform with no desktop,
// they can only print that they found no launcher.
bool documentOpenerExists()
{
    const QString platform = QGuiApplication::platformName();
    // These platform plugins have no desktop to show a document on.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    // Inside a sandbox the portal is taken to be present, so no search of the path is made.
    if (sandboxed())
        return true;
    for (const char* opener :
         {"xdg-open", "kde-open5", "kfmclient", "gnome-open", "google-chrome", "firefox", "mozilla", "opera"}) {
        if (!QStandardPaths::findExecutable(QLatin1String(opener)).isEmpty())
            return true;
    }
    return false;
}

} // namespace

bool RealLauncher::openDocument(const QString& path)
{
    // An empty path or no opener returns false before openUrl, so nothing is printed to the
    // terminal.
    if (path.isEmpty() || !documentOpenerExists())
        return false;
    // A relative path is made absolute against the current folder before it becomes a file
    // address.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool RealLauncher::openAddress(const QString& address, std::function<void()> notOpened, std::function<void()> opened)
{
    // StrictMode rejects malformed addresses; the scheme is compared in lower case, so "HTTPS"
    // passes and "ftp" is refused with false.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return false;
    // Inside a sandbox only the desktop portal opens addresses.
    const QString opener = sandboxed() ? QString() : QStandardPaths::findExecutable(m_addressOpener);
    // No opener (sandbox, or none on the path): desktop services open the address, opened is
    // queued so it never runs during this call, and notOpened is never called on this path.
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            return false;
        if (opened)
            QMetaObject::invokeMethod(qApp, std::move(opened), Qt::QueuedConnection);
        return true;
    }
    // Qt's desktop services would start the same opener and call the address opened, even
    // when the opener then finds no browser or mail program and ends with a failure code.
    // Run it here, without waiting, and hear how it ends. A browser it runs in its place may
    // outlive the program: the process is not ours to end, so it is never owned.
    auto* process = new QProcess;
    process->setProgram(opener);
    // The whole encoded address is a single argument; no shell parses it.
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    // The opener's output goes to this program's terminal, and its input is the null device, so it
    // cannot read from ours.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The caller hears one word, from the event loop. A start that fails at once (no file
    // descriptor left, no process to be had) reports during start(), and more than once.
    auto told = std::make_shared<bool>(false);
    // The flag is shared by both connections, so at most one callback runs even if start reports
    // several times; the queued invoke defers it to the event loop.
    const auto tell = [told](const std::function<void()>& callback) {
        if (*told)
            return;
        *told = true;
        if (callback)
            QMetaObject::invokeMethod(qApp, callback, Qt::QueuedConnection);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, tell, notOpened, opened](int exitCode, QProcess::ExitStatus status) {
                         // Deleted later rather than at once, since the process is still emitting
                         // this signal.
                         process->deleteLater();
                         // Only a normal exit with code 0 counts as opened: exit code 3, or a
                         // crash, calls notOpened.
                         tell(status == QProcess::NormalExit && exitCode == 0 ? opened : notOpened);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell, notOpened](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // a crash also ends in finished
                         // A start that fails never emits finished, so the clean-up happens here.
                         process->deleteLater();
                         tell(notOpened);
                     });
    process->start();
    // True means only that a start was attempted; a failure arrives later through notOpened.
    return true;
}

// ---- sound ----------------------------------------------------------------------------------------------

RealSound::RealSound() = default;
RealSound::~RealSound() = default;

void RealSound::play(const QString& wavePath)
{
    // The playing sound stops first, even when the new file then turns out to be missing.
    if (m_effect)
        m_effect->stop();
    if (!QFileInfo(wavePath).isFile())
        return;
    // Qt would print this for every sound that cannot find a device.
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // The warning is printed at most once per RealSound, after which devices are still checked
        // on every call.
        if (!m_saidNoDevice)
            qWarning("No audio device detected: sounds stay silent until there is one");
        m_saidNoDevice = true;
        return;
    }
    // The effect is created on the first sound with a device, then reused for each later one.
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    m_effect->setSource(QUrl::fromLocalFile(QFileInfo(wavePath).absoluteFilePath()));
    m_effect->play();
}

// ---- clipboard, printer ------------------------------------------------------------------------------------

void RealClipboard::setText(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

QString RealClipboard::text() const
{
    if (QClipboard* c = QGuiApplication::clipboard())
        return c->text();
    return QString();
}

bool RealPrinter::printText(const QString& text, QString* error)
{
    // Only the default printer is used; no print dialog is shown.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("No default printer is installed.");
        return false;
    }
    QPrinter printer(info);
    printer.setDocName(QStringLiteral("Varnholt"));
    QTextDocument document;
    // Plain text, so markup characters print literally.
    document.setPlainText(text);
    document.print(&printer);
    // Only the Error state counts as a failure, read after print has returned.
    if (printer.printerState() == QPrinter::Error) {
        if (error)
            *error = QStringLiteral("The printer reported an error.");
        return false;
    }
    return true;
}

// ---- system ----------------------------------------------------------------------------------------------

RealSystem::RealSystem() { m_clock.start(); }

QDateTime RealSystem::now() const { return QDateTime::currentDateTime(); }

std::uint32_t RealSystem::tickCount() const
{
    // Milliseconds since construction, cut to 32 bits: the count wraps to 0 after 2^32 ms, about
    // 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_clock.elapsed()));
}

std::int64_t RealSystem::uptimeMilliseconds() const
{
    timespec ts{};
    // CLOCK_BOOTTIME also counts time the machine spent suspended; a failing call yields 0.
    if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    // Example: 12 s and 345678901 ns give 12000 + 345 = 12345 ms.
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

double RealSystem::random() { return QRandomGenerator::global()->generateDouble(); }

QString RealSystem::userName() const
{
    // The effective user's account name; without a passwd entry, the USER variable.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

std::int64_t RealSystem::freeBytes(const QString& path) const
{
    // The nearest folder that exists decides the drive.
    QString probe = QFileInfo(path.isEmpty() ? QStringLiteral(".") : path).absoluteFilePath();
    // Climbs to the nearest existing ancestor: "/data/new/file.txt" with only "/data" present
    // probes "/data". An empty path probes the current folder.
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        // A path whose parent is itself (the root) and still does not exist gives -1.
        if (parent == probe)
            return -1;
        probe = parent;
    }
    const QStorageInfo storage(probe);
    // An invalid or unready volume counts as unknown, -1.
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

QString RealSystem::environment(const QString& name) const
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

// ---- settings -------------------------------------------------------------------------------------------------

IniSettingsStore::IniSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Varnholt"),
                                             QStringLiteral("Varnholt")))
{
}

IniSettingsStore::IniSettingsStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

// Defined here, where QSettings is a complete type, so the unique_ptr can destroy it.
IniSettingsStore::~IniSettingsStore() = default;

namespace {
// Every key lives in the one section: "Volume" becomes "Settings/Volume".
QString settingsKey(const QString& key) { return QStringLiteral("Settings/") + key; }
} // namespace

QString IniSettingsStore::value(const QString& key, const QString& defaultValue) const
{
    const QVariant v = m_settings->value(settingsKey(key));
    // An invalid variant means the key is absent.
    if (!v.isValid())
        return defaultValue;
    // A hand-edited value with commas reads back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void IniSettingsStore::setValue(const QString& key, const QString& value)
{
    // The value is held in memory; it is only sure to be on disk after a sync that returns true.
    m_settings->setValue(settingsKey(key), value);
}

void IniSettingsStore::remove(const QString& key) { m_settings->remove(settingsKey(key)); }

bool IniSettingsStore::sync()
{
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    // Cleared on every sync, so a success leaves syncFailure empty.
    m_failure.clear();
    if (status == QSettings::NoError)
        return true;
    // QSettings says only that it failed: the system's reason comes from retracing its write.
    m_failure = whyNotWritable(m_settings->fileName());
    // When the write is not found at fault, a general reason is chosen by the status.
    if (m_failure.isEmpty())
        m_failure = status == QSettings::FormatError ? QStringLiteral("its contents are not in the form of settings")
                                                     : QStringLiteral("the system refused the write");
    return false;
}

QString IniSettingsStore::fileName() const { return m_settings->fileName(); }

QString IniSettingsStore::syncFailure() const { return m_failure; }

// ---- installation ---------------------------------------------------------------------------------------------

void installRealPlatform()
{
    // Static locals are built on the first call and live until exit; later calls install the same
    // objects again.
    static RealDialogs dialogs;
    static RealPickers pickers;
    static RealModalShow modal;
    static RealTerminator terminator;
    static RealLauncher launcher;
    static RealSound* sound = new RealSound; // outlives the application's audio clean-up
    static RealClipboard clipboard;
    static RealPrinter printer;
    static RealSystem system;
    static IniSettingsStore settings;
    Services s;
    s.dialogs = &dialogs;
    s.pickers = &pickers;
    s.modal = &modal;
    s.terminator = &terminator;
    s.launcher = &launcher;
    s.sound = sound;
    s.clipboard = &clipboard;
    s.printer = &printer;
    s.system = &system;
    s.settings = &settings;
    // The previous set that install returns is not needed here.
    install(s);
}

} // namespace platform
