#pragma once
// What every fix of a conflict shares: its refusals, the pack method, the box that
// confirms a fix (ConflictResolved) and the reload of all data afterwards. The archive
// itself is changed through archive::EditArchive.

#include "windows/BusyCursor.h"
#include "windows/SharedWindow.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace fixing {

// The standard refusals of a fix, with their boxes: fixing switched off, a protected
// archive, or a record whose archive is not one the program itself tagged and found in
// the game folder. True when the fix may go on; nothing has changed otherwise.
bool FixAllowed(const QString& archiveName, bool sourceVerified, QWidget* parent);

// 2 (zlib) when "Ver 3.0+" is selected, else 1 (LZ77).
int PackMethod();

// The box that confirms a fix: the item, its old and its new value.
class ConflictResolved : public QDialog, public windows::SharedWindow<ConflictResolved> {
    Q_OBJECT
public:
    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QLabel* Label4() const;
    QLabel* Label5() const;
    QLineEdit* Text1() const;
    QLineEdit* Text2() const;
    QLineEdit* Text3() const;
    QPushButton* Command1() const;

public slots:
    void reject() override;

private:
    friend class windows::SharedWindow<ConflictResolved>;
    ConflictResolved();
    void Command1_Click();
};

// Fills ConflictResolved and shows it modally while "Yes" (show the new ID) is selected.
void ShowFixedBox(const QString& item, const QString& oldValue, const QString& newValue);

// Empties the record and conflict tables and runs the conflict check again; the main
// window's conflict lists are disabled meanwhile.
void EraseAndReload();

// While one lives (an Auto Fixer run), the windows that each fix of the run brings up and
// takes down again are kept between fixes instead of being made anew for every one: the
// conflict dialogs that fix a line without being shown are hidden, and the progress windows
// of the fix and of the reload stay up, as does the hourglass (windows::BusyCursorRun). The
// dialogs and the reload's window are unloaded, and the fix's window hidden, when it ends.
class KeptFixWindows {
public:
    KeptFixWindows();
    ~KeptFixWindows();
    KeptFixWindows(const KeptFixWindows&) = delete;
    KeptFixWindows& operator=(const KeptFixWindows&) = delete;
    static bool active();

private:
    windows::BusyCursorRun m_cursor;
};

} // namespace fixing
