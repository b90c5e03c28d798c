/*
 * Shows the program's error box and keeps its heading blinking between red and black while it
 * lives. The constructor lays out the controls in twips, fetches them by name and starts the blink
 * timer. prepare sets the texts, picture and height for one message and restarts the blink, so it
 * runs before each showing, as ShowErrorBox does before showing the box modally. OK, Esc and the
 * window's close box all end in unload.
 */
#include "windows/ErrorDialog.h"

#include "platform/MessageButtons.h"
#include "platform/Seams.h"
#include "windows/DebugLog.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace windows {

using namespace windows;

namespace {

const QColor Red(0xFF, 0, 0);
const QColor Black(0, 0, 0);

} // namespace

ErrorDialog::ErrorDialog()
{
    setObjectName(QStringLiteral("ErrorDialog"));
    setWindowTitle(QStringLiteral("ErrorTitle"));
    // The control helpers below look controls up by these names, so a renamed entry here must be
    // renamed there too.
    buildControls(this, {
                            {"Image1", ControlKind::Label, nullptr, {}, 240, 240, 720, 720},
                            {"Label1", ControlKind::Label, nullptr, QStringLiteral("ERROR"), 1200, 180, 4935, 555},
                            {"Label2", ControlKind::Label, nullptr, QStringLiteral("ErrorText"), 1200, 840, 4935, 855},
                            {"Command1", ControlKind::Button, nullptr, QStringLiteral("OK"), 2580, 1860, 1215, 375},
                        });
    m_image = control<QLabel>(this, "Image1");
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_heading = control<QLabel>(this, "Label1");
    QFont big = m_heading->font();
    big.setPointSize(18);
    big.setBold(true);
    m_heading->setFont(big);
    m_message = control<QLabel>(this, "Label2");
    m_message->setWordWrap(true);
    m_ok = control<QPushButton>(this, "Command1");
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &ErrorDialog::Command1_Click);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // At 500 ms the heading changes colour twice a second, a full red and black cycle each second.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &ErrorDialog::Timer1_Timer);
    m_timer->start();

    // Starting red means the first tick turns the heading black.
    setHeadingColour(Red);
    setFixedSize(twips(6375), twips(2415));
}

void ErrorDialog::prepare(const QString& heading, const QString& title, const QString& message, ErrorBoxPicture picture)
{
    m_picture = picture;
    m_image->setPixmap(style()
                           ->standardIcon(picture == ErrorBoxPicture::Notice ? QStyle::SP_MessageBoxInformation
                                                                             : QStyle::SP_MessageBoxCritical)
                           .pixmap(48, 48));
    setWindowTitle(title);
    m_heading->setText(heading);
    // Lines may end in CR LF or a lone CR; a label breaks lines at LF only.
    m_message->setText(platform::messageText(message));

    // Grow the box so a message of many lines is shown whole.
    const int designHeight = twips(855);
    // With word wrap on, heightForWidth gives the height the text needs at the label's width; the
    // max keeps the design height for short messages, so extra is then 0.
    const int needed = std::max(designHeight, m_message->heightForWidth(m_message->width()));
    const int extra = needed - designHeight;
    m_message->resize(m_message->width(), needed);
    // Taken from the design positions, not the current ones, so a second prepare does not add its
    // growth to the first. If the text needs 30 pixels more than the design height, OK moves down
    // 30 and the box grows 30.
    m_ok->move(m_ok->x(), twips(1860) + extra);
    setFixedSize(twips(6375), twips(2415) + extra);

    setHeadingColour(Red);
    // Restarting the timer gives the red heading a full interval before its first change.
    m_timer->start();
}

void ErrorDialog::setHeadingColour(const QColor& colour)
{
    QPalette pal = m_heading->palette();
    pal.setColor(QPalette::WindowText, colour);
    m_heading->setPalette(pal);
}

void ErrorDialog::Timer1_Timer()
{
    // The heading's own colour is the blink state; no separate flag is kept.
    const bool red = m_heading->palette().color(QPalette::WindowText) == Red;
    setHeadingColour(red ? Black : Red);
}

void ErrorDialog::Command1_Click()
{
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unload();
}

// Esc reaches reject, which unloads the box as OK does.
void ErrorDialog::reject() { unload(); }

void ErrorDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

void ShowErrorBox(const QString& heading, const QString& title, const QString& message, ErrorBoxPicture picture)
{
    PlaySound(QStringLiteral("error.wav"));
    DebugLog(QStringLiteral("Invoking errorbox - ") + message);
    ErrorDialog* box = ErrorDialog::instance();
    box->prepare(heading, title, message, picture);
    platform::modal().showModal(box);
}

} // namespace windows
