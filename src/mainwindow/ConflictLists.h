#pragma once
// The three conflict lists of the main window and what a click on them does: the
// matching conflict dialog filled with both sides of the pair and shown modally. Also the
// aids around the lists (the hidden-weapons notice, the shared-section-name report, the
// unit-number note), the archive list's hint and viewer, and the status line's copy in the
// splash window. The handlers are MainForm's own (defined in ConflictLists.cpp).

#include "conflicts/ConflictScans.h"

#include <QString>

#include <optional>

class QListWidget;

namespace mainwindow {

namespace conflictlists {

// The pair number behind the selected line of a conflict list, read anew at every click.
// nullopt for no selection, a sentinel line, and any line that is not a pair reported by
// the current check (its number out of range, its records gone, or its text no longer
// the text of that pair), so that a click never reads records of an earlier check.
std::optional<int> selectedPair(conflicts::ConflictKind kind, const QListWidget* list);

// The unit number as the unit dialog shows it: rounded to a whole number, halves to even;
// a value that has no whole 32-bit form keeps its exact decimal text.
QString roundedUnitNumber(float number);

// A build-menu entry's page as the build-menu dialog shows it: the page text read as a
// number from 0 to 255; a page outside that range keeps its text.
QString menuPageText(const QString& menu);

} // namespace conflictlists

} // namespace mainwindow
