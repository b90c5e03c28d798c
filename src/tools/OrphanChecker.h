#pragma once
// The orphan detector: weapons no unit uses, build-menu entries for units that exist
// nowhere, and unit weapon fields that name no weapon; and the repairs of each. Every
// repair changes its archive through the one archive transaction, reloads all data and
// scans again, so the lists always show the current tables.

#include "archive/ArchiveEdit.h"
#include "tools/OrphanEdits.h"
#include "windows/SharedWindow.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace windows {
class ProgressBar;
}

namespace tools {

class OrphanChecker : public QDialog, public windows::SharedWindow<OrphanChecker> {
    Q_OBJECT
public:
    QGroupBox* Frame1() const;
    QGroupBox* Frame2() const;
    QGroupBox* Frame3() const;
    QGroupBox* Frame4() const;
    QGroupBox* Frame6() const;
    QGroupBox* Frame7() const;
    QListWidget* List1() const;    // orphan weapons: weapon record numbers
    QListWidget* List2() const;    // orphan build-menu entries: build-menu record numbers
    QListWidget* List3() const;    // missing unit weapons: unit record numbers
    QPushButton* Command1() const; // Start
    QPushButton* Command2() const; // Delete selected orphaned weapon
    QPushButton* Command3() const; // Delete ALL orphaned weapons
    QPushButton* Command4() const; // Delete selected orphan menu
    QPushButton* Command5() const; // Delete ALL orphan menus
    QPushButton* Command6() const; // Exit
    QPushButton* Command7() const; // Change unit's weapon
    QPushButton* Command8() const; // View the unit's .UFO file
    QRadioButton* Option1() const; // Show map effects
    QRadioButton* Option2() const; // Hide map effects
    QLabel* status() const;
    QLabel* Label1() const;
    QLabel* CUNNING() const; // the weapon chooser's answer
    windows::ProgressBar* bar1() const;

    // The item data of a List3 line beside its unit record: the field it stands for.
    static constexpr int FieldRole = Qt::UserRole + 1;

    // What one delete came to; Delete ALL goes on with the next line whatever it was.
    enum class DeleteResult { Deleted, Refused, NotFound, Failed };

    void StartOrphanScan();
    void ShowOrphanWeaponInfo();
    void ShowOrphanMenuInfo();
    void ShowMissingWeaponInfo();
    DeleteResult DeleteOrphanWeapon();
    void DeleteAllOrphanWeapons();
    DeleteResult DeleteOrphanMenu();
    void DeleteAllOrphanMenus();
    void ReplaceMissingWeapon();
    void ViewUnitArchive();
    void CloseOrphanDetector();

    // The scan's state; all 0 when the window is loaded.
    std::uint8_t MapScanned = 0;
    std::uint8_t MapEffectCount = 0;
    std::uint8_t MenusClean = 0;
    std::uint8_t UnitWeaponsClean = 0;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<OrphanChecker>;
    OrphanChecker();

    void clickSound() const;
    void setStatus(const QString& text);
    void yield();
    // The scan itself; a rescan after a repair is silent.
    void scan(bool afterRepair);
    // One repair's archive edit, of Delete ALL's run when given; once the archive is changed,
    // everything is read again and scanned anew. False when the archive was not changed.
    bool repair(const QString& archive, const std::function<archive::EditOutcome(archive::ArchiveEditContext&)>& edit,
                archive::EditRun* run = nullptr);
    bool mayEdit(const QString& archive, bool sourceVerified, bool boxes);
    DeleteResult deleteWeapon(bool protectionBox, archive::EditRun* run);
    DeleteResult deleteMenu(bool protectionBox, archive::EditRun* run);
    // Deletes every line of a list, each once, and says how it went.
    void deleteAll(QListWidget* list, DeleteResult (OrphanChecker::*single)(bool, archive::EditRun*), bool& running,
                   const QString& doneText, const QString& what);

    bool m_deletingAllWeapons = false;
    bool m_deletingAllMenus = false;
};

} // namespace tools
