/*
 * Builds the plain-text reports of the main window's list boxes and sends them to the clipboard or
 * the printer. Each command gathers the texts of its list's lines, puts its title before them and
 * hands the text to CopyReport or PrintReport. A failed print shows an error box over the list's
 * window.
 */
#include "windows/ListReport.h"

#include "platform/Seams.h"
#include "windows/Boxes.h"

#include <QListWidget>

namespace windows {

namespace {

// The error box of a failed print is parented to the list's window; a null list gives it no
// parent.
QWidget* ownerOf(const QListWidget* list) { return list ? list->window() : nullptr; }

} // namespace

QString ListReport(const QString& title, const QStringList& items, bool withDashes)
{
    QString text = title + CrLf;
    // The dash line is as long as the title: "Unit ID Conflicts" has 17 characters, so 17 dashes.
    if (withDashes)
        text += QString(title.size(), QLatin1Char('-')) + CrLf;
    for (const QString& item : items)
        text += item + CrLf;
    return text;
}

QStringList ListItems(const QListWidget* list)
{
    QStringList items;
    // A null list gives no items, so its report is the title and dash lines alone.
    if (!list)
        return items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QString AllConflictsReport(const QStringList& buildMenuLines, const QStringList& unitLines,
                           const QStringList& weaponLines)
{
    // Each section already ends in CR LF, so the two added line ends make two empty lines between
    // sections.
    return ListReport(BuildMenuConflictsTitle, buildMenuLines) + CrLf + CrLf +
           ListReport(UnitConflictsTitle, unitLines) + CrLf + CrLf + ListReport(WeaponConflictsTitle, weaponLines);
}

void CopyReport(const QString& report) { platform::clipboard().setText(report); }

bool PrintReport(const QString& report, QWidget* parent)
{
    // The report goes out as one text item followed by a line end.
    QString error;
    // The extra CR LF ends the report's last line once more before it goes to the printer.
    if (platform::printer().printText(report + CrLf, &error))
        return true;
    windows::showCritical(parent, QStringLiteral("Generic Printer Error"), QStringLiteral("Unable to print"));
    return false;
}

void CopyArchiveList(const QListWidget* File1) { CopyReport(ListReport(CopiedArchivesTitle, ListItems(File1))); }

void PrintArchiveList(const QListWidget* File1)
{
    PrintReport(ListReport(PrintedArchivesTitle, ListItems(File1)), ownerOf(File1));
}

void CopyUnitConflicts(const QListWidget* List1) { CopyReport(ListReport(UnitConflictsTitle, ListItems(List1))); }

void PrintUnitConflicts(const QListWidget* List1)
{
    PrintReport(ListReport(UnitConflictsTitle, ListItems(List1)), ownerOf(List1));
}

void CopyWeaponConflicts(const QListWidget* List2) { CopyReport(ListReport(WeaponConflictsTitle, ListItems(List2))); }

void PrintWeaponConflicts(const QListWidget* List2)
{
    PrintReport(ListReport(WeaponConflictsTitle, ListItems(List2)), ownerOf(List2));
}

void CopyBuildMenuConflicts(const QListWidget* List3)
{
    CopyReport(ListReport(BuildMenuConflictsTitle, ListItems(List3)));
}

void PrintBuildMenuConflicts(const QListWidget* List3)
{
    PrintReport(ListReport(BuildMenuConflictsTitle, ListItems(List3)), ownerOf(List3));
}

void CopyAllConflicts(const QListWidget* List1, const QListWidget* List2, const QListWidget* List3)
{
    // List3, List1 and List2 hold the build-menu, unit and weapon conflicts, the order
    // AllConflictsReport takes.
    CopyReport(AllConflictsReport(ListItems(List3), ListItems(List1), ListItems(List2)));
}

void PrintAllConflicts(const QListWidget* List1, const QListWidget* List2, const QListWidget* List3)
{
    // The error box of a failed print goes over List1's window.
    PrintReport(AllConflictsReport(ListItems(List3), ListItems(List1), ListItems(List2)), ownerOf(List1));
}

void ShowPrintingNotice(QWidget* parent)
{
    windows::showMessage(
        parent,
        QStringLiteral("Printing Support\r\rVRNH offers the ability to print out lists of conflicts and "
                       "other information. However, I can only throw text at the printer driver, so it "
                       "will print a long list of all the items in a list. So the HAPI archive, when "
                       "printed, may require over 6 pages!!"),
        QStringLiteral("Varnholt"));
}

} // namespace windows
