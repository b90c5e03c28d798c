#pragma once
// The main window: menu bar, archive list, the three conflict lists, the eight command
// buttons that repeat menu commands, game-folder label, status line and version label.
// Controls and menu items carry their design names as objectName.

#include "windows/MainWindowLink.h"
#include "windows/TwipGeometry.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QGroupBox;

namespace windows {
class FileListBox;
}

namespace mainwindow {

// Places a window over the middle of the main window (when there is one).
void centreOnMainWindow(QWidget* window);

class MainForm : public QMainWindow {
    Q_OBJECT
public:
    // Created on first use and reused; unload() destroys it, so the next instance() starts
    // from the design state.
    static MainForm* instance();
    static bool isLoaded();
    static void unload();

    ~MainForm() override;

    struct LineEnds {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    // Geometry in twips as the window holds it.
    windows::TwipGeometry twipGeometry(const QString& name) const;
    LineEnds lineEnds(const QString& name) const;

    // The client area the window is designed for, in twips.
    static constexpr double DesignClientWidth = 10695;
    static constexpr double DesignClientHeight = 6120;

    // Resize: lays the controls out for the current client area (nothing while minimized).
    void Form_Resize();
    // The layout rule for a client area of W x H twips. A value a control refuses (a
    // negative size) leaves that control as it was; the other steps still run.
    void applyLayout(double W, double H);

    // The status line; writing a different text runs status_Change.
    void setStatus(const QString& text);
    QString statusText() const;

    // Controls other windows use.
    windows::FileListBox* File1() const { return m_File1; }
    QListWidget* List1() const { return m_List1; }
    QListWidget* List2() const { return m_List2; }
    QListWidget* List3() const { return m_List3; }
    QLabel* noticelabel() const { return m_noticelabel; } // weapon pairs left out of List2
    QLabel* tdf() const { return m_tdf; }                 // weapons sharing a section name
    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    QLabel* status() const { return m_status; }
    QGroupBox* Frame6() const { return m_Frame6; }
    // The controls the main window link hands to the layers below.
    windows::MainWindowControls linkedControls() const;
    // The link the layers below reach this window through: its menus, controls, status line
    // and the chain's forgetting of data that no longer stand.
    std::unique_ptr<windows::WidgetMainWindowLink> makeLink();
    // A menu item by its role name ("readdata"); nullptr when there is none.
    QAction* menuItem(const QString& name) const;
    // Switches a menu item or a control by name.
    void setCommandEnabled(const QString& name, bool on);

    // ---- handlers -----------------------------------------------------------------------
    // Window
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload();

    // Ops menu
    void la_Click();
    void readdata_Click();
    void conf_Click();
    void auto_Click();
    void adaf_Click();
    void takenuids_Click();
    void takenwep_Click();
    void checkbm_Click();
    void menumodifier_Click();
    void orphandetect2000_Click();
    void bmalignerbutton_Click();
    void advhpifunctions_Click();
    void backupmanager_Click();
    void tainfobutton_Click();
    void qit_Click();

    // Edit menu
    void copyhapi_Click();
    void copyunitconflicts_Click();
    void copyweaponconflicts_Click();
    void copybmconflicts_Click();
    void copyallconflicts_Click();
    void printwarning_Click();
    void printhapis_Click();
    void printunitconflicts_Click();
    void printwepconflicts_Click();
    void printbmconflicts_Click();
    void printallconflicts_Click();
    void prefs_Click();

    // Help menu
    void vrnhnewslinkage_Click();
    void howdoifixconflicts_Click();
    void findconflicts_Click();
    void useorphandetector_Click();
    void getdev_Click();
    void restorefilefrombackup_Click();
    void whatsthis_Click();
    void mailvrnh_Click();
    void gildfernweb_Click();
    void vrnhforums_Click();
    void myhp_Click();
    void newslink_Click();
    void devlink_Click();
    void corruptfiles_Click();
    void changetempdir_Click();
    void refresh_Click();
    void viewuids_Click();
    void viewwids_Click();
    void viewbids_Click();
    void cleardebug_Click();
    void testmilbug_Click();
    // Runs with the check mark as it was before the click; the handler sets it.
    void debugmode_Click();
    void activeupdate_Click();
    void abbot_Click();

    // Controls
    void Label1_Click();
    void Label1_DblClick();
    void Image2_DblClick();
    void Label2_Click();
    void Image1_Click();
    void File1_Click();
    void File1_DblClick();
    void List1_Click();
    void List2_Click();
    void List3_Click();
    void tdf_Click();
    void noticelabel_Click();
    void Command9_GotFocus();
    void Command9_MouseUp();
    void status_Change();
    // The eight buttons run their menu item's handler, whatever the item's state.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MainForm();
    void buildControls();
    void buildMenus();
    void connectHandlers();

    // Twip geometry of one control; a negative width or height is refused.
    windows::TwipGeometry& geo(const char* name);
    void setLeft(const char* name, double v);
    void setTop(const char* name, double v);
    void setWidth(const char* name, double v);
    void setHeight(const char* name, double v);
    void setLineX(const char* name, bool firstEnd, double x);
    void place(const QString& name);
    void fitFolderLabel();

    QHash<QString, QWidget*> m_controls;
    QHash<QString, windows::TwipGeometry> m_geometry;
    QHash<QString, LineEnds> m_lines;
    QHash<QString, QAction*> m_menuItems;

    windows::FileListBox* m_File1 = nullptr;
    QListWidget* m_List1 = nullptr;
    QListWidget* m_List2 = nullptr;
    QListWidget* m_List3 = nullptr;
    QLabel* m_noticelabel = nullptr;
    QLabel* m_tdf = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_status = nullptr;
    QGroupBox* m_Frame6 = nullptr;
    QPushButton* m_dummy = nullptr;
    QWidget* m_client = nullptr;

    static MainForm* s_instance;
};

} // namespace mainwindow
