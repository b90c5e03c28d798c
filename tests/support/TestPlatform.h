#pragma once
// Test doubles of the platform seams, and a fixture that installs them for one test.
// Nothing here shows a real window of its own, waits for a user or touches the system.

#include "platform/Seams.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testing_platform {

// Creates the one QApplication of the test program when none exists yet (offscreen
// unless QT_QPA_PLATFORM says otherwise). Test code creates no QApplication of its own.
void ensureApplication();

// ---- message and input boxes ---------------------------------------------------------

class ScriptedDialogs : public platform::Dialogs {
public:
    struct Message {
        platform::MessageRequest request;
        platform::Answer answer = platform::Answer::Ok;
        bool scripted = false; // false: answered with the default button
    };
    struct Input {
        QString prompt;
        QString title;
        QString defaultText;
        std::optional<QString> answer;
    };

    // Answers for the next message boxes, in order; an unscripted box answers its
    // default button.
    void answerNext(platform::Answer answer) { m_answers.push_back(answer); }
    // Answers for the next input boxes; an unscripted input box is cancelled.
    void typeNext(const QString& text) { m_inputs.emplace_back(text); }
    void cancelNextInput() { m_inputs.emplace_back(std::nullopt); }
    // Called at every message box before the script; a value it returns is the answer.
    std::function<std::optional<platform::Answer>(const platform::MessageRequest&)> onMessage;

    const std::vector<Message>& messages() const { return m_messages; }
    const std::vector<Input>& inputs() const { return m_inputRequests; }
    QStringList texts() const; // the texts of all message boxes, in order
    QStringList titles() const;
    const Message& last() const; // fails the test when no box was shown
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }
    int pendingInputs() const { return static_cast<int>(m_inputs.size()); }
    void clear();

    platform::Answer message(QWidget* parent, const platform::MessageRequest& request) override;
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override;

private:
    std::deque<platform::Answer> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::vector<Message> m_messages;
    std::vector<Input> m_inputRequests;
};

// ---- pickers -----------------------------------------------------------------------------

class ScriptedPickers : public platform::Pickers {
public:
    enum class Kind { Folder, OpenFile, SaveFile };
    struct Request {
        Kind kind = Kind::Folder;
        QString title;
        QString folder; // the start folder
        QString filter;
        QString answer;
    };

    // Results of the next pickers of each kind; unscripted pickers are cancelled ("").
    void chooseFolder(const QString& path) { m_folders.push_back(path); }
    void chooseOpenFile(const QString& path) { m_open.push_back(path); }
    void chooseSaveFile(const QString& path) { m_save.push_back(path); }
    const std::vector<Request>& requests() const { return m_requests; }
    void clear();

    QString folder(QWidget* owner, const QString& title, const QString& startFolder) override;
    QString openFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) override;
    QString saveFile(QWidget* owner, const QString& title, const QString& folder, const QString& filter) override;

private:
    QString next(std::deque<QString>& queue, Kind kind, const QString& title, const QString& folder,
                 const QString& filter);
    std::deque<QString> m_folders, m_open, m_save;
    std::vector<Request> m_requests;
};

// ---- modal show ----------------------------------------------------------------------------

class RecordingModalShow : public platform::ModalShow {
public:
    using Action = std::function<void(QWidget*)>;
    struct Shown {
        QPointer<QWidget> window;
        QString objectName;
        QString className;
        QString title; // the caption at the time of showing
    };

    // Shows the window (offscreen), runs activate, then lets the test act: the next
    // queued action when there is one, else whileShown. Hides the window afterwards when
    // it is still visible (closeWithEvent: closes it as the user's close box would).
    Action whileShown;
    void thenDo(Action action) { m_queued.push_back(std::move(action)); }
    bool closeWithEvent = false;

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList shownNames() const;       // objectName, or the class name when it has none
    int depth() const { return m_depth; } // modal shows in progress
    void clear();

    void showModal(QWidget* window, const std::function<void()>& activate = {}) override;

private:
    std::deque<Action> m_queued;
    std::vector<Shown> m_shown;
    int m_depth = 0;
};

// ---- ending the program at once --------------------------------------------------------------

class RecordingTerminator : public platform::Terminator {
public:
    std::vector<int> exitCodes;
    bool ended() const { return !exitCodes.empty(); }
    [[noreturn]] void endNow(int exitCode) override;
};

// ---- outside programs -------------------------------------------------------------------------

class RecordingLauncher : public platform::Launcher {
public:
    struct Program {
        QString program;
        QStringList arguments;
    };
    std::vector<Program> programs;
    QStringList documents;
    QStringList addresses;
    bool succeed = true; // the result every call reports
    // An address is taken (succeed), and the opener then finds nothing to open it with: its
    // notOpened runs from the event loop.
    bool addressFailsLater = false;

    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool openDocument(const QString& path) override;
    bool openAddress(const QString& address, std::function<void()> notOpened = {},
                     std::function<void()> opened = {}) override;
};

// ---- sound, clipboard, printer ------------------------------------------------------------------

class RecordingSound : public platform::Sound {
public:
    QStringList paths;         // every path played, in order
    QStringList names() const; // their file names ("button.wav")
    void play(const QString& wavePath) override { paths.push_back(wavePath); }
};

class MemoryClipboard : public platform::Clipboard {
public:
    QStringList history; // every text set, in order
    void setText(const QString& text) override;
    QString text() const override { return m_text; }

private:
    QString m_text;
};

class RecordingPrinter : public platform::Printer {
public:
    QStringList printed;
    // When set, printing fails with this reason and records nothing.
    std::optional<QString> failWith;
    bool printText(const QString& text, QString* error) override;
};

// ---- clock, tick count, random numbers, user name, free space -------------------------------------

class FixedSystem : public platform::System {
public:
    FixedSystem();
    QDateTime nowValue;            // 2026-01-02 03:04:05
    std::uint32_t ticks = 1000000; // the tick count; advanceTicks moves it
    std::int64_t uptime = 3723500; // milliseconds since the machine started
    QString user = QStringLiteral("tester");
    std::int64_t free = std::int64_t(50) * 1024 * 1024 * 1024; // for every path
    QMap<QString, qint64> freeByPath;                          // exceptions to free
    QMap<QString, QString> environmentValues;
    std::deque<double> randomValues; // taken first; then a fixed pseudo-random sequence

    void advanceTicks(std::uint32_t ms) { ticks += ms; }
    void setFreeBytes(const QString& path, std::int64_t bytes) { freeByPath[path] = bytes; }

    QDateTime now() const override { return nowValue; }
    std::uint32_t tickCount() const override { return ticks; }
    std::int64_t uptimeMilliseconds() const override { return uptime; }
    double random() override;
    QString userName() const override { return user; }
    std::int64_t freeBytes(const QString& path) const override;
    QString environment(const QString& name) const override { return environmentValues.value(name); }

private:
    std::uint64_t m_state = 0x853c49e6748fea9bULL;
};

// ---- settings store -----------------------------------------------------------------------------

class MemorySettings : public platform::SettingsStore {
public:
    QMap<QString, QString> values;
    bool syncSucceeds = true;
    int syncs = 0;
    QString file;    // what fileName() names
    QString failure; // what syncFailure() says after a sync that fails

    QString value(const QString& key, const QString& defaultValue = QString()) const override;
    void setValue(const QString& key, const QString& value) override { values[key] = value; }
    void remove(const QString& key) override { values.remove(key); }
    bool sync() override;
    QString fileName() const override { return file; }
    QString syncFailure() const override { return syncSucceeds ? QString() : failure; }
};

// ---- the set and the fixture ---------------------------------------------------------------------

struct TestServices {
    ScriptedDialogs dialogs;
    ScriptedPickers pickers;
    RecordingModalShow modal;
    RecordingTerminator terminator;
    RecordingLauncher launcher;
    RecordingSound sound;
    MemoryClipboard clipboard;
    RecordingPrinter printer;
    FixedSystem system;
    MemorySettings settings;

    platform::Services services();
};

// Installs a fresh set of doubles for one test (SetUp) and restores the previous set
// (TearDown). The doubles are members, so a test scripts them directly:
//   dialogs.answerNext(platform::Answer::Yes);
class PlatformTest : public ::testing::Test {
private:
    TestServices m_doubles;
    platform::Services m_previous;

protected:
    void SetUp() override;
    // Also fails the test when scripted message or input answers were left unused (the
    // box the test expected never came); set checkScriptsUsed = false to allow it.
    void TearDown() override;
    bool checkScriptsUsed = true;

    ScriptedDialogs& dialogs = m_doubles.dialogs;
    ScriptedPickers& pickers = m_doubles.pickers;
    RecordingModalShow& modal = m_doubles.modal;
    RecordingTerminator& terminator = m_doubles.terminator;
    RecordingLauncher& launcher = m_doubles.launcher;
    RecordingSound& sound = m_doubles.sound;
    MemoryClipboard& clipboard = m_doubles.clipboard;
    RecordingPrinter& printer = m_doubles.printer;
    FixedSystem& system = m_doubles.system;
    MemorySettings& settings = m_doubles.settings;
};

} // namespace testing_platform
