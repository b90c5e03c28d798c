/*
 * Maps a button set to the answers it offers, in button order. It picks the default button's
 * answer from a 1-based index, and normalises message text and title for display.
 */
#include "platform/MessageButtons.h"

namespace platform {

std::vector<Answer> answersOf(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    }
    // A value outside the listed sets still offers Ok, so the list is never empty and front() in
    // defaultAnswer has an element.
    return {Answer::Ok};
}

Answer defaultAnswer(const MessageRequest& request)
{
    const std::vector<Answer> answers = answersOf(request.buttons);
    // defaultButton counts from 1: with YesNoCancel, 2 gives No, while 0 or 4 give Yes.
    const int index = request.defaultButton - 1;
    if (index < 0 || index >= static_cast<int>(answers.size()))
        return answers.front();
    return answers[static_cast<std::size_t>(index)];
}

QString messageText(const QString& text)
{
    QString result = text;
    // CR LF is replaced first; replacing lone CRs first would turn each CR LF into two breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString messageTitle(const QString& title) { return title.isEmpty() ? QStringLiteral("Varnholt") : title; }

} // namespace platform
