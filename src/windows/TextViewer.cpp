/*
 * Builds a fixed-size text display window with Close and Print buttons. Text goes in through
 * setText and comes out of text() with CRLF line ends, which is what Print sends. Close, Esc and
 * the window's close box all end in unloadViewer.
 */
#include "windows/TextViewer.h"

#include "platform/MessageButtons.h"
#include "platform/Seams.h"
#include "windows/Boxes.h"
#include "windows/Sounds.h"
#include "windows/WindowTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace windows {

TextViewer::TextViewer(const QString& objectName)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("VRNH Generic Display Page"));
    buildControls(this, {
                            {"Label1", ControlKind::Label, nullptr, QStringLiteral("Information you requested"), 120,
                             120, 7215, 255},
                            {"Text1", ControlKind::TextArea, nullptr, {}, 120, 420, 7215, 4335},
                            {"Command2", ControlKind::Button, nullptr, QStringLiteral("Print"), 4800, 4875, 1215, 375},
                            {"Command1", ControlKind::Button, nullptr, QStringLiteral("Close"), 6120, 4875, 1215, 375},
                        });
    m_text = control<QPlainTextEdit>(this, "Text1");
    m_close = control<QPushButton>(this, "Command1");
    m_print = control<QPushButton>(this, "Command2");
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &TextViewer::Command1_Click);
    connect(m_print, &QPushButton::clicked, this, &TextViewer::Command2_Click);
    setFixedSize(twips(7455), twips(5370));
}

QString TextViewer::text() const
{
    QString t = m_text->toPlainText();
    // Each "\n" that QPlainTextEdit uses between lines becomes "\r\n", so the lines "a" and "b"
    // come out as "a\r\nb".
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void TextViewer::setLines(Lines lines)
{
    const bool wrapped = lines == Lines::Wrapped;
    // Wrapped text follows the widget's width and needs no horizontal scroll bar; unwrapped text
    // shows one when a line is wider than the view.
    m_text->setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(wrapped ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TextViewer::setText(const QString& text) { m_text->setPlainText(platform::messageText(text)); }

void TextViewer::clearText() { m_text->clear(); }

void TextViewer::Command1_Click()
{
    m_text->clear();
    // Called on a hidden viewer, this clears the text and unloads without the click sound.
    if (isVisible())
        PlaySound(QStringLiteral("button.wav"));
    unloadViewer();
}

void TextViewer::Command2_Click()
{
    QString error;
    // printText reports failure through its result and may fill error; an empty error gives a
    // message with no second line.
    if (!platform::printer().printText(text(), &error)) {
        // Without this the user would never learn that nothing was printed.
        showWarning(this,
                    QStringLiteral("The text could not be printed.") +
                        (error.isEmpty() ? QString() : QStringLiteral("\r") + error),
                    QStringLiteral("Print"));
    }
}

// Esc: Close is also the cancel button.
void TextViewer::reject() { Command1_Click(); }

void TextViewer::closeEvent(QCloseEvent* event)
{
    // Accepted, so the window closes; unloadViewer then runs as for Close, but without clearing
    // the text or playing the sound.
    event->accept();
    unloadViewer();
}

} // namespace windows
