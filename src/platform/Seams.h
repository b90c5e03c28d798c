#pragma once
// Every place where the program meets the user or the operating system goes through
// one of these small interfaces. main() installs the real implementations
// (RealPlatform.h); tests install the doubles (tests/support). Nothing here blocks in a
// test, and nothing here is reached from src/hpi.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// ---- message and input boxes -------------------------------------------------------

class QWidget;
class QDialog;

namespace platform {

enum class Icon { None, Information, Warning, Critical, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageRequest {
    QString text;  // a lone CR is a line break
    QString title; // empty: the program's title, "Varnholt"
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    int defaultButton = 1;       // 1-based, as the buttons are listed
    bool selectableText = false; // the user can select the text, to copy it
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer message(QWidget* parent, const MessageRequest& request) = 0;
    // Returns the typed text; nullopt when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                         const QString& defaultText) = 0;
};

// ---- pickers -------------------------------------------------------------------------

class Pickers {
public:
    virtual ~Pickers() = default;
    // The chosen folder's full path; the empty text when cancelled.
    virtual QString folder(QWidget* owner, const QString& title, const QString& startFolder) = 0;
    // The chosen file's full path; the empty text when cancelled. filter is Qt's form
    // ("Description (*.a *.b);;Other (*)").
    virtual QString openFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) = 0;
};

// ---- modal show ----------------------------------------------------------------------

class ModalShow {
public:
    virtual ~ModalShow() = default;
    // Shows the window modally and returns once it is hidden or destroyed. activate runs
    // once, after the window is up: the window's activation work is called explicitly,
    // never from focus events. The test double runs activate, then lets the test act
    // (see tests/support), then closes the window.
    virtual void showModal(QWidget* window, const std::function<void()>& activate = {}) = 0;
};

// ---- ending the program at once --------------------------------------------------------

class Terminator {
public:
    virtual ~Terminator() = default;
    // Flushes the debug output and ends the process without clean-up. The test double
    // records the call and throws EndedAtOnce to unwind the test.
    [[noreturn]] virtual void endNow(int exitCode) = 0;
};

struct EndedAtOnce {
    int exitCode = 0;
};

// ---- outside programs, documents and addresses -------------------------------------------

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program with an argument list; no shell is involved.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Opens a document (a local file) in the desktop's program for it.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a web or mail address. False when it cannot be opened at once. An opener that
    // is started and then finds nothing to open the address with, or that cannot be started
    // at all, calls notOpened later; one that ends having opened it calls opened. An opener
    // that stays running (the mail program itself) calls neither until it ends. At most one
    // of the two runs, once, from the program's event loop: never during the call.
    virtual bool openAddress(const QString& address, std::function<void()> notOpened = {},
                             std::function<void()> opened = {}) = 0;
};

// ---- sound, clipboard, printer -------------------------------------------------------------

class Sound {
public:
    virtual ~Sound() = default;
    // Plays a wave file asynchronously; a new sound replaces the playing one; a missing
    // file plays nothing.
    virtual void play(const QString& wavePath) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Prints plain text on the default printer as one document. False with a reason when
    // there is no printer or printing fails.
    virtual bool printText(const QString& text, QString* error) = 0;
};

// ---- clock, tick count, random numbers, user name, free space ------------------------------

class System {
public:
    virtual ~System() = default;
    virtual QDateTime now() const = 0;
    virtual std::uint32_t tickCount() const = 0;         // milliseconds since an arbitrary start
    virtual std::int64_t uptimeMilliseconds() const = 0; // since the machine started
    virtual double random() = 0;                         // in [0, 1)
    virtual QString userName() const = 0;
    virtual std::int64_t freeBytes(const QString& path) const = 0; // -1 when unknown
    virtual QString environment(const QString& name) const = 0;
};

// ---- settings store ------------------------------------------------------------------------

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Values of the one section "Settings"; a read of a missing key gives the default.
    virtual QString value(const QString& key, const QString& defaultValue = QString()) const = 0;
    virtual void setValue(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Puts every write on disk; false when it cannot.
    virtual bool sync() = 0;
    // The file that keeps the values; empty when they are kept nowhere on disk.
    virtual QString fileName() const = 0;
    // Why the last sync failed, in the system's words; empty after one that worked.
    virtual QString syncFailure() const = 0;
};

// ---- the installed set -----------------------------------------------------------------------

struct Services {
    Dialogs* dialogs = nullptr;
    Pickers* pickers = nullptr;
    ModalShow* modal = nullptr;
    Terminator* terminator = nullptr;
    Launcher* launcher = nullptr;
    Sound* sound = nullptr;
    Clipboard* clipboard = nullptr;
    Printer* printer = nullptr;
    System* system = nullptr;
    SettingsStore* settings = nullptr;
};

// The installed services; every pointer is set before the program's first window exists.
Services& services();
// Installs a set and returns the previous one (tests restore it).
Services install(const Services& s);

inline Dialogs& dialogs() { return *services().dialogs; }
inline Pickers& pickers() { return *services().pickers; }
inline ModalShow& modal() { return *services().modal; }
inline Terminator& terminator() { return *services().terminator; }
inline Launcher& launcher() { return *services().launcher; }
inline Sound& sound() { return *services().sound; }
inline Clipboard& clipboard() { return *services().clipboard; }
inline Printer& printer() { return *services().printer; }
inline System& system() { return *services().system; }
inline SettingsStore& settings() { return *services().settings; }

} // namespace platform
