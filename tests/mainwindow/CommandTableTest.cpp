// Every menu item and every button of the main window, from the state in which the check
// chain offers it: each one is offered there and does something the user can see.
#include "ChainTestBase.h"

#include "DemoGameFolder.h"
#include "files/FileServices.h"
#include "mainwindow/PictureLabel.h"
#include "windows/Debugger.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

namespace {

namespace fs = std::filesystem;

// The state of the check chain a command is offered in.
enum class State { Fresh, Listed, Read, Checked };

struct Row {
    const char* name;   // menu item, or button of the main window
    State state;
    const char* effect; // what the user sees: an observation's start (see observe())
};

const Row kCommands[] = {
    // Ops menu
    {"la", State::Fresh, "status:Now select the Ops menu and Read all data"},
    {"readdata", State::Listed, "modal:ReadHAPIData"},
    {"conf", State::Read, "modal:CheckConflicts"},
    {"auto", State::Fresh, "status:Look in the \"Conflicts Today\" area"},
    {"adaf", State::Fresh, "window:AutoFixer"},
    {"takenuids", State::Checked, "modal:FreeUnitIDs"},
    {"takenwep", State::Checked, "modal:FreeWepIDs"},
    {"checkbm", State::Checked, "modal:FreeBuildIDs"},
    {"menumodifier", State::Checked, "modal:MoveMenu"},
    {"orphandetect2000", State::Checked, "modal:OrphanChecker"},
    {"bmalignerbutton", State::Checked, "modal:BMAligner"},
    {"advhpifunctions", State::Fresh, "modal:AdvHPITools"},
    {"backupmanager", State::Fresh, "modal:BackupMan"},
    {"tainfobutton", State::Checked, "modal:TAInfo"},
    {"qit", State::Fresh, "ends"},
    // Edit menu
    {"copyhapi", State::Listed, "clipboard:Detected HAPI Archives"},
    {"copyunitconflicts", State::Checked, "clipboard:Unit ID Conflicts"},
    {"copyweaponconflicts", State::Checked, "clipboard:Weapon ID Conflicts"},
    {"copybmconflicts", State::Checked, "clipboard:Build Menu ID Conflicts"},
    {"copyallconflicts", State::Checked, "clipboard:Build Menu ID Conflicts"},
    {"printwarning", State::Fresh, "box:Printing Support"},
    {"printhapis", State::Listed, "printer:Installed TA HAPI Archives"},
    {"printunitconflicts", State::Checked, "printer:Unit ID Conflicts"},
    {"printwepconflicts", State::Checked, "printer:Weapon ID Conflicts"},
    {"printbmconflicts", State::Checked, "printer:Build Menu ID Conflicts"},
    {"printallconflicts", State::Checked, "printer:Build Menu ID Conflicts"},
    {"prefs", State::Fresh, "modal:Preferences"},
    // Help menu
    {"vrnhnewslinkage", State::Fresh, "address:http"},
    {"howdoifixconflicts", State::Fresh, "modal:GenericForm"},
    {"findconflicts", State::Fresh, "modal:GenericForm"},
    {"useorphandetector", State::Fresh, "modal:GenericForm"},
    {"getdev", State::Fresh, "modal:GenericForm"},
    {"restorefilefrombackup", State::Fresh, "modal:GenericForm"},
    {"whatsthis", State::Fresh, "modal:WhatISVRNH"},
    {"mailvrnh", State::Fresh, "address:mailto:"},
    {"gildfernweb", State::Fresh, "address:http"},
    {"vrnhforums", State::Fresh, "address:http"},
    {"myhp", State::Fresh, "address:http"},
    {"newslink", State::Fresh, "address:http"},
    {"devlink", State::Fresh, "address:http"},
    {"corruptfiles", State::Fresh, "box:No corrupt files were found."},
    {"changetempdir", State::Fresh, "picker:Please select your temporary directory"},
    {"refresh", State::Fresh, "paint"},
    {"viewuids", State::Fresh, "modal:DBugger"},
    {"viewwids", State::Checked, "window:UnitNumberListing"},
    {"viewbids", State::Fresh, "box:done it"},
    {"cleardebug", State::Fresh, "debuglog:cleared"},
    {"testmilbug", State::Fresh, "box:This computer is year 2000 bug free"},
    {"debugmode", State::Fresh, "box:Only enable this option"},
    {"activeupdate", State::Fresh, "modal:ActiveUpdateFrm"},
    {"abbot", State::Fresh, "modal:About"},
    // The buttons repeat menu commands; "Notice" explains unit-number conflicts.
    {"Command1", State::Checked, "modal:MoveMenu"},
    {"Command2", State::Checked, "modal:FreeWepIDs"},
    {"Command3", State::Checked, "modal:FreeUnitIDs"},
    {"Command4", State::Checked, "printer:Weapon ID Conflicts"},
    {"Command5", State::Checked, "modal:BMAligner"},
    {"Command6", State::Checked, "modal:OrphanChecker"},
    {"Command7", State::Listed, "clipboard:Detected HAPI Archives"},
    {"Command8", State::Fresh, "modal:BackupMan"},
    {"Command9", State::Fresh, "modal:GenericForm"},
};

class CommandTableTest : public chain_tests::ChainTestBase {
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
        core::installMainWindowLink(nullptr);
        m_link.reset();
        if (Debugger::isLoaded())
            Debugger::unload();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("AutoFixer"))
                w->close();
        ChainTestBase::TearDown();
    }

    // A new main window in the given state of the chain, over the demo game folder.
    void freshWindow(State state)
    {
        core::installMainWindowLink(nullptr);
        MainForm::unload();
        unloadWindows();
        Automatic = 0;
        AutoFixing = 0;
        CheckConflicts::DataDigested = 0;
        conflicts::resetScanCounts();
        EmptyRecordAndConflictTables();
        // Exit removes the work folder: it comes back for the next row.
        fs::create_directories(workFolder());
        fs::permissions(workFolder(), fs::perms::owner_all, fs::perm_options::replace);
        TempDir = withTrailingSeparator(QString::fromStdString(workFolder().string()));
        CreateWorkFolderMarker(TempDir);
        for (const char* sub : {"DOWNLOAD", "UNITS", "WEAPONS", "ANIMS", "MAPS", "BMPICS", "GUIS"}) {
            fs::remove_all(workFolder() / sub);
            fs::create_directory(workFolder() / sub);
        }
        m_link = std::make_unique<core::WidgetMainWindowLink>(form(), form()->menuItem("debugmode"),
                                                              form()->menuItem("advhpifunctions"), form()->linkedControls());
        core::installMainWindowLink(m_link.get());
        // Shows "Advanced HPI Functions" in the new window (the option outlives it).
        Preferences::instance()->AdvHPI()->setChecked(false);
        Preferences::instance()->AdvHPI()->setChecked(true);
        form()->show();

        if (state == State::Listed || state == State::Read) {
            form()->la_Click();
        }
        if (state == State::Read) {
            modal.thenDo([](QWidget* w) {
                auto* window = qobject_cast<ReadHAPIData*>(w);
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

    bool isEnabled(const QString& name)
    {
        if (QAction* item = form()->menuItem(name))
            return item->isVisible() && item->isEnabled();
        auto* button = control<QPushButton>(name);
        return button && button->isVisibleTo(form()) && button->isEnabled();
    }

    // Runs the command as the user would and lists what could be seen afterwards.
    QStringList runAndObserve(const QString& name)
    {
        QStringList seen;
        QSet<QWidget*> shownBefore;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shownBefore.insert(w);
        const QString statusBefore = form()->statusText();
        if (Debugger::isLoaded())
            Debugger::unload();
        Debugger::instance()->List1()->addItem(QStringLiteral("an old line"));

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
        if (MainForm::isLoaded())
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
        if (MainForm::isLoaded() && form()->statusText() != statusBefore)
            seen << QStringLiteral("status:") + form()->statusText();
        if (paints > 0)
            seen << QStringLiteral("paint");
        if (Debugger::isLoaded() &&
            (Debugger::instance()->List1()->count() == 0 ||
             Debugger::instance()->List1()->item(0)->text() != QLatin1String("an old line")))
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

    std::unique_ptr<core::WidgetMainWindowLink> m_link;
};

TEST_F(CommandTableTest, EveryCommandIsOfferedAndDoesSomething)
{
    QSet<QString> covered;
    for (const Row& row : kCommands) {
        const QString name = QString::fromLatin1(row.name);
        SCOPED_TRACE(row.name);
        covered.insert(name);
        freshWindow(row.state);

        ASSERT_TRUE(isEnabled(name)) << "it must be offered";
        const QStringList seen = runAndObserve(name);
        const bool found = std::any_of(seen.begin(), seen.end(),
                                       [&](const QString& s) { return s.startsWith(QString::fromUtf8(row.effect)); });
        EXPECT_TRUE(found) << "expected " << row.effect << ", saw: " << seen.join(" | ").toStdString();
    }

    // The table holds every menu item that is not a submenu, and every button.
    const QList<QAction*> actions = form()->findChildren<QAction*>();
    for (QAction* a : actions) {
        if (a->objectName().isEmpty() || a->isSeparator() || a->menu())
            continue;
        EXPECT_TRUE(covered.contains(a->objectName())) << "missing from the table: " << a->objectName().toStdString();
    }
    for (QPushButton* b : form()->findChildren<QPushButton*>()) {
        if (b->objectName() == QLatin1String("dummy"))
            continue; // the default button has no action
        EXPECT_TRUE(covered.contains(b->objectName())) << "missing from the table: " << b->objectName().toStdString();
    }
}

} // namespace
