#pragma once
// Windows build their controls from one compact table: name, kind, parent frame, caption,
// position and size in twips (15 twips per pixel), tool tip.

#include <QFont>
#include <QGroupBox>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <initializer_list>

namespace windows {

// The property of a push button that paints its caption word-wrapped inside its bevel
// (the caption may take more than one line).
inline constexpr const char* WrapsCaption = "vrnhWrapsCaption";

// The program's font, Verdana 8.25 points: every window was laid out in twips for it.
QFont programFont();

constexpr int twips(double n) { return static_cast<int>(n / 15.0 + (n >= 0 ? 0.5 : -0.5)); }
constexpr double toTwips(int pixels) { return pixels * 15.0; }

enum class ControlKind {
    Frame,    // QGroupBox; its children are placed inside it
    Label,    // QLabel, plain text
    Button,   // QPushButton
    Check,    // QCheckBox
    Option,   // QRadioButton, exclusive among its frame's option buttons
    Text,     // QLineEdit
    TextArea, // QPlainTextEdit, read-only, vertical scroll bar
    List,     // QListWidget
    Bar,      // ProgressBar
};

// An option button: selecting it clears the other option buttons of its frame. Unlike
// Qt's exclusive groups, code may clear every button of a frame (a stored pair that reads
// "False" twice); a user's click never clears a selected button.
class OptionButton : public QRadioButton {
    Q_OBJECT
public:
    explicit OptionButton(const QString& caption, QWidget* parent);

protected:
    void nextCheckState() override;
};

// A frame drawn as the windows were designed for: its border runs through the middle of
// its caption, so that controls placed a caption's height below its top lie inside the
// border (a frame that draws its border under the caption would cut through them).
class Frame : public QGroupBox {
    Q_OBJECT
public:
    explicit Frame(const QString& caption, QWidget* parent = nullptr);

    // Where the caption is drawn (empty without one) and where the top border runs, in
    // the frame's own pixels.
    QRect captionRect() const;
    int borderTop() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct ControlSpec {
    const char* name;
    ControlKind kind;
    const char* parent; // name of the frame it sits in; nullptr: the window
    QString caption;
    int left, top, width, height; // twips, relative to the parent
    QString toolTip = {};
};

// Creates the controls on window, in table order, each with objectName = its name. The
// window keeps the focus off the controls it does not show (keepFocusInSight), and scrolls
// them on a screen too small for it (fitToScreen).
void buildControls(QWidget* window, std::initializer_list<ControlSpec> table);

// Ends the program at once, naming the window, the control and the type asked for. A
// window that lacks one of its own controls is a fault in the program: stopping at the
// lookup, in every build, beats a null pointer followed somewhere later.
[[noreturn]] void missingControl(const QObject* window, const char* name, const QMetaObject& wanted);

// A control of window by design name; never null. A name the window has no control of, or
// a control of another type, ends the program through missingControl.
template <typename T> T* control(const QObject* window, const char* name)
{
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    if (!w) [[unlikely]]
        missingControl(window, name, T::staticMetaObject);
    return w;
}

} // namespace windows
