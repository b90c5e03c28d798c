/*
 * Tests the windows message-box helpers against the recording dialog service that PlatformTest
 * provides. Each helper must pass its text, title, buttons and icon through, with button 1 as the
 * default. The question helpers must return the answer that was scripted, or the default button's
 * answer when none was. Clearing the recorder before each case means exactly one box is expected
 * per call.
 */
#include "support/TestPlatform.h"

#include "windows/Boxes.h"

#include <functional>

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

class BoxesTest : public testing_platform::PlatformTest {
protected:
    void SetUp() override
    {
        // A QApplication has to exist before the base set-up runs.
        testing_platform::ensureApplication();
        PlatformTest::SetUp();
    }
};

// A helper call paired with the title, buttons and icon it must produce.
struct BoxCase {
    const char* what;
    std::function<void()> show;
    QString title;
    Buttons buttons;
    Icon icon;
};

TEST_F(BoxesTest, EachHelperShowsItsTextTitleButtonsAndIconWithTheFirstButtonAsDefault)
{
    // The text contains a carriage return, and it must reach the box unchanged.
    const QString text = QStringLiteral("line one\rline two");
    const BoxCase cases[] = {
        {"message", [&] { windows::showMessage(nullptr, text); }, QString(), Buttons::Ok, Icon::None},
        {"message with title and icon", [&] { windows::showMessage(nullptr, text, "Title", Icon::Warning); }, "Title",
         Buttons::Ok, Icon::Warning},
        {"information", [&] { windows::showInformation(nullptr, text, "Notice"); }, "Notice", Buttons::Ok,
         Icon::Information},
        {"warning", [&] { windows::showWarning(nullptr, text); }, QString(), Buttons::Ok, Icon::Warning},
        {"critical", [&] { windows::showCritical(nullptr, text, "Error"); }, "Error", Buttons::Ok, Icon::Critical},
        {"yes/no", [&] { windows::askYesNo(nullptr, text, "Sure?"); }, "Sure?", Buttons::YesNo, Icon::Question},
        {"yes/no without icon", [&] { windows::askYesNo(nullptr, text, "RTFM", Icon::None); }, "RTFM", Buttons::YesNo,
         Icon::None},
        {"any buttons", [&] { windows::ask(nullptr, text, "Duh", Buttons::AbortRetryIgnore, Icon::Question); }, "Duh",
         Buttons::AbortRetryIgnore, Icon::Question},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the recorder makes the size check count only this case's box.
        dialogs.clear();
        c.show();
        ASSERT_EQ(dialogs.messages().size(), 1u);
        const platform::MessageRequest& box = dialogs.last().request;
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
        // Button numbers start at 1, so every helper makes its first button the default.
        EXPECT_EQ(box.defaultButton, 1);
    }
}

TEST_F(BoxesTest, QuestionsGiveTheUsersAnswer)
{
    dialogs.answerNext(Answer::Yes);
    EXPECT_TRUE(windows::askYesNo(nullptr, "Proceed?"));
    // Each scripted answer is used up by one box.
    dialogs.answerNext(Answer::No);
    EXPECT_FALSE(windows::askYesNo(nullptr, "Proceed?"));
    // Unscripted: the default button, Yes.
    EXPECT_TRUE(windows::askYesNo(nullptr, "Proceed?"));

    dialogs.answerNext(Answer::Cancel);
    // ask returns the Answer itself, while askYesNo turns it into a bool.
    EXPECT_EQ(windows::ask(nullptr, "Go on?", "Launch", Buttons::OkCancel, Icon::Warning), Answer::Cancel);
    dialogs.answerNext(Answer::Retry);
    EXPECT_EQ(windows::ask(nullptr, "Again?", QString(), Buttons::RetryCancel, Icon::Critical), Answer::Retry);
}

} // namespace
