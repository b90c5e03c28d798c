/*
 * Builds the about box from a control table and then styles each control, drawing the logo and the
 * spinner pictures in code. Two timers keep it live: Timer1, every 999 ms, rewrites the uptime
 * label, and Timer2, every 30 ms, copies the next of fifteen hidden stored pictures into both
 * visible spinners. Labels give no click signal, so clicks on the logo and the spinners arrive
 * through eventFilter. Close, Esc and closing the window all end in unload(). The constructor
 * finishes with Form_Load, which fills in the version and the first uptime.
 */
#include "mainwindow/About.h"

#include "files/FileServices.h"
#include "gamedata/GameData.h"
#include "mainwindow/Links.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/weblinks.h"
#include "platform/Numbers.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace mainwindow {

using namespace windows;

namespace {

// The dialog's size in twips, the unit used by every geometry in the control table; twips()
// converts values where pixels are needed.
constexpr int Width = 6735;
constexpr int Height = 6375;

const QString Credits =
    QStringLiteral("Varnholt was written by Tobrel of Gildfern.\n"
                   "\n"
                   "Thanks to everybody who worked out the HPI archive format and shared what they found: "
                   "without them there would be no archive library, and no Varnholt.\n"
                   "\n"
                   "Thanks also to the unit makers who sent their packs for testing, to the people on the "
                   "VRNH forums for their bug reports and ideas, and to Cavedog for Total Annihilation.\n"
                   "\n"
                   "Varnholt is free. If it saved your installation, please think about a small donation "
                   "to Gildfern: see the web site for how.");

// One picture of the spinning animation: three arms turned by step x 24 degrees.
QPixmap spinnerPicture(int step)
{
    // The painter is moved to the centre (24, 24) so each rotation turns about it. Step 15 turns
    // 360 degrees, the same as step 0, and step 5 turns 120, which looks like step 0 with its
    // colours shifted one arm.
    QPixmap pm(48, 48);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(24, 24);
    p.rotate(step * 24.0);
    const QColor colours[] = {QColor(0xff, 0x30, 0x30), QColor(0x30, 0xff, 0x30), QColor(0x30, 0x90, 0xff)};
    for (int arm = 0; arm < 3; ++arm) {
        p.setBrush(colours[arm]);
        p.setPen(Qt::NoPen);
        QPainterPath blade;
        blade.moveTo(0, 0);
        blade.cubicTo(6, -8, 16, -14, 20, -4);
        blade.cubicTo(12, -6, 6, -2, 0, 0);
        p.drawPath(blade);
        // Each arm turns a further 120 degrees from the last, so three arms cover the circle.
        p.rotate(120);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 3, 3);
    return pm;
}

QPixmap teamLogo()
{
    // Sized to Image4's 2415 by 495 twips so the picture fills its label; the text is half the
    // picture's height.
    QPixmap pm(windows::twips(2415), windows::twips(495));
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0xc0, 0x40), 2));
    p.setBrush(QColor(0x10, 0x30, 0x10));
    // Inset by one pixel so the two-pixel outline is not clipped at the edges.
    p.drawRoundedRect(QRectF(1, 1, pm.width() - 2, pm.height() - 2), 6, 6);
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    f.setPixelSize(pm.height() / 2);
    p.setFont(f);
    p.setPen(QColor(0x80, 0xff, 0x80));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("GILDFERN"));
    return pm;
}

// Sets both WindowText, which labels use, and Text, which the text area uses, so one helper serves
// both kinds.
void colour(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

} // namespace

About::About()
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Varnholt by Gildfern"));
    // Each row gives name, kind, text, then left, top, width and height in twips. "Width - 1680"
    // leaves 840 on each side. The two buttons stand 105 either side of the centre: Command2 ends
    // at Width / 2 - 105.
    buildControls(
        this,
        {
            {"Label2", ControlKind::Label, nullptr, QStringLiteral("Total Annihilation"), 840, 120, Width - 1680, 495},
            {"Label1", ControlKind::Label, nullptr, QStringLiteral("Varnholt"), 840, 600, Width - 1680, 615},
            {"Label4", ControlKind::Label, nullptr, QStringLiteral("Version Auto Updating"), 840, 1230, Width - 1680,
             255},
            {"Image4", ControlKind::Label, nullptr, {}, (Width - 2415) / 2, 1560, 2415, 495},
            {"Text1", ControlKind::TextArea, nullptr, Credits, 600, 2160, Width - 1200, 2655},
            {"Label5", ControlKind::Label, nullptr, QStringLiteral("Windows has been running for x:y:z"), 600, 4920,
             Width - 1200, 255},
            {"Command2", ControlKind::Button, nullptr, QStringLiteral("Links"), Width / 2 - 1440, 5400, 1335, 495},
            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Close"), Width / 2 + 105, 5400, 1335, 495},
        });
    setFixedSize(twips(Width), twips(Height));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Base is set as well as Window so the credits area is black too.
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    setPalette(pal);

    auto* heading = control<QLabel>(this, "Label2");
    heading->setAlignment(Qt::AlignCenter);
    QFont wide(QStringLiteral("Wide Latin"));
    wide.setPointSize(14);
    heading->setFont(wide);
    colour(heading, QColor(0xff, 0x80, 0x00));

    auto* name = control<QLabel>(this, "Label1");
    name->setAlignment(Qt::AlignCenter);
    QFont big(QStringLiteral("Verdana"));
    big.setPointSize(24);
    big.setBold(true);
    big.setItalic(true);
    name->setFont(big);
    colour(name, Qt::yellow);

    m_Label4 = control<QLabel>(this, "Label4");
    m_Label4->setAlignment(Qt::AlignCenter);
    colour(m_Label4, Qt::cyan);

    m_Label5 = control<QLabel>(this, "Label5");
    m_Label5->setAlignment(Qt::AlignCenter);
    colour(m_Label5, Qt::green);

    m_Text1 = control<QPlainTextEdit>(this, "Text1");
    m_Text1->setFont(QFont(QStringLiteral("Arial")));
    colour(m_Text1, Qt::red);

    m_Image4 = control<QLabel>(this, "Image4");
    m_Image4->setPixmap(teamLogo());
    m_Image4->setCursor(Qt::PointingHandCursor);
    // Clicks on the logo are caught by eventFilter.
    m_Image4->installEventFilter(this);

    // Two spinning pictures at the top corners; sixteen stored pictures outside the
    // visible area, of which 1 to 15 are shown in turn.
    for (int i = 0; i < 2; ++i) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image1(%1)").arg(i));
        // The right spinner starts at Width - 735 and is 615 wide, so it ends 120 twips from the
        // right edge, as the left one starts 120 from the left.
        image->setGeometry(twips(i == 0 ? 120 : Width - 735), twips(120), twips(615), twips(615));
        image->setScaledContents(true);
        image->installEventFilter(this);
        m_Image1[i] = image;
    }
    for (int k = 0; k < 16; ++k) {
        auto* stored = new QLabel(this);
        stored->setObjectName(QStringLiteral("Image2(%1)").arg(k));
        // Placed beyond Width and hidden, these only hold pictures. Index 0 is empty because
        // Timer2 never selects frame 0.
        stored->setGeometry(twips(Width + 120 + k * 735), twips(120), 48, 48);
        stored->setPixmap(k == 0 ? QPixmap() : spinnerPicture(k));
        stored->hide();
        m_Image2.push_back(stored);
    }

    m_Command1 = control<QPushButton>(this, "Command1");
    m_Command1->setDefault(true);
    m_Command2 = control<QPushButton>(this, "Command2");
    connect(m_Command1, &QPushButton::clicked, this, &About::Command1_Click);
    connect(m_Command2, &QPushButton::clicked, this, &About::Command2_Click);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(999);
    connect(m_Timer1, &QTimer::timeout, this, &About::Timer1_Timer);
    m_Timer2 = new QTimer(this);
    m_Timer2->setObjectName(QStringLiteral("Timer2"));
    m_Timer2->setInterval(30);
    connect(m_Timer2, &QTimer::timeout, this, &About::Timer2_Timer);
    m_Timer1->start();
    m_Timer2->start();

    Form_Load();
}

void About::Form_Load()
{
    // Takes the version shown on the main window when that window is loaded, else the built-in
    // label.
    const QString version = MainForm::isLoaded() ? MainForm::instance()->Label2()->text() : gamedata::VersionLabel;
    m_Label4->setText(QStringLiteral("Version ") + version);
    Timer1_Timer();
    // Lets pending events other than user input, such as repaints of the labels just set, run now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString About::uptimeText(std::int64_t milliseconds)
{
    // Negative times count as 0, and the result is rounded to whole seconds half to even: 2500 ms
    // gives 2 s and 3500 ms gives 4 s.
    const double rounded =
        platform::roundHalfEven(static_cast<double>(std::max<std::int64_t>(milliseconds, 0)) / 1000.0);
    const auto seconds = static_cast<std::int64_t>(rounded);
    // Hours do not wrap at 24: 90061000 ms gives 90061 s, shown as 25:01:01.
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    const auto two = [](std::int64_t n) {
        return platform::formatDigits(static_cast<double>(n), QStringLiteral("##00"));
    };
    return QStringLiteral("Windows has been running for ") + two(hours) + QLatin1Char(':') + two(minutes) +
           QLatin1Char(':') + two(seconds % 60);
}

void About::Timer1_Timer() { m_Label5->setText(uptimeText(platform::system().uptimeMilliseconds())); }

void About::Timer2_Timer()
{
    // The counter is static, so the animation carries on where it stopped when the box is opened
    // again. It runs 1 to 15 and wraps back to 1.
    if (++s_animationFrame > 15)
        s_animationFrame = 1;
    // Both spinners show the same picture, taken from the stored label for this frame.
    const QPixmap picture = m_Image2[s_animationFrame]->pixmap();
    m_Image1[0]->setPixmap(picture);
    m_Image1[1]->setPixmap(picture);
}

void About::Image1_Click() { windows::showMessage(this, QStringLiteral("They're spinny things, fool!")); }

void About::Image4_Click() { files::OpenURL(links::TeamSite); }

void About::Command1_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    // Close, Esc (via reject) and closing the window all end here.
    unload();
}

void About::Command2_Click()
{
    PlaySound(QStringLiteral("button.wav"));
    platform::modal().showModal(weblinks::instance());
}

// Esc: Close is also the cancel button.
void About::reject() { Command1_Click(); }

void About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred after the base class has shown the dialog.
    centreOnMainWindow(this);
}

void About::closeEvent(QCloseEvent* event)
{
    // The close is accepted and the window unloaded, as the Close button does.
    event->accept();
    unload();
}

bool About::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts as a click; other buttons do nothing.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_Image4)
            Image4_Click();
        else if (watched == m_Image1[0] || watched == m_Image1[1])
            Image1_Click();
    }
    // The event is still passed on, so watching it does not consume it.
    return QDialog::eventFilter(watched, event);
}

// Two magenta zig-zags down the sides.
void About::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::magenta, 1));
    const int top = twips(840);
    const int bottom = height() - twips(240);
    // Each column is 240 twips wide and is crossed 19 times between top and bottom, the direction
    // alternating with i. The right column starts at width - 360, so it ends 120 twips from the
    // edge.
    const int steps = 19;
    for (const int left : {twips(120), width() - twips(360)}) {
        const int right = left + twips(240);
        for (int i = 0; i < steps; ++i) {
            // Multiplying before dividing makes the last segment, i = 18, end exactly at bottom.
            const int y1 = top + (bottom - top) * i / steps;
            const int y2 = top + (bottom - top) * (i + 1) / steps;
            p.drawLine(i % 2 ? right : left, y1, i % 2 ? left : right, y2);
        }
    }
}

} // namespace mainwindow
