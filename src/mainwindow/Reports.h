#pragma once
// The report commands of the Edit menu: five copy commands that put a list report on the
// clipboard, five print commands that send it to the default printer (windows/ListReport.h
// writes the reports), and the notice about printing. The handlers are MainForm's own
// (defined in Reports.cpp); the buttons "&Copy Listing" and "P&rint conflicts" run two of
// them.

class QWidget;

namespace mainwindow {

namespace reports {

// The click sound of a report command, played only while the main window is visible, so
// that a command run from code stays silent.
void commandSound(const QWidget* mainWindow);

} // namespace reports

} // namespace mainwindow
