#pragma once
// Tests that run the main window's commands one by one, each from a new main window over the
// demo game folder in the state of the check chain that offers it, and look at what the user
// could see afterwards.
#include "support/ChainTestBase.h"

#include "DemoGameFolder.h"
#include "files/FileServices.h"
#include "windows/Debugger.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>

#include <filesystem>
#include <memory>

namespace chain_tests {

// The state of the check chain a command is offered in, in the order the chain reaches them.
enum class State { Fresh, Listed, Read, Checked };

class CommandWalkTest : public ChainTestBase {
protected:
    void SetUp() override
    {
        ChainTestBase::SetUp();
        fixtures::buildDemoGameFolder(gameFolder());
        settings.values["Precache"] = "No";
        checkScriptsUsed = false;
    }
    void TearDown() override
    {
        windows::installMainWindowLink(nullptr);
        m_link.reset();
        if (windows::Debugger::isLoaded())
            windows::Debugger::unload();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("AutoFixer"))
                w->close();
        ChainTestBase::TearDown();
    }

    // A new main window in the given state of the chain, over the demo game folder.
    void freshWindow(State state)
    {
        namespace fs = std::filesystem;
        windows::installMainWindowLink(nullptr);
        mainwindow::MainForm::unload();
        unloadWindows();
        gamedata::Automatic = 0;
        gamedata::AutoFixing = 0;
        conflicts::CheckConflicts::DataDigested = 0;
        conflicts::resetScanCounts();
        gamedata::EmptyRecordAndConflictTables();
        // Exit removes the work folder: it comes back for the next command.
        fs::create_directories(workFolder());
        fs::permissions(workFolder(), fs::perms::owner_all, fs::perm_options::replace);
        gamedata::TempDir = gamedata::withTrailingSeparator(QString::fromStdString(workFolder().string()));
        files::CreateWorkFolderMarker(gamedata::TempDir);
        files::HoldWorkFolder(gamedata::TempDir);
        for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"}) {
            fs::remove_all(workFolder() / sub);
            fs::create_directory(workFolder() / sub);
        }
        m_link = std::make_unique<windows::WidgetMainWindowLink>(
            form(), form()->menuItem("debugmode"), form()->menuItem("advhpifunctions"), form()->linkedControls());
        windows::installMainWindowLink(m_link.get());
        // Shows "Advanced HPI Functions" in the new window (the option outlives it).
        windows::Preferences::instance()->AdvHPI()->setChecked(false);
        windows::Preferences::instance()->AdvHPI()->setChecked(true);
        form()->show();

        if (state == State::Listed || state == State::Read) {
            form()->la_Click();
        }
        if (state == State::Read) {
            modal.thenDo([](QWidget* w) {
                auto* window = qobject_cast<archive::ReadHAPIData*>(w);
                ASSERT_NE(window, nullptr);
                window->Command1()->click(); // Begin
                window->Command1()->click(); // Proceed
            });
            form()->readdata_Click();
        }
        if (state == State::Checked)
            form()->auto_Click();
        QApplication::processEvents(); // paints that are due happen now, before the command
        clearRecords();
    }

    void clearRecords()
    {
        dialogs.clear();
        modal.clear();
        launcher.programs.clear();
        launcher.addresses.clear();
        launcher.documents.clear();
        clipboard.history.clear();
        printer.printed.clear();
        pickers.clear();
    }

    // Whether the window offers the command: a menu item shown and enabled, or a button.
    bool isEnabled(const QString& name)
    {
        if (QAction* item = form()->menuItem(name))
            return item->isVisible() && item->isEnabled();
        auto* button = control<QPushButton>(name);
        return button && button->isVisibleTo(form()) && button->isEnabled();
    }

    // Runs the command as the user would and lists what could be seen afterwards, each
    // observation as "kind:what" (modal:, window:, box:, address:, document:, clipboard:,
    // printer:, picker:, status:, paint, debuglog:cleared, ends).
    QStringList runAndObserve(const QString& name)
    {
        QStringList seen;
        QSet<QWidget*> shownBefore;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shownBefore.insert(w);
        const QString statusBefore = form()->statusText();
        if (windows::Debugger::isLoaded())
            windows::Debugger::unload();
        windows::Debugger::instance()->List1()->addItem(QStringLiteral("an old line"));

        int paints = 0;
        PaintCounter counter(&paints);
        form()->centralWidget()->installEventFilter(&counter);
        try {
            if (name == QLatin1String("Command9")) {
                // "Notice" answers a released mouse button, not a click.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(control("Command9"), &release);
            } else if (QAction* item = form()->menuItem(name)) {
                item->trigger();
            } else {
                control<QPushButton>(name)->click();
            }
        } catch (const platform::EndedAtOnce&) {
            seen << QStringLiteral("ends");
        }
        QApplication::processEvents();
        if (mainwindow::MainForm::isLoaded())
            form()->centralWidget()->removeEventFilter(&counter);

        for (const QString& n : modal.shownNames())
            seen << QStringLiteral("modal:") + n;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !shownBefore.contains(w))
                seen << QStringLiteral("window:") + w->objectName();
        for (const auto& m : dialogs.messages())
            seen << QStringLiteral("box:") + m.request.text;
        for (const QString& a : launcher.addresses)
            seen << QStringLiteral("address:") + a;
        for (const QString& d : launcher.documents)
            seen << QStringLiteral("document:") + d;
        for (const QString& t : clipboard.history)
            seen << QStringLiteral("clipboard:") + t;
        for (const QString& t : printer.printed)
            seen << QStringLiteral("printer:") + t;
        for (const auto& r : pickers.requests())
            seen << QStringLiteral("picker:") + r.title;
        if (mainwindow::MainForm::isLoaded() && form()->statusText() != statusBefore)
            seen << QStringLiteral("status:") + form()->statusText();
        if (paints > 0)
            seen << QStringLiteral("paint");
        if (windows::Debugger::isLoaded() &&
            (windows::Debugger::instance()->List1()->count() == 0 ||
             windows::Debugger::instance()->List1()->item(0)->text() != QLatin1String("an old line")))
            seen << QStringLiteral("debuglog:cleared");
        return seen;
    }

private:
    class PaintCounter : public QObject {
    public:
        explicit PaintCounter(int* paints)
            : m_paints(paints)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*m_paints;
            return false;
        }

    private:
        int* m_paints;
    };

    std::unique_ptr<windows::WidgetMainWindowLink> m_link;
};

} // namespace chain_tests
