#pragma once
// The program's message boxes, built one way for every window: an OK box with or without
// an icon, a Yes/No question, and a box with any other set of buttons. An empty title
// shows the program's title; a lone CR in a text is a line break. The first button is
// the default one.

#include "platform/Seams.h"

#include <QString>

class QWidget;

namespace windows {

// A box with an OK button and the icon given.
void showMessage(QWidget* parent, const QString& text, const QString& title = QString(),
                 platform::Icon icon = platform::Icon::None);

// The same with the information, warning or critical icon.
void showInformation(QWidget* parent, const QString& text, const QString& title = QString());
void showWarning(QWidget* parent, const QString& text, const QString& title = QString());
void showCritical(QWidget* parent, const QString& text, const QString& title = QString());

// A question with Yes and No; true when the user answers Yes.
bool askYesNo(QWidget* parent, const QString& text, const QString& title = QString(),
              platform::Icon icon = platform::Icon::Question);

// A box with the buttons given; the user's answer.
platform::Answer ask(QWidget* parent, const QString& text, const QString& title, platform::Buttons buttons,
                     platform::Icon icon);

} // namespace windows
