// The window "Reading all HAPI data" (ReadHAPIData.h): its controls, its buttons, and the
// flag and input guard that hold while ReadALLData runs. The reading itself is
// read::Reading (read/Reading.h), which this file only starts.

#include "archive/ReadHAPIData.h"

#include "archive/read/Reading.h"
#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/BusyCursor.h"
#include "windows/DebugLog.h"
#include "windows/MainWindowLink.h"
#include "windows/ProgressBar.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace archive {

using namespace windows;

// Read in parallel with OwnArchiveSizes: index i gives an archive's name and its size as released.
const char* const ReadHAPIData::OwnArchives[3] = {"totala1.hpi", "ccdata.ccx", "rev31.gp3"};
const qint64 ReadHAPIData::OwnArchiveSizes[3] = {32311035, 25871597, 5481280};

namespace {

// Set and cleared only by ReadingGuard; isReading, ReadALLData, reject and closeEvent all read it.
bool s_reading = false;

// For the length of one reading, whatever way it ends: the reading flag, the main window's
// commands busy, and the input gate.
class ReadingGuard {
public:
    explicit ReadingGuard(QWidget* window)
        : m_guard(window)
    {
        s_reading = true;
    }
    // Clears the flag on every way out of ReadALLData, including the early return after a failed
    // reading.
    ~ReadingGuard() { s_reading = false; }

private:
    LongCommandGuard m_guard;
};

using read::Reading;

} // namespace

ReadHAPIData::ReadHAPIData()
{
    setObjectName(QStringLiteral("ReadHAPIData"));
    setWindowTitle(QStringLiteral("Reading all HAPI data"));
    // Each row names a control, its kind, the parent it sits in (nullptr for the window), its
    // caption and its geometry; the controls are then fetched back by name below.
    buildControls(
        this,
        {
            {"Label1", ControlKind::Label, nullptr, QStringLiteral("Press begin"), 540, 240, 4725, 885},
            {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("Progress-O-Meter"), 480, 1200, 4935, 3375},
            {"Frame2", ControlKind::Frame, "Frame1", QStringLiteral("Current file"), 120, 240, 4695, 615},
            {"Label2", ControlKind::Label, "Frame2", {}, 120, 270, 4455, 255},
            {"Frame4", ControlKind::Frame, "Frame1", QStringLiteral("Current HAPI Directory"), 120, 960, 4695, 615},
            {"Label3", ControlKind::Label, "Frame4", {}, 120, 270, 4455, 255},
            {"Label6", ControlKind::Label, "Frame1", QStringLiteral("Extracted 0 files"), 120, 1680, 4695, 255},
            {"Label7", ControlKind::Label, "Frame1", QStringLiteral("Totalling 0 megabytes"), 120, 1920, 4695, 255},
            {"Frame3", ControlKind::Frame, "Frame1", QStringLiteral("Progress indicator"), 120, 2280, 4695, 975},
            {"Label4", ControlKind::Label, "Frame3", QStringLiteral("3rd Party"), 0, 240, 855, 255},
            {"statusmeter1", ControlKind::Bar, "Frame3", {}, 960, 240, 3615, 255},
            {"Label5", ControlKind::Label, "Frame3", QStringLiteral("Official"), 0, 600, 855, 255},
            {"statusmeter2", ControlKind::Bar, "Frame3", {}, 960, 600, 3615, 255},
            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Begin"), 2400, 4680, 1215, 495},
        });
    m_Label1 = control<QLabel>(this, "Label1");
    m_Label2 = control<QLabel>(this, "Label2");
    m_Label3 = control<QLabel>(this, "Label3");
    m_Label4 = control<QLabel>(this, "Label4");
    m_Label5 = control<QLabel>(this, "Label5");
    m_Label6 = control<QLabel>(this, "Label6");
    m_Label7 = control<QLabel>(this, "Label7");
    m_statusmeter1 = control<ProgressBar>(this, "statusmeter1");
    m_statusmeter2 = control<ProgressBar>(this, "statusmeter2");
    m_Command1 = control<QPushButton>(this, "Command1");
    m_Command1->setDefault(true);
    connect(m_Command1, &QPushButton::clicked, this, &ReadHAPIData::Command1_Click);
    setFixedSize(twips(5895), twips(5640));
    ArchivesDone = 1;
}

bool ReadHAPIData::isReading() { return s_reading; }

void ReadHAPIData::ReadALLData()
{
    // Command1_Click processes events before calling here, so a second request can arrive while a
    // reading runs.
    if (s_reading) {
        DebugLog(QStringLiteral("ReadALLData: a reading is already running"));
        return;
    }
    ReadingGuard guard(this);
    BusyCursorOn();
    bool completed = false;
    {
        // The reading is scoped so it is destroyed before the labels and button below are changed;
        // it fills m_summary as it goes.
        Reading reading(*this, m_summary);
        completed = reading.run();
    }
    if (!completed) {
        // Nothing counts as read: the window goes back to Begin, for a reading once the work
        // folder is mended, and the step it belongs to stays where it was.
        m_Label1->setText(QStringLiteral("Press begin"));
        m_Command1->setText(QStringLiteral("Begin"));
        m_Command1->setDefault(true);
        // Cleared so that a later Begin is accepted again.
        m_beginning = false;
        hide();
        BusyCursorOff();
        return;
    }
    // In the automatic check (Automatic == 1) user input is held back while pending events are
    // handled, so clicks cannot reach the window meanwhile.
    const auto yieldNow = [] {
        QCoreApplication::processEvents(gamedata::Automatic == 1 ? QEventLoop::ExcludeUserInputEvents
                                                                 : QEventLoop::AllEvents);
    };
    yieldNow();
    m_Label1->setText(QStringLiteral("Complete!"));
    m_Command1->setText(QStringLiteral("Proceed"));
    yieldNow();
    // The window stays hidden in the automatic check, so it is only repainted when shown.
    if (isVisible())
        repaint();
    yieldNow();
    BusyCursorOff();
}

void ReadHAPIData::Command1_Click()
{
    const QString caption = m_Command1->text();
    // A second Begin waiting behind the first starts nothing.
    if (caption == QLatin1String("Begin") && m_beginning)
        return;
    // Set before processEvents below, so a second Begin click handled during that call meets the
    // check above and returns.
    if (caption == QLatin1String("Begin"))
        m_beginning = true;
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    QCoreApplication::processEvents();

    if (caption == QLatin1String("Begin")) {
        // Default and auto-default are dropped so Enter does not press Abort.
        m_Command1->setDefault(false);
        m_Command1->setAutoDefault(false);
        m_Command1->setText(QStringLiteral("Abort"));
        m_Label1->setText(QStringLiteral("Please wait!"));
        ReadALLData();
    } else if (caption == QLatin1String("Abort")) {
        // Confirmed Abort ends the whole program through the terminator with code 0, not just the
        // reading.
        if (windows::askYesNo(this, QStringLiteral("Are you sure?"), QStringLiteral("Really abort?")))
            platform::terminator().endNow(0);
    } else if (caption == QLatin1String("Proceed")) {
        // After a completed reading Proceed only hides the window.
        hide();
    }
}

void ReadHAPIData::reject()
{
    // Like closeEvent, Esc is ignored while reading, so the window cannot be dismissed
    // mid-reading.
    if (s_reading)
        return;
    QDialog::reject();
}

void ReadHAPIData::closeEvent(QCloseEvent* event)
{
    if (s_reading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QString PrecacheFolder() { return files::resolveExistingPath(gamedata::ProgramDir + QStringLiteral("/precache")); }

} // namespace archive
