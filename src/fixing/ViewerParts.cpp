/*
 * Helpers for list windows. fillSorted stores each line's record number as item data, and
 * selectedRecord reads it back and checks it against the table size. The other two give report
 * buttons their icons and show a plain message box through the platform dialogs.
 */
#include "fixing/ViewerParts.h"

#include "windows/ListUtil.h"

#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace fixing {

void fillSorted(QListWidget* list, std::vector<NumberedLine> lines)
{
    // A stable sort keeps lines whose texts compare equal in the order the caller gave them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const NumberedLine& a, const NumberedLine& b) { return core::lineLess(a.text, b.text); });
    list->clear();
    for (const NumberedLine& line : lines) {
        auto* item = new QListWidgetItem(line.text);
        item->setData(Qt::UserRole, line.record);
        list->addItem(item);
    }
}

std::optional<int> selectedRecord(const QListWidget* list, int count)
{
    // The selected line, not the current one: while the mouse moves the selection, the
    // selection changes first and the current line follows.
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    const QListWidgetItem* line = chosen.front();
    bool ok = false;
    const int record = line->data(Qt::UserRole).toInt(&ok);
    // A line without item data fails the conversion, and with count 0 every selection gives
    // nullopt.
    if (!ok || record < 1 || record > count)
        return std::nullopt;
    return record;
}

void setReportPicture(QPushButton* button, ReportButton which)
{
    const bool copy = which == ReportButton::Copy;
    const QIcon fallback =
        button->style()->standardIcon(copy ? QStyle::SP_FileDialogDetailedView : QStyle::SP_FileIcon);
    // The theme icon is used when the desktop theme has one, else the style's standard picture.
    button->setIcon(QIcon::fromTheme(copy ? QStringLiteral("edit-copy") : QStringLiteral("document-print"), fallback));
}

void showBox(QWidget* parent, const QString& text, const QString& title, platform::Icon icon)
{
    platform::MessageRequest box;
    box.text = text;
    box.title = title;
    box.icon = icon;
    platform::dialogs().message(parent, box);
}

} // namespace fixing
