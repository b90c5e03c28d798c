#pragma once
// The answers a message box offers, in the order its buttons are listed, and the one
// its default button gives. Shared by the real message box and the test double.

#include "platform/Seams.h"

#include <vector>

namespace platform {

std::vector<Answer> answersOf(Buttons buttons);

// The answer of the request's default button; the first button when the default is out
// of range.
Answer defaultAnswer(const MessageRequest& request);

// A lone CR (and a CR LF) becomes a line break.
QString messageText(const QString& text);

// The request's title, or the program's title when it has none.
QString messageTitle(const QString& title);

} // namespace platform
