#pragma once
// What the two ID viewers and the backup manager share: sorted lines that carry their
// record number, the record a selected line stands for, the picture buttons of the list
// reports, and their plain message boxes.

#include "platform/Seams.h"

#include <QString>

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;
class QWidget;

namespace fixing {

struct NumberedLine {
    QString text;
    int record = 0;
};

// Empties the list and fills it in the order of sorted lists (text without regard to
// case); each line's record number travels with it as its item data.
void fillSorted(QListWidget* list, std::vector<NumberedLine> lines);

// The record number of the selected line when it names a record from 1 to count; nullopt
// when no line is selected or the number is outside the table.
std::optional<int> selectedRecord(const QListWidget* list, int count);

// The "Copy" and "Print" buttons with their pictures.
enum class ReportButton { Copy, Print };
void setReportPicture(QPushButton* button, ReportButton which);

// A message box with an OK button; an empty title gives the program's title.
void showBox(QWidget* parent, const QString& text, const QString& title = QString(),
             platform::Icon icon = platform::Icon::None);

} // namespace fixing
