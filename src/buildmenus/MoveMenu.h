#pragma once
// The build-menu editor: one builder's menu pages 2 to 8 as six build buttons, and 28
// scratch slots for units. Dragging a button onto another button moves its entry there,
// onto a slot takes the entry out of the menu; dragging a slot's unit onto a button adds
// an entry for it. Every drop that changes a menu is written into the archives at once
// and the tables are read again. While a drop or the builder search runs, the window
// takes no other input and keeps its close box shut.

#include "windows/SharedWindow.h"

#include <QDialog>

#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;

namespace archive {
class EditRun;
}
namespace windows {
class ProgressBar;
}

namespace buildmenus {

class MenuImage;

class MoveMenu : public QDialog, public windows::SharedWindow<MoveMenu> {
    Q_OBJECT
public:
    struct MenuSlot {
        int Used = 0;
        int Entry = 0; // record of BuildMenus, 0 when none
    };
    static constexpr int ScratchSlots = 28;

    QLabel* Label1() const;
    QLabel* Label2() const;
    QLabel* Label3() const;
    QLabel* Label4() const;
    QLabel* Label9() const; // the builder's unit name
    QLabel* Image2() const; // the builder's picture
    QLabel* Image10() const;
    QLabel* status() const;
    QLabel* Backing() const; // the empty-slot picture
    QLabel* Image9() const;  // the empty-button picture
    windows::ProgressBar* ccrpProgressBar1() const;
    QGroupBox* Frame1() const;
    QGroupBox* Frame2() const;
    QGroupBox* Frame3() const;
    QGroupBox* Frame4() const;
    QListWidget* List1() const;
    QLineEdit* Text1() const;
    QLabel* BackButton() const;
    QLabel* ForwardButton() const;
    buildmenus::MenuImage* Image3(int button) const; // 0 to 5
    buildmenus::MenuImage* Image1(int slot) const;   // 1 to 28
    QMenu* LoadMenu() const;
    QMenu* myname() const;
    QAction* menuItem(const char* name) const; // unitnames, insunit, killunit, nukeall, myunitname

    // Window state of this opening.
    int CurrentPage = 2;
    std::array<std::array<MenuSlot, 6>, 9> MenuSlots{};
    std::array<int, ScratchSlots + 1> ScratchUnits{}; // 1 to 28; 0: empty
    int PopupSlot = 0;

    // The load (beta warning) and the first activation (builder list); the main window's
    // command runs them around its modal show.
    void Form_Load();
    void Form_Activate();

    void InitializeList();
    void ReloadDatae();
    void UpdateICONSdamit();
    void Red(const QString& text);
    void Green(const QString& text);
    void Yellow(const QString& text);

    void ChooseBuilder();
    void PreviousPage();
    void NextPage();
    void PageChanged();
    void ButtonPress(int button, Qt::MouseButton mouse);
    void SlotPress(int slot, Qt::MouseButton mouse);
    void InsertUnit();
    void KillUnit();
    void NukeAll();

    // A drag of source ended on scratch slot / build button target (the drops).
    void DropOnSlot(int slot, buildmenus::MenuImage* source);
    void DropOnButton(int button, buildmenus::MenuImage* source);

    // True while a drop or the builder search runs.
    bool busy() const { return m_busy; }
    // The unit record of the builder the window shows (its name, grid and pictures), the
    // builder of every drop; 0 before one is chosen.
    int builder() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class windows::SharedWindow<MoveMenu>;
    MoveMenu();
    void unloading();
    void turnPage(int step);
    void showUnitIn(QLabel* image, int unit);
    void openLoadMenu(int slot, const QPoint& at);
    void openButtonMenu(int button, const QPoint& at);
    // run: the drop's edits, when it makes two (DropOnButton).
    void afterEdit(bool changed, archive::EditRun* run = nullptr);
    void dropButtonOnSlot(int slot, int button);
    void dropSlotOnSlot(int slot, int from);
    void dropButtonOnButton(int button, int from, archive::EditRun* run);
    void dropSlotOnButton(int button, int from, archive::EditRun* run);

    bool m_busy = false;
    bool m_activated = false;
    int m_shownBuilder = 0;
};

} // namespace buildmenus
