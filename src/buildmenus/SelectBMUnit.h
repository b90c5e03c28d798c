#pragma once
// The builder chooser: every loaded unit that builds something, with the build picture of
// the one selected; the explorer shows it modally and reads the selected line afterwards.
// Its list is made once, when the window is loaded; OK only hides it.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace buildmenus {

class SelectBMUnit : public QDialog, public windows::SharedWindow<SelectBMUnit> {
    Q_OBJECT
public:
    QLabel* Label1() const;
    QListWidget* List1() const;
    QLabel* Image1() const;
    QPushButton* Command1() const; // OK
    QPushButton* Command2() const; // Copy Listing
    QPushButton* Command3() const; // Print Listing

    void FindBuilders();
    void ShowBuilderPicture();
    void ConfirmBuilderChoice();
    void CopyBuilderListing();
    void PrintBuilderListing();

    // The unit record of the selected line; nothing when no line is selected or the
    // record is no longer loaded.
    std::optional<int> selectedUnit() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<SelectBMUnit>;
    SelectBMUnit();
};

// "Detected Builders" and every line of the list, each followed by CR LF.
QString BuilderListing(const QListWidget* list);

} // namespace buildmenus
