/*
 * Exercises the error box and the generic text viewer as modal windows. The CoreWindowTest
 * fixture's modal runner calls whileShown with the window while it is up and records the class
 * names shown. Its sound and dialog services record every sound played and every message raised.
 * The tests check texts, the heading colour and its blink timer, the sounds for each way of
 * closing, and that closing unloads the window so the next call builds it afresh.
 */
#include "support/CoreWindowFixture.h"

#include "windows/DebugLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace gamedata;
using namespace windows;

namespace {

class MessageWindowsTest : public CoreWindowTest {};

// The blink is followed through the WindowText colour of the heading label's palette.
QColor headingColour(ErrorDialog* box) { return box->Label1()->palette().color(QPalette::WindowText); }

// A key press and release delivered as the keyboard would, to the widget given.
void pressKey(QWidget* w, int key)
{
    // sendEvent delivers at once to w itself rather than to the focus widget, so the key lands on
    // exactly the widget given.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST_F(MessageWindowsTest, ErrorBoxShowsTextsWithSoundAndDebugLine)
{
    // With DebugMode on, ShowErrorBox also writes a line to the debug window's list.
    DebugMode = true;
    modal.whileShown = [](QWidget* w) {
        auto* box = qobject_cast<ErrorDialog*>(w);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "Missing patch");
        EXPECT_EQ(box->Label1()->text(), "WARNING");
        // CRLF and a bare CR both become LF in the label, while the debug line below keeps the raw
        // text.
        EXPECT_EQ(box->Label2()->text(), "line one\nline two\nline three");
        EXPECT_EQ(headingColour(box), QColor(0xFF, 0, 0));
        // The whole message fits in the label.
        EXPECT_GE(box->Label2()->height(), box->Label2()->heightForWidth(box->Label2()->width()));
        // The message label ends at or above the top of the OK button, so the two never overlap.
        EXPECT_LE(box->Label2()->geometry().bottom(), box->Command1()->geometry().top());
        box->Command1()->click();
    };
    ShowErrorBox("WARNING", "Missing patch", "line one\r\nline two\rline three");

    EXPECT_EQ(modal.shownNames(), QStringList({"ErrorDialog"}));
    // error.wav plays when the box opens, and button.wav comes from the OK click.
    EXPECT_EQ(sound.names(), QStringList({"error.wav", "button.wav"}));
    EXPECT_EQ(Debugger::instance()->List1()->item(0)->text(), "Invoking errorbox - line one\r\nline two\rline three");
    EXPECT_FALSE(ErrorDialog::isLoaded()); // OK unloads it
}

TEST_F(MessageWindowsTest, ErrorBoxIsSilentWithSoundsOffAndLogsNothingOutsideDebugMode)
{
    // Checking "soundsno" mutes every sound. With DebugMode left off, the debug window is never
    // loaded.
    Preferences::instance()->soundsno()->setChecked(true);
    ShowErrorBox("ERROR", "t", "m");
    EXPECT_TRUE(sound.paths.isEmpty());
    EXPECT_FALSE(Debugger::isLoaded());
}

TEST_F(MessageWindowsTest, ErrorBoxHeadingBlinksEveryHalfSecond)
{
    modal.whileShown = [](QWidget* w) {
        auto* box = qobject_cast<ErrorDialog*>(w);
        // The blink timer is found by its object name "Timer1".
        QTimer* timer = box->findChild<QTimer*>("Timer1");
        ASSERT_TRUE(timer);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 500);
        const QColor red(0xFF, 0, 0), black(0, 0, 0);
        EXPECT_EQ(headingColour(box), red);
        // Invoking the timeout signal toggles the colour at once, without waiting for the
        // interval.
        QMetaObject::invokeMethod(timer, "timeout");
        EXPECT_EQ(headingColour(box), black);
        QMetaObject::invokeMethod(timer, "timeout");
        EXPECT_EQ(headingColour(box), red);
        // And it does so on its own, through the message loop.
        QElapsedTimer clock;
        clock.start();
        // After the two manual toggles the heading is red again, so one real 500 ms tick must make
        // it black. The loop pumps events in 50 ms slices and gives up after 3000 ms.
        while (headingColour(box) != black && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(headingColour(box), black);
    };
    ShowErrorBox("ERROR", "t", "m");
}

TEST_F(MessageWindowsTest, ErrorBoxCloseBoxEndsItWithoutSound)
{
    // The modal runner now ends the window with a close event instead of a button, so only the
    // opening sound is heard.
    modal.closeWithEvent = true;
    ShowErrorBox("ERROR", "t", "m");
    EXPECT_EQ(sound.names(), QStringList({"error.wav"}));
    EXPECT_FALSE(ErrorDialog::isLoaded());
}

TEST_F(MessageWindowsTest, GenericFormShowsTheCallersTextAndEmptiesItOnEveryClose)
{
    using Close = std::function<void(GenericForm*)>;
    // Each way of closing is tried in turn against a new showing of the form.
    const std::vector<std::pair<const char*, Close>> ways = {
        {"Close button", [](GenericForm* f) { f->Command1()->click(); }},
        {"Esc", [](GenericForm* f) { pressKey(f->Text1(), Qt::Key_Escape); }},
        {"Enter", [](GenericForm* f) { pressKey(f->Text1(), Qt::Key_Return); }},
        {"close box", [](GenericForm* f) { f->close(); }},
    };
    for (const auto& way : ways) {
        // Plain references: a lambda may not capture a structured binding before clang 16.
        const char* name = way.first;
        const Close& close = way.second;
        // The text widget is kept so it can still be read after close has run.
        QPlainTextEdit* shownText = nullptr;
        QString seen;
        modal.whileShown = [&](QWidget* w) {
            auto* f = qobject_cast<GenericForm*>(w);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->windowTitle(), "VRNH Generic Display Page");
            EXPECT_EQ(f->findChild<QLabel*>("Label1")->text(), "Information you requested");
            EXPECT_TRUE(f->Text1()->isReadOnly());
            seen = f->text();
            shownText = f->Text1();
            // Focus is put on the text field so that Esc and Enter reach it, as a user's keys
            // would.
            f->Text1()->setFocus();
            close(f);
            EXPECT_TRUE(shownText->toPlainText().isEmpty()) << name;
        };
        GenericForm* form = GenericForm::instance();
        form->setText("a\r\nb");
        // appendText adds to the stored text as given, line breaks included.
        form->appendText("\r\nc");
        platform::modal().showModal(form);
        // seen holds exactly what the form returned while shown, joined from both calls.
        EXPECT_EQ(seen, "a\r\nb\r\nc") << name;
        EXPECT_FALSE(GenericForm::isLoaded()) << name;
        // Running the pending deferred deletes lets the closed form go away, so instance() then
        // builds a new form, whose text starts empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(GenericForm::instance()->text(), "") << name;
    }
}

TEST_F(MessageWindowsTest, GenericFormCloseSoundsOnlyWhileVisible)
{
    GenericForm::instance()->setText("x");
    // A click on Close while the form is hidden plays no sound.
    GenericForm::instance()->Command1()->click(); // hidden: silent
    EXPECT_TRUE(sound.paths.isEmpty());

    modal.whileShown = [](QWidget* w) { qobject_cast<GenericForm*>(w)->Command1()->click(); };
    // showText sets the text and then shows the form modally.
    GenericForm::showText("y");
    EXPECT_EQ(sound.names(), QStringList({"button.wav"}));
}

TEST_F(MessageWindowsTest, GenericFormPrintsOneJobAndReportsAMissingPrinter)
{
    modal.whileShown = [](QWidget* w) {
        auto* f = qobject_cast<GenericForm*>(w);
        // Command2 prints the current text as a single job, plays no sound and leaves the viewer
        // up.
        f->Command2()->click();
        EXPECT_TRUE(f->isVisible()); // the viewer stays open
    };
    GenericForm::showText("line 1\r\nline 2");
    EXPECT_EQ(printer.printed, QStringList({"line 1\r\nline 2"}));
    EXPECT_TRUE(dialogs.messages().empty());
    EXPECT_TRUE(sound.paths.isEmpty());

    printer.failWith = QStringLiteral("No printer is installed.");
    GenericForm::showText("z");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    // The printer failure message includes the reason the printer gave.
    EXPECT_TRUE(dialogs.last().request.text.contains("No printer is installed."));
}

} // namespace
