#pragma once
// Checks of what a window's design is for, rather than of its design line by line: the
// user reaches every control by keyboard, the texts the program fixes are the ones shown,
// and a caption shown in several places reads the same in each.
//   EXPECT_EQ(keyboardFaults(window).join("; ").toStdString(), "");
//   expectTexts(window, {{"Command1", "&Fix Conflict"}, {"Frame1", "This unit"}});

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>

class QObject;
class QPlainTextEdit;
class QWidget;

namespace testing_platform {

// The window's own controls, in creation order: named children that belong to this window
// (not to a popup menu or another window it holds).
QList<QWidget*> controlsOf(QWidget* window);

// What a control shows as its caption: a frame's title, a button's or a label's text, a
// text box's text, a menu item's text; empty for anything else.
QString captionOf(const QObject* control);

// A caption as the user reads it: "&" marks dropped, "&&" shown as one "&".
QString withoutAccessKey(const QString& caption);

// The access key a caption marks with "&" (upper case); null when it marks none.
QChar accessKeyOf(const QString& caption);

// What keeps the user from working the window by keyboard alone, one text per fault:
// - a control that takes input (button, check or option button, text box, list), shown (see
//   shownIn) and enabled, that Tab never reaches going round the window;
// - an access key of a caption (button, frame, label with a buddy) that does not reach its
//   control alone (it reaches nothing, another control, or more than one);
// - an access key that two items of one menu share (menuKeyClashes).
// Shows and activates the window for the walk (it stays shown).
QStringList keyboardFaults(QWidget* window);

// Every menu the window holds, its menu bar, each menu and submenu and each pop-up menu:
// one text ("LoadMenu: R: killunit nukeall") per access key that two items of one menu
// share. Disabled and hidden items count, since the menu's state changes as the user works.
QStringList menuKeyClashes(QWidget* window);

// Whether the window shows any part of the control: it is visible, and some of it lies
// inside the window's client area and inside every frame that holds it.
bool shownIn(const QWidget* control, const QWidget* window);

// Where the focus goes: the widget focused when the window comes up, then each that Tab and
// then Shift+Tab land on going round the window, each once, in the order first reached.
// Shows and activates the window (it stays shown).
QList<QWidget*> focusStops(QWidget* window);

// The keys that reach a control the window shows nothing of, one text per fault: Tab or
// Shift+Tab takes the focus there (see focusStops), its access key reaches it, or, in a
// dialog, it is the default button that Enter presses.
QStringList keysOutOfSight(QWidget* window);

// What the user cannot bring into view on the window's screen, one text per fault ("Image1_25
// shows 64x20 of 64x64"): a control that is not hidden, scrolled into view as far as the
// window lets the user scroll, or a control that Tab takes the focus to, at the moment it
// takes it, shows less of itself than its frames let it show, inside both the window and the
// available area of its screen (a control larger than the view counts as reached when it
// fills the view). Shows and activates the window (it stays shown).
QStringList outOfReach(QWidget* window);

// Presses the key as the user does in the window: it goes to the control that has the focus
// (to the window when none has). Shows and activates the window first.
void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The objects a key reaches through the program's shortcuts and access keys while the
// window is active (each "name", or "name (ambiguous)"), without running what they do.
// Shows and activates the window (it stays shown).
QStringList reachedByKey(QWidget* window, const QKeySequence& key);

// The lines of a text box that it shows broken over more than one line on screen, each
// laid out at the box's width as it stands.
QStringList linesShownBroken(QPlainTextEdit* text);

// The part of the text box's widest line that the user can never bring into view, in
// pixels (0 when every line can be seen whole, by the horizontal scroll bar if need be).
int widthOutOfReach(QPlainTextEdit* text);

// The names of the window's controls that are hidden (hidden themselves, not only inside
// a hidden frame), sorted.
QStringList hiddenControls(QWidget* window);

// One text that the program fixes: the caption (see captionOf) of the control or menu item
// of that design name.
struct FixedText {
    const char* name;
    const char* text; // UTF-8
};

// Each named control or menu item of window exists and shows its text.
void expectTexts(const QObject* window, std::span<const FixedText> texts);
inline void expectTexts(const QObject* window, std::initializer_list<FixedText> texts)
{
    expectTexts(window, std::span<const FixedText>(texts.begin(), texts.size()));
}

} // namespace testing_platform
