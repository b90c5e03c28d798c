/*
 * A fixed-size about dialog with two framed, word-wrapped texts and one button. The constructor
 * builds the controls from a table of twips positions. Every way out unloads the shared window:
 * the button, Esc and the close box. Each time the dialog is shown, it is centred on the main
 * window.
 */
#include "mainwindow/WhatISVRNH.h"

#include "mainwindow/MainForm.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace mainwindow {

using namespace windows;

WhatISVRNH::WhatISVRNH()
{
    setObjectName(QStringLiteral("WhatISVRNH"));
    setWindowTitle(QStringLiteral("What is Total Annihilation Varnholt?"));
    buildControls(
        this,
        {
            {"Frame1", ControlKind::Frame, nullptr, QStringLiteral("About this program"), 120, 120, 6615, 4455},
            {"Frame2", ControlKind::Frame, "Frame1", QStringLiteral("What this program does"), 120, 240, 6375, 1935},
            {"Label1", ControlKind::Label, "Frame2",
             QStringLiteral("This program is designed to scan your Total Annihilation installation for any conflicts. "
                            "Conflicts arise after installing 3rd party units from different unit creators. The "
                            "different creators may assign the same unique ID to the unit or weapon, or use the same "
                            "build menu icon. This will cause gameplay problems or even crashes or world apocalypse."),
             120, 240, 6135, 1575},
            {"Frame3", ControlKind::Frame, "Frame1", QStringLiteral("How to use this program"), 120, 2280, 6375, 2055},
            {"Label2", ControlKind::Label, "Frame3",
             QStringLiteral("This program was designed to be used by any normal TA player who does not do any editing, "
                            "just uses the 3rd party units. As such, the interface is very simple. Displaying a list "
                            "of free ID's and conflicting items for the unit developer, this program is an invaluable "
                            "tool. For the end user, at the click of the \"Auto Check & Fix\", your Total Annihilation "
                            "installation will become conflict free. Well, in theory at least ;-)"),
             120, 240, 6135, 1695},
            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Kickass!"), 2760, 4695, 1335, 435},
        });
    // Without word wrap, the long texts would stay on one line past the width of their frames.
    for (const char* name : {"Label1", "Label2"})
        control<QLabel>(this, name)->setWordWrap(true);
    m_close = control<QPushButton>(this, "Command1");
    // As the default button, Command1 also answers Enter, which closes the dialog the same way as
    // a click.
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &WhatISVRNH::Command1_Click);
    // The width 6855 is Frame1's 6615 plus a 120 margin on each side. The height 5250 is the
    // button's top 4695 plus its 435 height plus 120.
    setFixedSize(twips(6855), twips(5250));
}

void WhatISVRNH::Command1_Click()
{
    // The click sound plays only while the window is visible, so a call on a hidden window stays
    // silent.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unload();
}

// Esc unloads, as the button does, instead of only hiding the dialog.
void WhatISVRNH::reject() { unload(); }

void WhatISVRNH::showEvent(QShowEvent* event)
{
    // The base handler runs first, and centring follows on every showing, not only the first.
    QDialog::showEvent(event);
    centreOnMainWindow(this);
}

void WhatISVRNH::closeEvent(QCloseEvent* event)
{
    // The close box is accepted and unloads, the same as the button and Esc.
    event->accept();
    unload();
}

} // namespace mainwindow
