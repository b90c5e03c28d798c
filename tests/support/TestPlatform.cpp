/*
 * Implements the test doubles behind the platform services. The dialogs and pickers answer from
 * queues, front first, and record every request with the answer given. The modal show displays a
 * window, runs one queued or standing action, then closes it. The other doubles record their calls
 * and return preset values. TestServices gathers pointers to all of them into a
 * platform::Services, which PlatformTest installs in SetUp; TearDown puts the previous set back
 * and can require every scripted answer to have been used.
 */
#include "TestPlatform.h"

#include "platform/MessageButtons.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdlib>

namespace testing_platform {

void ensureApplication()
{
    // One application serves every test in the process and is never deleted.
    if (QCoreApplication::instance())
        return;
    // Offscreen is chosen only when the environment names no platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps referring to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "vrnh_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// ---- ScriptedDialogs ---------------------------------------------------------------------------

platform::Answer ScriptedDialogs::message(QWidget*, const platform::MessageRequest& request)
{
    // Starts from the box's default answer, unscripted, which is what is returned when nothing is
    // scripted.
    Message record{request, platform::defaultAnswer(request), false};
    std::optional<platform::Answer> answer;
    // onMessage takes priority, and the queue is not touched when it answers: the start-up tests
    // answer the beta note this way and keep their queued answers for the boxes after it.
    if (onMessage)
        answer = onMessage(request);
    if (!answer && !m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    if (answer) {
        record.answer = *answer;
        record.scripted = true;
    }
    m_messages.push_back(record);
    return record.answer;
}

std::optional<QString> ScriptedDialogs::input(QWidget*, const QString& prompt, const QString& title,
                                              const QString& defaultText)
{
    Input record{prompt, title, defaultText, std::nullopt};
    // With nothing queued the answer is nullopt, recorded like any other.
    if (!m_inputs.empty()) {
        record.answer = m_inputs.front();
        m_inputs.pop_front();
    }
    m_inputRequests.push_back(record);
    return record.answer;
}

QStringList ScriptedDialogs::texts() const
{
    QStringList result;
    for (const Message& m : m_messages)
        result.push_back(m.request.text);
    return result;
}

QStringList ScriptedDialogs::titles() const
{
    QStringList result;
    for (const Message& m : m_messages)
        result.push_back(m.request.title);
    return result;
}

const ScriptedDialogs::Message& ScriptedDialogs::last() const
{
    // A static record so a valid reference comes back even after the failure is recorded.
    static const Message none{};
    if (m_messages.empty()) {
        ADD_FAILURE() << "no message box was shown";
        return none;
    }
    return m_messages.back();
}

void ScriptedDialogs::clear()
{
    // onMessage is left as it is.
    m_answers.clear();
    m_inputs.clear();
    m_messages.clear();
    m_inputRequests.clear();
}

// ---- ScriptedPickers ---------------------------------------------------------------------------

QString ScriptedPickers::next(std::deque<QString>& queue, Kind kind, const QString& title, const QString& folder,
                              const QString& filter)
{
    QString answer;
    // An empty queue answers an empty string, and that answer is recorded too.
    if (!queue.empty()) {
        answer = queue.front();
        queue.pop_front();
    }
    m_requests.push_back(Request{kind, title, folder, filter, answer});
    return answer;
}

QString ScriptedPickers::folder(QWidget*, const QString& title, const QString& startFolder)
{
    return next(m_folders, Kind::Folder, title, startFolder, QString());
}

QString ScriptedPickers::openFile(QWidget*, const QString& title, const QString& folder, const QString& filter)
{
    return next(m_open, Kind::OpenFile, title, folder, filter);
}

QString ScriptedPickers::saveFile(QWidget*, const QString& title, const QString& folder, const QString& filter)
{
    return next(m_save, Kind::SaveFile, title, folder, filter);
}

void ScriptedPickers::clear()
{
    m_folders.clear();
    m_open.clear();
    m_save.clear();
    m_requests.clear();
}

// ---- RecordingModalShow ------------------------------------------------------------------------

void RecordingModalShow::showModal(QWidget* window, const std::function<void()>& activate)
{
    if (!window) {
        ADD_FAILURE() << "showModal without a window";
        return;
    }
    ensureApplication();
    // QPointer becomes null if the window is deleted while shown, so every later use checks it.
    QPointer<QWidget> guard(window);
    m_shown.push_back(Shown{guard, window->objectName(), QString::fromLatin1(window->metaObject()->className()),
                            window->windowTitle()});
    // Raises m_depth for the length of this call, nested calls included, and lowers it on any
    // exit, including an EndedAtOnce thrown through it.
    struct Depth {
        int& d;
        explicit Depth(int& v)
            : d(v)
        {
            ++d;
        }
        ~Depth() { --d; }
    } depth(m_depth);

    window->show();
    if (activate)
        activate();
    Action action;
    // A queued action is used once; whileShown serves whenever the queue is empty.
    if (!m_queued.empty()) {
        action = std::move(m_queued.front());
        m_queued.pop_front();
    } else {
        action = whileShown;
    }
    // Skipped if the window closed itself while being shown or activated.
    if (action && guard && guard->isVisible())
        action(guard.data());
    if (guard && guard->isVisible()) {
        // close() sends a close event, so the window's close handling runs; hide() only hides it.
        if (closeWithEvent)
            guard->close();
        else
            guard->hide();
    }
}

QStringList RecordingModalShow::shownNames() const
{
    QStringList result;
    // Windows without an object name are listed by class name.
    for (const Shown& s : m_shown)
        result.push_back(s.objectName.isEmpty() ? s.className : s.objectName);
    return result;
}

void RecordingModalShow::clear()
{
    // whileShown and closeWithEvent are kept.
    m_queued.clear();
    m_shown.clear();
}

// ---- the others ----------------------------------------------------------------------------------

void RecordingTerminator::endNow(int exitCode)
{
    exitCodes.push_back(exitCode);
    // Recorded before throwing, so the exit code is there even though the caller's code stops
    // here, as it would at a real exit; startUp() catches it.
    throw platform::EndedAtOnce{exitCode};
}

bool RecordingLauncher::startProgram(const QString& program, const QStringList& arguments)
{
    programs.push_back(Program{program, arguments});
    return succeed;
}

bool RecordingLauncher::openDocument(const QString& path)
{
    documents.push_back(path);
    return succeed;
}

bool RecordingLauncher::openAddress(const QString& address, std::function<void()> notOpened,
                                    std::function<void()> opened)
{
    addresses.push_back(address);
    // addressFailsLater selects the failure callback. It is queued, so it runs on a later pass of
    // the event loop, after openAddress has returned, and never when succeed is false.
    std::function<void()>& told = addressFailsLater ? notOpened : opened;
    if (succeed && told)
        QMetaObject::invokeMethod(qApp, std::move(told), Qt::QueuedConnection);
    return succeed;
}

QStringList RecordingSound::names() const
{
    QStringList result;
    // Only the file name; the folder is dropped.
    for (const QString& p : paths)
        result.push_back(QFileInfo(p).fileName());
    return result;
}

void MemoryClipboard::setText(const QString& text)
{
    m_text = text;
    history.push_back(text);
}

bool RecordingPrinter::printText(const QString& text, QString* error)
{
    // A set failWith makes every print fail without recording the text.
    if (failWith) {
        if (error)
            *error = *failWith;
        return false;
    }
    printed.push_back(text);
    return true;
}

// A fixed clock so times in output repeat from run to run.
FixedSystem::FixedSystem()
    : nowValue(QDate(2026, 1, 2), QTime(3, 4, 5))
{
}

double FixedSystem::random()
{
    // Queued values come first, then the generated sequence.
    if (!randomValues.empty()) {
        const double v = randomValues.front();
        randomValues.pop_front();
        return v;
    }
    // splitmix64: the same sequence in every run.
    m_state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // The top 53 bits divided by 2^53 give a value in [0, 1).
    return static_cast<double>(z >> 11) / static_cast<double>(std::uint64_t(1) << 53);
}

std::int64_t FixedSystem::freeBytes(const QString& path) const
{
    // The most specific folder given wins.
    qsizetype best = -1;
    // free is the answer when no key matches.
    std::int64_t result = free;
    for (auto it = freeByPath.cbegin(); it != freeByPath.cend(); ++it) {
        QString key = it.key();
        // Trailing separators go, but one character is kept, so "/" stays "/".
        while (key.size() > 1 && (key.endsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('\\'))))
            key.chop(1);
        // A prefix must end at a separator: key "/a/b" matches "/a/b" and "/a/b/c" but not
        // "/a/bc"; key "/" matches every path.
        const bool match = path == key || path.startsWith(key + QLatin1Char('/')) ||
                           path.startsWith(key + QLatin1Char('\\')) || key == QLatin1String("/");
        // The longest matching key wins; of equal lengths the one met first is kept.
        if (match && key.size() > best) {
            best = key.size();
            result = it.value();
        }
    }
    return result;
}

QString MemorySettings::value(const QString& key, const QString& defaultValue) const
{
    return values.value(key, defaultValue);
}

bool MemorySettings::sync()
{
    // Counted whether or not it succeeds.
    ++syncs;
    return syncSucceeds;
}

platform::Services TestServices::services()
{
    platform::Services s;
    s.dialogs = &dialogs;
    s.pickers = &pickers;
    s.modal = &modal;
    s.terminator = &terminator;
    s.launcher = &launcher;
    s.sound = &sound;
    s.clipboard = &clipboard;
    s.printer = &printer;
    s.system = &system;
    s.settings = &settings;
    return s;
}

// The services installed before are kept so TearDown can restore them.
void PlatformTest::SetUp() { m_previous = platform::install(m_doubles.services()); }

void PlatformTest::TearDown()
{
    platform::install(m_previous);
    // Runs after the restore, so a failed expectation still leaves the earlier services in place.
    if (checkScriptsUsed) {
        EXPECT_EQ(dialogs.pendingAnswers(), 0) << "scripted message answers left unused";
        EXPECT_EQ(dialogs.pendingInputs(), 0) << "scripted input answers left unused";
    }
}

} // namespace testing_platform
