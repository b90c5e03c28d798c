#pragma once
// Plain-text reports of list boxes, for the clipboard and the printer: a title line, a
// line of dashes as long as the title, then one line per list item as displayed, each
// line ended by CR LF. Nothing else: no trailing empty line, no date, no count.
//
// The main window's Copy and Print commands call the functions at the bottom with their
// list boxes; they play their own click sound first.

#include <QString>
#include <QStringList>

class QListWidget;
class QWidget;

namespace windows {

// The line end of the reports and lists the program writes.
inline const QString CrLf = QStringLiteral("\r\n");

// Titles of the main window's reports.
inline const QString BuildMenuConflictsTitle = QStringLiteral("Build Menu ID Conflicts");
inline const QString UnitConflictsTitle = QStringLiteral("Unit ID Conflicts");
inline const QString WeaponConflictsTitle = QStringLiteral("Weapon ID Conflicts");
inline const QString CopiedArchivesTitle = QStringLiteral("Detected HAPI Archives");
inline const QString PrintedArchivesTitle = QStringLiteral("Installed TA HAPI Archives");

// The report of items under title; withDashes false leaves out the dash line (the items
// then follow the title line directly).
QString ListReport(const QString& title, const QStringList& items, bool withDashes = true);

// The lines of a list box, first to last, exactly as displayed.
QStringList ListItems(const QListWidget* list);

// The combined conflict report: the build-menu section, two empty lines, the unit section,
// two empty lines, the weapon section.
QString AllConflictsReport(const QStringList& buildMenuLines, const QStringList& unitLines,
                           const QStringList& weaponLines);

// Puts the report on the clipboard, replacing its text.
void CopyReport(const QString& report);

// Sends the report to the default printer as one document. When there is no printer or
// printing fails: the "Unable to print" box, and false. Nothing else changes either way.
bool PrintReport(const QString& report, QWidget* parent = nullptr);

// ---- the main window's report commands --------------------------------------------------

void CopyArchiveList(const QListWidget* File1);         // copyhapi
void PrintArchiveList(const QListWidget* File1);        // printhapis
void CopyUnitConflicts(const QListWidget* List1);       // copyunitconflicts
void PrintUnitConflicts(const QListWidget* List1);      // printunitconflicts
void CopyWeaponConflicts(const QListWidget* List2);     // copyweaponconflicts
void PrintWeaponConflicts(const QListWidget* List2);    // printwepconflicts
void CopyBuildMenuConflicts(const QListWidget* List3);  // copybmconflicts
void PrintBuildMenuConflicts(const QListWidget* List3); // printbmconflicts
void CopyAllConflicts(const QListWidget* List1, const QListWidget* List2, const QListWidget* List3); // copyallconflicts
void PrintAllConflicts(const QListWidget* List1, const QListWidget* List2,
                       const QListWidget* List3); // printallconflicts
// The notice about printing (printwarning).
void ShowPrintingNotice(QWidget* parent = nullptr);

} // namespace windows
