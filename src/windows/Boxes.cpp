/*
 * Builds every message box as a single platform::MessageRequest and hands it to
 * platform::dialogs(). The show functions are ask with only an OK button, and askYesNo reduces the
 * answer to a bool.
 */
#include "windows/Boxes.h"

namespace windows {

platform::Answer ask(QWidget* parent, const QString& text, const QString& title, platform::Buttons buttons,
                     platform::Icon icon)
{
    platform::MessageRequest box;
    box.text = text;
    box.title = title;
    box.buttons = buttons;
    box.icon = icon;
    return platform::dialogs().message(parent, box);
}

void showMessage(QWidget* parent, const QString& text, const QString& title, platform::Icon icon)
{
    // The answer is dropped, since a box with only OK leaves nothing to choose.
    ask(parent, text, title, platform::Buttons::Ok, icon);
}

void showInformation(QWidget* parent, const QString& text, const QString& title)
{
    showMessage(parent, text, title, platform::Icon::Information);
}

void showWarning(QWidget* parent, const QString& text, const QString& title)
{
    showMessage(parent, text, title, platform::Icon::Warning);
}

void showCritical(QWidget* parent, const QString& text, const QString& title)
{
    showMessage(parent, text, title, platform::Icon::Critical);
}

bool askYesNo(QWidget* parent, const QString& text, const QString& title, platform::Icon icon)
{
    // Any answer other than Yes gives false.
    return ask(parent, text, title, platform::Buttons::YesNo, icon) == platform::Answer::Yes;
}

} // namespace windows
