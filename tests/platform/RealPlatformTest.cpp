// The real seams that can run offscreen without a user: settings file, clipboard,
// message box and modal show driven by timers, system values.
#include "platform/RealPlatform.h"

#include "TempDir.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>

using namespace platform;

namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Fails the test and hides the window if a modal show is still running after a while, so
// that a broken loop cannot hang the suite.
void guardAgainstHanging(QWidget* window)
{
    QTimer::singleShot(5000, window, [window] {
        ADD_FAILURE() << "modal show did not return";
        window->hide();
    });
}

} // namespace

TEST(IniSettingsStore, KeepsValuesAcrossInstancesInTheSettingsGroup)
{
    fixtures::TempFolder temp;
    const QString ini = qpath(temp / "Varnholt.ini");
    const QString awkward = QStringLiteral("C:\\Games\\TA, the \"best\"; @home");
    {
        IniSettingsStore store(ini);
        store.setValue(QStringLiteral("TA Dir"), awkward);
        store.setValue(QStringLiteral("Show Fixed Box (yes)"), QStringLiteral("True"));
        store.setValue(QStringLiteral("3.1 ßeta4"), QStringLiteral("OK"));
        store.setValue(QStringLiteral("Gone"), QStringLiteral("1"));
        store.remove(QStringLiteral("Gone"));
        EXPECT_TRUE(store.sync());
    }
    IniSettingsStore again(ini);
    EXPECT_EQ(again.value(QStringLiteral("TA Dir")), awkward);
    EXPECT_EQ(again.value(QStringLiteral("Show Fixed Box (yes)")), QStringLiteral("True"));
    EXPECT_EQ(again.value(QStringLiteral("3.1 ßeta4")), QStringLiteral("OK"));
    EXPECT_EQ(again.value(QStringLiteral("Gone"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    EXPECT_EQ(again.value(QStringLiteral("Missing")), QString());
    EXPECT_TRUE(fixtures::readFile(temp / "Varnholt.ini").find("[Settings]") != std::string::npos);
}

TEST(IniSettingsStore, SyncReportsAFileThatCannotBeWritten)
{
    fixtures::TempFolder temp;
    fixtures::writeFile(temp / "blocker", "a file where a folder should be");
    IniSettingsStore store(qpath(temp / "blocker" / "Varnholt.ini"));
    store.setValue(QStringLiteral("Executions"), QStringLiteral("3"));
    EXPECT_FALSE(store.sync());
}

TEST(RealClipboard, HoldsText)
{
    testing_platform::ensureApplication();
    RealClipboard clipboard;
    clipboard.setText(QStringLiteral("List of conflicts\r\n---"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("List of conflicts\r\n---"));
}

TEST(RealDialogs, MessageBoxShowsTitleTextButtonsAndDefault)
{
    testing_platform::ensureApplication();
    RealDialogs dialogs;
    MessageRequest r;
    r.text = QStringLiteral("first\rsecond");
    r.buttons = Buttons::YesNoCancel;
    r.icon = Icon::Warning;
    r.defaultButton = 2;
    QString seenTitle, seenText, seenDefault;
    int buttonCount = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        buttonCount = static_cast<int>(box->buttons().size());
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(dialogs.message(nullptr, r), Answer::Cancel);
    EXPECT_EQ(seenTitle, QStringLiteral("Varnholt"));
    EXPECT_EQ(seenText, QStringLiteral("first\nsecond"));
    EXPECT_EQ(buttonCount, 3);
    EXPECT_EQ(seenDefault, QStringLiteral("&No"));
}

TEST(RealModalShow, ReturnsWhenTheWindowIsHiddenOrDestroyed)
{
    testing_platform::ensureApplication();
    RealModalShow modal;

    QDialog dialog;
    int activations = 0;
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.isModal());
        dialog.accept();
    });
    guardAgainstHanging(&dialog);
    modal.showModal(&dialog, [&] { ++activations; });
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal()); // a later plain show is not modal

    // A plain widget, closed by its close box.
    QWidget plain;
    QTimer::singleShot(0, &plain, [&] { plain.close(); });
    guardAgainstHanging(&plain);
    modal.showModal(&plain);
    EXPECT_FALSE(plain.isVisible());

    // Activation work that hides the window: no loop at all.
    QWidget quick;
    modal.showModal(&quick, [&] { quick.hide(); });
    EXPECT_FALSE(quick.isVisible());

    // A window destroyed while shown.
    auto* doomed = new QWidget;
    doomed->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, doomed, [doomed] { doomed->close(); });
    guardAgainstHanging(doomed);
    modal.showModal(doomed);
}

TEST(RealLauncher, RefusesAddressesThatAreNotWebOrMail)
{
    RealLauncher launcher;
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "", "smb://host/share"})
        EXPECT_FALSE(launcher.openAddress(QString::fromLatin1(address))) << address;
    EXPECT_FALSE(launcher.openDocument(QString()));
}

TEST(RealSystem, GivesPlausibleValues)
{
    fixtures::TempFolder temp;
    RealSystem system;
    EXPECT_FALSE(system.userName().isEmpty());
    EXPECT_GT(system.freeBytes(qpath(temp.path())), 0);
    EXPECT_GT(system.freeBytes(qpath(temp / "not" / "yet" / "made")), 0); // the nearest existing parent
    const double r = system.random();
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
    const std::uint32_t t0 = system.tickCount();
    EXPECT_GE(system.tickCount(), t0);
    qputenv("VRNH_TEST_VARIABLE", "value");
    EXPECT_EQ(system.environment(QStringLiteral("VRNH_TEST_VARIABLE")), QStringLiteral("value"));
    EXPECT_EQ(system.environment(QStringLiteral("VRNH_NO_SUCH_VARIABLE")), QString());
}
