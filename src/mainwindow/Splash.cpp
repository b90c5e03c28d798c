/*
 * Builds the loading window: a title label and, inside a frame, a status label, placed in twips.
 * The window has a fixed size and is centred on the primary screen's available area. Form_Load
 * writes the version label into the title. copyStatus lets loading code update the status line
 * only while the window is loaded. A mouse move over the frame, caught by eventFilter, unloads the
 * window.
 */
#include "mainwindow/Splash.h"

#include "gamedata/GameData.h"
#include "windows/Boxes.h"
#include "windows/WindowTable.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace mainwindow {

using namespace windows;

Splash::Splash()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Loading Varnholt, please wait..."));
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(9);
    setFont(verdana);
    // Label1 is placed relative to Frame1, its parent. The frame spans the full 7305-twip width
    // below the title.
    buildControls(this, {
                            {"Label2", ControlKind::Label, nullptr, QString(), 120, 120, 7095, 375},
                            {"Frame1", ControlKind::Frame, nullptr, QString(), 0, 480, 7305, 360},
                            {"Label1", ControlKind::Label, "Frame1", QStringLiteral("Loading..."), 120, 105, 7065, 240},
                        });
    m_title = control<QLabel>(this, "Label2");
    m_frame = control<QGroupBox>(this, "Frame1");
    m_status = control<QLabel>(this, "Label1");

    // The label lets the mouse through, so a move anywhere over the frame reaches it.
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setMouseTracking(true);
    m_frame->installEventFilter(this);

    // 840 twips is the frame's top of 480 plus its height of 360, so the window ends at the
    // frame's bottom.
    setFixedSize(twips(7305), twips(840));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Shifts the window so that its centre meets the centre of the available area.
        move(area.center() - rect().center());
    }
    // Runs last, after the controls exist, because it writes to m_title.
    Form_Load();
}

void Splash::Form_Load()
{
    m_title->setText(QStringLiteral("Loading Varnholt ") + gamedata::VersionLabel + QStringLiteral("..."));
}

void Splash::Form_Activate()
{
    windows::showMessage(this, QStringLiteral("NOTE! This is a \u00DFeta version of 3.1 - use at your own risk."),
                         QStringLiteral("Varnholt"));
}

void Splash::Frame1_MouseMove() { unload(); }

void Splash::copyStatus(const QString& text)
{
    // A status sent after the splash has been unloaded is dropped.
    if (isLoaded())
        instance()->m_status->setText(text);
}

bool Splash::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame && event->type() == QEvent::MouseMove) {
        Frame1_MouseMove();
        // The move is consumed once it has unloaded the window, so the frame does not handle it
        // further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace mainwindow
