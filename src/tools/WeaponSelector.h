#pragma once
// The weapon chooser: picks the weapon that replaces a unit's missing one. It offers the
// explosion and self-destruct weapons units name, and every weapon read; it answers
// through the orphan detector's hidden label CUNNING: a weapon record number, the empty
// text (OK without a choice) or "BUGGER" (Cancel, or the close box).

#include "windows/SharedWindow.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tools {

class WeaponSelector : public QDialog, public windows::SharedWindow<WeaponSelector> {
    Q_OBJECT
public:
    QGroupBox* Frame1() const;
    QGroupBox* Frame2() const;
    QGroupBox* Frame3() const;
    QGroupBox* Frame4() const;
    QGroupBox* Frame5() const;
    QListWidget* List1() const; // explosion weapons
    QListWidget* List2() const; // self-destruct weapons
    QListWidget* List3() const; // all weapons
    QLabel* Label1() const;
    QLabel* Label6() const; // name
    QLabel* Label7() const; // archive
    QLabel* Label8() const; // ID
    QLabel* Label9() const; // weapon file
    QLabel* missing() const;
    QLabel* Image1() const;
    QPushButton* Command1() const; // OK
    QPushButton* Command2() const; // Cancel

    // Shows the chooser modally; returns once it is closed.
    void showModally();

    void LoadWeaponChoices();
    void ShowWeaponChoice(QListWidget* clicked);
    void ConfirmWeaponChoice();
    void CancelWeaponChoice();
    void Image1_Click();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<WeaponSelector>;
    WeaponSelector();
    void answer(const QString& text);
};

} // namespace tools
