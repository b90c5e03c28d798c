/*
 * Builds each window's controls from a table and defines two control types those tables use:
 * OptionButton, which clears its sibling option buttons by hand so that code may leave a frame
 * with none selected, and Frame, which paints its own border through the middle of its caption.
 * buildControls walks the table in order and finds each parent among the frames made earlier in
 * the same call. It converts twips to pixels and then sets up keepFocusInSight and fitToScreen on
 * the top-level window. A failed lookup ends the program through missingControl.
 */
#include "windows/WindowTable.h"

#include "windows/ProgressBar.h"
#include "windows/WindowParts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <cstdlib>

namespace windows {

namespace {

// The caption's place on the frame's top edge, in pixels.
constexpr int CaptionLeft = 6, CaptionPad = 2;

} // namespace

OptionButton::OptionButton(const QString& caption, QWidget* parent)
    : QRadioButton(caption, parent)
{
    // Qt's auto-exclusivity would keep one button checked at all times; with it off, code may
    // clear every button, and the handler below gives back exclusivity whenever a button becomes
    // checked.
    setAutoExclusive(false);
    // Connected before any handler, so siblings are cleared before a handler runs.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (!on || !parentWidget())
            return;
        // Direct children only, so option buttons in different frames never clear each other. Each
        // cleared sibling emits toggled(false), which returns at once without looping.
        const auto siblings = parentWidget()->findChildren<OptionButton*>(Qt::FindDirectChildrenOnly);
        for (OptionButton* other : siblings) {
            if (other != this)
                other->setChecked(false);
        }
    });
}

void OptionButton::nextCheckState()
{
    // A click on a checked button leaves it checked, so only code can clear an option button.
    if (!isChecked())
        setChecked(true);
}

QFont programFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

Frame::Frame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
{
}

QRect Frame::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics fm(font());
    const QRect text = fm.boundingRect(QRect(), Qt::TextShowMnemonic, title());
    // For example, a caption 40 pixels wide gives a box from x = 6, 44 pixels wide, as tall as one
    // line of the font.
    return QRect(CaptionLeft, 0, text.width() + 2 * CaptionPad, fm.height());
}

// Half a line of the font, so that the border meets the caption's middle. With a font 13 pixels
// high, integer division puts the border at y = 6.
int Frame::borderTop() const { return title().isEmpty() ? 0 : QFontMetrics(font()).height() / 2; }

void Frame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The style's own group-box border keeps below the caption; this one is drawn here,
    // in the style's outline colour.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::Window).darker(isEnabled() ? 140 : 120));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel antialiased line on pixel centres inside the widget,
    // so it is neither blurred nor clipped.
    p.drawRoundedRect(QRectF(rect().adjusted(0, borderTop(), 0, 0)).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    const QRect caption = captionRect();
    if (caption.isEmpty())
        return;
    // The caption stands on the frame's background, breaking the border line.
    p.setRenderHint(QPainter::Antialiasing, false);
    // This erases the stretch of border under the caption before the text is drawn.
    p.fillRect(caption, palette().brush(backgroundRole()));
    style()->drawItemText(&p, caption.adjusted(CaptionPad, 0, -CaptionPad, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

void missingControl(const QObject* window, const char* name, const QMetaObject& wanted)
{
    const QByteArray windowName = window->objectName().toUtf8();
    // Any object with that name, so the message can tell a control of the wrong type from one that
    // is absent.
    const QObject* other = window->findChild<QObject*>(QString::fromLatin1(name));
    if (other)
        qFatal("Window %s \"%s\": control \"%s\" is a %s, not a %s", window->metaObject()->className(),
               windowName.constData(), name, other->metaObject()->className(), wanted.className());
    qFatal("Window %s \"%s\" has no control \"%s\" (a %s)", window->metaObject()->className(), windowName.constData(),
           name, wanted.className());
    std::abort(); // qFatal does not return; said for the compiler
}

void buildControls(QWidget* window, std::initializer_list<ControlSpec> table)
{
    QHash<QString, QWidget*> frames;
    for (const ControlSpec& c : table) {
        QWidget* parent = window;
        if (c.parent) {
            // A parent must be a Frame that comes earlier in the same table; a later frame, or a
            // control of another kind, is not in frames, and the program ends here.
            parent = frames.value(QString::fromLatin1(c.parent));
            if (!parent) [[unlikely]]
                missingControl(window, c.parent, Frame::staticMetaObject);
        }
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::Frame: {
            auto* f = new Frame(c.caption, parent);
            frames.insert(QString::fromLatin1(c.name), f);
            w = f;
            break;
        }
        case ControlKind::Label: {
            auto* l = new QLabel(c.caption, parent);
            l->setTextFormat(Qt::PlainText);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            w = l;
            break;
        }
        case ControlKind::Button: w = new QPushButton(c.caption, parent); break;
        case ControlKind::Check: w = new QCheckBox(c.caption, parent); break;
        case ControlKind::Option: w = new OptionButton(c.caption, parent); break;
        case ControlKind::Text: w = new QLineEdit(c.caption, parent); break;
        case ControlKind::TextArea: {
            auto* t = new QPlainTextEdit(parent);
            t->setReadOnly(true);
            t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            t->setPlainText(c.caption);
            w = t;
            break;
        }
        case ControlKind::List: w = new QListWidget(parent); break;
        case ControlKind::Bar: {
            auto* b = new ProgressBar(parent);
            if (!c.caption.isEmpty())
                b->setCaption(c.caption);
            w = b;
            break;
        }
        }
        w->setObjectName(QString::fromLatin1(c.name));
        // twips rounds to the nearest pixel, halves away from zero. For example, 1210 twips is
        // 80.67 pixels, which becomes 81.
        w->setGeometry(twips(c.left), twips(c.top), twips(c.width), twips(c.height));
        if (!c.toolTip.isEmpty())
            w->setToolTip(c.toolTip);
    }
    // Controls placed beyond the window's first size wait there, out of the keyboard's way.
    keepFocusInSight(window->window());
    // window() is the top-level window, so both guards reach it even when the controls are built
    // on a child widget.
    fitToScreen(window->window());
}

} // namespace windows
