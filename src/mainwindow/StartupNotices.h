#pragma once
// The run counter, the user's name, the greeting and the two once-only notices of
// start-up.

#include <QDateTime>
#include <QString>

namespace mainwindow {

// "Executions" raised by one.
void RaiseRunCounter();
// The log-on name; "default user" when there is none.
QString StartupUserName();
// The status line of a finished start-up on that day for that user.
QString GreetingLine(const QDate& today, const QString& user);
// Opens "history.txt" of the program folder once per version of the program, with the
// desktop's opener or, where there is none, in the shared text viewer.
void ShowHistory();
// The notice of the first start, once per user.
void FirstRunNotice();

} // namespace mainwindow
