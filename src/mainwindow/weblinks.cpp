/*
 * Builds the link browser from a table of controls and connects each of the fourteen buttons to
 * one click handler, which opens the address that address() gives for that button's number. A
 * button's caption and its address come from the same links constant, paired by the number in the
 * button's name. Closing accepts the event and then calls unload.
 */
#include "mainwindow/weblinks.h"

#include "files/FileServices.h"
#include "mainwindow/Links.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace mainwindow {

using namespace windows;

namespace {

// The caption is kept as UTF-8 bytes and is decoded each time a button label is built.
QString caption(const links::Site& site) { return QString::fromUtf8(site.caption); }

} // namespace

weblinks::weblinks()
{
    setObjectName(QStringLiteral("weblinks"));
    setWindowTitle(QStringLiteral("VRNH Web Links Browser"));
    const QString otherGame = QString::fromUtf8(links::OtherGame) + QStringLiteral(" (yes... irrelevant :)");
    // Buttons name their frame as parent, and the rows inside one frame are listed top to bottom.
    // That is why Command10 comes before Command9, and Command14 before Command13, while each
    // still opens the link its caption names.
    buildControls(
        this, {
                  {"Label1", ControlKind::Label, nullptr, QStringLiteral("Varnholt Web Links"), 120, 120, 8175, 495},
                  {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("Varnholt"), 120, 720, 4035, 1935},
                  {"Command1", ControlKind::Button, "Frame1", QStringLiteral("VRNH Main Page"), 120, 300, 3795, 435},
                  {"Command2", ControlKind::Button, "Frame1",
                   QStringLiteral("VRNH Mailing List (for updates notification)"), 120, 840, 3795, 435},
                  {"Command3", ControlKind::Button, "Frame1", QStringLiteral("Email Tobrel ") + links::SupportMail, 120,
                   1380, 3795, 435},
                  {"Frame2", ControlKind::Frame, nullptr, QStringLiteral("Cool Stuff"), 4260, 720, 4035, 1935},
                  {"Command4", ControlKind::Button, "Frame2", caption(links::VolunteerComputing), 120, 300, 3795, 435},
                  {"Command5", ControlKind::Button, "Frame2", caption(links::SoftwareDownloads), 120, 840, 3795, 435},
                  {"Command6", ControlKind::Button, "Frame2", caption(links::GameServers), 120, 1380, 3795, 435},
                  {"Frame3", ControlKind::Frame, nullptr, QStringLiteral("TA Links"), 120, 2760, 4035, 2475},
                  {"Command7", ControlKind::Button, "Frame3", caption(links::GameNews), 120, 300, 3795, 435},
                  {"Command8", ControlKind::Button, "Frame3", caption(links::SecondGameNews), 120, 840, 3795, 435},
                  {"Command10", ControlKind::Button, "Frame3", caption(links::UnitPacks), 120, 1380, 3795, 435},
                  {"Command9", ControlKind::Button, "Frame3", caption(links::UnitDevelopment), 120, 1920, 3795, 435},
                  {"Frame4", ControlKind::Frame, nullptr, otherGame, 4260, 2760, 4035, 2475},
                  {"Command11", ControlKind::Button, "Frame4", caption(links::OtherGameNews), 120, 300, 3795, 435},
                  {"Command12", ControlKind::Button, "Frame4", caption(links::OtherGameMod1), 120, 840, 3795, 435},
                  {"Command14", ControlKind::Button, "Frame4", caption(links::OtherGameMod2), 120, 1380, 3795, 435},
                  {"Command13", ControlKind::Button, "Frame4", caption(links::OtherGameMod3), 120, 1920, 3795, 435},
              });
    // Label1 exists only after buildControls has run, so this styling has to follow it.
    auto* heading = control<QLabel>(this, "Label1");
    heading->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Verdana"));
    f.setPointSize(18);
    heading->setFont(f);
    // n is captured by value, so each button reports its own number. The range 1 to 14 must match
    // the Command names in the table above.
    for (int n = 1; n <= 14; ++n)
        connect(button(n), &QPushButton::clicked, this, [this, n] { Command_Click(n); });
    // Both sizes are given in twips, the unit the table uses, and the fixed size stops the window
    // from being resized.
    setFixedSize(twips(8415), twips(5355));
}

// findChild searches all descendants, so a button is found by name even though it sits inside a
// frame.
QPushButton* weblinks::button(int n) const { return findChild<QPushButton*>(QStringLiteral("Command%1").arg(n)); }

QString weblinks::address(int n)
{
    // Most cases return the address of a site, but 3 builds a mail link: "mailto:" followed by
    // SupportMail.
    switch (n) {
    case 1: return links::HomePage;
    case 2: return links::MailingList;
    case 3: return QStringLiteral("mailto:") + links::SupportMail;
    case 4: return links::VolunteerComputing.address;
    case 5: return links::SoftwareDownloads.address;
    case 6: return links::GameServers.address;
    case 7: return links::GameNews.address;
    case 8: return links::SecondGameNews.address;
    case 9: return links::UnitDevelopment.address;
    case 10: return links::UnitPacks.address;
    case 11: return links::OtherGameNews.address;
    case 12: return links::OtherGameMod1.address;
    case 13: return links::OtherGameMod3.address;
    case 14: return links::OtherGameMod2.address;
    }
    // Any number outside 1 to 14 gives an empty address.
    return {};
}

void weblinks::Command_Click(int n)
{
    // A click made while the window is hidden opens the address without playing the sound.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    files::OpenURL(address(n));
}

void weblinks::closeEvent(QCloseEvent* event)
{
    event->accept();
    unload();
}

} // namespace mainwindow
