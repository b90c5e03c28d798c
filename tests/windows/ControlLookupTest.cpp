// Controls found by design name: the control the table made, or an immediate stop that
// names the window, the control and the type asked for, in every build type.
#include "support/CoreWindowFixture.h"

#include "windows/ProgressBar.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <memory>
#include <string>
#include <string_view>

using namespace windows;

namespace {

using windows::ControlKind;

class ControlLookupTest : public CoreWindowTest {
protected:
    void SetUp() override
    {
        // Each death test runs in a fresh copy of this program: forking one that may hold
        // Qt's threads is unsafe.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The death-test style is set before the base set-up runs.
        CoreWindowTest::SetUp();
        window = std::make_unique<QDialog>();
        // The error messages name the window by this object name.
        window->setObjectName("Sample");
        // Controls are built from table rows: name, kind, the name of the enclosing frame or
        // nullptr, caption, and four numbers. Check1 is placed inside Frame1.
        windows::buildControls(window.get(),
                               {
                                   {"Frame1", ControlKind::Frame, nullptr, "Options", 120, 120, 3000, 1500},
                                   {"Check1", ControlKind::Check, "Frame1", "Sounds", 120, 240, 2000, 255},
                                   {"Label1", ControlKind::Label, nullptr, "Name:", 120, 1800, 1000, 255},
                                   {"List1", ControlKind::List, nullptr, {}, 120, 2100, 3000, 1500},
                                   {"Command1", ControlKind::Button, nullptr, "OK", 120, 3700, 1000, 375},
                                   {"Bar1", ControlKind::Bar, nullptr, {}, 120, 4200, 3000, 255},
                               });
    }

    std::unique_ptr<QDialog> window;
};

// A message as a regular expression of the death tests (POSIX extended) that matches it alone.
std::string quoted(const std::string& text)
{
    // Each character that is special in a POSIX extended expression gets a backslash; for example,
    // "(a QLabel)" becomes "\(a QLabel\)".
    std::string pattern;
    for (char c : text) {
        if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

TEST_F(ControlLookupTest, FindsTheControlOfEachNameWhereverItSits)
{
    QCheckBox* check = windows::control<QCheckBox>(window.get(), "Check1");
    EXPECT_EQ(check->text(), "Sounds");
    // Check1's parent is the Frame1 group box, so the lookup also reaches controls nested inside a
    // frame.
    EXPECT_EQ(check->parentWidget(), windows::control<QGroupBox>(window.get(), "Frame1"));
    EXPECT_EQ(windows::control<QLabel>(window.get(), "Label1")->text(), "Name:");
    EXPECT_EQ(windows::control<QListWidget>(window.get(), "List1")->objectName(), "List1");
    EXPECT_EQ(windows::control<QPushButton>(window.get(), "Command1")->text(), "OK");
    EXPECT_EQ(windows::control<windows::ProgressBar>(window.get(), "Bar1")->objectName(), "Bar1");
    // A base class of the control finds it too.
    EXPECT_EQ(windows::control<QWidget>(window.get(), "Label1"), windows::control<QLabel>(window.get(), "Label1"));
}

TEST_F(ControlLookupTest, AMistypedNameStopsAtOnceNamingWindowControlAndType)
{
    EXPECT_DEATH(windows::control<QLabel>(window.get(), "Lable1"),
                 quoted(R"(Window QDialog "Sample" has no control "Lable1" (a QLabel))"));
    // Names are compared case-sensitively, so "command1" does not find Command1.
    EXPECT_DEATH(windows::control<QPushButton>(window.get(), "command1"),
                 quoted(R"(Window QDialog "Sample" has no control "command1" (a QPushButton))"));
}

TEST_F(ControlLookupTest, AControlOfAnotherTypeStopsAtOnceNamingBothTypes)
{
    // The control exists, but it is the wrong type; the message gives its actual type and the type
    // requested.
    EXPECT_DEATH(windows::control<QPushButton>(window.get(), "Label1"),
                 quoted(R"(Window QDialog "Sample": control "Label1" is a QLabel, not a QPushButton)"));
    EXPECT_DEATH(windows::control<QListWidget>(window.get(), "Bar1"),
                 quoted(R"(Window QDialog "Sample": control "Bar1" is a windows::ProgressBar, not a QListWidget)"));
}

TEST_F(ControlLookupTest, AProgramWindowNamesItsOwnClass)
{
    // A program window gives its namespaced class name and its object name in the message.
    Preferences* prefs = Preferences::instance();
    // Looking the control up by name gives the same widget as the window's own accessor.
    EXPECT_EQ(windows::control<QPushButton>(prefs, "Command1"), prefs->Command1());
    EXPECT_DEATH(windows::control<QPushButton>(prefs, "Comand1"),
                 quoted(R"(Window windows::Preferences "Preferences" has no control "Comand1" (a QPushButton))"));
}

TEST_F(ControlLookupTest, ATableNamingAFrameItLacksStopsAtOnce)
{
    QDialog other;
    other.setObjectName("Other");
    // Only the frame named by Check1 varies; Frame1 and Label1 are always built before Check1.
    const auto build = [&other](const char* frame) {
        windows::buildControls(&other, {
                                           {"Frame1", ControlKind::Frame, nullptr, "Options", 120, 120, 3000, 1500},
                                           {"Label1", ControlKind::Label, nullptr, "Name:", 120, 1800, 1000, 255},
                                           {"Check1", ControlKind::Check, frame, "Sounds", 120, 240, 2000, 255},
                                       });
    };
    // A frame name that matches no control stops the build, and the type asked for is
    // windows::Frame.
    EXPECT_DEATH(build("Frame2"), quoted(R"(Window QDialog "Other" has no control "Frame2" (a windows::Frame))"));
    // Label1 exists but is a QLabel, so naming it as a frame stops the build with the
    // type-mismatch message.
    EXPECT_DEATH(build("Label1"),
                 quoted(R"(Window QDialog "Other": control "Label1" is a QLabel, not a windows::Frame)"));
}

} // namespace
