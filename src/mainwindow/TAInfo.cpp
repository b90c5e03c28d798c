/*
 * Shows counts and sizes taken from the game data tables, the maps folder of the work folder and
 * the main window's archive list. The constructor lays out the controls from a table of twips
 * positions, makes every text box read-only, and fills them through Form_Load. The uncompressed
 * size is summed only when Calculate is pressed. It goes into Text8, which sits hidden at the
 * Calculate button's place until then. Close, Esc and the close box all unload the shared window.
 */
#include "mainwindow/TAInfo.h"

#include "gamedata/GameData.h"
#include "hpi/hpi.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/SizeTexts.h"
#include "platform/FileNames.h"
#include "platform/PathResolver.h"
#include "platform/Text1252.h"
#include "settings/SettingKeys.h"
#include "windows/BusyCursor.h"
#include "windows/ListUtil.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include <optional>

namespace mainwindow {

using namespace windows;

namespace {

// A count that no record raised shows as an empty box.
QString countText(int n) { return n > 0 ? QString::number(n) : QString(); }

// Without a loaded main window there is no archive list, so both sizes then count no archives.
QStringList archiveNames() { return MainForm::isLoaded() ? MainForm::instance()->File1()->fileNames() : QStringList(); }

} // namespace

TAInfo::TAInfo()
{
    setObjectName(QStringLiteral("TAInfo"));
    setWindowTitle(QStringLiteral("Information about your TA installation"));
    buildControls(
        this,
        {
            {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("Number of"), 120, 120, 6615, 2535},
            {"Label1", ControlKind::Label, "Frame1", QStringLiteral("ARM Units"), 120, 330, 1575, 255},
            {"Text1", ControlKind::Text, "Frame1", {}, 1800, 270, 1215, 315},
            {"Label5", ControlKind::Label, "Frame1", QStringLiteral("CORE Units"), 3240, 330, 1935, 255},
            {"Text5", ControlKind::Text, "Frame1", {}, 5280, 270, 1215, 315},
            {"Label6", ControlKind::Label, "Frame1", QStringLiteral("Units"), 120, 750, 1575, 255},
            {"Text6", ControlKind::Text, "Frame1", {}, 1800, 690, 1215, 315},
            {"Label11", ControlKind::Label, "Frame1", QStringLiteral("Construction units"), 3240, 750, 1935, 255},
            {"Text9", ControlKind::Text, "Frame1", {}, 5280, 690, 1215, 315},
            {"Label2", ControlKind::Label, "Frame1", QStringLiteral("Weapons"), 120, 1170, 1575, 255},
            {"Text2", ControlKind::Text, "Frame1", {}, 1800, 1110, 1215, 315},
            {"Label12", ControlKind::Label, "Frame1", QStringLiteral("Normal units"), 3240, 1170, 1935, 255},
            {"Text10", ControlKind::Text, "Frame1", {}, 5280, 1110, 1215, 315},
            {"Label3", ControlKind::Label, "Frame1", QStringLiteral("Build menus"), 120, 1590, 1575, 255},
            {"Text3", ControlKind::Text, "Frame1", {}, 1800, 1530, 1215, 315},
            {"Label4", ControlKind::Label, "Frame1", QStringLiteral("Maps"), 3240, 1590, 1935, 255},
            {"Text4", ControlKind::Text, "Frame1", {}, 5280, 1530, 1215, 315},
            {"Label7", ControlKind::Label, "Frame1",
             QStringLiteral("NOTE: This data may be inaccurate if there are any conflicts!"), 120, 2070, 6375, 255},
            {"Frame2", ControlKind::Frame, nullptr, QStringLiteral("Sizes"), 120, 2760, 6615, 1695},
            {"Label8", ControlKind::Label, "Frame2", QStringLiteral("Size of all TA Archives"), 120, 330, 3015, 255},
            {"Text7", ControlKind::Text, "Frame2", {}, 3240, 270, 3255, 315},
            {"Label9", ControlKind::Label, "Frame2", QStringLiteral("Size of uncompressed HPI"), 120, 750, 3015, 255},
            {"Command2", ControlKind::Button, "Frame2", QStringLiteral("Calculate"), 3240, 690, 3255, 375},
            {"Text8", ControlKind::Text, "Frame2", {}, 3240, 690, 3255, 375},
            {"Label10", ControlKind::Label, "Frame2", {}, 120, 1230, 6375, 255},
            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Close"), 5400, 4560, 1335, 375},
        });
    // Text1 to Text10 are display-only, so the user cannot change the figures.
    for (int n = 1; n <= 10; ++n)
        text(n)->setReadOnly(true);
    // Text8 has the same position as Command2. It stays hidden until Command2_Click shows and
    // raises it over the button.
    text(8)->hide();
    Command1()->setDefault(true);
    connect(Command1(), &QPushButton::clicked, this, &TAInfo::Command1_Click);
    connect(Command2(), &QPushButton::clicked, this, &TAInfo::Command2_Click);
    // The width 6855 is Frame1's 6615 plus a 120 margin on each side. The height 5055 is
    // Command1's top 4560 plus its 375 height plus 120.
    setFixedSize(twips(6855), twips(5055));
    // Runs only after buildControls, because it writes into the controls found by name.
    Form_Load();
}

QLineEdit* TAInfo::text(int n) const
{
    // Builds the object name from n, so text(7) looks up "Text7".
    return control<QLineEdit>(this, QStringLiteral("Text%1").arg(n).toLatin1().constData());
}

QLabel* TAInfo::Label10() const { return control<QLabel>(this, "Label10"); }
QPushButton* TAInfo::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* TAInfo::Command2() const { return control<QPushButton>(this, "Command2"); }

void TAInfo::Form_Load()
{
    text(6)->setText(QString::number(gamedata::NumberOfUnits));
    text(2)->setText(QString::number(gamedata::NumberOfWeapons));
    text(3)->setText(QString::number(gamedata::NumberOfBM));

    const QString maps = platform::resolvePath(gamedata::TempDir, QStringLiteral("maps"));
    // Maps are counted as .ota files in the maps folder under TempDir, not under the game folder.
    text(4)->setText(QString::number(platform::listFolder(maps, QStringLiteral("*.ota")).size()));

    int arm = 0;
    int core = 0;
    // Unit records are 1-based, from 1 to NumberOfUnits. Sides are compared lowercased, and "both"
    // counts once for each side, so ARM plus CORE can exceed Units. For example, sides arm, core
    // and both give ARM 2 and CORE 2 for 3 units. Any other side counts for neither.
    for (int i = 1; i <= gamedata::NumberOfUnits; ++i) {
        const QString side = platform::lower1252(gamedata::Units[i].Side);
        if (side == QLatin1String("core") || side == QLatin1String("both"))
            ++core;
        if (side == QLatin1String("arm") || side == QLatin1String("both"))
            ++arm;
    }
    text(1)->setText(countText(arm));
    text(5)->setText(countText(core));

    text(7)->setText(gigabytesText(static_cast<double>(archiveBytes(archiveNames()))));

    // Executions is shown as the stored text, without being parsed.
    Label10()->setText(QStringLiteral("You have run Varnholt ") + settings::readText(settings::Executions) +
                       QStringLiteral(" times."));

    // Every distinct builder, the game's own included; names differing only in case are one.
    QSet<QString> builders;
    // Build-menu records are also 1-based. Only the lowercased UnitMenu name goes into the set, so
    // duplicates collapse.
    for (int i = 1; i <= gamedata::NumberOfBM; ++i)
        builders.insert(platform::lower1252(gamedata::BuildMenus[i].UnitMenu));
    const int count = static_cast<int>(builders.size());
    text(9)->setText(countText(count));
    // Normal units are all units less the distinct builders; for example, 10 units and 3 builders
    // give 7. Unlike the counts above, this shows 0 rather than an empty box.
    text(10)->setText(QString::number(static_cast<long long>(gamedata::NumberOfUnits) - count));
}

void TAInfo::Command2_Click()
{
    // The click sound plays only while the window is shown, so a call on a hidden window stays
    // silent.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    BusyCursorOn();
    // Nothing here enables Calculate again. Text8 covers the button with the result instead.
    Command2()->setEnabled(false);
    double total = 0;
    for (const QString& name : archiveNames()) {
        // Only names that pass isSafeName and resolve inside TADir are opened. Any other name, and
        // any archive the reader cannot open, adds nothing.
        const std::optional<QString> path =
            platform::isSafeName(name) ? platform::resolveInside(gamedata::TADir, name) : std::nullopt;
        if (!path)
            continue;
        hpi::Reader reader;
        if (!reader.open(platform::nativePath(*path).toStdString()))
            continue; // adds nothing
        // Adds the recorded size of every entry as a double, so a large total does not wrap.
        for (const hpi::Entry& entry : reader.entries())
            total += entry.size;
    }
    text(8)->show();
    text(8)->raise();
    text(8)->setText(gigabytesText(total));
    BusyCursorOff();
}

void TAInfo::Command1_Click()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unload();
}

// Esc closes the window as its close box does.
void TAInfo::reject() { unload(); }

void TAInfo::closeEvent(QCloseEvent* event)
{
    // Accepts the close and unloads, the same as Close and Esc.
    event->accept();
    unload();
}

} // namespace mainwindow
