#pragma once
// What the two ID viewers share: sorted lines that carry their record number, the record
// a selected line stands for, and the picture buttons of their list reports.

#include <QString>

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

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

} // namespace fixing
