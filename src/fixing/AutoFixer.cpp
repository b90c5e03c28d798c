#include "fixing/AutoFixer.h"

#include "archive/ArchiveEdit.h"
#include "archive/GameReadingCheck.h"
#include "archive/ProtectedArchives.h"
#include "archive/WorkCopyReport.h"
#include "conflicts/ConflictScans.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <array>
#include <optional>

namespace fixing {

using namespace windows;

namespace {

const QColor PhaseOpen(255, 0, 0);
const QColor PhaseDone(0, 255, 0);

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

bool holdsNoConflicts(const QListWidget* list)
{
    return list->count() > 0 && list->item(0)->text() == conflicts::noConflictsLine();
}

// The end of a phase: its list lists no conflict.
bool nothingLeft(const QListWidget* list) { return !list || list->count() == 0 || holdsNoConflicts(list); }

// Everything a list shows: a pass changed it when any line count, text or item data differs.
struct ListState {
    QStringList texts;
    QList<QVariant> data;
    bool operator==(const ListState&) const = default;
};

ListState stateOf(const QListWidget* list)
{
    ListState state;
    for (int i = 0; i < list->count(); ++i) {
        state.texts << list->item(i)->text();
        state.data << list->item(i)->data(Qt::UserRole);
    }
    return state;
}

void yieldOnce() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Why a conflict is still listed once the run is over. A conflict dialog in automatic mode
// changes the first side that is neither built into the game, nor in a protected archive,
// nor in an archive the program could not confirm; a pair with no such side stays. A fix whose
// archive could not be written at the run's end is not in place.
enum class Left { Protected, Unconfirmed, NoWeaponID, NotWritten, NotRemoved };
constexpr int LeftReasons = 5;

enum class SideState { Changeable, Protected, Unconfirmed };

struct Side {
    SideState state;
    QString archive;
};

SideState sideState(const QString& archive, bool verified, bool builtIn)
{
    if (builtIn || archive::IsProtectedArchive(archive))
        return SideState::Protected;
    return verified ? SideState::Changeable : SideState::Unconfirmed;
}
Side sideOf(const gamedata::UnitRecord& r) { return {sideState(r.SourceUFO, r.SourceVerified, false), r.SourceUFO}; }
Side sideOf(const gamedata::WeaponRecord& r) { return {sideState(r.SourceUFO, r.SourceVerified, false), r.SourceUFO}; }
Side sideOf(const gamedata::BuildMenuRecord& r)
{
    return {sideState(r.SourceUFO, r.SourceVerified, r.FileName.isEmpty()), r.SourceUFO};
}

// The sides of pair number `pair` of a conflict table; nothing when it names no pair of
// records.
template <typename Pairs, typename Records>
std::optional<std::array<Side, 2>> sidesOf(const Pairs& pairs, int pair, const Records& records, int count)
{
    if (pair < 1 || !pairs.has(pair))
        return std::nullopt;
    const gamedata::ConflictPair& p = pairs[pair];
    const auto named = [&](int r) { return r >= 1 && r <= count && records.has(r); };
    if (!named(p.A) || !named(p.B))
        return std::nullopt;
    return std::array{sideOf(records[p.A]), sideOf(records[p.B])};
}

// Why the pair a line of list `phase` (0 units, 1 weapons, 2 build menus) stands for, as
// the last reload numbered it, is still listed; unwritten are the archives the run could not
// write.
Left leftReason(int phase, int pair, const QStringList& unwritten)
{
    const std::optional<std::array<Side, 2>> sides =
        phase == 0   ? sidesOf(gamedata::UnitConflicts, pair, gamedata::Units, gamedata::NumberOfUnits)
        : phase == 1 ? sidesOf(gamedata::WeaponConflicts, pair, gamedata::Weapons, gamedata::NumberOfWeapons)
                     : sidesOf(gamedata::BuildMenuConflicts, pair, gamedata::BuildMenus, gamedata::NumberOfBM);
    const auto either = [&](SideState state) {
        return sides && ((*sides)[0].state == state || (*sides)[1].state == state);
    };
    if (sides && !either(SideState::Changeable))
        return either(SideState::Unconfirmed) ? Left::Unconfirmed : Left::Protected;
    const auto unwrittenSide = [&](const Side& side) {
        return side.state == SideState::Changeable && unwritten.contains(side.archive, Qt::CaseInsensitive);
    };
    if (sides && (unwrittenSide((*sides)[0]) || unwrittenSide((*sides)[1])))
        return Left::NotWritten;
    if (phase == 1 && gamedata::WeaponIDsExhausted)
        return Left::NoWeaponID;
    return Left::NotRemoved;
}

QString leftText(int phase, Left reason, int count)
{
    const QString n = QString::number(count);
    switch (reason) {
    case Left::Protected:
        return phase == 2 ? n + QStringLiteral(" with each side built into the game or in one of its own archives, "
                                               "which are changed only while \"Allow edit of Cavedog files\" is on")
                          : n + QStringLiteral(" with both sides in the game's own archives, which are changed only "
                                               "while \"Allow edit of Cavedog files\" is on");
    case Left::Unconfirmed:
        return n + QStringLiteral(" whose archives could not be confirmed in the game folder (read all data again)");
    case Left::NoWeaponID: return n + QStringLiteral(" for which no weapon ID from 1 to 255 is free");
    case Left::NotWritten: return n + QStringLiteral(" whose fixes could not be written into their archive");
    case Left::NotRemoved: break;
    }
    return n + QStringLiteral(" that fixing did not remove");
}

// One line per kind of conflict still listed, with how many and why; empty when none is.
QString leftSummary(const QPointer<QListWidget> (&lists)[3], const QStringList& unwritten)
{
    static const char* const kinds[3][2] = {{"unit number conflict", "unit number conflicts"},
                                            {"weapon ID conflict", "weapon ID conflicts"},
                                            {"build menu conflict", "build menu conflicts"}};
    QStringList lines;
    int total = 0;
    for (int phase = 0; phase < 3; ++phase) {
        const QListWidget* list = lists[phase];
        if (nothingLeft(list))
            continue;
        int counts[LeftReasons] = {};
        for (int i = 0; i < list->count(); ++i)
            ++counts[int(leftReason(phase, list->item(i)->data(Qt::UserRole).toInt(), unwritten))];
        QStringList reasons;
        for (int r = 0; r < LeftReasons; ++r)
            if (counts[r] > 0)
                reasons << leftText(phase, Left(r), counts[r]);
        const int n = int(list->count());
        total += n;
        lines << QString::number(n) + QLatin1Char(' ') + QLatin1String(kinds[phase][n == 1 ? 0 : 1]) +
                     QStringLiteral(": ") + reasons.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    if (lines.isEmpty())
        return {};
    const QString head =
        total == 1 ? QStringLiteral("Auto Fixing could not fix every conflict; 1 is still listed:")
                   : QStringLiteral("Auto Fixing could not fix every conflict; %1 are still listed:").arg(total);
    return head + QLatin1Char('\r') + lines.join(QLatin1Char('\r'));
}

} // namespace

AutoFixer::AutoFixer()
{
    setObjectName(QStringLiteral("AutoFixer"));
    setWindowTitle(QStringLiteral("Auto Fixing Progress"));
    using K = ControlKind;
    buildControls(
        this,
        {
            {"Frame2", K::Frame, nullptr, QStringLiteral("Auto Fixing"), 120, 60, 7335, 4155},
            {"Frame4", K::Frame, "Frame2", QStringLiteral("About"), 120, 240, 3855, 2055},
            {"someTEXT", K::Label, "Frame4",
             QStringLiteral(
                 "Auto Fixing will make Varnholt automatically fix any conflicts that were found. This process "
                 "will take a long time if you have many conflicts. Also due to the nature of the program, I "
                 "recommend you do NOT run any other programs whilst Auto Fixing."),
             120, 300, 3615, 1695},
            {"Frame3", K::Frame, "Frame2", QStringLiteral("Status - The following are fixed"), 4080, 240, 3135, 2055},
            {"Label1", K::Label, "Frame3", QStringLiteral("Units"), 240, 360, 1815, 255},
            {"Label2", K::Label, "Frame3", QStringLiteral("Weapons"), 240, 840, 1815, 255},
            {"Label3", K::Label, "Frame3", QStringLiteral("Menus"), 240, 1320, 1815, 255},
            {"Frame6", K::Frame, "Frame2", QStringLiteral("Auto Fixing Progress-O-Meter\u2122"), 120, 2355, 7095, 675},
            {"Progress", K::Bar, "Frame6", {}, 120, 255, 6855, 300},
            {"Frame5", K::Frame, "Frame2", QStringLiteral("Actions"), 120, 3090, 7095, 915},
            {"Command2", K::Button, "Frame5", QStringLiteral("&Begin"), 120, 315, 1575, 435},
            {"statusthingy", K::Label, "Frame5", QStringLiteral("NOTE: You cannot stop Auto Fixing."), 1815, 405, 5160,
             255},
            // The shadow lists, below what the window shows.
            {"List1", K::List, nullptr, {}, 120, 4560, 2295, 600},
            {"List2", K::List, nullptr, {}, 2520, 4560, 2295, 600},
            {"List3", K::List, nullptr, {}, 4920, 4560, 2295, 600},
        });
    someTEXT()->setWordWrap(true);
    someTEXT()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {Label1(), Label2(), Label3()}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        setTextColour(label, PhaseOpen);
    }
    for (QListWidget* shadow : {List1(), List2(), List3()})
        shadow->hide();

    // Decoration: two lines between the phase labels and a picture beside them.
    auto* frame3 = findChild<QGroupBox*>(QStringLiteral("Frame3"));
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(frame3);
        line->setObjectName(QStringLiteral("Line") + QString::number(i + 1));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(twips(240), twips(675 + 480 * i), twips(1815), twips(90));
    }
    auto* image = new QLabel(frame3);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    image->setGeometry(twips(2280), twips(600), twips(600), twips(600));

    Progress()->setSmooth(true);
    Progress()->setFillColor(palette().color(QPalette::Highlight));
    Command2()->setDefault(true);
    connect(Command2(), &QPushButton::clicked, this, [this] { AutoFixConflicts(); });

    setFixedSize(twips(7575), twips(4335));
}

QPushButton* AutoFixer::Command2() const { return control<QPushButton>(this, "Command2"); }
QLabel* AutoFixer::statusthingy() const { return control<QLabel>(this, "statusthingy"); }
QLabel* AutoFixer::someTEXT() const { return control<QLabel>(this, "someTEXT"); }
QLabel* AutoFixer::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* AutoFixer::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* AutoFixer::Label3() const { return control<QLabel>(this, "Label3"); }
ProgressBar* AutoFixer::Progress() const { return control<ProgressBar>(this, "Progress"); }
QListWidget* AutoFixer::List1() const { return control<QListWidget>(this, "List1"); }
QListWidget* AutoFixer::List2() const { return control<QListWidget>(this, "List2"); }
QListWidget* AutoFixer::List3() const { return control<QListWidget>(this, "List3"); }

void AutoFixer::showFor(QWidget* mainWindow, QListWidget* list1, QListWidget* list2, QListWidget* list3)
{
    m_mainWindow = mainWindow;
    m_lists[0] = list1;
    m_lists[1] = list2;
    m_lists[2] = list3;
    show();
    activateWindow();
}

void AutoFixer::AutoFixConflicts()
{
    if (Command2()->text() == QLatin1String("Done")) {
        closeRun();
        return;
    }
    if (m_running || !m_lists[0] || !m_lists[1] || !m_lists[2])
        return;
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    Progress()->setMaximum(m_lists[0]->count() + m_lists[1]->count() + m_lists[2]->count());
    Command2()->setEnabled(false);
    Command2()->setText(QStringLiteral("Wait..."));
    m_running = true;

    // The dialogs and fixes of the run stay silent.
    Preferences* options = Preferences::instance();
    const bool sounds = options->soundsyes()->isChecked();
    if (sounds)
        options->soundsno()->setChecked(true);
    yieldOnce();

    // Work files that the fixes could not bring up to date are told once, at the end, and so
    // are the fixes that stopped, the fixes the game's reading refused and a change of the work
    // folder by something else.
    QString workFolder, workFiles, notMade, refused;
    QStringList unwritten;
    bool stopped = false; // the lists no longer hold what the archives do
    {
        const archive::WorkCopyReport report(QStringLiteral("Auto Fixing"));
        const archive::GameReadingRefusals refusals;
        const archive::EditRunWatch edits;
        // Each archive is written once, with all its fixes, when the phases are done; its backup
        // is the archive as it was before the run. Where a write fails, the archive's work files
        // go back to what it holds, and the lists are read again.
        archive::EditRun run;
        const KeptFixWindows keptWindows;
        // Each fix changes a list and selects a line: without measuring every line each time.
        const windows::QuickLineLayout quickLists({m_lists[0], m_lists[1], m_lists[2]});
        runPhase(m_lists[0], List1(), Label1(), false, refusals, edits);
        runPhase(m_lists[1], List2(), Label2(), true, refusals, edits);
        runPhase(m_lists[2], List3(), Label3(), false, refusals, edits);
        const bool written = run.finish();
        unwritten = run.unwritten();
        stopped = edits.mustStop() || report.workFolderChanged();
        if (!written && !stopped) {
            if (run.workFilesBack())
                EraseAndReload();
            stopped = !run.workFilesBack() || edits.mustStop() || report.workFolderChanged();
        }
        workFolder = report.workFolderSummary();
        workFiles = report.summary();
        notMade = report.stoppedSummary();
        refused = refusals.summary(QStringLiteral("Auto Fixing"));
        // The lists wait for the data to be read anew, as the boxes say.
        if (stopped)
            report.forgetData();
    }

    Progress()->setValue(Progress()->maximum());
    Progress()->refresh();
    if (sounds)
        options->soundsyes()->setChecked(true);
    show();
    // The marks show what the lists hold now: a later phase's reload reads every list again.
    markPhases();
    // After a stop the lists are not what the archives hold: nothing is counted from them.
    const QString left = stopped ? QString() : leftSummary(m_lists, unwritten);
    statusthingy()->setText(stopped          ? QStringLiteral("Auto Fixing stopped; read all data again.")
                            : left.isEmpty() ? QStringLiteral("Auto Fixing completed!")
                                             : QStringLiteral("Auto Fixing finished; some conflicts are left."));
    Command2()->setText(QStringLiteral("Done"));
    Command2()->setEnabled(true);
    BusyCursorOff();
    m_running = false;
    DebugLog(QStringLiteral("auto fixing completed"));
    // An archive that could not be written is listed as it is; reading all data again, once the
    // cause is mended, lets the run be made again.
    if (!stopped && !unwritten.isEmpty())
        if (MainWindowLink* main = mainWindowLink())
            main->offerReadingAgain();
    if (!workFolder.isEmpty())
        windows::showCritical(this, workFolder, QStringLiteral("Work folder changed"));
    if (!notMade.isEmpty())
        windows::showCritical(this, notMade, QStringLiteral("Changes not made"));
    if (!workFiles.isEmpty())
        windows::showCritical(this, workFiles, QStringLiteral("Work files not updated"));
    if (!refused.isEmpty())
        windows::showCritical(this, refused, QStringLiteral("Edits refused"));
    if (!left.isEmpty())
        windows::showWarning(this, left, QStringLiteral("Auto Fixing"));
}

void AutoFixer::markPhases()
{
    QLabel* const labels[3] = {Label1(), Label2(), Label3()};
    for (int phase = 0; phase < 3; ++phase)
        markPhase(m_lists[phase], labels[phase]);
}

void AutoFixer::markPhase(const QListWidget* main, QLabel* label)
{
    setTextColour(label, nothingLeft(main) ? PhaseDone : PhaseOpen);
}

void AutoFixer::runPhase(QListWidget* main, QListWidget* shadow, QLabel* label, bool weapons,
                         const archive::GameReadingRefusals& refusals, const archive::EditRunWatch& edits)
{
    // A pass that changes the list without shortening it (a move that makes a new conflict)
    // must not start the next one for ever. A fix whose new archive stands without being done
    // stops the run at its box: a later fix would build on an archive nobody has read.
    const int maxPasses = main->count() + ExtraPasses;
    QSet<QString> refusedLines;
    for (int pass = 0; pass < maxPasses && !holdsNoConflicts(main) && !edits.mustStop(); ++pass) {
        shadow->clear();
        for (int i = 0; i < main->count(); ++i) {
            if (refusedLines.contains(main->item(i)->text()))
                continue;
            auto* line = new QListWidgetItem(QStringLiteral("SHDW: ") + main->item(i)->text(), shadow);
            line->setData(Qt::UserRole, main->item(i)->data(Qt::UserRole));
        }
        const ListState before = stateOf(main);

        for (;;) {
            if (holdsNoConflicts(main) || (weapons && gamedata::WeaponIDsExhausted) || edits.mustStop())
                break;
            // The first shadow line whose number a line of the list carries now. The bar follows
            // each comparison that does not match; the lists stand still meanwhile, so once is as much.
            int shadowRow = -1, mainRow = -1;
            bool missed = false;
            for (int s = 0; s < shadow->count() && shadowRow < 0; ++s) {
                const QVariant wanted = shadow->item(s)->data(Qt::UserRole);
                for (int m = 0; m < main->count(); ++m) {
                    if (main->item(m)->data(Qt::UserRole) == wanted) {
                        shadowRow = s;
                        mainRow = m;
                        break;
                    }
                    missed = true;
                }
            }
            if (missed)
                showProgress();
            if (shadowRow < 0)
                break;
            // The dialog fixes, reloads and closes before this returns.
            const QString text = main->item(mainRow)->text();
            const int refusedBefore = refusals.count();
            selectLine(main, mainRow);
            if (refusals.count() > refusedBefore)
                refusedLines.insert(text);
            delete shadow->takeItem(shadowRow);
        }

        yieldOnce();
        if (!weapons)
            showProgress();
        repaint();
        if (holdsNoConflicts(main) || (weapons && gamedata::WeaponIDsExhausted) || stateOf(main) == before)
            break;
    }
    markPhase(main, label);
}

void AutoFixer::showProgress()
{
    int lines = 0;
    for (const QPointer<QListWidget>& list : m_lists)
        lines += list ? list->count() : 0;
    windows::ProgressBar* const bar = Progress();
    const int value = std::clamp(bar->maximum() - lines, 0, bar->maximum());
    if (value != bar->value()) {
        bar->setValue(value);
        // A fix takes about a millisecond: the bar is painted at once a few times a second,
        // and otherwise when the run next lets the loop run.
        if (!m_sinceRefresh.isValid() || m_sinceRefresh.elapsed() >= 40) {
            bar->refresh();
            m_sinceRefresh.start();
        }
    }
}

void AutoFixer::closeRun()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    gamedata::AutoFixing = 0;
    unload();
}

void AutoFixer::reject()
{
    // Esc is a close request: ignored while the run lasts.
    if (!m_running)
        closeRun();
}

void AutoFixer::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_running)
        return;
    // Closed before or after the run: the main window must not stay disabled.
    closeRun();
}

} // namespace fixing
