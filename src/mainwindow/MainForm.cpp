/*
 * Builds the program's main window from static tables and keeps its controls sized to the client
 * area. kControls creates the widgets in parent-first order, menuRows builds the menu tree, and
 * kMenuHandlers and kButtonHandlers connect each menu action or button to a member handler. Each
 * control's position is kept in twips, in m_geometry or m_lines, and place turns it into pixels.
 * applyLayout recomputes these positions from the client size whenever the event filter sees the
 * client widget resize. One window lives in s_instance: instance() creates it on first use, and
 * unload or the destructor clears it.
 */
#include "mainwindow/MainForm.h"

#include "buildmenus/BMAligner.h"
#include "buildmenus/FreeBuildIDs.h"
#include "buildmenus/MoveMenu.h"
#include "fixing/BackupMan.h"
#include "fixing/FreeUnitIDs.h"
#include "fixing/FreeWepIDs.h"
#include "gamedata/GameData.h"
#include "mainwindow/CheckChain.h"
#include "mainwindow/CommandButton.h"
#include "mainwindow/Links.h"
#include "mainwindow/PictureLabel.h"
#include "mainwindow/Reports.h"
#include "mainwindow/SizeTexts.h"
#include "mainwindow/Startup.h"
#include "platform/Seams.h"
#include "tools/AdvHPITools.h"
#include "tools/OrphanChecker.h"
#include "update/ActiveUpdateFrm.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/WindowTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <vector>

namespace mainwindow {

// The single main window. It is null until instance() creates it, and null again after unload or
// destruction.
MainForm* MainForm::s_instance = nullptr;

namespace {

// Chooses which widget buildControls creates for a ControlRow.
enum class Kind { Frame, Label, Picture, FileList, Button, List, Line };

// Bit flags, combined with | in the tables and tested with & in buildControls and buildMenus.
// Checkable is read only for menu rows, and Italic only for controls.
enum State : unsigned {
    Normal = 0,
    Disabled = 1,
    Hidden = 2,
    Checkable = 4,
    Italic = 8,
};

// Controls, parents before children. Sizes in twips; the resize rule sets the values
// given as 0 here (see applyLayout).
struct ControlRow {
    // The key into m_controls, m_geometry and m_lines, and also the widget's object name. Handlers
    // and the layout find controls by this string.
    const char* name;
    Kind kind;
    // A named parent must appear on an earlier row, because buildControls looks it up in
    // m_controls while the table is still being walked.
    const char* parent; // nullptr: the client area
    const char* caption;
    // Twips, relative to the parent widget. Rows of kind Line do not use these four numbers; their
    // ends come from m_lines.
    double left, top, width, height;
    unsigned state = Normal;
    const char* toolTip = nullptr;
};

// Row order matters. A child placed before its parent finds no parent, and Label1 comes before
// Image2, so Image2's place is what first fits the folder label. The button named dummy becomes an
// UnseenButton. Command9 has no click handler row and is served by the event filter.
const ControlRow kControls[] = {
    {"Line2", Kind::Line, nullptr, nullptr, 0, 0, 0, 0},
    {"Line1", Kind::Line, nullptr, nullptr, 0, 0, 0, 0},
    {"Frame1", Kind::Frame, nullptr, "Total Annihilation Information", 0, 120, 0, 0},
    {"Frame6", Kind::Frame, "Frame1", "TA is installed to", 120, 240, 0, 615},
    {"Label1", Kind::Label, "Frame6", "Getting TOTALA Directory...", 120, 240, 2415, 255},
    {"Image2", Kind::Picture, "Frame6", nullptr, 0, 240, 240, 240, Normal,
     "Click this to change the directory of your TA dir"},
    {"Frame5", Kind::Frame, "Frame1", "De&tected HAPI Archives", 120, 960, 0, 0},
    {"File1", Kind::FileList, "Frame5", nullptr, 120, 240, 0, 0, Disabled},
    {"Command7", Kind::Button, "Frame5", "&Copy Listing", 120, 0, 0, 495, Disabled},
    {"Command8", Kind::Button, "Frame5", "&Backups", 0, 0, 0, 495},
    {"Frame2", Kind::Frame, nullptr, "Conflicts Today", 0, 120, 0, 0},
    {"Frame4", Kind::Frame, "Frame2", "&Weapons", 120, 240, 0, 0},
    {"List2", Kind::List, "Frame4", nullptr, 120, 240, 0, 0, Disabled},
    {"Command2", Kind::Button, "Frame4", "Activate wea&pon ID checker", 120, 0, 0, 495, Disabled},
    {"Command4", Kind::Button, "Frame4", "P&rint conflicts", 0, 0, 0, 495, Disabled},
    {"tdf", Kind::Picture, "Frame4", nullptr, 0, 0, 855, 195, Hidden},
    {"noticelabel", Kind::Picture, "Frame4", nullptr, 0, 0, 735, 195, Hidden},
    {"Frame7", Kind::Frame, "Frame2", "Build &Menus", 120, 0, 0, 0},
    {"List3", Kind::List, "Frame7", nullptr, 120, 240, 0, 0, Disabled},
    {"Command1", Kind::Button, "Frame7", "Menu Modifier (EARLY BETA)", 120, 0, 0, 495, Disabled},
    {"Command5", Kind::Button, "Frame7", "Me&nu Aligner", 0, 0, 0, 495, Disabled},
    {"Frame3", Kind::Frame, "Frame2", "&Units", 0, 240, 0, 0},
    {"List1", Kind::List, "Frame3", nullptr, 120, 240, 0, 0, Disabled},
    {"Command3", Kind::Button, "Frame3", "Activate unit I&D checker", 120, 0, 0, 495, Disabled},
    {"Command6", Kind::Button, "Frame3", "Orph&an Check", 0, 0, 0, 495, Disabled},
    {"Command9", Kind::Button, "Frame3", "Notice", 0, 0, 735, 195, Normal, "Click here!"},
    {"dummy", Kind::Button, nullptr, "Command10", 11040, 1800, 135, 495},
    {"Frame8", Kind::Frame, nullptr, "", 0, 0, 0, 375},
    {"Label2", Kind::Label, "Frame8", nullptr, 0, 120, 1215, 255, Italic},
    {"status", Kind::Label, "Frame8",
     "Welcome to VRNH default user! Use the Ops Menu to select the action(s) to perform.", 120, 120, 9255, 255},
    {"Image1", Kind::Picture, "Frame8", nullptr, 0, 120, 240, 240, Normal, "Click here to launch Vuzazo Duzude"},
};

// The menu tree; a row without a name is a separator line. A row followed by rows of a
// deeper level is a submenu.
struct MenuRow {
    // 1 is a menu on the menu bar. A row at level n goes into the most recent submenu opened at
    // level n-1, so the levels must rise by one at a time, up to 4.
    int level;
    // The key into m_menuItems and the action's object name. A null name marks a separator.
    const char* name;
    // A QString rather than a char pointer, because some captions are built at run time from the
    // link addresses.
    QString caption;
    // Parsed by QKeySequence from its portable text form, for example "Ctrl+L".
    const char* shortcut = nullptr;
    unsigned state = Normal;
};

// Built anew on each call because some captions are joined from links strings. buildMenus is the
// caller. Row order is menu order, and whether a row is a submenu depends only on the level of the
// row after it.
std::vector<MenuRow> menuRows()
{
    // Captions are UTF-8. In Qt a single & marks the accelerator letter and && shows a literal
    // ampersand, as in the "Taken && Free Weapon &ID's" caption.
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    return {
        {1, "ops", s("&Ops Menu")},
        {2, "la", s("&1. List archives"), "Ctrl+L"},
        {2, "readdata", s("&2. Read all data"), "Ctrl+R", Disabled},
        {2, "conf", s("&3. List conflicts"), "Ctrl+C", Disabled},
        {2, nullptr, {}},
        {2, "auto", s("&Auto Check"), "Ctrl+A"},
        {2, "adaf", s("Auto Check and &fix"), "Ctrl+F"},
        {2, nullptr, {}},
        {2, "othermenu", s("&Other")},
        {3, "spesal", s("&Development Info")},
        {4, "takenuids", s("Taken Unit I&D's"), nullptr, Disabled},
        {4, "takenwep", s("Taken && Free Weapon &ID's"), nullptr, Disabled},
        {4, "checkbm", s("&Build Menu Explorer"), nullptr, Disabled},
        {3, nullptr, {}},
        {3, "menumodifier", s("&Menu Modifier (EARLY BETA)"), nullptr, Disabled},
        {3, "orphandetect2000", s("&Orphan detector"), nullptr, Disabled},
        {3, "bmalignerbutton", s("&Build menu aligner"), nullptr, Disabled},
        {3, "advhpifunctions", s("&Advanced HPI Functions"), nullptr, Hidden},
        {3, "backupmanager", s("Back&up manager")},
        {3, "tainfobutton", s("&TA Installation Info"), nullptr, Disabled},
        {2, nullptr, {}},
        {2, "qit", s("E&xit"), "Ctrl+X"},
        {1, "editmenu", s("&Edit")},
        {2, "cpyconinfo", s("&Copy")},
        {3, "copyhapi", s("&HAPI archives"), nullptr, Disabled},
        {3, nullptr, {}},
        {3, "copyunitconflicts", s("&Unit Conflicts"), nullptr, Disabled},
        {3, "copyweaponconflicts", s("&Weapon Conflicts"), nullptr, Disabled},
        {3, "copybmconflicts", s("&Build Menu Conflicts"), nullptr, Disabled},
        {3, nullptr, {}},
        {3, "copyallconflicts", s("&All Conflicts"), nullptr, Disabled},
        {2, "printsub", s("P&rint")},
        {3, "printwarning", s("&Notice about printing")},
        {3, nullptr, {}},
        {3, "printhapis", s("&HAPI Archives"), nullptr, Disabled},
        {3, nullptr, {}},
        {3, "printunitconflicts", s("&Unit Conflicts"), nullptr, Disabled},
        {3, "printwepconflicts", s("&Weapon Conflicts"), nullptr, Disabled},
        {3, "printbmconflicts", s("&Build Menu Conflicts"), nullptr, Disabled},
        {3, nullptr, {}},
        {3, "printallconflicts", s("&Print all conflicts"), nullptr, Disabled},
        {2, nullptr, {}},
        {2, "prefs", s("&Preferences...")},
        {1, "helpmenu", s("&Help")},
        {2, "vrnhnewslinkage", s("&VRNH News Page")},
        {2, nullptr, {}},
        {2, "hwodiod", s("&How do i...")},
        {3, "howdoifixconflicts", s("&Fix conflicts?")},
        {3, "findconflicts", s("F&ind conflicts?")},
        {3, "useorphandetector", s("&Use the orphan detector?")},
        {3, "getdev", s("&Get development info?")},
        {3, "restorefilefrombackup", s("&Restore a file?")},
        {3, "whatsthis", s("&What is this program?")},
        {2, nullptr, {}},
        {2, "support", s("&Support")},
        {3, "eeeeemail", s("&E-Mail")},
        {4, "mailvrnh", links::SupportMail},
        {3, "weblinks", s("&Web links")},
        {4, "gildfernweb", s("Gildfern Website")},
        {4, "vrnhforums", s("VRNH Discussion Forums")},
        {4, "myhp", links::HomePage + s("  (VRNH Page)")},
        {4, "newslink", links::GameNewsSite + s(" (TA News)")},
        {4, "devlink", links::GameDevSite + s(" (TA Dev)")},
        {3, "debug", s("&Debug")},
        {4, "corruptfiles", s("&Find corrupt HPIs")},
        {4, "changetempdir", s("Change &TEMP Dir")},
        {4, "refresh", s("&Refresh")},
        {4, nullptr, {}},
        {4, "viewuids", s("View internal &UIDs")},
        {4, "viewwids", s("View internal &WIDs")},
        {4, "viewbids", s("View internal &BIDs")},
        {4, nullptr, {}},
        {4, "cleardebug", s("&Clear debug output"), "F6"},
        {4, "testmilbug", s("Test millenium bug")},
        {4, "debugmode", s("&Debug Mode"), nullptr, Checkable},
        {3, nullptr, {}},
        {3, "activeupdate", s("&Vuzazo Duzude")},
        {2, nullptr, {}},
        {2, "abbot", s("A&bout"), "F1"},
    };
}

using Handler = void (MainForm::*)();

// Pairs a menu item or control name with the member function that its click runs.
struct HandlerRow {
    const char* item;
    Handler handler;
};

// Every item named here must exist in menuRows, or connectHandlers reports it through
// windows::missingControl. debugmode is left out on purpose, because connectHandlers wires it
// separately so that its check mark works.
const HandlerRow kMenuHandlers[] = {
    {"la", &MainForm::la_Click},
    {"readdata", &MainForm::readdata_Click},
    {"conf", &MainForm::conf_Click},
    {"auto", &MainForm::auto_Click},
    {"adaf", &MainForm::adaf_Click},
    {"takenuids", &MainForm::takenuids_Click},
    {"takenwep", &MainForm::takenwep_Click},
    {"checkbm", &MainForm::checkbm_Click},
    {"menumodifier", &MainForm::menumodifier_Click},
    {"orphandetect2000", &MainForm::orphandetect2000_Click},
    {"bmalignerbutton", &MainForm::bmalignerbutton_Click},
    {"advhpifunctions", &MainForm::advhpifunctions_Click},
    {"backupmanager", &MainForm::backupmanager_Click},
    {"tainfobutton", &MainForm::tainfobutton_Click},
    {"qit", &MainForm::qit_Click},
    {"copyhapi", &MainForm::copyhapi_Click},
    {"copyunitconflicts", &MainForm::copyunitconflicts_Click},
    {"copyweaponconflicts", &MainForm::copyweaponconflicts_Click},
    {"copybmconflicts", &MainForm::copybmconflicts_Click},
    {"copyallconflicts", &MainForm::copyallconflicts_Click},
    {"printwarning", &MainForm::printwarning_Click},
    {"printhapis", &MainForm::printhapis_Click},
    {"printunitconflicts", &MainForm::printunitconflicts_Click},
    {"printwepconflicts", &MainForm::printwepconflicts_Click},
    {"printbmconflicts", &MainForm::printbmconflicts_Click},
    {"printallconflicts", &MainForm::printallconflicts_Click},
    {"prefs", &MainForm::prefs_Click},
    {"vrnhnewslinkage", &MainForm::vrnhnewslinkage_Click},
    {"howdoifixconflicts", &MainForm::howdoifixconflicts_Click},
    {"findconflicts", &MainForm::findconflicts_Click},
    {"useorphandetector", &MainForm::useorphandetector_Click},
    {"getdev", &MainForm::getdev_Click},
    {"restorefilefrombackup", &MainForm::restorefilefrombackup_Click},
    {"whatsthis", &MainForm::whatsthis_Click},
    {"mailvrnh", &MainForm::mailvrnh_Click},
    {"gildfernweb", &MainForm::gildfernweb_Click},
    {"vrnhforums", &MainForm::vrnhforums_Click},
    {"myhp", &MainForm::myhp_Click},
    {"newslink", &MainForm::newslink_Click},
    {"devlink", &MainForm::devlink_Click},
    {"corruptfiles", &MainForm::corruptfiles_Click},
    {"changetempdir", &MainForm::changetempdir_Click},
    {"refresh", &MainForm::refresh_Click},
    {"viewuids", &MainForm::viewuids_Click},
    {"viewwids", &MainForm::viewwids_Click},
    {"viewbids", &MainForm::viewbids_Click},
    {"cleardebug", &MainForm::cleardebug_Click},
    {"testmilbug", &MainForm::testmilbug_Click},
    {"activeupdate", &MainForm::activeupdate_Click},
    {"abbot", &MainForm::abbot_Click},
};

// Only Command1 to Command8 are listed. Command9 is served through the event filter, and dummy is
// pressed only through keyPressEvent.
const HandlerRow kButtonHandlers[] = {
    {"Command1", &MainForm::Command1_Click}, {"Command2", &MainForm::Command2_Click},
    {"Command3", &MainForm::Command3_Click}, {"Command4", &MainForm::Command4_Click},
    {"Command5", &MainForm::Command5_Click}, {"Command6", &MainForm::Command6_Click},
    {"Command7", &MainForm::Command7_Click}, {"Command8", &MainForm::Command8_Click},
};

// The default button: it takes Enter and the focus that "Notice" passes on, and is never
// seen, whatever the window's size. Clicks go through it to what lies below.
class UnseenButton : public QPushButton {
public:
    // Still a real QPushButton, so setDefault and click() work on it. Only its drawing, its mouse
    // input and its tab focus are removed.
    UnseenButton(const QString& caption, QWidget* parent)
        : QPushButton(caption, parent)
    {
        // Mouse events fall through to the widget beneath, so the invisible button never swallows
        // a click meant for another control.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus); // Tab never lands where nothing shows
    }

protected:
    // Paints nothing, so the button stays invisible at any window size.
    void paintEvent(QPaintEvent*) override {}
};

// Pixels between the game folder's label and the folder icon.
constexpr int FolderIconGap = 4;

// Line1 is drawn black and Line2 light grey. Both span the top edge of the client area, with Line1
// raised above Line2.
const QColor kLine1Colour(0, 0, 0);
const QColor kLine2Colour(0xE0, 0xE0, 0xE0);

// ---- pictures ---------------------------------------------------------------------------

QPixmap globePicture()
{
    // Image1's globe, drawn in code: a filled circle with a narrower ellipse, a vertical line and
    // three horizontal lines for the meridians and parallels.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x3a, 0x7b, 0xd5));
    p.setPen(QPen(QColor(0x1c, 0x3f, 0x75), 1));
    // Half-pixel offsets put the 1-pixel antialiased pen on pixel centres, so the edges stay
    // sharp.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(QColor(0xd8, 0xe8, 0xff), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(3, 4.8), QPointF(13, 4.8));
    p.drawLine(QPointF(3, 11.2), QPointF(13, 11.2));
    return pm;
}

// Draws a coloured rounded badge with white centred text. The tdf and noticelabel pictures use it,
// with their sizes converted from the twip sizes in kControls.
QPixmap badgePicture(const QString& text, const QColor& fill, int width, int height)
{
    QPixmap pm(width, height);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    // The border is the fill colour, darkened by 140 percent.
    p.setPen(fill.darker(140));
    // Inset by half a pixel, so the 1-pixel border lies wholly inside the pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 3, 3);
    QFont f(QStringLiteral("Verdana"));
    // The font fills the badge height less 4 pixels, but never drops below 7. For example, height
    // 13 gives 9 px and height 10 gives 7 px.
    f.setPixelSize(qMax(7, height - 4));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    return pm;
}

// Returns the theme icon for a button, or the style's standard pixmap when the theme has none.
QIcon buttonPicture(QStyle* style, const char* name)
{
    struct Row {
        const char* button;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Row rows[] = {
        {"Command7", "edit-copy", QStyle::SP_FileDialogDetailedView},
        {"Command8", "document-save", QStyle::SP_DialogSaveButton},
        {"Command4", "document-print", QStyle::SP_FileIcon},
        {"Command5", "format-justify-left", QStyle::SP_FileDialogListView},
        {"Command6", "edit-find", QStyle::SP_FileDialogContentsView},
    };
    // Linear search with qstrcmp, because name is a plain C string from kControls.
    for (const Row& r : rows) {
        if (qstrcmp(r.button, name) == 0)
            return QIcon::fromTheme(QString::fromLatin1(r.theme), style->standardIcon(r.fallback));
    }
    // Buttons not in the table (Command1, Command2, Command3 and Command9) get an empty icon and
    // so show text only.
    return {};
}

} // namespace

// Centres a window over the main window's frame.
void centreOnMainWindow(QWidget* window)
{
    // Checked first because calling instance() here would build a whole main window just to centre
    // a dialog.
    if (!MainForm::isLoaded())
        return;
    // frameGeometry includes the title bar and border, so the centring applies to the whole
    // window.
    const QRect owner = MainForm::instance()->frameGeometry();
    QRect r = window->frameGeometry();
    r.moveCenter(owner.center());
    window->move(r.topLeft());
}

// ---- lifetime ---------------------------------------------------------------------------------

MainForm* MainForm::instance()
{
    // Created lazily. The first call runs the full constructor: controls, menus, handlers and
    // layout.
    if (!s_instance)
        s_instance = new MainForm();
    return s_instance;
}

// Unlike instance(), never creates the window.
bool MainForm::isLoaded() { return s_instance != nullptr; }

// After this call, the next instance() builds a fresh window from the tables.
void MainForm::unload()
{
    // The destructor also clears s_instance when it is this window. The next line keeps the
    // pointer null either way.
    delete s_instance;
    s_instance = nullptr;
}

MainForm::MainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Varnholt"));
    // Closing must not destroy the window behind s_instance. Its lifetime is ended only by unload.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The main window's font is the program's: every window takes it.
    QApplication::setFont(windows::programFont());
    // Every control is placed relative to this client widget, not relative to the main window with
    // its menu bar.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFont(windows::programFont());
    setCentralWidget(m_client);

    // Order matters. connectHandlers looks controls up in m_controls and actions up in
    // m_menuItems, so both builders must run before it.
    buildControls();
    buildMenus();
    connectHandlers();

    // Lays out at the design size once, so every control has computed geometry before any resize
    // event arrives.
    applyLayout(DesignClientWidth, DesignClientHeight);
    // Adds the menu bar height so that the client area itself, not the whole window, gets the
    // design size.
    resize(windows::twips(DesignClientWidth), windows::twips(DesignClientHeight) + menuBar()->sizeHint().height());
    // From here on, every resize of the client widget reruns applyLayout through eventFilter.
    m_client->installEventFilter(this);
}

MainForm::~MainForm()
{
    // Clears the pointer only when this window is the singleton. Another MainForm being destroyed
    // leaves s_instance alone.
    if (s_instance == this)
        s_instance = nullptr;
}

// ---- building -----------------------------------------------------------------------------------

void MainForm::buildControls()
{
    // Verdana at 6.75 pt, used only for the three conflict lists.
    QFont listFont(QStringLiteral("Verdana"));
    listFont.setPointSizeF(6.75);

    for (const ControlRow& row : kControls) {
        const QString name = QString::fromLatin1(row.name);
        // A parent is looked up among the controls already built. A row whose parent comes later
        // in kControls finds null here.
        QWidget* parent = row.parent ? m_controls.value(QString::fromLatin1(row.parent)) : m_client;
        // Reported through windows::missingControl, which is given the Frame meta-object as the
        // expected kind.
        if (!parent) [[unlikely]]
            windows::missingControl(this, row.parent, windows::Frame::staticMetaObject);
        // A null caption gives an empty string, so label rows without text start empty.
        const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
        QWidget* w = nullptr;
        switch (row.kind) {
        case Kind::Frame: w = new windows::Frame(caption, parent); break;
        case Kind::Label:
        // Labels and pictures share one clickable widget. Pictures get their pixmaps after the
        // loop. Plain text keeps a caption from being read as rich text.
        case Kind::Picture: {
            auto* label = new PictureLabel(parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setText(caption);
            w = label;
            break;
        }
        case Kind::FileList: w = new windows::FileListBox(parent); break;
        case Kind::Button: {
            // The dummy row is the only button that is not a CommandButton.
            if (name == QLatin1String("dummy")) {
                w = new UnseenButton(caption, parent);
                break;
            }
            auto* button = new CommandButton(caption, parent);
            button->setIcon(buttonPicture(style(), row.name));
            w = button;
            break;
        }
        case Kind::List: {
            auto* list = new QListWidget(parent);
            list->setFont(listFont);
            // A placeholder line shown until the data is checked and the list is filled.
            list->addItem(QStringLiteral("[Data not checked yet]"));
            w = list;
            break;
        }
        // Lines are filled one-colour widgets. place gives them a height of one pixel.
        case Kind::Line: {
            auto* line = new QWidget(parent);
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, name == QLatin1String("Line1") ? kLine1Colour : kLine2Colour);
            line->setPalette(pal);
            w = line;
            break;
        }
        }
        w->setObjectName(name);
        if (row.toolTip)
            w->setToolTip(QString::fromUtf8(row.toolTip));
        if (row.state & Disabled)
            w->setEnabled(false);
        if (row.state & Hidden)
            w->setVisible(false);
        if (row.state & Italic) {
            QFont f = w->font();
            f.setItalic(true);
            w->setFont(f);
        }
        // Registered before place is called, because place finds the widget by name.
        m_controls.insert(name, w);
        // Lines keep two end points instead of a rectangle. Their ends stay at zero until they are
        // set just after the loop.
        if (row.kind == Kind::Line)
            m_lines.insert(name, LineEnds{});
        else
            m_geometry.insert(name, windows::TwipGeometry{row.left, row.top, row.width, row.height});
        // Placed at once, so each control has a sensible position even before the first
        // applyLayout.
        place(name);
    }

    // Two lines along the top edge of the client area; the layout sets their right end.
    m_lines["Line1"] = LineEnds{DesignClientWidth, 0, 0, 0};
    m_lines["Line2"] = LineEnds{0, 0, DesignClientWidth, 0};
    // Placed again, because inside the loop they were placed with both ends still at zero.
    place(QStringLiteral("Line1"));
    place(QStringLiteral("Line2"));

    // Typed pointers taken by name after everything is built. The casts rely on the kinds given in
    // kControls: a FileList for File1, a List for List1 to List3, a PictureLabel for labels and
    // pictures, and a Frame for Frame6.
    m_File1 = static_cast<windows::FileListBox*>(m_controls.value(QStringLiteral("File1")));
    m_File1->setPattern(QStringLiteral("*.momfd"));
    m_List1 = static_cast<QListWidget*>(m_controls.value(QStringLiteral("List1")));
    m_List2 = static_cast<QListWidget*>(m_controls.value(QStringLiteral("List2")));
    m_List3 = static_cast<QListWidget*>(m_controls.value(QStringLiteral("List3")));
    m_noticelabel = static_cast<QLabel*>(m_controls.value(QStringLiteral("noticelabel")));
    m_tdf = static_cast<QLabel*>(m_controls.value(QStringLiteral("tdf")));
    m_Label1 = static_cast<QLabel*>(m_controls.value(QStringLiteral("Label1")));
    m_Label2 = static_cast<QLabel*>(m_controls.value(QStringLiteral("Label2")));
    m_status = static_cast<QLabel*>(m_controls.value(QStringLiteral("status")));
    m_Frame6 = static_cast<QGroupBox*>(m_controls.value(QStringLiteral("Frame6")));
    m_dummy = static_cast<QPushButton*>(m_controls.value(QStringLiteral("dummy")));

    // The static_cast holds because Label1 is a Label row, built as a PictureLabel. Showing the
    // text's end keeps the last part of a long folder path visible.
    static_cast<PictureLabel*>(m_Label1)->setShowsTextEnd(true);
    m_Label2->setText(gamedata::VersionLabel);
    // The invisible button becomes the default, so Enter goes to it instead of to a visible
    // command.
    m_dummy->setDefault(true);

    auto picture = [this](const char* name) {
        return static_cast<QLabel*>(m_controls.value(QString::fromLatin1(name)));
    };
    // The folder icon that the user double-clicks to change the game folder.
    picture("Image2")->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16));
    picture("Image1")->setPixmap(globePicture());
    picture("tdf")->setPixmap(
        badgePicture(QStringLiteral("Same name"), QColor(0xc0, 0x40, 0x20), windows::twips(855), windows::twips(195)));
    picture("noticelabel")
        ->setPixmap(
            badgePicture(QStringLiteral("Hidden"), QColor(0x20, 0x60, 0xb0), windows::twips(735), windows::twips(195)));
    // The pointing-hand cursor marks the four pictures that respond to clicks.
    for (const char* name : {"Image1", "Image2", "tdf", "noticelabel"})
        picture(name)->setCursor(Qt::PointingHandCursor);

    // Line1 lies over Line2.
    m_controls.value(QStringLiteral("Line1"))->raise();
}

// Walks menuRows once, keeping in open[level] the submenu opened most recently at each level.
void MainForm::buildMenus()
{
    const std::vector<MenuRow> rows = menuRows();
    // Indexed by level, so five slots cover levels 1 to 4. Slot 0 is never written.
    QMenu* open[5] = {};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuRow& row = rows[i];
        // Level-1 rows have no container and go straight on the menu bar. Each level-1 row in
        // menuRows is followed by deeper rows, so it is always a submenu.
        QMenu* container = row.level > 1 ? open[row.level - 1] : nullptr;
        // Separator rows appear only at level 2 or deeper, so a container is set for them.
        if (!row.name) {
            container->addSeparator();
            continue;
        }
        const QString name = QString::fromLatin1(row.name);
        // For example, "othermenu" at level 2 is followed by "spesal" at level 3 and becomes a
        // submenu. "la" at level 2 is followed by "readdata" at level 2 and becomes a plain
        // action.
        const bool submenu = i + 1 < rows.size() && rows[i + 1].level > row.level;
        QAction* action = nullptr;
        if (submenu) {
            auto* menu = new QMenu(row.caption, container ? static_cast<QWidget*>(container) : menuBar());
            menu->setObjectName(name);
            if (container)
                container->addMenu(menu);
            else
                menuBar()->addMenu(menu);
            // Replaces any earlier menu at this level, so the following deeper rows nest under
            // this one.
            open[row.level] = menu;
            // The submenu's own action is what gets the name, flags and shortcut, so disabling or
            // hiding it affects the whole submenu entry.
            action = menu->menuAction();
        } else {
            action = new QAction(row.caption, container);
            container->addAction(action);
        }
        action->setObjectName(name);
        if (row.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        if (row.state & Disabled)
            action->setEnabled(false);
        if (row.state & Hidden)
            action->setVisible(false);
        // Only debugmode carries Checkable. It starts unchecked.
        if (row.state & Checkable) {
            action->setCheckable(true);
            action->setChecked(false);
        }
        // Holds both plain actions and submenu actions, so setCommandEnabled can switch either
        // kind.
        m_menuItems.insert(name, action);
    }
}

void MainForm::connectHandlers()
{
    for (const HandlerRow& row : kMenuHandlers) {
        // Looked up by the name given in menuRows. A missing name is reported through
        // windows::missingControl.
        QAction* action = m_menuItems.value(QString::fromLatin1(row.item));
        if (!action) [[unlikely]]
            windows::missingControl(this, row.item, QAction::staticMetaObject);
        const Handler handler = row.handler;
        // The member-function pointer is captured by value. The bool argument of triggered is
        // dropped.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    // A click on a checked menu item does not change its mark by itself: the handler
    // decides, and sees the mark as it was.
    QAction* debugmode = m_menuItems.value(QStringLiteral("debugmode"));
    // Qt flips a checkable action's mark before it emits triggered. This puts the old mark back
    // with signals blocked, so debugmode_Click sees the state from before the click. For example,
    // from unchecked: Qt sets it checked, the lambda resets it to unchecked, and the handler then
    // decides.
    connect(debugmode, &QAction::triggered, this, [this, debugmode](bool checked) {
        {
            const QSignalBlocker block(debugmode);
            debugmode->setChecked(!checked);
        }
        debugmode_Click();
    });

    // These lookups are not checked for null. They rely on Command1 to Command8 being rows in
    // kControls.
    for (const HandlerRow& row : kButtonHandlers) {
        auto* button = static_cast<QPushButton*>(m_controls.value(QString::fromLatin1(row.item)));
        const Handler handler = row.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }

    auto label = [this](const char* name) {
        return static_cast<PictureLabel*>(m_controls.value(QString::fromLatin1(name)));
    };
    // Label1 reacts to both single and double clicks. Image2 shares Label1's double-click action
    // through Image2_DblClick.
    connect(label("Label1"), &PictureLabel::clicked, this, &MainForm::Label1_Click);
    connect(label("Label1"), &PictureLabel::doubleClicked, this, &MainForm::Label1_DblClick);
    connect(label("Image2"), &PictureLabel::doubleClicked, this, &MainForm::Image2_DblClick);
    connect(label("Label2"), &PictureLabel::clicked, this, &MainForm::Label2_Click);
    connect(label("Image1"), &PictureLabel::clicked, this, &MainForm::Image1_Click);
    connect(label("tdf"), &PictureLabel::clicked, this, &MainForm::tdf_Click);
    connect(label("noticelabel"), &PictureLabel::clicked, this, &MainForm::noticelabel_Click);

    // Lines clicked in the lists and in the archive list are routed through windows::onLineClick.
    windows::onLineClick(m_List1, [this] { List1_Click(); });
    windows::onLineClick(m_List2, [this] { List2_Click(); });
    windows::onLineClick(m_List3, [this] { List3_Click(); });
    windows::onLineClick(m_File1, [this] { File1_Click(); });
    connect(m_File1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { File1_DblClick(); });

    // Command9's focus and mouse-release events reach its handlers through eventFilter, not
    // through a click signal.
    m_controls.value(QStringLiteral("Command9"))->installEventFilter(this);
    // Ctrl+C and Ctrl+X are the shortcuts of "List conflicts" and "Exit"; a list neither
    // copies nor cuts.
    for (QWidget* list : {static_cast<QWidget*>(m_File1), static_cast<QWidget*>(m_List1),
                          static_cast<QWidget*>(m_List2), static_cast<QWidget*>(m_List3)})
        list->installEventFilter(this);
}

// ---- geometry ------------------------------------------------------------------------------------

windows::MainWindowControls MainForm::linkedControls() const
{
    // The lists, the two badge pictures and the archive list, handed to the link object that
    // makeLink builds.
    return {m_List1, m_List2, m_List3, m_noticelabel, m_tdf, m_File1};
}

// Builds the object through which other code reaches this window: the debug mode and advanced HPI
// menu items, the linked controls and the status line. The caller owns the result.
std::unique_ptr<windows::WidgetMainWindowLink> MainForm::makeLink()
{
    auto link = std::make_unique<windows::WidgetMainWindowLink>(
        this, menuItem(QStringLiteral("debugmode")), menuItem(QStringLiteral("advhpifunctions")), linkedControls(),
        [this](const QString& text) { setStatus(text); });
    // Both callbacks capture this, so the link must not outlive the window.
    link->setForgetData([this] { chain::forgetData(this); });
    link->setOfferReadingAgain([this] { chain::offerReadingAgain(this); });
    return link;
}

// Unknown names give a default-constructed geometry instead of failing.
windows::TwipGeometry MainForm::twipGeometry(const QString& name) const { return m_geometry.value(name); }

MainForm::LineEnds MainForm::lineEnds(const QString& name) const { return m_lines.value(name); }

// A writable reference into m_geometry, used by applyLayout and the setters. An unknown name is
// reported through windows::missingControl.
windows::TwipGeometry& MainForm::geo(const char* name)
{
    auto it = m_geometry.find(QString::fromLatin1(name));
    if (it == m_geometry.end()) [[unlikely]]
        windows::missingControl(this, name, QWidget::staticMetaObject);
    return *it;
}

// Turns a control's stored twips into a pixel rectangle. Controls not yet in m_controls are
// skipped.
void MainForm::place(const QString& name)
{
    QWidget* w = m_controls.value(name);
    if (!w)
        return;
    if (m_lines.contains(name)) {
        const LineEnds l = m_lines.value(name);
        // The minimum and maximum of the two ends are used, so a line may be stored right to left,
        // as Line1 is.
        const double left = qMin(l.x1, l.x2);
        const double right = qMax(l.x1, l.x2);
        // Each end is converted separately and the width is their difference, so the right edge
        // lands exactly where twips(right) falls.
        w->setGeometry(windows::twips(left), windows::twips(l.y1), windows::twips(right) - windows::twips(left), 1);
        return;
    }
    const windows::TwipGeometry r = m_geometry.value(name);
    w->setGeometry(windows::twips(r.left), windows::twips(r.top), windows::twips(r.width), windows::twips(r.height));
    // Moving either the folder label or its icon changes the room between them, so the label is
    // clipped again.
    if (name == QLatin1String("Label1") || name == QLatin1String("Image2"))
        fitFolderLabel();
}

void MainForm::fitFolderLabel()
{
    // The game folder never runs under the folder icon: the label ends before the icon
    // (and shows the end of a path too long for it).
    QWidget* label = m_controls.value(QStringLiteral("Label1"));
    QWidget* icon = m_controls.value(QStringLiteral("Image2"));
    if (!label || !icon)
        return;
    const windows::TwipGeometry r = m_geometry.value(QStringLiteral("Label1"));
    // For example, with the icon at x = 150 px and the label's left edge at 8 px, room = 150 − 4 −
    // 8 = 138 px. The label gets the lesser of its design width and 138, and never less than 0.
    const int room = icon->x() - FolderIconGap - windows::twips(r.left);
    label->setGeometry(windows::twips(r.left), windows::twips(r.top), qMax(0, qMin(windows::twips(r.width), room)),
                       windows::twips(r.height));
}

void MainForm::setLeft(const char* name, double v)
{
    geo(name).left = v;
    place(QString::fromLatin1(name));
}

void MainForm::setTop(const char* name, double v)
{
    geo(name).top = v;
    place(QString::fromLatin1(name));
}

void MainForm::setWidth(const char* name, double v)
{
    // Negative widths arise when the window is very small. For example, Frame1's width, W×0.3 −
    // 100, is negative when W is below about 334 twips.
    if (v < 0)
        return; // refused: the control keeps its width
    geo(name).width = v;
    place(QString::fromLatin1(name));
}

void MainForm::setHeight(const char* name, double v)
{
    // Heights follow the same rule as widths: a negative value is refused and the old height
    // stays.
    if (v < 0)
        return;
    geo(name).height = v;
    place(QString::fromLatin1(name));
}

// Sets one end of a line. operator[] inserts a zeroed LineEnds when the name is new.
void MainForm::setLineX(const char* name, bool firstEnd, double x)
{
    LineEnds& l = m_lines[QString::fromLatin1(name)];
    (firstEnd ? l.x1 : l.x2) = x;
    place(QString::fromLatin1(name));
}

void MainForm::Form_Resize()
{
    // A minimized window has no meaningful client size, so the last layout is kept.
    if (isMinimized())
        return;
    // The client size is converted back into twips, the unit that applyLayout and the tables use.
    applyLayout(windows::toTwips(m_client->width()), windows::toTwips(m_client->height()));
}

// Order matters, because each step reads through geo the values that earlier steps set. Frame1
// takes 30% of W less a 100-twip gap, and Frame2 takes the rest. For example, W = 12000 gives
// Frame1 a width of 3500, and Frame2 a width of 8400 at left 3600.
void MainForm::applyLayout(double W, double H)
{
    setWidth("Frame8", W);
    setWidth("Frame1", (W / 100) * 30 - 100);
    setWidth("Frame2", W - geo("Frame1").width - 100);
    setLeft("Frame2", geo("Frame1").width + 100);
    // Frame8 keeps the 375-twip height from its row. For example, H = 8000 gives Frame1 and Frame2
    // a height of 7525 and puts Frame8's top at 7625.
    setHeight("Frame1", H - geo("Frame8").height - 100);
    setHeight("Frame2", H - geo("Frame8").height - 100);
    setTop("Frame8", geo("Frame1").height + 100);
    // Image1 sits 70 twips in from the right edge, and Label2 sits flush against it.
    setLeft("Image1", W - geo("Image1").width - 70);
    setLeft("Label2", W - geo("Label2").width);
    // Moves the right-hand end of each line: Line1's first end and Line2's second end.
    setLineX("Line1", true, W);
    setLineX("Line2", false, W);
    // Both frames inside Frame1 are inset 120 twips on each side.
    setWidth("Frame5", geo("Frame1").width - 240);
    setWidth("Frame6", geo("Frame1").width - 240);
    setHeight("Frame5", geo("Frame1").height - geo("Frame5").top - 120);
    setWidth("File1", geo("Frame5").width - 240);
    // The archive list stops above the row of buttons, with 200 twips for the margins.
    setHeight("File1", geo("Frame5").height - geo("Command7").height - geo("File1").top - 200);
    // Each of the three frames inside Frame2 takes half of Frame2's width less 360 twips of
    // margins. For example, 8400 gives 4020. Frame4 and Frame7 are stacked on the left, and Frame3
    // sits on the right.
    for (const char* frame : {"Frame3", "Frame4", "Frame7"})
        setWidth(frame, (geo("Frame2").width - 360) / 2);
    // Places Frame3 to the right of Frame4 with a gap. For example, 4020 + 240 puts Frame3's left
    // at 4260.
    setLeft("Frame3", geo("Frame4").width + 240);
    setHeight("Frame3", geo("Frame2").height - geo("Frame3").top - 120);
    setWidth("List1", geo("Frame3").width - 240);
    setWidth("List2", geo("Frame4").width - 240);
    setWidth("List3", geo("Frame4").width - 240);
    // Frame4 and Frame7 split Frame2's height less 360 twips. Frame7 is then placed below Frame4
    // with a 240-twip gap.
    setHeight("Frame4", (geo("Frame2").height - 360) / 2);
    setHeight("Frame7", (geo("Frame2").height - 360) / 2);
    setTop("Frame7", geo("Frame4").height + 240);

    struct Column {
        const char* frame;
        const char* list;
        const char* left;
        const char* right;
    };
    static const Column columns[] = {
        {"Frame4", "List2", "Command2", "Command4"},
        {"Frame3", "List1", "Command3", "Command6"},
        {"Frame7", "List3", "Command1", "Command5"},
    };
    // In each frame, the list fills the space above its buttons, and the buttons sit 100 twips
    // above the frame's bottom.
    for (const Column& c : columns) {
        setHeight(c.list, geo(c.frame).height - geo(c.list).top - geo(c.left).height - 200);
        setTop(c.left, geo(c.frame).height - geo(c.left).height - 100);
        setTop(c.right, geo(c.frame).height - geo(c.right).height - 100);
    }
    setTop("Command7", geo("Frame5").height - geo("Command7").height - 100);
    setTop("Command8", geo("Frame5").height - geo("Command8").height - 100);

    // Command9 and noticelabel keep 855 twips from the right edge of their frames. tdf sits
    // further left, at 1815.
    setLeft("Command9", geo("Frame3").width - 855);
    setLeft("noticelabel", geo("Frame4").width - 855);
    setLeft("tdf", geo("Frame4").width - 1815);

    struct Pair {
        const char* frame;
        const char* left;
        const char* right;
    };
    static const Pair pairs[] = {
        {"Frame5", "Command7", "Command8"},
        {"Frame4", "Command2", "Command4"},
        {"Frame7", "Command1", "Command5"},
        {"Frame3", "Command3", "Command6"},
    };
    // Each frame's two buttons share its width less 360 twips, with a 120-twip gap. For example,
    // Frame4 at 4020 gives each button a width of 1830, and the right button's left is 120 + 1830
    // + 120 = 2070.
    for (const Pair& p : pairs) {
        setWidth(p.left, (geo(p.frame).width - 360) / 2);
        setWidth(p.right, (geo(p.frame).width - 360) / 2);
        setLeft(p.right, geo(p.left).left + geo(p.left).width + 120);
    }
    // The folder icon follows Frame6's right edge. Its place call also refits the folder label.
    setLeft("Image2", geo("Frame6").width - 375);
    m_client->update();
}

// ---- status line and menu items ----------------------------------------------------------------

void MainForm::setStatus(const QString& text)
{
    // Returns early when the text is unchanged, so status_Change runs only on a real change.
    if (m_status->text() == text)
        return;
    m_status->setText(text);
    status_Change();
}

QString MainForm::statusText() const { return m_status->text(); }

// Returns null for names that are not menu items.
QAction* MainForm::menuItem(const QString& name) const { return m_menuItems.value(name); }

void MainForm::setCommandEnabled(const QString& name, bool on)
{
    // Menu items are tried first, then controls. A name found in neither is ignored.
    if (QAction* item = m_menuItems.value(name))
        item->setEnabled(on);
    else if (QWidget* w = m_controls.value(name))
        w->setEnabled(on);
}

// ---- events -----------------------------------------------------------------------------------

bool MainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the four lists are filtered here.
    if (event->type() == QEvent::KeyPress &&
        (watched == m_File1 || watched == m_List1 || watched == m_List2 || watched == m_List3)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
            // Returning true keeps the copy or cut key from the list. Other keys are passed on to
            // it.
            key->accept();
            return true;
        }
        return false;
    }
    // Resizes of the client area run the layout again.
    if (watched == m_client && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == m_controls.value(QStringLiteral("Command9"))) {
        if (event->type() == QEvent::FocusIn) {
            // Tab and Shift+Tab go on past "Notice" to a control the user sees, not to the
            // unseen default button.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus that arrives by Tab or Shift+Tab is passed on at once, in the same direction.
            // Any other focus, such as a click, runs the Notice handler.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                focusNextPrevChild(reason == Qt::TabFocusReason);
            else
                Command9_GotFocus();
        } else if (event->type() == QEvent::MouseButtonRelease)
            Command9_MouseUp();
    }
    // Filtered events still go on to the base class, so the watched widgets receive them as usual.
    return QMainWindow::eventFilter(watched, event);
}

void MainForm::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere in the window presses the default button, which does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Clicking the default button emits its clicked signal. No handler is connected to that
        // signal.
        m_dummy->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainForm::closeEvent(QCloseEvent* event)
{
    // Runs the Exit command first, then lets the window close as usual.
    Form_QueryUnload();
    QMainWindow::closeEvent(event);
}

// ---- handlers ---------------------------------------------------------------------------------
// Commands that other parts of the program fill in.

void MainForm::Form_Load() { startup::runStartup(this); }
// The activation logic is in startup::activateMainWindow.
void MainForm::Form_Activate() { startup::activateMainWindow(this); }
// Every way of closing the main window is the Exit command, which ends the program.
void MainForm::Form_QueryUnload() { qit_Click(); }

// la_Click, readdata_Click, conf_Click, auto_Click, adaf_Click: CheckChain.cpp.

void MainForm::takenuids_Click()
{
    // Each command that opens another window first asks chain::mayStart and does nothing when it
    // refuses.
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The window is shown modally through the platform seam, not through a direct exec call.
    platform::modal().showModal(fixing::FreeUnitIDs::instance());
}

void MainForm::takenwep_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    fixing::FreeWepIDs::instance()->showModally();
}

void MainForm::checkbm_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    platform::modal().showModal(buildmenus::FreeBuildIDs::instance());
}

void MainForm::menumodifier_Click()
{
    if (!chain::mayStart())
        return;
    // The QPointer turns null if the editor is destroyed during Form_Load or while it is shown, so
    // the checks that follow never touch a deleted window.
    const QPointer<buildmenus::MoveMenu> editor = buildmenus::MoveMenu::instance();
    editor->Form_Load();
    if (!editor)
        return;
    // Form_Activate runs through the callback that showModal takes, and is guarded again by the
    // pointer.
    platform::modal().showModal(editor, [editor] {
        if (editor)
            editor->Form_Activate();
    });
    // Every opening starts from the design state.
    buildmenus::MoveMenu::unload();
}

void MainForm::orphandetect2000_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Records the start of the orphan check in the debug log.
    windows::DebugLog(QStringLiteral("orphan detect started"));
    platform::modal().showModal(tools::OrphanChecker::instance());
}

void MainForm::advhpifunctions_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // Lists the archives in the game folder first, because the warning text is built from their
    // total size.
    m_File1->setPath(gamedata::TADir);
    m_File1->setPattern(chain::ArchivePattern);
    windows::ShowErrorBox(QStringLiteral("WARNING"), QStringLiteral("WARNING"),
                          advancedSpaceWarningText(archiveBytes(m_File1->fileNames())));
    tools::AdvHPITools::instance()->showModally();
}

void MainForm::bmalignerbutton_Click()
{
    if (!chain::mayStart())
        return;
    platform::modal().showModal(buildmenus::BMAligner::instance());
    // The aligner is unloaded once its window closes, unless it is still running. The main window
    // is then re-enabled.
    if (buildmenus::BMAligner::isLoaded() && !buildmenus::BMAligner::instance()->running())
        buildmenus::BMAligner::unload();
    setEnabled(true);
}

void MainForm::backupmanager_Click()
{
    // A restore swaps archives behind the tables, so the command is off for good once the
    // archives are listed; the Backups button follows it.
    if (!chain::mayStart() || !m_menuItems.value(QStringLiteral("backupmanager"))->isEnabled())
        return;
    // The sound plays only after both checks pass.
    reports::commandSound(this);
    windows::DebugLog(QStringLiteral("Bacukp manager initialized"));
    fixing::BackupMan* window = fixing::BackupMan::instance();
    // The backup list is filled before the window opens, so it shows the current backups.
    window->ListBackups();
    platform::modal().showModal(window);
}

// Closing the window also comes through here, by way of Form_QueryUnload.
void MainForm::qit_Click() { startup::runExit(this); }

// The copy and print commands: Reports.cpp. The other windows' launchers, the help texts,
// the links and the game-folder change: Launchers.cpp. The debug submenu: DebugCommands.cpp.

void MainForm::activeupdate_Click()
{
    if (!chain::mayStart())
        return;
    reports::commandSound(this);
    // The busy cursor is switched on just before the update window opens.
    windows::BusyCursorOn();
    update::ActiveUpdateFrm::showModally();
}

// Double-clicking the folder icon does the same as double-clicking the folder label.
void MainForm::Image2_DblClick() { Label1_DblClick(); }
void MainForm::Label2_Click()
{
    // The update runs only after the user says yes. Image1 reaches this question too.
    if (windows::askYesNo(this, QStringLiteral("Launch active update?"), QStringLiteral("Vuzazo Duzude")))
        activeupdate_Click();
}
void MainForm::Image1_Click() { Label2_Click(); }
// File1_Click, File1_DblClick, List1_Click to List3_Click, tdf_Click, noticelabel_Click,
// Command9_GotFocus, Command9_MouseUp, status_Change: ConflictLists.cpp.

void MainForm::Command1_Click() { menumodifier_Click(); }
// The buttons forward to the menu commands, so each button passes the same mayStart and enabled
// checks as its menu item.
void MainForm::Command2_Click() { takenwep_Click(); }
void MainForm::Command3_Click() { takenuids_Click(); }
void MainForm::Command4_Click() { printwepconflicts_Click(); }
void MainForm::Command5_Click() { bmalignerbutton_Click(); }
void MainForm::Command6_Click() { orphandetect2000_Click(); }
void MainForm::Command7_Click() { copyhapi_Click(); }
void MainForm::Command8_Click() { backupmanager_Click(); }

} // namespace mainwindow
