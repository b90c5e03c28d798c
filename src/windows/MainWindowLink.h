#pragma once
// What the settings store and the Preferences window touch of the main window. The shared
// windows lie below the main window, so the main window installs an implementation at
// start-up.

#include "windows/TwipGeometry.h"

#include <QObject>

#include <functional>
#include <QPointer>
#include <QString>

class QAction;
class QWidget;

namespace core {

class FileListBox;

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // True when the window is neither minimized nor maximized (nor full screen).
    virtual bool isNormalState() const = 0;
    virtual TwipGeometry geometryTwips() const = 0;
    virtual void setGeometryTwips(const TwipGeometry& g) = 0;
    // The check mark of the menu item debugmode; setting it runs no command.
    virtual bool debugModeChecked() const = 0;
    virtual void setDebugModeChecked(bool on) = 0;
    // Shows or hides the menu item advhpifunctions.
    virtual void setAdvancedMenuVisible(bool visible) = 0;
    // A control of the main window by design name ("List1", "noticelabel"); nullptr when
    // there is none. The conflict check fills the conflict lists through it.
    virtual QWidget* control(const QString& name) const
    {
        Q_UNUSED(name);
        return nullptr;
    }
    // false while a long check runs (see CommandsBusy): the window greys out its menus and
    // buttons; true gives them back their own states.
    virtual void setCommandsEnabled(bool enabled) { Q_UNUSED(enabled); }
    // The archive list File1 that the game-data extraction reads; nullptr when there is none.
    virtual FileListBox* archiveList() const { return nullptr; }
    // Writes the status line, as the window's own commands do.
    virtual void setStatus(const QString& text) { Q_UNUSED(text); }
};

// A long check (the conflict check) yields to the message loop, so clicks reach the main
// window while it runs. While commandsBusy() is true every command handler of the main
// window returns at once: a click during the check runs nothing. CommandsBusy marks such
// a check for its lifetime (nesting allowed); the outermost one also greys out the main
// window's commands through the link.
bool commandsBusy();
class CommandsBusy {
public:
    CommandsBusy();
    ~CommandsBusy();
    CommandsBusy(const CommandsBusy&) = delete;
    CommandsBusy& operator=(const CommandsBusy&) = delete;
};

// While a long command runs, user input and close requests reach only the window it
// allows (its progress window, or none) and the modal boxes it raises: no menu, shortcut
// or button of another window can start a command, and closing the main window cannot
// purge a half-written work folder.
// A modal window passes the gate (its own boxes must work) unless it is the window whose
// command runs (busyWindow): that one takes no input and cannot be closed meanwhile.
class InputGate : public QObject {
public:
    explicit InputGate(QWidget* allowed, QWidget* busyWindow = nullptr);
    ~InputGate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_allowed;
    QPointer<QWidget> m_busyWindow;
};

// The one input guard of every long command (reading, conflict check, fix and reload,
// archive operations): commands busy and the input gate for its lifetime.
class LongCommandGuard {
public:
    explicit LongCommandGuard(QWidget* allowed = nullptr, QWidget* busyWindow = nullptr);
    LongCommandGuard(const LongCommandGuard&) = delete;
    LongCommandGuard& operator=(const LongCommandGuard&) = delete;

private:
    CommandsBusy m_busy;
    InputGate m_gate;
};

// The installed link, or nullptr (then the settings leave the main window alone).
MainWindowLink* mainWindowLink();
// Installs a link (nullptr removes it); returns the previous one. Not owned.
MainWindowLink* installMainWindowLink(MainWindowLink* link);

// A link over a plain top-level widget and its two menu actions: geometry from pos() and
// size() at 15 twips per pixel, the check mark set with the action's signals blocked.
class WidgetMainWindowLink : public MainWindowLink {
public:
    WidgetMainWindowLink(QWidget* window, QAction* debugmode, QAction* advhpifunctions,
                         FileListBox* file1 = nullptr, std::function<void(const QString&)> status = {});
    bool isNormalState() const override;
    TwipGeometry geometryTwips() const override;
    void setGeometryTwips(const TwipGeometry& g) override;
    bool debugModeChecked() const override;
    void setDebugModeChecked(bool on) override;
    void setAdvancedMenuVisible(bool visible) override;
    QWidget* control(const QString& name) const override;
    // A QMainWindow greys out its menu bar and central widget, another widget itself.
    void setCommandsEnabled(bool enabled) override;
    FileListBox* archiveList() const override;
    void setStatus(const QString& text) override;

private:
    std::function<void(const QString&)> m_status;
    QPointer<QWidget> m_window;
    QPointer<QAction> m_debugmode;
    QPointer<QAction> m_advhpifunctions;
    QPointer<FileListBox> m_file1;
};

// The geometry moved and shrunk as needed so that the window can be reached on one of the
// screens: a window that would lie off every screen goes back to the default place on the
// primary screen. Unchanged when there is no screen.
TwipGeometry BringOnScreen(const TwipGeometry& g);

} // namespace core
