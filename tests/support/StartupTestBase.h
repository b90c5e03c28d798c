#pragma once
// Start-up tests: a game folder with the game's program and patch archive, a private TMP
// folder, "TA Dir" stored, the instance lock in the test's own folder, and the splash's
// beta note answered apart from the boxes a test scripts.
#include "support/GuiTestBase.h"

#include "GameFolderBuilder.h"
#include "TempDir.h"
#include "mainwindow/Splash.h"
#include "mainwindow/Startup.h"
#include "windows/BusyCursor.h"
#include "windows/Debugger.h"

#include <QCoreApplication>
#include <QLockFile>

#include <filesystem>
#include <memory>

namespace startup_tests {

inline QString text(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

inline std::filesystem::path path(const QString& p) { return std::filesystem::path(p.toStdString()); }

class StartupTestBase : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        m_tmp = std::make_unique<fixtures::TempFolder>();
        m_lockFolder = std::make_unique<fixtures::TempFolder>();
        std::filesystem::permissions(m_tmp->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        fixtures::GameFolderBuilder(gameFolder())
            .totalaExe()
            .archive("rev31.gp3", {fixtures::ArchiveEntry::file("units\\armlab.fbi", "[UNITINFO]\r\n")});
        system.environmentValues[QStringLiteral("TMP")] = text(tmp());
        settings.values[QStringLiteral("TA Dir")] = text(gameFolder());
        mainwindow::startup::setInstanceLockPath(lockPath());
        dialogs.onMessage = [](const platform::MessageRequest& box) -> std::optional<platform::Answer> {
            if (box.text.startsWith(QLatin1String("NOTE! This is a")))
                return platform::Answer::Ok;
            return std::nullopt;
        };
    }

    void TearDown() override
    {
        mainwindow::startup::releaseInstanceLock();
        mainwindow::startup::setInstanceLockPath(QString());
        QCoreApplication::instance()->setProperty("vrnhGameFolder", QString());
        mainwindow::Splash::unload();
        windows::BusyCursorOff();
        if (windows::Debugger::isLoaded())
            windows::Debugger::unload();
        GuiTestBase::TearDown();
        m_tmp.reset();
        m_lockFolder.reset();
    }

    // Runs the start-up sequence; true when it ended the program at once.
    bool startUp()
    {
        try {
            form()->Form_Load();
        } catch (const platform::EndedAtOnce&) {
            return true;
        }
        return false;
    }

    // The boxes other than the splash's beta note.
    std::vector<testing_platform::ScriptedDialogs::Message> boxes() const
    {
        std::vector<testing_platform::ScriptedDialogs::Message> list;
        for (const auto& m : dialogs.messages())
            if (!m.request.text.startsWith(QLatin1String("NOTE! This is a")))
                list.push_back(m);
        return list;
    }

    // The captions of the error boxes shown, in order.
    QStringList errorBoxTitles() const
    {
        QStringList titles;
        for (const auto& s : modal.shown())
            if (s.className == QLatin1String("windows::ErrorDialog"))
                titles << s.title;
        return titles;
    }

    const std::filesystem::path& tmp() const { return m_tmp->path(); }
    std::filesystem::path workFolderPath() const { return tmp() / "VRNH"; }
    QString lockPath() const { return text(m_lockFolder->path() / "varnholt.lock"); }

private:
    std::unique_ptr<fixtures::TempFolder> m_tmp;
    std::unique_ptr<fixtures::TempFolder> m_lockFolder;
};

} // namespace startup_tests
