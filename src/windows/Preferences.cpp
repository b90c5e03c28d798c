/*
 * Builds the Preferences dialog from a table of controls laid out in twips, shows the default
 * options, wires each control to its handler and titles the window with the login name. The
 * handlers play sounds and ask questions only while the dialog is visible, so values set from code
 * while it is hidden change the controls silently. OK copies the viewer path to gamedata and saves
 * the settings, while Cancel only hides. More/Less toggles the fixed width between NarrowWidth and
 * WideWidth. Esc goes through Cancel, and every other close request is refused.
 */
#include "windows/Preferences.h"

#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "settings/SettingKeys.h"
#include "windows/Boxes.h"
#include "windows/MainWindowLink.h"
#include "windows/Pickers.h"
#include "windows/Settings.h"
#include "windows/Sounds.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace windows {

using namespace windows;

Preferences::Preferences()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Preferences"));
    // The layout is measured in twips for a small dialog font.
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
    using K = ControlKind;
    // Each row gives a control's name, its kind, the frame it sits in (nullptr for the dialog
    // itself) and its caption, then four twip numbers and, on some rows, one more text. The names
    // are what the accessors at the end of the file look up.
    buildControls(
        this,
        {
            {"Frame1", K::Frame, nullptr, QStringLiteral("External Paths (all OPTIONAL)"), 120, 60, 5115, 1095},
            {"Frame2", K::Frame, "Frame1", QStringLiteral("Select a HPI Viewer (HPI Manager 3 recommended)"), 120, 255,
             4875, 720},
            {"hpiview", K::Text, "Frame2", QStringLiteral("Not specified"), 120, 300, 3720, 315,
             QStringLiteral("NOTE: You do not need HPIview to run Varnholt")},
            {"Command2", K::Button, "Frame2", QStringLiteral("Find"), 3960, 270, 795, 375,
             QStringLiteral("Locate HPIView (optional)")},

            {"Frame3", K::Frame, nullptr, QStringLiteral("Other options"), 120, 1215, 5115, 3990},
            {"Frame4", K::Frame, "Frame3", QStringLiteral("Total Annihilation Version"), 120, 255, 2745, 975},
            {"ver30plus", K::Option, "Frame4", QStringLiteral("Ver 3.0+"), 120, 285, 2145, 285,
             QStringLiteral("Select this if you have Total Annihilation 3.0 or better")},
            {"below30", K::Option, "Frame4", QStringLiteral("Below 3.0"), 120, 600, 2145, 285,
             QStringLiteral("Select this if you have a TA version less than 3.0")},
            {"Frame5", K::Frame, "Frame3", QStringLiteral("Show pictures"), 2970, 255, 2025, 975},
            {"Nicepics", K::Check, "Frame5", QStringLiteral("Yes"), 120, 285, 1785, 285},
            {"Frame6", K::Frame, "Frame3", QStringLiteral("Show new ID dialog after fix"), 120, 1290, 2745, 975},
            {"newidyes", K::Option, "Frame6", QStringLiteral("Yes"), 120, 285, 1785, 285},
            {"newidno", K::Option, "Frame6", QStringLiteral("No"), 120, 600, 1785, 285},
            {"Frame7", K::Frame, "Frame3", QStringLiteral("Enable sounds!"), 2970, 1290, 2025, 975},
            {"soundsyes", K::Option, "Frame7", QStringLiteral("Yes"), 120, 285, 1785, 285},
            {"soundsno", K::Option, "Frame7", QStringLiteral("No"), 120, 600, 1785, 285},
            {"Frame8", K::Frame, "Frame3", QStringLiteral("Compatibility"), 120, 2325, 4875, 1545},
            {"editcavedog", K::Check, "Frame8", QStringLiteral("Allow edit of Cavedog files"), 120, 285, 4635, 285,
             QStringLiteral("Allow VRNH to fix conflicts with Cavedog units")},
            {"enablefixing", K::Check, "Frame8", QStringLiteral("Enable fixing"), 120, 585, 4635, 285,
             QStringLiteral("Enable VRNH to fix conflicts")},
            {"NoHistory", K::Check, "Frame8", QStringLiteral("Disable history opening on new versions"), 120, 885, 4635,
             285},
            {"makebackups", K::Check, "Frame8", QStringLiteral("Make backups of edited files"), 120, 1185, 4635, 285,
             QStringLiteral("Make a backup of any file before editing it")},

            {"Command1", K::Button, nullptr, QStringLiteral("OK"), 120, 5310, 1035, 375},
            {"Command3", K::Button, nullptr, QStringLiteral("Cancel"), 1260, 5310, 1035, 375},
            {"WriteInfo", K::Check, nullptr, QStringLiteral("Write Info"), 2400, 5355, 1455, 285},
            {"Command4", K::Button, nullptr, QStringLiteral("More >>"), 3960, 5310, 1275, 375},

            {"Frame9", K::Frame, nullptr, QStringLiteral("Advanced Options"), 5355, 60, 4155, 5625},
            {"Command5", K::Button, "Frame9", QStringLiteral("Regenerate Precache Files"), 120, 285, 3915, 375},
            {"Frame10", K::Frame, "Frame9", QStringLiteral("Proxy server details"), 120, 780, 3915, 2535},
            {"usePoxy", K::Check, "Frame10", QStringLiteral("Use"), 120, 285, 3675, 285},
            {"Frame11", K::Frame, "Frame10", QStringLiteral("Server details"), 120, 630, 3675, 1785},
            {"Frame12", K::Frame, "Frame11", QStringLiteral("Server"), 120, 255, 3435, 705},
            {"proxyServer", K::Text, "Frame12", {}, 120, 270, 3195, 315},
            {"Frame13", K::Frame, "Frame11", QStringLiteral("Port"), 120, 975, 3435, 705},
            {"proxyPort", K::Text, "Frame13", {}, 120, 270, 1215, 315},
            {"nopurgelog", K::Check, "Frame9", QStringLiteral("Disable del. failsafe (not recommended)"), 120, 3435,
             3915, 285},
            {"noMiniProg", K::Check, "Frame9", QStringLiteral("Disable the mini Progress-O-Meter after fix"), 120, 3795,
             3915, 285},
            {"AdvHPI", K::Check, "Frame9", QStringLiteral("Allow access to advanced HPI functions"), 120, 4155, 3915,
             285},
            {"SkipBY", K::Check, "Frame9", QStringLiteral("Skip 'Boneyards detected' message"), 120, 4515, 3915, 285},
        });
    // The path is set only through Find (Command2_Click), never typed into the field.
    hpiview()->setReadOnly(true);
    // The proxy fields stay disabled until usePoxy is checked, as handled in usePoxy_Click.
    proxyServer()->setEnabled(false);
    proxyPort()->setEnabled(false);
    // Enter presses OK.
    Command1()->setDefault(true);
    Command1()->setAutoDefault(true);
    // The dialog starts narrow; the wide width is reached only through More >>.
    setFixedSize(twips(NarrowWidth), twips(5805));

    // The first look: the options a fresh settings store gives (no handler runs yet).
    ShowOptionDefaults(this);

    // Option buttons: handlers run when a button becomes selected; check boxes at any
    // change of value, from code as from a click.
    for (QRadioButton* b : {ver30plus(), below30(), newidyes(), newidno(), soundsyes(), soundsno()})
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            // toggled fires for both buttons of a pair, the one losing the selection and the one
            // gaining it. Acting only on the one becoming selected plays a single sound per
            // choice.
            if (on)
                selectSound();
        });
    for (QCheckBox* b :
         {Nicepics(), enablefixing(), NoHistory(), makebackups(), WriteInfo(), nopurgelog(), noMiniProg(), SkipBY()})
        connect(b, &QAbstractButton::toggled, this, [this] { selectSound(); });
    // These three check boxes have handlers of their own, which do more than play the sound.
    connect(AdvHPI(), &QAbstractButton::toggled, this, &Preferences::AdvHPI_Click);
    connect(editcavedog(), &QAbstractButton::toggled, this, &Preferences::editcavedog_Click);
    connect(usePoxy(), &QAbstractButton::toggled, this, &Preferences::usePoxy_Click);
    connect(Command1(), &QPushButton::clicked, this, &Preferences::Command1_Click);
    connect(Command2(), &QPushButton::clicked, this, &Preferences::Command2_Click);
    connect(Command3(), &QPushButton::clicked, this, &Preferences::Command3_Click);
    connect(Command4(), &QPushButton::clicked, this, &Preferences::Command4_Click);
    connect(Command5(), &QPushButton::clicked, this, &Preferences::Command5_Click);

    // The title is set last, after every connection is made.
    Form_Load();
}

void Preferences::Form_Load()
{
    // The login name as the platform gives it, cut at a NUL or without trailing blanks.
    QString name = platform::system().userName();
    // "player\0junk" gives "player" and "player  " gives "player". When a NUL is present, blanks
    // before it are kept, because the trimming runs only in the else branch.
    const qsizetype nul = name.indexOf(QChar(u'\0'));
    if (nul >= 0)
        name.truncate(nul);
    else
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
    // An empty name becomes "default user", and so does a name that was all blanks.
    if (name.isEmpty())
        name = QStringLiteral("default user");
    setWindowTitle(QStringLiteral("VRNH Preferences for ") + name);
}

void Preferences::selectSound()
{
    // While the dialog is hidden, as when settings are put into the controls, no sound plays.
    if (isVisible())
        PlaySound(QStringLiteral("select.wav"));
}

// OK
void Preferences::Command1_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    // The viewer path reaches gamedata before SaveSettings runs. The dialog is then hidden, not
    // destroyed, so it can be shown again with its controls as they were left.
    gamedata::HPIViewPath = hpiview()->text();
    SaveSettings();
    hide();
}

// Find: choosing the external archive viewer.
void Preferences::Command2_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    QString result;
    bool picked = false;
    // Answering OK opens the platform's file picker; Cancel falls back to a typed path.
    if (windows::ask(
            this,
            QStringLiteral("About to use Common Dialog API, if choosing OK crashes Varnholt, choose Cancel next time "
                           "and you will get a chance to enter the path manually."),
            QStringLiteral("Launch API CMDialog"), platform::Buttons::OkCancel,
            platform::Icon::Warning) == platform::Answer::Ok) {
        // Programs here carry no ".EXE": every file is offered, and only an executable
        // one is taken.
        const QString filter = AddFilterItem(QString(), QStringLiteral("All Files (*)"), QStringLiteral("*"));
        std::int32_t flags = 0x80004;
        // ShowFileDialog leaves flags untouched. Only a path chosen in the picker is checked below
        // for being an executable file; a typed path is taken as given.
        result = ShowFileDialog(&flags, QString(), filter, 1, QString(), QString(),
                                QStringLiteral("Please select a HPI Viewing program"), nullptr, true);
        picked = true;
    } else {
        // value_or turns a cancelled input box into the empty text, which is rejected below.
        result = platform::dialogs()
                     .input(this,
                            QStringLiteral("Please enter a full path to a HPI Viewing program, for example "
                                           "C:\\CAVEDOG\\TOTALA\\APPS\\HPIVIEW.EXE"),
                            QStringLiteral("Select a HPI Viewing program"), QString())
                     .value_or(QString());
    }
    // "NoFile" is ShowFileDialog's cancel, and the empty text comes from a cancelled or empty
    // input box. The text "*.exe" is refused as well. In each of these cases the field keeps its
    // old text.
    if (result == QLatin1String("NoFile") || result.isEmpty() || result == QLatin1String("*.exe"))
        return;
    if (picked) {
        const QFileInfo info(result);
        // A folder, a missing file or a file without execute permission is refused with a warning,
        // and the field keeps its old text.
        if (!info.isFile() || !info.isExecutable()) {
            windows::showWarning(this, result + QStringLiteral("\ris not an executable program."),
                                 QStringLiteral("Select a HPI Viewing program"));
            return;
        }
    }
    hpiview()->setText(result);
}

// Cancel: the changes stay in effect for the run, unsaved.
void Preferences::Command3_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    // Unlike OK, this neither copies hpiview into gamedata::HPIViewPath nor calls SaveSettings.
    hide();
}

// More >> / Less <<
void Preferences::Command4_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    // The button's caption holds the state: "More >>" means the dialog is narrow at present.
    if (Command4()->text() == QLatin1String("More >>")) {
        // Widening keeps the current height, and narrowing sets only the width, so the height
        // fixed in the constructor holds in both states.
        setFixedSizeOnScreen(this, twips(WideWidth), height());
        Command4()->setText(QStringLiteral("Less <<"));
    } else {
        setFixedWidth(twips(NarrowWidth));
        Command4()->setText(QStringLiteral("More >>"));
    }
}

// Regenerate Precache Files
void Preferences::Command5_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    // Files only, and never through a link to somewhere else; failures are ignored.
    QDir precache(gamedata::ProgramDir + QLatin1String("/precache"));
    // Only *.bmp files, hidden ones included, are removed; subfolders and other files stay.
    const QFileInfoList bmps = precache.entryInfoList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : bmps)
        QFile::remove(f.absoluteFilePath());
    // The stored precache setting is cleared along with the files. No handler here enables the
    // button again.
    settings::writeText(settings::Precache, QString());
    Command5()->setEnabled(false);
    windows::showInformation(
        this,
        QStringLiteral("Upon Reading Data again, you will have the option to generate a new set of Precache "
                       "files"),
        QStringLiteral("Notice"));
}

void Preferences::AdvHPI_Click()
{
    if (isVisible())
        PlaySound(QStringLiteral("select.wav"));
    // Without an installed link only the check box changes. With a link, the main window's
    // advhpifunctions menu follows the box, also when settings set the box while the dialog is
    // hidden.
    if (MainWindowLink* main = mainWindowLink())
        main->setAdvancedMenuVisible(AdvHPI()->isChecked());
}

void Preferences::editcavedog_Click()
{
    if (isVisible())
        PlaySound(QStringLiteral("select.wav"));
    // The warning is asked only when the user checks the box in the visible dialog. Unchecking it,
    // or checking it from code while hidden, passes without a question.
    if (!editcavedog()->isChecked() || !isVisible())
        return;
    // Answering No unchecks the box, which fires this handler again with the box unchecked, so
    // that second call returns at once.
    if (!windows::askYesNo(
            this,
            QStringLiteral("It is highly unreccomneded to enable this. If you try to play multiplayer, the game "
                           "will become erratic and cause problems. Also, due to the size of the Cavedog "
                           "archives, it could take many minutes to fix one conflict. Are you sure you wish to "
                           "enable this option?"),
            QStringLiteral("Warning")))
        editcavedog()->setChecked(false);
}

void Preferences::usePoxy_Click()
{
    // The proxy fields follow the box: enabled when it is checked, disabled when it is not.
    if (usePoxy()->isChecked()) {
        // When the box is checked from code while the dialog is hidden, the fields are enabled
        // without a question.
        if (isVisible()) {
            if (!windows::askYesNo(
                    this,
                    QStringLiteral("Only enable this if you are sure you need to use a Proxy Server, don't just "
                                   "do it for novelty value. Proceed?"),
                    QStringLiteral("Proxy Server"), platform::Icon::None)) {
                // Unchecking re-enters this handler in its else branch, which disables the fields.
                // The return then keeps them from being enabled.
                usePoxy()->setChecked(false);
                return;
            }
        }
        proxyPort()->setEnabled(true);
        proxyServer()->setEnabled(true);
    } else {
        proxyPort()->setEnabled(false);
        proxyServer()->setEnabled(false);
    }
}

// Esc is Cancel.
void Preferences::reject() { Command3_Click(); }

// Esc still leaves through reject, which is Cancel, so OK, Cancel and Esc are the only ways the
// dialog goes away.
void Preferences::closeEvent(QCloseEvent* event)
{
    // No close box: OK and Cancel are the only ways out.
    event->ignore();
}

// Each accessor finds its control by the object name given in the buildControls table above, so a
// name changed in one place must be changed in the other.
QLineEdit* Preferences::hpiview() const { return control<QLineEdit>(this, "hpiview"); }
QPushButton* Preferences::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* Preferences::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* Preferences::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* Preferences::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* Preferences::Command5() const { return control<QPushButton>(this, "Command5"); }
QRadioButton* Preferences::ver30plus() const { return control<QRadioButton>(this, "ver30plus"); }
QRadioButton* Preferences::below30() const { return control<QRadioButton>(this, "below30"); }
QCheckBox* Preferences::Nicepics() const { return control<QCheckBox>(this, "Nicepics"); }
QRadioButton* Preferences::newidyes() const { return control<QRadioButton>(this, "newidyes"); }
QRadioButton* Preferences::newidno() const { return control<QRadioButton>(this, "newidno"); }
QRadioButton* Preferences::soundsyes() const { return control<QRadioButton>(this, "soundsyes"); }
QRadioButton* Preferences::soundsno() const { return control<QRadioButton>(this, "soundsno"); }
QCheckBox* Preferences::editcavedog() const { return control<QCheckBox>(this, "editcavedog"); }
QCheckBox* Preferences::enablefixing() const { return control<QCheckBox>(this, "enablefixing"); }
QCheckBox* Preferences::NoHistory() const { return control<QCheckBox>(this, "NoHistory"); }
QCheckBox* Preferences::makebackups() const { return control<QCheckBox>(this, "makebackups"); }
QCheckBox* Preferences::WriteInfo() const { return control<QCheckBox>(this, "WriteInfo"); }
QCheckBox* Preferences::usePoxy() const { return control<QCheckBox>(this, "usePoxy"); }
QLineEdit* Preferences::proxyServer() const { return control<QLineEdit>(this, "proxyServer"); }
QLineEdit* Preferences::proxyPort() const { return control<QLineEdit>(this, "proxyPort"); }
QCheckBox* Preferences::nopurgelog() const { return control<QCheckBox>(this, "nopurgelog"); }
QCheckBox* Preferences::noMiniProg() const { return control<QCheckBox>(this, "noMiniProg"); }
QCheckBox* Preferences::AdvHPI() const { return control<QCheckBox>(this, "AdvHPI"); }
QCheckBox* Preferences::SkipBY() const { return control<QCheckBox>(this, "SkipBY"); }

} // namespace windows
