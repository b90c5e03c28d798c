#pragma once
// What the settings store, the Preferences window, the conflict check, the fixes and the
// tools touch of the main window. They lie below the main window, so the main window
// installs an implementation at start-up; each part it offers is a typed member, so a
// renamed control breaks the build, not a run.

#include "windows/TwipGeometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QListWidget;
class QWidget;

namespace windows {

class FileListBox;

// The main window's three conflict lists: List1, List2 and List3.
enum class ConflictKind { Units, Weapons, BuildMenus };

// One line of a conflict list: its text and the pair number it stands for (0 for none).
struct ConflictLine {
    QString text;
    int pair = 0;
    bool operator==(const ConflictLine&) const = default;
};

// A change of a conflict list: the line at row taken out, or line put in at row; rows are
// counted from 0 in the list as it stands when the change is made.
struct ConflictLineChange {
    int row = 0;
    bool add = false;
    ConflictLine line = {};
};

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
    // The conflict list of the kind: replaced by the lines given, and the lines it holds.
    virtual void showConflictLines(ConflictKind kind, const QList<ConflictLine>& lines)
    {
        Q_UNUSED(kind);
        Q_UNUSED(lines);
    }
    virtual QList<ConflictLine> conflictLines(ConflictKind kind) const
    {
        Q_UNUSED(kind);
        return {};
    }
    // The conflict list of the kind with the changes made in their order, and its lines from
    // `from` on numbered by their place (line i stands for pair i + 1): as showConflictLines
    // with the lines so made leaves it, no line selected. Only what changes is touched.
    virtual void changeConflictLines(ConflictKind kind, const QList<ConflictLineChange>& changes, int from)
    {
        QList<ConflictLine> lines = conflictLines(kind);
        for (const ConflictLineChange& change : changes) {
            if (change.add)
                lines.insert(change.row, change.line);
            else
                lines.removeAt(change.row);
        }
        for (qsizetype i = from; i < lines.size(); ++i)
            lines[i].pair = int(i) + 1;
        showConflictLines(kind, lines);
    }
    // Enables or disables the three conflict lists together.
    virtual void setConflictListsEnabled(bool enabled) { Q_UNUSED(enabled); }
    // Shows the picture noticelabel: weapon pairs were left out of List2.
    virtual void showHiddenPairsNotice() {}
    // Shows the picture tdf: weapons share a section name.
    virtual void showNameClashNotice() {}
    // Enables or disables the whole window, its menus and controls.
    virtual void setWindowEnabled(bool enabled) { Q_UNUSED(enabled); }
    // false while a long check runs (see CommandsBusy): the window greys out its menus and
    // buttons; true gives them back their own states.
    virtual void setCommandsEnabled(bool enabled) { Q_UNUSED(enabled); }
    // The archive list File1 that the game-data extraction reads; nullptr when there is none.
    virtual FileListBox* archiveList() const { return nullptr; }
    // Writes the status line, as the window's own commands do.
    virtual void setStatus(const QString& text) { Q_UNUSED(text); }
    // The data read no longer stand (something else changed the work folder under a
    // reload): the lists wait for a check again and the next check reads everything anew.
    virtual void forgetData() {}
    // A run of edits could not write an archive (the lists show it as it is): "Read all data"
    // is offered again, to read everything anew once the cause is mended.
    virtual void offerReadingAgain() {}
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

// The controls of the main window that the link fills and reads; any may be missing.
struct MainWindowControls {
    QListWidget* List1 = nullptr; // unit conflicts
    QListWidget* List2 = nullptr; // weapon conflicts
    QListWidget* List3 = nullptr; // build-menu conflicts
    QWidget* noticelabel = nullptr;
    QWidget* tdf = nullptr;
    FileListBox* File1 = nullptr; // the game folder's archives
};

// A link over a plain top-level widget, its two menu actions and its controls: geometry
// from pos() and size() at 15 twips per pixel, the check mark set with the action's
// signals blocked.
class WidgetMainWindowLink : public MainWindowLink {
public:
    WidgetMainWindowLink(QWidget* window, QAction* debugmode, QAction* advhpifunctions,
                         const MainWindowControls& controls = {}, std::function<void(const QString&)> status = {});
    bool isNormalState() const override;
    TwipGeometry geometryTwips() const override;
    void setGeometryTwips(const TwipGeometry& g) override;
    bool debugModeChecked() const override;
    void setDebugModeChecked(bool on) override;
    void setAdvancedMenuVisible(bool visible) override;
    void showConflictLines(ConflictKind kind, const QList<ConflictLine>& lines) override;
    QList<ConflictLine> conflictLines(ConflictKind kind) const override;
    void changeConflictLines(ConflictKind kind, const QList<ConflictLineChange>& changes, int from) override;
    void setConflictListsEnabled(bool enabled) override;
    void showHiddenPairsNotice() override;
    void showNameClashNotice() override;
    void setWindowEnabled(bool enabled) override;
    // A QMainWindow greys out its menu bar and central widget, another widget itself.
    void setCommandsEnabled(bool enabled) override;
    FileListBox* archiveList() const override;
    void setStatus(const QString& text) override;
    void forgetData() override;
    void setForgetData(std::function<void()> forget) { m_forgetData = std::move(forget); }
    void offerReadingAgain() override;
    void setOfferReadingAgain(std::function<void()> offer) { m_offerReadingAgain = std::move(offer); }

private:
    QListWidget* listOf(ConflictKind kind) const;

    std::function<void(const QString&)> m_status;
    std::function<void()> m_forgetData;
    std::function<void()> m_offerReadingAgain;
    QPointer<QWidget> m_window;
    QPointer<QAction> m_debugmode;
    QPointer<QAction> m_advhpifunctions;
    QPointer<QListWidget> m_lists[3];
    QPointer<QWidget> m_noticelabel;
    QPointer<QWidget> m_tdf;
    QPointer<FileListBox> m_file1;
};

// The geometry moved and shrunk as needed so that the window can be reached on one of the
// screens: a window that would lie off every screen goes back to the default place on the
// primary screen. Unchanged when there is no screen.
TwipGeometry BringOnScreen(const TwipGeometry& g);

} // namespace windows
