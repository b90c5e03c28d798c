/*
 * A dialog of whole-archive operations on the game folder: pack every archive into rev31.gp3,
 * repack selected archives, merge selected archives into one, delete archives, and strip rubbish
 * from .UFO files. Its controls are built from a table and then found again by object name through
 * the accessors. Each long command disables its buttons, sets m_running, runs under a
 * LongCommandGuard while driving the progress bar, and then refreshes every list while keeping its
 * selections. Closing the dialog in any way ends the program, except while a command runs.
 */
#include "tools/AdvHPITools.h"

#include "files/FileServices.h"
#include "fixing/FixPipeline.h"
#include "gamedata/GameData.h"
#include "platform/Numbers.h"
#include "platform/PathResolver.h"
#include "platform/Seams.h"
#include "platform/Text1252.h"
#include "tools/ArchiveOperations.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/ErrorDialog.h"
#include "windows/ListUtil.h"
#include "windows/MainWindowLink.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"
#include "windows/WindowParts.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

namespace tools {

using namespace windows;

namespace {

// Line separator of the texts put in message boxes.
const QString CR = QStringLiteral("\r");

// Names come in list order. Repack, merge and rubbish take an empty result as nothing to do;
// delete simply loops over nothing.
QStringList selectedNames(const FileListBox* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            names << list->fileName(i);
    return names;
}

// The game folder's archives as the main window's archive list shows them, read again.
QStringList gameArchives()
{
    // Setting path and pattern again makes the main list reread the folder, so the names are
    // current. Without a main window, the folder is listed directly with the same patterns.
    if (MainWindowLink* main = mainWindowLink())
        if (FileListBox* list = main->archiveList()) {
            list->setPath(gamedata::TADir);
            list->setPattern(tools::ArchivePatterns);
            return list->fileNames();
        }
    return platform::listFolder(gamedata::TADir, tools::ArchivePatterns);
}

// 0 when the name does not resolve inside the game folder, so that archive adds nothing to the
// space estimate.
qint64 lengthOf(const QString& name)
{
    const std::optional<QString> path = platform::resolveInside(gamedata::TADir, name);
    return path ? QFileInfo(*path).size() : 0;
}

// One box for what could not be done to several archives.
void listFailures(QWidget* parent, const QString& heading, const QStringList& failures)
{
    // An empty list shows no box at all.
    if (!failures.isEmpty())
        windows::showWarning(parent, heading + CR + failures.join(CR), QStringLiteral("Error"));
}

// The copies kept that a merge's box names; the rest are counted.
constexpr int KeptCopiesShown = 20;

// What a merge left out, for its box: empty when it took every entry.
QString leftOutText(const tools::MergeResult& result)
{
    if (result.leftOut == 0)
        return {};
    QString text = CR +
                   (result.leftOut == 1
                        ? QStringLiteral("1 entry was left out: the selected archives hold its name more than once.")
                        : QString::number(result.leftOut) +
                              QStringLiteral(" entries were left out: the selected archives hold their names more "
                                             "than once.")) +
                   QStringLiteral(" Of each such name the merged archive keeps the copy that Read all data takes:");
    // One line per kept name, at most KeptCopiesShown of them. For example, 25 kept names give 20
    // lines followed by "and 5 more".
    for (qsizetype i = 0; i < result.kept.size() && i < KeptCopiesShown; ++i) {
        const tools::KeptCopy& copy = result.kept.at(i);
        text +=
            CR + copy.archive + QStringLiteral(": ") + copy.entry + QStringLiteral(" (") +
            QString::number(copy.leftOut) +
            (copy.leftOut == 1 ? QStringLiteral(" other copy left out)") : QStringLiteral(" other copies left out)"));
    }
    if (result.kept.size() > KeptCopiesShown)
        text += CR + QStringLiteral("and ") + QString::number(result.kept.size() - KeptCopiesShown) +
                QStringLiteral(" more");
    return text;
}

// The first few lines of a list for a box, and how many more there are.
QString someLines(const QStringList& lines, const QString& separator)
{
    // mid takes every line when there are fewer than KeptCopiesShown. With 23 lines, the text ends
    // with "and 3 more".
    QString text = lines.mid(0, KeptCopiesShown).join(separator);
    if (lines.size() > KeptCopiesShown)
        text += separator + QStringLiteral("and ") + QString::number(lines.size() - KeptCopiesShown) +
                QStringLiteral(" more");
    return text;
}

// Where the archives a merge took out of the game folder went, for its box.
QString whereText(const tools::MergeResult& result, const QStringList& selected)
{
    QString text;
    QStringList trashed;
    QStringList deleted;
    bool replacedSelected = false;
    // A replaced archive without a trash path was deleted for good. replacedSelected records
    // whether it was itself one of the sources, compared under lower1252, so that the trash line
    // then speaks of the "other" selected archives.
    if (result.replaced) {
        if (result.replaced->trashed.isEmpty())
            deleted << result.replaced->name;
        else
            text += CR + QStringLiteral("The archive it replaced is in the trash: ") + result.replaced->trashed;
        for (const QString& source : selected)
            replacedSelected =
                replacedSelected || platform::lower1252(source) == platform::lower1252(result.replaced->name);
    }
    // Removed sources are split the same way: those with a trash path are listed as trashed, the
    // others as deleted.
    for (const tools::MovedArchive& moved : result.removed) {
        if (moved.trashed.isEmpty())
            deleted << moved.name;
        else
            trashed << moved.trashed;
    }
    if (!trashed.isEmpty())
        text += CR +
                (replacedSelected ? QStringLiteral("The other selected archives are in the trash: ")
                                  : QStringLiteral("The selected archives are in the trash: ")) +
                someLines(trashed, QStringLiteral(", "));
    if (!deleted.isEmpty())
        text += CR + QStringLiteral("Deleted for good, as no trash could take them: ") +
                someLines(deleted, QStringLiteral(", "));
    return text;
}

// The names the game reads from another archive after a merge, for its box.
QString readingText(const tools::MergeResult& result)
{
    const qsizetype count = result.readElsewhere.size();
    // Nothing is added when the merge changed no reading. Each line names the entry, the archive
    // whose copy is now read (and where that copy lives now, if anywhere), and the archive read
    // before.
    if (count == 0)
        return {};
    QStringList lines;
    for (const tools::ReadElsewhere& read : result.readElsewhere)
        lines << read.entry + QStringLiteral(": ") + read.copyOf + QStringLiteral("'s copy") +
                     (read.within.isEmpty() ? QString() : QStringLiteral(", now in ") + read.within) +
                     QStringLiteral(", not ") + read.before + QStringLiteral("'s");
    return CR +
           (count == 1 ? QStringLiteral("After the merge the game reads 1 file from another archive:")
                       : QStringLiteral("After the merge the game reads ") + QString::number(count) +
                             QStringLiteral(" files from other archives:")) +
           CR + someLines(lines, CR);
}

// The index is the method number passed on: 0 none, 1 LZ77, 2 ZLIB. These are the same numbers
// PackAllArchives derives from the option buttons.
const QStringList MethodLines = {QStringLiteral("None (any version)"), QStringLiteral("LZ77 (below 3.0)"),
                                 QStringLiteral("ZLIB (3.0 or above)")};

} // namespace

AdvHPITools::AdvHPITools()
{
    setObjectName(QStringLiteral("AdvHPITools"));
    setWindowTitle(QStringLiteral("Advanced HPI Operations"));
    using K = ControlKind;
    // Geometry is in twips. An entry with a parent name is placed inside that frame and positioned
    // relative to it, so Command3 to Command5 sit in Frame4, which sits in Frame3.
    buildControls(
        this,
        {
            {"Label1", K::Label, nullptr,
             QStringLiteral(
                 "Only use these commands if you are ABSOLUTELY SURE you know what will happen. I provide no "
                 "support for this dialog."),
             120, 120, 8775, 435},
            {"Command1", K::Button, nullptr,
             QStringLiteral(
                 "Pack ALL TA HPI Archives into one single HPI file (rev31.gp3) - WARNING THIS WILL TAKE ABOUT "
                 "TWO HOURS"),
             120, 600, 8775, 495},
            {"Label2", K::Label, nullptr, QStringLiteral("Method"), 120, 1230, 855, 255},
            {"Option1", K::Option, nullptr, QStringLiteral("ZLIB"), 1020, 1185, 975, 315},
            {"Option2", K::Option, nullptr, QStringLiteral("LZ77"), 2040, 1185, 975, 315},
            {"Option3", K::Option, nullptr, QStringLiteral("None"), 3060, 1185, 975, 315},
            {"Command2", K::Button, nullptr,
             QStringLiteral("Repack selected file(s) using the following compression method"), 120, 1620, 4335, 615},
            {"Command7", K::Button, nullptr, QStringLiteral("De"), 3600, 2760, 855, 495,
             QStringLiteral("Deselect all files")},
            {"Frame3", K::Frame, nullptr, QStringLiteral("HPI File Merging"), 4560, 1560, 4335, 3615},
            {"Frame4", K::Frame, "Frame3", QStringLiteral("Actions"), 2640, 660, 1575, 2835},
            {"Command3", K::Button, "Frame4", QStringLiteral("Merge selected HPIs (slow)"), 120, 270, 1335, 735},
            {"Command4", K::Button, "Frame4", QStringLiteral("Delete selected HPIs"), 120, 1110, 1335, 735},
            {"Command5", K::Button, "Frame4", QStringLiteral("Deselect all files"), 120, 1950, 1335, 735},
            {"Label3", K::Label, nullptr,
             QStringLiteral(
                 "Rubbish remover - select the files in the list and all the 'rubbish' - .TXT, .BAK, .TMP, .OLD, "
                 "etc will be deleted."),
             120, 5280, 8775, 435},
            {"Command8", K::Button, nullptr, QStringLiteral("De"), 3600, 5760, 855, 495,
             QStringLiteral("Deselect all files")},
            {"Command6", K::Button, nullptr, QStringLiteral("Remove rubbish from above files"), 120, 7200, 4335, 495},
            {"Frame2", K::Frame, nullptr, QStringLiteral("Progress-O-Meter™"), 4560, 5760, 4335, 855},
            {"ccrpProgressBar1", K::Bar, "Frame2", {}, 120, 300, 4095, 375},
        });
    Label1()->setWordWrap(true);
    Label3()->setWordWrap(true);
    windows::wrapCaption(Command1());
    windows::wrapCaption(Command2());
    for (QPushButton* button : {Command3(), Command4(), Command5()})
        windows::wrapCaption(button);
    // The short "De" captions of the two deselect buttons get a reset icon.
    for (QPushButton* deselect : {Command7(), Command8()})
        deselect->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

    // Both combos list MethodLines, so their current index is the method number.
    const auto addCombo = [](const char* name, QWidget* parent, int left, int top, int width) {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QString::fromLatin1(name));
        combo->addItems(MethodLines);
        combo->setGeometry(twips(left), twips(top), twips(width), twips(315));
    };
    addCombo("Combo1", this, 120, 2340, 4335);
    addCombo("Combo2", Frame3(), 120, 270, 4095);
    // MultiSelection lets each click toggle one file on its own, which is what selectedNames reads
    // back.
    const auto addList = [](const char* name, QWidget* parent, int left, int top, int width, int height) {
        auto* list = new FileListBox(parent);
        list->setObjectName(QString::fromLatin1(name));
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->setGeometry(twips(left), twips(top), twips(width), twips(height));
    };
    addList("File2", this, 120, 2760, 3375, 2415);
    addList("File1", Frame3(), 120, 660, 2415, 2835);
    addList("File3", this, 120, 5760, 3375, 1335);

    connect(Command1(), &QPushButton::clicked, this, &AdvHPITools::PackAllArchives);
    connect(Command2(), &QPushButton::clicked, this, &AdvHPITools::RepackSelected);
    connect(Command3(), &QPushButton::clicked, this, &AdvHPITools::MergeSelected);
    connect(Command4(), &QPushButton::clicked, this, &AdvHPITools::DeleteSelectedArchives);
    connect(Command6(), &QPushButton::clicked, this, &AdvHPITools::RemoveRubbish);
    // Each deselect button clears only the list beside it.
    connect(Command5(), &QPushButton::clicked, this, [this] { File1()->clearSelection(); });
    connect(Command7(), &QPushButton::clicked, this, [this] { File2()->clearSelection(); });
    connect(Command8(), &QPushButton::clicked, this, [this] { File3()->clearSelection(); });
    setFixedSize(twips(9015), twips(7815));

    // Called last, once every control it sets exists.
    Form_Load();
}

// Each accessor finds its control by the object name given in the table or by addCombo and
// addList. A changed name there must change here too.
QLabel* AdvHPITools::Label1() const { return control<QLabel>(this, "Label1"); }
QLabel* AdvHPITools::Label2() const { return control<QLabel>(this, "Label2"); }
QLabel* AdvHPITools::Label3() const { return control<QLabel>(this, "Label3"); }
QPushButton* AdvHPITools::Command1() const { return control<QPushButton>(this, "Command1"); }
QPushButton* AdvHPITools::Command2() const { return control<QPushButton>(this, "Command2"); }
QPushButton* AdvHPITools::Command3() const { return control<QPushButton>(this, "Command3"); }
QPushButton* AdvHPITools::Command4() const { return control<QPushButton>(this, "Command4"); }
QPushButton* AdvHPITools::Command5() const { return control<QPushButton>(this, "Command5"); }
QPushButton* AdvHPITools::Command6() const { return control<QPushButton>(this, "Command6"); }
QPushButton* AdvHPITools::Command7() const { return control<QPushButton>(this, "Command7"); }
QPushButton* AdvHPITools::Command8() const { return control<QPushButton>(this, "Command8"); }
QRadioButton* AdvHPITools::Option1() const { return control<QRadioButton>(this, "Option1"); }
QRadioButton* AdvHPITools::Option2() const { return control<QRadioButton>(this, "Option2"); }
QRadioButton* AdvHPITools::Option3() const { return control<QRadioButton>(this, "Option3"); }
QComboBox* AdvHPITools::Combo1() const { return control<QComboBox>(this, "Combo1"); }
QComboBox* AdvHPITools::Combo2() const { return control<QComboBox>(this, "Combo2"); }
QGroupBox* AdvHPITools::Frame2() const { return control<QGroupBox>(this, "Frame2"); }
QGroupBox* AdvHPITools::Frame3() const { return control<QGroupBox>(this, "Frame3"); }
QGroupBox* AdvHPITools::Frame4() const { return control<QGroupBox>(this, "Frame4"); }
FileListBox* AdvHPITools::File1() const { return control<FileListBox>(this, "File1"); }
FileListBox* AdvHPITools::File2() const { return control<FileListBox>(this, "File2"); }
FileListBox* AdvHPITools::File3() const { return control<FileListBox>(this, "File3"); }
ProgressBar* AdvHPITools::ccrpProgressBar1() const { return control<ProgressBar>(this, "ccrpProgressBar1"); }

// ZLIB is the default everywhere: Option1 and index 2 of both combos. File1 and File2 list
// archives; File3 lists only .UFO files.
void AdvHPITools::Form_Load()
{
    Option1()->setChecked(true);
    Combo1()->setCurrentIndex(2);
    Combo2()->setCurrentIndex(2);
    for (FileListBox* list : {File1(), File2()}) {
        list->setPath(gamedata::TADir);
        list->setPattern(tools::ArchivePatterns);
    }
    File3()->setPath(gamedata::TADir);
    File3()->setPattern(QStringLiteral("*.UFO"));
}

void AdvHPITools::showModally() { platform::modal().showModal(this); }

// Starts the bar at 0 with the given maximum and shows the percentage while a command runs.
void AdvHPITools::barRunning(int maximum)
{
    ccrpProgressBar1()->setValue(0);
    ccrpProgressBar1()->setMaximum(maximum);
    ccrpProgressBar1()->setShowPercent(true);
}

// Replaces the percentage with a text caption.
void AdvHPITools::barDone(const QString& caption)
{
    ccrpProgressBar1()->setShowPercent(false);
    ccrpProgressBar1()->setCaption(caption);
}

void AdvHPITools::refreshLists()
{
    // Selections are saved by name and set again after the refresh. A file that is gone drops out,
    // and the others stay selected.
    for (FileListBox* list : {File1(), File2(), File3()}) {
        const QStringList selected = selectedNames(list);
        list->refresh();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(selected.contains(list->fileName(i)));
    }
    if (MainWindowLink* main = mainWindowLink())
        if (FileListBox* archives = main->archiveList())
            archives->refresh();
}

// ---- pack all ------------------------------------------------------------------------------------

void AdvHPITools::PackAllArchives()
{
    if (!windows::askYesNo(
            this,
            QStringLiteral("Are you sure you wish to continue? This will take a long time and aborting the "
                           "process WILL result in corruption of TA files. Proceed?"),
            QStringLiteral("Confirmation"), platform::Icon::Warning))
        return;
    // Option1 (ZLIB) gives 2, Option2 (LZ77) 1, and otherwise 0.
    const int method = Option1()->isChecked() ? 2 : Option2()->isChecked() ? 1 : 0;
    const QStringList archives = gameArchives();
    Command1()->setEnabled(false);
    ccrpProgressBar1()->setShowPercent(true);
    BusyCursorOn();

    // Needs 2.2 MiB of temporary space per MiB of archive: for example, archives totalling 500 MiB
    // need 1100. The command is refused only when free space is at most 2047 MiB and also below
    // need.
    double need = 0;
    for (const QString& name : archives)
        need += 2.2 * double(lengthOf(name)) / 1024 / 1024;
    const double free = double(platform::system().freeBytes(gamedata::TempDir)) / 1024 / 1024;
    if (free <= 2047 && free < need) {
        ShowErrorBox(QStringLiteral("NOT ENOUGH DISK SPACE"), QStringLiteral("WARNING"),
                     QStringLiteral("There is not enough free disk space on your Windows TEMP Dir to complete this "
                                    "operation. Free up about ") +
                         platform::generalForm(need) + QStringLiteral("mb and try again."));
        // The refusal undoes the busy cursor and the disabled button before returning.
        BusyCursorOff();
        Command1()->setEnabled(true);
        return;
    }

    tools::PackAllResult result;
    {
        // m_running keeps Form_QueryUnload from ending the program while the pack runs.
        const LongCommandGuard guard(nullptr, this);
        m_running = true;
        // step reports archive indexes from 0, so the bar's maximum is count - 1. An empty list
        // gives 0 rather than -1.
        barRunning(std::max<int>(0, int(archives.size()) - 1));
        tools::PackAllProgress progress;
        progress.step = [this](int i, const QString&) { ccrpProgressBar1()->setValue(i); };
        // n counts the record-updating stages shown as "(n/3)".
        progress.beforeLast = [this](int n) {
            barDone(QStringLiteral("Updating records, please wait... (") + QString::number(n) + QStringLiteral("/3)"));
        };
        // The bar goes back to 0 for the packing phase, with a text in place of the percentage.
        progress.beforePacking = [this] {
            ccrpProgressBar1()->setValue(0);
            barDone(QStringLiteral("Packing data, this may take up to two hours!!"));
        };
        result = tools::PackAllArchives(archives, method, progress);
        m_running = false;
    }
    BusyCursorOff();
    refreshLists();
    // Command1 is enabled again only on failure; after a successful pack it stays disabled.
    if (!result.done) {
        barDone(QStringLiteral("Operation failed."));
        Command1()->setEnabled(true);
        windows::showCritical(this,
                              QStringLiteral("rev31.gp3 was not written: ") + result.error +
                                  QStringLiteral(". No archive was changed."),
                              QStringLiteral("Error"));
        return;
    }
    // Skipped archives stay in place and are never offered for deletion below.
    listFailures(this,
                 QStringLiteral("These archives could not be read completely. Their files are not in rev31.gp3, and "
                                "they are kept:"),
                 result.skipped);

    if (windows::askYesNo(
            this,
            QStringLiteral("All done. Now the REV31.GP3 contains all the data you need, you must remove all "
                           "other HPI/UFO/CCX files. Would you like to do this now? (May destroy your TA "
                           "installation :)"),
            QStringLiteral("Delete Files"), platform::Icon::Warning)) {
        gameArchives();
        QStringList failed;
        // Only archives whose files went into rev31.gp3, one at a time.
        for (const QString& name : result.included) {
            // The pack's own output is never removed, whatever the case of its name.
            if (platform::lower1252(name) == QLatin1String("rev31.gp3"))
                continue;
            QString why;
            // Each failure keeps its reason, and the loop goes on with the next archive.
            if (!tools::RemoveArchive(name, &why))
                failed << name + QStringLiteral(" (") + why + QLatin1Char(')');
        }
        refreshLists();
        listFailures(this, QStringLiteral("These archives could not be deleted:"), failed);
    }
    // Shown whether or not the deletion was accepted or fully done.
    windows::showMessage(this, QStringLiteral("All done! Enjoy increased loading speeds!"));
}

// ---- repack ------------------------------------------------------------------------------------------

void AdvHPITools::RepackSelected()
{
    const QStringList selected = selectedNames(File2());
    if (selected.isEmpty())
        return;
    // The combo index is the method number, as in MethodLines.
    const int method = Combo1()->currentIndex();
    BusyCursorOn();
    Command2()->setEnabled(false);
    QStringList failed;
    {
        const LongCommandGuard guard(nullptr, this);
        m_running = true;
        barRunning(int(selected.size()));
        for (const QString& name : selected) {
            // A failed archive is only counted. The bar advances either way, and processEvents
            // lets the window repaint between archives.
            if (!tools::RepackArchive(name, method).done)
                failed << name;
            ccrpProgressBar1()->setValue(ccrpProgressBar1()->value() + 1);
            QCoreApplication::processEvents();
        }
        m_running = false;
    }
    refreshLists();
    barDone(failed.isEmpty() ? QStringLiteral("Operation completed.")
                             : QStringLiteral("Operation completed; ") + QString::number(failed.size()) +
                                   QStringLiteral(" archive(s) not changed."));
    BusyCursorOff();
    Command2()->setEnabled(true);
}

// ---- merge ---------------------------------------------------------------------------------------------

void AdvHPITools::MergeSelected()
{
    const int method = Combo2()->currentIndex();
    const QStringList selected = selectedNames(File1());
    if (selected.isEmpty())
        return;
    // The suggestion counts merges made in this dialog: "0.ufo" before the first, "2.ufo" after
    // two.
    const QString suggested = QString::number(MergeCount.value_or(0)) + QStringLiteral(".ufo");
    const std::optional<QString> typed =
        platform::dialogs().input(this, QStringLiteral("Please enter a new name for the combined archive"),
                                  QStringLiteral("New Name"), suggested);
    // Cancelling or entering nothing ends the command silently.
    if (!typed || typed->isEmpty())
        return;
    QString reason;
    // A name that MergedArchiveName refuses stops the command, with its reason shown in the box.
    const std::optional<QString> name = tools::MergedArchiveName(*typed, &reason);
    if (!name) {
        windows::showWarning(this,
                             QStringLiteral("\"") + *typed + QStringLiteral("\" cannot be used as the name: ") +
                                 reason + QLatin1Char('.'),
                             QStringLiteral("Merge HPIs"));
        return;
    }
    // Replacing an archive that is not one of those merged loses it: ask first.
    if (const std::optional<QString> existing =
            platform::findNoCase(platform::withoutTrailingSeparator(gamedata::TADir), *name)) {
        // findNoCase matches the name in any case. When the match is one of the sources, compared
        // under lower1252, its content goes into the merge, so no question is asked.
        bool isSource = false;
        for (const QString& source : selected)
            isSource = isSource || platform::lower1252(source) == platform::lower1252(*existing);
        if (!isSource &&
            !windows::askYesNo(
                this,
                QStringLiteral("The archive ") + *existing +
                    QStringLiteral(" already exists and is not one of the selected archives. Replace it with "
                                   "the merged archive?"),
                QStringLiteral("Merge HPIs")))
            return;
    }

    // What no trash can take is deleted for good only where the user says so.
    tools::MergeOptions options;
    // Declining ends the merge before anything is changed. Accepting sets deleteForGood for the
    // archives listed.
    if (const tools::NoTrash refused = tools::ArchivesNoTrashTakes(selected, *name); !refused.archives.isEmpty()) {
        platform::MessageRequest question;
        question.text = QStringLiteral("No trash can take the archives that the merge would remove or replace (") +
                        refused.reason + QStringLiteral("):") + CR + someLines(refused.archives, CR) + CR +
                        QStringLiteral("Delete them for good once the merged archive is in place?");
        question.title = QStringLiteral("Merge HPIs");
        question.buttons = platform::Buttons::YesNo;
        question.icon = platform::Icon::Warning;
        question.defaultButton = 2;
        if (platform::dialogs().message(this, question) != platform::Answer::Yes)
            return;
        options.deleteForGood = true;
    }

    BusyCursorOn();
    // These buttons stay disabled until the merge returns, so no second command can start on the
    // same list.
    for (QPushButton* button : {Command3(), Command4(), Command5()})
        button->setEnabled(false);
    // Counted before the merge runs, so a failed merge also advances the next suggestion.
    MergeCount = MergeCount.value_or(0) + 1;
    tools::MergeResult result;
    {
        const LongCommandGuard guard(nullptr, this);
        m_running = true;
        barRunning(int(selected.size()));
        // step reports indexes from 0; i + 1 lets the last archive fill the bar up to the selected
        // count.
        options.step = [this](int i, const QString&) { ccrpProgressBar1()->setValue(i + 1); };
        result = tools::MergeArchives(selected, *name, method, options);
        m_running = false;
    }
    refreshLists();
    for (QPushButton* button : {Command3(), Command4(), Command5()})
        button->setEnabled(true);
    BusyCursorOff();
    ccrpProgressBar1()->setValue(0);
    // When the result names a replaced archive, the failure text says where it is in the trash and
    // why it could not be put back. Otherwise it says no archive changed.
    if (!result.done) {
        barDone(QStringLiteral("Operation failed."));
        windows::showCritical(this,
                              QStringLiteral("The merge was stopped: ") + result.error +
                                  (result.replaced
                                       ? QStringLiteral(". The archive it would replace is in the trash: ") +
                                             result.replaced->trashed + QStringLiteral("; it could not be put back (") +
                                             result.putBackError + QStringLiteral(").")
                                       : QStringLiteral(". No archive was changed.")),
                              QStringLiteral("Merge HPIs"));
        return;
    }
    barDone(QStringLiteral("Operation Completed."));
    // Archives that could not be removed get their own box before the summary.
    listFailures(this, QStringLiteral("The merged archive is in place, but these archives could not be deleted:"),
                 result.notRemoved);
    // The summary joins where the sources went, the names that were left out, and the files now
    // read from another archive.
    windows::showInformation(this,
                             QStringLiteral("Merge was (hopefully) successful!\rThe merged archive is ") +
                                 result.archive + QLatin1Char('.') + whereText(result, selected) + leftOutText(result) +
                                 readingText(result),
                             QStringLiteral("Merge HPIs"));
}

// ---- delete ---------------------------------------------------------------------------------------------

void AdvHPITools::DeleteSelectedArchives()
{
    // Deletes without asking. Each failure keeps its reason, and the others are still deleted.
    QStringList failed;
    for (const QString& name : selectedNames(File1())) {
        QString why;
        if (!tools::RemoveArchive(name, &why))
            failed << name + QStringLiteral(" (") + why + QLatin1Char(')');
    }
    refreshLists();
    listFailures(this, QStringLiteral("These archives could not be deleted:"), failed);
}

// ---- rubbish --------------------------------------------------------------------------------------------

void AdvHPITools::RemoveRubbish()
{
    const QStringList selected = selectedNames(File3());
    if (selected.isEmpty())
        return;
    Command6()->setEnabled(false);
    BusyCursorOn();
    // The pack method comes from fixing::PackMethod, not from this dialog's options or combos.
    const int method = fixing::PackMethod();
    int failed = 0;
    {
        const LongCommandGuard guard(nullptr, this);
        m_running = true;
        barRunning(int(selected.size()));
        for (const QString& name : selected) {
            // The bar advances before each archive, so it reaches the count with the last one.
            ccrpProgressBar1()->setValue(ccrpProgressBar1()->value() + 1);
            // Only Cleaning::Failed counts as not changed; any other result counts as done.
            if (tools::RemoveRubbishFrom(name, method) == tools::Cleaning::Failed)
                ++failed;
            QCoreApplication::processEvents();
        }
        m_running = false;
    }
    refreshLists();
    barDone(failed == 0 ? QStringLiteral("Operation Completed")
                        : QStringLiteral("Operation Completed; ") + QString::number(failed) +
                              QStringLiteral(" archive(s) not changed"));
    BusyCursorOff();
    Command6()->setEnabled(true);
}

// ---- closing ------------------------------------------------------------------------------------------

void AdvHPITools::Form_QueryUnload()
{
    // While a command runs, this returns without ending anything. The dialog stays open, since
    // closeEvent has already ignored the close.
    if (m_running)
        return;
    // Otherwise every way of closing ends the whole program, after removing the work folder.
    windows::showInformation(this, QStringLiteral("As a result of advanced editing, Varnholt must be restarted."),
                             QStringLiteral("Notice"));
    // Only the work folder this instance holds is emptied and removed.
    files::DisposeOfWorkFolder();
    DebugLog(QStringLiteral("advanced operations closed, program ends"));
    platform::terminator().endNow(0);
}

// Escape and other rejections take the same path as closing.
void AdvHPITools::reject() { Form_QueryUnload(); }

void AdvHPITools::closeEvent(QCloseEvent* event)
{
    // Ignored, so that the window never closes by itself: either the program ends, or the dialog
    // stays while a command runs.
    event->ignore();
    Form_QueryUnload();
}

} // namespace tools
